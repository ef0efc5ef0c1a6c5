// Writes a workbook whose parts pass the size from which sheet parts are deflated while they are
// rendered (the first sheet crosses it half-way, the second starts past it) and reads it back
// through our reader: every cell returns, and the package holds what was written.
#include "platform/base/ByteStream.h"
#include "platform/zip/ZipReader.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::TempDir;

std::string RowText(uint32_t ARow) {
    return "row " + std::to_string(ARow) + (ARow % 5 == 0 ? " & <more>" : "");
}

void Fill(TsWorksheet* ASheet, uint32_t ARows) {
    for (uint32_t Row = 0; Row < ARows; ++Row) {
        ASheet->WriteNumber(Row, 0, Row * 0.25);
        ASheet->WriteText(Row, 1, RowText(Row));
        ASheet->WriteNumber(Row, 2, -static_cast<double>(Row));
    }
}

/// The cells that differ from what Fill wrote (a count keeps the check quick on many cells).
size_t Mismatches(const TsWorksheet* ASheet, uint32_t ARows) {
    size_t Bad = ASheet->GetCellCount() == size_t(ARows) * 3 ? 0 : 1;
    for (uint32_t Row = 0; Row < ARows; ++Row) {
        const TCell* A = ASheet->FindCell(Row, 0);
        const TCell* B = ASheet->FindCell(Row, 1);
        const TCell* C = ASheet->FindCell(Row, 2);
        if (!A || A->ContentType != ckNumber || A->NumberValue != Row * 0.25)
            ++Bad;
        if (!B || B->ContentType != ckText || B->UTF8StringValue != RowText(Row))
            ++Bad;
        if (!C || C->ContentType != ckNumber || C->NumberValue != -static_cast<double>(Row))
            ++Bad;
    }
    return Bad;
}

} // namespace

TEST(XlsxLargePackage, PartsDeflatedWhileRenderedReadBackWhole) {
    constexpr uint32_t BigRows = 150000;
    constexpr uint32_t SmallRows = 2000;
    TempDir Dir;
    const std::string Name = Dir.File("large.xlsx");
    {
        TsWorkbook Out;
        Fill(Out.AddWorksheet("Big"), BigRows);
        Fill(Out.AddWorksheet("After"), SmallRows);
        Out.WriteToFile(Name, sfidOOXML, true);
    }

    MemoryStream Bytes(testsupport::ReadFile(Name));
    ZipReader Zip;
    Zip.Open(Bytes);
    const ZipEntryInfo* Big = Zip.FindEntry("xl/worksheets/sheet1.xml");
    ASSERT_NE(Big, nullptr);
    EXPECT_GT(Big->UncompressedSize, uint64_t(16) << 20);
    std::string After;
    ASSERT_TRUE(Zip.Extract("xl/worksheets/sheet2.xml", After));
    EXPECT_EQ(After.rfind("</worksheet>"), After.size() - 12);

    TsWorkbook In;
    In.ReadFromFile(Name);
    ASSERT_EQ(In.GetWorksheetCount(), 2);
    EXPECT_EQ(Mismatches(In.GetWorksheetByIndex(0), BigRows), 0u);
    EXPECT_EQ(Mismatches(In.GetWorksheetByIndex(1), SmallRows), 0u);
    EXPECT_TRUE(In.GetErrorLog().empty());
}
