// Guards the row-by-row read of large XLSX sheets where it takes its time: a workbook as
// LibreOffice writes it (shared texts, every row with its height, column records) gives the same
// records through both reads; and a sheet of several million cells made here is read whole through
// the source in a child held to far less address space than holding the sheet would need, while
// the whole-workbook read of the same file runs out there.
#include "tests/files/XlsxStreamCompare.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace xlsxstream;
using testsupport::HaveProgram;
using testsupport::RunCommand;
using testsupport::TempDir;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

TEST(XlsxStreamPeers, AWorkbookLibreOfficeWroteReadsTheSameRowByRow) {
    if (!HaveProgram("soffice"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("LibreOffice is not installed");
    TempDir Dir;
    // A sheet with gaps, dates, formats, a merged range and a far cell, as CSV for LibreOffice to
    // read, then saved by it as XLSX.
    testsupport::WriteFile(Dir.File("in.csv"), "ID,Name,Amount,When\n"
                                               "1,alpha,12.50,2024-02-29 13:45\n"
                                               "2,\"beta, two\",-3,1999-12-31\n"
                                               ",,,\n"
                                               "4,\xC3\x9Cn\xC3\xAF,1e20,\n"
                                               "5,,0.3,08:30\n"
                                               ",,,,,,,far\n");
    int Code = -1;
    const std::string Output = RunCommand(
        "cd " + Dir.Path().string() + " && soffice --headless -env:UserInstallation=file://" +
            Dir.File("profile") + " --infilter=CSV:44,34,76,1 --convert-to xlsx in.csv 2>&1",
        &Code);
    ASSERT_EQ(Code, 0) << Output;
    const std::string File = Dir.File("in.xlsx");
    for (const bool Header : {false, true}) {
        SCOPED_TRACE(Header ? "with header" : "without header");
        const TRead Whole = ReadThrough(File, "", Header, false);
        const TRead Rows = ReadThrough(File, "", Header, true);
        EXPECT_TRUE(Rows.Streamed);
        EXPECT_TRUE(Whole.Failure.empty()) << Whole.Failure;
        EXPECT_EQ(Rows, Whole);
        EXPECT_GE(Whole.Count, 5);
    }
}

/// A sheet of ARows rows of 20 cells (numbers, inline texts, dates), deflated into a package.
void WriteLargeSheet(const std::string& AFile, uint32_t ARows) {
    const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    std::string Sheet = "<worksheet " + Ns + "><sheetData>";
    Sheet.reserve(static_cast<size_t>(ARows) * 20 * 40);
    for (uint32_t R = 1; R <= ARows; ++R) {
        Sheet += "<row r=\"" + std::to_string(R) + "\">";
        for (int C = 0; C < 20; ++C) {
            const std::string Ref = std::string(1, static_cast<char>('A' + C)) + std::to_string(R);
            if (C % 3 == 0)
                Sheet += "<c r=\"" + Ref + "\"><v>" + std::to_string(R * 4 + C) + ".25</v></c>";
            else if (C % 3 == 1)
                Sheet += "<c r=\"" + Ref + "\" t=\"inlineStr\"><is><t>w" + std::to_string(R % 977) +
                         "</t></is></c>";
            else
                Sheet += "<c r=\"" + Ref + "\" s=\"1\"><v>" + std::to_string(36526 + R % 9000) +
                         ".5</v></c>";
        }
        Sheet += "</row>";
    }
    Sheet += "</sheetData></worksheet>";
    ZipWriter W;
    W.AddEntry("xl/workbook.xml",
               "<workbook " + Ns +
                   "><sheets><sheet name=\"Data\" sheetId=\"1\"/></sheets></workbook>");
    W.AddEntry("xl/styles.xml", "<styleSheet " + Ns +
                                    "><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                                    "formatCode=\"yyyy-mm-dd hh:mm\"/></numFmts><cellXfs "
                                    "count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" "
                                    "applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    W.AddEntry("xl/worksheets/sheet1.xml", Sheet);
    testsupport::WriteFile(AFile, W.Finish());
}

/// Reads every record of the file through the source in a child held to ALimit bytes of address
/// space; gives "<records> <values>" or what failed.
std::string ReadInLimitedChild(const std::string& AFile, uint64_t ALimit, bool AStream) {
    int Pipe[2];
    EXPECT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        rlimit Limit{ALimit, ALimit};
        setrlimit(RLIMIT_AS, &Limit);
        std::string Verdict;
        try {
            TExcelReader Reader;
            Reader.SetStreamingFrom(AStream ? 0 : TExcelReader::NeverStream);
            Reader.SetFileName(AFile);
            Reader.SetHasHeader(false);
            Reader.Open();
            int64_t Records = 0, Values = 0;
            std::string Scratch;
            if (Reader.GetRecordCount() > 0)
                Reader.GotoIndex(0);
            while (Reader.HasNext()) {
                Reader.Next();
                ++Records;
                for (int C = 0; C < Reader.GetColumnCount(); ++C)
                    Values += !Reader.FilteredValueView(C, Scratch).empty();
            }
            Verdict = std::to_string(Records) + " " + std::to_string(Values);
        } catch (const std::exception& E) {
            Verdict = E.what();
        } catch (...) {
            Verdict = "unknown exception";
        }
        (void)!write(Pipe[1], Verdict.data(), Verdict.size());
        _exit(0);
    }
    close(Pipe[1]);
    std::string Verdict;
    char Buf[4096];
    for (ssize_t N; (N = read(Pipe[0], Buf, sizeof Buf)) > 0;)
        Verdict.append(Buf, static_cast<size_t>(N));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return "crashed (status " + std::to_string(Status) + "): " + Verdict;
    return Verdict;
}

TEST(XlsxStreamMemory, SeveralMillionCellsAreReadInBoundedMemory) {
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
    RegisterBuiltinSpreadFormats();
    TempDir Dir;
    const std::string File = Dir.File("large.xlsx");
    constexpr uint32_t Rows = 250000; // 5,000,000 cells
    WriteLargeSheet(File, Rows);
    // Holding the sheet takes some 90 bytes a cell, 450 MB here; the row-by-row read keeps none.
    constexpr uint64_t Limit = 320ull << 20;
    EXPECT_EQ(ReadInLimitedChild(File, Limit, true),
              std::to_string(Rows) + " " + std::to_string(uint64_t(Rows) * 20));
    const std::string Whole = ReadInLimitedChild(File, Limit, false);
    EXPECT_NE(Whole, std::to_string(Rows) + " " + std::to_string(uint64_t(Rows) * 20))
        << "the whole sheet fits the limit, so the limit shows nothing";
}

} // namespace
