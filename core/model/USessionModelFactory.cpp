// What a conversion session asks of the session object factory: its kind-dependent option models.
#include "core/model/USessionModelFactory.h"

#include "core/model/UConvertTypeOptions.h"
#include "platform/base/Error.h"

static TSessionModelFactory* RegisteredFactory = nullptr;

TSessionModelFactory& GetSessionModelFactory() {
    if (!RegisteredFactory)
        throw EKestrova("No session object factory is registered.");
    return *RegisteredFactory;
}

TSessionModelFactory* SetSessionModelFactory(TSessionModelFactory* Factory) {
    TSessionModelFactory* Previous = RegisteredFactory;
    RegisteredFactory = Factory;
    return Previous;
}

std::string TSessionModelFactory::GetConvertTypeByExt(const std::string& Ext) const {
    return ::GetConvertTypeByExt(Ext);
}
