// A sheet read row by row from a file that another program shortens meanwhile.
#include "spreadsheet/xlsx/XlsxSheetStream.h"

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxWriterStream.h"
#include "tests/common/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

// Writes a two-column book, opens it as a stream, then halves the file on disk before the first
// row is requested. Reading must end in ESpreadsheetReadError with the exact message, not in a
// normal end of data.
TEST(XlsxSheetStreamTest, AFileShortenedWhileItsRowsAreReadEndsWithAClearError) {
    testsupport::TempDir Dir;
    const std::string File = Dir.File("book.xlsx");
    {
        TsOOXMLStreamWriter Writer(File);
        Writer.StartSheet("Data");
        for (uint32_t Row = 0; Row < 40000; ++Row) {
            Writer.WriteNumber(Row, 0, Row);
            // 100003 is prime and the product stays below 2^32, so all 40000 texts differ; row 13
            // gives 102947 % 100003 = 2944.
            Writer.WriteText(Row, 1, "row " + std::to_string(Row * 7919u % 100003u));
        }
        Writer.Save();
    }
    TXlsxSheetStream Stream(File);
    ASSERT_EQ(Stream.SheetNames(), std::vector<std::string>{"Data"});
    ASSERT_EQ(Stream.Shape(0).RowCount, 40000u);

    // Another program cuts the file in half before the rows are read.
    ASSERT_EQ(::truncate(File.c_str(), static_cast<off_t>(std::filesystem::file_size(File) / 2)),
              0);
    // Opening and Shape need the whole file, so the cut comes after them and before this call.
    Stream.Start(0);
    std::vector<std::string> Tail;
    size_t Rows = 0;
    try {
        while (Stream.Next(Tail))
            ++Rows;
        FAIL() << "the read ended without an error after " << Rows << " rows";
    } catch (const ESpreadsheetReadError& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "The file \"" + File + "\" was shortened by another program while it was read.");
    }
    EXPECT_LT(Rows, 40000u);
}
