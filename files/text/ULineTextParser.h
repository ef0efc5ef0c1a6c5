// Splits the text of one delimited record into values, in one pass or line by line as a record
// grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Splits a record text into values.
///
/// Rules, over the bytes of the text, where a blank is any byte 1 to 8 or 10 to 32 (control
/// characters and the space, not the tab):
/// - blanks at the start are skipped;
/// - a value that starts with the quote character runs to the next single quote character (a
///   doubled one stands for one quote); without a closing quote it runs to the end of the text;
/// - any other value runs up to the delimiter or a control character other than tab, LF, CR and the
///   zero byte; it may be empty, and blanks inside and at its end are kept (a zero byte is part of
///   the value, so it never moves the values after it);
/// - after a value blanks are skipped; a delimiter there is stepped over with the blanks after it.
/// So "a,,b" gives a, "", b; a trailing delimiter adds no empty value; with a blank delimiter runs
/// of blanks count as one; text after a closing quote becomes a value of its own.
///
/// Values are views: into the text where they can be, into one reused buffer where doubled quotes
/// had to be undone. They stay valid until the text is set, split or appended to again. Nothing is
/// allocated per value once the buffers have grown to the size of the largest record.
///
/// A record that spans lines is split as it grows (AppendText): only the new bytes are scanned, so
/// a record of many lines, even one that never closes its quote, costs time in proportion to its
/// size.
class TLineTextParser {
public:
    TLineTextParser();

    /// Copies the text to split; values are cleared.
    void SetText(std::string_view Text);
    /// The text to split without copying it: the caller keeps it alive and unchanged while values
    /// are read, or calls KeepText first. Values are cleared.
    void SetTextView(std::string_view Text);
    /// Copies a text set by SetTextView into the parser, so that it may go away.
    void KeepText();
    TLineTextParser& SetDelimiter(char Delimiter);
    /// The zero character means no quoting.
    TLineTextParser& SetQuoteChar(char QuoteChar);
    char GetDelimiter() const { return FDelimiter; }
    char GetQuoteChar() const { return FQuoteChar; }

    /// Splits the whole text.
    void Split();
    /// Appends First and Second to the text and continues the split over them: the values are those
    /// of splitting the whole, longer text.
    void AppendText(std::string_view First, std::string_view Second = {});
    /// Clears the text and the values.
    void Clear();

    /// The text being split.
    std::string_view GetText() const { return FText; }
    /// The most values kept; later values of the record are scanned but not held (a record of
    /// millions of values costs no memory per value past it).
    TLineTextParser& SetMaxCount(size_t MaxCount);
    /// Number of values of the last split, at most the max count.
    size_t Count() const { return FSpans.size(); }
    /// Whether the record has more values than the max count.
    bool HasValuesPastMax() const { return FPastMaxCount > 0; }
    /// Whether the text ends in a delimiter (and blanks): an empty last field that Count leaves
    /// out.
    bool EndsAfterDelimiter() const { return FState == TState::Lead && !FSpans.empty(); }
    /// The first control byte (other than a tab, a line break or the delimiter) the last split
    /// passed over outside quotes, or 0: it ends a value without quotes and is itself dropped.
    char PassedControl() const { return FPassedControl; }
    /// Whether the text ends inside a quoted value: its quote never closed.
    bool EndsInQuote() const { return FState == TState::Quoted; }
    /// A value of the last split; Index below Count.
    std::string_view Value(size_t Index) const {
        const TSpan& Span = FSpans[Index];
        return std::string_view((Span.InBuffer ? FBuffer.data() : FText.data()) + Span.Offset,
                                Span.Length);
    }
    /// Replaces List by copies of the values.
    void AssignValuesTo(std::vector<std::string>& List) const;

private:
    enum class TState : uint8_t {
        /// Skipping blanks before a value.
        Lead,
        /// Skipping blanks after a value; a delimiter may follow.
        After,
        /// Inside a value without quotes.
        Unquoted,
        /// Inside a quoted value.
        Quoted,
        /// A quote character ended the text inside a quoted value: the next byte tells whether it
        /// closes the value or is the first of a doubled pair.
        QuoteAtEnd,
    };
    struct TSpan {
        size_t Offset;
        size_t Length;
        bool InBuffer;
    };

    void ResetScan();
    void BuildClasses();
    /// Scans the text from FPos to its end, then adds the value still open there as the last one.
    void Scan();
    void AddQuotedValue(size_t ClosingQuote);
    /// Keeps a value while fewer than the max count are held; else only counts it.
    void AddSpan(size_t Offset, size_t Length, bool InBuffer);
    void AddOpenValue();

    /// Byte classes: bit 0 blank, bit 1 ends a value without quotes.
    uint8_t FClasses[256];
    char FDelimiter = ',';
    char FQuoteChar = '"';
    char FPassedControl = 0;

    std::string_view FText;
    /// The text when the parser owns it (SetText, KeepText, AppendText).
    std::string FOwnText;
    /// Values with doubled quotes undone.
    std::string FBuffer;
    std::vector<TSpan> FSpans;
    size_t FMaxCount = SIZE_MAX;
    /// Values of the record past the max count, not held.
    size_t FPastMaxCount = 0;

    // Scan state, kept between AppendText calls.
    TState FState = TState::Lead;
    size_t FPos = 0;
    /// Start of the open value in the text.
    size_t FValueStart = 0;
    /// Start of the open quoted value's part not yet copied to FBuffer.
    size_t FSegmentStart = 0;
    /// Start of the open quoted value in FBuffer once it held a doubled quote.
    size_t FBufferValueStart = 0;
    bool FIsEscaped = false;
    /// Whether the last span is the value still open at the end of the text.
    bool FHasOpenValue = false;
};
