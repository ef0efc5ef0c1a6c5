// Unloads run by the built KestrovaCmd whose files cannot hold a value as it is: a character the
// encoding lacks is written as "?", a text longer than a sheet cell is cut. The file is written,
// the log names the count and the first, and the item fails in part (exit status 2). SQL scripts
// say when their write mode is taken as Replace, and name a missing DestDBType.
#include "tests/app/SessionCmdFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class AlteredValuesTest : public sessioncmd::SessionCmdTest {
protected:
    /// Unloads table Table into Out with the destination's keys; gives the exit status, the log
    /// in *Log.
    int Unload(const std::string& Table, const std::string& Out, const std::string& DestKeys,
               std::string* Log) {
        const std::string Session = Dir.File("u.uld");
        WriteFile(
            Session,
            "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema=" + Db().User +
                "\nSourceTable=" + Sql(Table) + "\nDestFile=" + Out + "\n" + DestKeys);
        AddLogonSections(Session);
        std::filesystem::remove(Session + ".log");
        return RunCmd(Session, Log);
    }

    /// The one line of the log that holds Text, or "" when none does.
    static std::string LineWith(const std::string& Log, const std::string& Text) {
        const size_t At = Log.find(Text);
        if (At == std::string::npos)
            return "";
        const size_t Start = Log.rfind('\n', At);
        const size_t End = Log.find_first_of("\r\n", At);
        return Log.substr(Start == std::string::npos ? 0 : Start + 1,
                          (End == std::string::npos ? Log.size() : End) -
                              (Start == std::string::npos ? 0 : Start + 1));
    }
};

// One character that the encoding lacks, in a CSV file of each listed encoding and an HTML and
// JSON file of two: written as "?", counted with its line and column, and the item ends failed in
// part.
TEST_F(AlteredValuesTest, ACharacterTheEncodingLacksIsCountedAndFailsTheItemInPart) {
    DropTable("SRC");
    Exec("create table {SRC} (ID NUMBER(10), NAME VARCHAR2(40))");
    Exec("insert into {SRC} values (1, 'plain')");
    // U+1F600 is in none of these encodings.
    Exec("insert into {SRC} values (2, 'ab \xF0\x9F\x98\x80 cd')");
    struct TEncoding {
        const char* Key;
        const char* Charset;
    };
    const std::vector<TEncoding> Encodings = {
        {"ISO-8859-1", "ISO-8859-1"}, {"CP1252", "CP1252"}, {"ansi", "CP1252"},  {"CP932", "CP932"},
        {"Shift_JIS", "shift_jis"},   {"CP936", "CP936"},   {"EUC-KR", "euckr"}, {"CP949", "CP949"},
        {"KOI8-R", "koi8r"},          {"CP866", "CP866"},
    };
    struct TFormat {
        const char* Name;
        const char* Keys;
    };
    const std::vector<TFormat> Formats = {
        {"out.csv", "DestType=Csv\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n"},
        {"out.html", "DestType=Html\n"},
        {"out.json", "DestType=Json\nJsonFormat=Array With Name\nArrayName=rows\n"},
    };
    for (const TFormat& Format : Formats)
        for (const TEncoding& Encoding : Encodings) {
            // Every encoding through CSV; HTML and JSON share the writers' conversion, so two do.
            if (Format.Name != Formats[0].Name && Encoding.Key != std::string("CP1252") &&
                Encoding.Key != std::string("Shift_JIS"))
                continue;
            SCOPED_TRACE(std::string(Format.Name) + " in " + Encoding.Key);
            const std::string Out = Dir.File(Format.Name);
            std::filesystem::remove(Out);
            std::string Log;
            EXPECT_EQ(Unload("{SRC}", Out,
                             std::string(Format.Keys) + "Encoding=" + Encoding.Key + "\n", &Log),
                      ExitItemsFailed)
                << Log;
            // The file is there, with "?" in the character's place.
            ASSERT_TRUE(std::filesystem::exists(Out)) << Log;
            EXPECT_NE(ReadFile(Out).find("ab ? cd"), std::string::npos) << ReadFile(Out);
            const std::string Line = LineWith(Log, "which cannot hold");
            EXPECT_NE(Line.find("[error]"), std::string::npos) << Log;
            EXPECT_NE(Line.find("The file \"" + Out + "\" is written in " + Encoding.Charset +
                                ", which cannot hold 1 character of it: written as \"?\" (the "
                                "first at line "),
                      std::string::npos)
                << Log;
            // The value is named as the user knows it: its row, its column and the character.
            EXPECT_NE(Line.find("; the first value holding one is row 2, column NAME, with "
                                "\"\xF0\x9F\x98\x80\" (U+1F600)). UTF-8 holds every character."),
                      std::string::npos)
                << Line;
        }
}

// CP932 and Shift_JIS have no yen sign: it is not written as the byte of the backslash, which a
// JSON reader takes for an escape, but as "?", counted; the backslash itself stays one. Python's
// JSON reader reads the file in its encoding.
TEST_F(AlteredValuesTest, AYenSignInJapaneseEncodingsIsCountedAndTheJsonStaysValid) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    DropTable("SRC");
    Exec("create table {SRC} (ID NUMBER(10), NAME VARCHAR2(40))");
    Exec("insert into {SRC} values (1, 'yen \xC2\xA5 back\\slash \"q\" \xE6\x97\xA5')");
    WriteFile(Dir.File("read.py"), "import json, sys\n"
                                   "rows = json.loads(open(sys.argv[1], 'rb').read()."
                                   "decode(sys.argv[2]))['rows']\n"
                                   "print(rows[0]['NAME'].encode('unicode_escape').decode())\n");
    for (const char* Encoding : {"CP932", "Shift_JIS"}) {
        SCOPED_TRACE(Encoding);
        const std::string Out = Dir.File("yen.json");
        std::string Log;
        EXPECT_EQ(Unload("{SRC}", Out,
                         std::string("DestType=Json\nJsonFormat=Array With Name\nArrayName=rows\n"
                                     "Encoding=") +
                             Encoding + "\n",
                         &Log),
                  ExitItemsFailed)
            << Log;
        EXPECT_NE(Log.find("which cannot hold 1 character of it"), std::string::npos) << Log;
        int Rc = -1;
        const std::string Read = testsupport::RunCommand(
            "/usr/bin/python3 " + Dir.File("read.py") + " " + Out + " " + Encoding + " 2>&1", &Rc);
        EXPECT_EQ(Rc, 0) << Read;
        EXPECT_EQ(Read, "yen ? back\\\\slash \"q\" \\u65e5\n");
    }
}

// A 40,000-character CLOB and 16,384 emoji (32,768 UTF-16 units) are cut to what a cell holds,
// in XLSX and XLS: the log counts the cut cells and names the first with its length in
// characters, and the item fails in part.
TEST_F(AlteredValuesTest, ATextLongerThanACellHoldsIsCutCountedAndFailsTheItemInPart) {
    DropTable("LONGS");
    Exec("create table {LONGS} (ID NUMBER(10), BIG CLOB)");
    Exec("insert into {LONGS} values (1, repeat('x', 40000))");
    Exec("insert into {LONGS} values (2, 'short')");
    Exec("insert into {LONGS} values (3, repeat('\xF0\x9F\x98\x80', 16384))");
    for (const char* Name : {"longs.xlsx", "longs.xls"}) {
        SCOPED_TRACE(Name);
        const std::string Out = Dir.File(Name);
        std::string Log;
        EXPECT_EQ(Unload("{LONGS}", Out, "DestType=Excel\nSheetName=Longs\n", &Log),
                  ExitItemsFailed)
            << Log.substr(0, 4000);
        EXPECT_TRUE(std::filesystem::exists(Out));
        const std::string Line = LineWith(Log, "cut to the 32767");
        EXPECT_NE(Line.find("[error]"), std::string::npos) << Log.substr(0, 4000);
        EXPECT_NE(Line.find("The file " + Out +
                            " holds 2 texts cut to the 32767 UTF-16 units a cell holds (a "
                            "character beyond U+FFFF takes two); the first at sheet \"Longs\", "
                            "row 2, column 2 (BIG): 40000 characters, of which the first 32767 "
                            "are kept."),
                  std::string::npos)
            << Log.substr(0, 4000);
        // One line for the item, not one per cut cell.
        EXPECT_EQ(Log.find("cut to the", Log.find("cut to the") + 1), std::string::npos);
    }
    // The emoji alone: counted in characters.
    Exec("delete from {LONGS} where ID <> 3");
    std::string Log;
    EXPECT_EQ(Unload("{LONGS}", Dir.File("smiles.xlsx"), "DestType=Excel\nSheetName=S\n", &Log),
              ExitItemsFailed);
    EXPECT_NE(Log.find("(BIG): 16384 characters, of which the first 16383 are kept."),
              std::string::npos)
        << Log.substr(0, 4000);
}

// An empty DestMode writes a Replace script: the log says that it first deletes every row. The
// four modes are taken without a word in any letter case. Any other mode, and an empty or unknown
// DestDBType, is refused before the script is begun, naming the file, section and key.
TEST_F(AlteredValuesTest, AnSqlScriptSaysWhenItsModeIsTakenAsReplaceAndRefusesOtherWords) {
    DropTable("SRC");
    Exec("create table {SRC} (ID NUMBER(10), NAME VARCHAR2(40))");
    Exec("insert into {SRC} values (1, 'one')");
    const std::string Out = Dir.File("out.sql");
    const auto Script = [&](const std::string& ModeLine, const std::string& Kind,
                            std::string* Log) {
        std::filesystem::remove(Out);
        return Unload("{SRC}", Out,
                      "DestType=Sql\nColumns=1|2\nSelectedColumnNames=ID|NAME\nEncoding=utf8\n"
                      "DestDBType=" +
                          Kind + "\nDestSchema=SCOTT\nDestTable=T\n" + ModeLine +
                          "DestUpdateKey=\nFields=ID###|NAME###\nLoadRowsType=All\n"
                          "ErrorsToAllow=0\n",
                      Log);
    };
    struct TCase {
        const char* ModeLine;
        const char* Kind;
        /// The warning of a Replace taken unsaid, or the refusal; empty for neither.
        std::string Said;
        int Exit;
    };
    const std::string Taken = ": taken as Replace: the script first deletes every row of the "
                              "table SCOTT.T.";
    const std::string Named = "session file " + Dir.File("u.uld") + ", section [Unload]: ";
    const std::vector<TCase> Cases = {
        {"DestMode=Append\n", "Oracle",
         Named + "DestMode=Append is none of the words \"Insert\", \"Update\", \"Upsert\", "
                 "\"Replace\"",
         ExitRunFailed},
        {"DestMode=Replce\n", "Oracle", Named + "DestMode=Replce is none of the words",
         ExitRunFailed},
        {"", "Oracle", "The SQL script \"" + Out + "\" has no DestMode" + Taken, ExitSucceeded},
        {"DestMode=\n", "Oracle", "The SQL script \"" + Out + "\" has no DestMode" + Taken,
         ExitSucceeded},
        {"DestMode=replace\n", "Oracle", "", ExitSucceeded},
        {"DestMode=Insert\n", "ORACLE", "", ExitSucceeded},
        {"DestMode=Insert\n", "", Named + "DestDBType= is none of the words \"Access\"",
         ExitRunFailed},
        {"DestMode=Insert\n", "Oracel", Named + "DestDBType=Oracel is none of the words",
         ExitRunFailed},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.ModeLine) + " DestDBType=" + Case.Kind);
        std::string Log;
        EXPECT_EQ(Script(Case.ModeLine, Case.Kind, &Log), Case.Exit) << Log;
        if (Case.Exit != ExitSucceeded) {
            EXPECT_NE(Log.find(Case.Said), std::string::npos) << Log;
            EXPECT_FALSE(std::filesystem::exists(Out));
            continue;
        }
        std::string Text = ReadFile(Out);
        // An Oracle script turns off SQL*Plus's substitution variables first.
        if (Text.starts_with("SET DEFINE OFF\r\n"))
            Text.erase(0, 16);
        if (Case.Said.empty()) {
            EXPECT_EQ(Log.find("taken as Replace"), std::string::npos) << Log;
            EXPECT_TRUE(Text.starts_with("insert into \"SCOTT\".\"T\"") ||
                        Text.starts_with("delete from \"SCOTT\".\"T\""))
                << Text;
            continue;
        }
        EXPECT_TRUE(Text.starts_with("delete from ")) << Text;
        const std::string Line = LineWith(Log, "taken as Replace");
        EXPECT_NE(Line.find("[warn]"), std::string::npos) << Log;
        EXPECT_NE(Line.find(Case.Said), std::string::npos) << Log;
    }
}

} // namespace
