// Guards the numbers a load stores from texts in their many layouts, run by the built KestrovaCmd
// against the stand-in: every value of a NUMBER column is stored as the number an independent
// reader gives it (python's Decimal on the written text, openpyxl for sheet cells) or refused and
// counted, never turned into a third number, whatever the values before it in the column were,
// and whatever kind of file holds it.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/FileLock.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

/// A value as the file writes it, and the number it stands for in its column ("" when no reading
/// of the column gives one, so it is refused). In JSON a value that is a JSON number or boolean
/// is written bare, in a sheet as a number or boolean cell; every other value is a text. A bare
/// value is its own number and decides no layout of the column's texts: where that changes what
/// a value stands for, Bare gives it for JSON and sheets.
struct TNumberValue {
    std::string Text;
    std::string Number;
    std::optional<std::string> Bare = std::nullopt;
};

/// The values of one column in the order the file holds them.
struct TLayoutCase {
    const char* Name;
    std::vector<TNumberValue> Values;
};

const std::string Refused;

/// The values as a file of Kind means them: JSON and sheets hold bare values.
std::vector<TNumberValue> AsMeantIn(const std::string& Kind, std::vector<TNumberValue> Values) {
    if (Kind == "JSON" || Kind == "XLSX")
        for (TNumberValue& Value : Values)
            if (Value.Bare)
                Value.Number = *Value.Bare;
    return Values;
}

std::vector<TLayoutCase> Cases() {
    return {
        {"decimal points, thousands, exponents and signs",
         {{"1.5", "1.5"},
          {"-3.25", "-3.25"},
          {"1,234", "1234"},
          {"2,468,013.5", "2468013.5"},
          {"1E5", "100000"},
          {"2.5e-3", "0.0025"},
          {"+7", "7"},
          {"0.1", "0.1"}}},
        {"a comma that groups no thousands in a point column",
         {{"1,234", "1234"}, {"0,123", Refused}, {"-1,5", Refused}, {"1,", Refused}}},
        {"a point number first, decimal commas after",
         {{"1.5", "1.5"}, {"1,5", Refused, "1.5"}, {"2,25", Refused, "2.25"}, {"7", "7"}}},
        {"a decimal comma first, point numbers after",
         {{"1,5", "1.5"},
          {"7.5", Refused, "7.5"},
          {"1.234", Refused, "1.234"},
          {"1.234,5", "1234.5"},
          {"2.000,25", "2000.25"},
          {"12-", "-12"},
          {"7", "7"}}},
        {"thousands of a decimal-comma column",
         {{"1.234.567,89", "1234567.89"}, {"0,5", "0.5"}, {"1.23,4", Refused}}},
        {"words first, numbers after",
         {{"true", "1"},
          {"false", "0"},
          {"5", Refused, "5"},
          {"12.5", Refused, "12.5"},
          {"maybe", Refused}}},
        {"numbers first, words after",
         {{"5", "5"}, {"true", Refused, "1"}, {"12.5", "12.5"}, {"no", Refused, "0"}}},
        {"an exponent beside decimal numbers is no hexadecimal number",
         {{"1E5", "100000"}, {"100", "100"}, {"12", "12"}, {"7", "7"}}},
        // Digits alone read as decimal and hexadecimal numbers alike: which is meant, no text
        // tells.
        {"hexadecimal digits prove a hexadecimal column",
         {{"1A", "26"},
          {"10", Refused, "10"},
          {"FFFFFFFFFFFFFFFF", "18446744073709551615"},
          {"12.5", Refused, "12.5"},
          {"G1", Refused}}},
        {"decimal numbers first, hexadecimal digits after",
         {{"12", "12"}, {"1A", Refused, "26"}, {"1E5", "100000"}}},
        {"accounting negatives",
         {{"(5)", "-5"},
          {"(1,234.50)", "-1234.5"},
          {"-(5)", Refused},
          {"(5", Refused},
          {"(-5)", Refused},
          {"5", "5"}}},
        {"dollar amounts",
         {{"$1,234.50", "1234.5"}, {"US$12", "12"}, {"$1,5", Refused}, {"7", Refused, "7"}}},
    };
}

/// A set of files (or of tables unloaded into one script), each holding its own values: each
/// source's layout comes from its own values, and each value is still checked against it.
struct TSetCase {
    const char* Name;
    std::vector<std::vector<TNumberValue>> Sources;
};

std::vector<TSetCase> SetCases() {
    return {
        {"a point source, then a decimal-comma one",
         {{{"1.5", "1.5"}, {"1,234", "1234"}},
          {{"1,5", "1.5"}, {"2.000,25", "2000.25"}, {"7.5", Refused, "7.5"}}}},
        {"a decimal-comma source, then a point one",
         {{{"1,5", "1.5"}, {"2,25", "2.25"}},
          {{"1.5", "1.5"}, {"1,234", "1234"}, {"-1,5", Refused}}}},
        {"a hexadecimal source, then a decimal one",
         {{{"1A", "26"}, {"10", Refused, "10"}},
          {{"1E5", "100000"}, {"12", "12"}, {"1A", Refused, "26"}}}},
    };
}

/// The python lines that write one column's values as the kind of file says (sys.argv[1]).
const char* const WriterScript = R"(import json, math, sys
kind, path, values = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
first = int(sys.argv[4]) if len(sys.argv) > 4 else 1

def as_json(text):
    try:
        value = json.loads(text)
    except ValueError:
        return text
    return value if isinstance(value, (bool, int, float)) else text

def as_cell(text):
    if text in ('true', 'false'):
        return text == 'true'
    try:
        return int(text)
    except ValueError:
        pass
    try:
        value = float(text)
        return value if math.isfinite(value) and text.strip() == text else text
    except ValueError:
        return text

if kind == 'CSV':
    with open(path, 'w', encoding='utf-8', newline='') as out:
        out.write('ID,N\n')
        for i, text in enumerate(values, first):
            out.write('%d,"%s"\n' % (i, text.replace('"', '""')))
elif kind == 'JSON':
    with open(path, 'w', encoding='utf-8') as out:
        json.dump({'rows': [{'ID': i, 'N': as_json(t)} for i, t in enumerate(values, first)]}, out)
else:
    # Imported for a sheet alone: the import takes about a second of CPU time.
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'S'
    ws.append(['ID', 'N'])
    for i, text in enumerate(values, first):
        ws.append([i, as_cell(text)])
    wb.save(path)
    back = openpyxl.load_workbook(path)['S']
    for row, text in zip(back.iter_rows(min_row=2, values_only=True), values):
        if row[1] != as_cell(text):
            sys.exit('%r was written as %r' % (text, row[1]))
)";

/// Python's Decimal (or openpyxl's cell) reading each stored number, for the values a reading
/// names: prints "ok" or what differs.
const char* const ReaderScript = R"(import json, sys
from decimal import Decimal
pairs = json.loads(sys.argv[1])
bad = [p for p in pairs if Decimal(p[0]) != Decimal(p[1])]
print('ok' if not bad else bad)
)";

std::string SourceKeys(const std::string& Kind) {
    if (Kind == "CSV")
        return "ConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=utf8\n"
               "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n";
    if (Kind == "JSON")
        return "ConvertType=JsonToTable\nSourceType=Json\nSourceEncodingName=utf8\n"
               "DataItem=rows\nSublevel=1\n";
    return "ConvertType=ExcelToTable\nSourceType=Excel\nSheet=S\nHeader=1\n";
}

std::string JsonTexts(const std::vector<std::string>& Texts) {
    std::string Json = "[";
    for (const std::string& Text : Texts) {
        if (Json.size() > 1)
            Json += ",";
        Json += "\"";
        for (char Char : Text) {
            if (Char == '"' || Char == '\\')
                Json += '\\';
            Json += Char;
        }
        Json += "\"";
    }
    return Json + "]";
}

/// Runs the writer once for each line of the file sys.argv[2] (a JSON list: workbook, values,
/// first ID), as if it ran alone; what it said when it failed goes to the workbook's name +
/// ".said". The writer is the file sys.argv[1].
const char* const SheetsWriterScript = R"(import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    writer = compile(f.read(), sys.argv[1], 'exec')
with open(sys.argv[2], encoding='utf-8') as f:
    jobs = [json.loads(line) for line in f if line.strip()]
for book, values, first in jobs:
    sys.argv = ['writer', 'XLSX', book, values, first]
    said = ''
    try:
        exec(writer, {'__name__': '__main__'})
    except SystemExit as e:
        said = '' if e.code in (None, 0) else str(e.code)
    except BaseException:
        import traceback
        said = traceback.format_exc()
    with open(book + '.said', 'w', encoding='utf-8') as f:
        f.write(said)
)";

/// The sheet of the values (the writer's JSON list) from the first ID First, in the build tree,
/// or empty with the writer's words in *Said. The import of openpyxl takes about a second of CPU
/// time, more than a row's load: one python run writes the sheets of every case of the layout
/// table (and this one) that the build tree lacks, kept under a hash of the writer, the values
/// and openpyxl's own module; rows side by side wait on a lock for that run.
std::string NumberLayoutsSheet(const std::string& Values, const std::string& First,
                               std::string* Said);

class NumberLayoutsTest : public sessioncmd::SessionCmdTest {
protected:
    std::string Python(const char* Script, const std::vector<std::string>& Args, int* Exit) {
        const std::string File = Dir.File("script.py");
        WriteFile(File, Script);
        std::string Command = "/usr/bin/python3 " + ShellQuote(File);
        for (const std::string& Arg : Args)
            Command += " " + ShellQuote(Arg);
        return testsupport::RunCommand(Command + " 2>&1", Exit);
    }

    /// Checks the stored rows (ID, number text) against Values, whose IDs count from 1: each
    /// value stored as the number python's Decimal reads from its expected text, or refused and
    /// counted in the log; gives how many were refused.
    int64_t CheckStored(const std::vector<TNumberValue>& Values, const TRows& Stored,
                        const std::string& Log) {
        TRows Expected;
        int64_t RefusedCount = 0;
        for (size_t Index = 0; Index < Values.size(); ++Index) {
            if (Values[Index].Number.empty())
                ++RefusedCount;
            else
                Expected.push_back({std::to_string(Index + 1), "="});
        }
        std::string Pairs = "[";
        TRows Compared;
        for (const auto& Row : Stored) {
            const size_t Index = std::stoul(Row[0]) - 1;
            EXPECT_LT(Index, Values.size()) << Log;
            if (Index >= Values.size())
                continue;
            const std::string& Number = Values[Index].Number;
            Compared.push_back({Row[0], Number.empty() ? "stored " + Row[1] : "="});
            if (!Number.empty())
                Pairs += std::string(Pairs.size() > 1 ? "," : "") + "[\"" + Row[1] + "\",\"" +
                         Number + "\"]";
        }
        EXPECT_EQ(Compared, Expected) << Log;
        int PythonExit = 0;
        EXPECT_EQ(Python(ReaderScript, {Pairs + "]"}, &PythonExit), "ok\n") << Log;
        EXPECT_NE(Log.find("Total Convert Records: " +
                           std::to_string(static_cast<int64_t>(Values.size()) - RefusedCount)),
                  std::string::npos)
            << Log;
        return RefusedCount;
    }

    /// Writes Values (IDs from FirstId) into File as a file of Kind.
    void WriteValues(const std::string& Kind, const std::string& File,
                     const std::vector<TNumberValue>& Values, size_t FirstId) {
        std::vector<std::string> Texts;
        for (const TNumberValue& Value : Values)
            Texts.push_back(Value.Text);
        std::filesystem::remove(File);
        if (Kind == "XLSX") {
            std::string Said;
            const std::string Made =
                NumberLayoutsSheet(JsonTexts(Texts), std::to_string(FirstId), &Said);
            EXPECT_NE(Made, "") << Said;
            if (!Made.empty())
                std::filesystem::copy_file(Made, File);
            return;
        }
        int Exit = 0;
        const std::string Output =
            Python(WriterScript, {Kind, File, JsonTexts(Texts), std::to_string(FirstId)}, &Exit);
        EXPECT_EQ(Exit, 0) << Output;
    }

    /// Loads the case's values from a file of Kind; gives the exit status and the log.
    int Load(const std::string& Kind, const TLayoutCase& Case, std::string* Log) {
        const std::string File = Dir.File(std::string("values.") + (Kind == "CSV"    ? "csv"
                                                                    : Kind == "JSON" ? "json"
                                                                                     : "xlsx"));
        WriteValues(Kind, File, Case.Values, 1);
        const std::string Text = "[Load]\n" + SourceKeys(Kind) +
                                 "DestType=Table\nSourceStoreType=File\nSourceFile=" + File +
                                 "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{NL}") +
                                 "\nLoadType=0\nSaveTo=Database Table\n"
                                 "DestFields=ID#NUMBER(10)##|N#NUMBER##\nErrorsToAllow=100\n";
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session, Text);
        AddLogonSections(Session);
        return RunCmd(Session, Log);
    }
};

} // namespace

namespace {

/// A row of the layout table: a file kind and a case of Cases(). Each is a test of its own.
struct TLayoutRow {
    const char* Kind;
    size_t Case;
};

std::string LayoutRowName(const TLayoutRow& Row) {
    return std::string(Row.Kind) + "_" + testsupport::CaseName(Cases().at(Row.Case).Name);
}

void PrintTo(const TLayoutRow& Row, std::ostream* Out) {
    *Out << LayoutRowName(Row);
}

std::vector<TLayoutRow> LayoutRows() {
    std::vector<TLayoutRow> Rows;
    for (const char* Kind : {"CSV", "JSON", "XLSX"})
        for (size_t Case = 0; Case < Cases().size(); ++Case)
            Rows.push_back({Kind, Case});
    return Rows;
}

class NumberLayoutsRowTest : public NumberLayoutsTest,
                             public ::testing::WithParamInterface<TLayoutRow> {};

std::string NumberLayoutsSheet(const std::string& Values, const std::string& First,
                               std::string* Said) {
    const std::filesystem::path Folder = testsupport::BuildTreeFolder("tests-number-layouts");
    const std::string Version =
        testsupport::InstalledStamp("/usr/lib/python3/dist-packages/openpyxl/__init__.py");
    const auto BookOf = [&](const std::string& Each, const std::string& From) {
        return (Folder /
                (testsupport::ContentKey(std::string(WriterScript) + "\n" + SheetsWriterScript +
                                         "\n" + Version + "\n" + From + "\n" + Each) +
                 ".xlsx"))
            .string();
    };
    // A workbook whose ".said" is there was written whole (or failed) by an earlier run.
    const auto Made = [](const std::string& Book) {
        return std::filesystem::exists(Book + ".said");
    };
    const std::string Book = BookOf(Values, First);
    const testsupport::TFileLock Lock((Folder / "lock").string());
    if (!Made(Book)) {
        std::vector<std::string> Jobs{Values};
        for (const TLayoutCase& Case : Cases()) {
            std::vector<std::string> Texts;
            for (const TNumberValue& Value : Case.Values)
                Texts.push_back(Value.Text);
            Jobs.push_back(JsonTexts(Texts));
        }
        std::string Lines;
        for (size_t Index = 0; Index < Jobs.size(); ++Index) {
            // The table's rows count from 1; this one from its own first ID.
            const std::string From = Index == 0 ? First : "1";
            const std::string Each = BookOf(Jobs[Index], From);
            if (Made(Each))
                continue;
            Lines += JsonTexts({Each, Jobs[Index], From}) + "\n";
        }
        const testsupport::TempDir Scripts;
        WriteFile(Scripts.File("writer.py"), WriterScript);
        WriteFile(Scripts.File("sheets.py"), SheetsWriterScript);
        WriteFile(Scripts.File("jobs.json"), Lines);
        int Exit = 0;
        const std::string Output = testsupport::RunCommand(
            "/usr/bin/python3 " + testsupport::ShellQuoted(Scripts.File("sheets.py")) + " " +
                testsupport::ShellQuoted(Scripts.File("writer.py")) + " " +
                testsupport::ShellQuoted(Scripts.File("jobs.json")) + " 2>&1",
            &Exit);
        if (Exit != 0 || !Made(Book)) {
            *Said = Output;
            return "";
        }
    }
    *Said = ReadFile(Book + ".said");
    return Said->empty() && std::filesystem::exists(Book) ? Book : std::string();
}

} // namespace

TEST_P(NumberLayoutsRowTest, EveryValueIsTheNumberItsFileMeansOrRefused) {
    const std::string Kind = GetParam().Kind;
    const TLayoutCase Case = Cases().at(GetParam().Case);
    SCOPED_TRACE(Kind + ": " + Case.Name);
    DropTable("NL");
    Exec("create table {NL} (ID NUMBER(10), N NUMBER)");
    std::string Log;
    const int Exit = Load(Kind, Case, &Log);
    const int64_t RefusedCount = CheckStored(
        AsMeantIn(Kind, Case.Values), Rows("select ID, to_char(N) from {NL} order by ID"), Log);
    // Each refused value is counted and told with its column.
    EXPECT_EQ(Exit, RefusedCount == 0 ? ExitSucceeded : ExitItemsFailed) << Log;
    if (RefusedCount > 0) {
        EXPECT_NE(Log.find(std::to_string(RefusedCount) + " rows can not convert."),
                  std::string::npos)
            << Log;
    }
}

INSTANTIATE_TEST_SUITE_P(KindsAndCases, NumberLayoutsRowTest, ::testing::ValuesIn(LayoutRows()),
                         [](const ::testing::TestParamInfo<TLayoutRow>& Info) {
                             return LayoutRowName(Info.param);
                         });

TEST_F(NumberLayoutsTest, SheetNumbersReachTheTableAsTheShortestTextOfTheCellsNumber) {
    const std::string File = Dir.File("magnitudes.xlsx");
    const char* const Writer = R"(import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'S'
ws.append(['ID', 'V', 'N'])
values = [1.234567890123457e19, -1.234567890123457e19, 4111111111111111.0, 0.1 + 0.2, 1234.5,
          1e-7, 1e21, 123456789012345680000.0, 2.5e-12, 0.001]
for i, value in enumerate(values, 1):
    ws.append([i, value, value])
wb.save(sys.argv[1])
)";
    int Exit = 0;
    const std::string Written = Python(Writer, {File}, &Exit);
    ASSERT_EQ(Exit, 0) << Written;
    DropTable("NL");
    Exec("create table {NL} (ID NUMBER(10), V VARCHAR2(40), N NUMBER)");
    const std::string Session = Dir.File("magnitudes.ldr");
    WriteFile(Session, "[Load]\n" + SourceKeys("XLSX") +
                           "DestType=Table\nSourceStoreType=File\nSourceFile=" + File +
                           "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{NL}") +
                           "\nLoadType=0\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|"
                           "V#VARCHAR2(40)##|N#NUMBER##\nErrorsToAllow=0\n");
    AddLogonSections(Session);
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
    // The number column holds the number the text says: the server compares them.
    const TRows Stored = Rows("select ID, V, case when N = to_number(V) then '=' else to_char(N) "
                              "end from {NL} order by ID");
    ASSERT_EQ(Stored.size(), 10u) << Log;
    std::vector<std::string> Texts;
    for (const auto& Row : Stored) {
        EXPECT_EQ(Row[2], "=") << Row[0] << " " << Row[1];
        Texts.push_back(Row[1]);
    }
    // openpyxl reads each cell; each text is the decimal number of python's shortest digits of
    // that double, with no more characters than they need written out or in exponent form.
    const char* const Reader = R"(import json, sys, openpyxl
from decimal import Decimal
texts = json.loads(sys.argv[2])
cells = [row[1] for row in openpyxl.load_workbook(sys.argv[1])['S'].iter_rows(min_row=2, values_only=True)]
for cell, text in zip(cells, texts):
    shortest = repr(float(cell))
    plain = format(Decimal(shortest), 'f')
    if plain.endswith('.0'):
        plain = plain[:-2]
    if Decimal(text) != Decimal(shortest) or len(text) > min(len(shortest), len(plain)):
        print('cell %r stored as %r, not %r' % (cell, text, plain))
print('ok')
)";
    EXPECT_EQ(Python(Reader, {File, JsonTexts(Texts)}, &Exit), "ok\n") << Log;
}

TEST_F(NumberLayoutsTest, EachFileOfASetAndEachTableOfAScriptReadsItsOwnLayout) {
    const std::string Folder = Dir.File("set");
    for (const std::string Kind : {"CSV", "JSON", "XLSX", "SQL"}) {
        for (const TSetCase& Case : SetCases()) {
            SCOPED_TRACE(Kind + ": " + Case.Name);
            std::vector<TNumberValue> All;
            std::filesystem::remove_all(Folder);
            std::filesystem::create_directories(Folder);
            std::string Session;
            if (Kind == "SQL") {
                // A NUMBER table first, then tables holding the case's values as texts: each
                // table's column is written by its own type, so no layout reads the texts.
                std::vector<std::string> Tables = {"NL0"};
                DropTable("NL0");
                Exec("create table {NL0} (ID NUMBER(10), N NUMBER)");
                Exec("insert into {NL0} values (1, 7)");
                All.push_back({"7", "7"});
                for (size_t Source = 0; Source < Case.Sources.size(); ++Source) {
                    const std::string Table = "NL" + std::to_string(Source + 1);
                    DropTable(Table);
                    Exec("create table {" + Table + "} (ID NUMBER(10), N VARCHAR2(40))");
                    for (const TNumberValue& Value : Case.Sources[Source]) {
                        All.push_back(Value);
                        Exec("insert into {" + Table + "} values (" + std::to_string(All.size()) +
                             ", '" + Value.Text + "')");
                    }
                    Tables.push_back(Table);
                }
                std::string Items;
                for (const std::string& Table : Tables)
                    Items += (Items.empty() ? "" : ",") + Sql("{" + Table + "}");
                Session = "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\n"
                          "DestType=Sql\nSourceSchema=" +
                          Db().User + "\nSelectedItems=" + Items + "\nDestFile=" + Folder +
                          "/out.sql\nEncoding=utf8\nDestDBType=Oracle\nDestSchema=" + Db().User +
                          "\nDestTable=NL\nDestMode=Insert\nErrorsToAllow=100\n";
            } else {
                const std::string Ext = Kind == "CSV" ? "csv" : Kind == "JSON" ? "json" : "xlsx";
                for (size_t Source = 0; Source < Case.Sources.size(); ++Source) {
                    WriteValues(Kind, Folder + "/" + std::to_string(Source) + "." + Ext,
                                Case.Sources[Source], All.size() + 1);
                    All.insert(All.end(), Case.Sources[Source].begin(), Case.Sources[Source].end());
                }
                std::string Keys = SourceKeys(Kind);
                Keys = std::regex_replace(Keys, std::regex("(ConvertType=[A-Za-z]+)ToTable"),
                                          "$1SetToTable");
                Keys = std::regex_replace(Keys, std::regex("(SourceType=[A-Za-z]+)"), "$1Set");
                Session = "[Load]\n" + Keys + "DestType=Table\nDataFolder=" + Folder +
                          "\nFilter=*." + Ext + "\nDestSchema=" + Db().User +
                          "\nDestTable=" + Sql("{NL}") +
                          "\nLoadType=0\nDestFields=ID#NUMBER(10)##|N#NUMBER##\n"
                          "ErrorsToAllow=100\n";
                DropTable("NL");
                Exec("create table {NL} (ID NUMBER(10), N NUMBER)");
            }
            const std::string File = Dir.File(Kind == "SQL" ? "set.uls" : "set.ldm");
            WriteFile(File, Session);
            AddLogonSections(File);
            std::string Log;
            const int Exit = RunCmd(File, &Log);
            TRows Stored;
            if (Kind == "SQL") {
                // Each insert of the script holds the ID and the literal: the number of the
                // NUMBER table bare, each text whole in quotes.
                const std::string Script = ReadFile(Folder + "/out.sql");
                static const std::regex Insert("values \\(([0-9]+),([^)]*)\\)");
                for (auto Match = std::sregex_iterator(Script.begin(), Script.end(), Insert);
                     Match != std::sregex_iterator(); ++Match)
                    Stored.push_back({(*Match)[1].str(), (*Match)[2].str()});
                TRows Expected = {{"1", "7"}};
                for (size_t Index = 1; Index < All.size(); ++Index)
                    Expected.push_back({std::to_string(Index + 1), "'" + All[Index].Text + "'"});
                EXPECT_EQ(Stored, Expected) << Log;
                EXPECT_NE(Log.find("Total Convert Records: " + std::to_string(All.size())),
                          std::string::npos)
                    << Log;
                EXPECT_EQ(Exit, ExitSucceeded) << Log;
                continue;
            }
            Stored = Rows("select ID, to_char(N) from {NL} order by ID");
            const int64_t RefusedCount = CheckStored(AsMeantIn(Kind, All), Stored, Log);
            EXPECT_EQ(Exit, RefusedCount == 0 ? ExitSucceeded : ExitItemsFailed) << Log;
        }
    }
}
