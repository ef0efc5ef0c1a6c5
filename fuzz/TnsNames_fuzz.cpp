// Fuzz target: tnsnames.ora files, listed and searched for an alias named in the first bytes. An
// IFILE in the input may name the file itself or a second scratch file built from the same bytes.
#include "platform/db/TnsNames.h"

#include "fuzz/FuzzSupport.h"
#include "platform/db/DbError.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const std::string Alias(Input.Take(Input.TakeBelow(12)));
    const std::string_view Text = Input.Rest();
    fuzzsupport::WriteScratchFile("other.ora", Text.substr(Text.size() / 2));
    const std::string File = fuzzsupport::WriteScratchFile("tnsnames.ora", Text);
    try {
        for (const std::string& Name : db::ListTnsAliases(File))
            db::LookupTnsAlias(File, Name);
        if (auto Address = db::LookupTnsAlias(File, Alias)) {
            if (Address->Port <= 0 || Address->Port > 65535)
                fuzzsupport::Fail("port out of range");
            for (const db::ServerEndpoint& More : Address->MoreAddresses)
                if (More.Port <= 0 || More.Port > 65535 || More.Host.empty())
                    fuzzsupport::Fail("further address without host or port");
        }
    } catch (const db::EDatabaseError&) {
        // A refused file or include, or a port that is no port.
    }
    return 0;
}
