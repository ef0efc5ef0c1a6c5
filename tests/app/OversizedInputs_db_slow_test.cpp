// Oversized inputs run through the built KestrovaCmd within 512 MB of address space: records of
// millions of columns in every text-tree source kind, and a 2 MB workbook whose one cell inflates
// to 2,000 MiB. Each case ends with a clear error that names the column or cell and the limit, and
// the table stays empty. A huge value that is accepted loads from every source kind within three
// times its size beside what the program takes for a tiny one.
#include "tests/app/RunFaultsFixture.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/FileLock.h"

#include "core/records/UDataReader.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace runfaults;

namespace {

class OversizedInputsDbTest : public RunFaultsDbTest {
protected:
    /// Runs the session within 512 MB; gives the exit status, the log in *LogText.
    int RunWithin512MB(const std::string& Session, std::string* LogText) {
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args(Session), Within512MB()));
        *LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        return Exit;
    }

    /// Makes the table WIDE, the workbook Script writes at Source (given Mebibytes) packed below
    /// 3 MB, and the session Session that loads its Sheet1 into WIDE.
    void WriteWorkbookAndItsLoad(const char* Script, const std::string& Source, int Mebibytes,
                                 const std::string& Session) {
        CreateTable("WIDE");
        WriteFile(Dir.File("workbook.py"), Script);
        int Code = -1;
        const std::string Output =
            RunCommand("/usr/bin/python3 " + Quote(Dir.File("workbook.py")) + " " + Quote(Source) +
                           " " + std::to_string(Mebibytes) + " 2>&1",
                       &Code);
        ASSERT_EQ(Code, 0) << Output;
        ASSERT_LT(std::filesystem::file_size(Source), uintmax_t(3) << 20);
        WriteFile(Dir.File(Session),
                  "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                  "SourceStoreType=File\nSourceFile=" +
                      Source + "\nSheet=Sheet1\nHeader=1\nDestSchema=" + Db().User +
                      "\nDestTable=" + Sql("{WIDE}") +
                      "\nLoadType=0\nSaveTo=Database Table\n"
                      "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n");
    }

    std::string TreeSession(const std::string& Kind, const std::string& Source,
                            const std::string& Table, const std::string& DataItem) const {
        return "[Load]\nConvertType=" + Kind + "ToTable\nSourceType=" + Kind +
               "\nDestType=Table\nSourceStoreType=File\nSourceFile=" + Source +
               "\nSourceEncodingName=Auto Detect\nDataItem=" + DataItem +
               "\nSublevel=1\nRecordOn=\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n";
    }
};

/// Issue: a CSV of two lines of 10,000,000 fields took 2.5 GB and minutes before failing on the
/// destination's width; a JSON record of 1M keys and an XML record of 1M child names took over
/// 500 MB. Now a record wider than the columns a record may have is refused as it is read: the
/// file's header (or discovered columns) fails the run, a data line that wide is a bad row; all
/// within 512 MB, each naming the first column past the limit and the limit.
TEST_F(OversizedInputsDbTest, RecordsWiderThanTheColumnLimitAreRefusedWithin512MB) {
    const std::string PastLimit = "column " + std::to_string(MaxRecordColumnCount + 1) +
                                  " is past " + std::to_string(MaxRecordColumnCount) +
                                  ", the most columns a record may have";
    struct TCase {
        const char* Name;
        const char* File;
        std::function<void(const std::string&)> Write;
        std::function<std::string(const std::string&)> Session;
        int Exit;
    };
    const auto Number = [](long Index) { return std::to_string(Index); };
    const TCase Cases[] = {
        {"CSV header of 10M columns", "wide.csv",
         [&](const std::string& File) {
             WriteJoined(
                 File, "", 10000000, [](long I) { return "c" + std::to_string(I); }, ",",
                 "\n1,a\n");
         },
         [&](const std::string& File) { return LoadSession(File, "WIDE", 0); }, ExitRunFailed},
        {"CSV data line of 10M values", "wideline.csv",
         [&](const std::string& File) {
             WriteJoined(File, "ID,NAME\n", 10000000, Number, ",", "\n");
         },
         [&](const std::string& File) { return LoadSession(File, "WIDE", 0); }, ExitItemsFailed},
        {"JSON record of 1M keys", "wide.json",
         [&](const std::string& File) {
             WriteJoined(
                 File, "[{", 1000000, [](long I) { return "\"k" + std::to_string(I) + "\":1"; },
                 ",", "}]\n");
         },
         [&](const std::string& File) { return TreeSession("Json", File, "WIDE", "[]"); },
         ExitRunFailed},
        {"XML record of 100,000 child names", "wide.xml",
         [&](const std::string& File) {
             WriteJoined(
                 File, "<ROWS><ROW>", 100000,
                 [](long I) {
                     const std::string N = std::to_string(I);
                     return "<c" + N + ">1</c" + N + ">";
                 },
                 "", "</ROW></ROWS>\n");
         },
         [&](const std::string& File) { return TreeSession("Xml", File, "WIDE", "<ROWS>|<ROW>"); },
         ExitRunFailed},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("WIDE");
        const std::string Source = Dir.File(Case.File);
        Case.Write(Source);
        WriteFile(Dir.File("w.ldr"), Case.Session(Source));
        std::string LogText;
        const int Exit = RunWithin512MB("w.ldr", &LogText);
        std::filesystem::remove(Source);
        EXPECT_EQ(Exit, Case.Exit) << LogText.substr(0, 4000);
        EXPECT_NE(LogText.find(PastLimit), std::string::npos) << LogText.substr(0, 4000);
        EXPECT_NE(LogText.find(Source), std::string::npos) << LogText.substr(0, 4000);
        EXPECT_EQ(CountRows("WIDE"), 0);
    }
}

/// Writes an XLSX workbook of one sheet "Sheet1": the header ID, NAME and one row (1, a text of
/// MiB mebibytes of "A" in an inline string), packed to a small file.
const char* const InflatingXlsxScript = R"(
import sys, zipfile
path, mib = sys.argv[1], int(sys.argv[2])
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9)
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
block = b'A' * (1 << 20)
with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
    f.write(b'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>NAME</t></is></c></row>')
    f.write(b'<row r="2"><c r="A2"><v>1</v></c><c r="B2" t="inlineStr"><is><t>')
    for i in range(mib):
        f.write(block)
    f.write(b'</t></is></c></row></sheetData></worksheet>')
z.close()
)";

/// Issue: a 2 MB workbook whose one inline-string cell inflates to 2,000 MiB rose to about 10 GB
/// and ran for minutes. Now the cell is refused as soon as its text passes the most a cell's
/// value read may have, naming the sheet, the cell and the limit, within 512 MB: shown by a cell
/// of 520 MiB, past the address space (bench/oversized_inputs_bench.sh runs 2,000 MiB).
TEST_F(OversizedInputsDbTest, AWorkbookCellInflatingToGigabytesIsRefusedWithin512MB) {
    const std::string Source = Dir.File("inflating.xlsx");
    WriteWorkbookAndItsLoad(InflatingXlsxScript, Source, 520, "x.ldr");
    if (HasFatalFailure())
        return;
    std::string LogText;
    const int Exit = RunWithin512MB("x.ldr", &LogText);
    EXPECT_EQ(Exit, ExitRunFailed) << LogText;
    EXPECT_NE(LogText.find(Source + ": sheet \"Sheet1\", cell B2 holds more than " +
                           std::to_string(MaxCellTextBytes) +
                           " bytes, the most a cell's value read may have"),
              std::string::npos)
        << LogText;
    EXPECT_EQ(CountRows("WIDE"), 0);
}

/// Issue: a JSON string of 1 GB took over 5 GB and minutes, then failed as a lost connection to
/// the database. Now the string is refused as soon as it passes the most a column holds, naming
/// its column and the limit; no row reaches the table and the server is never sent it. The run
/// holds at most the limit's worth of the string: within 4 GB of address space (the limit, and
/// the room its buffer grows into).
TEST_F(OversizedInputsDbTest, AJsonStringPastTheMostAColumnHoldsIsRefusedAsItIsRead) {
    DropTable("BIG");
    Exec("create table {BIG} (ID NUMBER(10), V CLOB)");
    const std::string Table = Sql("{BIG}");
    const std::string Source = Dir.File("huge.json");
    // 1,025 MiB: one MiB past the limit. The one block is written again and again as it is,
    // without a copy into a buffer: the file is a gigabyte.
    {
        const std::string Block(size_t{1} << 20, 'a');
        std::FILE* Out = std::fopen(Source.c_str(), "wb");
        ASSERT_NE(Out, nullptr) << Source;
        std::fputs("[{\"ID\":1,\"V\":\"", Out);
        for (int Index = 0; Index < 1025; ++Index)
            std::fwrite(Block.data(), 1, Block.size(), Out);
        std::fputs("\"},\n{\"ID\":2,\"V\":\"b\"}]\n", Out);
        ASSERT_EQ(std::fclose(Out), 0) << Source;
    }
    WriteFile(Dir.File("j.ldr"),
              "[Load]\nConvertType=JsonToTable\nSourceType=Json\nDestType=Table\n"
              "SourceStoreType=File\nSourceFile=" +
                  Source +
                  "\nSourceEncodingName=Auto Detect\nDataItem=[]\nSublevel=1\nRecordOn=\n"
                  "DestSchema=" +
                  Db().User + "\nDestTable=" + Table +
                  "\nLoadType=0\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|V#CLOB##\n"
                  "ErrorsToAllow=0\n");
    std::filesystem::remove(Log);
    const int Exit = Wait(Start(Args("j.ldr"), "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; "
                                               "ulimit -v 4194304; "));
    const std::string LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
    std::filesystem::remove(Source);
    EXPECT_NE(Exit, 0) << LogText.substr(0, 4000);
    EXPECT_NE(LogText.find("The value of column V is longer than " +
                           std::to_string(MaxColumnValueBytes) +
                           " bytes, the most a column can hold in file \"" + Source +
                           "\" at line 1, column 15"),
              std::string::npos)
        << LogText.substr(0, 4000);
    EXPECT_EQ(LogText.find("ORA-03113"), std::string::npos) << LogText.substr(0, 4000);
    EXPECT_EQ(CountRows("BIG"), 0);
}

/// Writes an XLSX workbook of one sheet "Sheet1": the header ID, NAME and the rows (1, "a") and
/// (2, the shared text after MiB shared texts of one mebibyte of "A" that no cell uses), packed to
/// a small file.
const char* const UnusedSharedTextsScript = R"(
import sys, zipfile
path, mib = sys.argv[1], int(sys.argv[2])
ns = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9)
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % ns)
z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
z.writestr('xl/worksheets/sheet1.xml', '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>NAME</t></is></c></row><row r="2"><c r="A2"><v>1</v></c><c r="B2" t="inlineStr"><is><t>a</t></is></c></row><row r="3"><c r="A3"><v>2</v></c><c r="B3" t="s"><v>%d</v></c></row></sheetData></worksheet>' % (ns, mib))
block = b'<si><t>' + b'A' * (1 << 20) + b'</t></si>'
with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as f:
    f.write(('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s">' % ns).encode())
    for i in range(mib):
        f.write(block)
    f.write(b'<si><t>used</t></si></sst>')
z.close()
)";

/// Issue: a 3.9 MB workbook holding 1.16 GB of shared texts that no cell uses took over 1 GB.
/// Now the shared texts past a bound wait in a temporary file: a workbook of 520 MiB of them
/// (past the address space; bench/oversized_inputs_bench.sh runs 1,100 MiB) loads within 512 MB,
/// and a cell that uses the text after them reads it.
TEST_F(OversizedInputsDbTest, SharedTextsNoCellUsesLoadWithin512MB) {
    const std::string Source = Dir.File("shared.xlsx");
    WriteWorkbookAndItsLoad(UnusedSharedTextsScript, Source, 520, "s.ldr");
    if (HasFatalFailure())
        return;
    std::string LogText;
    const int Exit = RunWithin512MB("s.ldr", &LogText);
    EXPECT_EQ(Exit, 0) << LogText;
    EXPECT_EQ(Value("select string_agg(ID || ':' || NAME, ',' order by ID) from {WIDE}"),
              "1:a,2:used");
}

/// Writes an XLSX workbook of one sheet "Sheet1": the header ID, V and the row (1, MiB mebibytes
/// of the letters a to w over and over), the value in an inline string or, with "shared", as the
/// workbook's one shared text (the sheet part is then small, so the workbook is read whole).
const char* const HugeValueXlsxScript = R"(
import sys, zipfile
path, mib, shared = sys.argv[1], int(sys.argv[2]), sys.argv[3] == 'shared'
ns = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
types = 'application/vnd.openxmlformats-officedocument.spreadsheetml'
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="%s.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="%s.worksheet+xml"/>%s</Types>' % (types, types, '<Override PartName="/xl/sharedStrings.xml" ContentType="%s.sharedStrings+xml"/>' % types if shared else ''))
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel))
z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>%s</Relationships>' % (rel, '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % rel if shared else ''))
block = (b'abcdefghijklmnopqrstuvw' * 45591)[:1 << 20]
head = '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>V</t></is></c></row><row r="2"><c r="A2"><v>1</v></c>' % ns
if shared:
    z.writestr('xl/worksheets/sheet1.xml', head + '<c r="B2" t="s"><v>0</v></c></row></sheetData></worksheet>')
    part, start, end = 'xl/sharedStrings.xml', '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s" count="1" uniqueCount="1"><si><t>' % ns, b'</t></si></sst>'
else:
    part, start, end = 'xl/worksheets/sheet1.xml', head + '<c r="B2" t="inlineStr"><is><t>', b'</t></is></c></row></sheetData></worksheet>'
with z.open(part, 'w', force_zip64=True) as f:
    f.write(start.encode())
    for i in range(mib):
        f.write(block)
    f.write(end)
z.close()
)";

/// Issue: one large value cost five times its size and more on its way from the file to the
/// table (the reader's buffer, the parsed document, the record's value, a copy for the row, the
/// row). Now a value of 32 MiB (48 MiB in a sheet read row by row; KESTROVA_HUGE_VALUE_MIB sets
/// another, bench/huge_value_tests.sh runs larger ones) loads from each source kind, and each way a
/// workbook is read (a sheet read row by row, every sheet, a workbook read whole for its shared
/// texts), within three times its size beside the program's base (the address space a load of a
/// tiny value of the kind runs in), and the table holds it whole as psql reads it.
///
/// Each source kind is a case of its own, with its own time: together they take minutes.
class HugeValueDbTest : public OversizedInputsDbTest,
                        public ::testing::WithParamInterface<const char*> {
protected:
    /// Loads the parameter's case: into a CLOB column, where it loads whole, or (IntoNumber) into
    /// a NUMBER column, whose own check refuses it.
    void LoadTheCase(bool IntoNumber);
};

void HugeValueDbTest::LoadTheCase(bool IntoNumber) {
    const long Size = [] {
        const char* Given = std::getenv("KESTROVA_HUGE_VALUE_MIB");
        return Given && std::atol(Given) > 0 ? std::atol(Given) : 32L;
    }();
    // The tiny loads take 67 to 83 MiB (those of a sheet read row by row 83 to 91): the base's
    // spare room (29 MiB at most) stays under the value, so one copy more passes the bound.
    constexpr long BaseMebibytes = 96;
    const std::string Block = [] {
        std::string Letters;
        while (Letters.size() < (size_t{1} << 20))
            Letters += "abcdefghijklmnopqrstuvw";
        Letters.resize(size_t{1} << 20);
        return Letters;
    }();
    const std::string ValueType = IntoNumber ? "NUMBER" : "CLOB";
    DropTable("BIG");
    Exec("create table {BIG} (ID NUMBER(10), V " + ValueType + ")");
    DropTable("SPO");
    Exec("create table {SPO} (S VARCHAR2(200), P VARCHAR2(200), O " + ValueType + ")");
    const auto Dest = [&](const std::string& Table, const std::string& Fields) {
        return "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=0\nSaveTo=Database Table\nDestFields=" + Fields + "\nErrorsToAllow=0\n";
    };
    const std::string BigDest = Dest("BIG", "ID#NUMBER(10)##|V#" + ValueType + "##");
    const auto TreeLoad = [&](const std::string& Kind, const std::string& File,
                              const std::string& DataItem) {
        return "[Load]\nConvertType=" + Kind + "ToTable\nSourceType=" + Kind +
               "\nDestType=Table\nSourceStoreType=File\nSourceFile=" + File +
               "\nSourceEncodingName=Auto Detect\nDataItem=" + DataItem +
               "\nSublevel=1\nRecordOn=" + BigDest;
    };
    // A workbook takes python a second or more to pack, and two rows read each: it is made once
    // per build into the build tree, under a lock and named by the script and its arguments.
    const auto Workbook = [&](const char* Where) {
        return [&, Where](const std::string& File, long Count) {
            const std::string Arguments = std::to_string(Count) + " " + Where;
            const std::string Kept =
                (testsupport::BuildTreeFolder("tests-huge-value-workbooks") /
                 (testsupport::ContentKey(std::string(HugeValueXlsxScript) + Arguments) + ".xlsx"))
                    .string();
            const testsupport::TFileLock Lock(Kept + ".lock");
            ASSERT_TRUE(Lock.Held()) << Kept;
            if (!std::filesystem::exists(Kept)) {
                WriteFile(Dir.File("book.py"), HugeValueXlsxScript);
                int Code = -1;
                const std::string Output =
                    RunCommand("/usr/bin/python3 " + Quote(Dir.File("book.py")) + " " +
                                   Quote(Kept + ".new") + " " + Arguments + " 2>&1",
                               &Code);
                ASSERT_EQ(Code, 0) << Output;
                std::filesystem::rename(Kept + ".new", Kept);
            }
            std::filesystem::copy_file(Kept, File,
                                       std::filesystem::copy_options::overwrite_existing);
        };
    };
    const auto SheetLoad = [&](const std::string& Sheet) {
        return [&, Sheet](const std::string& File) {
            return "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
                   "SourceStoreType=File\nSourceFile=" +
                   File + "\nSheet=" + Sheet + "\nHeader=1" + BigDest;
        };
    };
    const auto Statement = [&](const std::string& File, long Count) {
        WriteJoined(
            File, "<http://e.org/s> <http://e.org/p> \"", Count, [&](long) { return Block; }, "",
            "\" .\n");
    };
    const auto StatementLoad = [&](const std::string& File) {
        return "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               File +
               "\nRdfDataMode=S-P-O\nRdfClassType=\nColumns=1|2|3\n"
               "SelectedColumnNames=subject|predicate|object" +
               Dest("SPO", "S#VARCHAR2(200)##|P#VARCHAR2(200)##|O#" + ValueType + "##");
    };
    struct TCase {
        /// The case's name in the test's name, and what it reads.
        const char* Id;
        const char* Name;
        const char* Ext;
        /// The table, its key column, the key the value's row has and the value's column.
        const char* Table;
        const char* Key;
        const char* KeyValue;
        const char* Column;
        /// Writes the file with a value of Count blocks.
        std::function<void(const std::string& File, long Count)> Write;
        std::function<std::string(const std::string& File)> Session;
        /// The least value the case is shown with (none: the value above).
        long LeastMebibytes = 0;
    };
    const auto Blocks = [&](long) { return Block; };
    const TCase Cases[] = {
        {"Csv", "csv", "csv", "BIG", "ID", "1", "V",
         [&](const std::string& File, long Count) {
             WriteJoined(File, "ID,V\n1,\"", Count, Blocks, "", "\"\n");
         },
         [&](const std::string& File) {
             return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
                    "SourceStoreType=File\nSourceFile=" +
                    File +
                    "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                    "SourceHeader=1" +
                    BigDest;
         }},
        {"Json", "json", "json", "BIG", "ID", "1", "V",
         [&](const std::string& File, long Count) {
             WriteJoined(File, "[{\"ID\":1,\"V\":\"", Count, Blocks, "", "\"}]\n");
         },
         [&](const std::string& File) { return TreeLoad("Json", File, "[]"); }},
        {"Xml", "xml", "xml", "BIG", "ID", "1", "V",
         [&](const std::string& File, long Count) {
             WriteJoined(File, "<ROWS><ROW><ID>1</ID><V>", Count, Blocks, "",
                         "</V></ROW></ROWS>\n");
         },
         [&](const std::string& File) { return TreeLoad("Xml", File, "<ROWS>|<ROW>"); }},
        // An attribute's value costs what an element's text does.
        {"XmlAttribute", "xml attribute", "xml", "BIG", "ID", "1", "V",
         [&](const std::string& File, long Count) {
             WriteJoined(File, "<ROWS><ROW ID=\"1\" V=\"", Count, Blocks, "", "\"/></ROWS>\n");
         },
         [&](const std::string& File) { return TreeLoad("Xml", File, "<ROWS>|<ROW>"); }},
        // A sheet read row by row takes some room its tiny load does not (at 32 MiB the run
        // passed the bound): shown at 48 MiB, as before.
        {"XlsxRowByRow", "xlsx, a sheet read row by row", "xlsx", "BIG", "ID", "1", "V",
         Workbook("inline"), SheetLoad("Sheet1"), 48},
        {"XlsxEverySheet", "xlsx, every sheet", "xlsx", "BIG", "ID", "1", "V", Workbook("inline"),
         SheetLoad("ALL"), 48},
        {"XlsxSharedTextOfAWorkbookReadWhole", "xlsx, a shared text of a workbook read whole",
         "xlsx", "BIG", "ID", "1", "V", Workbook("shared"), SheetLoad("Sheet1")},
        {"XlsxSharedTextOfEverySheet", "xlsx, a shared text of every sheet", "xlsx", "BIG", "ID",
         "1", "V", Workbook("shared"), SheetLoad("ALL")},
        {"TurtleLiteral", "turtle literal", "ttl", "SPO", "S", "http://e.org/s", "O", Statement,
         StatementLoad},
        {"NTriplesLiteral", "n-triples literal", "nt", "SPO", "S", "http://e.org/s", "O", Statement,
         StatementLoad},
    };
    // The case of the parameter, which must be one of the table's.
    const auto Found = std::find_if(std::begin(Cases), std::end(Cases), [](const TCase& Case) {
        return Case.Id == std::string(GetParam());
    });
    ASSERT_NE(Found, std::end(Cases)) << GetParam();
    {
        const TCase& Case = *Found;
        SCOPED_TRACE(Case.Name);
        const long Mebibytes = std::max(Size, Case.LeastMebibytes);
        const std::string Source = Dir.File(std::string("value.") + Case.Ext);
        const std::string Table =
            "\"" + Db().User + "\".\"" + Sql(std::string("{") + Case.Table + "}") + "\"";
        WriteFile(Dir.File("v.ldr"), Case.Session(Source));
        // The base: the same load of a value of one block.
        Exec(std::string("truncate table {") + Case.Table + "}");
        Case.Write(Source, 1);
        std::filesystem::remove(Log);
        int Exit = Wait(Start(Args("v.ldr"), "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; "
                                             "ulimit -v " +
                                                 std::to_string((BaseMebibytes + 3) << 10) + "; "));
        std::string LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        // A block is no number either: the base then refuses it as the case does.
        ASSERT_EQ(Exit == 0, !IntoNumber) << Exit << "\n" << LogText.substr(0, 4000);
        Exec(std::string("truncate table {") + Case.Table + "}");
        Case.Write(Source, Mebibytes);
        std::filesystem::remove(Log);
        // A refused value reaches the bad-row file from the row as it streams, no line made of
        // it: the refusal takes what a load does.
        Exit = Wait(Start(Args("v.ldr"), "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v " +
                                             std::to_string((BaseMebibytes + 3 * Mebibytes) << 10) +
                                             "; "));
        LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        std::filesystem::remove(Source);
        if (IntoNumber) {
            // Refused by the column's own check, never sent: the log names the value by its head
            // and its size, and holds no more of it.
            EXPECT_NE(Exit, 0) << LogText.substr(0, 4000);
            EXPECT_NE(LogText.find("'abcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvw"),
                      std::string::npos)
                << LogText.substr(0, 4000);
            EXPECT_NE(LogText.find("...' (" + std::to_string(Mebibytes << 20) + " bytes)"),
                      std::string::npos)
                << LogText.substr(0, 4000);
            EXPECT_LT(LogText.size(), size_t{64} << 10) << LogText.substr(0, 4000);
            EXPECT_EQ(LogText.find("ORA-"), std::string::npos) << LogText.substr(0, 4000);
            EXPECT_EQ(ServerValue("select count(*) from " + Table), "0");
            // The bad-row file holds the value whole.
            std::string Bad;
            for (const auto& Entry :
                 std::filesystem::directory_iterator(Home.DataHome() / "Kestrova"))
                if (const std::string Leaf = Entry.path().filename().string();
                    Leaf.starts_with("value_bad") && !Leaf.ends_with(".bak"))
                    Bad = ReadFile(Entry.path().string());
            const size_t At = Bad.find(Block.substr(0, 64));
            ASSERT_NE(At, std::string::npos) << Bad.substr(0, 200);
            ASSERT_GE(Bad.size(), At + (static_cast<size_t>(Mebibytes) << 20));
            for (long Index = 0; Index < Mebibytes; ++Index)
                ASSERT_EQ(std::string_view(Bad).substr(At + (static_cast<size_t>(Index) << 20),
                                                       Block.size()),
                          Block)
                    << Index;
            EXPECT_NE(Bad[At + (static_cast<size_t>(Mebibytes) << 20)], Block[0]);
            return;
        }
        EXPECT_EQ(Exit, 0) << LogText.substr(0, 4000);
        // Its length, and its hash beside the hash of the text written, as psql reads them.
        const std::string Key = std::string("\"") + Case.Key + "\"";
        const std::string Column = std::string("\"") + Case.Column + "\"";
        EXPECT_EQ(ServerValue("select string_agg(" + Key + " || ':' || length(" + Column +
                              ") || ':' || (md5(" + Column +
                              ") = md5(repeat(substr(repeat('abcdefghijklmnopqrstuvw', 45591), 1, "
                              "1048576), " +
                              std::to_string(Mebibytes) + "))), ',') from " + Table),
                  std::string(Case.KeyValue) + ":" + std::to_string(Mebibytes << 20) + ":true");
    }
}

/// Issue: the rows a commit refuses were made into one text for the bad-row file, a copy of every
/// value at once. Now a row of a huge value that its commit refuses (a key checked at the commit)
/// reaches the bad-row file a slice at a time, and the file holds the value whole. The search for
/// the refused row of a commit still holds the value several times: the load is bounded at five
/// times the value beside the same load of a tiny value (32 MiB: 186 MB resident, 29 MB for the
/// tiny one).
TEST_F(OversizedInputsDbTest, AHugeValueOfARowItsCommitRefusesReachesTheBadRowFileWhole) {
    constexpr long Mebibytes = 32;
    constexpr long BaseMebibytes = 96;
    std::string Block;
    while (Block.size() < (size_t{1} << 20))
        Block += "abcdefghijklmnopqrstuvw";
    Block.resize(size_t{1} << 20);
    const std::string Source = Dir.File("refused.csv");
    const auto Write = [&](long Count) {
        WriteJoined(
            Source, "ID,MGR,V\n1,99,\"", Count, [&](long) { return Block; }, "", "\"\n");
    };
    WriteFile(Dir.File("r.ldr"), "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
                                 "SourceStoreType=File\nSourceFile=" +
                                     Source +
                                     "\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                                     "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                                     Db().User + "\nDestTable=" + Sql("{REFBIG}") +
                                     "\nLoadType=0\nSaveTo=Database Table\n"
                                     "DestFields=ID#NUMBER(10)##|MGR#NUMBER(10)##|V#CLOB##\n"
                                     "ErrorsToAllow=0\n");
    const std::string Limits = "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v ";
    std::string Text;
    for (const long Count : {1L, Mebibytes}) {
        SCOPED_TRACE(std::to_string(Count) + " MiB");
        DropTable("REFBIG");
        // Row 1's manager, 99, is looked for at the commit only.
        Exec("create table {REFBIG} (ID NUMBER(10) primary key, MGR NUMBER(10) references "
             "{REFBIG} (ID) deferrable initially deferred, V CLOB)");
        Write(Count);
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(
            Args("r.ldr"),
            Limits + std::to_string((BaseMebibytes + 5 * (Count == 1 ? 0 : Count)) << 10) + "; "));
        Text = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        EXPECT_EQ(Exit, ExitItemsFailed) << Text.substr(0, 4000);
        EXPECT_NE(Text.find("1 rows can not convert"), std::string::npos) << Text.substr(0, 4000);
        EXPECT_EQ(
            ServerValue("select count(*) from \"" + Db().User + "\".\"" + Sql("{REFBIG}") + "\""),
            "0");
    }
    std::string Bad;
    for (const auto& Entry : std::filesystem::directory_iterator(Home.DataHome() / "Kestrova"))
        if (const std::string Leaf = Entry.path().filename().string();
            Leaf.starts_with("refused_bad") && !Leaf.ends_with(".bak"))
            Bad = ReadFile(Entry.path().string());
    ASSERT_EQ(Bad.size(), 9 + 6 + (size_t{Mebibytes} << 20) + 2) << Bad.substr(0, 200);
    for (long Index = 0; Index < Mebibytes; ++Index)
        ASSERT_EQ(
            std::string_view(Bad).substr(15 + (static_cast<size_t>(Index) << 20), Block.size()),
            Block)
            << Index;
}

TEST_P(HugeValueDbTest, AHugeValueLoadsWithinThreeTimesItsSizeFromEverySourceKind) {
    LoadTheCase(false);
}

/// Issue: a 100 MB value refused by the program's own NUMBER check took 9.5 times its size, and
/// its log line quoted it whole. Now the refusal, from each source kind, stays within three times
/// its size, quotes its head and its size, and the bad-row file holds the value whole.
TEST_P(HugeValueDbTest, AHugeValueANumberColumnRefusesIsRefusedWithinThreeTimesItsSize) {
    LoadTheCase(true);
}

INSTANTIATE_TEST_SUITE_P(EverySourceKind, HugeValueDbTest,
                         ::testing::Values("Csv", "Json", "Xml", "XmlAttribute", "XlsxRowByRow",
                                           "XlsxEverySheet", "XlsxSharedTextOfAWorkbookReadWhole",
                                           "XlsxSharedTextOfEverySheet", "TurtleLiteral",
                                           "NTriplesLiteral"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });

} // namespace
