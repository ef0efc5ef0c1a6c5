// The one application object of this program.
#include "app/UKestrova.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "app/USessionManager.h"
#include "core/session/UTaskSession.h"
#include "database/logon/ULogonBatchFileCreator.h"

// Builds the process-wide application object on the first request and supplies the parts its base
// class asks for. The session manager borrows a raw pointer to the batch-file creator, and both
// are published through process-wide setters, so teardown withdraws the pointers before it frees
// the objects.
TKestrova::TKestrova() = default;

TKestrova::~TKestrova() = default;

TKestrova& TKestrova::GetInstance() {
    if (HasInstance()) {
        // The cast gives null when the published instance is some other TApp, and the caller then
        // gets EAbort.
        auto* Existing = dynamic_cast<TKestrova*>(&TApp::GetInstance());
        if (!Existing)
            throw EAbort();
        return *Existing;
    }
    auto& App = static_cast<TKestrova&>(Publish(std::unique_ptr<TApp>(new TKestrova())));
    try {
        App.CreateObjects();
    } catch (const EAbort&) {
        FreeInstance();
        throw;
    }
    return App;
}

std::unique_ptr<TConvertSessionObjectFactory> TKestrova::CreateSessionObjectFactory() {
    auto Factory = std::make_unique<TKestrovaSessionObjectFactory>();
    RegisterItemSetModelMakers(*Factory);
    return Factory;
}

void TKestrova::InitSourceDBType() {
    FSourceDBType = "Oracle";
}

void TKestrova::InitDestDBType() {
    FDestDBType = "Oracle";
}

void TKestrova::CreateAppObjects() {
    FBatchFileCreator = std::make_unique<TLogonBatchFileCreator>();
    FSessionManager = std::make_unique<TSessionManager>();
    FSessionManager->SetBatchFileCreator(FBatchFileCreator.get());
    SetBatchFileCreator(FBatchFileCreator.get());
    SetSessionManager(FSessionManager.get());
    SetSavedTaskStore(&FSessionManager->GetSavedTaskStore());
}

void TKestrova::FreeAppObjects() {
    // A published pointer is cleared only while it is still this object's own, so one set by
    // another owner stays.
    if (FSessionManager && GetSavedTaskStore() == &FSessionManager->GetSavedTaskStore())
        SetSavedTaskStore(nullptr);
    // The leading :: picks the free function; the member of that name would compare
    // FSessionManager with itself.
    if (::GetSessionManager() == FSessionManager.get())
        SetSessionManager(nullptr);
    if (::GetBatchFileCreator() == FBatchFileCreator.get())
        SetBatchFileCreator(nullptr);
    FSessionManager.reset();
    FBatchFileCreator.reset();
}
