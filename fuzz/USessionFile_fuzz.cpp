// Fuzz target: loading a saved task (session) file of any kind, as the command line does before it
// runs one: the kind is read from the file or its extension (chosen by the first byte), then every
// option model loads its keys.
#include "app/UStartup.h"
#include "core/session/UConvertSession.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool Initialized = [] {
        fuzzsupport::ScratchFolder(); // HOME first: the modules read their settings from it
        InitializeModules();
        return true;
    }();
    (void)Initialized;
    static const char* const Extensions[] = {".ldr", ".ldm", ".uld", ".ulq",
                                             ".uls", ".ula", ".xlf", ".ini"};
    fuzzsupport::TFuzzInput Input(Data, Size);
    const std::string Name = std::string("task") + Extensions[Input.TakeBelow(8)];
    const std::string File = fuzzsupport::WriteScratchFile(Name, Input.Rest());
    try {
        TKestrovaSessionObjectFactory Factory;
        auto Session = Factory.NewSession(File);
        Session->GetDescription();
        Session->GetItemCount();
    } catch (const EKestrova&) {
        // Unknown kinds and class names are refused by name.
    }
    return 0;
}
