// Memory appender: time-stamped lines, trimmed to Capacity bytes once per 1001 appends.
#include "support/UMemoryLogAppender.h"

#include "platform/text/DateTime.h"
#include "platform/text/TextBasics.h"

static constexpr uint32_t AppendsBetweenTrims = 1000;
static const std::string TrimMark = "......";

// Splits a text into lines at CR LF, CR or LF, as a string list takes a whole text.
static std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        const char Ch = Text[Pos];
        if (Ch != '\r' && Ch != '\n') {
            ++Pos;
            continue;
        }
        Lines.push_back(Text.substr(Start, Pos - Start));
        Pos += Ch == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n' ? 2 : 1;
        Start = Pos;
    }
    if (Start < Text.size())
        Lines.push_back(Text.substr(Start));
    return Lines;
}

void TMemoryLogAppender::Append(const std::string& Line) {
    Lines.push_back(FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()) + "\t" + Line);
    if (Capacity == 0)
        return;
    if (AppendCount < AppendsBetweenTrims) {
        ++AppendCount;
        return;
    }
    AppendCount = 0;
    Trim();
}

void TMemoryLogAppender::Trim() {
    const std::string Text = GetText();
    if (Text.size() <= Capacity)
        return;
    const size_t Keep = Capacity > TrimMark.size() ? Capacity - TrimMark.size() : 0;
    size_t Cut = Text.size() - Keep;
    // Never keep half a character: start the tail at the next character boundary.
    while (Cut < Text.size() && IsUtf8Continuation(Text[Cut]))
        ++Cut;
    Lines = SplitLines(TrimMark + Text.substr(Cut));
}

std::string TMemoryLogAppender::GetText() const {
    size_t Size = 0;
    for (const std::string& Entry : Lines)
        Size += Entry.size() + 2;
    std::string Text;
    Text.reserve(Size);
    for (const std::string& Entry : Lines) {
        Text += Entry;
        Text += "\r\n";
    }
    return Text;
}

void TMemoryLogAppender::Clear() {
    Lines.clear();
}
