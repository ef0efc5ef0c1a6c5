// Guards the memory of a whole "File To Table" load of one huge CSV value: a 100 MiB value goes
// into a CLOB column of the stand-in, in batches and row by row, in a child held to its address
// space now plus a small multiple of the value, and arrives whole (length and checksum in the
// table); a value of more than 100 MiB that its VARCHAR2(100) column cannot hold is refused as it
// is read, never sent, within two and a half times its size, and waits in the bad-row file whole,
// as the file holds it.
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace onetask;
using TxtHugeValueLoadTest = OneItemTaskTest;

constexpr size_t PageSize = 4096;
// 100 MiB: a file this large is read block by block, as the huge files a user loads are (a smaller
// one is read into memory whole first).
constexpr size_t Pages = 25600;
constexpr size_t ValueSize = PageSize * Pages;

/// The value repeats this page: letters, and a delimiter that its quotes keep in it.
std::string ValuePage() {
    std::string Page(PageSize, 'a');
    for (size_t Index = 0; Index < PageSize; ++Index)
        Page[Index] = static_cast<char>('a' + Index % 23);
    Page[100] = ',';
    return Page;
}

/// A header, row 1 with the huge quoted value, and a small row 2.
void WriteHugeFile(const std::string& File) {
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    const std::string Text = ValuePage();
    std::fputs("ID,BIG\n1,\"", Out);
    for (size_t Page = 0; Page < Pages; ++Page)
        std::fwrite(Text.data(), 1, Text.size(), Out);
    std::fputs("\"\n2,end\n", Out);
    ASSERT_EQ(std::fclose(Out), 0);
}

/// The bad-row file of the run, or "<none>".
std::string BadFileText(const std::string& Home, const std::string& Name) {
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home))
        if (Entry.path().filename() == Name)
            return ReadFile(Entry.path().string());
    return "<none>";
}

} // namespace

namespace {

/// A way a load sends its rows: the keys that choose it.
struct TTxtHugeLoadWay {
    const char* Name;
    const char* Keys;
};

void PrintTo(const TTxtHugeLoadWay& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TTxtHugeLoadWay TxtHugeLoadWays[] = {
    {"Batch", "LoadType=0\n"},
    {"RowByRow", "LoadType=3\nUpdateKey=ID\n"},
};

/// One test per way, so that ctest runs them side by side and times each.
class TxtHugeValueWayTest : public TxtHugeValueLoadTest,
                            public testing::WithParamInterface<TTxtHugeLoadWay> {};

} // namespace

TEST_P(TxtHugeValueWayTest, OneHugeValueLoadsWholeWithinASmallMultipleOfItsSize) {
    // The address space the load may add: four times the value.
    constexpr size_t Multiple = 4;
    const std::string Data = Dir.File("huge.csv");
    WriteHugeFile(Data);
    const std::string Page = ValuePage();
    {
        const TTxtHugeLoadWay& Item = GetParam();
        DropTable("HUGE");
        Exec("create table {HUGE} (ID NUMBER(10) primary key, BIG CLOB)");
        std::filesystem::remove(LogFile);
        const std::string Session = WriteSession(
            "huge.ldr", "Load",
            "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\n"
            "SourceQuotedBy=\"\nSourceHeader=1\nSourceEncodingName=UTF-8\nSourceFile=" +
                Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{HUGE}") + "\n" +
                Item.Keys + "DestFields=ID#NUMBER(10)##|BIG#CLOB##\nErrorsToAllow=0\n",
            "TargetDB");

        const int Code = RunSessionInChild(Session, "TargetDB", Multiple * ValueSize);
        ASSERT_LT(Code, 128) << "killed by signal " << Code - 128;
        EXPECT_EQ(Code, Loaded) << "3: the run failed, 4: out of memory, 5: another error\n"
                                << LogText();

        // The value as the table holds it: its length and checksum beside the expected one's.
        EXPECT_EQ(Rows("select length(BIG), case when md5(BIG) = md5(repeat('" + Page + "', " +
                       std::to_string(Pages) + ")) then 'same' else 'differs' end, (select " +
                       "count(*) from {HUGE}) from {HUGE} where ID = 1"),
                  TRows({{std::to_string(ValueSize), "same", "2"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TxtHugeValueWayTest, testing::ValuesIn(TxtHugeLoadWays),
                         [](const testing::TestParamInfo<TTxtHugeLoadWay>& Info) {
                             return std::string(Info.param.Name);
                         });

namespace {

/// The refused value's size in MiB: 112 by default, past the largest file read into memory whole,
/// so that it is read as a user's huge file is. KESTROVA_HUGE_VALUE_MIB sets another of at least
/// 100 (bench/huge_value_tests.sh runs larger ones).
const size_t RefusedMebibytes = [] {
    const char* Given = std::getenv("KESTROVA_HUGE_VALUE_MIB");
    return Given && std::atol(Given) >= 100 ? static_cast<size_t>(std::atol(Given)) : size_t{112};
}();

/// A table the huge value cannot go into.
struct TTxtHugeRefusal {
    const char* Name;
    const char* Table;
};

void PrintTo(const TTxtHugeRefusal& Row, std::ostream* Out) {
    *Out << Row.Name;
}

// With a NUMBER column the record is read whole (a number's text has no limit) and the value held
// once; with every column limited its rest is passed over as it is read.
const TTxtHugeRefusal TxtHugeRefusals[] = {
    {"HeldOnce", "ID NUMBER(10), NAME VARCHAR2(100)"},
    {"PassedOver", "ID VARCHAR2(10), NAME VARCHAR2(100 CHAR)"},
};

/// One test per table, so that ctest runs them side by side and times each.
class TxtHugeValueRefusalTest : public TxtHugeValueLoadTest,
                                public testing::WithParamInterface<TTxtHugeRefusal> {};

} // namespace

TEST_P(TxtHugeValueRefusalTest, AValueNoColumnHoldsIsRefusedAsItIsReadWithinItsLimit) {
    // What the whole run may take: two and a half times the value (one more copy passes it).
    const size_t HugeSize = RefusedMebibytes << 20;
    const size_t Ceiling = HugeSize * 5 / 2;
    const std::string Data = Dir.File("names.csv");
    {
        std::FILE* Out = std::fopen(Data.c_str(), "wb");
        ASSERT_NE(Out, nullptr);
        std::fputs("ID,NAME\n1,one\n2,", Out);
        const std::string Piece(1 << 20, 'n');
        for (size_t Written = 0; Written < HugeSize; Written += Piece.size())
            std::fwrite(Piece.data(), 1, Piece.size(), Out);
        std::fputs("\n3,three\n", Out);
        ASSERT_EQ(std::fclose(Out), 0);
    }
    {
        const TTxtHugeRefusal& Item = GetParam();
        DropTable("NAMES");
        Exec(std::string("create table {NAMES} (") + Item.Table + ")");
        std::filesystem::remove(LogFile);
        const std::string Session = WriteSession(
            "names.ldr", "Load",
            "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\nSourceDelimiter=,\n"
            "SourceQuotedBy=\"\nSourceHeader=1\nSourceEncodingName=UTF-8\nSourceFile=" +
                Data + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{NAMES}") +
                "\nLoadType=0\nDestFields=ID###|NAME###\nErrorsToAllow=0\n",
            "TargetDB");

        const int Code = RunSessionInChild(Session, "TargetDB", Ceiling);
        ASSERT_LT(Code, 128) << "killed by signal " << Code - 128;
        // The item ends with its rejected row: failed, not lost.
        EXPECT_EQ(Code, ItemsFailed)
            << "0: succeeded, 3: the run failed, 4: out of memory, 5: another error\n"
            << LogText();

        // Rows read = loaded + rejected: the table holds the other two, the bad-row file the
        // culprit whole as the file holds it (copied a piece at a time), the log its reason.
        EXPECT_EQ(Rows("select ID, NAME from {NAMES} order by ID"),
                  TRows({{"1", "one"}, {"3", "three"}}));
        const std::string Bad = BadFileText(Home.Home(), "names_bad.txt");
        const std::string Reason =
            "line 3, record 2: the value of column NAME is longer than the 100 characters its "
            "column in the destination holds";
        const std::string Head = "ID,NAME\n2,";
        EXPECT_EQ(Bad.size(), Head.size() + HugeSize + 1);
        EXPECT_TRUE(Bad.starts_with(Head)) << Bad.substr(0, 200);
        EXPECT_EQ(Bad.find_first_not_of('n', Head.size()), Bad.size() - 1);
        EXPECT_TRUE(Bad.ends_with("n\n"));
        const std::string Log = LogText();
        for (const std::string& Line :
             {std::string("2 records"), std::string("1 rows can not convert"), Reason})
            EXPECT_NE(Log.find(Line), std::string::npos) << Line << "\n" << Log.substr(0, 4000);
        // Never sent: the database did not refuse it.
        EXPECT_EQ(Log.find("ORA-"), std::string::npos) << Log.substr(0, 4000);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, TxtHugeValueRefusalTest, testing::ValuesIn(TxtHugeRefusals),
                         [](const testing::TestParamInfo<TTxtHugeRefusal>& Info) {
                             return std::string(Info.param.Name);
                         });
