/*
 * Holds the out-of-line parts of the shared cell, cell text and workbook base types. A cell's text
 * moves between its in-place bytes and a heap block as its length crosses 15 bytes, and a cell
 * copy duplicates both that text and any rich-text runs. A new workbook base takes its locale
 * settings from the process's, merged over built-in defaults. The memory ceiling comes from the
 * configuration and is parsed anew on each call.
 */
#include "spreadsheet/model/SpreadsheetTypes.h"

#include "platform/text/FormatSettings.h"
#include "support/UConf.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace {

// Stands in for a cell without runs, so that the getter can return a reference without allocating.
const TsRichTextParams NoRuns;

} // namespace

const TsRichTextParams& TCell::RichTextParams() const {
    return FRichText ? *FRichText : NoRuns;
}

void TCell::SetRichTextParams(const TsRichTextParams& Params) {
    if (Params.empty())
        FRichText.reset();
    else
        FRichText = std::make_unique<TsRichTextParams>(Params);
}

// Overwrites the bytes without freeing an earlier heap block, so a caller that may hold one must
// save its pointer first, as the assignment does.
void TsCellText::Init(std::string_view AText) {
    if (AText.size() <= InlineMax) {
        if (!AText.empty()) // an empty view may have no bytes at all
            std::memcpy(FBytes, AText.data(), AText.size());
        SetInlineSize(AText.size());
        return;
    }
    // The heap form keeps the size in 32 bits. This check and the allocation come before FBytes is
    // touched, so a throw during assignment leaves the old text whole.
    if (AText.size() > UINT32_MAX)
        throw std::length_error("a cell text of more than 4 GB");
    char* P = new char[AText.size() + 1];
    std::memcpy(P, AText.data(), AText.size());
    P[AText.size()] = '\0';
    const auto N = static_cast<uint32_t>(AText.size());
    std::memcpy(FBytes, &P, sizeof P);
    std::memcpy(FBytes + sizeof P, &N, sizeof N);
    FBytes[InlineMax] = HeapTag;
}

TsCellText& TsCellText::operator=(std::string_view AText) {
    // The text may be a part of this one: the old heap text goes only after the copy.
    const char* Old = OnHeap() ? HeapPtr() : nullptr;
    if (AText.size() <= InlineMax) {
        // The view may point into FBytes itself, and memcpy must not overlap, hence the detour
        // through a local buffer.
        char Copy[InlineMax];
        if (!AText.empty()) {
            std::memcpy(Copy, AText.data(), AText.size());
            std::memcpy(FBytes, Copy, AText.size());
        }
        SetInlineSize(AText.size());
    } else {
        Init(AText);
    }
    delete[] Old;
    return *this;
}

std::ostream& operator<<(std::ostream& AOut, const TsCellText& AText) {
    return AOut << AText.view();
}

TCell::TCell(const TCell& Other)
    : Row(Other.Row), Col(Other.Col), FormatIndex(Other.FormatIndex), Flags(Other.Flags),
      ContentType(Other.ContentType), UTF8StringValue(Other.UTF8StringValue) {
    // The widest member of the union carries its whole 8 bytes, whichever kind of value the cell
    // holds.
    NumberValue = Other.NumberValue;
    SetRichTextParams(Other.RichTextParams());
}

TCell& TCell::operator=(const TCell& Other) {
    if (this != &Other) {
        // Everything that can throw happens in the copy; the move after it cannot fail, so the
        // target is never half assigned.
        TCell Copy(Other);
        *this = std::move(Copy);
    }
    return *this;
}

TsBasicWorkbook::TsBasicWorkbook() : FormatSettings(DefaultFormatSettings()) {}

uint64_t SpreadsheetMemoryLimit() {
    constexpr uint64_t MB = uint64_t(1) << 20;
    const std::string Text = ReadConf("SpreadsheetMemoryLimitMB");
    uint64_t Value = 0;
    // The whole text must be digits: an empty text, a sign or a trailing blank gives the default.
    // "64" yields 67108864 bytes, and the upper bound of 2^40 MB keeps the product within 64 bits.
    const auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // Below 16 MB not even a small workbook is read: a slip, so the default holds.
    if (Ec != std::errc() || End != Text.data() + Text.size() || Value < 16 ||
        Value > (uint64_t(1) << 40))
        return 4096 * MB;
    return Value * MB;
}

void TsBasicWorkbook::AddErrorMsgFmt(const char* Fmt, ...) {
    va_list Args;
    va_start(Args, Fmt);
    // The measuring pass uses up its argument list, so it runs on a copy and Args stays fresh for
    // the real one.
    va_list Copy;
    va_copy(Copy, Args);
    const int Length = std::vsnprintf(nullptr, 0, Fmt, Copy);
    va_end(Copy);
    std::string Text(Length > 0 ? static_cast<size_t>(Length) : 0, '\0');
    if (Length > 0)
        std::vsnprintf(Text.data(), Text.size() + 1, Fmt, Args);
    va_end(Args);
    ErrorLog.push_back(std::move(Text));
}

// With "h:nn:ss AM/PM" as the long time, the short one becomes "h:nn AM/PM"; without ":ss" the
// built-in short format stays.
TFormatSettings DefaultFormatSettings() {
    const FormatSettings& Process = GetFormatSettings();
    TFormatSettings Settings;
    Settings.DecimalSeparator = Process.DecimalSeparator;
    Settings.ThousandSeparator = Process.ThousandSeparator;
    Settings.DateSeparator = Process.DateSeparator;
    Settings.TimeSeparator = Process.TimeSeparator;
    Settings.TimeAMString = Process.TimeAMString;
    Settings.TimePMString = Process.TimePMString;
    Settings.ShortDateFormat = Process.ShortDateFormat;
    Settings.LongTimeFormat = Process.LongTimeFormat;
    // The process record names no short time: the long one without its seconds.
    if (const size_t Seconds = Process.LongTimeFormat.find(":ss"); Seconds != std::string::npos)
        Settings.ShortTimeFormat =
            Process.LongTimeFormat.substr(0, Seconds) + Process.LongTimeFormat.substr(Seconds + 3);
    // An empty process name leaves the English default in place.
    for (size_t I = 0; I < 12; ++I) {
        if (!Process.ShortMonthNames[I].empty())
            Settings.ShortMonthNames[I] = Process.ShortMonthNames[I];
        if (!Process.LongMonthNames[I].empty())
            Settings.LongMonthNames[I] = Process.LongMonthNames[I];
    }
    for (size_t I = 0; I < 7; ++I) {
        if (!Process.ShortDayNames[I].empty())
            Settings.ShortDayNames[I] = Process.ShortDayNames[I];
        if (!Process.LongDayNames[I].empty())
            Settings.LongDayNames[I] = Process.LongDayNames[I];
    }
    return Settings;
}
