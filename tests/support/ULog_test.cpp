// Guards the logger registry and level dispatch: names without case, prefixes, appender levels,
// order.
#include "support/ULog.h"

#include <gtest/gtest.h>

#include "support/ULogAppender.h"
#include "support/ULogger.h"

namespace {

// Records every line it receives.
class TRecordingAppender : public TLogAppender {
public:
    std::vector<std::string> Received;
    // Stores the line as the logger hands it over, level prefix included and without a stamp, so
    // the tests can compare exact texts and their order.
    void Append(const std::string& Line) override { Received.push_back(Line); }
};

} // namespace

TEST(ULog, NamesAreMatchedWithoutCase) {
    TLogger& Global = TLog::GetLogger();
    EXPECT_EQ(&TLog::GetLogger("global"), &Global);
    EXPECT_EQ(&TLog::GetLogger("GLOBAL"), &Global);
    // Asking for an unknown name registers a new logger without appenders. Later requests must
    // return the same object, whatever the case of the name, because callers keep references to
    // it.
    TLogger& Fresh = TLog::GetLogger("UnitTestFreshName");
    EXPECT_NE(&Fresh, &Global);
    EXPECT_EQ(&TLog::GetLogger("UnitTestFreshName"), &Fresh);
    EXPECT_EQ(&TLog::GetLogger("unittestfreshNAME"), &Fresh);
    EXPECT_TRUE(Fresh.Appenders().empty());
    // Logging without appenders is allowed and does nothing.
    Fresh.Error("goes nowhere");
    EXPECT_NE(&TLog::GetLogger("cmdline"), &Global);
}

TEST(ULog, DispatchByLevel) {
    struct Case {
        uint32_t MessageLevel;
        const char* Prefix;
        std::vector<bool> Reaches; // appenders at levels 0, 1, 2, 3, 4
    };
    // A message reaches an appender when its level is at least the appender's: level 2 reaches
    // appenders 0, 1 and 2. Levels above 4 reach all five but take the debug prefix. The largest
    // value guards the unsigned comparison, since read as a signed number it would be -1 and reach
    // none.
    const Case Cases[] = {
        {0, "[debug]\t", {true, false, false, false, false}},
        {1, "[info]\t", {true, true, false, false, false}},
        {2, "[warn]\t", {true, true, true, false, false}},
        {3, "[error]\t", {true, true, true, true, false}},
        {4, "[fatal]\t", {true, true, true, true, true}},
        {7, "[debug]\t", {true, true, true, true, true}},
        {0xFFFFFFFFu, "[debug]\t", {true, true, true, true, true}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.MessageLevel);
        // A fresh logger and fresh appenders for each case keep lines of an earlier level out of
        // the comparison.
        TLogger Logger;
        TRecordingAppender Appenders[5];
        for (uint32_t Level = 0; Level < 5; ++Level) {
            Appenders[Level].Level = Level;
            Logger.AddAppender(&Appenders[Level]);
        }
        Logger.Log(Item.MessageLevel, "text");
        for (size_t Index = 0; Index < 5; ++Index) {
            SCOPED_TRACE(Index);
            if (Item.Reaches[Index])
                EXPECT_EQ(Appenders[Index].Received,
                          std::vector<std::string>{std::string(Item.Prefix) + "text"});
            else
                EXPECT_TRUE(Appenders[Index].Received.empty());
        }
    }
}

TEST(ULog, ShortcutsAndLevelSetters) {
    TLogger Logger;
    TRecordingAppender All;
    TRecordingAppender Info;
    TRecordingAppender Errors;
    // The setters return the appender itself, so that it can be configured and attached in one
    // expression, as NamedLoggerKeepsItsAppenders does.
    EXPECT_EQ(All.SetDebugLevel(), &All);
    EXPECT_EQ(Info.SetInfoLevel(), &Info);
    EXPECT_EQ(Errors.SetErrorLevel(), &Errors);
    EXPECT_EQ(Info.Level, 1u);
    EXPECT_EQ(Errors.Level, 3u);
    Logger.AddAppender(&All);
    Logger.AddAppender(&Info);
    Logger.AddAppender(&Errors);
    Logger.Debug("d");
    Logger.Info("i");
    Logger.Error("e");
    // Each appender filters by itself: the same three calls leave three, two and one lines, in
    // call order.
    EXPECT_EQ(All.Received, (std::vector<std::string>{"[debug]\td", "[info]\ti", "[error]\te"}));
    EXPECT_EQ(Info.Received, (std::vector<std::string>{"[info]\ti", "[error]\te"}));
    EXPECT_EQ(Errors.Received, (std::vector<std::string>{"[error]\te"}));
}

TEST(ULog, AppenderAttachedTwiceReceivesTwice) {
    TLogger Logger;
    TRecordingAppender Appender;
    Logger.AddAppender(&Appender);
    Logger.AddAppender(&Appender);
    Logger.Info("twice");
    EXPECT_EQ(Appender.Received.size(), 2u);
    // One removal takes away both attachments; otherwise the next message would bring the count to
    // 3.
    Logger.RemoveAppender(&Appender);
    Logger.Info("none");
    EXPECT_EQ(Appender.Received.size(), 2u);
}

TEST(ULog, NamedLoggerKeepsItsAppenders) {
    TRecordingAppender Appender;
    // The named logger stays in the registry after this test, so the local appender has to be
    // detached before it goes out of scope. The changing case of the name shows that all four
    // calls reach one logger.
    TLog::GetLogger("cmdline").AddAppender(Appender.SetInfoLevel());
    TLog::GetLogger("CmdLine").Debug("hidden");
    TLog::GetLogger("CMDLINE").Info("shown");
    TLog::GetLogger("cmdline").RemoveAppender(&Appender);
    EXPECT_EQ(Appender.Received, std::vector<std::string>{"[info]\tshown"});
}
