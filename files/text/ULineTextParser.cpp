// Splits the text of one delimited record into values, in one pass or line by line as a record
// grows.
#include "files/text/ULineTextParser.h"

#include <cstring>

static constexpr uint8_t ClassBlank = 1;
static constexpr uint8_t ClassStop = 2;
/// A control byte that is no tab, line break or delimiter: passed over between values, it is lost.
static constexpr uint8_t ClassControl = 4;

TLineTextParser::TLineTextParser() {
    BuildClasses();
}

void TLineTextParser::BuildClasses() {
    for (int Byte = 0; Byte < 256; ++Byte) {
        uint8_t Class = 0;
        // A zero byte is kept inside its value: ending the value there would move every later
        // value one column to the left.
        if (Byte != 0 && Byte <= 32 && Byte != '\t')
            Class |= ClassBlank;
        if (Byte != 0 && Byte < 32 && Byte != '\t' && Byte != '\n' && Byte != '\r')
            Class |= ClassStop | ClassControl;
        FClasses[Byte] = Class;
    }
    FClasses[static_cast<unsigned char>(FDelimiter)] |= ClassStop;
    FClasses[static_cast<unsigned char>(FDelimiter)] &= static_cast<uint8_t>(~ClassControl);
}

TLineTextParser& TLineTextParser::SetDelimiter(char Delimiter) {
    FDelimiter = Delimiter;
    BuildClasses();
    return *this;
}

TLineTextParser& TLineTextParser::SetMaxCount(size_t MaxCount) {
    FMaxCount = MaxCount;
    return *this;
}

TLineTextParser& TLineTextParser::SetQuoteChar(char QuoteChar) {
    FQuoteChar = QuoteChar;
    return *this;
}

/// Room of the parser's own texts past this is given back after the record: a huge value's room
/// does not stay for every later record.
static constexpr size_t KeptRoom = size_t{16} << 20;

static void EmptyText(std::string& Text) {
    if (Text.capacity() > KeptRoom)
        std::string().swap(Text);
    else
        Text.clear();
}

void TLineTextParser::ResetScan() {
    FSpans.clear();
    FPassedControl = 0;
    FPastMaxCount = 0;
    EmptyText(FBuffer);
    FState = TState::Lead;
    FPos = 0;
    FValueStart = FSegmentStart = FBufferValueStart = 0;
    FIsEscaped = false;
    FHasOpenValue = false;
}

void TLineTextParser::SetText(std::string_view Text) {
    FOwnText.assign(Text);
    FText = FOwnText;
    ResetScan();
}

void TLineTextParser::SetTextView(std::string_view Text) {
    FText = Text;
    ResetScan();
}

void TLineTextParser::KeepText() {
    if (FText.data() == FOwnText.data() && FText.size() == FOwnText.size())
        return;
    FOwnText.assign(FText);
    FText = FOwnText;
}

void TLineTextParser::Clear() {
    EmptyText(FOwnText);
    FText = FOwnText;
    ResetScan();
}

void TLineTextParser::Split() {
    ResetScan();
    Scan();
}

void TLineTextParser::AppendText(std::string_view First, std::string_view Second) {
    KeepText();
    FOwnText.append(First);
    FOwnText.append(Second);
    FText = FOwnText;
    // The value left open at the old end continues over the new bytes.
    if (FHasOpenValue) {
        if (FPastMaxCount > 0)
            --FPastMaxCount;
        else
            FSpans.pop_back();
        FHasOpenValue = false;
    }
    Scan();
}

void TLineTextParser::AssignValuesTo(std::vector<std::string>& List) const {
    List.clear();
    List.reserve(FSpans.size());
    for (size_t Index = 0; Index < FSpans.size(); ++Index)
        List.emplace_back(Value(Index));
}

void TLineTextParser::AddSpan(size_t Offset, size_t Length, bool InBuffer) {
    if (FSpans.size() < FMaxCount) [[likely]]
        FSpans.push_back({Offset, Length, InBuffer});
    else
        ++FPastMaxCount;
}

void TLineTextParser::AddQuotedValue(size_t ClosingQuote) {
    if (!FIsEscaped) {
        AddSpan(FValueStart, ClosingQuote - FValueStart, false);
        return;
    }
    // Moving the copied part on keeps a value that stays open over many appends linear.
    FBuffer.append(FText.data() + FSegmentStart, ClosingQuote - FSegmentStart);
    FSegmentStart = ClosingQuote;
    AddSpan(FBufferValueStart, FBuffer.size() - FBufferValueStart, true);
}

void TLineTextParser::AddOpenValue() {
    switch (FState) {
    case TState::Lead:
    case TState::After:
        return;
    case TState::Unquoted:
        AddSpan(FValueStart, FText.size() - FValueStart, false);
        break;
    case TState::Quoted:
        AddQuotedValue(FText.size());
        break;
    case TState::QuoteAtEnd:
        AddQuotedValue(FText.size() - 1);
        break;
    }
    FHasOpenValue = true;
}

void TLineTextParser::Scan() {
    const char* const Data = FText.data();
    const char* const End = Data + FText.size();
    const char* Cursor = Data + FPos;
    const char Quote = FQuoteChar;
    const char Delimiter = FDelimiter;
    const uint8_t* const Classes = FClasses;
    auto ClassOf = [Classes](const char* At) { return Classes[static_cast<unsigned char>(*At)]; };

    for (;;) {
        switch (FState) {
        case TState::Lead:
            while (Cursor < End && (ClassOf(Cursor) & ClassBlank)) {
                if ((ClassOf(Cursor) & ClassControl) && FPassedControl == 0) [[unlikely]]
                    FPassedControl = *Cursor;
                ++Cursor;
            }
            if (Cursor == End)
                goto TextEnd;
            break;
        case TState::After:
            while (Cursor < End && (ClassOf(Cursor) & ClassBlank)) {
                if ((ClassOf(Cursor) & ClassControl) && FPassedControl == 0) [[unlikely]]
                    FPassedControl = *Cursor;
                ++Cursor;
            }
            if (Cursor == End)
                goto TextEnd;
            if (*Cursor == Delimiter) {
                ++Cursor;
                FState = TState::Lead;
                continue;
            }
            break;
        case TState::Unquoted:
            while (Cursor < End && !(ClassOf(Cursor) & ClassStop))
                ++Cursor;
            if (Cursor == End)
                goto TextEnd;
            AddSpan(FValueStart, static_cast<size_t>(Cursor - Data) - FValueStart, false);
            FState = TState::After;
            continue;
        case TState::Quoted: {
            const char* Found = static_cast<const char*>(
                std::memchr(Cursor, Quote, static_cast<size_t>(End - Cursor)));
            if (!Found) {
                Cursor = End;
                goto TextEnd;
            }
            if (Found + 1 == End) {
                Cursor = End;
                FState = TState::QuoteAtEnd;
                goto TextEnd;
            }
            if (Found[1] != Quote) {
                AddQuotedValue(static_cast<size_t>(Found - Data));
                Cursor = Found + 1;
                FState = TState::After;
                continue;
            }
            // A doubled quote: keep one, copying the value so far into the buffer. The value
            // cannot be longer than the rest of the text: its room is taken once, not doubled
            // up to it (a huge value would pass through twice its size otherwise).
            if (!FIsEscaped) {
                FIsEscaped = true;
                FBufferValueStart = FBuffer.size();
                FBuffer.reserve(FBuffer.size() + (FText.size() - FSegmentStart));
            }
            FBuffer.append(Data + FSegmentStart,
                           static_cast<size_t>(Found + 1 - Data) - FSegmentStart);
            Cursor = Found + 2;
            FSegmentStart = static_cast<size_t>(Cursor - Data);
            continue;
        }
        case TState::QuoteAtEnd: {
            // Cursor is at the byte after the quote that ended the previous text.
            if (Cursor == End)
                goto TextEnd;
            const size_t QuotePosition = static_cast<size_t>(Cursor - Data) - 1;
            if (*Cursor != Quote) {
                AddQuotedValue(QuotePosition);
                FState = TState::After;
                continue;
            }
            if (!FIsEscaped) {
                FIsEscaped = true;
                FBufferValueStart = FBuffer.size();
            }
            FBuffer.append(Data + FSegmentStart, QuotePosition + 1 - FSegmentStart);
            ++Cursor;
            FSegmentStart = static_cast<size_t>(Cursor - Data);
            FState = TState::Quoted;
            continue;
        }
        }
        // A value starts at Cursor.
        if (Quote != 0 && *Cursor == Quote) {
            ++Cursor;
            FValueStart = FSegmentStart = static_cast<size_t>(Cursor - Data);
            FIsEscaped = false;
            FState = TState::Quoted;
        } else {
            FValueStart = static_cast<size_t>(Cursor - Data);
            FState = TState::Unquoted;
        }
    }
TextEnd:
    FPos = static_cast<size_t>(Cursor - Data);
    AddOpenValue();
}
