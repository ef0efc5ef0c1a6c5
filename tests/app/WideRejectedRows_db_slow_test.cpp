// Rows of 400 columns of 4,000 characters that the stand-in refuses one by one (a check that no
// row passes): the log quotes a bounded part of each, the bad-row file keeps each whole, and the
// whole run stays within a small multiple of one row in a child held to its address space.
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace onetask;
using WideRejectedRowsTest = OneItemTaskTest;

constexpr int Columns = 400;
constexpr int ValueChars = 4000;
constexpr int WideRejectedRowsRowCount = 10;
constexpr size_t RowBytes = size_t{Columns} * ValueChars;

TEST_F(WideRejectedRowsTest, TheLogQuotesABoundedPartOfEachRefusedRowAndMemoryStaysBounded) {
    DropTable("WIDE");
    std::string Create = "create table {WIDE} (ID NUMBER(10) check (ID < 0)";
    std::string Header = "ID";
    std::string Fields = "ID###";
    for (int Column = 1; Column <= Columns; ++Column) {
        const std::string Name = "C" + std::to_string(Column);
        Create += ", " + Name + " VARCHAR2(4000)";
        Header += "," + Name;
        Fields += "|" + Name + "###";
    }
    Exec(Create + ")");
    const std::string Data = Dir.File("wide.csv");
    {
        std::FILE* Out = std::fopen(Data.c_str(), "wb");
        ASSERT_NE(Out, nullptr);
        std::fputs((Header + "\n").c_str(), Out);
        for (int Row = 1; Row <= WideRejectedRowsRowCount; ++Row) {
            std::string Line = std::to_string(Row);
            for (int Column = 1; Column <= Columns; ++Column)
                Line += "," + std::string(ValueChars, static_cast<char>('a' + Column % 26));
            std::fputs((Line + "\n").c_str(), Out);
        }
        ASSERT_EQ(std::fclose(Out), 0);
    }
    const std::string Session =
        WriteSession("wide.ldr", "Load",
                     "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\n"
                     "SourceQuotedBy=\"\nSourceHeader=1\nSourceEncodingName=UTF-8\nSourceFile=" +
                         Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{WIDE}") +
                         "\nLoadType=3\nUpdateKey=ID\nDestFields=" + Fields + "\nErrorsToAllow=0\n",
                     "TargetDB");

    // The run holds the file (one read whole, being below 100 MiB) and a few of its rows; the log
    // took a whole row for each refused one.
    const int Code = RunSessionInChild(Session, "TargetDB", 120 * RowBytes);
    ASSERT_LT(Code, 128) << "killed by signal " << Code - 128;
    EXPECT_EQ(Code, ItemsFailed) << "0: loaded, 3: the run failed, 4: out of memory, 5: another "
                                    "error\n"
                                 << LogText().substr(0, 4000);

    const std::string Log = LogText();
    EXPECT_NE(Log.find(std::to_string(WideRejectedRowsRowCount) + " rows can not convert"),
              std::string::npos)
        << Log.substr(0, 4000);
    // A few KB a row, not the row.
    EXPECT_LT(Log.size(), size_t{WideRejectedRowsRowCount} * 16384) << Log.substr(0, 4000);
    EXPECT_NE(Log.find("\xE2\x80\xA6 " + std::to_string(ValueChars - 200) + " more characters"),
              std::string::npos)
        << Log.substr(0, 4000);
    EXPECT_NE(Log.find(" not quoted here; the bad-row file keeps the whole row"), std::string::npos)
        << Log.substr(0, 4000);
    // The bad-row file keeps every row whole.
    size_t BadSize = 0;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home.Home()))
        if (Entry.path().filename() == "wide_bad.txt")
            BadSize = Entry.file_size();
    EXPECT_GT(BadSize, WideRejectedRowsRowCount * RowBytes);
}

} // namespace
