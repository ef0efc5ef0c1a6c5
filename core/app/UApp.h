// The base of the one application object: the run-mode choice, the command line, the exit status
// and the class-level accessor of the instance.
#pragma once

#include "platform/base/Error.h"

#include <memory>
#include <string>
#include <vector>

/// The silent abort: ends what is under way without a message of its own (the one who raises it
/// has already told the user).
class EAbort : public EKestrova {
public:
    EAbort() : EKestrova("") {}
};

/// Exit statuses of a process run: every item succeeded; the logon or the run failed; an item
/// failed or failed in part.
inline constexpr int ExitSucceeded = 0;
inline constexpr int ExitRunFailed = 1;
inline constexpr int ExitItemsFailed = 2;

/// Base of the application object chain (TApp, TDataApp, TConvertApp, TDBConvertApp, the product's
/// class). There is at most one instance; the product's class makes it on the first request and
/// its Run frees it.
class TApp {
public:
    virtual ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    /// The arguments of the process, without the program name; main sets them before the
    /// instance is made.
    static void SetCommandLineArgs(std::vector<std::string> Args);
    static const std::vector<std::string>& GetCommandLineArgs();

    /// The one instance. Raises EKestrova "TApp not create." when there is none.
    static TApp& GetInstance();
    /// Whether the one instance exists.
    static bool HasInstance();

    /// True when the process has at least one argument (any text at all).
    virtual bool IsCommandLine() const;
    /// The hook Run calls first; nothing here.
    virtual void Init() {}
    /// Logs "Start " + the product name (debug, global logger), calls Init, then runs the command
    /// line (any argument) or the windowed application (the agent's Run). An exception out of the
    /// command-line run is logged at debug level and makes the run fail. Gives the exit status.
    virtual int Run();
    /// Nothing here; false.
    virtual bool RunCommandLine() { return false; }
    /// "App Arch Version: " + the architecture, CR LF, "OS Version: " + the system's name.
    virtual std::string GetSystemInfo() const;

    const std::string& GetProductName() const { return FProductName; }
    /// The exit status the run has reached so far (ExitSucceeded until something fails).
    int GetExitCode() const { return FExitCode; }

protected:
    /// The TApp part of making the instance: sets the product name to "Kestrova" and calls the
    /// user-interface agent's Init. The registered agent is used (the console agent when the window
    /// layer has registered none).
    TApp();

    /// Publishes the object as the one instance (the instance then owns it). Raises EAbort when an
    /// instance exists already.
    static TApp& Publish(std::unique_ptr<TApp> App);
    /// Frees the one instance (its TearDown first). The caller must not touch the object
    /// afterwards.
    static void FreeInstance();
    /// The tear-down that needs the whole object (virtual calls reach the product's class); run by
    /// FreeInstance before the object is destroyed. Nothing here.
    virtual void TearDown() {}

    void SetExitCode(int Code) { FExitCode = Code; }

    std::string FProductName;

private:
    int FExitCode = ExitSucceeded;
};
