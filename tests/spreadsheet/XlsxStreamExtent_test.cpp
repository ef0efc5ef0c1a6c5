// The sheets of the row-by-row workbook writer give their extent as the workbook writer's do:
// readers that size a sheet by it (openpyxl's read-only mode) see every row and column.
#include "spreadsheet/xlsx/XlsxWriterStream.h"

#include "platform/zip/ZipReader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

/// One sheet: its cells as (row, column) and the extent they give.
struct TShape {
    std::string Name;
    std::vector<std::pair<uint32_t, uint32_t>> Cells;
    std::string Ref;
};

} // namespace

TEST(XlsxStreamExtent, EverySheetGivesTheExtentOfItsCellsAsReadOnlyOpenpyxlReadsIt) {
    std::vector<std::pair<uint32_t, uint32_t>> Many;
    // More rows than one piece of rendering holds, and a last row narrower than the widest.
    for (uint32_t Row = 0; Row < 60000; ++Row)
        for (uint32_t Col = 0; Col < (Row == 59999 ? 1u : 3u); ++Col)
            Many.emplace_back(Row, Col);
    const std::vector<TShape> Shapes = {
        {"empty", {}, "A1"},
        {"one cell", {{0, 0}}, "A1"},
        {"one cell away", {{4, 2}}, "C5"},
        {"ragged", {{1, 3}, {2, 1}, {2, 27}, {9, 2}}, "B2:AB10"},
        {"many rows", Many, "A1:C60000"},
        {"last cell", {{0, 0}, {1048575, 16383}}, "A1:XFD1048576"},
    };
    testsupport::TempDir Dir;
    const std::string File = Dir.File("extent.xlsx");
    {
        TsOOXMLStreamWriter Writer(File);
        for (const TShape& Shape : Shapes) {
            Writer.StartSheet(Shape.Name);
            for (const auto& [Row, Col] : Shape.Cells) {
                if ((Row + Col) % 2)
                    Writer.WriteNumber(Row, Col, Row * 10.0 + Col);
                else
                    Writer.WriteText(Row, Col, "r" + std::to_string(Row));
            }
        }
        Writer.Save();
    }
    // Each part holds its extent before its rows.
    const std::string Bytes = testsupport::ReadFile(File);
    ZipReader Package(File);
    Package.Open(Bytes);
    for (size_t I = 0; I < Shapes.size(); ++I) {
        SCOPED_TRACE(Shapes[I].Name);
        std::string Part;
        ASSERT_TRUE(Package.Extract("xl/worksheets/sheet" + std::to_string(I + 1) + ".xml", Part));
        const size_t Extent = Part.find("<dimension ref=\"" + Shapes[I].Ref + "\" />");
        EXPECT_NE(Extent, std::string::npos) << Part.substr(0, 400);
        EXPECT_LT(Extent, Part.find("<sheetData>"));
    }
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 with openpyxl is the peer");
    const std::string Script = Dir.File("extent.py");
    testsupport::WriteFile(
        Script, "import sys, openpyxl\n"
                "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                "for ws in wb.worksheets:\n"
                "    rows = '-' if ws.max_row > 100000 else sum(1 for _ in ws.iter_rows())\n"
                "    print(ws.title, ws.max_row, ws.max_column, rows)\n");
    int Rc = -1;
    const std::string Read =
        testsupport::RunCommand("/usr/bin/python3 '" + Script + "' '" + File + "'", &Rc);
    ASSERT_EQ(Rc, 0) << Read;
    // (Rows before the first and between rows come as empty rows; the last sheet's are not
    // walked.)
    EXPECT_EQ(Read, "empty 1 1 0\n"
                    "one cell 1 1 1\n"
                    "one cell away 5 3 5\n"
                    "ragged 10 28 10\n"
                    "many rows 60000 3 60000\n"
                    "last cell 1048576 16384 -\n");
}
