// Fuzz target: a JSON array read element by element from the file, in pieces, must give what the
// array read whole gives. The piece size, the sublevel and the array mode come from the first
// bytes. Whenever the whole array reads without a fault, the streamed read must give the same
// columns and rows without a fault; a streamed fault names the file, line and column.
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

TRead ReadAll(const std::string& File, int Sublevel) {
    TRead Read;
    TJsonNodeCache::Clear();
    try {
        TJsonReader Reader;
        Reader.SetFileName(File);
        Reader.SetEncodingName("utf8");
        (void)Reader.SetDataItemPath("[]");
        Reader.SetSublevel(Sublevel);
        Reader.Open();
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const size_t Piece = 1 + Input.TakeBelow(64);
    const int Sublevel = 1 + static_cast<int>(Input.TakeBelow(3));
    const std::string_view Text = Input.Rest();
    const std::string File = fuzzsupport::WriteScratchFile("input.json", Text);
    // Only an array of objects is read element by element when whole; any other root is a
    // document of one record there, and a fault when streamed.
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
    TStreamJsonArrayReader::SetStreamLimits(TStreamJsonArrayReader::DefaultStreamThreshold,
                                            TStreamJsonArrayReader::DefaultPiece);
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
    return 0;
}
