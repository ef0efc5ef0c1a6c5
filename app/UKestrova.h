// The one application object of this program: both database sides are one Oracle logon, and it
// owns the session manager with its batch-file creator.
#pragma once

#include "app/UDBConvertApp.h"

#include <memory>

class TLogonBatchFileCreator;
class TSessionManager;

/// The application object. GetInstance makes it on the first call; its Run frees it.
class TKestrova : public TDBConvertApp {
public:
    ~TKestrova() override;

    /// Makes, publishes and builds the instance on the first call, and gives the same object on
    /// every later call. A failure while building is offered through the agent's
    /// ShowExceptionReport and raises EAbort (no instance remains).
    static TKestrova& GetInstance();

    /// The batch-file creator and the session manager (given the creator), published with the
    /// manager's saved-task store.
    void CreateAppObjects() override;
    /// Unpublishes them; frees the session manager, then the batch-file creator.
    void FreeAppObjects() override;
    /// A TKestrovaSessionObjectFactory.
    std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() override;
    /// "Oracle".
    void InitSourceDBType() override;
    /// "Oracle".
    void InitDestDBType() override;
    /// True: the destination side is the source side's object.
    bool SameDBForSourceAndDest() const override { return true; }

    TSessionManager* GetSessionManager() const { return FSessionManager.get(); }
    TLogonBatchFileCreator* GetBatchFileCreator() const { return FBatchFileCreator.get(); }

private:
    TKestrova();

    std::unique_ptr<TLogonBatchFileCreator> FBatchFileCreator;
    std::unique_ptr<TSessionManager> FSessionManager;
};
