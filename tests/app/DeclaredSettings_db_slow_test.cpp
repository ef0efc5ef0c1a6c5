// Guards settings a file or the user declares against what a read guesses, run by the built
// KestrovaCmd against the stand-in and checked with psql: a CSV file keeps the double quotation
// mark its type declares wherever its first quoted value stands, unless the user cleared the
// quote; sheet columns to the right of the last value (a style reaching there) are passed over
// and told, not counted as columns the destination must take.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using testsupport::WriteFile;

namespace {

class DeclaredSettingsTest : public sessioncmd::SessionCmdTest {
protected:
    /// Runs the session text (a [Load] section) by KestrovaCmd (Forked: by its command line in a
    /// forked child); the exit status, the log in *Log.
    int Run(const std::string& Keys, std::string* Log, bool Forked = false) {
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session, "[Load]\n" + Keys +
                               "DestType=Table\nSourceStoreType=File\nDestSchema=" + Db().User +
                               "\nLoadType=0\nSaveTo=Database Table\n"
                               "ErrorsToAllow=10\n");
        AddLogonSections(Session);
        return Forked ? RunCmdForked(Session, Log) : RunCmd(Session, Log);
    }
    /// What psql reads of the query (after Sql()).
    std::string Psql(const std::string& Query) {
        return testsupport::StandinPsql(Db(), Sql(Query));
    }
};

/// A file of 1,200 rows "<n>,plain <n>" without a header whose row at Line holds a value in
/// double quotes with doubled quotes inside.
std::string QuotedAt(int Line) {
    std::string Text;
    for (int Row = 1; Row <= 1200; ++Row)
        Text += std::to_string(Row) + "," +
                (Row == Line ? std::string("\"Smith \"\"JJ\"\" John\"")
                             : "plain " + std::to_string(Row)) +
                "\r\n";
    return Text;
}

} // namespace

// A quoted value on the first line, within the sample the window guesses from, just past it and
// far below, in a CSV and a TXT file, with the quote declared by the user, cleared by the user or
// not given at all: only a CSV file declares the double quotation mark by its type.
class QuotedLineTest : public DeclaredSettingsTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuotedLineTest, ACsvFileKeepsItsDeclaredQuoteUnlessTheUserClearsIt) {
    struct TQuoteKey {
        const char* Name;
        const char* Line; // the session's line, empty for none
        bool Quotes;      // for a CSV file
        bool TxtQuotes;   // for a TXT file
    };
    const TQuoteKey Keys[] = {
        {"declared", "SourceQuotedBy=\"\n", true, true},
        {"cleared by the user", "SourceQuotedBy=\n", false, false},
        {"not given", "", true, false},
    };
    const int Line = GetParam();
    // Each case loads a table of its own; one psql call then reads every table's figures (a
    // psql call costs a server session of its own).
    struct TCase {
        std::string Trace;
        std::string Table;
        bool Quotes;
        std::string Log;
    };
    std::vector<TCase> Cases;
    for (const char* Ext : {"csv", "txt"})
        for (const TQuoteKey& Key : Keys) {
            TCase& Case = Cases.emplace_back();
            Case.Trace =
                std::string(Ext) + ", line " + std::to_string(Line) + ", quote " + Key.Name;
            SCOPED_TRACE(Case.Trace);
            Case.Quotes = std::string(Ext) == "csv" ? Key.Quotes : Key.TxtQuotes;
            Case.Table = "DQ" + std::to_string(Cases.size());
            const std::string File = Dir.File(std::string("names.") + Ext);
            WriteFile(File, QuotedAt(Line));
            DropTable(Case.Table);
            Exec("create table {" + Case.Table + "} (ID NUMBER(10), NAME VARCHAR2(40))");
            const std::string Kind = std::string(Ext) == "csv" ? "Csv" : "Txt";
            EXPECT_EQ(Run("ConvertType=" + Kind + "ToTable\nSourceType=" + Kind +
                              "\nSourceEncodingName=UTF-8\nSourceDelimiter=,\n" + Key.Line +
                              "SourceHeader=0\nSourceFile=" + File + "\nDestTable=" +
                              Sql("{" + Case.Table + "}") + "\nDestFields=ID###|NAME###\n",
                          &Case.Log),
                      ExitSucceeded)
                << Case.Log;
        }
    // Per table, on a line of its own: the name on the quoted line, a tab, the count of rows.
    std::string Query;
    for (const TCase& Case : Cases)
        Query +=
            (Query.empty() ? "" : " union all ") +
            ("select " + std::to_string(&Case - Cases.data()) + " as n, (select \"NAME\" from \"{" +
             Case.Table + "}\" where \"ID\" = " + std::to_string(Line) +
             ") || chr(9) || (select count(*) from \"{" + Case.Table + "}\")");
    std::istringstream Read(Psql("select v from (" + Query + ") t(n, v) order by n"));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Trace);
        std::string Figures;
        std::getline(Read, Figures);
        const size_t Tab = Figures.find('\t');
        EXPECT_EQ(Figures.substr(0, Tab),
                  Case.Quotes ? "Smith \"JJ\" John" : "\"Smith \"\"JJ\"\" John\"")
            << Case.Log;
        EXPECT_EQ(Tab == std::string::npos ? "<none>" : Figures.substr(Tab + 1), "1200")
            << Case.Log;
    }
}

INSTANTIATE_TEST_SUITE_P(QuotedValueOnLine, QuotedLineTest, ::testing::Values(1, 99, 141, 1000));

// Cells of a style alone right of the last value (a fill dragged over columns C and D) hold no
// value: the sheet has two columns, both go to the table's two, and the log says what was passed
// over. A sheet program's XLS file (gnumeric's ssconvert writes it from the XLSX one) does the
// same.
TEST_F(DeclaredSettingsTest, SheetColumnsHoldingOnlyAStyleArePassedOverAndTold) {
    const std::string Xlsx = Dir.File("styled.xlsx");
    const std::string Script = Dir.File("styled.py");
    WriteFile(Script, "import sys, openpyxl\n"
                      "from openpyxl.styles import PatternFill, Font\n"
                      "wb = openpyxl.Workbook()\nws = wb.active\nws.title = 'S'\n"
                      "ws.append(['ID', 'NAME'])\n"
                      "for i in range(1, 4):\n"
                      "    ws.append([i, 'n%d' % i])\n"
                      "ws['C2'].fill = PatternFill('solid', fgColor='FFFF00')\n"
                      "ws['D3'].font = Font(bold=True)\n"
                      "wb.save(sys.argv[1])\n");
    int Exit = 0;
    const std::string Output = testsupport::RunCommand(
        "/usr/bin/python3 " + ShellQuote(Script) + " " + ShellQuote(Xlsx) + " 2>&1", &Exit);
    ASSERT_EQ(Exit, 0) << "python3-openpyxl writes the sheet: " << Output;
    const std::string Xls = Dir.File("styled.xls");
    testsupport::RunCommand("ssconvert --export-type=Gnumeric_Excel:excel_biff8 " +
                                ShellQuote(Xlsx) + " " + ShellQuote(Xls) + " 2>&1",
                            &Exit);
    std::vector<std::string> Files = {Xlsx};
    if (Exit == 0 && std::filesystem::exists(Xls))
        Files.push_back(Xls);
    else
        ADD_FAILURE() << "ssconvert writes the XLS file";
    for (const std::string& File : Files) {
        SCOPED_TRACE(File);
        DropTable("DS");
        Exec("create table {DS} (ID NUMBER(10), NAME VARCHAR2(40))");
        std::string Log;
        EXPECT_EQ(Run("ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\nSourceFile=" +
                          File + "\nDestTable=" + Sql("{DS}") + "\nDestFields=ID###|NAME###\n",
                      &Log),
                  ExitSucceeded)
            << Log;
        EXPECT_EQ(Psql("select \"ID\" || ':' || \"NAME\" from \"{DS}\" order by 1"),
                  "1:n1\n2:n2\n3:n3")
            << Log;
        EXPECT_NE(Log.find("2 columns of sheet S of " + File +
                           " right of its last column with a value hold no value and were "
                           "passed over, not loaded."),
                  std::string::npos)
            << Log;
    }
}

// A refused number is told why: a value whose digits are grouped by blanks fits no layout, even
// when it is the first value of its column (the layout is not taken from it); a later value not
// written in the layout of the column's first one names that one.
TEST_F(DeclaredSettingsTest, ARefusedNumberIsToldItsTrueReason) {
    const std::string File = Dir.File("amounts.csv");
    WriteFile(File, "ID,N\n1,\"1 234,5\"\n2,\"2,5\"\n3,\"1.234,5\"\n4,\"7 5\"\n");
    DropTable("DN");
    Exec("create table {DN} (ID NUMBER(10), N NUMBER(10,2))");
    std::string Log;
    EXPECT_EQ(Run("ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=UTF-8\n"
                  "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\nSourceFile=" +
                      File + "\nDestTable=" + Sql("{DN}") + "\nDestFields=ID###|N###\n",
                  &Log),
              ExitItemsFailed)
        << Log;
    // Oracle writes a number made text in its shortest form, whatever the column's scale.
    EXPECT_EQ(Psql("select \"ID\" || ':' || \"N\" from \"{DN}\" order by 1"), "2:2.5\n3:1234.5")
        << Log;
    EXPECT_NE(Log.find("The value '1 234,5' of column N is refused: it is written in no number "
                       "layout the load reads (its digits are grouped by blanks)"),
              std::string::npos)
        << Log;
    EXPECT_EQ(Log.find("(as its value '1 234,5' shows)"), std::string::npos) << Log;
    EXPECT_NE(Log.find("The value '7 5' of column N is refused: the column holds numbers with a "
                       "decimal comma (as its value '2,5' shows)"),
              std::string::npos)
        << Log;
}

// Also guards what a load does with bytes that are no character of the file's encoding, run by the
// built KestrovaCmd against the stand-in and checked with psql: no source kind stores them as
// U+FFFD. Text and N-Triples sources refuse the row that holds them (to the bad-row file, with the
// byte offset) and load the others; JSON (a document, JSON Lines), JSON-LD and XML sources refuse
// the file, naming it and the byte offset. A delimited-text source's bad-row file holds the
// refused row as the file holds it, so that it reloads in the right encoding; a row refused for a
// value too long for its column waits whole in the bad-row file of every source kind, which
// reloads into a column that takes it.

namespace {

/// Bytes a file declared in Encoding cannot hold as characters.
struct TBadBytes {
    const char* Name;
    const char* Encoding; // the session's SourceEncodingName
    std::string Bytes;
    bool Utf16; // the rest of the file is written in UTF-16LE
    /// The encoding the bytes are text of, and that text (UTF-8); none for bytes of no encoding.
    const char* Right = nullptr;
    std::string Text = {};
};

const std::vector<TBadBytes>& BadBytes() {
    static const std::vector<TBadBytes> Cases = {
        {"a Latin-1 e-acute in a file declared UTF-8", "UTF-8", "caf\xE9", false, "ISO-8859-1",
         "caf\xC3\xA9"},
        {"Shift_JIS text under Auto Detect", "Auto Detect", "\x93\xFA\x96\x7B", false,
         "CP932 (Japanese)", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"a byte FF", "UTF-8",
         "a\xFF"
         "b",
         false},
        {"an overlong slash", "UTF-8",
         "a\xC0\xAF"
         "b",
         false},
        {"a CESU-8 pair", "UTF-8",
         "a\xED\xA0\xBD\xED\xB8\x80"
         "b",
         false},
        {"a lone surrogate in UTF-16", "UCS-2LE (Unicode Little Endian)",
         std::string("\x3D\xD8", 2) + std::string("b\0", 2), true},
        {"an undefined CP932 byte", "CP932 (Japanese)",
         "a\xA0"
         "b",
         false},
        {"an undefined CP1252 byte", "CP1252 (Western European)",
         "a\x81"
         "b",
         false},
    };
    return Cases;
}

/// One source kind: the file for rows 1 "plain", 2 <bad>, 3 "after", the session keys that
/// read it into a table of ID and NAME, and whether its rows are refused one by one.
struct TSourceKind {
    const char* Name;
    const char* Ext;
    std::string (*Text)(const std::string& Bad);
    std::string Keys;
    bool ByRow;
    bool AnyEncoding; // else UTF-8 only (the format names its own encoding)
    /// Whether its bad-row file holds the refused rows as the file holds them (else it writes
    /// their values, comma-separated in UTF-8).
    bool KeepsBytes = false;
};

std::string CsvText(const std::string& Bad) {
    return "ID,NAME\n1,plain\n2," + Bad + "\n3,after\n";
}
std::string TxtText(const std::string& Bad) {
    return "ID|NAME\n1|plain\n2|" + Bad + "\n3|after\n";
}
std::string JsonText(const std::string& Bad) {
    return "{\"rows\": [\n{\"ID\": 1, \"NAME\": \"plain\"},\n{\"ID\": 2, \"NAME\": \"" + Bad +
           "\"},\n{\"ID\": 3, \"NAME\": \"after\"}\n]}\n";
}
std::string JsonLinesText(const std::string& Bad) {
    return "{\"ID\": 1, \"NAME\": \"plain\"}\n{\"ID\": 2, \"NAME\": \"" + Bad +
           "\"}\n{\"ID\": 3, \"NAME\": \"after\"}\n";
}
std::string XmlText(const std::string& Bad) {
    return "<rows>\n<row><ID>1</ID><NAME>plain</NAME></row>\n<row><ID>2</ID><NAME>" + Bad +
           "</NAME></row>\n<row><ID>3</ID><NAME>after</NAME></row>\n</rows>\n";
}
std::string NTriplesText(const std::string& Bad) {
    return "<http://e.org/1> <http://e.org/name> \"plain\" .\n"
           "<http://e.org/2> <http://e.org/name> \"" +
           Bad +
           "\" .\n"
           "<http://e.org/3> <http://e.org/name> \"after\" .\n";
}
std::string JsonLdText(const std::string& Bad) {
    return "[{\"@id\": \"http://e.org/1\", \"http://e.org/name\": \"plain\"},\n"
           " {\"@id\": \"http://e.org/2\", \"http://e.org/name\": \"" +
           Bad +
           "\"},\n"
           " {\"@id\": \"http://e.org/3\", \"http://e.org/name\": \"after\"}]\n";
}

const std::string RdfKeys = "ConvertType=RdfToTable\nSourceType=Rdf\nRdfDataMode=S-P-O\n"
                            "RdfClassType=\nColumns=1|3\nSelectedColumnNames=subject|object\n";

const std::vector<TSourceKind>& SourceKinds() {
    static const std::vector<TSourceKind> Kinds = {
        {"CSV", "csv", CsvText,
         "ConvertType=CsvToTable\nSourceType=Csv\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
         "SourceHeader=1\n",
         true, true, true},
        {"TXT", "txt", TxtText,
         "ConvertType=TxtToTable\nSourceType=Txt\nSourceDelimiter=|\nSourceQuotedBy=\n"
         "SourceHeader=1\n",
         true, true, true},
        {"JSON", "json", JsonText,
         "ConvertType=JsonToTable\nSourceType=Json\nDataItem=rows\nSublevel=1\n", false, true},
        {"JSON Lines", "json", JsonLinesText,
         "ConvertType=JsonToTable\nSourceType=Json\nDataItem=\nSublevel=1\n", false, true},
        {"XML", "xml", XmlText, "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<rows>|<row>\n",
         false, false},
        {"N-Triples", "nt", NTriplesText, RdfKeys, true, false},
        {"JSON-LD", "jsonld", JsonLdText, RdfKeys, false, false},
    };
    return Kinds;
}

/// The text in UTF-16LE, each of its (ASCII) characters two bytes; Bad goes in as it is.
std::string Utf16Of(const std::string& Text, const std::string& Bad, const std::string& Mark) {
    std::string Bytes;
    for (size_t At = 0; At < Text.size(); ++At) {
        if (Text.compare(At, Mark.size(), Mark) == 0) {
            Bytes += Bad;
            At += Mark.size() - 1;
            continue;
        }
        Bytes += Text[At];
        Bytes += '\0';
    }
    return Bytes;
}

/// The text without the rows of ID 1 and 3: what a bad-row file that keeps the row as read holds.
std::string WithoutGoodRows(std::string Text) {
    for (const char* Id : {"1", "3"}) {
        const size_t Row = Text.find(std::string("\n") + Id) + 1;
        Text.erase(Row, Text.find('\n', Row) + 1 - Row);
    }
    return Text;
}

class UndecodableBytesTest : public DeclaredSettingsTest,
                             public ::testing::WithParamInterface<size_t> {
protected:
    /// The bad-row file of the source "bad.<ext>" in the product folder; "<none>" when none.
    std::string BadRows(std::string* Name = nullptr) {
        const std::filesystem::path Folder = Home.DataHome() / "Kestrova";
        for (const char* Leaf : {"bad_bad.txt", "bad_bad.csv"})
            if (std::filesystem::exists(Folder / Leaf)) {
                if (Name)
                    *Name = (Folder / Leaf).string();
                return testsupport::ReadFile((Folder / Leaf).string());
            }
        return "<none>";
    }
    void RemoveBadRows() {
        for (const char* Leaf : {"bad_bad.txt", "bad_bad.csv"})
            std::filesystem::remove(Home.DataHome() / "Kestrova" / Leaf);
    }
};

/// The test name of a source kind: its name's letters and digits.
std::string KindTestName(const ::testing::TestParamInfo<size_t>& Info) {
    std::string Name = SourceKinds()[Info.param].Name;
    std::erase_if(Name, [](char C) { return !std::isalnum(static_cast<unsigned char>(C)); });
    return Name;
}

/// The keys that read a bad-row file written as values: comma-separated UTF-8 with a header.
const std::string BadRowFileKeys =
    "ConvertType=CsvToTable\nSourceType=Csv\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
    "SourceHeader=1\nSourceEncodingName=UTF-8\n";

} // namespace

// One source kind a case, each with every byte case its format can be declared in.
TEST_P(UndecodableBytesTest, NoSourceKindStoresBytesItsEncodingDoesNotHold) {
    const std::string Mark = "@BAD@";
    const TSourceKind& Kind = SourceKinds()[GetParam()];
    // Each byte case loads a table of its own (and its bad-row file another); one psql call then
    // reads the figures of them all (a psql call costs a server session of its own).
    struct TCase {
        std::string Trace;
        std::string Log;
        /// The reloaded bad-row file's one row, as psql reads it; empty for none reloaded.
        std::string Reloaded;
        std::string ReloadLog;
    };
    std::vector<TCase> Cases;
    for (const TBadBytes& Bad : BadBytes()) {
        const bool Utf8 = std::string(Bad.Encoding) == "UTF-8";
        if (!Kind.AnyEncoding && !Utf8)
            continue;
        TCase& Case = Cases.emplace_back();
        Case.Trace = std::string(Kind.Name) + ": " + Bad.Name;
        SCOPED_TRACE(Case.Trace);
        const std::string Table = "UB" + std::to_string(Cases.size());
        const std::string Text = Kind.Text(Mark);
        const std::string At = Text.substr(0, Text.find(Mark));
        const std::string Bytes = Bad.Utf16 ? Utf16Of(Text, Bad.Bytes, Mark)
                                            : At + Bad.Bytes + Text.substr(At.size() + Mark.size());
        const std::string File = Dir.File(std::string("bad.") + Kind.Ext);
        WriteFile(File, Bytes);
        RemoveBadRows();
        DropTable(Table);
        Exec("create table {" + Table + "} (ID VARCHAR2(40), NAME VARCHAR2(40))");
        std::string& Log = Case.Log;
        // The first case by the program as a user starts it, the others by its command line in a
        // forked child (a program start costs more than such a load).
        const int Exit =
            Run(Kind.Keys + "SourceFile=" + File + "\nSourceEncodingName=" + Bad.Encoding +
                    "\nDestTable=" + Sql("{" + Table + "}") + "\nDestFields=ID###|NAME###\n",
                &Log, Cases.size() > 1);
        EXPECT_NE(Exit, ExitSucceeded) << Log;
        // The place: a byte offset, or the line where a parser met the bytes (never the
        // server's refusal of bytes handed on, which names the record alone).
        EXPECT_TRUE(Log.find("byte offset") != std::string::npos ||
                    Log.find(" line ") != std::string::npos)
            << Log;
        EXPECT_EQ(Log.find("invalid byte sequence"), std::string::npos) << Log;
        if (!Kind.ByRow) {
            EXPECT_NE(Log.find(File), std::string::npos) << Log;
        }
        if (!Kind.KeepsBytes)
            continue;
        // The refused row as the file holds it; in the encoding the bytes are text of, the
        // bad-row file loads it.
        const std::string Kept = WithoutGoodRows(Text);
        const std::string KeptBytes = Bad.Utf16 ? Utf16Of(Kept, Bad.Bytes, Mark)
                                                : Kept.substr(0, Kept.find(Mark)) + Bad.Bytes +
                                                      Kept.substr(Kept.find(Mark) + Mark.size());
        std::string BadFile;
        EXPECT_EQ(BadRows(&BadFile), KeptBytes) << Log;
        if (!Bad.Right || BadFile.empty())
            continue;
        DropTable("R" + Table);
        Exec("create table {R" + Table + "} (ID VARCHAR2(40), NAME VARCHAR2(40))");
        EXPECT_EQ(Run(Kind.Keys + "SourceFile=" + BadFile + "\nSourceEncodingName=" + Bad.Right +
                          "\nDestTable=" + Sql("{R" + Table + "}") + "\nDestFields=ID###|NAME###\n",
                      &Case.ReloadLog, true),
                  ExitSucceeded)
            << Case.ReloadLog;
        Case.Reloaded = "2 " + std::string(Bad.Text);
    }
    // Per case, on a line of its own: the rows holding a replacement character, the rows, and
    // the reloaded table's rows (those of a case reloaded).
    std::string Query;
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const std::string Number = std::to_string(Index + 1);
        const std::string Table = "\"{UB" + Number + "}\"";
        Query += (Query.empty() ? "" : " union all ") +
                 ("select " + std::to_string(Index) +
                  ", (select count(*) filter (where strpos(\"NAME\", chr(65533)) > 0) || ' ' || "
                  "count(*) from " +
                  Table + ") || chr(9) || " +
                  (Cases[Index].Reloaded.empty()
                       ? std::string("''")
                       : "coalesce((select string_agg(\"ID\" || ' ' || \"NAME\", ',') from \"{RUB" +
                             Number + "}\"), '<none>')"));
    }
    ASSERT_FALSE(Cases.empty());
    std::istringstream Read(Psql("select v from (" + Query + ") t(n, v) order by n"));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Trace);
        std::string Line;
        std::getline(Read, Line);
        const size_t Space = Line.find(' ');
        const size_t Tab = Line.find('\t');
        ASSERT_NE(Tab, std::string::npos) << Line;
        EXPECT_EQ(Line.substr(0, Space), "0") << Case.Log;
        EXPECT_EQ(Line.substr(Space + 1, Tab - Space - 1), Kind.ByRow ? "2" : "0") << Case.Log;
        EXPECT_EQ(Line.substr(Tab + 1), Case.Reloaded) << Case.ReloadLog;
    }
}

// A 4 MiB value that its VARCHAR2(10) column cannot hold: its row waits whole in the bad-row
// file (as the file holds it where the source keeps its rows' bytes), which loads it into a CLOB.
class TooLongValueTest : public UndecodableBytesTest {};

TEST_P(TooLongValueTest, ARowWithAValueTooLongForItsColumnWaitsWholeAndReloads) {
    const TSourceKind& Kind = SourceKinds()[GetParam()];
    const std::string Mark = "@BAD@";
    std::string Value(4u << 20, 'v');
    Value += "end";
    const std::string Text = Kind.Text(Mark);
    const std::string Bytes =
        Text.substr(0, Text.find(Mark)) + Value + Text.substr(Text.find(Mark) + Mark.size());
    const std::string File = Dir.File(std::string("bad.") + Kind.Ext);
    WriteFile(File, Bytes);
    RemoveBadRows();
    DropTable("UB");
    Exec(std::string("create table {UB} (ID VARCHAR2(40), NAME VARCHAR2(10))"));
    std::string Log;
    EXPECT_EQ(Run(Kind.Keys + "SourceFile=" + File + "\nSourceEncodingName=UTF-8\nDestTable=" +
                      Sql("{UB}") + "\nDestFields=ID###|NAME###\n",
                  &Log),
              ExitItemsFailed)
        << Log.substr(0, 4000);
    EXPECT_EQ(Psql("select count(*) from \"{UB}\""), "2") << Log.substr(0, 4000);
    std::string BadFile;
    const std::string Kept = BadRows(&BadFile);
    if (Kind.KeepsBytes)
        EXPECT_TRUE(Kept == WithoutGoodRows(Bytes)) << Kept.substr(0, 200);
    else
        EXPECT_NE(Kept.find(Value), std::string::npos) << Kept.substr(0, 200);
    ASSERT_FALSE(BadFile.empty()) << Log.substr(0, 4000);

    // Into columns named as the bad-row file's header names them (an RDF source's "subject" and
    // "object").
    std::vector<std::string> Names;
    {
        std::string Head = Kept.substr(0, Kept.find_first_of("\r\n"));
        if (Head.starts_with("\xEF\xBB\xBF"))
            Head.erase(0, 3);
        std::erase(Head, '"');
        std::replace(Head.begin(), Head.end(), '|', ',');
        for (size_t At = 0; At <= Head.size();) {
            const size_t End = std::min(Head.find(',', At), Head.size());
            std::string Name = Head.substr(At, End - At);
            for (char& C : Name)
                C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
            Names.push_back(Name);
            At = End + 1;
        }
    }
    ASSERT_EQ(Names.size(), 2u) << Kept.substr(0, 200);
    DropTable("UB");
    Exec("create table {UB} (" + Names[0] + " VARCHAR2(40), " + Names[1] + " CLOB)");
    EXPECT_EQ(Run((Kind.KeepsBytes ? Kind.Keys + "SourceEncodingName=UTF-8\n" : BadRowFileKeys) +
                      "SourceFile=" + BadFile + "\nDestTable=" + Sql("{UB}") +
                      "\nDestFields=" + Names[0] + "###|" + Names[1] + "###\n",
                  &Log),
              ExitSucceeded)
        << Log.substr(0, 4000);
    EXPECT_EQ(Psql("select count(*) || ' ' || max(length(\"" + Names[1] +
                   "\")) || ' ' || max(right(\"" + Names[1] + "\", 3)) from \"{UB}\""),
              "1 " + std::to_string(Value.size()) + " end")
        << Log.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(SourceKinds, UndecodableBytesTest,
                         ::testing::Range<size_t>(0, SourceKinds().size()), KindTestName);

INSTANTIATE_TEST_SUITE_P(SourceKinds, TooLongValueTest,
                         ::testing::Range<size_t>(0, SourceKinds().size()), KindTestName);
