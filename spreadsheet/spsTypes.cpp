/*
 * Handles three jobs of the spreadsheet model: copying cells, logging formatted errors and taking
 * format settings from the C locale. A cell owns its rich text runs through a pointer that is null
 * when there are none, and reading, setting and copying all go through that one convention. A new
 * workbook fills its settings from DefaultFormatSettings, so the locale in force at construction
 * decides its separators and names.
 */
#include "spreadsheet/spsTypes.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace {

// Static storage keeps this empty list alive for the whole run, so a reference to it stays valid
// after the cell is gone.
const TsRichTextParams NoRuns;

// A locale text in the C library's encoding, or empty when that encoding is not UTF-8 (other
// encodings keep the default text rather than store bytes the model cannot read).
std::string LocaleText(nl_item Item) {
    const char* Codeset = nl_langinfo(CODESET);
    if (Codeset == nullptr || std::strcmp(Codeset, "UTF-8") != 0)
        return {};
    const char* Text = nl_langinfo(Item);
    // Copied at once, because a later nl_langinfo or setlocale call may overwrite the returned
    // text.
    return Text != nullptr ? std::string(Text) : std::string();
}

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

// The runs pointer cannot be copied, so the fields are copied by hand. A field added to the class
// must be added here too.
TCell::TCell(const TCell& Other)
    : Row(Other.Row), Col(Other.Col), FormatIndex(Other.FormatIndex), Flags(Other.Flags),
      ContentType(Other.ContentType), Worksheet(Other.Worksheet),
      UTF8StringValue(Other.UTF8StringValue) {
    NumberValue = Other.NumberValue;
    SetRichTextParams(Other.RichTextParams());
}

TCell& TCell::operator=(const TCell& Other) {
    if (this != &Other) {
        // The copy is finished before this cell changes, so an allocation failure leaves the old
        // contents in place.
        TCell Copy(Other);
        *this = std::move(Copy);
    }
    return *this;
}

TsBasicWorkbook::TsBasicWorkbook() : FormatSettings(DefaultFormatSettings()) {}

void TsBasicWorkbook::AddErrorMsgFmt(const char* Fmt, ...) {
    va_list Args;
    va_start(Args, Fmt);
    // Measuring uses up its argument list, so it runs on a copy and Args stays fresh for the real
    // formatting.
    va_list Copy;
    va_copy(Copy, Args);
    const int Length = std::vsnprintf(nullptr, 0, Fmt, Copy);
    va_end(Copy);
    // Length leaves out the closing zero, hence the + 1 below. A failed or empty format logs an
    // empty entry.
    std::string Text(Length > 0 ? static_cast<size_t>(Length) : 0, '\0');
    if (Length > 0)
        std::vsnprintf(Text.data(), Text.size() + 1, Fmt, Args);
    va_end(Args);
    ErrorLog.push_back(std::move(Text));
}

TFormatSettings DefaultFormatSettings() {
    TFormatSettings Settings;
    if (const std::lconv* Conv = std::localeconv()) {
        // Each separator is a single char, so a longer or empty locale text keeps the default.
        if (Conv->decimal_point != nullptr && std::strlen(Conv->decimal_point) == 1)
            Settings.DecimalSeparator = Conv->decimal_point[0];
        if (Conv->thousands_sep != nullptr && std::strlen(Conv->thousands_sep) == 1)
            Settings.ThousandSeparator = Conv->thousands_sep[0];
        // Equal separators would make numbers ambiguous: a comma for both turns the thousands
        // separator into a point.
        if (Settings.ThousandSeparator == Settings.DecimalSeparator)
            Settings.ThousandSeparator = Settings.DecimalSeparator == ',' ? '.' : ',';
    }
    static const nl_item LongMonths[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                           MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static const nl_item ShortMonths[12] = {ABMON_1, ABMON_2,  ABMON_3,  ABMON_4,
                                            ABMON_5, ABMON_6,  ABMON_7,  ABMON_8,
                                            ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    static const nl_item LongDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    static const nl_item ShortDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                         ABDAY_5, ABDAY_6, ABDAY_7};
    for (int I = 0; I < 12; ++I) {
        if (std::string Text = LocaleText(LongMonths[I]); !Text.empty())
            Settings.LongMonthNames[I] = Text;
        if (std::string Text = LocaleText(ShortMonths[I]); !Text.empty())
            Settings.ShortMonthNames[I] = Text;
    }
    for (int I = 0; I < 7; ++I) {
        if (std::string Text = LocaleText(LongDays[I]); !Text.empty())
            Settings.LongDayNames[I] = Text;
        if (std::string Text = LocaleText(ShortDays[I]); !Text.empty())
            Settings.ShortDayNames[I] = Text;
    }
    return Settings;
}
