// Hostile shapes of input x every reader that meets the shape, each run through the built
// KestrovaCmd: within its address space (512 MB, less for a shape of bounded cost) and a bound on
// its time the run refuses the shape naming the limit it passes, or, for a shape that is no fault
// (a huge value no column reads), loads the records around it; and a stop sent while the run reads
// the shape is seen there, the log ending with the stop line and its counts (or the refusal, when
// the run got there first). The table stays empty but for the records of a shape that loads.
#include "tests/app/RunFaultsFixture.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/FileLock.h"
#include "tests/common/TestPaths.h"

#include "core/records/UDataReader.h"
#include "files/json/JsonTools.h"
#include "files/rdf/URdfFileStruct.h"
#include "platform/xml/XmlPushParser.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxReader.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace runfaults;

namespace {

/// Eleven narrow records, then the start of a twelfth: the shape comes after the records the
/// columns are found in.
const std::string ElevenRecords = [] {
    std::string Text = "<ROWS>";
    for (int Index = 1; Index <= 11; ++Index)
        Text += "<ROW><ID>" + std::to_string(Index) + "</ID><NAME>n</NAME></ROW>";
    return Text + "<ROW><ID>12</ID>";
}();

const std::string PastColumns = "column " + std::to_string(MaxRecordColumnCount + 1) + " is past " +
                                std::to_string(MaxRecordColumnCount) +
                                ", the most columns a record may have";

enum class TReader { Xml, RdfRelational, Xlsx, Json };

/// Writes at Path the workbook bench/workbook_parts.py writes for Arguments (a few megabytes
/// packed, seconds of python to pack): made once per build into the build tree, under a lock and
/// named by the script's checksum and the arguments, and copied from there, so that the rows of a
/// shape (and a later run) do not pack it again.
void KeptWorkbook(const std::string& Path, const std::string& Arguments) {
    const std::string Script = std::string(KESTROVA_SOURCE_DIR) + "/bench/workbook_parts.py";
    const std::filesystem::path Folder = testsupport::BuildTreeFolder("tests-hostile-workbooks");
    const std::string Kept =
        (Folder / (testsupport::ContentKey(ReadFile(Script) + '\n' + Arguments) + ".xlsx"))
            .string();
    const testsupport::TFileLock Lock(Kept + ".lock");
    ASSERT_TRUE(Lock.Held()) << Kept;
    if (!std::filesystem::exists(Kept)) {
        int Code = -1;
        const std::string Output = RunCommand("/usr/bin/python3 " + Quote(Script) + " " +
                                                  Quote(Kept + ".new") + " " + Arguments + " 2>&1",
                                              &Code);
        ASSERT_EQ(Code, 0) << Output;
        std::filesystem::rename(Kept + ".new", Kept);
    }
    std::filesystem::copy_file(Kept, Path, std::filesystem::copy_options::overwrite_existing);
}

/// A workbook of one sheet "S" (ID, NAME: 1 a, 2 b) with one part grown to Count entries, as
/// bench/workbook_parts.py writes it (its parts are listed there).
std::function<void(const std::string&)> HostileWorkbook(const char* Part, long Count) {
    return [=](const std::string& Path) {
        KeptWorkbook(Path, std::string(Part) + " " + std::to_string(Count));
    };
}

/// The size of the tokens of the shapes that show a bound (32 MiB), in blocks of a mebibyte.
constexpr long TokenMebibytes = 32;
/// Made on first use: the table of shapes is listed by every process of the test program.
const std::string& Mebibyte() {
    static const std::string Block(size_t{1} << 20, 'p');
    return Block;
}

/// Before, the text of Mebibytes mebibytes (TokenMebibytes unless given), After: one long token.
std::function<void(const std::string&)> LongToken(std::string Before, std::string After,
                                                  long Mebibytes = TokenMebibytes) {
    return [=](const std::string& Path) {
        WriteJoined(
            Path, Before, Mebibytes, [](long) { return Mebibyte(); }, "", After);
    };
}

/// Narrow records (ID, NAME) of TokenMebibytes mebibytes under <ROWS>.
void NarrowRecords(const std::string& Path) {
    WriteJoined(
        Path, "<ROWS>", TokenMebibytes << 15,
        [](long I) { return "<ROW><ID>" + std::to_string(I % 100) + "</ID><NAME>n</NAME></ROW>"; },
        "", "</ROWS>\n");
}

/// The size of the shapes a reader once kept whole: past the address space they are shown in
/// (128 MB), so that keeping them fails there.
constexpr long KeptMebibytes = 128;

const std::string NameRefusal = "is longer than 4000 bytes, the most a name may have";
const std::string PredicateRefusal =
    "would name a column and is longer than 4000 bytes, the most a column name may have";

struct THostileShapesShape {
    /// The case's name in the test's name.
    const char* Id;
    /// The file's name; for RDF its extension names the syntax.
    const char* File;
    TReader Reader;
    std::function<void(const std::string&)> Write;
    /// What the refusal says of the limit; empty for a shape that loads (ID 1 "a", ID 2 "b").
    std::string Refusal;
    /// The address space the run is given (a shape of a bounded cost is shown at a size that
    /// passed the bound before).
    long AddressMebibytes = 512;
    /// The data item of a JSON file, or of an XML file when not "[]" (else <ROWS>|<ROW>).
    const char* DataItem = "[]";
    /// Whether the run reads the shape's file after its logon, where the stop test holds it: a
    /// small workbook may be read whole before the test sees the logon.
    bool ReadAfterLogon = true;
    /// The bytes the run has read since its logon where the stop test holds it.
    int64_t HoldAfterBytes = int64_t{1} << 16;
};

/// The Mebibytes of the Shift_JIS RDF/XML shape.
constexpr long ShiftJisMebibytes = 16;

/// An RDF/XML file declared Shift_JIS of two subjects (ID 1 NAME a, ID 2 NAME b) after a comment
/// of ShiftJisMebibytes of Japanese text, all on one line.
void WriteShiftJisRdfXml(const std::string& Path) {
    static const std::string Block = [] {
        std::string Made;
        for (size_t Idx = 0; Idx < (size_t{1} << 19); ++Idx)
            Made += "\x82\xA0"; // HIRAGANA LETTER A in Shift_JIS
        return Made;
    }();
    WriteJoined(
        Path,
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:e=\"http://e.org/\"><!-- ",
        ShiftJisMebibytes, [](long) { return Block; }, "",
        " --><rdf:Description rdf:about=\"http://e.org/s1\"><e:ID>1</e:ID><e:NAME>a</e:NAME>"
        "</rdf:Description><rdf:Description rdf:about=\"http://e.org/s2\"><e:ID>2</e:ID>"
        "<e:NAME>b</e:NAME></rdf:Description></rdf:RDF>\n");
}

/// A workbook of one sheet "S" (ID, NAME: 1 a, 2 b) with the part Part (its root Root) grown, as
/// bench/workbook_parts.py writes it: Args are "grow LIST ENTRY COUNT" or "pad MIB".
std::function<void(const std::string&)> HostileWorkbookPart(std::string Part, std::string Root,
                                                            std::string Args) {
    return [=](const std::string& Path) {
        const std::string Mode = Args.substr(0, Args.find(' '));
        KeptWorkbook(Path, Mode + " " + Quote(Part) + " " + Quote(Root) + Args.substr(Mode.size()));
    };
}

/// The entries each bounded list of a workbook part is grown to: past every bound a small
/// package has (the package's parts for the sheets, 65,536 for a style list, some 400,000 shared
/// texts), and more than a tree of the part holds within the address space the rows are shown in.
constexpr long WorkbookListEntries = 2000000;

/// The letters and digits of a text, each word's first letter upper case ("xl/styles.xml",
/// "cellXfs" -> "XlStylesXml", "CellXfs").
std::string IdWord(std::string_view Text) {
    std::string Word;
    bool Upper = true;
    for (const char C : Text) {
        if (!std::isalnum(static_cast<unsigned char>(C))) {
            Upper = true;
            continue;
        }
        Word += Upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(C))) : C;
        Upper = false;
    }
    return Word;
}

/// The shapes of every part the workbook reader reads, from its own list of them: each part
/// padded by a comment past what a part read whole may take (refused naming the limit; passed
/// over in a part read as it is unpacked, the rows load), and each bounded list of a part grown
/// past its bound (refused naming the list), within 128 MB (a part read as it is unpacked loads
/// within 512 MB): each entry of a list read into the part's tree took hundreds of bytes before
/// the bound was looked at; a list the reader passes over as it is unpacked (a sheet's
/// relationships) loads within 128 MB. A part or list that joins the reader's list joins the
/// table.
std::vector<THostileShapesShape> HostileWorkbookParts() {
    static std::deque<std::string> Names;
    std::vector<THostileShapesShape> Shapes;
    const long PadMebibytes = static_cast<long>(MinWholePartBytes >> 20) + 1;
    for (const TsWorkbookPart& Part : WorkbookPartsRead()) {
        const std::string PartName(Part.Name), Root(Part.Root);
        const std::string& Id = Names.emplace_back("XlsxPart" + IdWord(PartName) + "Of" +
                                                   std::to_string(PadMebibytes) + "MiB");
        const std::string& File = Names.emplace_back("pad" + IdWord(PartName) + ".xlsx");
        Shapes.push_back(
            {Id.c_str(), File.c_str(), TReader::Xlsx,
             HostileWorkbookPart(PartName, Root, "pad " + std::to_string(PadMebibytes)),
             Part.Whole ? "its part " + PartName + " unpacks to" : "", Part.Whole ? 128 : 512, "[]",
             false});
        // A part read whole of millions of tiny elements, within its bytes' limit: its tree took
        // nearly twenty times its bytes (a 34 KB workbook at 604 MB). Refused before the tree is
        // built, naming what it would take.
        if (Part.Whole) {
            const std::string& TinyId =
                Names.emplace_back("XlsxPart" + IdWord(PartName) + "Of5MillionTinyElements");
            const std::string& TinyFile = Names.emplace_back("tiny" + IdWord(PartName) + ".xlsx");
            Shapes.push_back(
                {TinyId.c_str(), TinyFile.c_str(), TReader::Xlsx,
                 HostileWorkbookPart(PartName, Root, "grow " + Quote("") + " - 5000000"),
                 "bytes read whole (a node for each of its elements and attributes)", 128, "[]",
                 false});
        }
        // A part read as it is unpacked keeps no comment or instruction: one past the address
        // space loads in it.
        for (const char* Kind : {"comment", "instruction"}) {
            if (Part.Whole)
                break;
            const std::string& KeptId =
                Names.emplace_back("XlsxPart" + IdWord(PartName) + IdWord(Kind) + "Of" +
                                   std::to_string(KeptMebibytes) + "MiBIn128MB");
            const std::string& KeptFile =
                Names.emplace_back(std::string(Kind) + IdWord(PartName) + ".xlsx");
            Shapes.push_back(
                {KeptId.c_str(), KeptFile.c_str(), TReader::Xlsx,
                 HostileWorkbookPart(PartName, Root,
                                     "pad " + std::to_string(KeptMebibytes) + " " + Kind),
                 "", 128, "[]", false});
        }
        for (const TsPartList& List : Part.Lists) {
            std::string Path;
            for (const std::string_view Step : List.Path)
                Path += (Path.empty() ? "" : "/") + std::string(Step);
            const std::string& ListId =
                Names.emplace_back("XlsxPart" + IdWord(PartName) + IdWord(Path) +
                                   IdWord(List.Entry) + "Of2MillionEntries");
            const std::string& ListFile = Names.emplace_back(
                "list" + IdWord(PartName) + IdWord(Path) + IdWord(List.Entry) + ".xlsx");
            // A list passed over as it is unpacked loads within the same address space.
            const std::string Refusal =
                List.Passed ? std::string()
                            : "its " + std::string(List.Words) + " (" + PartName + ") " +
                                  (List.Bound ? "list more than" : "names more than");
            Shapes.push_back(
                {ListId.c_str(), ListFile.c_str(), TReader::Xlsx,
                 HostileWorkbookPart(PartName, Root,
                                     "grow " + Quote(Path) + " " +
                                         (List.Entry.empty() ? "-" : std::string(List.Entry)) +
                                         " " + std::to_string(WorkbookListEntries)),
                 Refusal, 128, "[]", false});
        }
    }
    return Shapes;
}

/// Before, TokenMebibytes of the block Block makes (a mebibyte, made as the file is written),
/// After: records around one long run.
std::function<void(const std::string&)>
HostileTokenRun(std::string Before, std::function<std::string()> Block, std::string After) {
    return [=](const std::string& Path) {
        const std::string Piece = Block();
        WriteJoined(
            Path, Before, TokenMebibytes, [&](long) { return Piece; }, "", After);
    };
}

/// A mebibyte of blanks: spaces and tabs, or lines of them.
std::string HostileJsonBlanks() {
    std::string Block;
    while (Block.size() < (size_t{1} << 20))
        Block += "        \t";
    return Block.substr(0, size_t{1} << 20);
}
std::string HostileJsonBlankLines() {
    std::string Block;
    while (Block.size() < (size_t{1} << 20))
        Block += std::string(1023, ' ') + "\n";
    return Block;
}
std::string HostileJsonDigits() {
    return std::string(size_t{1} << 20, '7');
}

/// One subject whose second predicate's IRI is Mebibytes long, in the RDF format Format: it would
/// name a column.
std::function<void(const std::string&)> HostileLongPredicate(const std::string& Format,
                                                             long Mebibytes) {
    if (Format == "xml")
        // The element's name is the predicate: its end tag names it again.
        return [=](const std::string& Path) {
            WriteJoined(
                Path,
                "<?xml version=\"1.0\"?>\n<rdf:RDF "
                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                "xmlns:e=\"http://e.org/\"><rdf:Description rdf:about=\"http://e.org/s\">"
                "<e:ID>1</e:ID><e:",
                2 * Mebibytes + 1,
                [=](long I) { return I == Mebibytes ? std::string(">1</e:") : Mebibyte(); }, "",
                "></rdf:Description></rdf:RDF>\n");
        };
    if (Format == "jsonld")
        return LongToken(
            "{\"@id\": \"http://e.org/s\", \"http://e.org/ID\": \"1\", \"http://e.org/",
            "\": \"1\"}\n", Mebibytes);
    // Turtle and N3 read the lines of N-Triples; their predicate follows a ";" here.
    if (Format == "turtle" || Format == "n3")
        return LongToken("@prefix e: <http://e.org/> .\ne:s e:ID \"1\" ;\n  <http://e.org/",
                         "> \"1\" .\n", Mebibytes);
    const std::string Graph = Format == "nquads" ? " <http://e.org/g>" : "";
    return LongToken("<http://e.org/s> <http://e.org/ID> \"1\"" + Graph +
                         " .\n<http://e.org/s> <http://e.org/",
                     "> \"1\"" + Graph + " .\n", Mebibytes);
}

/// The long predicate in each RDF format the program reads, as its list of extensions names them
/// (the first extension of each): at TokenMebibytes, and at KeptMebibytes within 128 MB (an
/// RDF/XML file is held whole while it is parsed: within 384 MB), where holding the predicate
/// fails. A format that joins the list joins the table.
std::vector<THostileShapesShape> HostileLongPredicates() {
    static std::deque<std::string> Names;
    std::vector<THostileShapesShape> Shapes;
    std::set<std::string> Seen;
    for (const TRdfFormatExtension& Entry : RdfFormatExtensions()) {
        const std::string Format = Entry.Format;
        if (!IsReadRdfFormat(Format) || !Seen.insert(Format).second)
            continue;
        std::string Word = Format;
        Word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Word[0])));
        const std::string& File = Names.emplace_back("predicate." + std::string(Entry.Extension));
        const std::string& Id = Names.emplace_back("Rdf" + Word + "PredicateOf" +
                                                   std::to_string(TokenMebibytes) + "MiB");
        Shapes.push_back({Id.c_str(), File.c_str(), TReader::RdfRelational,
                          HostileLongPredicate(Format, TokenMebibytes), PredicateRefusal});
        const std::string& KeptFile =
            Names.emplace_back("longpredicate." + std::string(Entry.Extension));
        const long Address = Format == "xml" ? 384 : 128;
        const std::string& KeptId =
            Names.emplace_back("Rdf" + Word + "PredicateOf" + std::to_string(KeptMebibytes) +
                               "MiBIn" + std::to_string(Address) + "MB");
        Shapes.push_back({KeptId.c_str(), KeptFile.c_str(), TReader::RdfRelational,
                          HostileLongPredicate(Format, KeptMebibytes), PredicateRefusal, Address});
    }
    return Shapes;
}

/// An item of an array, a value of the node kind Kind, and the kind's name; none for a kind the
/// table does not know yet, whose row then fails.
std::pair<std::string, std::string> HostileJsonItems(TJsonNodeKind Kind) {
    std::string Item, Name;
    switch (Kind) {
    case TJsonNodeKind::nkObject:
        Item = "{\"k\":1},", Name = "Objects";
        break;
    case TJsonNodeKind::nkArray:
        Item = "[1],", Name = "Arrays";
        break;
    case TJsonNodeKind::nkBool:
        Item = "true,", Name = "Bools";
        break;
    case TJsonNodeKind::nkNull:
        Item = "null,", Name = "Nulls";
        break;
    case TJsonNodeKind::nkNumber:
        Item = "1,", Name = "Numbers";
        break;
    case TJsonNodeKind::nkString:
        Item = "\"s\",", Name = "Strings";
        break;
    }
    return {Item, Name};
}

/// A mebibyte of the item (none for no item).
std::string HostileJsonItemBlock(const std::string& Item) {
    std::string Block;
    while (!Item.empty() && Block.size() + Item.size() <= (size_t{1} << 20))
        Block += Item;
    return Block;
}

/// A member no column reads ("junk", in the first record, so that it is a column) holding an
/// array of values of each kind a JSON node has, as the reader's list of kinds runs, at
/// TokenMebibytes within 128 MB: a node of each value fails there. Then, at KeptMebibytes (a
/// file that large is read a piece at a time, and holding the array fails), the array deep in
/// objects, and under the member the records are at.
std::vector<THostileShapesShape> HostileUnreadJsonContainers() {
    static std::deque<std::string> Names;
    std::vector<THostileShapesShape> Shapes;
    const std::string Deep = [] {
        std::string Text;
        for (int Level = 0; Level < 500; ++Level)
            Text += "{\"d\":";
        return Text;
    }();
    const auto Add = [&](const std::string& Id, const std::string& File, std::string Before,
                         std::function<std::string()> Block, std::string After, long Mebibytes,
                         const char* DataItem) {
        const std::string& Kept = Names.emplace_back(Id);
        const std::string& KeptFile = Names.emplace_back(File);
        Shapes.push_back({Kept.c_str(), KeptFile.c_str(), TReader::Json,
                          [=](const std::string& Path) {
                              const std::string Piece = Block();
                              ASSERT_FALSE(Piece.empty())
                                  << "a kind of JSON node the table has no items for";
                              WriteJoined(
                                  Path, Before, Mebibytes, [&](long) { return Piece; }, "", After);
                          },
                          "", 128, DataItem});
    };
    const std::string Records = "[{\"ID\":1,\"NAME\":\"a\",\"junk\":[";
    const std::string Rest = "0]},{\"ID\":2,\"NAME\":\"b\"}]\n";
    for (auto Kind = static_cast<int>(TJsonNodeKind::nkObject);
         Kind <= static_cast<int>(TJsonNodeKind::nkString); ++Kind) {
        auto [Item, Name] = HostileJsonItems(static_cast<TJsonNodeKind>(Kind));
        if (Name.empty())
            Name = "Kind" + std::to_string(Kind);
        Add(
            "JsonArrayOf" + Name + "Of32MiBNotRead", "unread" + Name + ".json", Records,
            [Item] { return HostileJsonItemBlock(Item); }, Rest, TokenMebibytes, "[]");
    }
    // Items of some size: the scan of a piece read file costs its tokens.
    const auto Numbers = [] { return HostileJsonItemBlock("\"" + std::string(62, 's') + "\","); };
    Add("JsonArrayOf128MiBNotRead500Deep", "unreaddeep.json",
        "[{\"ID\":1,\"NAME\":\"a\",\"junk\":" + Deep + "[", Numbers,
        "0]" + std::string(500, '}') + "},{\"ID\":2,\"NAME\":\"b\"}]\n", KeptMebibytes, "[]");
    Add("JsonArrayOf128MiBNotReadUnderAMember", "unreadmember.json",
        "{\"meta\":{\"n\":1},\"data\":" + Records, Numbers,
        "0]},{\"ID\":2,\"NAME\":\"b\"}],\"links\":[1,2]}\n", KeptMebibytes, "data");
    return Shapes;
}

/// The shapes of one kind of token of the XML grammar, as the parser's scan names the kinds: a
/// name is refused past its bound, a comment, instruction, CDATA section, text or value no record
/// reads is passed over at the cost of its scan (shown within 128 MB, where each was held whole
/// and took several times its size). The bytes that only start a token (a "<", "<!") have none.
/// A kind the table does not know yet gets a row that fails.
std::vector<THostileShapesShape> HostileXmlTokenShapes(XmlPushParser::Scan Kind) {
    using Scan = XmlPushParser::Scan;
    const std::string Records = "<ROW ID=\"1\" NAME=\"a\"/><ROW ID=\"2\" NAME=\"b\"/></ROWS>\n";
    const std::string DeclarationRefusal = "of the document type declaration is longer than";
    switch (Kind) {
    case Scan::Lt:
    case Scan::Bang:
    case Scan::DeclarationLt:
        return {};
    case Scan::Text:
        return {{"XmlTextOf128MiBInAnUnreadChild", "child.xml", TReader::Xml,
                 LongToken("<ROWS><ROW><ID>1</ID><NAME>a</NAME><junk>j</junk></ROW><ROW><ID>2</ID>"
                           "<NAME>b</NAME><junk>",
                           "</junk></ROW></ROWS>\n", KeptMebibytes),
                 "", 128},
                {"XmlBlanksOf32MiBBetweenTwoRecords", "blanks.xml", TReader::Xml,
                 HostileTokenRun("<ROWS><ROW ID=\"1\" NAME=\"a\"/>", HostileJsonBlankLines,
                                 "<ROW ID=\"2\" NAME=\"b\"/></ROWS>\n"),
                 "", 128}};
    case Scan::Comment:
        return {{"XmlCommentOf32MiBBeforeTheRecords", "comment.xml", TReader::Xml,
                 LongToken("<ROWS><!--", "-->" + Records), "", 128},
                {"XmlCommentOf32MiBInARecord", "recordcomment.xml", TReader::Xml,
                 LongToken("<ROWS><ROW ID=\"1\" NAME=\"a\"/><ROW ID=\"2\" NAME=\"b\"><!--",
                           "--></ROW></ROWS>\n"),
                 "", 128},
                {"XmlCommentOf32MiBInTheDocumentType", "doctypecomment.xml", TReader::Xml,
                 LongToken("<!DOCTYPE ROWS [<!--", "-->]><ROWS>" + Records), "", 128}};
    case Scan::CData:
        // In a record's child no column reads, too: the parser took it whole, slowly, and past
        // its own size refused the file as not well-formed.
        return {{"XmlCDataOf32MiBInAnUnreadElement", "cdata.xml", TReader::Xml,
                 LongToken("<ROWS><X><![CDATA[", "]]></X>" + Records), "", 128},
                {"XmlCDataOf128MiBInAnUnreadChild", "childcdata.xml", TReader::Xml,
                 LongToken("<ROWS><ROW><ID>1</ID><NAME>a</NAME><junk>j</junk></ROW><ROW><ID>2</ID>"
                           "<NAME>b</NAME><junk><![CDATA[",
                           "]]></junk></ROW></ROWS>\n", KeptMebibytes),
                 "", 128}};
    case Scan::Instruction:
        return {{"XmlInstructionTargetOf32MiB", "target.xml", TReader::Xml,
                 LongToken("<ROWS><?", " x?><ROW ID=\"1\" NAME=\"a\"/></ROWS>\n"), NameRefusal},
                {"XmlInstructionOf32MiBBeforeTheRecords", "instruction.xml", TReader::Xml,
                 LongToken("<ROWS><?pi ", "?>" + Records), "", 128}};
    case Scan::Declaration:
        // The parser built each whole, in time past its size's square.
        return {{"XmlDocumentTypeNameOf32MiB", "doctypename.xml", TReader::Xml,
                 LongToken("<!DOCTYPE ", "><ROWS>" + Records), DeclarationRefusal},
                {"XmlDocumentTypeIdentifierOf32MiB", "doctypeid.xml", TReader::Xml,
                 LongToken("<!DOCTYPE ROWS SYSTEM \"", "\"><ROWS>" + Records), DeclarationRefusal},
                {"XmlEntityTextOf32MiB", "entity.xml", TReader::Xml,
                 LongToken("<!DOCTYPE ROWS [<!ENTITY e \"", "\">]><ROWS>" + Records),
                 DeclarationRefusal}};
    case Scan::TagName:
        return {{"XmlElementNameOf32MiB", "element.xml", TReader::Xml,
                 LongToken("<ROWS><ROW ID=\"1\" NAME=\"a\"/><ROW ID=\"2\" NAME=\"b\"><",
                           "/></ROW></ROWS>\n"),
                 NameRefusal}};
    case Scan::InTag:
        return {{"XmlAttributeNameOf32MiB", "attribute.xml", TReader::Xml,
                 LongToken("<ROWS><ROW ID=\"1\" NAME=\"a\"/><ROW ID=\"2\" NAME=\"b\" ",
                           "=\"1\"/></ROWS>\n"),
                 NameRefusal}};
    case Scan::Value:
        return {{"XmlContainerAttributeOf128MiB", "container.xml", TReader::Xml,
                 LongToken("<ROWS junk=\"", "\">" + Records, KeptMebibytes), "", 128}};
    case Scan::EndTag:
        return {
            {"XmlEndTagNameOf32MiB", "endtag.xml", TReader::Xml,
             LongToken("<ROWS><ROW ID=\"1\" NAME=\"a\"/><ROW ID=\"2\" NAME=\"b\"></", "></ROWS>\n"),
             NameRefusal}};
    }
    static std::deque<std::string> Names;
    const std::string& Id =
        Names.emplace_back("XmlTokenKind" + std::to_string(static_cast<int>(Kind)));
    return {{Id.c_str(), "token.xml", TReader::Xml,
             [](const std::string&) { FAIL() << "a kind of XML token the table has no shape for"; },
             ""}};
}

/// The shapes of one kind of token of the JSON grammar, as the parser's list of kinds runs: a
/// member name is refused past a column name's bound, a string or number no column reads is
/// passed over as it streams (shown within the address space that failed it). A token of a fixed
/// length (a bracket, a literal) has none; a kind the table does not know yet gets a row that
/// fails.
std::vector<THostileShapesShape> HostileJsonTokenShapes(TJsonToken Kind) {
    switch (Kind) {
    case TJsonToken::End:
    case TJsonToken::Error:
    case TJsonToken::ObjectOpen:
    case TJsonToken::ObjectClose:
    case TJsonToken::ArrayOpen:
    case TJsonToken::ArrayClose:
    case TJsonToken::Colon:
    case TJsonToken::Comma:
    case TJsonToken::Null:
    case TJsonToken::False:
    case TJsonToken::True:
        return {};
    case TJsonToken::String:
        return {{"JsonMemberNameOf32MiB", "name.json", TReader::Json,
                 HostileTokenRun("[{\"ID\":1,\"NAME\":\"a\"},{\"ID\":2,\"NAME\":\"b\",\"", Mebibyte,
                                 "\":1}]\n"),
                 "is longer than " + std::to_string(MaxColumnNameBytes) +
                     " bytes in UTF-8, the most a column name may have"},
                {"JsonStringOf32MiBNotRead", "string.json", TReader::Json,
                 HostileTokenRun("[{\"ID\":1,\"NAME\":\"a\",\"junk\":\"", Mebibyte,
                                 "\"},{\"ID\":2,\"NAME\":\"b\"}]\n"),
                 "", 112}};
    case TJsonToken::Number:
        // A number was copied into each parse of its record; in a large file it was held whole.
        return {
            {"JsonNumberOf32MiBNotRead", "number.json", TReader::Json,
             HostileTokenRun("[{\"ID\":1,\"NAME\":\"a\",\"junk\":1", HostileJsonDigits,
                             "},{\"ID\":2,\"NAME\":\"b\"}]\n"),
             "", 112},
            {"JsonNumberOf32MiBNotReadUnderAMember", "membernumber.json", TReader::Json,
             HostileTokenRun("{\"meta\":{\"n\":1},\"data\":[{\"ID\":1,\"NAME\":\"a\",\"junk\":1",
                             HostileJsonDigits, "},{\"ID\":2,\"NAME\":\"b\"}],\"links\":[1,2]}\n"),
             "", 112, "data"}};
    }
    static std::deque<std::string> Names;
    const std::string& Id =
        Names.emplace_back("JsonTokenKind" + std::to_string(static_cast<int>(Kind)));
    return {
        {Id.c_str(), "token.json", TReader::Json,
         [](const std::string&) { FAIL() << "a kind of JSON token the table has no shape for"; },
         ""}};
}

/// One subject of 200,000 distinct predicates in each syntax of RDF.
THostileShapesShape ManyPredicates(const char* Id, const char* File) {
    constexpr long Count = 200000;
    const std::string Name = File;
    std::function<void(const std::string&)> Write;
    const auto Predicate = [](long I) { return "http://e.org/p" + std::to_string(I); };
    if (Name.ends_with(".nt") || Name.ends_with(".nq"))
        Write = [=](const std::string& Path) {
            const std::string Graph = Name.ends_with(".nq") ? " <http://e.org/g>" : "";
            WriteJoined(
                Path, "", Count,
                [&](long I) {
                    return "<http://e.org/s> <" + Predicate(I) + "> \"1\"" + Graph + " .\n";
                },
                "", "");
        };
    else if (Name.ends_with(".ttl"))
        Write = [=](const std::string& Path) {
            WriteJoined(
                Path, "@prefix e: <http://e.org/> .\ne:s e:p0 \"1\"", Count - 1,
                [](long I) { return " ;\n  e:p" + std::to_string(I + 1) + " \"1\""; }, "", " .\n");
        };
    else if (Name.ends_with(".rdf"))
        Write = [=](const std::string& Path) {
            WriteJoined(
                Path,
                "<?xml version=\"1.0\"?>\n<rdf:RDF "
                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                "xmlns:e=\"http://e.org/\"><rdf:Description rdf:about=\"http://e.org/s\">",
                Count,
                [](long I) {
                    const std::string N = std::to_string(I);
                    return "<e:p" + N + ">1</e:p" + N + ">";
                },
                "", "</rdf:Description></rdf:RDF>\n");
        };
    else
        Write = [=](const std::string& Path) {
            WriteJoined(
                Path, "{\"@id\": \"http://e.org/s\"", Count,
                [&](long I) { return ", \"" + Predicate(I) + "\": \"1\""; }, "", "}\n");
        };
    return {Id, File, TReader::RdfRelational, Write, PastColumns};
}

const std::vector<THostileShapesShape>& HostileShapesShapes() {
    static std::vector<THostileShapesShape> Table = {
        // A file in a code page is decoded a block at a time: a stop sent once the file has been
        // read whole is seen while it is decoded (a 60 MB Shift_JIS file took 55 s to stop). Its
        // syntax is told from its first bytes as they are: read as UTF-8 text, each byte of its
        // one long line was kept as a fault (32 MiB: 12 s and 850 MB, no stop seen).
        {"RdfXmlShiftJisOf16MiB", "shiftjis.rdf", TReader::RdfRelational, WriteShiftJisRdfXml, "",
         512, "[]", true, ShiftJisMebibytes << 20},
        // The parser checks the attributes of a tag each against every other.
        {"XmlRecordOfAMillionAttributes", "attributes.xml", TReader::Xml,
         [](const std::string& Path) {
             WriteJoined(
                 Path, "<ROWS><ROW ID=\"1\"", 1000000,
                 [](long I) { return " a" + std::to_string(I) + "=\"1\""; }, "", "/></ROWS>\n");
         },
         PastColumns},
        {"XmlLaterRecordOfTwoMillionChildNames", "names.xml", TReader::Xml,
         [](const std::string& Path) {
             WriteJoined(
                 Path, ElevenRecords, 2000000,
                 [](long I) { return "<c" + std::to_string(I) + "/>"; }, "", "</ROW></ROWS>\n");
         },
         PastColumns},
        // Few names, few columns, but a node each.
        {"XmlLaterRecordOfFourMillionEmptyElements", "elements.xml", TReader::Xml,
         [](const std::string& Path) {
             WriteJoined(
                 Path, ElevenRecords, 4000000, [](long) { return std::string("<e/>"); }, "",
                 "</ROW></ROWS>\n");
         },
         "holds more than 1048576 elements and texts, a limit of the XML reader"},
        ManyPredicates("RdfNTriplesSubjectOf200000Predicates", "predicates.nt"),
        ManyPredicates("RdfNQuadsSubjectOf200000Predicates", "predicates.nq"),
        ManyPredicates("RdfTurtleSubjectOf200000Predicates", "predicates.ttl"),
        ManyPredicates("RdfXmlSubjectOf200000Predicates", "predicates.rdf"),
        ManyPredicates("RdfJsonLdSubjectOf200000Predicates", "predicates.jsonld"),
        // Many sheets of one name in a package of as many parts: each took the suffixes of every
        // sheet of the name before it; the run refuses the first sheet whose part is missing.
        {"XlsxWorkbookOf50000SheetsOfOneName", "titles.xlsx", TReader::Xlsx,
         HostileWorkbook("titles", 50000), "is missing from the package"},
        // Hyperlinks of the sheet part each matched by a scan of all of them to one of as many
        // relationships, with no stop seen there.
        {"XlsxSheetOf200000Hyperlinks", "hyperlinks.xlsx", TReader::Xlsx,
         HostileWorkbook("hyperlinks", 200000), "", 512, "[]", false},
        // One hyperlink whose range is the whole sheet: it was written into every cell of it.
        {"XlsxSheetOfOneHyperlinkOverTheWholeSheet", "wholesheet.xlsx", TReader::Xlsx,
         HostileWorkbook("wholesheet", 1), "", 512, "[]", false},
        {"XlsxCommentsOf500000Entries", "comments.xlsx", TReader::Xlsx,
         HostileWorkbook("comments", 500000), ""},
        // Each cell format's font was looked for among every font before it.
        {"XlsxStylesOf65536FontsEachOfACellFormat", "fonts.xlsx", TReader::Xlsx,
         HostileWorkbook("fonts", 65535), ""},
        // The XML library would build the value whole, and slowly: no column reads it. Shown
        // past the address space, as a value of 500 MB within 512 MB showed it
        // (bench/oversized_inputs_bench.sh runs that one).
        {"XmlRecordAttributeOf128MiBNotReadIn128MB", "unread.xml", TReader::Xml,
         [](const std::string& Path) {
             WriteJoined(
                 Path, "<ROWS><ROW ID=\"1\" NAME=\"a\" note=\"", KeptMebibytes,
                 [&](long) { return Mebibyte(); }, "", "\"/><ROW ID=\"2\" NAME=\"b\"/></ROWS>\n");
         },
         "", 128},
        // A data item that needs the document's tree, of a file past the size read whole: the
        // tree took some 30 times the file. It is refused naming that size before any tree is
        // built; a path to no records, once the file has streamed by without them.
        {"XmlDataItemOfTheWholeDocumentOf32MiB", "tree.xml", TReader::Xml, NarrowRecords,
         "up to which a document is read whole", 512, "<ROWS>"},
        {"XmlDataItemOfAMissingElementOf32MiB", "treemissing.xml", TReader::Xml, NarrowRecords,
         "up to which a document is read whole", 512, "<ROWS>|<MISSING>|<ROW>"},
        // Blanks between two members of a record, and a number no column reads: the whole
        // first line was read for each look at the layout, and the number copied into each
        // parse of its record; in a large file both were held whole. Passed over as they are
        // read, each at the cost of its scan (shown within the address space that failed them).
        {"JsonBlanksOf32MiBBetweenTwoMembers", "blanks.json", TReader::Json,
         HostileTokenRun("[{\"ID\":1,", HostileJsonBlanks,
                         "\"NAME\":\"a\"},{\"ID\":2,\"NAME\":\"b\"}]\n"),
         "", 110},
        // The same under a member, with members before and after the array: the whole tree was
        // built, several times the file's size.
        {"JsonBlankLinesOf32MiBUnderAMember", "memberblanks.json", TReader::Json,
         HostileTokenRun("{\"meta\":{\"n\":1},\"data\":[{\"ID\":1,", HostileJsonBlankLines,
                         "\"NAME\":\"a\"},{\"ID\":2,\"NAME\":\"b\"}],\"links\":[1,2]}\n"),
         "", 112, "data"},
    };
    static const bool Grown = [] {
        for (THostileShapesShape& Shape : HostileLongPredicates())
            Table.push_back(std::move(Shape));
        for (THostileShapesShape& Shape : HostileUnreadJsonContainers())
            Table.push_back(std::move(Shape));
        for (THostileShapesShape& Shape : HostileWorkbookParts())
            Table.push_back(std::move(Shape));
        // Every kind of token of each grammar, as the parsers list them.
        for (int Kind = 0; Kind <= static_cast<int>(XmlPushParser::LastScan); ++Kind)
            for (THostileShapesShape& Shape :
                 HostileXmlTokenShapes(static_cast<XmlPushParser::Scan>(Kind)))
                Table.push_back(std::move(Shape));
        for (int Kind = 0; Kind <= static_cast<int>(LastJsonToken); ++Kind)
            for (THostileShapesShape& Shape : HostileJsonTokenShapes(static_cast<TJsonToken>(Kind)))
                Table.push_back(std::move(Shape));
        return true;
    }();
    (void)Grown;
    return Table;
}

/// Whether the process is stopped (by SIGSTOP), as its state says.
bool HostileShapesIsFrozen(pid_t Child) {
    std::ifstream Stat("/proc/" + std::to_string(Child) + "/stat");
    const std::string Text((std::istreambuf_iterator<char>(Stat)),
                           std::istreambuf_iterator<char>());
    const size_t Close = Text.rfind(')');
    return Close != std::string::npos && Close + 2 < Text.size() && Text[Close + 2] == 'T';
}

/// The shapes refused (Loads false) or loaded.
std::vector<const char*> ShapeIds(bool Loads) {
    std::vector<const char*> Ids;
    for (const THostileShapesShape& Shape : HostileShapesShapes())
        if (Shape.Refusal.empty() == Loads)
            Ids.push_back(Shape.Id);
    return Ids;
}

class HostileShapesDbTest : public RunFaultsDbTest,
                            public ::testing::WithParamInterface<const char*> {
protected:
    /// The stop test of a shape read whole before the point it holds the run at is skipped
    /// before the logon: it would log on and make its table for nothing.
    void SetUp() override {
        const std::string Test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (Test.starts_with("AStopSent") && !Shape().ReadAfterLogon)
            GTEST_SKIP() << SkipWholeRead;
        RunFaultsDbTest::SetUp();
    }

    static constexpr const char* SkipWholeRead =
        "the file is read whole before the point the test holds the run at";

    const THostileShapesShape& Shape() const {
        for (const THostileShapesShape& Each : HostileShapesShapes())
            if (std::string(Each.Id) == GetParam())
                return Each;
        throw std::runtime_error(std::string("no shape ") + GetParam());
    }

    /// Writes the shape's file and the session that loads it into WIDE (ID, NAME).
    std::string Prepare() {
        CreateTable("WIDE");
        const THostileShapesShape& Case = Shape();
        Source = Dir.File(Case.File);
        Case.Write(Source);
        std::string Session = "[Load]\n";
        if (Case.Reader == TReader::Xlsx)
            Session += "ConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                       "SourceStoreType=File\nSourceFile=" +
                       Source + "\nSheet=S\nHeader=1\n";
        else if (Case.Reader == TReader::Json)
            Session += "ConvertType=JsonToTable\nSourceType=Json\nDestType=Table\n"
                       "SourceStoreType=File\nSourceFile=" +
                       Source + "\nSourceEncodingName=Auto Detect\nDataItem=" + Case.DataItem +
                       "\nSublevel=1\nRecordOn=\n";
        else if (Case.Reader == TReader::Xml)
            Session += "ConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n"
                       "SourceStoreType=File\nSourceFile=" +
                       Source + "\nSourceEncodingName=Auto Detect\nDataItem=" +
                       (std::string(Case.DataItem) == "[]" ? "<ROWS>|<ROW>" : Case.DataItem) +
                       "\nSublevel=1\nRecordOn=\n";
        else
            Session += "ConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
                       "SourceStoreType=File\nSourceFile=" +
                       Source + "\nRdfDataMode=Relational\nRdfClassType=\n";
        // A shape that loads has columns the table does not take: they are not read.
        if (Case.Refusal.empty() && Case.Reader != TReader::Xlsx)
            Session += "Columns=1|2\nSelectedColumnNames=ID|NAME\n";
        Session += "DestSchema=" + Db().User + "\nDestTable=" + Sql("{WIDE}") +
                   "\nLoadType=0\nSaveTo=Database Table\n"
                   "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n";
        WriteFile(Dir.File("h.ldr"), Session);
        std::filesystem::remove(Log);
        return "h.ldr";
    }

    std::string LogText() const {
        return std::filesystem::exists(Log) ? ReadFile(Log) : std::string("<no log>");
    }

    /// Bytes the process has read so far (0 once it is gone).
    static int64_t BytesRead(pid_t Child) {
        std::ifstream Io("/proc/" + std::to_string(Child) + "/io");
        std::string Key;
        int64_t Value = 0;
        while (Io >> Key >> Value)
            if (Key == "rchar:")
                return Value;
        return 0;
    }

    /// Whether the child has ended (it is left to be waited for).
    static bool Ended(pid_t Child) {
        siginfo_t Info{};
        return waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               Info.si_pid == Child;
    }

    /// Writes the shape and runs it within its address space (512 MB unless it says) to its
    /// end; the run's exit status, or -1 when the shape could not be written.
    int RunBounded(std::string& Text) {
        const std::string Session = Prepare();
        if (HasFatalFailure())
            return -1;
        std::chrono::steady_clock::duration Taken{};
        const int Exit = StopAndWait(
            Start(Args(Session), "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v " +
                                     std::to_string(Shape().AddressMebibytes << 10) + "; "),
            0, Taken, std::chrono::seconds(300));
        Text = LogText();
        std::filesystem::remove(Source);
        return Exit;
    }

    /// Sends SIGTERM once the run reads the shape: the stop line and its counts end the log, or
    /// the refusal came first.
    void ExpectStopSeen();

    std::string Source;
};

/// Issue: an XML record of 1M attributes took time in their square, a record past the tenth
/// was never watched, one subject of 200,000 predicates took minutes before its columns were
/// counted. Now each shape is refused as it is met, naming the limit, within 512 MB and long
/// before the bound.
TEST_P(HostileShapesDbTest, IsRefusedNamingTheLimitInBoundedMemory) {
    std::string Text;
    const int Exit = RunBounded(Text);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Exit, ExitRunFailed) << Text.substr(0, 4000);
    EXPECT_NE(Text.find(Shape().Refusal), std::string::npos) << Text.substr(0, 4000);
    EXPECT_NE(Text.find(Source), std::string::npos) << Text.substr(0, 4000);
    EXPECT_EQ(CountRows("WIDE"), 0);
}

class HostileShapesThatLoadDbTest : public HostileShapesDbTest {};

/// Issue: a 500 MB attribute no column read was built whole, past 512 MB and for minutes. Now
/// it is passed over as it is read and the records load within 512 MB.
TEST_P(HostileShapesThatLoadDbTest, LoadsTheRecordsAroundItInBoundedMemory) {
    std::string Text;
    const int Exit = RunBounded(Text);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Exit, 0) << Text.substr(0, 4000);
    EXPECT_EQ(Value("select string_agg(ID || ':' || NAME, ',' order by ID) from {WIDE}"),
              "1:a,2:b");
}

/// Issue: SIGTERM was not seen for minutes while one record or one subject was read, and a stop
/// in a large record once left a log without its stop line. Now a stop sent while the run reads
/// the shape ends it there with the stop line and its counts, or the refusal came first.
TEST_P(HostileShapesDbTest, AStopSentWhileTheShapeIsReadIsSeenThere) {
    ExpectStopSeen();
}

TEST_P(HostileShapesThatLoadDbTest, AStopSentWhileTheShapeIsReadIsSeenThere) {
    ExpectStopSeen();
}

void HostileShapesDbTest::ExpectStopSeen() {
    if (!Shape().ReadAfterLogon)
        GTEST_SKIP() << SkipWholeRead;
    const std::string Session = Prepare();
    if (HasFatalFailure())
        return;
    const pid_t Child = Start(Args(Session));
    // Held at the point the test chose: logged on, and 64 KiB of the file's bytes read since (or
    // the bytes the shape names), the run is frozen (SIGSTOP) while it reads the shape, and the
    // stop is sent to it there. However busy the machine, the run cannot get past the shape
    // between the look and the signal.
    int64_t Before = -1;
    bool Held = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Held && !Ended(Child) && std::chrono::steady_clock::now() < Deadline) {
        if (Before < 0 && LogText().find("Logged on to") != std::string::npos)
            Before = BytesRead(Child);
        if (Before >= 0 && BytesRead(Child) - Before >= Shape().HoldAfterBytes) {
            kill(Child, SIGSTOP);
            Held = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Frozen once its state says so (or it ended just before).
    while (Held && !Ended(Child) && !HostileShapesIsFrozen(Child))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Held)
        kill(Child, SIGTERM);
    std::chrono::steady_clock::duration Taken{};
    std::chrono::milliseconds CpuAfter{};
    // The CPU time counts from the frozen point; the run takes the stop once it goes on.
    const int Exit =
        StopAndWait(Child, Held ? SIGCONT : SIGTERM, Taken, std::chrono::seconds(120), &CpuAfter);
    const std::string Text = LogText();
    std::filesystem::remove(Source);
    RecordProperty("CpuAfterStopMs", static_cast<int>(CpuAfter.count()));
    const bool Refused =
        !Shape().Refusal.empty() && Text.find(Shape().Refusal) != std::string::npos;
    const bool Stopped =
        Text.find("Stopped by SIGTERM") != std::string::npos &&
        Text.find("Rows read: 0, loaded: 0, rejected: 0, not loaded: 0") != std::string::npos;
    EXPECT_TRUE(Refused || Stopped) << Text.substr(0, 4000);
    EXPECT_EQ(Exit, Refused && !Stopped ? ExitRunFailed : ExitItemsFailed) << Text.substr(0, 4000);
    EXPECT_EQ(CountRows("WIDE"), 0);
    // Seen within 2 s: counted in the CPU time the run took after the signal, which a busy
    // machine does not stretch; the time it took to end gets a generous bound.
    EXPECT_LT(CpuAfter, std::chrono::seconds(2)) << Text.substr(0, 4000);
    EXPECT_LT(Taken, std::chrono::seconds(20)) << Text.substr(0, 4000);
}

/// The parts the workbook reader reads whole, from its own list.
std::vector<std::string> PartsReadWhole() {
    std::vector<std::string> Names;
    for (const TsWorkbookPart& Part : WorkbookPartsRead())
        if (Part.Whole)
            Names.emplace_back(Part.Name);
    return Names;
}

class WholePartStopDbTest : public RunFaultsDbTest,
                            public ::testing::WithParamInterface<std::string> {};

/// Issue: a workbook part read whole just under its bounds (a tree of some six times its bytes)
/// was parsed in one go, deaf to a stop. Now a stop sent while the part is parsed is seen there:
/// the run is frozen once its memory holds more than the part's bytes and their copy (the tree is
/// being built), SIGTERM is sent, and the run ends at the part, within 2 s of CPU.
TEST_P(WholePartStopDbTest, AStopSentWhileThePartIsParsedIsSeenThere) {
    const TsWorkbookPart* Part = nullptr;
    for (const TsWorkbookPart& Each : WorkbookPartsRead())
        if (Each.Name == GetParam())
            Part = &Each;
    ASSERT_NE(Part, nullptr) << GetParam();
    CreateTable("WIDE");
    const std::string Source = Dir.File("parsed.xlsx");
    // 1.3 million elements of two attributes: 31 MB, under the 32 MiB a part read whole may take
    // in a small package and under eight times its bytes as a tree.
    constexpr long Elements = 1300000;
    HostileWorkbookPart(std::string(Part->Name), std::string(Part->Root),
                        "grow " + Quote("") + " " + Quote("e a=\"11111\" b=\"22222\"") + " " +
                            std::to_string(Elements))(Source);
    if (HasFatalFailure())
        return;
    WriteFile(Dir.File("p.ldr"),
              "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
              "SourceStoreType=File\nSourceFile=" +
                  Source + "\nSheet=S\nHeader=1\nDestSchema=" + Db().User +
                  "\nDestTable=" + Sql("{WIDE}") +
                  "\nLoadType=0\nSaveTo=Database Table\n"
                  "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n");
    std::filesystem::remove(Log);
    const pid_t Child = Start(Args("p.ldr"));
    // The part's bytes and the parser's copy of them take 62 MB: past 128 MB resident the tree
    // is being built.
    const int64_t Past = int64_t{128} << 20;
    const auto Resident = [Child] {
        std::ifstream Statm("/proc/" + std::to_string(Child) + "/statm");
        int64_t Size = 0, Pages = 0;
        Statm >> Size >> Pages;
        return Pages * ::sysconf(_SC_PAGESIZE);
    };
    bool Held = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Held && std::chrono::steady_clock::now() < Deadline) {
        siginfo_t Info{};
        if (waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            Info.si_pid == Child)
            break;
        if (Resident() > Past) {
            kill(Child, SIGSTOP);
            Held = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    while (Held && !HostileShapesIsFrozen(Child))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Held)
        kill(Child, SIGTERM);
    std::chrono::steady_clock::duration Taken{};
    std::chrono::milliseconds CpuAfter{};
    const int Exit =
        StopAndWait(Child, Held ? SIGCONT : SIGTERM, Taken, std::chrono::seconds(120), &CpuAfter);
    const std::string Text = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
    std::filesystem::remove(Source);
    ASSERT_TRUE(Held) << "the run ended before its tree grew\n" << Text.substr(0, 4000);
    EXPECT_NE(Text.find("Reading a part of the workbook was given up"), std::string::npos)
        << Text.substr(0, 4000);
    EXPECT_NE(Text.find("Stopped by SIGTERM"), std::string::npos) << Text.substr(0, 4000);
    EXPECT_EQ(Exit, ExitItemsFailed) << Text.substr(0, 4000);
    EXPECT_EQ(CountRows("WIDE"), 0);
    EXPECT_LT(CpuAfter, std::chrono::seconds(2)) << Text.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(EveryPartReadWhole, WholePartStopDbTest,
                         ::testing::ValuesIn(PartsReadWhole()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return IdWord(Info.param);
                         });

INSTANTIATE_TEST_SUITE_P(EveryReader, HostileShapesDbTest, ::testing::ValuesIn(ShapeIds(false)),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });
INSTANTIATE_TEST_SUITE_P(EveryReader, HostileShapesThatLoadDbTest,
                         ::testing::ValuesIn(ShapeIds(true)),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });

} // namespace
