// Guards the process-wide debug log on "Global" and the described-names set.
#include "support/UDebugHelper.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"

TEST(UDebugHelper, DebugLogHoldsEveryGlobalMessage) {
    TMemoryLogAppender& Log = TDebugHelper::DebugLog();
    EXPECT_EQ(Log.Level, 0u);
    EXPECT_EQ(Log.Capacity, 524288u);
    const auto& Attached = TLog::GetLogger().Appenders();
    // Compares addresses, so it counts this one appender and not others of its type. A second call
    // that attached it again would double every line.
    EXPECT_EQ(std::count(Attached.begin(), Attached.end(), &Log), 1) << "attached once, to Global";

    // The log is shared by the whole process, so lines left by earlier tests would upset the count
    // below.
    TDebugHelper::ClearLog();
    // "GLOBAL" must reach the same logger as the call without a name, so logger names ignore case.
    // Level 4 in the next call is what prints as [fatal].
    TLog::GetLogger("GLOBAL").Debug("first");
    TLog::GetLogger().Log(4, "second");
    TLog::GetLogger("another logger").Error("elsewhere");
    const std::string Text = TDebugHelper::GetLog();
    EXPECT_NE(Text.find("\t[debug]\tfirst\r\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("\t[fatal]\tsecond\r\n"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("elsewhere"), std::string::npos);
    EXPECT_EQ(Log.Lines.size(), 2u);

    TDebugHelper::ClearLog();
    EXPECT_EQ(TDebugHelper::GetLog(), "");
}

TEST(UDebugHelper, DescribedNamesIgnoreCaseUntilCleared) {
    // ClearLog empties the set of described names as well as the log text, which the end of this
    // test relies on.
    TDebugHelper::ClearLog();
    EXPECT_FALSE(TDebugHelper::IsDescribed("/data/File.csv"));
    TDebugHelper::AddDescribedName("/data/File.csv");
    TDebugHelper::AddDescribedName("/data/File.csv");
    EXPECT_TRUE(TDebugHelper::IsDescribed("/data/File.csv"));
    EXPECT_TRUE(TDebugHelper::IsDescribed("/DATA/file.CSV"));
    // The whole name is compared, so a longer name with the same beginning doesn't match.
    EXPECT_FALSE(TDebugHelper::IsDescribed("/data/File.csv2"));
    TDebugHelper::ClearLog();
    EXPECT_FALSE(TDebugHelper::IsDescribed("/data/File.csv"));
}
