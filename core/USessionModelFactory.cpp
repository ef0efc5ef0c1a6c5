// What a conversion session asks of the session object factory: its kind-dependent option models.
#include "core/USessionModelFactory.h"

#include "core/UConvertSession.h"
#include "core/UConvertTypeOptions.h"
#include "platform/base/Error.h"

// Holds the process-wide session factory behind a plain pointer that is never freed here, so a
// factory must be registered before the first lookup and unregistered before it dies.
static TSessionModelFactory* RegisteredFactory = nullptr;

TSessionModelFactory& GetSessionModelFactory() {
    if (!RegisteredFactory)
        throw EKestrova("No session object factory is registered.");
    return *RegisteredFactory;
}

// Passing nullptr unregisters; the returned pointer lets a caller restore the earlier factory.
TSessionModelFactory* SetSessionModelFactory(TSessionModelFactory* Factory) {
    TSessionModelFactory* Previous = RegisteredFactory;
    RegisteredFactory = Factory;
    return Previous;
}

std::unique_ptr<TConvertSession>
TSessionModelFactory::NewSession(std::unique_ptr<TConvertTypeOptions> Options) {
    // Read before the move below, which leaves Options null.
    const TSessionFileSetting Setting = GetKindSessionFileSetting(Options->ConvertType);
    auto Session = std::make_unique<TConvertSession>(std::move(Options));
    Session->SetSessionFileSetting(Setting);
    return Session;
}

std::string TSessionModelFactory::GetConvertTypeByExt(const std::string& Ext) const {
    // Without the leading :: the call would find this method and recurse endlessly.
    return ::GetConvertTypeByExt(Ext);
}
