// The ordered table of canonical date formats and the detection of one value's format.
#include "tables/UDateFormatDetector.h"

#include "tables/UValueFormatInternal.h"
#include "platform/regex/Regex.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

using namespace ValueFormatInternal;

namespace {

// The table as written: {Y4} and the other pieces stand for the fragments; {TZ} is a zone offset,
// {TZN} a zone offset or name, {AP} the AM/PM word. Order matters (the first matching row wins),
// and the patterns are kept exactly as they are, quirks included ("[1|2]", "[+|-]", the bare "." of
// rows 57 and 67, the year fragment of row 45 and the two-digit fraction of row 52), because
// detection results of existing tasks depend on them.
struct TRawRow {
    const char* Format;
    const char* Pattern;
};

constexpr TRawRow RawRows[] = {
    {"ISODate", R"(^ISODATE)"},
    {"mm/dd/yyyy", R"(^{M}/{D}/{Y4}$)"},
    {"yyyy.mm.dd", R"(^{Y4}\.{M}\.{D}$)"},
    {"dd/mm/yyyy", R"(^{D}/{M}/{Y4}$)"},
    {"dd.mm.yyyy", R"(^{D}\.{M}\.{Y4}$)"},
    {"dd-mm-yyyy", R"(^{D}-{M}-{Y4}$)"},
    {"dd mon yyyy", R"(^{D}\s+{MW}\s+{Y4}$)"},
    {"dd-mon-yyyy", R"(^{D}-{MW}-{Y4}$)"},
    {"mon dd, yyyy", R"(^{MW}\s+{D},\s+{Y4}$)"},
    {"mm-dd-yyyy", R"(^{M}-{D}-{Y4}$)"},
    {"yyyy/mm/dd", R"(^{Y4}/{M}/{D}$)"},
    {"yyyymmdd", R"(^(19|20){Y2}{M2}{D2}$)"},
    {"mm/dd/yy", R"(^{M}/{D}/{Y2}$)"},
    {"yy.mm.dd", R"(^{Y2}\.{M}\.{D}$)"},
    {"dd/mm/yy", R"(^{D}/{M}/{Y2}$)"},
    {"dd.mm.yy", R"(^{D}\.{M}\.{Y2}$)"},
    {"dd-mm-yy", R"(^{D}-{M}-{Y2}$)"},
    {"dd mon yy", R"(^{D}\s+{MW}\s+{Y2}$)"},
    {"mon dd, yy", R"(^{MW}\s+{D},\s+{Y2}$)"},
    {"mm-dd-yy", R"(^{M}-{D}-{Y2}$)"},
    {"yy/mm/dd", R"(^{Y2}/{M}/{D}$)"},
    {"yymmdd", R"(^{Y2}{M2}{D2}$)"},
    {"yyyy-mm-dd", R"(^{Y4}-{M}-{D}$)"},
    {"dd-mon-yy", R"(^{D}-{MW}-{Y2}$)"},
    {"dy, dd mon yyyy", R"(^\w{3},\s+{D}\s+{MW}\s+{Y4}$)"},
    {"dd.mm.yyyy.", R"(^{D}\.{M}\.{Y4}\.$)"},
    {"yyyy:mm:dd", R"(^{Y4}:{M}:{D}$)"},
    {"yyyymm", R"(^(19|20){Y2}{M2}$)"},
    {"yyyy-mm", R"(^{Y4}-{M2}$)"},
    {"hh24:mi:ss", R"(^{H}:{MI}:{S}$)"},
    {"yyyymmddhh24miss", R"(^{Y4}{M2}{D2}{H}{MI}{S}$)"},
    {"yyyy-mm-dd hh24:mi:ss", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}$)"},
    {"yyyy-mm-dd hh24:mi", R"(^{Y4}-{M}-{D}\s+{H}:{MI}$)"},
    {"yyyymmdd hh24:mi:ss", R"(^{Y4}{M2}{D2}\s+{H}:{MI}:{S}$)"},
    {"yyyy mm dd hh24:mi:ss", R"(^{Y4}\s+{M}\s+{D}\s+{H}:{MI}:{S}$)"},
    {"dd/mm/yyyy hh24:mi:ss", R"(^{D}/{M}/{Y4}\s+{H}:{MI}:{S}$)"},
    {"mm.dd.yyyy hh24.mi.ss", R"(^{M}\.{D}\.{Y4}\s+{H}\.{MI}\.{S}$)"},
    {"yyyy/mm/dd hh24:mi", R"(^{Y4}/{M}/{D}\s+{H}:{MI}$)"},
    {"dd/mm/yyyy hh24:mi", R"(^{D}/{M}/{Y4}\s+{H}:{MI}$)"},
    {"yyyy-mm-ddThh24:mi:ss", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}$)"},
    {"dd.mm.yyyy. hh24:mi:ss", R"(^{D}\.{M}\.{Y4}\.\s+{H}:{MI}:{S}$)"},
    {"dd.mm.yyyy hh24:mi:ss", R"(^{D}\.{M}\.{Y4}\s+{H}:{MI}:{S}$)"},
    {"yyyy/mm/dd hh24:mi:ss", R"(^{Y4}/{M}/{D}\s+{H}:{MI}:{S}$)"},
    {"mm/dd/yy hh24:mi:ss", R"(^{M}/{D}/{Y2}\s+{H}:{MI}:{S}$)"},
    {"dd-mm-yy hh24:mi", R"(^{Y2}-{M}-{D}\s+{H}:{MI}$)"},
    {"dd/mm/yyyy hh24.mi", R"(^{D}/{M}/{Y4}\s+{H}\.{MI}$)"},
    {"yyyy_mm_dd_hh24:mi:ss", R"(^{Y4}_{M}_{D}_{H}:{MI}:{S}$)"},
    {"yyyy_mm_dd hh24:mi:ss", R"(^{Y4}_{M}_{D}\s+{H}:{MI}:{S}$)"},
    {"yyyy_mm_dd hh24_mi_ss", R"(^{Y4}_{M}_{D}\s+{H}_{MI}_{S}$)"},
    {"yyyy:mm:dd hh24:mi:ss", R"(^{Y4}:{M}:{D}\s+{H}:{MI}:{S}$)"},
    {"yyyy-mm-dd hh24:mi:ss.f", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.(\d)$)"},
    {"yyyy-mm-dd hh24:mi:ss.ff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{Y2}$)"},
    {"dd mon yyyy hh24:mi:ss:fff", R"(^{D}\s+{MW}\s+{Y4}\s+{H}:{MI}:{S}:{F3}$)"},
    {"hh24:mi:ss:fff", R"(^{H}:{MI}:{S}:{F3}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F3}$)"},
    {"yyyy-mm-ddThh24:mi:ss.fff", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}$)"},
    {"yyyy.mm.dd hh24:mi:ss.fff", R"(^{Y4}.{M}.{D}\s+{H}:{MI}:{S}\.{F3}$)"},
    {"yyyy-mm-ddThh24:mi:ss.ffffff", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F6}$)"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", R"(^{Y4}-{M}-{D}-{H}\.{MI}\.{S}\.{F6}$)"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F6}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F7}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F9}$)"},
    {"mm/dd/yy hh:mi:ss AM", R"(^{M}/{D}/{Y2}\s+{H}:{MI}:{S}\s+{AP}$)"},
    {"hh24:mi:ss AM", R"(^{H}:{MI}:{S}\s+{AP}$)"},
    {"mon dd yyyy hh:miAM", R"(^{MW}\s+{D}\s+{Y4}\s+{H}:{MI}{AP}$)"},
    {"mon dd yyyy hh:mi:ss:fffAM", R"(^{MW}\s+{D}\s+{Y4}\s+{H}:{MI}:{S}:{F3}{AP}$)"},
    {"dd-mon-yy hh.mi.ss.ffffff AM", R"(^{D}-{MW}-{Y2}\s+{H}.{MI}.{S}.{F6}\s+{AP}$)"},
    {"yyyy/mm/dd AM hh:mi:ss", R"(^{Y4}/{M}/{D}\s+{AP}\s+{H}:{MI}:{S}$)"},
    {"yyyy-mm-dd AM hh:mi:ss", R"(^{Y4}-{M}-{D}\s+{AP}\s+{H}:{MI}:{S}$)"},
    {"mm/dd/yyyy hh:mi:ss AM", R"(^{M}/{D}/{Y4}\s+{H}:{MI}:{S}\s+{AP}$)"},
    {"dd/mm/yyyy hh:mi:ss AM", R"(^{D}/{M}/{Y4}\s+{H}:{MI}:{S}\s+{AP}$)"},
    {"mm/dd/yy hh:mi AM", R"(^{M}/{D}/{Y2}\s+{H}:{MI}\s+{AP}$)"},
    {"yyyy-mm-dd hh24:mi:ssZ", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}Z$)"},
    {"yyyy-mm-ddThh24:mi:ssZ", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F6}Z$)"},
    {"dd/mon/yyyy:hh24:mi:ss TZR", R"(^{D}/{MW}/{Y4}:{H}:{MI}:{S}\s+{TZ}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F7}\s+{TZ}$)"},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F6}{TZ}$)"},
    {"dy, dd mon yyyy hh24:mi:ss TZR", R"(^\w{3},\s+{D}\s+{MW}\s+{Y4}\s+{H}:{MI}:{S}\s+{TZ}$)"},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR",
     R"(^\w{3}\s+{MW}\s+{D}\s+{Y4}\s+{H}:{MI}:{S}\s+(GMT){TZ}$)"},
    {"dy mon dd hh24:mi:ss TZR yyyy", R"(^\w{3}\s+{MW}\s+{D}\s+{H}:{MI}:{S}\s+{TZ}\s+{Y4}$)"},
    {"yyyy-mm-dd hh24:mi:ssTZR", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}{TZ}$)"},
    {"yyyy-mm-ddThh24:mi:ssTZR", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}{TZ}$)"},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", R"(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}{TZ}$)"},
    {"yyyy:mm:dd hh24:mi:ssTZR", R"(^{Y4}:{M}:{D}\s+{H}:{MI}:{S}{TZ}$)"},
    {"yyyy-mm-dd hh24:mi:ss UTC", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\s+(UTC)$)"},
    // After the rows above, which keep their columns: a zone as an offset, "Z", UTC or a region's
    // name, the one format of a column that mixes them.
    {"yyyy-mm-dd hh24:mi:ss TZR", R"(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\s*{TZN}$)"},
    {"mm/dd/yyyy hh:mi AM", R"(^{M}/{D}/{Y4}\s+{H}:{MI}\s+{AP}$)"},
    {"dd/mm/yyyy hh:mi AM", R"(^{D}/{M}/{Y4}\s+{H}:{MI}\s+{AP}$)"},
    {"yyyy-mm-dd hh:mi AM", R"(^{Y4}-{M}-{D}\s+{H}:{MI}\s+{AP}$)"},
    {"mon yyyy", R"(^{MW}\s+{Y4}$)"},
    // A year alone, before the serial days: four digits in a text are a year unless the other
    // values of the column read only as serials.
    {"yyyy", R"(^{Y4}$)"},
    {"Excel Time", R"(^0\.(\d*)$)"},
    {"Excel Date", R"(^(\d{1,5})$)"},
    {"Excel DateTime", R"(^(\d{1,5})\.(\d*)$)"},
};

constexpr std::pair<const char*, const char*> Pieces[] = {
    {"{Y4}", YEAR_4_REG},
    {"{Y2}", YEAR_2_REG},
    {"{M}", MONTH_D_REG},
    {"{M2}", MONTH_D_2_REG},
    {"{MW}", MONTH_W_REG},
    {"{D}", DAY_REG},
    {"{D2}", DAY_2_REG},
    {"{H}", HOUR_REG},
    {"{MI}", MINUTE_REG},
    {"{S}", SECOND_REG},
    {"{F3}", F3_REG},
    {"{F6}", F6_REG},
    {"{F7}", F7_REG},
    {"{F9}", F9_REG},
    {"{TZ}", R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?)"},
    {"{AP}", R"(([^\d\s]*))"},
    // A zone as an offset, "Z", UTC or GMT, or a region's name ("America/New_York"); one group
    // whose text is no other piece's, so that none of it is read as a part of the date.
    {"{TZN}", R"(([+-][0-9]{1,2}:?[0-9]{0,2}|Z|UTC|GMT|[A-Z][A-Z_]*/[A-Z0-9_+/-]+))"},
};

struct TCompiledRow {
    const TDateFormatRow* Row;
    Regex Engine;
};

std::string ExpandPieces(std::string Pattern) {
    for (const auto& [Piece, Text] : Pieces)
        Pattern = ReplaceAll(Pattern, Piece, Text);
    return Pattern;
}

const std::vector<TCompiledRow>& CompiledRows() {
    static const std::vector<TCompiledRow> Rows = [] {
        std::vector<TCompiledRow> Compiled;
        for (const TDateFormatRow& Row : DateFormatRows())
            Compiled.push_back({&Row, Regex::Compile(Row.Pattern)});
        return Compiled;
    }();
    return Rows;
}

// Second chance on the value as given: the serial kinds, longest form first.
const std::array<std::pair<Regex, const char*>, 3>& SerialRows() {
    static const std::array<std::pair<Regex, const char*>, 3> Rows = {{
        {Regex::Compile(R"(^(\d{1,5})\.(\d*)$)"), "Excel DateTime"},
        {Regex::Compile(R"(^(\d{1,5})$)"), "Excel Date"},
        {Regex::Compile(R"(^0\.(\d*)$)"), "Excel Time"},
    }};
    return Rows;
}

} // namespace

const std::vector<TDateFormatRow>& DateFormatRows() {
    static const std::vector<TDateFormatRow> Rows = [] {
        std::vector<TDateFormatRow> Expanded;
        Expanded.reserve(std::size(RawRows));
        for (const TRawRow& Raw : RawRows)
            Expanded.push_back({Raw.Format, ExpandPieces(Raw.Pattern)});
        return Expanded;
    }();
    return Rows;
}

TDateFormatDetector::TDateFormatDetector() {
    // Compiles the table on first use so that later detections only match.
    CompiledRows();
    SerialRows();
}

std::string TDateFormatDetector::PrepareValue(const std::string& Value) {
    std::string Prepared = AsciiUpper(TrimControls(Value));
    Prepared = Dequoted(Prepared, '"');
    return WithoutYearSign(Dequoted(Prepared, '\''));
}

std::string TDateFormatDetector::WithoutYearSign(std::string Value) {
    // A year before the year 1 as the program writes it, signed ("-0044-03-15"), is in the format
    // of the year after its sign, which the server reads with its sign.
    if (Value.size() > 5 && Value[0] == '-' && Value[5] == '-' &&
        std::all_of(Value.begin() + 1, Value.begin() + 5,
                    [](char C) { return C >= '0' && C <= '9'; }))
        Value.erase(0, 1);
    return Value;
}

std::string TDateFormatDetector::Detect(const std::string& Value) const {
    static const std::string CannotDetect = "Cannot Detect";
    if (Value.empty())
        return CannotDetect;
    std::string Prepared = PrepareValue(Value);
    if (Prepared.empty())
        return CannotDetect;
    for (const TCompiledRow& Row : CompiledRows())
        if (Row.Engine.IsMatch(Prepared))
            return Row.Row->Format;
    for (const auto& [Engine, Format] : SerialRows())
        if (Engine.IsMatch(Value))
            return Format;
    return CannotDetect;
}

std::vector<std::string> TDateFormatDetector::DetectAll(const std::string& Value) const {
    std::vector<std::string> Formats;
    const std::string Prepared = PrepareValue(Value);
    if (Prepared.empty())
        return Formats;
    for (const TCompiledRow& Row : CompiledRows())
        if (Row.Engine.IsMatch(Prepared))
            Formats.push_back(Row.Row->Format);
    if (!Formats.empty())
        return Formats;
    for (const auto& [Engine, Format] : SerialRows())
        if (Engine.IsMatch(Value))
            Formats.push_back(Format);
    return Formats;
}
