// Base of what runs a saved task.
#pragma once

class TOutputer;
class TTaskSession;

/// Runs a session and reports through an outputer (neither owned).
class TSessionExecutor {
public:
    TSessionExecutor() = default;
    virtual ~TSessionExecutor() = default;
    TSessionExecutor(const TSessionExecutor&) = delete;
    TSessionExecutor& operator=(const TSessionExecutor&) = delete;

    virtual void SetSession(TTaskSession* Session) { FSession = Session; }
    /// Runs the whole session; false when the run failed.
    virtual bool Execute() = 0;
    /// Asks a running session to stop.
    virtual void Stop() = 0;

    void SetOutputer(TOutputer* Outputer) { FOutputer = Outputer; }
    TOutputer* GetOutputer() const { return FOutputer; }
    TTaskSession* GetSession() const { return FSession; }

protected:
    TTaskSession* FSession = nullptr;
    TOutputer* FOutputer = nullptr;
};
