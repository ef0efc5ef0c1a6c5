// The conversion item of a session: turns the option models of the item being converted into a
// ready record source and record destination, and owns the item's bad-row file writer.
#include "core/session/UConvertItem.h"

#include "core/records/UBadRowSink.h"
#include "core/model/UConvertItemSides.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/records/UDataReader.h"
#include "core/records/UDataWriter.h"
#include "core/options/dest/UDestOptions.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UTextList.h"
#include "core/records/UPartRowDataReader.h"
#include "core/options/source/USourceOptions.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cstdio>

TConvertItem::TConvertItem() : FBadFileCreator(NewBadRowSink()) {}

TConvertItem::~TConvertItem() = default;

void TConvertItem::SetOptions(bool IsMultiItem, TConvertTypeOptions& ConvertTypeOptions,
                              TSourceOptions& SourceOptions, TDestOptions& DestOptions,
                              TConvertRowsSelectOptions& RowsSelectOptions,
                              TConvertMiscOptions& MiscOptions) {
    FIsMultiItem = IsMultiItem;
    FConvertTypeOptions = &ConvertTypeOptions;
    FSourceOptions = &SourceOptions;
    FDestOptions = &DestOptions;
    FRowsSelectOptions = &RowsSelectOptions;
    FMiscOptions = &MiscOptions;
}

void TConvertItem::SetBadFileCreator(std::unique_ptr<TBadRowSink> BadFileCreator) {
    FBadFileCreator = std::move(BadFileCreator);
}

TItemSourceSide& TConvertItem::SourceSide() const {
    if (!FSourceOptions)
        throw EKestrova("TConvertItem: no item has been selected.");
    auto* Side = dynamic_cast<TItemSourceSide*>(FSourceOptions);
    if (!Side)
        throw EKestrova("TConvertItem: the source options " + ModelClassName(*FSourceOptions) +
                        " cannot run a conversion.");
    return *Side;
}

TItemDestSide& TConvertItem::DestSide() const {
    if (!FDestOptions)
        throw EKestrova("TConvertItem: no item has been selected.");
    auto* Side = dynamic_cast<TItemDestSide*>(FDestOptions);
    if (!Side)
        throw EKestrova("TConvertItem: the destination options " + ModelClassName(*FDestOptions) +
                        " cannot run a conversion.");
    return *Side;
}

static void LogStep(const std::string& Step) {
    TLog::GetLogger().Debug(Step);
}

void TConvertItem::Prepare() {
    TItemSourceSide& Source = SourceSide();
    TItemDestSide& Dest = DestSide();
    if (!FBadFileCreator)
        throw EKestrova("TConvertItem: no bad-row file writer is registered.");
    // Checked before anything is prepared, so bad settings cost no download or connection.
    if (const std::string Error = FRowsSelectOptions->Validate(); !Error.empty())
        throw EKestrova(Error);
    // The decorator of the previous item goes; its writer stays known until this item has its
    // own, so that FlushWriter still reaches it when this item fails early.
    FRowRangeReader.reset();
    FDataReader = nullptr;

    LogStep("SourceOptions.PrepareConvert");
    TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
    Source.PrepareConvert();

    LogStep("SourceOptions.DataReader");
    FDataReader = Source.GetDataReader();
    if (!FDataReader)
        throw EKestrova("TConvertItem: the source options " + ModelClassName(*FSourceOptions) +
                        " give no record source.");

    if (Dest.IsNTo1()) {
        if (Dest.IsFirstItem()) {
            LogStep("DestOptions.PrepareConvert");
            Dest.PrepareConvert();
        }
        LogStep("DestOptions.AdjustForNTo1");
        Dest.AdjustForNTo1(Source.GetSelectedColumnNames());
    } else {
        LogStep("DestOptions.PrepareConvert");
        Dest.PrepareConvert();
    }

    LogStep("DestOptions.DataWriter");
    FDataWriter = Dest.GetDataWriter();
    if (!FDataWriter)
        throw EKestrova("TConvertItem: the destination options " + ModelClassName(*FDestOptions) +
                        " give no record destination.");

    // The names a header shares with the table's columns decide which column takes a value,
    // whatever the order of either: the table names none (no DestFields), or the task chose no
    // source column (no Columns, SelectedColumnNames or map), so only the names pair them.
    FBindsByName =
        !Dest.IsNTo1() && (Dest.TakesColumnsByName() ||
                           (Dest.HasNamedColumns() && FSourceOptions->TakesColumnsAsFound));
    if (FBindsByName && Source.BindColumnsByName(FDataWriter->GetColumnNames())) {
        LogStep("SourceOptions.BindColumnsByName");
        FDataReader = Source.GetDataReader();
    }

    LogStep("ConfigDataReaderWithConvertRowsSelectOptions");
    ConfigDataReaderWithConvertRowsSelectOptions();

    if (FDataWriter->NeedInitBySourceTableStruct()) {
        LogStep("FDataWriter.InitBySourceTableStruct");
        FDataWriter->InitBySourceTableStruct(Source.GetTableStruct());
    }
    if ((FIsMultiItem || FConvertTypeOptions->DestType == "Table") &&
        FDataWriter->NeedReadSourceSample()) {
        LogStep("FDataWriter.ReadSourceSample");
        FDataWriter->SetSampleNumberColumns(Source.GetSampleNumberColumns());
        // Ten rows say little of a column: a later value may need another format.
        FDataWriter->SetColumnValues(Source.ReadColumnValues(FDataWriter->GetDetectedColumns()));
        FDataWriter->ReadSourceSample(Source.GetSampleRows());
        FDataWriter->SetColumnValues({});
    }
    LogDescriptions();
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions() {
    const TConvertRowsSelectOptions& Rows = *FRowsSelectOptions;
    if (!Rows.IsPartRows())
        return;
    const int64_t Total = FDataReader->GetRecordCount();
    // An estimated count may be smaller than what the source holds: only an exact one can prove
    // the range empty.
    if (Total > 0 && !FDataReader->IsRecordCountEstimated()) {
        // More rows skipped than the source holds is no resume point of it: another source, or a
        // slip of the key.
        if (Rows.SkipRows > Total)
            throw EKestrova("Error: Skip rows (" + std::to_string(Rows.SkipRows) +
                            ") > Total rows (" + std::to_string(Total) +
                            "): SkipRows skips more rows than the source holds.");
        // A run resumed after its source's last commit.
        if (Rows.SkipRows == Total)
            TLog::GetLogger().Info("Skip rows (" + std::to_string(Rows.SkipRows) +
                                   ") = Total rows (" + std::to_string(Total) +
                                   "): every row of the source is skipped, nothing is left to "
                                   "load.");
    }
    FRowRangeReader =
        std::make_unique<TPartRowDataReader>(FDataReader, Rows.SkipRows + 1, Rows.LoadRows);
    FDataReader = FRowRangeReader.get();
}

static std::string LineListText(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const auto& Line : Lines)
        Text += Line + "\r\n";
    return Text;
}

/// Whether a name of Source is one of Dest, letter case and outer blanks ignored.
static bool SharesAColumn(const std::vector<std::string>& Source,
                          const std::vector<std::string>& Dest) {
    for (const std::string& Name : Source)
        for (const std::string& Other : Dest)
            if (SameTextIgnoringCase(TrimControls(Name), TrimControls(Other)))
                return true;
    return false;
}

/// The names joined by ", ", cut after a few hundred characters (a page read as a file has its
/// whole first line for a name).
static std::string ShortNameList(const std::vector<std::string>& Names) {
    constexpr size_t Longest = 200;
    std::vector<std::string> Shown;
    Shown.reserve(Names.size());
    for (const std::string& Name : Names)
        // A control byte of a name (the first line of a compressed answer holds NUL bytes and line
        // breaks) would end the message there.
        Shown.push_back(EscapeBytesForMessage(Name));
    const std::string Text = TTextList(Shown).Join(", ");
    return Text.size() > Longest ? Text.substr(0, Utf8CutLength(Text, Longest)) + "..." : Text;
}

void TConvertItem::DoAfterDataReaderOpen() {
    if (!FDataReader || !FDataWriter || !FBadFileCreator)
        throw EKestrova("TConvertItem: the item has not been prepared.");
    FBadFileCreator->Init(*FDataReader);
    const int ReadColumnCount = FDataReader->GetColumnCount();
    const int WriteColumnCount = FDataWriter->GetColumnCount();
    // Every column of the source is read by its place and none of its named columns is one of the
    // destination's: a file read with a delimiter or encoding not its own, an error text in place
    // of the file or a file of something else would fill the table with values under the wrong
    // columns. A source without a header row, or whose reader names its columns itself, has no
    // names to tell, and is read by place.
    if (!IsNTo1() && FSourceOptions->HasHeader() && !FSourceOptions->NamesItsColumnsItself() &&
        ReadColumnCount > 0 &&
        SourceSide().GetSelectedColumnCount() == SourceSide().GetOriginColumnCount() &&
        !SharesAColumn(SourceSide().GetSelectedColumnNames(), FDataWriter->GetColumnNames())) {
        const std::vector<std::string>& Names = FDataWriter->GetColumnNames();
        if (WriteColumnCount > ReadColumnCount) {
            const std::string Lacked =
                static_cast<size_t>(ReadColumnCount) < Names.size()
                    ? " (for " + Names[static_cast<size_t>(ReadColumnCount)] + ")"
                    : std::string();
            throw EKestrova("The source " + FSourceOptions->GetSourceName() + " has only " +
                            std::to_string(ReadColumnCount) + " of the " +
                            std::to_string(WriteColumnCount) + " columns the destination " +
                            FDestOptions->GetItemName() +
                            " takes, and none of its columns is one of "
                            "the destination's; it lacks column " +
                            std::to_string(ReadColumnCount + 1) + Lacked + ". Check " +
                            FSourceOptions->ColumnSettingsText() + ".");
        }
        // The task names no column: the file's names are all that tells it is the task's file.
        if (WriteColumnCount == ReadColumnCount && FSourceOptions->TakesColumnsAsFound)
            throw EKestrova("The source " + FSourceOptions->GetSourceName() +
                            " shares no column with the destination " +
                            FDestOptions->GetItemName() + ": it has the columns " +
                            ShortNameList(SourceSide().GetSelectedColumnNames()) +
                            "; the destination takes " + ShortNameList(Names) + ". Check " +
                            FSourceOptions->ColumnSettingsText() + ", or select its columns.");
    }
    if (FBindsByName && FSourceOptions->HasHeader() && !FSourceOptions->NamesItsColumnsItself()) {
        // Two columns of one name for a column of the table: which value it takes cannot be
        // told, and the other would go elsewhere by its place. A folder of files refuses it too.
        if (WriteColumnCount >= ReadColumnCount)
            for (const std::string& Column : FDataWriter->GetColumnNames())
                if (const std::string Twice = FSourceOptions->NameTwiceText(Column); !Twice.empty())
                    throw EKestrova("The file " + FSourceOptions->GetSourceName() + " " + Twice +
                                    "; the destination's column " + EscapeBytesForMessage(Column) +
                                    " takes one of them. Give the columns names of their own.");
        LogColumnsReadByPlace();
    }
    if (WriteColumnCount >= ReadColumnCount) {
        SourceSide().SourceAccepted();
        return;
    }
    const TItemSourceSide& Source = SourceSide();
    TLog::GetLogger().Debug("SourceOptions.ColumnNames:" + LineListText(Source.GetColumnNames()));
    // Both sides by their columns, in the user's words: which of them is one too many shows.
    // Every column read is named in the file's order (the selection lists the ones the
    // destination's names bound first: ID, NAME, ID for a header ID,ID,NAME).
    std::vector<std::string> Read = Source.GetSelectedColumnNames();
    if (Read.size() == Source.GetColumnNames().size())
        Read = Source.GetColumnNames();
    throw EKestrova("The source " + FSourceOptions->GetSourceName() + " has " +
                    std::to_string(ReadColumnCount) + " columns" +
                    (Read.empty() ? std::string() : " (" + ShortNameList(Read) + ")") +
                    ", but the destination " + FDestOptions->GetItemName() + " takes only " +
                    std::to_string(WriteColumnCount) + " (" +
                    ShortNameList(FDataWriter->GetColumnNames()) + "). Check " +
                    FSourceOptions->ColumnSettingsText() +
                    ", or select the source's columns the destination takes.");
}

void TConvertItem::LogColumnsReadByPlace() const {
    const std::vector<std::string> Read = SourceSide().GetSelectedColumnNames();
    const std::vector<std::string>& Written = FDataWriter->GetColumnNames();
    for (size_t Place = 0; Place < Read.size() && Place < Written.size(); ++Place) {
        const std::string Name = TrimControls(Read[Place]);
        if (Name.empty() ||
            std::any_of(Written.begin(), Written.end(), [&Name](const std::string& Column) {
                return SameTextIgnoringCase(Name, TrimControls(Column));
            }))
            continue;
        TLog::GetLogger().Log(LogLevelWarn,
                              ColumnReadByPlaceText(FSourceOptions->GetSourceName(), Name,
                                                    FDestOptions->GetItemName(), Written[Place]));
    }
}

std::string ColumnReadByPlaceText(const std::string& Source, const std::string& Column,
                                  const std::string& Dest, const std::string& Into) {
    return "The source " + Source + " has a column \"" + EscapeBytesForMessage(Column) +
           "\" that names no column of the destination " + Dest +
           "; the task selects no column (Columns=), so it is read by its place, into " +
           EscapeBytesForMessage(Into) + ". Select the source's columns to map it otherwise.";
}

bool TConvertItem::NeedConvert() const {
    return DestSide().NeedConvert();
}

int64_t TConvertItem::GetErrorsToAllow() const {
    return FMiscOptions ? FMiscOptions->ErrorsToAllow : 0;
}

void TConvertItem::FlushWriter() {
    if (FDataWriter)
        FDataWriter->Flush();
}

void TConvertItem::LogDescriptions() {
    TLogger& Logger = TLog::GetLogger();
    if (FSourceOptions)
        Logger.Debug(FSourceOptions->GetDescription());
    if (FDestOptions)
        Logger.Debug(FDestOptions->GetDescription());
    if (FDataReader)
        Logger.Debug(FDataReader->GetDescription());
    if (FDataWriter)
        Logger.Debug(FDataWriter->GetDescription());
}

bool TConvertItem::IsNTo1() const {
    return DestSide().IsNTo1();
}

bool TConvertItem::IsFirstItem() const {
    return DestSide().IsFirstItem();
}

bool TConvertItem::IsLastItem() const {
    return DestSide().IsLastItem();
}

void TConvertItem::SetNTo1Opened(bool Opened) {
    DestSide().SetNTo1Opened(Opened);
}

bool TConvertItem::HoldsNTo1Destination() const {
    auto* Side = dynamic_cast<TItemDestSide*>(FDestOptions);
    if (!Side || !Side->IsNTo1() || !Side->IsNTo1Opened())
        return false;
    // A table keeps what each item committed; a file keeps nothing until it is closed.
    TDataWriter* Writer = Side->GetDataWriter();
    return Writer && Writer->GetStoredCount() < 0;
}

void TConvertItem::DropNTo1Destination() {
    if (!HoldsNTo1Destination())
        return;
    TItemDestSide& Dest = DestSide();
    Dest.SetNTo1Opened(false);
    if (TDataWriter* Writer = Dest.GetDataWriter())
        Writer->Abort();
}

void TConvertItem::CloseNTo1Destination() {
    // No item got as far as being selected: no destination was opened.
    if (!FDestOptions)
        return;
    TItemDestSide& Dest = DestSide();
    if (!Dest.IsNTo1() || !Dest.IsNTo1Opened())
        return;
    Dest.SetNTo1Opened(false);
    if (TDataWriter* Writer = Dest.GetDataWriter())
        Writer->Close();
}
