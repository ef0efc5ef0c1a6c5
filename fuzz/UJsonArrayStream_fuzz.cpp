// Fuzz target: a JSON array read element by element from the file, in pieces, must give what the
// array read whole gives. The piece size, the sublevel and the array mode come from the first
// bytes. Whenever the whole array reads without a fault, the streamed read must give the same
// columns and rows without a fault; a streamed fault names the file, line and column. Read again
// with every other column selected and short strings of the others passed over, the selected
// columns hold what the whole read gives them, and the same rows fail. A document whose root is an
// object is also read at the data item path "data": an array of objects there, streamed, gives
// what the document's tree gives, and a document the tree refuses fails streamed too.
#include "core/records/UPartColumnDataReader.h"
#include "files/json/JsonTools.h"
#include "files/json/UJsonObjectReader.h"
#include "files/json/UJsonReader.h"

#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TRead {
    bool Ok = true;
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Faults;
};

/// Reads every row; with Selected, only every other column (the others' long strings passed over).
TRead ReadAll(const std::string& File, int Sublevel, bool Selected = false,
              const std::string& Path = "[]") {
    TRead Read;
    TJsonNodeCache::Clear();
    try {
        TJsonReader Json;
        Json.SetFileName(File);
        Json.SetEncodingName("utf8");
        (void)Json.SetDataItemPath(Path);
        Json.SetSublevel(Sublevel);
        Json.Open();
        std::vector<std::string> Columns;
        for (int Index = 0; Index < Json.GetColumnCount(); Index += Selected ? 2 : 1)
            Columns.push_back(std::to_string(Index));
        TPartColumnDataReader Reader(&Json, Columns);
        Reader.SetColumnCharLimits({});
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Read.Columns.push_back(Reader.GetColumnName(Index));
        Reader.GotoIndex(0);
        while (Reader.HasNext() && Read.Rows.size() + Read.Faults.size() < 100000) {
            try {
                Reader.Next();
            } catch (const EKestrova& Fault) {
                Read.Faults.push_back(Fault.what());
                continue;
            }
            std::vector<std::string> Row;
            for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
                Row.push_back(Reader.GetValue(Index));
            Read.Rows.push_back(std::move(Row));
        }
    } catch (const EKestrova&) {
        // An empty file, or a document refused before its first row.
        Read.Ok = false;
    }
    return Read;
}

/// The array of objects at the member "data" of a root object, read whole and streamed.
void CompareMemberPath(const std::string& File, std::string_view Text, int Sublevel, size_t Piece) {
    if (Text.starts_with("\xEF\xBB\xBF"))
        Text.remove_prefix(3);
    const size_t First = Text.find_first_not_of(" \t\r\n");
    if (First == std::string_view::npos || Text[First] != '{')
        return;
    // Whether the tree holds an array of objects there, which alone is streamed.
    bool Objects = false;
    try {
        TJsonNode Root;
        Root.Parse(Text);
        const TJsonNode* Data = Root.Find("data");
        Objects = Data && Data->Kind == TJsonNodeKind::nkArray && Data->Count() > 0;
        for (int Index = 0; Objects && Index < Data->Count(); ++Index)
            Objects = Data->ChildAt(Index)->Kind == TJsonNodeKind::nkObject;
    } catch (const EJsonException&) {
    }
    const TRead Whole = ReadAll(File, Sublevel, false, "data");
    TStreamJsonArrayReader::SetStreamLimits(0, Piece);
    const TRead Streamed = ReadAll(File, Sublevel, false, "data");
    TStreamJsonArrayReader::SetStreamLimits(TStreamJsonArrayReader::DefaultStreamThreshold,
                                            TStreamJsonArrayReader::DefaultPiece);
    // The member written twice: the tree takes the later value, the stream has read the first
    // and fails at the second.
    bool Twice = false;
    for (const std::string& Fault : Streamed.Faults)
        Twice = Twice || Fault.find("is written again after its array") != std::string::npos;
    if (Objects && Whole.Ok && Whole.Faults.empty() && !Twice &&
        (!Streamed.Ok || !Streamed.Faults.empty() || Whole.Columns != Streamed.Columns ||
         Whole.Rows != Streamed.Rows))
        fuzzsupport::Fail("the streamed member array differs from the tree's");
    if ((!Whole.Ok || !Whole.Faults.empty()) && Streamed.Ok && Streamed.Faults.empty())
        fuzzsupport::Fail("the streamed member array took a document the tree refuses");
    for (const std::string& Fault : Streamed.Faults)
        if (Fault.find("\" at line ") == std::string::npos)
            fuzzsupport::Fail("a streamed member fault names no place");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const size_t Piece = 1 + Input.TakeBelow(64);
    const int Sublevel = 1 + static_cast<int>(Input.TakeBelow(3));
    const size_t PassedString = Input.TakeBelow(8);
    const std::string_view Text = Input.Rest();
    const std::string File = fuzzsupport::WriteScratchFile("input.json", Text);
    // An array of objects alone is indexed when read whole; the readers of other arrays are
    // compared where both take the file.
    bool Objects = false;
    try {
        std::vector<TJsonSpan> Spans;
        Objects = IndexJsonArrayOfObjects(Text.starts_with("\xEF\xBB\xBF") ? Text.substr(3) : Text,
                                          Spans);
    } catch (const EJsonException&) {
    }
    const TRead Whole = ReadAll(File, Sublevel);
    TStreamJsonArrayReader::SetStreamLimits(0, Piece);
    const TRead Streamed = ReadAll(File, Sublevel);
    TStreamJsonArrayReader::SetPassedStringSize(PassedString);
    const TRead Selected = ReadAll(File, Sublevel, /*Selected=*/true);
    TStreamJsonArrayReader::SetPassedStringSize(TStreamJsonArrayReader::DefaultPassedString);
    TStreamJsonArrayReader::SetStreamLimits(TStreamJsonArrayReader::DefaultStreamThreshold,
                                            TStreamJsonArrayReader::DefaultPiece);
    // The selected columns hold what the streamed read gives them; a passed string keeps what
    // fails its parse, so the same rows fail.
    if (Streamed.Ok && Selected.Ok) {
        if (Selected.Faults.size() != Streamed.Faults.size())
            fuzzsupport::Fail("passing strings over changed which rows fail");
        if (Selected.Rows.size() != Streamed.Rows.size())
            fuzzsupport::Fail("passing strings over changed the rows");
        for (size_t Row = 0; Row < Selected.Rows.size() && Row < Streamed.Rows.size(); ++Row)
            for (size_t Column = 0; Column < Selected.Rows[Row].size(); ++Column)
                if (2 * Column >= Streamed.Rows[Row].size() ||
                    Selected.Rows[Row][Column] != Streamed.Rows[Row][2 * Column])
                    fuzzsupport::Fail("a selected column lost its value");
    }
    if (Objects && Whole.Ok && Whole.Faults.empty() &&
        (!Streamed.Ok || !Streamed.Faults.empty() || Whole.Columns != Streamed.Columns ||
         Whole.Rows != Streamed.Rows))
        fuzzsupport::Fail("the streamed array differs from the array read whole");
    // A file the whole read refuses (an array that cannot be parsed) fails streamed too, at the
    // latest when the stream reaches the fault.
    if ((!Whole.Ok || !Whole.Faults.empty()) && Streamed.Ok && Streamed.Faults.empty())
        fuzzsupport::Fail("the streamed array took a file the whole read refuses");
    // Every row that fails names where.
    for (const std::string& Fault : Streamed.Faults)
        if (Fault.find("\" at line ") == std::string::npos)
            fuzzsupport::Fail("a streamed fault names no place");
    CompareMemberPath(File, Text, Sublevel, Piece);
    return 0;
}
