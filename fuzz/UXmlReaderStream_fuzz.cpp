// Fuzz target: the XML source read record by record in pieces must give what the tree of the
// whole file gives. The record path is found as a many-file task finds it (the root element, then
// its first child element); the piece size, the sublevel and a record-on path come from the first
// bytes. Whenever the whole file reads, the streamed read must read too, with the same columns
// and rows; a file the whole read refuses is refused streamed too, for the same reason.
#include "files/xml/UXmlDocCache.h"
#include "files/xml/UXmlReader.h"

#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"
#include "platform/xml/XmlPushParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TXmlRead {
    bool Ok = false;
    std::string Fault;
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
};

TXmlRead ReadXmlAll(const std::string& File, const std::string& Path, int Sublevel,
                    const std::string& RecordOn) {
    TXmlRead Read;
    TXmlDocCache::Clear();
    try {
        TXmlReader Reader;
        Reader.SetFileName(File);
        (void)Reader.SetDataItemPath(Path);
        Reader.SetSublevel(Sublevel);
        Reader.SetRecordOn(RecordOn);
        Reader.Open();
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Read.Columns.push_back(Reader.GetColumnName(Index));
        Reader.GotoIndex(0);
        while (Reader.HasNext() && Read.Rows.size() < 100000) {
            Reader.Next();
            std::vector<std::string> Row;
            for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
                Row.push_back(Reader.GetValue(Index));
            Read.Rows.push_back(std::move(Row));
        }
        Reader.Close();
        Read.Ok = true;
    } catch (const EKestrova& Error) {
        Read.Fault = Error.what();
    }
    return Read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const size_t Piece = 1 + Input.TakeBelow(64);
    const int Sublevel = static_cast<int>(Input.TakeBelow(4));
    const uint8_t Flags = Input.TakeByte();
    const std::string File = fuzzsupport::WriteScratchFile("input.xml", Input.Rest());
    std::string Path;
    std::string RecordOn;
    try {
        TXmlDocCache::Clear();
        TXmlReader Reader;
        Reader.SetFileName(File);
        Path = "<" + Reader.ReadRootElementName() + ">";
        (void)Reader.SetDataItemPath(Path);
        const std::vector<std::string> Names = Reader.LoadStructure();
        if (Names.empty())
            return 0;
        Path += "|<" + Names[Flags % Names.size()] + ">";
        (void)Reader.SetDataItemPath(Path);
        Reader.SetSublevel(Sublevel);
        Reader.OpenPreview();
        const std::vector<std::string> Candidates = Reader.RecordOnCandidates();
        if ((Flags & 0x80) && Candidates.size() > 1)
            RecordOn = Candidates[1 + (Flags >> 3) % (Candidates.size() - 1)];
    } catch (const EKestrova&) {
        return 0;
    }
    // With 0x40, long values are held back from the first byte, and comments, instructions and
    // CDATA sections passed over past a few kilobytes.
    if (Flags & 0x40)
        XmlPushParser::SetHeldValueLimits(0, XmlPushParser::MaxValueBytes);
    const TXmlRead Whole = ReadXmlAll(File, Path, Sublevel, RecordOn);
    TXmlReader::SetStreamLimits(0, Piece);
    const TXmlRead Streamed = ReadXmlAll(File, Path, Sublevel, RecordOn);
    TXmlReader::SetStreamLimits(TXmlReader::DefaultStreamThreshold, TXmlReader::DefaultStreamPiece);
    XmlPushParser::SetHeldValueLimits(XmlPushParser::DefaultHeldValueBytes,
                                      XmlPushParser::MaxValueBytes);
    if (Whole.Ok && !Streamed.Ok)
        fuzzsupport::Fail("the streamed read failed where the whole file reads");
    if (Whole.Ok && (Whole.Columns != Streamed.Columns || Whole.Rows != Streamed.Rows))
        fuzzsupport::Fail("the streamed read differs from the whole file's");
    if (!Whole.Ok && Streamed.Ok)
        fuzzsupport::Fail("the streamed read took a file the whole read refuses");
    // A file that is not well-formed is refused with one message, naming the line and column.
    if (!Whole.Ok && Whole.Fault.find("maybe not a valid XML file.") != std::string::npos &&
        Streamed.Fault != Whole.Fault)
        fuzzsupport::Fail("the streamed read gives another reason than the whole read");
    return 0;
}
