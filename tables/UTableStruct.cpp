// The column model of a table, with field-type and date-format detection from sample rows.
#include "tables/UTableStruct.h"

#include "tables/UDateFormatParser.h"
#include "tables/UDateValueWriter.h"

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/TextBasics.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

#include <algorithm>
#include <charconv>
#include <functional>

// --- TFieldTypeDictionary ---

void TFieldTypeDictionary::Add(const std::string& Name, TFieldType Type) {
    if (!Items_.emplace(Name, Type).second)
        throw EKestrova("Duplicates not allowed: " + Name);
}

void TFieldTypeDictionary::AddOrSetValue(const std::string& Name, TFieldType Type) {
    Items_[Name] = Type;
}

TFieldType TFieldTypeDictionary::Get(const std::string& Name) const {
    const auto Found = Items_.find(Name);
    if (Found == Items_.end())
        throw EKestrova("Item not found: " + Name);
    return Found->second;
}

bool TFieldTypeDictionary::TryGetValue(const std::string& Name, TFieldType& Type) const {
    const auto Found = Items_.find(Name);
    if (Found == Items_.end())
        return false;
    Type = Found->second;
    return true;
}

// --- Value and column tests ---

// Empty and "N/A" values say nothing about a column's number kind.
static bool IsSkippedNumberValue(const std::string& Value) {
    return Value.empty() || AsciiUpper(Value) == "N/A";
}

template <typename TInt> static bool IsExactIntegerText(const std::string& Value) {
    TInt Number = 0;
    const char* Last = Value.data() + Value.size();
    const auto [End, Error] = std::from_chars(Value.data(), Last, Number);
    if (Error != std::errc() || End != Last)
        return false;
    // Written exactly as its own decimal text: no "+", no leading zeros, no "-0".
    return std::to_string(Number) == Value;
}

// A whole signed 64-bit integer in decimal, with an optional sign ("+5" included).
static bool IsInt64Text(const std::string& Value) {
    std::string_view Text = Value;
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    if (Text.empty() || Text.front() == '+')
        return false;
    int64_t Number = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
    return Error == std::errc() && End == Text.data() + Text.size();
}

// Whether the column can be read at all: sample rows exist and the first row has the column.
static bool HasSampleColumn(const TSampleRows& SampleRows, int64_t ColumnIndex) {
    return !SampleRows.empty() && ColumnIndex >= 0 &&
           ColumnIndex < static_cast<int64_t>(SampleRows.front().size());
}

// The frame of the four number tests: skipped values aside, every value passes, and one at least.
static bool EveryTestedValue(const TSampleRows& SampleRows, int64_t ColumnIndex,
                             const std::function<bool(const std::string&)>& Passes) {
    if (!HasSampleColumn(SampleRows, ColumnIndex))
        return false;
    bool Tested = false;
    for (const auto& Row : SampleRows) {
        const std::string& Value = SampleValue(Row, ColumnIndex);
        if (IsSkippedNumberValue(Value))
            continue;
        if (!Passes(Value))
            return false;
        Tested = true;
    }
    return Tested;
}

bool IsAutoDetect(const std::string& Text) {
    return SameTextIgnoringCase(Text, "Auto Detect");
}

bool IsShownTextFormat(const std::string& Text) {
    return SameTextIgnoringCase(TrimControls(Text), ShownTextFormat);
}

bool IsFloatText(const std::string& Text) {
    return ParseDouble(Text, '.').has_value();
}

bool IsDateColumnFormat(const std::string& Format) {
    // An empty result is the strict detector's failed plausibility test: not a date.
    if (Format.empty())
        return false;
    const std::string Upper = AsciiUpper(Format);
    if (Upper == "CANNOT DETECT" || Upper.find("EXCEL") != std::string::npos)
        return false;
    // Numbers can look like these: a column of them is no date column by that alone. A time of
    // day alone names no day: a date column would store one the value does not hold.
    return Format != "yyyymm" && Format != "yymmdd" && Format != "yyyy" &&
           !IsTimeOnlyFormat(Format);
}

bool IsTimeOnlyFormat(const std::string& Format) {
    const std::string Lower = AsciiLower(Format);
    const auto Has = [&Lower](const char* Part) { return Lower.find(Part) != std::string::npos; };
    return Has("hh") && !Has("yy") && !Has("mm") && !Has("mon") && !Has("dd") && !Has("dy");
}

bool IsNumericColumn(const TSampleRows& SampleRows, int64_t ColumnIndex) {
    return EveryTestedValue(SampleRows, ColumnIndex, IsFloatText);
}

bool IsIntegerColumn(const TSampleRows& SampleRows, int64_t ColumnIndex) {
    return EveryTestedValue(SampleRows, ColumnIndex, IsExactIntegerText<int32_t>);
}

bool IsLargeIntColumn(const TSampleRows& SampleRows, int64_t ColumnIndex) {
    return EveryTestedValue(SampleRows, ColumnIndex, IsExactIntegerText<int64_t>);
}

// A leading "+" or a leading zero before another digit ("00123", "+15550100"): a code or a phone
// number, whose text a number column would not keep.
static bool IsCodeLikeNumberText(const std::string& Value) {
    if (Value.empty())
        return false;
    if (Value.front() == '+')
        return true;
    const std::size_t First = Value.front() == '-' ? 1 : 0;
    return Value.size() > First + 1 && Value[First] == '0' && Value[First + 1] >= '0' &&
           Value[First + 1] <= '9';
}

// More significant digits than Oracle's NUMBER keeps (38): such a number column would store
// another number.
static bool HasMoreDigitsThanNumberKeeps(const std::string& Value) {
    size_t Digits = 0;
    bool Leading = true;
    for (const char Char : Value) {
        if (Char == 'e' || Char == 'E')
            break;
        if (Char < '0' || Char > '9')
            continue;
        if (Leading && Char == '0')
            continue;
        Leading = false;
        ++Digits;
    }
    return Digits > 38;
}

// A number a number column keeps as written: no code's leading zero, and no more digits than
// such a column holds.
static bool IsKeptNumberText(const std::string& Value) {
    return !IsCodeLikeNumberText(Value) && !HasMoreDigitsThanNumberKeeps(Value) &&
           (ParseDouble(Value).has_value() || IsInt64Text(Value));
}

bool IsFloatColumn(const TSampleRows& SampleRows, int64_t ColumnIndex) {
    return EveryTestedValue(SampleRows, ColumnIndex, IsKeptNumberText);
}

bool HasLongTextColumn(const TSampleRows& SampleRows, int64_t ColumnIndex) {
    if (!HasSampleColumn(SampleRows, ColumnIndex))
        return false;
    for (const auto& Row : SampleRows) {
        if (SampleValue(Row, ColumnIndex).size() > 255)
            return true;
    }
    return false;
}

// --- TTableStruct ---

TTableStruct::TTableStruct() : FDateFormatParser(CreateDateFormatParser("")) {}

TTableStruct::~TTableStruct() = default;

void TTableStruct::Clear() {
    FSchema.clear();
    FTableName.clear();
    FKeyField.clear();
    FWriteMode = "Replace";
    FFieldNames.Clear();
    FFieldDBTypes.Clear();
    FFieldCharLimits.Clear();
    FFieldTypes.Clear();
    FDateFormats.Clear();
    FPartlyReadDateFormats.Clear();
    FDetectedDateFormats.Clear();
    FTimeOnlyDateColumns.Clear();
    FTextDateFormats.Clear();
    FNullTexts.Clear();
    FNumericFieldNames.Clear();
    FSelectedFieldNames.Clear();
}

void TTableStruct::SetDBType(const std::string& DBType) {
    if (DBType == FDBType)
        return;
    FDBType = DBType;
    FDateFormatParser = CreateDateFormatParser(DBType);
}

void TTableStruct::SetSelectedFieldNames(const TTextList& Names) {
    FSelectedFieldNames = Names;
}

void TTableStruct::SetSelectedFieldNames(const std::vector<std::string>& Names) {
    FSelectedFieldNames.Assign(Names);
}

TTextList TTableStruct::GetFieldTypeNames() const {
    TTextList Names;
    for (const auto& Name : FSelectedFieldNames) {
        TFieldType Type = TFieldType::ftUnknown;
        if (FFieldTypes.TryGetValue(Name, Type))
            Names.Add(Name + "=" + std::string(FieldTypeName(Type)));
        else
            Names.Add(Name + "=");
    }
    return Names;
}

bool TTableStruct::IsDateTimeField(const std::string& Name) const {
    const TFieldType Type = FFieldTypes.Get(Name);
    return Type == TFieldType::ftDate || Type == TFieldType::ftTime ||
           Type == TFieldType::ftDateTime || Type == TFieldType::ftTimeStamp ||
           Type == TFieldType::ftTimeStampOffset;
}

bool TTableStruct::HasAutoDetectDateFormat() const {
    for (int64_t Index = 0; Index < static_cast<int64_t>(FDateFormats.Count()); ++Index) {
        if (IsAutoDetect(FDateFormats.ValueFromIndex(Index)))
            return true;
    }
    return false;
}

std::vector<int64_t> TTableStruct::AutoDetectColumnIndexes() const {
    std::vector<int64_t> Indexes;
    for (int64_t Entry = 0; Entry < static_cast<int64_t>(FDateFormats.Count()); ++Entry)
        if (IsAutoDetect(FDateFormats.ValueFromIndex(Entry)))
            if (const int64_t Index = FSelectedFieldNames.IndexOf(FDateFormats.Name(Entry));
                Index >= 0)
                Indexes.push_back(Index);
    return Indexes;
}

void TTableStruct::ReadSourceSample(const TSampleRows& SampleRows) {
    if (FDateFormats.IsEmpty() || SampleRows.empty())
        return;
    const auto ColumnCount = static_cast<int64_t>(SampleRows.front().size());
    for (int64_t Entry = 0; Entry < static_cast<int64_t>(FDateFormats.Count()); ++Entry) {
        if (!IsAutoDetect(FDateFormats.ValueFromIndex(Entry)))
            continue;
        const std::string Name = FDateFormats.Name(Entry);
        // A column whose type takes no dates stores its values as read: nothing is detected.
        if (const std::string DBType = AsciiUpper(TrimControls(FFieldDBTypes.Value(Name)));
            !DBType.empty() && DBType.find("DATE") == std::string::npos &&
            DBType.find("TIMESTAMP") == std::string::npos) {
            TLog::GetLogger().Info("Column " + Name +
                                   (FTableName.empty() ? std::string() : " of " + FTableName) +
                                   " is of type " + DBType +
                                   ", which holds no dates: its values are stored as read, and "
                                   "no date format is detected for it.");
            continue;
        }
        const int64_t ColumnIndex = FSelectedFieldNames.IndexOf(Name);
        if (ColumnIndex > ColumnCount - 1) {
            throw EKestrova("TTableStruct.ReadSourceSample, FieldName: " + Name +
                            " FieldIndex: " + std::to_string(ColumnIndex) + " > " +
                            " Source Column Count: " + std::to_string(ColumnCount) + " - 1");
        }
        // A column that is not read has no sample values: it gets what an empty sample gives.
        const std::string Format = ColumnIndex < 0
                                       ? FDateFormatParser->GetDefaultFormat()
                                       : DetectAndLogColumnFormat(SampleRows, ColumnIndex, Name);
        FDateFormats[Entry] = Name + "=" + Format;
    }
}

std::string TTableStruct::DetectAndLogColumnFormat(const TSampleRows& SampleRows,
                                                   int64_t ColumnIndex, const std::string& Name) {
    TDateFormatParser& Parser = *FDateFormatParser;
    // A sheet's number cells are days counted as sheets count them: 2024 there is in 1905.
    bool NumberCells = ColumnIndex >= 0 &&
                       static_cast<size_t>(ColumnIndex) < FSampleNumberColumns.size() &&
                       FSampleNumberColumns[static_cast<size_t>(ColumnIndex)];
    const TColumnValues* Many = nullptr;
    for (const TColumnValues& Column : FColumnValues)
        if (Column.Index == ColumnIndex)
            Many = &Column;
    if (Many) {
        NumberCells = false;
        for (size_t Index = 0; Index < Many->Values.size(); ++Index)
            if (!Many->Values[Index].empty()) {
                NumberCells = Index < Many->NumberCells.size() && Many->NumberCells[Index];
                if (!NumberCells)
                    break;
            }
    }
    // A column of texts beside a sheet's number or date cells: the texts alone say how texts are
    // written; each cell is read by its own kind.
    std::vector<std::string> Texts;
    bool HoldsCells = false;
    bool HoldsDays = false;
    if (Many)
        for (size_t Index = 0; Index < Many->Values.size(); ++Index) {
            if (Many->Values[Index].empty())
                continue;
            TDateTime Day = 0;
            // A date cell that holds no day (a time alone) reads as a text does.
            if ((Index < Many->NumberCells.size() && Many->NumberCells[Index]) ||
                (Index < Many->DateCells.size() && Many->DateCells[Index] &&
                 Parser.ReadSheetDate(Many->Values[Index], Day))) {
                HoldsCells = true;
                HoldsDays =
                    HoldsDays || !(Index < Many->NumberCells.size() && Many->NumberCells[Index]);
            } else
                Texts.push_back(Many->Values[Index]);
        }
    if (const int64_t Pos = FPartlyReadDateFormats.IndexOfName(Name); Pos >= 0)
        FPartlyReadDateFormats.Delete(Pos);
    if (const int64_t Pos = FDetectedDateFormats.IndexOfName(Name); Pos >= 0)
        FDetectedDateFormats.Delete(Pos);
    if (const int64_t Pos = FTimeOnlyDateColumns.IndexOf(Name); Pos >= 0)
        FTimeOnlyDateColumns.Delete(Pos);
    if (const int64_t Pos = FTextDateFormats.IndexOfName(Name); Pos >= 0)
        FTextDateFormats.Delete(Pos);
    const bool Mixed = HoldsCells && !Texts.empty();
    // One format binds every cell: a text's format may lack what a cell holds (a year alone), and
    // date cells may differ in what they hold.
    const std::string DBType = AsciiUpper(FFieldDBTypes.Value(Name));
    TFieldType Type = TFieldType::ftUnknown;
    const bool Stamps = DBType.find("TIMESTAMP") != std::string::npos ||
                        (FFieldTypes.TryGetValue(Name, Type) && Type == TFieldType::ftTimeStamp);
    const std::string Bound =
        Parser.TranslateFormat(Stamps ? "yyyy-mm-dd hh24:mi:ss.fff" : "yyyy-mm-dd hh24:mi:ss");
    if (HoldsDays && Texts.empty()) {
        TLog::GetLogger().Info("Column " + Name +
                               (FTableName.empty() ? std::string() : " of " + FTableName) +
                               ": its sample values are number and date cells of the sheet, each "
                               "read by its own kind; each value is written as " +
                               Bound + ".");
        return Bound;
    }
    const TDateFormatParser::TColumnFormatChoice Choice =
        Mixed  ? Parser.ChooseFormatOfValues(Texts, {})
        : Many ? Parser.ChooseFormatOfValues(Many->Values, Many->NumberCells)
               : Parser.ChooseColumnFormat(SampleRows, ColumnIndex, false, NumberCells);
    const std::string Column =
        "Column " + Name + (FTableName.empty() ? std::string() : " of " + FTableName);
    const std::string Count = std::to_string(Choice.ValueCount);
    TLogger& Logger = TLog::GetLogger();
    if (SameTextIgnoringCase(Choice.Format, "Cannot Detect")) {
        const std::string Format = Parser.GetDefaultFormat();
        Logger.Log(Choice.ValueCount == 0 ? LogLevelInfo : LogLevelWarn,
                   Column + ": none of its " + Count +
                       " sample values reads as a date; the date format " + Format + " was taken.");
        return Format;
    }
    const std::string Format = Parser.TranslateFormat(Choice.Format);
    if (Mixed && AsciiUpper(Choice.Format).find("EXCEL") == std::string::npos) {
        FTextDateFormats.SetValue(Name, Format);
        // The server would take a day of its own choosing for a time alone: such texts are
        // refused.
        if (IsTimeOnlyFormat(Choice.Format))
            FTimeOnlyDateColumns.Add(Name);
        std::string Unread;
        if (!Choice.ReadsEvery) {
            for (std::size_t Index = 0; Index < Choice.Unread.size() && Index < 3; ++Index)
                Unread += (Index == 0 ? "'" : ", '") + Choice.Unread[Index] + "'";
            if (Choice.Unread.size() > 3)
                Unread += " and " + std::to_string(Choice.Unread.size() - 3) + " more";
            Unread = ", which reads " + std::to_string(Choice.ReadCount) + " of them but not " +
                     Unread + " (texts it does not read are refused)";
        }
        Logger.Log(Choice.ReadsEvery ? LogLevelInfo : LogLevelWarn,
                   Column + " holds texts beside number or date cells of the sheet: its " +
                       std::to_string(Texts.size()) + " sample texts are read in the date format " +
                       Format + Unread +
                       ", its number cells as serial days and its date cells as the dates they "
                       "hold; each value is written as " +
                       Bound + ".");
        return Bound;
    }
    if (IsTimeOnlyFormat(Choice.Format)) {
        // The server would take a day of its own choosing (the current month's first): the same
        // file would load differently each month.
        FTimeOnlyDateColumns.Add(Name);
        Logger.Log(LogLevelWarn,
                   Column + ": its " + Count + " sample values are times of day (" + Format +
                       ") without a date, and the column takes dates; its values are refused. A "
                       "date format that names the day, or a text column, takes them.");
        return Format;
    }
    if (!Choice.ReadsEvery) {
        // Another reader (the server's) may take such values otherwise: the log's word holds.
        FPartlyReadDateFormats.SetValue(Name, Choice.Format);
        std::string Unread;
        for (std::size_t Index = 0; Index < Choice.Unread.size() && Index < 3; ++Index)
            Unread += (Index == 0 ? "'" : ", '") + Choice.Unread[Index] + "'";
        if (Choice.Unread.size() > 3)
            Unread += " and " + std::to_string(Choice.Unread.size() - 3) + " more";
        Logger.Log(LogLevelWarn, Column + ": no one date format reads all its " + Count +
                                     " sample values; the date format " + Format +
                                     " was taken, which reads the most, " +
                                     std::to_string(Choice.ReadCount) + " of them, but not " +
                                     Unread + "; rows it does not read are refused.");
    } else if (!Choice.Alternatives.empty()) {
        // The format taken reads every sample value: a later value it does not read is refused
        // naming it, as for a format that alone reads them.
        FDetectedDateFormats.SetValue(Name, Choice.Format);
        std::string Others;
        for (const std::string& Other : Choice.Alternatives)
            Others += " and as " + Parser.TranslateFormat(Other);
        Logger.Log(LogLevelWarn, Column + " is ambiguous: its " + Count +
                                     " sample values read as " + Format + Others +
                                     "; the date format " + Format +
                                     " was taken, as the first in the detection order.");
    } else if (NumberCells) {
        Logger.Info(Column + ": its " + Count +
                    " sample values are number cells of the sheet, read as serial days; the date "
                    "format " +
                    Format + " was taken.");
    } else if (AsciiUpper(Choice.Format).find("EXCEL") != std::string::npos) {
        Logger.Info(Column + ": its " + Count +
                    " sample values are numbers that no other date reading fits, read as serial "
                    "days; the date format " +
                    Format + " was taken.");
    } else {
        FDetectedDateFormats.SetValue(Name, Choice.Format);
        Logger.Info(Column + ": the date format " + Format + " was detected from " + Count +
                    " sample values.");
    }
    return Format;
}

void TTableStruct::DetectDateAndNumberFields(const TSampleRows& SampleRows) {
    if (SampleRows.empty())
        return;
    // A column that takes the text the source shows stays a text column.
    TTextList Shown;
    for (int64_t Pos = 0; Pos < static_cast<int64_t>(FDateFormats.Count()); ++Pos)
        if (IsShownTextFormat(FDateFormats.ValueFromIndex(Pos)))
            Shown.Add(FDateFormats.Name(Pos));
    FDateFormats.Clear();
    FNumericFieldNames.Clear();
    const auto ColumnCount = static_cast<int64_t>(SampleRows.front().size());
    for (const auto& Name : FSelectedFieldNames) {
        if (Shown.Contains(Name)) {
            FDateFormats.SetValue(Name, ShownTextFormat);
            continue;
        }
        const int64_t ColumnIndex = FSelectedFieldNames.IndexOf(Name);
        if (ColumnIndex > ColumnCount - 1)
            continue;
        const std::string Format =
            FDateFormatParser->DetectColumnFormatStrict(SampleRows, ColumnIndex);
        if (IsDateColumnFormat(Format)) {
            FDateFormats.SetValue(Name, FDateFormatParser->TranslateFormat(Format));
            continue;
        }
        if (IsNumericColumn(SampleRows, ColumnIndex))
            FNumericFieldNames.Add(Name);
    }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& SampleRows) {
    FFieldTypes.Clear();
    for (const auto& Name : FSelectedFieldNames)
        FFieldTypes.Add(Name, TFieldType::ftString);
    if (SampleRows.empty())
        return;

    const auto ColumnCount = static_cast<int64_t>(SampleRows.front().size());
    for (int64_t ColumnIndex = 0; ColumnIndex < static_cast<int64_t>(FSelectedFieldNames.Count());
         ++ColumnIndex) {
        const std::string& Name = FSelectedFieldNames[ColumnIndex];
        if (ColumnIndex > ColumnCount - 1) {
            const std::string Count = std::to_string(ColumnCount);
            throw EKestrova("Column Count should not > " + Count + "\r\n" +
                            " TTableStruct.ReadSourceSampleForFieldTypes, FieldName: " + Name +
                            " FieldIndex: " + std::to_string(ColumnIndex) + " > " +
                            " Source Column Count: " + Count + " - 1");
        }
        FFieldTypes.AddOrSetValue(Name, DetectFieldType(SampleRows, ColumnIndex));
    }
}

static bool ContainsFraction(const std::string& TranslatedFormat) {
    for (size_t Pos = 0; Pos + 1 < TranslatedFormat.size(); ++Pos)
        if ((TranslatedFormat[Pos] | 0x20) == 'f' && (TranslatedFormat[Pos + 1] | 0x20) == 'f')
            return true;
    return false;
}

// The type of a column whose values one date format reads.
static TFieldType DateColumnType(TDateFormatParser& Parser, const std::string& Format) {
    // Values with their offset make a column that keeps it.
    if (DateFormatInOwnSpelling(Format).find("TZR") != std::string::npos)
        return TFieldType::ftTimeStampOffset;
    // The Oracle translation writes fractions as "FF3": look for them in either case, or an
    // Oracle table would never get a timestamp column.
    const bool HasFraction = ContainsFraction(Parser.TranslateFormat(Format));
    return HasFraction ? TFieldType::ftTimeStamp : TFieldType::ftDateTime;
}

TFieldType TTableStruct::DetectFieldType(const TSampleRows& SampleRows, int64_t ColumnIndex) const {
    // The ladder, widest first: long text, dates, then ever wider numbers, else text.
    if (HasLongTextColumn(SampleRows, ColumnIndex))
        return TFieldType::ftMemo;
    const std::string Format = FDateFormatParser->DetectColumnFormatStrict(SampleRows, ColumnIndex);
    if (IsDateColumnFormat(Format))
        return DateColumnType(*FDateFormatParser, Format);
    if (IsIntegerColumn(SampleRows, ColumnIndex))
        return TFieldType::ftInteger;
    if (IsLargeIntColumn(SampleRows, ColumnIndex))
        return TFieldType::ftLargeint;
    if (IsFloatColumn(SampleRows, ColumnIndex))
        return TFieldType::ftFloat;
    return TFieldType::ftString;
}

void TTableStruct::ReadFieldTypes(TFieldTypeProposal& Proposal) {
    FFieldTypes.Clear();
    for (int64_t Index = 0; Index < static_cast<int64_t>(FSelectedFieldNames.Count()); ++Index) {
        const auto Column = static_cast<size_t>(Index);
        FFieldTypes.AddOrSetValue(FSelectedFieldNames[Index], Column < Proposal.ColumnCount()
                                                                  ? Proposal.TypeOf(Column)
                                                                  : TFieldType::ftString);
    }
}

// --- TFieldTypeProposal ---

// The date format of a column is chosen from its first distinct values and then only checked
// against each later value; a value it does not read joins them and the choice is made again.
// Past the last bound the column is no date column: a proposal stays quick whatever the file.
static constexpr size_t FirstDateWitnesses = 64;
static constexpr size_t MostDateWitnesses = 192;

struct TFieldTypeProposal::TColumn {
    bool Long = false;
    bool Tested = false;
    bool Int32 = true;
    bool Int64 = true;
    bool Float = true;
    bool MayBeDate = true;
    /// The distinct values the format was chosen from.
    TSampleRows Witnesses;
    /// The canonical format chosen from them; empty until chosen.
    std::string Format;
};

TFieldTypeProposal::TFieldTypeProposal(TDateFormatParser& Parser, size_t ColumnCount)
    : FParser(Parser), FColumns(ColumnCount) {}

TFieldTypeProposal::~TFieldTypeProposal() = default;

size_t TFieldTypeProposal::ColumnCount() const {
    return FColumns.size();
}

void TFieldTypeProposal::AddValue(size_t Column, const std::string& Value) {
    if (Column >= FColumns.size())
        return;
    TColumn& Facts = FColumns[Column];
    if (Facts.Long)
        return;
    if (Value.size() > 255) {
        Facts.Long = true;
        Facts.Witnesses.clear();
        return;
    }
    if (!IsSkippedNumberValue(Value)) {
        Facts.Tested = true;
        Facts.Int32 = Facts.Int32 && IsExactIntegerText<int32_t>(Value);
        Facts.Int64 = Facts.Int64 && IsExactIntegerText<int64_t>(Value);
        Facts.Float = Facts.Float && IsKeptNumberText(Value);
    }
    AddDateValue(Facts, Value);
}

bool TFieldTypeProposal::ReadsDate(const std::string& Format, const std::string& Value) {
    try {
        TDateTime Date = 0;
        return FParser.TryParseDateTime(Value, Format, Date) &&
               TDateFormatParser::IsPlausibleIn(Format, Value);
    } catch (const EKestrova&) {
        // Parts out of range: the format does not read this value.
        return false;
    }
}

void TFieldTypeProposal::AddDateValue(TColumn& Facts, const std::string& Value) {
    // "null" is how a record holds a NULL: no value to read.
    if (!Facts.MayBeDate || Value.empty() || Value == "null")
        return;
    if (!Facts.Format.empty() && ReadsDate(Facts.Format, Value))
        return;
    for (const TSampleRow& Known : Facts.Witnesses)
        if (Known.front() == Value)
            return;
    if (Facts.Witnesses.size() >= MostDateWitnesses) {
        Facts.MayBeDate = false;
        Facts.Witnesses.clear();
        return;
    }
    Facts.Witnesses.push_back({Value});
    // Before the first choice the values are only gathered.
    if (!Facts.Format.empty() || Facts.Witnesses.size() >= FirstDateWitnesses)
        ChooseDateFormat(Facts);
}

void TFieldTypeProposal::ChooseDateFormat(TColumn& Facts) {
    const std::string Format = FParser.DetectColumnFormatStrict(Facts.Witnesses, 0);
    // No one format reads them all (or one fails its plausibility test): neither will it read
    // them with more values beside them.
    if (Format.empty() || SameTextIgnoringCase(Format, "Cannot Detect")) {
        Facts.MayBeDate = false;
        Facts.Witnesses.clear();
        Facts.Format.clear();
        return;
    }
    Facts.Format = Format;
}

TFieldType TFieldTypeProposal::TypeOf(size_t Column) {
    TColumn& Facts = FColumns.at(Column);
    if (Facts.Long)
        return TFieldType::ftMemo;
    if (Facts.MayBeDate && Facts.Format.empty() && !Facts.Witnesses.empty())
        ChooseDateFormat(Facts);
    if (Facts.MayBeDate && IsDateColumnFormat(Facts.Format))
        return DateColumnType(FParser, Facts.Format);
    if (Facts.Tested && Facts.Int32)
        return TFieldType::ftInteger;
    if (Facts.Tested && Facts.Int64)
        return TFieldType::ftLargeint;
    if (Facts.Tested && Facts.Float)
        return TFieldType::ftFloat;
    return TFieldType::ftString;
}
