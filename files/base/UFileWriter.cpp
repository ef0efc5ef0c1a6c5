// Base of every file destination: output file name with date tags, encoding, column list, the row
// of values and the handling of "null".
#include "files/base/UFileWriter.h"

#include "files/base/UTxtFileUtils.h"

#include "tables/UDateValueWriter.h"

#include "support/UDateTimeUtils.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UTextList.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

// Holds the row being built for the concrete file destinations and adjusts its values before they
// are written. For each row ClearValues empties the slots, StoreValue puts each value at its
// mapped position, MarkNull flags NULLs, and WriteDatesInTheirFormats replaces date values in
// place. The names, values, views and flags are indexed by output position, whereas
// FColumnPositions is indexed by the incoming value. Counts of texts that read back as NULL build
// up from row to row until TellNullTextsWrittenEmpty logs them.
void TFileWriter::SetFileName(const std::string& Name) {
    FFileNamePattern = Name;
    // The tags are resolved here and not at each use, so the name stays the same however long the
    // run lasts.
    FFileName = ReplaceDateTimeTags(Name);
}

// A null Structure drops the options but leaves the column names as they were. The structure is
// read again for each row, so it must outlive the writing.
void TFileWriter::SetDestOptions(TTableStruct* Structure) {
    FDestOptions = Structure;
    if (Structure)
        FColumnNames = Structure->FSelectedFieldNames.Strings();
}

const std::vector<std::string>& TFileWriter::GetColumnNames() {
    return FColumnNames;
}

// With a map this counts incoming values, dropped ones included: a map of 0, -1, 1 gives 3
// although only two values are stored.
int TFileWriter::GetColumnCount() {
    return static_cast<int>(FColumnPositions.empty() ? FColumnNames.size()
                                                     : FColumnPositions.size());
}

std::vector<bool> TFileWriter::GetShownTextColumns() {
    std::vector<bool> Shown;
    if (!FDestOptions || FDestOptions->FDateFormats.Count() == 0)
        return Shown;
    const int Count = GetColumnCount();
    for (int Index = 0; Index < Count; ++Index) {
        const int Position =
            FColumnPositions.empty() ? Index : FColumnPositions[static_cast<size_t>(Index)];
        // A dropped column or a position past the names adds false instead of being skipped, so
        // the result keeps one entry per incoming value.
        Shown.push_back(Position >= 0 && static_cast<size_t>(Position) < FColumnNames.size() &&
                        IsShownTextFormat(FDestOptions->FDateFormats.Value(
                            FColumnNames[static_cast<size_t>(Position)])));
    }
    return Shown;
}

// The digits of a second a type text holds: TIMESTAMP(3) three, a TIMESTAMP without a number six.
static int FractionDigitsOf(const std::string& TypeText) {
    // Only the one character after the first parenthesis is looked at; if it is no digit, the
    // answer is six as well.
    const size_t Open = TypeText.find('(');
    if (Open != std::string::npos && Open + 1 < TypeText.size() && TypeText[Open + 1] >= '0' &&
        TypeText[Open + 1] <= '9')
        return TypeText[Open + 1] - '0';
    return 6;
}

void TFileWriter::PrepareDateFormats() {
    // This has to come before the clear below: what was left out is recorded in the formats that
    // are about to go.
    TellLeftOutDateParts();
    FValueFormats.clear();
    // WriteDatesInTheirFormats compares this copy with the current names to notice that the
    // columns have changed since.
    FFormattedNames = FColumnNames;
    FDateFormatsTaken = true;
    if (!FDestOptions || FDestOptions->FDateFormats.Count() == 0)
        return;
    for (size_t Position = 0; Position < FColumnNames.size(); ++Position) {
        const std::string& Name = FColumnNames[Position];
        // The empty entry goes in first, so that each continue below still leaves FValueFormats
        // aligned with the output positions.
        FValueFormats.emplace_back();
        const std::string Format = FDestOptions->FDateFormats.Value(Name);
        if (!WritesInDateFormat(Format))
            continue;
        const std::string Source =
            Position < FSourceColumns.size() ? FSourceColumns[Position] : std::string();
        TFieldType Type = TFieldType::ftUnknown;
        // The type is set again after a failed lookup, so the result does not depend on what the
        // lookup left in it.
        if (!Source.empty() && !FFieldTypes.TryGetValue(Source, Type))
            Type = TFieldType::ftUnknown;
        const std::string TypeText = Source.empty() ? std::string() : FFieldDBTypes.Value(Source);
        // A zone column may come as a plain time stamp type: its type text tells.
        if (TakesDateFormat(Type) && AsciiUpper(TypeText).find("TIME ZONE") != std::string::npos)
            Type = TFieldType::ftTimeStampOffset;
        if (!TakesDateFormat(Type)) {
            TLog::GetLogger().Log(LogLevelWarn,
                                  "The date format " + Format + " of column " + Name +
                                      " is ignored: " + Name + " is no date or time column" +
                                      (TypeText.empty() ? std::string() : " (" + TypeText + ")") +
                                      ", and its values are written as they are read.");
            continue;
        }
        TDateValueFormat Written(Format, Name, Type, FractionDigitsOf(TypeText));
        if (!Written.Refusal().empty())
            throw EKestrova(Written.Refusal() + ".");
        FValueFormats.back() = std::move(Written);
    }
}

void TFileWriter::WriteDatesInTheirFormats() {
    if (!FDestOptions || FDestOptions->FDateFormats.Count() == 0)
        return;
    // Formats are taken here, with the row at hand, if the writer has not taken them yet or the
    // column names were replaced meanwhile.
    if (!FDateFormatsTaken || FFormattedNames != FColumnNames)
        PrepareDateFormats();
    for (size_t Position = 0; Position < FValueFormats.size() && Position < FValues.size();
         ++Position) {
        std::optional<TDateValueFormat>& Format = FValueFormats[Position];
        std::string& Value = FValues[Position];
        // FValues is also empty where a large value is kept as a view, so such a value is passed
        // over here too. A NULL keeps its stored text.
        if (!Format || Value.empty() || IsNullAt(Position))
            continue;
        Value = Format->Write(FDestOptions->GetDateFormatParser(), Value);
    }
}

void TFileWriter::TellLeftOutDateParts() {
    for (std::optional<TDateValueFormat>& Format : FValueFormats) {
        if (!Format)
            continue;
        const std::string Text = Format->TakeLeftOutText();
        if (!Text.empty())
            TLog::GetLogger().Log(LogLevelWarn, Text);
    }
}

// Counting waits until the row is complete because MarkNull may follow SetValue for the same
// position; only then is it known whether a flagged text was a real NULL.
void TFileWriter::CountNullTextsWrittenEmpty() {
    for (size_t At = 0; At < FNullTextPositions.size(); ++At) {
        if (!FNullTextPositions[At])
            continue;
        // Lowering the flag as it is handled keeps a second call for the same row from counting it
        // twice.
        FNullTextPositions[At] = false;
        // Where the engine marks no NULLs, a text cannot be told from a real NULL, so nothing is
        // counted.
        if (!FNullsMarked || (At < FNullPositions.size() && FNullPositions[At]))
            continue;
        if (FNullTextsWrittenEmpty.size() <= At)
            FNullTextsWrittenEmpty.resize(At + 1, 0);
        ++FNullTextsWrittenEmpty[At];
    }
}

void TFileWriter::TellNullTextsWrittenEmpty() {
    // No ClearValues follows the last row, so its texts are counted here.
    CountNullTextsWrittenEmpty();
    int64_t Total = 0;
    std::string Columns;
    const std::vector<std::string>& Names = GetColumnNames();
    for (size_t At = 0; At < FNullTextsWrittenEmpty.size(); ++At) {
        if (FNullTextsWrittenEmpty[At] == 0)
            continue;
        Total += FNullTextsWrittenEmpty[At];
        // Counts of 0, 3 and 1 for columns ID, NOTE and CODE give "NOTE 3, CODE 1" and a total of
        // 4. A position without a name is shown by its number, counted from 1.
        Columns += (Columns.empty() ? "" : ", ") +
                   (At < Names.size() ? Names[At] : std::to_string(At + 1)) + " " +
                   std::to_string(FNullTextsWrittenEmpty[At]);
    }
    FNullTextsWrittenEmpty.clear();
    if (Total > 0)
        TLog::GetLogger().Log(
            LogLevelWarn,
            std::to_string(Total) +
                " texts of the source that stand for NULL (\"null\", "
                "\"(null)\" or a column's null text; no NULL of the source) "
                "were written to " +
                FFileName + " (per column: " + Columns + "): read back, they are NULL." +
                (WritesNullAsEmpty() ? " A \"null\" is written as an empty field." : ""));
}

void TFileWriter::ClearValues() {
    // The finished row must be counted before its flags are reset below.
    CountNullTextsWrittenEmpty();
    // Clearing keeps each value's capacity, so rows after the first allocate nothing.
    const size_t Count = GetColumnNames().size();
    // The row is sized by the destination columns and not by the map, so a position no map entry
    // names stays an empty text.
    FValues.resize(Count);
    for (auto& Value : FValues)
        Value.clear();
    FValueViews.assign(Count, std::string_view());
    FIsView.assign(Count, false);
    FNullPositions.assign(Count, false);
    FNullTextPositions.assign(Count, false);
}

void TFileWriter::SetValue(int Index, const std::string& Value) {
    StoreValue(Index, Value, /*MayView=*/false);
}

void TFileWriter::SetValueView(int Index, std::string_view Value) {
    StoreValue(Index, Value, /*MayView=*/true);
}

void TFileWriter::StoreValue(int Index, std::string_view Value, bool MayView) {
    int Position = Index;
    if (!FColumnPositions.empty()) {
        // With a map of 2, -1, 0, index 0 is stored at position 2, index 1 is dropped and index 3
        // throws.
        if (Index < 0 || static_cast<size_t>(Index) >= FColumnPositions.size()) [[unlikely]]
            throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
        Position = FColumnPositions[static_cast<size_t>(Index)];
        if (Position == -1)
            return;
    }
    // This also stops a value that comes before the first ClearValues, when the row has no slots
    // yet.
    if (Position < 0 || static_cast<size_t>(Position) >= FValues.size()) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Position) + ")");
    const auto At = static_cast<size_t>(Position);
    std::string& Target = FValues[At];
    // A view stored earlier at this position must no longer hide the text stored now.
    if (At < FIsView.size())
        FIsView[At] = false;
    // Only the exact text counts, so "NULL" is stored as it is. The flag is set even if
    // ReadsBackTextsAsNull is false, because the row no longer shows that the text was there.
    if (WritesNullAsEmpty() && Value == "null") {
        Target.clear();
        if (At < FNullTextPositions.size())
            FNullTextPositions[At] = true;
    } else if (MayView && Value.size() >= ViewedValueBytes && ReadsValueViews() &&
               At < FIsView.size()) {
        // A large value is not copied: the text it views stays until the row is written.
        Target.clear();
        FValueViews[At] = Value;
        FIsView[At] = true;
    } else {
        Target.assign(Value);
    }
    // Written as it stands, such a text reads back as NULL all the same.
    if (At < FNullTextPositions.size() && !FNullTextPositions[At] && ReadsBackTextsAsNull() &&
        StandsForNull(At, Value)) [[unlikely]]
        FNullTextPositions[At] = true;
}

// The two fixed words match in exact case only, the column's own null text in any case: with a
// null text "N/A", "n/a" matches, but "Null" does not.
bool TFileWriter::StandsForNull(size_t Position, std::string_view Value) const {
    if (Value == "null" || Value == "(null)")
        return true;
    if (!FDestOptions || FDestOptions->FNullTexts.Count() == 0 || Position >= FColumnNames.size())
        return false;
    const int64_t Found = FDestOptions->FNullTexts.IndexOfName(FColumnNames[Position]);
    return Found >= 0 &&
           SameTextIgnoringCase(Value, FDestOptions->FNullTexts.ValueFromIndex(Found));
}

// The result points into FValues or into the caller's text, so it must not be kept beyond the row.
// A position outside the row gives an empty view.
std::string_view TFileWriter::ValueAt(size_t Position) const {
    if (Position < FIsView.size() && FIsView[Position])
        return FValueViews[Position];
    return Position < FValues.size() ? std::string_view(FValues[Position]) : std::string_view();
}

// Unlike StoreValue, this ignores an index outside the map or the row. A dropped column's -1 fails
// the range check below.
void TFileWriter::MarkNull(int Index) {
    int Position = Index;
    if (!FColumnPositions.empty()) {
        if (Index < 0 || static_cast<size_t>(Index) >= FColumnPositions.size())
            return;
        Position = FColumnPositions[static_cast<size_t>(Index)];
    }
    if (Position >= 0 && static_cast<size_t>(Position) < FNullPositions.size())
        FNullPositions[static_cast<size_t>(Position)] = true;
}

bool TFileWriter::IsNullAt(size_t Position) const {
    if (!FNullsMarked)
        return Position < FValues.size() && FValues[Position] == "null";
    return Position < FNullPositions.size() && FNullPositions[Position];
}

std::string TFileWriter::GetDesc() {
    return "To File: " + FFileName;
}

std::string TFileWriter::KeptAfterAbort() {
    if (FFileName.empty())
        return {};
    // The unfinished output went with the abort: what has the name now was there before. A FIFO
    // or a device got the rows as they came: nothing to say of it.
    struct stat Info {};
    // stat follows a symbolic link, so a link to a regular file is treated as that file.
    const bool Found = ::stat(FFileName.c_str(), &Info) == 0;
    if (Found && !S_ISREG(Info.st_mode))
        return {};
    if (Found)
        return "The file \"" + FFileName +
               "\" was not replaced: it holds what it held before the run.";
    return "No file \"" + FFileName + "\" was made.";
}

void TFileWriter::InitBySourceTableStruct(TTableStruct* SourceTableStruct) {
    if (!SourceTableStruct)
        return;
    FTableName = SourceTableStruct->FTableName;
    // Names that are already set win, so a later table of the run does not replace the output
    // columns.
    if (FColumnNames.empty())
        FColumnNames = SourceTableStruct->FSelectedFieldNames.Strings();
    FSourceColumns = SourceTableStruct->FSelectedFieldNames.Strings();
    // A later table of a many-to-one run places its values by the position map: each output
    // position takes the type of the column whose value goes there.
    if (!FColumnPositions.empty() && FColumnPositions.size() == FSourceColumns.size()) {
        // With a map of 2, 0, -1, source columns A, B, C and three output columns, this becomes B,
        // empty, A. The empty entry gives its position an unknown type.
        std::vector<std::string> ByPosition(FColumnNames.size());
        for (size_t Index = 0; Index < FColumnPositions.size(); ++Index) {
            const int Position = FColumnPositions[Index];
            if (Position >= 0 && static_cast<size_t>(Position) < ByPosition.size())
                ByPosition[static_cast<size_t>(Position)] = FSourceColumns[Index];
        }
        FSourceColumns = std::move(ByPosition);
    }
    FFieldTypes = SourceTableStruct->FFieldTypes;
    FFieldDBTypes = SourceTableStruct->FFieldDBTypes;
    // Each table of a run into one file writes its columns by its own types: a date format is
    // taken again for the table's types, not kept from the table the file was opened for.
    if (FDateFormatsTaken)
        PrepareDateFormats();
}

bool TFileWriter::WritesNullAsEmpty() {
    return false;
}

void TFileWriter::ForceFileFolder() {
    // FCreatedFolder changes only when a folder was made, so a repeated call that finds them all
    // there keeps the record RemoveCreatedFolders needs.
    const std::string Folder = ExtractFilePath(FFileName);
    if (!Folder.empty())
        if (std::string Created = CreateFolderPath(Folder); !Created.empty())
            FCreatedFolder = std::move(Created);
}

void TFileWriter::RemoveCreatedFolders() {
    if (FCreatedFolder.empty())
        return;
    // From the innermost up to the outermost one made; a folder that holds anything stays.
    std::string Folder = ExcludeTrailingPathDelimiter(ExtractFilePath(FFileName));
    // If FCreatedFolder is /a/b and the file is /a/b/c/x.csv, c is removed, then b, and the loop
    // ends there. rmdir fails on a folder that is not empty, which ends the climb early.
    while (Folder.size() >= FCreatedFolder.size() && ::rmdir(Folder.c_str()) == 0 &&
           Folder != FCreatedFolder)
        Folder = ExcludeTrailingPathDelimiter(ExtractFilePath(Folder));
    FCreatedFolder.clear();
}

std::vector<int> ColumnIndexesToPositions(const std::vector<std::string>& Indexes) {
    std::vector<int> Positions;
    Positions.reserve(Indexes.size());
    for (const std::string& Text : Indexes) {
        int Position = 0;
        const char* End = Text.data() + Text.size();
        // from_chars accepts "-1" but no leading space or plus sign, and reports a number too
        // large for int. For "12x" it stops before the x, which the comparison with End catches.
        const auto [Stop, Error] = std::from_chars(Text.data(), End, Position);
        if (Text.empty() || Error != std::errc() || Stop != End)
            throw EKestrova("\"" + Text + "\" is not a valid integer value");
        Positions.push_back(Position);
    }
    return Positions;
}
