// Guards the row-by-row read of large XLSX sheets where it takes its time: a workbook as
// LibreOffice writes it (shared texts, every row with its height, column records) gives the same
// records through both reads; and sheets of several million cells made here, with inline texts and
// with a shared-strings table of 1.49 million texts, are read whole through the source in a child
// held to far less address space than holding the sheet would need, while the whole-workbook read
// of the same file runs out there.
#include "tests/common/LibreOfficeProfile.h"
#include "tests/files/XlsxStreamCompare.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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
    const std::string Output =
        RunCommand("cd " + Dir.Path().string() + " && soffice --headless " +
                       testsupport::LibreOfficeProfileArgument(Dir.File("profile")) +
                       " --infilter=CSV:44,34,76,1 --convert-to xlsx in.csv 2>&1",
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
    // The sheet is packed a piece at a time as it is written, quickly: its size is what counts.
    ZipEntryDeflater Part("xl/worksheets/sheet1.xml", /*CompressionLevel=*/1);
    std::string Piece = "<worksheet " + Ns + "><sheetData>";
    for (uint32_t R = 1; R <= ARows; ++R) {
        const std::string Row = std::to_string(R);
        Piece.append("<row r=\"").append(Row).append("\">");
        for (int C = 0; C < 20; ++C) {
            Piece.append("<c r=\"").append(1, static_cast<char>('A' + C)).append(Row);
            if (C % 3 == 0)
                Piece.append("\"><v>").append(std::to_string(R * 4 + C)).append(".25</v></c>");
            else if (C % 3 == 1)
                Piece.append("\" t=\"inlineStr\"><is><t>w")
                    .append(std::to_string(R % 977))
                    .append("</t></is></c>");
            else
                Piece.append("\" s=\"1\"><v>")
                    .append(std::to_string(36526 + R % 9000))
                    .append(".5</v></c>");
        }
        Piece += "</row>";
        if (Piece.size() > (1u << 20)) {
            Part.Write(Piece);
            Piece.clear();
        }
    }
    Part.Write(Piece + "</sheetData></worksheet>");
    ZipWriter W;
    W.AddEntry("xl/workbook.xml",
               "<workbook " + Ns +
                   "><sheets><sheet name=\"Data\" sheetId=\"1\"/></sheets></workbook>");
    W.AddEntry("xl/styles.xml", "<styleSheet " + Ns +
                                    "><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                                    "formatCode=\"yyyy-mm-dd hh:mm\"/></numFmts><cellXfs "
                                    "count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" "
                                    "applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    W.AddDeflatedEntry("xl/worksheets/sheet1.xml", Part);
    testsupport::WriteFile(AFile, W.Finish());
}

constexpr uint64_t DigestStart = 14695981039346656037ull;

/// AValue and a separator folded into the digest (FNV-1a).
uint64_t Digested(uint64_t ADigest, std::string_view AValue) {
    for (const char C : AValue)
        ADigest = (ADigest ^ static_cast<unsigned char>(C)) * 1099511628211ull;
    return (ADigest ^ 0xFF) * 1099511628211ull;
}

/// The text a sheet of WriteSharedTextsSheet holds for shared text AIndex: some 25 bytes.
std::string SharedText(uint32_t AIndex) {
    static const char* const Words[] = {"alpha",   "beta", "gamma", "delta",
                                        "epsilon", "zeta", "eta",   "theta"};
    static const char* const Towns[] = {"Springfield", "Riverside", "Fairview", "Madison",
                                        "Georgetown"};
    char Digits[16];
    std::snprintf(Digits, sizeof Digits, "%07u",
                  static_cast<unsigned>((uint64_t(AIndex) * 7919) % 10000000));
    return std::string(Words[AIndex % 8]) + " " + Digits + " " + Towns[AIndex % 5];
}

/// The shared text of row ARow (0-based), column ACol (not a number column) of such a sheet.
uint32_t SharedIndexAt(uint32_t ARow, uint32_t ACol, uint32_t ADistinct) {
    return static_cast<uint32_t>((uint64_t(ARow) * 9 + ACol - ACol / 4) % ADistinct);
}

constexpr uint32_t SharedColumns = 12;

/// A sheet of ARows rows of 12 cells as spreadsheet programs write it: nine texts a row from a
/// shared-strings table of ADistinct texts, and a number in every fourth column.
void WriteSharedTextsSheet(const std::string& AFile, uint32_t ARows, uint32_t ADistinct) {
    const std::string Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    ZipWriter W;
    W.AddEntry("xl/workbook.xml",
               "<workbook " + Ns +
                   "><sheets><sheet name=\"Data\" sheetId=\"1\"/></sheets></workbook>");
    {
        ZipEntryDeflater Part("xl/worksheets/sheet1.xml", /*CompressionLevel=*/1);
        std::string Piece = "<worksheet " + Ns + "><sheetData>";
        for (uint32_t R = 0; R < ARows; ++R) {
            const std::string Row = std::to_string(R + 1);
            Piece += "<row r=\"" + Row + "\">";
            for (uint32_t C = 0; C < SharedColumns; ++C) {
                Piece += "<c r=\"" + std::string(1, static_cast<char>('A' + C)) + Row;
                if (C % 4 == 3)
                    Piece += "\"><v>" + std::to_string(R * 3 + C) + ".5</v></c>";
                else
                    Piece += "\" t=\"s\"><v>" + std::to_string(SharedIndexAt(R, C, ADistinct)) +
                             "</v></c>";
            }
            Piece += "</row>";
            if (Piece.size() > (1u << 20)) {
                Part.Write(Piece);
                Piece.clear();
            }
        }
        Part.Write(Piece + "</sheetData></worksheet>");
        W.AddDeflatedEntry("xl/worksheets/sheet1.xml", Part);
    }
    {
        ZipEntryDeflater Part("xl/sharedStrings.xml", /*CompressionLevel=*/1);
        std::string Piece = "<sst " + Ns + " uniqueCount=\"" + std::to_string(ADistinct) + "\">";
        for (uint32_t K = 0; K < ADistinct; ++K) {
            Piece += "<si><t>" + SharedText(K) + "</t></si>";
            if (Piece.size() > (1u << 20)) {
                Part.Write(Piece);
                Piece.clear();
            }
        }
        Part.Write(Piece + "</sst>");
        W.AddDeflatedEntry("xl/sharedStrings.xml", Part);
    }
    testsupport::WriteFile(AFile, W.Finish());
}

/// Reads every record of the file through the source in a child held to ALimit bytes of address
/// space; gives "<records> <values>" or what failed. With ADigested, a digest of the values of the
/// columns it picks (0-based) follows.
std::string ReadInLimitedChild(const std::string& AFile, uint64_t ALimit, bool AStream,
                               const std::function<bool(int)>& ADigested = nullptr) {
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
            uint64_t Digest = DigestStart;
            std::string Scratch;
            if (Reader.GetRecordCount() > 0)
                Reader.GotoIndex(0);
            while (Reader.HasNext()) {
                Reader.Next();
                ++Records;
                for (int C = 0; C < Reader.GetColumnCount(); ++C) {
                    const std::string_view Value = Reader.FilteredValueView(C, Scratch);
                    Values += !Value.empty();
                    if (ADigested && ADigested(C))
                        Digest = Digested(Digest, Value);
                }
            }
            Verdict = std::to_string(Records) + " " + std::to_string(Values);
            if (ADigested)
                Verdict += " " + std::to_string(Digest);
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

TEST(XlsxStreamMemory, MillionsOfSharedTextsAndTheirCellsAreReadInBoundedMemory) {
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
    RegisterBuiltinSpreadFormats();
    TempDir Dir;
    const std::string File = Dir.File("shared.xlsx");
    // 6,000,000 cells, 4,500,000 of them texts out of 1,490,000 distinct ones of some 25 bytes (a
    // shared-strings part of 57 MB): the table of texts has to be held, the cells not.
    constexpr uint32_t Rows = 500000;
    constexpr uint32_t Distinct = 1490000;
    WriteSharedTextsSheet(File, Rows, Distinct);
    const auto IsText = [](int ACol) { return ACol % 4 != 3; };
    uint64_t Digest = DigestStart;
    for (uint32_t R = 0; R < Rows; ++R)
        for (uint32_t C = 0; C < SharedColumns; ++C)
            if (IsText(static_cast<int>(C)))
                Digest = Digested(Digest, SharedText(SharedIndexAt(R, C, Distinct)));
    const std::string Expected = std::to_string(Rows) + " " +
                                 std::to_string(uint64_t(Rows) * SharedColumns) + " " +
                                 std::to_string(Digest);
    // The texts as one buffer with their ends take some 50 MB, as a tree or an object each
    // several times that; holding the cells takes some 90 bytes each, 540 MB here.
    constexpr uint64_t Limit = 320ull << 20;
    EXPECT_EQ(ReadInLimitedChild(File, Limit, true, IsText), Expected);
    const std::string Whole = ReadInLimitedChild(File, Limit, false, IsText);
    EXPECT_NE(Whole, Expected) << "the whole sheet fits the limit, so the limit shows nothing";
}

} // namespace