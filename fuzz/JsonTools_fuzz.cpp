// Fuzz target of the JSON document model: any bytes are parsed; a parsed tree must print to a
// compact text that parses to the same compact text, print indented, and decode every string. The
// elements of a root array, located without a tree, must parse alone (into one reused root) to the
// tree's children, and be refused exactly when the tree is.
#include "files/json/JsonTools.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    (void)IsStrictJsonText(Text);
    std::vector<TJsonSpan> Spans;
    bool Listed = false;
    bool IndexRefused = false;
    try {
        Listed = IndexJsonArrayOfObjects(Text, Spans);
    } catch (const EJsonException&) {
        IndexRefused = true;
    }
    TJsonNode Root;
    try {
        Root.Parse(Text);
    } catch (const EJsonException&) {
        if (Root.Count() != 0 || Root.Depth != 0 || Listed)
            std::abort();
        return 0;
    }
    if (IndexRefused || (Listed && Spans.size() != static_cast<size_t>(Root.Count())))
        std::abort();
    TJsonNode Element;
    for (size_t Index = 0; Index < Spans.size(); ++Index) {
        Element.Parse(Text.substr(Spans[Index].Start, Spans[Index].Stop - Spans[Index].Start));
        if (JsonCompactText(Element, false) !=
            JsonCompactText(*Root.ChildAt(static_cast<int>(Index)), false))
            std::abort();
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
            // What the program writes has no escape a reader refuses.
            if (!JsonEscapeFault(EncodeJsonString(Decoded)).empty())
                std::abort();
            (void)JsonEscapeFault(Node->Value);
        }
        for (const TJsonNode* Child : Node->Children())
            Pending.push_back(Child);
    }
    (void)Root.Find("a/0/b");
    return 0;
}
