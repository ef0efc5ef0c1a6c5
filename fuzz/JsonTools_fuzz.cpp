// Fuzz target of the JSON document model: any bytes are parsed; a parsed tree must print to a
// compact text that parses to the same compact text, print indented, and decode every string.
#include "files/JsonTools.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    (void)IsStrictJsonText(Text);
    TJsonNode Root;
    try {
        Root.Parse(Text);
    } catch (const EJsonException&) {
        if (Root.Count() != 0 || Root.Depth != 0)
            std::abort();
        return 0;
    }
    const std::string Compact = Root.GetCompactText();
    TJsonNode Again;
    Again.Parse(Compact);
    if (Again.GetCompactText() != Compact)
        std::abort();
    (void)Root.GetFormattedText("");
    // Every string and name decodes; walk without recursion like the program does.
    std::vector<const TJsonNode*> Pending{&Root};
    while (!Pending.empty()) {
        const TJsonNode* Node = Pending.back();
        Pending.pop_back();
        (void)DecodeJsonString(EncodeJsonString(Node->Name));
        if (Node->Kind == TJsonNodeKind::nkString) {
            const std::string Decoded = DecodeJsonString(Node->Value);
            if (DecodeJsonString(EncodeJsonString(Decoded)) != Decoded)
                std::abort();
        }
        for (const TJsonNode* Child : Node->Children())
            Pending.push_back(Child);
    }
    (void)Root.Find("a/0/b");
    return 0;
}
