// A large object unloaded by the built KestrovaCmd crosses the network once: the bytes the server
// sends through a proxy of the test's own stay well under twice the value, for each source kind
// and each text file kind, and the file holds the value whole.
#include "tests/app/CuttingProxy.h"
#include "tests/app/RunFaultsFixture.h"

#include <cstdint>
#include <string>

using namespace runfaults;

namespace {

/// The value's size: 6 MiB of a 23-letter pattern, more than a block of the readers and writers
/// (4 MiB); a second fetch would show as well at any size past that.
constexpr int64_t ValueBytes = int64_t{6} << 20;

class LargeObjectFetchedOnceTest : public RunFaultsDbTest {};

// The sample of a table read its first rows through a row limit of its own before the run read
// them again: each large object was sent twice, and its time before "Converting..." doubled.
TEST_F(LargeObjectFetchedOnceTest, AHugeValueCrossesTheNetworkOnceForEachSourceAndFileKind) {
    DropTable("ONCE");
    Exec("create table {ONCE} (ID NUMBER(10), V CLOB)");
    const std::string Pattern = "abcdefghijklmnopqrstuvw";
    const int64_t Repeats = ValueBytes / static_cast<int64_t>(Pattern.size());
    const int64_t Size = Repeats * static_cast<int64_t>(Pattern.size());
    RunServerScript("insert into \"" + Db().User + "\".\"" + Sql("{ONCE}") +
                    "\" select 1, repeat('" + Pattern + "', " + std::to_string(Repeats) + ")");
    const std::string Table = Sql("{ONCE}");
    struct TSource {
        const char* Name;
        std::string Keys;
    };
    const TSource Sources[] = {
        {"table", "ConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema=" + Db().User +
                      "\nSourceTable=" + Table + "\n"},
        {"query", "ConvertType=QueryToSelectFile\nSourceType=Query\nSql=select ID, V from " +
                      Db().User + "." + Table + "\n"},
        {"tables into one file", "ConvertType=TableSetToSelectFile\nSourceType=TableSet\n"
                                 "SourceSchema=" +
                                     Db().User + "\nSelectedItems=" + Table + "\n"},
    };
    struct TKind {
        const char* Kind;
        const char* File;
        const char* Keys;
    };
    const TKind Kinds[] = {
        {"Csv", "once.csv",
         "Encoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n"},
        {"Json", "once.json", "JsonFormat=Array With Name\nArrayName=rows\n"},
        {"Xml", "once.xml", ""},
    };
    for (const TSource& Source : Sources) {
        for (const TKind& Kind : Kinds) {
            SCOPED_TRACE(std::string(Source.Name) + " to " + Kind.Kind);
            const std::string Out = Dir.File(Kind.File);
            WriteFile(Dir.File("u.uld"), "[Unload]\n" + Source.Keys + "DestType=" + Kind.Kind +
                                             "\nDestFile=" + Out +
                                             "\nLoadRowsType=All\nErrorsToAllow=0\n" + Kind.Keys);
            std::filesystem::remove(Log);
            CuttingProxy Proxy(Db().Port, /*Database=*/true);
            std::vector<std::string> Arguments = Args("u.uld");
            Arguments.back() =
                "oracle_database=127.0.0.1:" + std::to_string(Proxy.Port()) + ":" + Db().Sid;
            const int Exit = Wait(Start(Arguments));
            const std::string LogText =
                std::filesystem::exists(Log) ? ReadFile(Log) : std::string("<no log>");
            EXPECT_EQ(Exit, 0) << LogText;
            EXPECT_NE(LogText.find("Total Convert Records: 1"), std::string::npos) << LogText;
            EXPECT_LT(Proxy.ServerBytes(), Size + Size / 2) << LogText;
            ASSERT_TRUE(std::filesystem::exists(Out)) << LogText;
            const std::string Written = ReadFile(Out);
            EXPECT_NE(Written.find(Pattern + Pattern), std::string::npos);
            EXPECT_GE(static_cast<int64_t>(Written.size()), Size);
            EXPECT_LT(static_cast<int64_t>(Written.size()), Size + 4096);
            std::filesystem::remove(Out);
        }
    }
    DropTable("ONCE");
}

} // namespace
