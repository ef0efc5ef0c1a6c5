// Guards the memory of "JSON To Table" loads whose records stand under a member of the document,
// run as the command line runs a session file, in a child held to its address space now plus a
// ceiling: 1.5 million records (172 MB) under "data", with members before and after the array,
// load within 128 MiB; two records under "orders" whose first holds a member that no selected
// column reads, three times that bound, load within it too.
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace onetask;
using JsonMemberLoadTest = OneItemTaskTest;

// Printed beside a child's code that differs from Loaded, because the bare number does not tell a
// failed run from one that ran out of memory or was ended by a signal.
constexpr const char* CodeHelp = "3: the run failed, 4: out of memory, 5: another error, 128 + N: "
                                 "signal N";

// Gives the key lines alone, without a section header; the callers hand the section name "Load" to
// WriteSession. Columns, Names and Fields are parallel lists split by "|", so the second entry of
// each describes the same column: "2", "name" and "NAME#VARCHAR2(40)##". Nothing is escaped, so a
// line break in a value would start a new key.
std::string JsonLoadKeys(const std::string& File, const std::string& DataItem,
                         const std::string& Columns, const std::string& Names,
                         const std::string& Table, const std::string& Fields,
                         const std::string& Schema) {
    return "ConvertType=JsonToTable\nSourceType=Json\nDestType=Table\nSourceStoreType=File\n"
           "SourceEncodingName=Auto Detect\nDataItem=" +
           DataItem + "\nSublevel=1\nColumns=" + Columns + "\nSelectedColumnNames=" + Names +
           "\nSourceFile=" + File + "\nDestSchema=" + Schema + "\nDestTable=" + Table +
           "\nLoadType=0\nSaveTo=Database Table\nDestFields=" + Fields +
           "\nLoadRowsType=All\nErrorsToAllow=0\n";
}

} // namespace

TEST_F(JsonMemberLoadTest, RecordsUnderAMemberLoadWithin128MiB) {
    // The "count" member written below, the expected row count and the expected sum are literals
    // that follow from this number and change with it.
    constexpr int64_t Records = 1'500'000;
    const std::string Data = Dir.File("export.json");
    {
        std::FILE* Out = std::fopen(Data.c_str(), "wb");
        ASSERT_NE(Out, nullptr);
        // The reader has to pass over a nested object, an array and escaped quotes before it meets
        // "data".
        std::fputs("{\"meta\":{\"source\":\"export\",\"count\":1500000,\"fields\":[\"id\",\"name\","
                   "\"city\"],\"note\":\"records \\\"below\\\"\"},\n\"data\":[\n",
                   Out);
        std::string Text;
        for (int64_t Id = 1; Id <= Records; ++Id) {
            // Id % 100000 gives the names 0 to 99999, each 15 times over the 1.5 million records,
            // hence 100000 distinct names below. The members from "amount" on are read past, as no
            // selected column names them.
            Text = "{\"id\":" + std::to_string(Id) + ",\"name\":\"Customer " +
                   std::to_string(Id % 100000) +
                   "\",\"city\":\"M\xC3\xBCnchen\",\"amount\":" + std::to_string(Id % 997) +
                   ".25,\"active\":true,\"address\":{\"street\":\"Main Street " +
                   std::to_string(Id % 300) + "\",\"zip\":\"80331\"},\"tags\":[\"a\",\"b\"]}" +
                   (Id < Records ? ",\n" : "\n");
            ASSERT_EQ(std::fwrite(Text.data(), 1, Text.size(), Out), Text.size());
        }
        std::fputs("],\n\"links\":{\"next\":null,\"pages\":[1,2]}}\n", Out);
        // A write held back in the buffer can still fail here, for instance on a full disk, and
        // would leave a cut document.
        ASSERT_EQ(std::fclose(Out), 0);
    }
    // A file that fitted within the 128 MiB (134,217,728 bytes) would prove nothing about memory,
    // so its size is checked before the load.
    ASSERT_GT(std::filesystem::file_size(Data), 170'000'000u);
    DropTable("EXPORTED");
    Exec("create table {EXPORTED} (ID NUMBER(10), NAME VARCHAR2(40), CITY VARCHAR2(40))");
    const std::string Session = WriteSession(
        "export.ldr", "Load",
        JsonLoadKeys(Data, "{}|data", "1|2|3", "id|name|city", Sql("{EXPORTED}"),
                     "ID#NUMBER(10)##|NAME#VARCHAR2(40)##|CITY#VARCHAR2(40)##", Db().User),
        "TargetDB");
    const int Code = RunSessionInChild(Session, "TargetDB", size_t{128} << 20);
    EXPECT_EQ(Code, Loaded) << CodeHelp << "\n" << LogText();
    // The sum of 1 to 1,500,000 is 1,500,000 * 1,500,001 / 2 = 1,125,000,750,000, so with the row
    // count it shows a lost or doubled record.
    EXPECT_EQ(Rows("select count(*), sum(ID), count(distinct NAME), min(CITY) from {EXPORTED}"),
              TRows({{"1500000", "1125000750000", "100000", "M\xC3\xBCnchen"}}));
}

TEST_F(JsonMemberLoadTest, AHugeMemberNoSelectedColumnReadsLoadsWithin128MiB) {
    // 384 MiB, which the bound could not hold once; KESTROVA_HUGE_MEMBER_MIB sets another
    // (bench/huge_value_tests.sh runs 2 GiB).
    const char* Given = std::getenv("KESTROVA_HUGE_MEMBER_MIB");
    // atol gives 0 for text that is no number, so such a value and a negative one fall back to
    // 384. The shift applies to whichever number was chosen: the variable counts MiB, and 2048
    // means 2 GiB.
    const size_t MemberSize =
        (Given && std::atol(Given) > 0 ? static_cast<size_t>(std::atol(Given)) : size_t{384}) << 20;
    const std::string Data = Dir.File("orders.json");
    {
        std::FILE* Out = std::fopen(Data.c_str(), "wb");
        ASSERT_NE(Out, nullptr);
        // The string of "junk" is opened here and closed after the loop, so all the pieces form
        // one value.
        std::fputs("{\"orders\":[{\"id\":1,\"name\":\"a\",\"junk\":\"", Out);
        const std::string Piece(1 << 20, 'j');
        // MemberSize is a whole number of MiB and a piece is 1 MiB, so the loop writes it exactly:
        // 384 pieces by default.
        for (size_t Written = 0; Written < MemberSize; Written += Piece.size())
            ASSERT_EQ(std::fwrite(Piece.data(), 1, Piece.size(), Out), Piece.size());
        std::fputs("\"},{\"id\":2,\"name\":\"b\"}]}", Out);
        ASSERT_EQ(std::fclose(Out), 0);
    }
    DropTable("ORDERS");
    Exec("create table {ORDERS} (ID NUMBER(10), NAME VARCHAR2(40))");
    const std::string Session =
        WriteSession("orders.ldr", "Load",
                     JsonLoadKeys(Data, "orders", "1|2", "id|name", Sql("{ORDERS}"),
                                  "ID#NUMBER(10)##|NAME#VARCHAR2(40)##", Db().User),
                     "TargetDB");
    const int Code = RunSessionInChild(Session, "TargetDB", size_t{128} << 20);
    // The file takes as much disk as the member is large, so it goes as soon as the child has
    // ended.
    std::filesystem::remove(Data);
    EXPECT_EQ(Code, Loaded) << CodeHelp << "\n" << LogText();
    // The first record's columns stand before the huge member and the second record stands after
    // it, so both rows together show that reading went on past it.
    EXPECT_EQ(Rows("select ID, NAME from {ORDERS} order by ID"), TRows({{"1", "a"}, {"2", "b"}}));
}
