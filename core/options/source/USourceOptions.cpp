// Base of the source options of one conversion item: the column selection, a sample of the source,
// its table structure and the record source that reads it.
#include "core/options/source/USourceOptions.h"

#include "core/records/UDataReader.h"
#include "core/records/UItemSettingError.h"
#include "core/records/UPartColumnDataReader.h"
#include "core/records/URecordInterfacesInternal.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/base/ProgramFault.h"
#include "platform/ini/IniFile.h"
#include "tables/UTableStruct.h"
#include "platform/ini/IniKeyReads.h"

#include <algorithm>
#include <cstdint>
#include <new>

/// At most this many rows of a source are kept as its sample.
static constexpr int64_t SampleRowLimit = 10;

/// Sample values serve previews and the detection of dates and numbers, and stay while the item
/// runs: one past SampleValueLimit bytes keeps its start (whole characters) and an ellipsis, so
/// that a huge value is not held once more for the whole run (nor read as a number or date).
static constexpr size_t SampleValueLimit = size_t{64} << 10;

static std::string SampleValue(std::string_view Value) {
    if (Value.size() <= SampleValueLimit)
        return std::string(Value);
    size_t Cut = SampleValueLimit;
    while (Cut > 0 && (static_cast<unsigned char>(Value[Cut]) & 0xC0) == 0x80)
        --Cut;
    std::string Start(Value.substr(0, Cut));
    Start += "\xE2\x80\xA6";
    return Start;
}

static bool& SampleServesRunFlag() {
    static bool Flag = false;
    return Flag;
}

void TSourceOptions::SetSampleServesRun(bool Value) {
    SampleServesRunFlag() = Value;
}

bool TSourceOptions::SampleServesRun() {
    return SampleServesRunFlag();
}

static thread_local bool OpeningHeld = false;

TSourceOptions::TOpeningHold::TOpeningHold() : FPrevious(OpeningHeld) {
    OpeningHeld = true;
}

TSourceOptions::TOpeningHold::~TOpeningHold() {
    OpeningHeld = FPrevious;
}

TSourceOptions::TSourceOptions() = default;

TSourceOptions::~TSourceOptions() = default;

// --- The option model ----------------------------------------------------------------------------

void TSourceOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    // Both texts are built first, so a bad entry leaves the file untouched.
    std::vector<std::string> Numbers;
    std::vector<std::string> Names;
    for (size_t Position = 0; Position < Columns.size(); ++Position) {
        Numbers.push_back(std::to_string(TextToInteger(Columns[Position]) + 1));
        // A file's header may name a column with the list's own separator.
        Names.push_back(Position < SelectedColumnNames.size()
                            ? EncodeListMarks(SelectedColumnNames[Position], "|")
                            : std::string());
    }
    const std::string ColumnsText = JoinIniList(Numbers);
    const std::string NamesText = JoinIniList(Names);
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "Columns", ColumnsText);
    Ini.WriteString(SectionName, "SelectedColumnNames", NamesText);
    Ini.WriteBool(SectionName, "MapColumns", MapColumns);
    Ini.UpdateFile();
}

/// The stored keys as the session file holds them, for a message: "Columns=... and
/// SelectedColumnNames=...".
static std::string StoredKeysText(const std::vector<std::string>& Columns,
                                  const std::vector<std::string>& Names) {
    std::vector<std::string> Numbers;
    for (const auto& Entry : Columns)
        Numbers.push_back(std::to_string(TextToInteger(Entry) + 1));
    // A name may hold the list's own mark.
    std::vector<std::string> StoredNames;
    for (const std::string& Name : Names)
        StoredNames.push_back(EncodeListMarks(Name, "|"));
    return IniSettingForMessage("Columns", JoinIniList(Numbers)) + " and " +
           IniSettingForMessage("SelectedColumnNames", JoinIniList(StoredNames));
}

void TSourceOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    MapColumns = Ini.ReadBool(SectionName, "MapColumns", false);
    if (const std::string Text = Ini.ReadColumns(SectionName, "Columns"); !Text.empty()) {
        std::vector<std::string> Loaded;
        for (const auto& Number : SplitIniList(Text)) {
            try {
                Loaded.push_back(std::to_string(TextToInteger(Number) - 1));
            } catch (const EKestrova& Error) {
                throw EKestrova("Invalid setting in session file " + FileName + ", section [" +
                                SectionName + "]: " + IniSettingForMessage("Columns", Text) + ": " +
                                IniNameForMessage(Error.what()) +
                                "; give column numbers from 1, joined by |");
            }
        }
        // Assigned, not replaced: a column decorator holds this very list.
        Columns.assign(Loaded.begin(), Loaded.end());
    }
    if (const std::string Text = Ini.ReadColumns(SectionName, "SelectedColumnNames");
        !Text.empty()) {
        SelectedColumnNames.clear();
        for (const std::string& Name : SplitIniList(Text))
            SelectedColumnNames.push_back(DecodeListMarks(Name));
    }
    // The two keys are written side by side, one entry per selected column: a different count
    // is a hand edit, and which of the two is meant cannot be told from the source.
    FStoredSelectionProblem.clear();
    if (!Ini.ReadColumns(SectionName, "Columns").empty() &&
        !Ini.ReadColumns(SectionName, "SelectedColumnNames").empty() &&
        Columns.size() != SelectedColumnNames.size())
        FStoredSelectionProblem = StoredKeysText(Columns, SelectedColumnNames) +
                                  " disagree: they select " + std::to_string(Columns.size()) +
                                  " and " + std::to_string(SelectedColumnNames.size()) +
                                  " columns. Correct one of the two keys, or remove one.";
}

bool TSourceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TSourceOptions&>(Other);
    return Columns == Source.Columns && SelectedColumnNames == Source.SelectedColumnNames &&
           MapColumns == Source.MapColumns;
}

namespace {

/// Closes a record source when the sample read leaves early.
class TCloseOnExit {
public:
    explicit TCloseOnExit(TDataReader& Source) : FSource(Source) {}
    ~TCloseOnExit() {
        if (FArmed) {
            // The error that ended the read is what the caller must see.
            try {
                FSource.Close();
            } catch (const std::exception&) {
            }
        }
    }
    void CloseNow() {
        FArmed = false;
        FSource.Close();
    }
    void EndSampleNow() {
        FArmed = false;
        FSource.EndSample();
    }

private:
    TDataReader& FSource;
    bool FArmed = true;
};

} // namespace

void TSourceOptions::AfterLoad() {
    ColumnNames.clear();
    SampleRows.clear();
    SampleNumberColumns.clear();
    TableStruct().Clear();
    if (OpeningHeld) {
        DescribeColumnsUnread();
        return;
    }
    PrepareDataReader();
    TDataReader& Source = Reader();
    Source.OpenFirst();
    TCloseOnExit Closer(Source);
    const int64_t RowCount = Source.GetRecordCount();
    const int ColumnCount = Source.GetColumnCount();
    for (int ColumnIndex = 0; ColumnIndex < ColumnCount; ++ColumnIndex)
        ColumnNames.push_back(Source.GetColumnName(ColumnIndex));
    // A source that cannot tell its count (-1) is sampled up to the limit; one that holds fewer
    // records than it announced stops at its end.
    const int64_t Limit = RowCount < 0 ? SampleRowLimit : std::min(RowCount, SampleRowLimit);
    // Only the selected columns are sampled: a source passes over the values of the others
    // without holding them (a huge member of a record no column reads).
    const std::vector<int64_t> Limits = SampleColumnLimits();
    const bool Limited = !Limits.empty();
    if (Limited)
        Source.SetColumnCharLimits(Limits);
    // The sample shows a value's start: a value too long to show need not be held whole.
    Source.SetSampleValues(true);
    // A huge value is cut from the reader's own text, not from a copy of it.
    std::string Scratch;
    // Per column: 1 while every value so far is a number cell, 0 after one that is not.
    std::vector<int> NumberCells(static_cast<size_t>(ColumnCount), -1);
    const bool Serials = Source.NumbersAreSerialDays();
    for (int64_t RowIndex = 0; RowIndex < Limit && Source.HasNext(); ++RowIndex) {
        Source.Next();
        TSampleRow Row;
        Row.reserve(static_cast<size_t>(ColumnCount));
        for (int ColumnIndex = 0; ColumnIndex < ColumnCount; ++ColumnIndex) {
            Row.push_back(static_cast<size_t>(ColumnIndex) < Limits.size() &&
                                  Limits[static_cast<size_t>(ColumnIndex)] ==
                                      TDataReader::NotReadColumn
                              ? std::string()
                              : SampleValue(Source.GetValueView(ColumnIndex, Scratch)));
            int& Numbers = NumberCells[static_cast<size_t>(ColumnIndex)];
            if (!Row.back().empty() && Numbers != 0)
                Numbers = Serials && Source.IsNumberValue(ColumnIndex) ? 1 : 0;
        }
        SampleRows.push_back(std::move(Row));
    }
    for (const int Numbers : NumberCells)
        SampleNumberColumns.push_back(Numbers == 1);
    if (Limited)
        Source.SetColumnCharLimits({});
    Source.SetSampleValues(false);
    // An unattended run reads the source right after its sample, which may then give its rows
    // to the run; in the window a sample may wait long, and the source would hold the server's
    // resources all that time.
    if (SampleServesRunFlag())
        Closer.EndSampleNow();
    else
        Closer.CloseNow();
}

std::vector<TColumnValues> TSourceOptions::ReadColumnValues(const std::vector<int64_t>& Indexes) {
    // A database's values come typed: its sample says enough. A file's values are read again,
    // each with what kind of cell it is.
    if (!RereadsForColumnValues())
        return TItemSourceSide::ReadColumnValues(Indexes);
    // The record source is configured for the run already.
    TDataReader& Source = Reader();
    Source.OpenFirst();
    TCloseOnExit Closer(Source);
    const int ColumnCount = Source.GetColumnCount();
    // Only the asked columns are read: the others are passed over without their values held.
    std::vector<int64_t> Limits(static_cast<size_t>(std::max(ColumnCount, 0)),
                                TDataReader::NotReadColumn);
    std::vector<TColumnValues> Columns;
    for (const int64_t Index : Indexes) {
        Columns.emplace_back().Index = Index;
        if (Index >= 0 && Index < ColumnCount)
            Limits[static_cast<size_t>(Index)] = -1;
    }
    Source.SetColumnCharLimits(Limits);
    std::string Scratch;
    const bool Serials = Source.NumbersAreSerialDays();
    for (int64_t Row = 0; Row < ProposalRowLimit && Source.HasNext(); ++Row) {
        Source.Next();
        for (TColumnValues& Column : Columns) {
            if (Column.Index < 0 || Column.Index >= ColumnCount)
                continue;
            const int Index = static_cast<int>(Column.Index);
            Column.Values.push_back(SampleValue(Source.GetValueView(Index, Scratch)));
            const bool Number = Serials && Source.IsNumberValue(Index);
            Column.NumberCells.push_back(Number);
            Column.DateCells.push_back(!Number && Source.IsDateValue(Index));
        }
    }
    Source.SetColumnCharLimits({});
    Closer.CloseNow();
    return Columns;
}

std::vector<int64_t> TSourceOptions::SampleColumnLimits() const {
    // The stored selection, by name where names are stored; none: every column is read.
    std::vector<int64_t> Limits(ColumnNames.size(), TDataReader::NotReadColumn);
    bool Any = false;
    if (HasHeader() && !SelectedColumnNames.empty()) {
        for (const std::string& Name : SelectedColumnNames) {
            const int Index = IndexOfColumnName(Name);
            if (Index >= 0) {
                Limits[static_cast<size_t>(Index)] = -1;
                Any = true;
            }
        }
    } else {
        for (const std::string& Entry : Columns) {
            const int64_t Index = TextToInteger(Entry);
            if (Index >= 0 && Index < static_cast<int64_t>(Limits.size())) {
                Limits[static_cast<size_t>(Index)] = -1;
                Any = true;
            }
        }
    }
    if (!Any || std::find(Limits.begin(), Limits.end(), TDataReader::NotReadColumn) == Limits.end())
        Limits.clear();
    return Limits;
}

void TSourceOptions::LoadSample() {
    try {
        AfterLoad();
    } catch (const EItemSettingError& Error) {
        TLog::GetLogger().Debug(std::string("The source's sample is not read: ") + Error.what());
    } catch (const std::bad_alloc& Error) {
        throw EProgramFault(OutOfMemoryText(Error, "reading the sample of " + GetSourceName()));
    }
}

std::string TSourceOptions::GetDescription() const {
    return TDataConvertModel::GetDescription() + "\r\n" + "Source:" + GetSourceName();
}

// --- Kind operations -----------------------------------------------------------------------------

std::unique_ptr<TTableStruct> TSourceOptions::CreateTableStruct() const {
    return std::make_unique<TTableStruct>();
}

TDataReader* TSourceOptions::DataReader() {
    TDataReader& Source = Reader();
    if (IsWholeSourceSelected()) {
        FPartColumnReader.reset();
        return &Source;
    }
    SelectColumnsByName();
    FPartColumnReader = std::make_unique<TPartColumnDataReader>(&Source, Columns);
    return FPartColumnReader.get();
}

bool TSourceOptions::IsWholeSourceSelected() const {
    if (HasHeader() && !SelectedColumnNames.empty()) {
        // Each name in its own place: a place no source column takes (a table column that no
        // name of the file names) is empty, and the columns after it move one on.
        if (ColumnNames.size() != SelectedColumnNames.size())
            return false;
        for (size_t Position = 0; Position < ColumnNames.size(); ++Position)
            if (ColumnNames[Position] != SelectedColumnNames[Position] &&
                TrimControls(ColumnNames[Position]) != TrimControls(SelectedColumnNames[Position]))
                return false;
        return true;
    }
    // Without names the indexes decide, and only every column in source order is the source
    // itself: the same count in another order still needs the decorator.
    if (Columns.size() != ColumnNames.size())
        return false;
    for (size_t Position = 0; Position < Columns.size(); ++Position)
        if (TextToInteger(Columns[Position]) != static_cast<int64_t>(Position))
            return false;
    return true;
}

void TSourceOptions::CreateDataReader() {}

void TSourceOptions::ConfigDataReader() {}

void TSourceOptions::PrepareDataReader() {
    ConfigDataReader();
}

void TSourceOptions::UpdateTableStruct() {
    TableStruct().SetSelectedFieldNames(SelectedColumnNames);
}

std::vector<std::string> TSourceOptions::GetSelectedColumnNames() const {
    // The names bind the destination's fields, also those this file lacks.
    if (ReadsSelectionByName && SelectedColumnNames.size() == Columns.size())
        return SelectedColumnNames;
    std::vector<std::string> Names;
    Names.reserve(Columns.size());
    for (const auto& Entry : Columns) {
        const int64_t Index = TextToInteger(Entry);
        const bool IsKnown = Index >= 0 && Index < static_cast<int64_t>(ColumnNames.size());
        Names.push_back(IsKnown ? ColumnNames[static_cast<size_t>(Index)] : std::string());
    }
    return Names;
}

void TSourceOptions::CheckSelectedColumns() {
    if (ReadsSelectionByName)
        return;
    const int64_t LastIndex = static_cast<int64_t>(ColumnNames.size()) - 1;
    for (const auto& Entry : Columns) {
        const int64_t Index = TextToInteger(Entry);
        if (Index < 0 || Index > LastIndex) {
            Columns.clear();
            return;
        }
    }
}

bool TSourceOptions::HasHeader() const {
    return true;
}

void TSourceOptions::BeforePrepareConvert() {}

int TSourceOptions::IndexOfColumnName(const std::string& Name) const {
    for (size_t Index = 0; Index < ColumnNames.size(); ++Index)
        if (SameTextIgnoringCase(ColumnNames[Index], Name))
            return static_cast<int>(Index);
    return -1;
}

std::string TSourceOptions::NameTwiceText(const std::string& Name) const {
    const std::string Wanted = TrimControls(Name);
    if (Wanted.empty())
        return {};
    std::vector<size_t> Found;
    for (size_t Index = 0; Index < ColumnNames.size(); ++Index)
        if (SameTextIgnoringCase(TrimControls(ColumnNames[Index]), Wanted))
            Found.push_back(Index + 1);
    if (Found.size() < 2)
        return {};
    return "has the column " + IniNameForMessage(Wanted) + " twice (columns " +
           std::to_string(Found[0]) + " and " + std::to_string(Found[1]) + ")";
}

void TSourceOptions::InitTableStructFromSample() {
    UpdateTableStruct();
}

void TSourceOptions::ProposeFieldTypesFromRows() {
    ProposalRowCount = -1;
    ProposalReadWholeSource = false;
    TTableStruct& Struct = TableStruct();
    PrepareDataReader();
    TDataReader& Source = Reader();
    Source.OpenFirst();
    TCloseOnExit Closer(Source);
    const int ColumnCount = Source.GetColumnCount();
    TFieldTypeProposal Proposal(Struct.GetDateFormatParser(), static_cast<size_t>(ColumnCount));
    // Rows are looked at one by one and dropped: a long file costs time up to the limit, never
    // memory.
    while (Proposal.RowCount() < ProposalRowLimit && Source.HasNext()) {
        Source.Next();
        for (int ColumnIndex = 0; ColumnIndex < ColumnCount; ++ColumnIndex)
            Proposal.AddValue(static_cast<size_t>(ColumnIndex), Source.GetValue(ColumnIndex));
        Proposal.EndRow();
    }
    const bool Whole = !Source.HasNext();
    Closer.CloseNow();
    Struct.ReadFieldTypes(Proposal);
    ProposalRowCount = Proposal.RowCount();
    ProposalReadWholeSource = Whole;
}

void TSourceOptions::SetItem(const std::string& Name) {}

void TSourceOptions::SetParam(const std::string& Name, const std::string& Value) {}

std::string TSourceOptions::GetParam(const std::string& Name) const {
    return std::string();
}

// --- Run and wizard operations -------------------------------------------------------------------

void TSourceOptions::PrepareConvert() {
    BeforePrepareConvert();
    AfterLoad();
    CheckColumnsPresent();
    if (ByNameOnly())
        SelectColumnsByName();
    CheckStoredSelection();
    CheckSelectedColumns();
    TakesColumnsAsFound = Columns.empty() && SelectedColumnNames.empty();
    // Names without numbers pick their columns, in their order: every column read in its own
    // place would put the values under the wrong names.
    if (Columns.empty() && !SelectedColumnNames.empty() && HasHeader() && !FSetItem &&
        !ReadsSelectionByName)
        SelectColumnsByName();
    if (Columns.empty())
        SelectAllColumns();
    UpdateTableStruct();
    ConfigDataReader();
}

bool TSourceOptions::BindColumnsByName(const std::vector<std::string>& Dest) {
    if (!HasHeader() || FSetItem || ReadsSelectionByName || Columns.empty())
        return false;
    const std::vector<std::string> Names = GetSelectedColumnNames();
    // Per place of the destination, the position in the selection that goes there; -1: none.
    std::vector<int64_t> Places(Dest.size(), -1);
    std::vector<size_t> Others;
    bool Met = false;
    for (size_t Position = 0; Position < Names.size(); ++Position) {
        const std::string Name = TrimControls(Names[Position]);
        size_t Place = 0;
        while (Place < Dest.size() && (Places[Place] >= 0 || Name.empty() ||
                                       !SameTextIgnoringCase(TrimControls(Dest[Place]), Name)))
            ++Place;
        if (Place < Dest.size()) {
            Places[Place] = static_cast<int64_t>(Position);
            Met = true;
        } else {
            Others.push_back(Position);
        }
    }
    if (!Met)
        return false;
    // A column no name places keeps its turn among the places left, as it was read before.
    size_t Next = 0;
    for (int64_t& Place : Places)
        if (Place < 0 && Next < Others.size())
            Place = static_cast<int64_t>(Others[Next++]);
    while (!Places.empty() && Places.back() < 0)
        Places.pop_back();
    for (; Next < Others.size(); ++Next)
        Places.push_back(static_cast<int64_t>(Others[Next]));
    bool Same = Places.size() == Columns.size();
    for (size_t Place = 0; Same && Place < Places.size(); ++Place)
        Same = Places[Place] == static_cast<int64_t>(Place);
    if (Same)
        return false;
    const std::vector<std::string> Numbers = Columns;
    Columns.clear();
    SelectedColumnNames.clear();
    for (const int64_t Position : Places) {
        Columns.push_back(Position < 0 ? "-1" : Numbers[static_cast<size_t>(Position)]);
        SelectedColumnNames.push_back(Position < 0 ? std::string()
                                                   : Names[static_cast<size_t>(Position)]);
    }
    UpdateTableStruct();
    return true;
}

bool TSourceOptions::IsColumnSelected(int ColumnIndex) const {
    return IndexOfSelectedColumn(ColumnIndex) >= 0;
}

int TSourceOptions::IndexOfSelectedColumn(int ColumnIndex) const {
    const auto Found = std::find(Columns.begin(), Columns.end(), std::to_string(ColumnIndex));
    return Found == Columns.end() ? -1 : static_cast<int>(Found - Columns.begin());
}

void TSourceOptions::ClearSelectedColumns() {
    FStoredSelectionProblem.clear();
    Columns.clear();
    SelectedColumnNames.clear();
}

void TSourceOptions::AddSelectedColumn(int ColumnIndex, const std::string& Name) {
    Columns.push_back(std::to_string(ColumnIndex));
    SelectedColumnNames.push_back(Name);
}

TTextList TSourceOptions::GetFieldTypeList() const {
    return TableStruct().GetFieldTypeNames();
}

void TSourceOptions::SelectAllColumns() {
    Columns.clear();
    for (size_t Index = 0; Index < ColumnNames.size(); ++Index)
        Columns.push_back(std::to_string(Index));
    SelectedColumnNames = ColumnNames;
}

void TSourceOptions::CheckStoredSelection() const {
    if (FSetItem || Columns.empty() || ColumnNames.empty())
        return;
    std::vector<std::string> Numbers;
    std::vector<int64_t> ByNumber;
    for (const auto& Entry : Columns) {
        ByNumber.push_back(TextToInteger(Entry));
        Numbers.push_back(std::to_string(ByNumber.back() + 1));
    }
    const std::string ColumnsText = "Columns=" + JoinIniList(Numbers);
    // A number that picks no column makes every column read (the file may have lost one since
    // the session was saved): the user is told which number it is, not only what the
    // destination takes.
    for (const int64_t Index : ByNumber)
        if (Index < 0 || Index >= static_cast<int64_t>(ColumnNames.size())) {
            TLog::GetLogger().Log(LogLevelWarn, ColumnsText + ": the source " + GetSourceName() +
                                                    " has " + std::to_string(ColumnNames.size()) +
                                                    " columns; there is no column " +
                                                    std::to_string(Index + 1) +
                                                    ", so every column is read.");
            return;
        }
    // Without a header, every column in order is read as it stands, whatever the names say.
    if (SelectedColumnNames.empty() || (!HasHeader() && IsWholeSourceSelected()))
        return;
    // The names decide which columns are read, so each must name the column its number picks:
    // a number they contradict would be ignored unseen, and two columns could trade places.
    // Which of the two keys is right cannot be told.
    // The names as the session file holds them: a name may hold the list's own mark.
    std::vector<std::string> StoredNames;
    for (const std::string& Name : SelectedColumnNames)
        StoredNames.push_back(EncodeListMarks(Name, "|"));
    const std::string BothText =
        ColumnsText + " and " +
        IniSettingForMessage("SelectedColumnNames", JoinIniList(StoredNames)) + " disagree";
    if (SelectedColumnNames.size() != Columns.size())
        throw EItemSettingError(BothText + ": they select " + std::to_string(Columns.size()) +
                                " and " + std::to_string(SelectedColumnNames.size()) +
                                " columns. Correct one of the two keys, or remove one.");
    for (size_t Position = 0; Position < Columns.size(); ++Position)
        if (!NamesColumn(SelectedColumnNames[Position], ByNumber[Position]))
            throw EItemSettingError(
                BothText + ": column " + Numbers[Position] + " of the source " + GetSourceName() +
                " is \"" + ColumnNames[static_cast<size_t>(ByNumber[Position])] + "\", not \"" +
                IniNameForMessage(SelectedColumnNames[Position]) +
                "\". Correct one of the two keys, or remove one.");
}

/// The names joined by ", ", cut after a few hundred characters (a file read with the wrong
/// delimiter or encoding has one column of its whole first line).
static std::string ColumnListText(const std::vector<std::string>& Names) {
    constexpr size_t Longest = 200;
    std::string Text;
    for (const std::string& Name : Names) {
        if (!Text.empty())
            Text += ", ";
        Text += "\"" + Name + "\"";
        if (Text.size() > Longest)
            return Text.substr(0, Longest) + "...";
    }
    return Text;
}

void TSourceOptions::CheckColumnsPresent() const {
    // The items of a set are checked by the set, against the names.
    if (FSetItem || ReadsSelectionByName || ColumnNames.empty())
        return;
    const std::string Has = "; it has " + std::to_string(ColumnNames.size()) +
                            (ColumnNames.size() == 1 ? " column: " : " columns: ") +
                            ColumnListText(ColumnNames) + ". Check " + ColumnSettingsText() +
                            ", or select its columns again.";
    if (!Columns.empty() && !ByNameOnly()) {
        std::vector<std::string> Numbers;
        for (const auto& Entry : Columns)
            Numbers.push_back(std::to_string(TextToInteger(Entry) + 1));
        for (size_t Position = 0; Position < Columns.size(); ++Position) {
            // A number below the first column is a setting of its own (every column is read).
            if (TextToInteger(Columns[Position]) < static_cast<int64_t>(ColumnNames.size()))
                continue;
            const std::string Named =
                Position < SelectedColumnNames.size() && !SelectedColumnNames[Position].empty()
                    ? " (\"" + IniNameForMessage(SelectedColumnNames[Position]) + "\")"
                    : std::string();
            throw EItemSettingError("Columns=" + JoinIniList(Numbers) + ": the source " +
                                    GetSourceName() + " has no column " + Numbers[Position] +
                                    Named + " that the task reads" + Has);
        }
        return;
    }
    // A column the reader did not find is never read, whatever kind of records the source holds:
    // its values would all load as empty ones.
    if (!HasHeader())
        return;
    std::vector<std::string> StoredNames;
    for (const std::string& Name : SelectedColumnNames)
        StoredNames.push_back(EncodeListMarks(Name, "|"));
    for (const std::string& Name : SelectedColumnNames) {
        if (const std::string Twice = NameTwiceText(Name); !Twice.empty())
            throw EItemSettingError(
                IniSettingForMessage("SelectedColumnNames", JoinIniList(StoredNames)) +
                ": the source " + GetSourceName() + " " + Twice +
                "; a name picks one column. Give the columns names of their own, or select "
                "them by Columns.");
        bool Found = false;
        for (size_t Index = 0; Index < ColumnNames.size() && !Found; ++Index)
            Found = NamesColumn(Name, static_cast<int64_t>(Index));
        if (!Found)
            throw EItemSettingError(
                IniSettingForMessage("SelectedColumnNames", JoinIniList(StoredNames)) +
                ": the source " + GetSourceName() + " has no column \"" + IniNameForMessage(Name) +
                "\" that the task reads" + Has);
    }
}

bool TSourceOptions::ByNameOnly() const {
    return SelectsColumnsByName() && HasHeader() && !SelectedColumnNames.empty() && !FSetItem &&
           !ReadsSelectionByName;
}

bool TSourceOptions::NamesColumn(const std::string& Name, int64_t Index) const {
    if (Index < 0 || Index >= static_cast<int64_t>(ColumnNames.size()))
        return false;
    const std::string Wanted = TrimControls(Name);
    return SameTextIgnoringCase(TrimControls(ColumnNames[static_cast<size_t>(Index)]), Wanted) ||
           IndexOfColumnName(Wanted) == Index;
}

void TSourceOptions::SelectColumnsByName() {
    if (SelectedColumnNames.empty())
        return;
    const std::vector<std::string> Numbers(Columns.begin(), Columns.end());
    Columns.clear();
    for (size_t Position = 0; Position < SelectedColumnNames.size(); ++Position) {
        const std::string& Name = SelectedColumnNames[Position];
        // A number that picks a column of that name stays: of two columns named alike, it is
        // the one chosen.
        if (Position < Numbers.size()) {
            const int64_t Index = TextToInteger(Numbers[Position]);
            // A place no column takes (BindColumnsByName) stays empty.
            if (Index < 0 && Name.empty()) {
                Columns.push_back("-1");
                continue;
            }
            if (NamesColumn(Name, Index)) {
                Columns.push_back(std::to_string(Index));
                continue;
            }
        }
        Columns.push_back(std::to_string(IndexOfColumnName(Name)));
    }
}

TTableStruct& TSourceOptions::TableStruct() const {
    if (!FTableStruct)
        FTableStruct = CreateTableStruct();
    return *FTableStruct;
}

TDataReader& TSourceOptions::Reader() {
    if (!FDataReader)
        CreateDataReader();
    if (!FDataReader)
        throw EKestrova(ModelClassName(*this) + " has no record source.");
    return *FDataReader;
}

void TSourceOptions::SetDataReader(std::unique_ptr<TDataReader> Reader) {
    FPartColumnReader.reset();
    FDataReader = std::move(Reader);
}
