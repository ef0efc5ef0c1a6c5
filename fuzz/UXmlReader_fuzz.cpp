// Fuzz target: the XML source over a whole file, its record path found the way a many-file task
// finds it (the root element, then its first child element), with the sublevel and a record-on
// path from the first bytes. Every row counted at open must be read, and no more; the document
// read in blocks the input picks must be the one read in the default blocks.
#include "files/xml/UXmlDocCache.h"
#include "files/xml/UXmlReader.h"

#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlPushParser.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const int Sublevel = static_cast<int>(Input.TakeBelow(5));
    const uint8_t Flags = Input.TakeByte();
    const std::string_view Text = Input.Rest();
    // The document read in blocks the input picks is the one read in the default blocks (a
    // limit of the reader, which counts what was fed so far, may end the smaller reads first).
    {
        XmlDocument Whole, Blocks;
        std::string WholeError, BlocksError;
        const bool WholeRead = Whole.LoadBytes(std::string(Text), WholeError);
        const bool BlocksRead =
            Blocks.LoadBytes(std::string(Text), BlocksError,
                             fuzzsupport::BlockSizeOf(Data, Size, XmlDocument::DefaultPieceBytes));
        if (WholeRead != BlocksRead && !XmlPushParser::IsLimitFault(WholeError + BlocksError))
            fuzzsupport::Fail("the block size changed whether the document reads");
        if (WholeRead && BlocksRead) {
            std::ostringstream A, B;
            Whole.Document().print(A, "", pugi::format_raw);
            Blocks.Document().print(B, "", pugi::format_raw);
            if (A.str() != B.str())
                fuzzsupport::Fail("the block size changed the document");
        }
    }
    const std::string File = fuzzsupport::WriteScratchFile("input.xml", Text);
    // Each input is parsed afresh, whatever the clock says about the file.
    TXmlDocCache::Clear();
    try {
        TXmlReader Reader;
        Reader.SetFileName(File);
        std::string Path = "<" + Reader.ReadRootElementName() + ">";
        (void)Reader.SetDataItemPath(Path);
        const std::vector<std::string> Names = Reader.LoadStructure();
        if ((Flags & 1) && !Names.empty())
            Path += "|<" + Names.front() + ">";
        (void)Reader.SetDataItemPath(Path);
        Reader.SetSublevel(Sublevel);
        Reader.OpenPreview();
        const std::vector<std::string> Candidates = Reader.RecordOnCandidates();
        if ((Flags & 2) && Candidates.size() > 1)
            Reader.SetRecordOn(Candidates[1 + (Flags >> 4) % (Candidates.size() - 1)]);
        Reader.Open();
        const int Columns = Reader.GetColumnCount();
        for (int Index = 0; Index < Columns; ++Index)
            Reader.GetColumnName(Index);
        const int64_t Count = Reader.GetRecordCount();
        Reader.GotoIndex(0);
        int64_t Rows = 0;
        size_t Bytes = 0;
        while (Reader.HasNext() && Rows <= Count) {
            Reader.Next();
            ++Rows;
            for (int Index = 0; Index < Columns; ++Index)
                Bytes += Reader.GetValue(Index).size();
        }
        if (Rows != Count)
            fuzzsupport::Fail("rows read differ from the rows counted at open");
        if (Flags & 4) {
            Reader.GotoIndex(Count / 2);
            if (Reader.HasNext())
                Reader.Next();
        }
        Reader.Close();
        (void)Bytes;
    } catch (const EKestrova&) {
        // A refusal with a message is a fine answer to bad input.
    }
    return 0;
}
