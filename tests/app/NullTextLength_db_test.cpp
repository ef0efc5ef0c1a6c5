// A text that stands for NULL ("null", "(null)", the column's null text) is stored as NULL even
// where it is longer than its column: the source's check of the column's length had refused it
// first. A value that is no null text and too long is still refused. Every load kind of the
// program's own list is run through KestrovaCmd.
#include "tests/app/LoadKindSources.h"
#include "tests/app/SessionCmdFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

using namespace loadkindsources;

/// The source's records: ID and NAME.
const TRecords NullTextRecords = {{"1", "null"}, {"2", "(null)"}, {"3", "Missing"},
                                  {"4", "ab"},   {"5", "abc"},    {"6", "abcdefghij"}};

class NullTextLengthTest : public sessioncmd::SessionCmdTest,
                           public ::testing::WithParamInterface<std::string> {
protected:
};

} // namespace

TEST_P(NullTextLengthTest, ANullTextLongerThanItsColumnIsStoredAsNull) {
    const std::string ConvertType = GetParam();
    const TSourceKind* Kind = SourceKindOf(ConvertType);
    ASSERT_NE(Kind, nullptr) << "a load kind this test does not know: " << ConvertType;
    DropTable("NTL");
    Exec("create table {NTL} (ID VARCHAR2(40), NAME VARCHAR2(2))");
    const std::string Data = Dir.File("in");
    fs::create_directories(Data);
    const std::string SourceFile = Data + "/src." + Kind->Ext;
    ASSERT_EQ(WriteSource(*Kind, SourceFile, NullTextRecords), "");
    const std::string Session =
        Dir.File(std::string("load") + (LoadsAFolder(ConvertType) ? ".ldm" : ".ldr"));
    WriteFile(Session, LoadSection(ConvertType, *Kind, SourceFile, Db().User, Sql("{NTL}"),
                                   "ID###|NAME###missing"));
    AddLogonSections(Session);
    std::string Log;
    // The two values too long for NAME are refused, each naming the column's own length (not
    // the null text's, 7).
    EXPECT_EQ(RunCmd(Session, &Log), 2) << Log;
    EXPECT_EQ(Value("select count(*) from {NTL}"), "4") << Log;
    EXPECT_EQ(Value("select count(*) from {NTL} where NAME is null"), "3") << Log;
    EXPECT_EQ(Value("select count(*) from {NTL} where NAME = 'ab'"), "1") << Log;
    EXPECT_NE(Log.find("\"NAME\""), std::string::npos) << Log;
    EXPECT_EQ(Log.find(" 7 characters"), std::string::npos) << Log;
    // Counted as every text that stands for NULL is.
    EXPECT_NE(Log.find("3 texts were written as NULL (per column: NAME 3)"), std::string::npos)
        << Log;
    DropTable("NTL");
}

INSTANTIATE_TEST_SUITE_P(NullTextLoadKinds, NullTextLengthTest, ::testing::ValuesIn(LoadKinds()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
