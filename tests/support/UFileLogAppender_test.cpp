// Guards the log-file line format (CR LF line ends, also inside a message of several lines),
// appending without truncation, and I/O errors reaching the caller.
#include "support/UFileLogAppender.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "tests/common/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;

// Cuts Text at each CR LF and returns the pieces without it. A lone CR or LF stays inside its
// piece, so callers can detect one. Text behind the last CR LF is not returned but fails the check
// below: "a\r\nb" leaves Start at 3 with a size of 4.
static std::vector<std::string> SplitCrLf(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    for (size_t Pos = Text.find("\r\n"); Pos != std::string::npos; Pos = Text.find("\r\n", Start)) {
        Lines.push_back(Text.substr(Start, Pos - Start));
        Start = Pos + 2;
    }
    EXPECT_EQ(Start, Text.size()) << "every line ends with CR LF";
    return Lines;
}

TEST(UFileLogAppender, ExceptionLogLinesHaveTheStampAndPrefix) {
    testsupport::ScopedUserHome Home;
    // The title is global state and decides the folder of the log file, so it is changed just for
    // this one call and put back before the first check that could end the test.
    const std::string Old = ApplicationTitle();
    SetApplicationTitle("Kestrova");
    const std::string FileName = ExceptionLogFileName();
    SetApplicationTitle(Old);
    EXPECT_EQ(FileName, Home.DataHome().string() + "/Kestrova/exception.log");
    // The appender does not create folders, so the folder has to exist before the first line is
    // written.
    ASSERT_TRUE(ForceDirectories(ExtractFilePath(FileName), 0700));

    TFileLogAppender Appender(FileName);
    Appender.SetErrorLevel();
    TLogger& Global = TLog::GetLogger();
    // The global logger outlives this test while Appender lives on the stack, so it must be
    // removed again before the function returns.
    Global.AddAppender(&Appender);
    Global.Info("not written");
    Global.Error("first failure");
    Global.Log(4, "G\xC3\xBCnter \xE2\x82\xAC");
    Global.RemoveAppender(&Appender);

    const std::string Text = ReadFile(FileName);
    EXPECT_NE(Text.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    const std::vector<std::string> Lines = SplitCrLf(Text);
    ASSERT_EQ(Lines.size(), 2u);
    // The stamp takes 26 bytes: bracket 1, date 10, space 1, time 12, bracket 1, space 1. That is
    // why the checks here and in the tests below read the message from offset 26.
    const std::regex Stamp(R"(^\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\] )");
    const std::regex ErrorLine(R"(^\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\] \[error\]\t)");
    EXPECT_TRUE(std::regex_search(Lines[0], ErrorLine)) << Lines[0];
    EXPECT_EQ(Lines[0].substr(26), "[error]\tfirst failure");
    EXPECT_TRUE(std::regex_search(Lines[1], Stamp)) << Lines[1];
    EXPECT_EQ(Lines[1].substr(26), "[fatal]\tG\xC3\xBCnter \xE2\x82\xAC");
}

TEST(UFileLogAppender, AppendsToAnExistingFileAndCreatesAMissingOne) {
    TempDir Dir;
    const std::string FileName = Dir.File("run.log");
    AppendLineToFile(FileName, "one");
    EXPECT_EQ(SplitCrLf(ReadFile(FileName)).size(), 1u);
    AppendLineToFile(FileName, "two");
    const std::vector<std::string> Lines = SplitCrLf(ReadFile(FileName));
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].substr(26), "one");
    EXPECT_EQ(Lines[1].substr(26), "two");

    testsupport::WriteFile(Dir.File("old.log"), "kept\r\n");
    AppendLineToFile(Dir.File("old.log"), "new");
    EXPECT_EQ(ReadFile(Dir.File("old.log")).substr(0, 6), "kept\r\n");
}

TEST(UFileLogAppender, AMessageOfSeveralLinesKeepsTheLogsLineEnds) {
    TempDir Dir;
    const std::string FileName = Dir.File("run.log");
    // Three messages of two lines each must give six lines. A bare LF, a CR LF and a bare CR each
    // count as one break, and the LF that ends the second message adds no empty line.
    AppendLineToFile(FileName, "ORA-00942: table or view does not exist\nrelation \"EMP\"");
    AppendLineToFile(FileName, "could not connect\r\n\tIs the server running?\n");
    AppendLineToFile(FileName, "last\rline");
    const std::vector<std::string> Lines = SplitCrLf(ReadFile(FileName));
    ASSERT_EQ(Lines.size(), 6u);
    EXPECT_EQ(Lines[0].substr(26), "ORA-00942: table or view does not exist");
    // Continuation lines carry no stamp, so they are compared whole instead of from offset 26.
    EXPECT_EQ(Lines[1], "relation \"EMP\"");
    EXPECT_EQ(Lines[2].substr(26), "could not connect");
    EXPECT_EQ(Lines[3], "\tIs the server running?");
    EXPECT_EQ(Lines[4].substr(26), "last");
    EXPECT_EQ(Lines[5], "line");
    for (const std::string& Line : Lines)
        EXPECT_EQ(Line.find_first_of("\r\n"), std::string::npos) << Line;
}

TEST(UFileLogAppender, EmptyFileNameDropsLines) {
    TFileLogAppender Appender("");
    EXPECT_NO_THROW(Appender.Append("dropped"));
    EXPECT_NO_THROW(AppendLineToFile("", "dropped"));
}

TEST(UFileLogAppender, MissingFolderRaisesInOutErrorAtTheCaller) {
    TempDir Dir;
    TFileLogAppender Appender(Dir.File("no-such-folder/x.log"));
    Appender.SetInfoLevel();
    TLogger Logger;
    Logger.AddAppender(&Appender);
    // The level is checked before the file is touched, so a message that is filtered out cannot
    // raise the error that Info raises below.
    EXPECT_NO_THROW(Logger.Debug("below the level, never opened"));
    try {
        Logger.Info("fails");
        FAIL() << "no error";
    } catch (const EInOutError& Error) {
        EXPECT_NE(std::string(Error.what()).find("no-such-folder/x.log"), std::string::npos)
            << Error.what();
    }
    // The failed write must not have created the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("no-such-folder")));
}
