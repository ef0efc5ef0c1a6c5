// What a conversion session asks of the session object factory: its kind-dependent option models.
#include "core/model/USessionModelFactory.h"

#include "core/model/UConvertTypeOptions.h"
#include "platform/base/Error.h"

// Keeps the one registered factory in a file-local pointer and supplies the base behaviour of the
// factory class. A factory has to be registered before GetSessionModelFactory is called, and it
// must outlive its registration because only the pointer is held. The base part makers throw with
// the requested type in the message, so a concrete factory overrides just the parts it offers.
static TSessionModelFactory* RegisteredFactory = nullptr;

TSessionModelFactory& GetSessionModelFactory() {
    if (!RegisteredFactory)
        throw EKestrova("No session object factory is registered.");
    return *RegisteredFactory;
}

TSessionModelFactory* SetSessionModelFactory(TSessionModelFactory* Factory) {
    // Handing back the old pointer lets a caller install a factory temporarily and restore the
    // earlier one afterwards.
    TSessionModelFactory* Previous = RegisteredFactory;
    RegisteredFactory = Factory;
    return Previous;
}

std::unique_ptr<TSourceSetChoiceOptions>
TSessionModelFactory::NewSourceSetChoiceOptions(const std::string& ItemType) {
    throw EKestrova("NewSourceSetChoiceOptions Error: " + ItemType);
}

std::unique_ptr<TFileExportOptions>
TSessionModelFactory::NewFileExportOptions(const std::string& FileType) {
    throw EKestrova("NewFileExportOptions Error: " + FileType);
}

std::unique_ptr<TDestSetContainOptions>
TSessionModelFactory::NewDestSetContainOptions(const std::string& ItemType) {
    throw EKestrova("NewDestSetContainOptions Error: " + ItemType);
}

std::unique_ptr<TItemMapSourceColumnOptions>
TSessionModelFactory::NewItemMapSourceColumnOptions(const std::string& SourceType) {
    throw EKestrova("NewItemMapSourceColumnOptions Error: " + SourceType);
}

std::unique_ptr<TItemMapDestColumnOptions>
TSessionModelFactory::NewItemMapDestColumnOptions(const std::string& DestType) {
    throw EKestrova("NewItemMapDestColumnOptions Error: " + DestType);
}

std::string TSessionModelFactory::GetConvertTypeByExt(const std::string& Ext) const {
    // The leading :: is essential: without it the name would resolve to this member, which would
    // call itself without end.
    return ::GetConvertTypeByExt(Ext);
}
