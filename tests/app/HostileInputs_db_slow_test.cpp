// Hostile inputs that take long to make or to run through the built KestrovaCmd: a source file cut
// by another program while the load waits on a lock another session holds, and hostile counts (a
// session key repeated millions of times, a workbook listing 100,000 sheets) read within 512 MB of
// address space.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

/// Writes an XLSX workbook of one sheet "Sheet1": the header ID, NAME and Rows rows (i, "n<i>"),
/// and Sheets - 1 more sheets that the workbook lists but whose parts are missing.
const char* const XlsxScript = R"(
import sys, zipfile
path, rows, sheets = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
listed = ''.join('<sheet name="S%d" sheetId="%d" r:id="rId1"/>' % (i, i) for i in range(2, sheets + 1))
z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/>' + listed + '</sheets></workbook>')
z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
parts = ['<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="inlineStr"><is><t>NAME</t></is></c></row>']
for i in range(1, rows + 1):
    parts.append('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="inlineStr"><is><t>n%d</t></is></c></row>' % (i + 1, i + 1, i, i + 1, i))
parts.append('</sheetData></worksheet>')
z.writestr('xl/worksheets/sheet1.xml', ''.join(parts))
z.close()
)";

class HostileInputsSlowDbTest : public RunFaultsDbTest {
protected:
    void WriteXlsx(const std::string& File, long Rows, long Sheets) {
        WriteFile(Dir.File("xlsx.py"), XlsxScript);
        int Code = -1;
        const std::string Output =
            RunCommand("python3 " + Quote(Dir.File("xlsx.py")) + " " + Quote(File) + " " +
                           std::to_string(Rows) + " " + std::to_string(Sheets) + " 2>&1",
                       &Code);
        ASSERT_EQ(Code, 0) << Output;
    }

    std::string ExcelSession(const std::string& Source, const std::string& Table) const {
        return "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Source + "\nSheet=Sheet1\nHeader=1\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n";
    }

    /// The run's shell prefix: at most 512 MB of address space, one malloc arena (the others'
    /// reservations are address space that holds no memory).
    static std::string Within512MB() {
        return "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v 524288; ";
    }
};

/// Issue: a 500,000-row workbook cut to two fifths while the load waited on the server committed
/// all-NULL rows that are not in the file and counted them loaded; a CSV file cut the same way
/// loaded to the cut with exit 0, its last row cut short loaded as data. Now the item fails
/// naming the file and the row or line the cut falls in; only whole rows of the file are loaded,
/// and the log's counts are the table's.
TEST_F(HostileInputsSlowDbTest, SourceCutWhileTheLoadWaitsOnALockLoadsNoRowMadeOfTheCut) {
    struct TCase {
        const char* Name;
        const char* File;
        long Rows;
        /// How the log names the cut.
        const char* Told;
    };
    const TCase Cases[] = {
        {"CSV", "cut.csv", 1500000, "is cut short or missing"},
        {"XLSX", "cut.xlsx", 500000, "was shortened by another program while it was read"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("CUT");
        const std::string Source = Dir.File(Case.File);
        std::string Session;
        if (std::string(Case.Name) == "CSV") {
            WriteFile(Source, NumberedCsv(Case.Rows));
            Session = LoadSession(Source, "CUT", 0);
        } else {
            WriteXlsx(Source, Case.Rows, 1);
            Session = ExcelSession(Source, "CUT");
        }
        WriteFile(Dir.File("c.ldr"), Session);
        std::filesystem::remove(Log);

        // Another session holds the table: the run's first insert waits.
        db::Connection Locker;
        Logon(Locker, Db().User, Db().Password);
        Locker.StartTransaction();
        Locker.ExecSQL(Sql("lock table {CUT} in exclusive mode"));
        const pid_t Child = Start(Args("c.ldr"));
        ASSERT_TRUE(WaitUntil(Child, [&] { return WaitsOnLockOf("CUT"); })) << ReadFile(Log);
        std::filesystem::resize_file(Source, std::filesystem::file_size(Source) * 2 / 5);
        Locker.Commit();
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_NE(LogText.find("\"" + Source + "\" was shortened by another program"),
                  std::string::npos)
            << LogText;
        EXPECT_NE(LogText.find(Case.Told), std::string::npos) << LogText;
        ExpectTrueCounts(LogText, "CUT");
        const long Loaded = CountRows("CUT");
        EXPECT_LT(Loaded, Case.Rows);
        // Every row loaded is one of the file's, whole: the numbers 1 to Loaded, each named.
        EXPECT_EQ(Value("select count(*) from {CUT} where NAME = 'n' || ID and ID between 1 and " +
                        std::to_string(Loaded)),
                  std::to_string(Loaded));
    }
}

/// Issue: a session file with one key repeated 5 million times (61 MB, inside the 64 MB limit)
/// passed 600 MB and took 130 s; a 1 MB workbook listing 100,000 sheets ran for minutes; a session
/// file of 100,000 sections ran past a minute before the logon. All are read within 512 MB of
/// address space now (times are measured by the benchmarks, not here), and each is refused: a key
/// given twice names two of its lines, a section no part of the task reads is named, and a sheet
/// list longer than the package's parts is refused.
TEST_F(HostileInputsSlowDbTest, HostileCountsAreReadWithin512MB) {
    CreateTable("COUNTS");
    WriteFile(Dir.File("in.csv"), NumberedCsv(10));
    {
        std::string Session = LoadSession(Dir.File("in.csv"), "COUNTS", 0);
        Session.reserve(Session.size() + 5000000 * 12);
        for (int Index = 0; Index < 5000000; ++Index)
            Session += "LoadType=0\n";
        WriteFile(Dir.File("keys.ldr"), Session);
    }
    std::filesystem::remove(Log);
    int Exit = Wait(Start(Args("keys.ldr"), Within512MB()));
    std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitRunFailed) << LogText;
    EXPECT_NE(LogText.find("the key LoadType is given twice"), std::string::npos) << LogText;
    EXPECT_EQ(CountRows("COUNTS"), 0);

    // 100,000 sections beside the task: the file is parsed once and each section found through
    // one index (a search of every section for each one took minutes); a section no part of the
    // task reads is refused, naming the first.
    CreateTable("COUNTS");
    {
        std::string Session = LoadSession(Dir.File("in.csv"), "COUNTS", 0);
        for (int Index = 0; Index < 100000; ++Index)
            Session += "[Extra" + std::to_string(Index) + "]\nKey=" + std::to_string(Index) + "\n";
        WriteFile(Dir.File("sections.ldr"), Session);
    }
    std::filesystem::remove(Log);
    Exit = Wait(Start(Args("sections.ldr"), Within512MB()));
    LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitRunFailed) << LogText;
    EXPECT_NE(LogText.find("\"[Extra0]\", is a section no part of this task reads"),
              std::string::npos)
        << LogText;
    EXPECT_EQ(CountRows("COUNTS"), 0);

    CreateTable("COUNTS");
    WriteXlsx(Dir.File("sheets.xlsx"), 10, 100000);
    WriteFile(Dir.File("sheets.ldr"), ExcelSession(Dir.File("sheets.xlsx"), "COUNTS"));
    std::filesystem::remove(Log);
    Exit = Wait(Start(Args("sheets.ldr"), Within512MB()));
    LogText = ReadFile(Log);
    // Each sheet is a part of its own: a list longer than the package's parts is refused.
    EXPECT_EQ(Exit, ExitRunFailed) << LogText;
    EXPECT_NE(LogText.find("more than the package holds parts"), std::string::npos) << LogText;
    EXPECT_EQ(CountRows("COUNTS"), 0);
}

} // namespace
