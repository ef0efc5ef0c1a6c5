// Guards the memory log: line stamps, the trim on every 1001st append, whole UTF-8 characters,
// Clear.
#include "support/UMemoryLogAppender.h"

#include <gtest/gtest.h>
#include <regex>

#include "platform/text/Charset.h"

TEST(UMemoryLogAppender, LinesCarryTheStampAndATab) {
    TMemoryLogAppender Appender;
    Appender.Append("[info]\thello");
    ASSERT_EQ(Appender.Lines.size(), 1u);
    // The whole line must match. This stamp has no brackets and puts colons in the time, unlike
    // the one in the log file, and a tab separates it from the message.
    EXPECT_TRUE(std::regex_match(
        Appender.Lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\t\[info\]\thello)")))
        << Appender.Lines[0];
    // Lines holds the text without line ends; GetText adds CR LF after each one, the last
    // included.
    EXPECT_EQ(Appender.GetText(), Appender.Lines[0] + "\r\n");
}

TEST(UMemoryLogAppender, TrimsOnEvery1001stAppend) {
    TMemoryLogAppender Appender;
    // Capacity counts bytes of the text that GetText returns, so the six dots and the CR LF ends
    // use up part of it.
    Appender.Capacity = 20;
    for (int Index = 1; Index <= 1000; ++Index)
        Appender.Append("message number " + std::to_string(Index));
    // Between trims the text may grow far past Capacity, because the size is looked at on the
    // 1001st append and not on each one.
    EXPECT_EQ(Appender.Lines.size(), 1000u) << "the first 1000 are stored whole";
    EXPECT_EQ(Appender.AppendCount, 1000u);

    const std::string Last = "message number 1001";
    Appender.Append(Last);
    // Of the 20 bytes, 6 go to the dots and 2 to CR LF, which leaves 12 for the end of the
    // message. The stamp is cut away with the rest.
    EXPECT_EQ(Appender.GetText(), "......" + Last.substr(Last.size() - 12) + "\r\n");
    EXPECT_EQ(Appender.GetText().size(), 20u);
    // The trim sets the count back to 0, so the next one comes 1001 appends later, at number 2002.
    EXPECT_EQ(Appender.AppendCount, 0u);

    for (int Index = 1002; Index <= 2001; ++Index)
        Appender.Append("again " + std::to_string(Index));
    // The one line left by the trim plus 1000 new ones.
    EXPECT_EQ(Appender.Lines.size(), 1001u) << "appends 1002 to 2001 are stored whole";
    const std::string Next = "then trimmed 2002";
    Appender.Append(Next);
    EXPECT_EQ(Appender.GetText(), "......" + Next.substr(Next.size() - 12) + "\r\n");
}

TEST(UMemoryLogAppender, CutKeepsLineBreaksOfTheTail) {
    TMemoryLogAppender Appender;
    Appender.Capacity = 40;
    for (int Index = 0; Index < 1000; ++Index)
        Appender.Append("x");
    Appender.Append("tail");
    // 34 bytes of tail: the end of the 1000th line ("\tx\r\n") and the whole last one (30 bytes).
    const std::string Text = Appender.GetText();
    EXPECT_EQ(Text.size(), 40u);
    EXPECT_EQ(Text.substr(0, 10), "......\tx\r\n");
    EXPECT_EQ(Text.substr(Text.size() - 7), "\ttail\r\n");
    // After the cut the remaining text is split into lines again: one starts with the dots, the
    // other is the complete last line.
    EXPECT_EQ(Appender.Lines.size(), 2u);
}

TEST(UMemoryLogAppender, TrimNeverCutsACharacterInHalf) {
    const std::string Euros =
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    // Each message ends in six characters of three bytes. Capacity 21 leaves 21 - 6 - 2 = 13 bytes
    // of message, which would start inside a character, so 12 are kept; capacity 22 leaves 14 and
    // also keeps 12; capacity 23 leaves 15, exactly five characters.
    struct Case {
        uint32_t Capacity;
        std::string Expected;
    };
    // Capacity - 6 bytes of tail, CR LF included; the cut moves forward to the next character
    // start.
    const Case Cases[] = {
        {20, "......" + Euros.substr(0, 12) + "\r\n"},
        {21, "......" + Euros.substr(0, 12) + "\r\n"},
        {22, "......" + Euros.substr(0, 12) + "\r\n"},
        {23, "......" + Euros.substr(0, 15) + "\r\n"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Capacity);
        TMemoryLogAppender Appender;
        Appender.Capacity = Item.Capacity;
        // The trim happens on the last of these appends, so nothing follows it that could hide its
        // result.
        for (int Index = 0; Index < 1001; ++Index)
            Appender.Append(Euros);
        EXPECT_EQ(Appender.GetText(), Item.Expected);
        EXPECT_TRUE(IsValidUtf8(Appender.GetText()));
        // Moving the cut forward can leave the text one or two bytes short of Capacity, hence a
        // bound and not an exact size.
        EXPECT_LE(Appender.GetText().size(), Item.Capacity);
    }
}

TEST(UMemoryLogAppender, ZeroCapacityNeverTrims) {
    // Capacity is left at its default, which is zero and means no limit.
    TMemoryLogAppender Appender;
    for (int Index = 0; Index < 2500; ++Index)
        Appender.Append("line");
    EXPECT_EQ(Appender.Lines.size(), 2500u);
    // Without a limit the appends are not even counted.
    EXPECT_EQ(Appender.AppendCount, 0u);
}

TEST(UMemoryLogAppender, ClearKeepsTheCountTowardsTheNextTrim) {
    TMemoryLogAppender Appender;
    Appender.Capacity = 20;
    for (int Index = 0; Index < 600; ++Index)
        Appender.Append("before clear");
    Appender.Clear();
    EXPECT_EQ(Appender.GetText(), "");
    // Clear empties the lines but leaves the count alone: 600 appends before it and 400 after it
    // make 1000, so the next append is the one that trims.
    EXPECT_EQ(Appender.AppendCount, 600u);
    for (int Index = 0; Index < 400; ++Index)
        Appender.Append("after clear");
    EXPECT_EQ(Appender.Lines.size(), 400u);
    const std::string Last = "the 1001st append";
    Appender.Append(Last);
    EXPECT_EQ(Appender.GetText(), "......" + Last.substr(Last.size() - 12) + "\r\n");
}
