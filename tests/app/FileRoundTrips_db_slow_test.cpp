// Guards that the files the program writes read back as they were, run end to end by the built
// KestrovaCmd against the stand-in: delimited text with each quote (double, single, a typed
// character, none) and line breaks replaced or kept, read back by the program and by python3's csv
// module; an unquoted file that cannot be read back is named in the log; quoted values keep the
// line breaks the file holds (LF or CR alone) in every text type; XLS cells keep a CR, as xlrd
// reads them.
#include "tests/app/SessionCmdFixture.h"
#include "tests/files/TextFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

/// The text as an SQL expression; CR and LF go in through chr(), and no piece is empty (an empty
/// literal is NULL).
std::string SqlText(const std::string& Text) {
    std::string Sql;
    std::string Piece;
    auto Add = [&Sql](const std::string& Part) { Sql += (Sql.empty() ? "" : " || ") + Part; };
    auto Flush = [&] {
        if (!Piece.empty())
            Add("'" + Piece + "'");
        Piece.clear();
    };
    for (const char C : Text) {
        if (C == '\r' || C == '\n') {
            Flush();
            Add(C == '\r' ? "chr(13)" : "chr(10)");
            continue;
        }
        Piece += C;
        if (C == '\'')
            Piece += '\'';
    }
    Flush();
    return Sql;
}

/// Each line break (CR LF, LF or CR alone) as one blank.
std::string BreaksAsBlanks(const std::string& Text) {
    std::string Result;
    for (size_t At = 0; At < Text.size(); ++At) {
        if (Text[At] == '\r' || Text[At] == '\n') {
            Result += ' ';
            if (Text[At] == '\r' && At + 1 < Text.size() && Text[At + 1] == '\n')
                ++At;
            continue;
        }
        Result += Text[At];
    }
    return Result;
}

/// Values holding each quote, the delimiter and each kind of line break.
const std::vector<std::string> Values = {"say \"hi\"", "O'Brien, Pat", "a~b~~c",
                                         "x,y",        "crlf\r\nend",  "lf\nend",
                                         "cr\rend",    "two\n\nlfs",   "all \"'~,\r\n\n\r end"};

class FileRoundTripsCmdTest : public sessioncmd::SessionCmdTest {
protected:
    /// Makes table Name with the columns and the rows (ID 1, 2, ... and the texts).
    void MakeTable(const std::string& Name, const std::string& Columns, const TRows& Rows = {}) {
        DropTable(Name);
        Exec("create table {" + Name + "} (ID NUMBER(10), " + Columns + ")");
        for (size_t Row = 0; Row < Rows.size(); ++Row) {
            std::string Sql = "insert into {" + Name + "} values (" + std::to_string(Row + 1);
            for (const std::string& Text : Rows[Row])
                Sql += ", " + SqlText(Text);
            Exec(Sql + ")");
        }
    }

    /// Unloads table Name into File as delimited text with the quote (its session text) and the
    /// line-break setting; gives the log.
    std::string UnloadText(const std::string& Name, const std::string& File,
                           const std::string& Quote, bool ReplaceCRLF, int Expected = ExitSucceeded,
                           const std::string& Delimiter = ",") {
        const std::string Session = SaveAgain(
            "unload.uld",
            "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
            "DestType=Csv\nSourceSchema=" +
                Db().User + "\nSourceTable=" + Sql("{" + Name + "}") + "\nDestFile=" + File +
                "\nEncoding=UTF-8\nDestDelimiter=" + Delimiter + "\nDestQuotedBy=" + Quote +
                "\nDestHeader=1\nDestReplaceCRLF=" + (ReplaceCRLF ? "1" : "0") +
                "\nFileType=csv\n");
        // Each run's own log: the log file is appended to.
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), Expected) << Log;
        return Log;
    }

    /// Loads the delimited File (quote character Quote, none for the zero character) into table
    /// Name, records over several lines; gives the log.
    std::string LoadText(const std::string& File, const std::string& Name, char Quote,
                         const std::string& Fields) {
        const std::string Session =
            SaveAgain("load.ldr",
                      "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
                      "SourceStoreType=File\nSourceFile=" +
                          File + "\nSourceEncodingName=UTF-8\nSourceDelimiter=,\nSourceQuotedBy=" +
                          (Quote ? std::string(1, Quote) : std::string()) +
                          "\nSourceHeader=1\nSourceMultiLine=1\nDestSchema=" + Db().User +
                          "\nDestTable=" + Sql("{" + Name + "}") +
                          "\nLoadType=0\nDestFields=" + Fields + "\nErrorsToAllow=0\n");
        // Each run's own log: the log file is appended to.
        std::filesystem::remove(Session + ".log");
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        return Log;
    }
};

size_t CountOf(const std::string& Text, const std::string& Part) {
    size_t Count = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Count;
    return Count;
}

} // namespace

TEST_F(FileRoundTripsCmdTest, EachQuoteAndLineBreakSettingReadsBackTheValuesWritten) {
    struct Case {
        std::string Quote;
        char QuoteChar;
        bool ReplaceCRLF;
    };
    const Case Cases[] = {{"\"", '"', true},  {"\"", '"', false}, {"'", '\'', true},
                          {"'", '\'', false}, {"~", '~', true},   {"~", '~', false},
                          {"None", 0, true},  {"None", 0, false}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE("quote " + Item.Quote + (Item.ReplaceCRLF ? ", breaks replaced" : ""));
        // Without quotes only values without the delimiter (and without line breaks, when they
        // are kept) can come back.
        TRows Source;
        TRows Expected;
        TRows Peer = {{"ID", "V"}};
        for (const std::string& Value : Values) {
            const bool HasBreak = Value.find_first_of("\r\n") != std::string::npos;
            if (Item.QuoteChar == 0 &&
                (Value.find(',') != std::string::npos || (HasBreak && !Item.ReplaceCRLF)))
                continue;
            Source.push_back({Value});
            const std::string Written = Item.ReplaceCRLF ? BreaksAsBlanks(Value) : Value;
            Expected.push_back({std::to_string(Source.size()), Written});
            Peer.push_back(Expected.back());
        }
        MakeTable("SRC", "V VARCHAR2(100)", Source);
        const std::string File = Dir.File("values.csv");
        const std::string UnloadLog = UnloadText("SRC", File, Item.Quote, Item.ReplaceCRLF);
        EXPECT_EQ(UnloadLog.find("cannot be read back"), std::string::npos) << UnloadLog;

        EXPECT_EQ(textfixtures::PythonCsvRows(Dir, File, "utf-8-sig", Item.QuoteChar), Peer)
            << ReadFile(File);

        MakeTable("BACK", "V VARCHAR2(100)");
        const std::string LoadLog =
            LoadText(File, "BACK", Item.QuoteChar, "ID#NUMBER(10)##|V#VARCHAR2(100)##");
        EXPECT_EQ(Rows("select ID, V from {BACK} order by ID"), Expected)
            << LoadLog << ReadFile(File);
    }
}

// Values that an unquoted file cannot give back (the delimiter, a tab under TAB, a kept line
// break) are written as they are and counted: the item fails in part, the first named in the log.
TEST_F(FileRoundTripsCmdTest, AnUnquotedFileThatCannotBeReadBackIsNamedOnceInTheLog) {
    MakeTable("SRC", "V VARCHAR2(100)",
              {{"plain"}, {"lf\nend"}, {"x,y"}, {"p,q\r\n"}, {"tab\there"}, {"cr\rend"}});
    const std::string Warning = "\" cannot be read back as written: its values are not quoted and "
                                "the value of row ";
    const std::string File = Dir.File("none.csv");
    std::string Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/false, ExitItemsFailed);
    EXPECT_EQ(CountOf(Log, Warning), 1u) << Log;
    EXPECT_NE(Log.find("The file \"" + File + Warning +
                       "2, column V holds a line break. 4 values hold the delimiter or a line "
                       "break without quotes around it."),
              std::string::npos)
        << Log;

    Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/true, ExitItemsFailed);
    EXPECT_EQ(CountOf(Log, Warning), 1u) << Log;
    EXPECT_NE(Log.find("The file \"" + File + Warning +
                       "3, column V holds the delimiter. 2 values hold the delimiter or a line "
                       "break without quotes around it."),
              std::string::npos)
        << Log;

    Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/true, ExitItemsFailed, "TAB");
    EXPECT_NE(Log.find("The file \"" + File + Warning +
                       "5, column V holds the delimiter. 1 value holds the delimiter or a line "
                       "break without quotes around it."),
              std::string::npos)
        << Log;

    // python's csv module with the same settings reads as many rows as were written when none
    // is counted.
    MakeTable("SRC", "V VARCHAR2(100)", {{"plain"}, {"a b"}});
    Log = UnloadText("SRC", File, "None", /*ReplaceCRLF=*/false);
    EXPECT_EQ(Log.find(Warning), std::string::npos) << Log;
}

// A header name holding the quote is written escaped as values are: python's csv module and the
// program's own load read the name and the columns as they were.
TEST_F(FileRoundTripsCmdTest, HeaderNamesHoldingTheQuoteReadBack) {
    DropTable("HSRC");
    Exec("create table {HSRC} (ID NUMBER(10), \"Q\"\"T\" VARCHAR2(10), \"A,B\" VARCHAR2(10))");
    Exec("insert into {HSRC} values (1, 'x', 'y')");
    const std::string File = Dir.File("header.csv");
    const std::string Log = UnloadText("HSRC", File, "\"", /*ReplaceCRLF=*/true);
    EXPECT_EQ(textfixtures::PythonCsvRows(Dir, File, "utf-8-sig", '"'),
              (TRows{{"ID", "Q\"T", "A,B"}, {"1", "x", "y"}}))
        << ReadFile(File);
    MakeTable("HBACK", "V VARCHAR2(10), W VARCHAR2(10)");
    const std::string LoadLog =
        LoadText(File, "HBACK", '"', "ID#NUMBER(10)##|V#VARCHAR2(10)##|W#VARCHAR2(10)##");
    EXPECT_EQ(Rows("select ID, V, W from {HBACK} order by ID"), (TRows{{"1", "x", "y"}}))
        << LoadLog << ReadFile(File);
}

// With line breaks replaced (the default), the log counts the values whose breaks became blanks.
TEST_F(FileRoundTripsCmdTest, ReplacedLineBreaksAreCountedInTheLog) {
    TRows Source;
    for (const std::string& Value : Values)
        Source.push_back({Value});
    MakeTable("SRC", "V VARCHAR2(100)", Source);
    const std::string File = Dir.File("breaks.csv");
    std::string Log = UnloadText("SRC", File, "\"", /*ReplaceCRLF=*/true);
    EXPECT_NE(Log.find("5 values written to the file \"" + File +
                       "\" had their line breaks replaced by blanks"),
              std::string::npos)
        << Log;
    Log = UnloadText("SRC", File, "\"", /*ReplaceCRLF=*/false);
    EXPECT_EQ(Log.find("line breaks replaced"), std::string::npos) << Log;
}

TEST_F(FileRoundTripsCmdTest, QuotedValuesKeepTheLineBreaksTheFileHolds) {
    // Ten characters each: a CHAR(10) takes them as they are, and one more would not fit.
    const TRows Texts = {{"abcd\nefghi"}, {"abcd\refghi"}, {"abc\r\nefghi"}, {"ab\n\r\n\rcdef"}};
    TRows Source;
    TRows Expected;
    for (size_t Row = 0; Row < Texts.size(); ++Row) {
        const std::string& Text = Texts[Row][0];
        Source.push_back({Text, Text, Text, Text});
        Expected.push_back({std::to_string(Row + 1), Text, Text, Text, Text});
    }
    const std::string Columns = "V VARCHAR2(20), N NVARCHAR2(20), C CLOB, F CHAR(10)";
    const std::string Fields = "ID#NUMBER(10)##|V#VARCHAR2(20)##|N#NVARCHAR2(20)##|C#CLOB##|"
                               "F#CHAR(10)##";
    const std::string Query = "select ID, V, N, C, F from {BACK} order by ID";
    MakeTable("SRC", Columns, Source);

    // Unloaded with the line breaks kept, and loaded back.
    const std::string File = Dir.File("breaks.csv");
    UnloadText("SRC", File, "\"", /*ReplaceCRLF=*/false);
    MakeTable("BACK", Columns);
    std::string Log = LoadText(File, "BACK", '"', Fields);
    EXPECT_EQ(Rows(Query), Expected) << Log;

    // A file whose lines end in LF holds an LF alone inside its quotes.
    const std::string LfFile = Dir.File("lf.csv");
    WriteFile(LfFile, "ID,V,N,C,F\n1,\"a\nb\",\"a\nb\",\"a\nb\",\"a\nb\"\n");
    MakeTable("BACK", Columns);
    Log = LoadText(LfFile, "BACK", '"', Fields);
    EXPECT_EQ(Rows(Query), (TRows{{"1", "a\nb", "a\nb", "a\nb", "a\nb"}})) << Log;
}

TEST_F(FileRoundTripsCmdTest, XlsCellsKeepACarriageReturn) {
    int Code = -1;
    RunCommand("/usr/bin/python3 -c 'import xlrd' 2>/dev/null", &Code);
    if (Code != 0)
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with xlrd is missing");
    // Texts of 256 characters and more go to the workbook's shared strings.
    const std::string Long = std::string(150, 'x') + "\r" + std::string(150, 'y');
    const TRows Texts = {{"a\rb"}, {"a\nb"}, {"a\r\nb"}, {"end\r"}, {Long}};
    MakeTable("SRC", "V VARCHAR2(400)", Texts);
    const std::string File = Dir.File("out/cr.xls");
    const std::string Session =
        SaveAgain("xls.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                             "DestType=Excel\nSourceSchema=" +
                                 Db().User + "\nSourceTable=" + Sql("{SRC}") +
                                 "\nDestFile=" + File + "\nSheetName=Texts\n");
    std::string Log;
    ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;

    // xlrd reads every text cell of column B as its bytes in hex.
    const std::string Script = Dir.File("cells.py");
    WriteFile(Script, "import sys, xlrd\n"
                      "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                      "for r in range(1, sheet.nrows):\n"
                      "    print(sheet.cell_value(r, 1).encode('utf-8').hex())\n");
    std::string Peer = RunCommand(
        "/usr/bin/python3 " + ShellQuote(Script) + " " + ShellQuote(File) + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Peer;
    std::string Expected;
    for (const auto& Row : Texts) {
        for (const char C : Row[0]) {
            static const char Digits[] = "0123456789abcdef";
            Expected += Digits[static_cast<unsigned char>(C) >> 4];
            Expected += Digits[static_cast<unsigned char>(C) & 15];
        }
        Expected += '\n';
    }
    EXPECT_EQ(Peer, Expected);

    // The program reads the workbook back into the same texts.
    MakeTable("BACK", "V VARCHAR2(400)");
    const std::string Back =
        SaveAgain("xls.xlf", "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                             "SourceStoreType=File\nSourceFile=" +
                                 File + "\nSheet=Texts\nHeader=1\nDestSchema=" + Db().User +
                                 "\nDestTable=" + Sql("{BACK}") +
                                 "\nLoadType=0\nSaveTo=Database Table\n"
                                 "DestFields=ID#NUMBER(10)##|V#VARCHAR2(400)##\nErrorsToAllow=0\n");
    ASSERT_EQ(RunCmd(Back, &Log), ExitSucceeded) << Log;
    TRows Expect;
    for (size_t Row = 0; Row < Texts.size(); ++Row)
        Expect.push_back({std::to_string(Row + 1), Texts[Row][0]});
    EXPECT_EQ(Rows("select ID, V from {BACK} order by ID"), Expect) << Log;
}
