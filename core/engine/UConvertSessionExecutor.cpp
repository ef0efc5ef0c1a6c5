// Runs a conversion session: its items in turn, each prepared by the session and converted by the
// record loop, with a line for every step and a summary of the items.
#include "core/engine/UConvertSessionExecutor.h"

#include "support/UStrUtils.h"
#include "core/engine/UBatchOutputer.h"
#include "core/session/UConvertItem.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/engine/UConvertOutputer.h"
#include "core/session/UConvertSession.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/model/UDataConvertModel.h"
#include "core/engine/UGridDataConverter.h"
#include "core/engine/UIterativeConverter.h"
#include "core/options/sets/UItemMapOptions.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "support/USysInfo.h"
#include "support/UTextList.h"
#include "core/ports/UUIAgent.h"
#include "platform/base/Error.h"
#include "platform/db/DbError.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/base/ProgramFault.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

/// While it lives, the internal logger's error lines (a file not moved, a table emptied before
/// its load failed), warnings (what a workbook reader or writer noted) and notes (the date format
/// detected for a column) also reach the run's own output, which the user reads.
class TErrorsToOutput : public TLogAppender {
public:
    explicit TErrorsToOutput(std::function<void(const std::string&)> Write)
        : FWrite(std::move(Write)) {
        Level = LogLevelInfo;
        TLog::GetLogger().AddAppender(this);
    }
    ~TErrorsToOutput() override { TLog::GetLogger().RemoveAppender(this); }
    TErrorsToOutput(const TErrorsToOutput&) = delete;
    TErrorsToOutput& operator=(const TErrorsToOutput&) = delete;

    void Append(const std::string& Line) override {
        std::string Text = Line;
        while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
            Text.pop_back();
        FWrite(Text);
    }

private:
    std::function<void(const std::string&)> FWrite;
};

/// While it lives, the internal logger's error lines are handed to Keep, without their prefix.
class TErrorsKept : public TLogAppender {
public:
    explicit TErrorsKept(std::function<void(const std::string&)> Keep) : FKeep(std::move(Keep)) {
        Level = LogLevelError;
        TLog::GetLogger().AddAppender(this);
    }
    ~TErrorsKept() override { TLog::GetLogger().RemoveAppender(this); }
    TErrorsKept(const TErrorsKept&) = delete;
    TErrorsKept& operator=(const TErrorsKept&) = delete;

    void Append(const std::string& Line) override {
        std::string Text = Line;
        for (const char* Prefix : {"[error]\t", "[fatal]\t"})
            if (Text.rfind(Prefix, 0) == 0)
                Text.erase(0, std::string(Prefix).size());
        while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
            Text.pop_back();
        FKeep(Text);
    }

private:
    std::function<void(const std::string&)> FKeep;
};

/// How many reasons a run keeps, and how long each may be: the user reads them in a box.
constexpr size_t MaxFailureReasons = 5;
constexpr size_t MaxFailureReasonBytes = 400;

} // namespace

TConvertSessionExecutor::TConvertSessionExecutor()
    : FConverter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* Session) {
    auto* ConvertSession = dynamic_cast<TConvertSession*>(Session);
    if (Session && !ConvertSession)
        throw EProgramFault(
            "TConvertSessionExecutor.SetSession: the session is no conversion session.");
    TSessionExecutor::SetSession(Session);
    FConvertSession = ConvertSession;
    FConverter->SetConvertItem(ConvertSession ? &ConvertSession->GetConvertItem() : nullptr);
}

void TConvertSessionExecutor::WriteLine(const std::string& Text) {
    if (FOutputer)
        FOutputer->WriteLine(Text);
}

void TConvertSessionExecutor::Output(const std::string& Text) {
    WriteLine(Text);
    TLog::GetLogger().Debug(Text);
}

// ---- Run ----------------------------------------------------------------------------------------

// In a windowed run the last session run is kept as "recent." plus the session's extension.
void TConvertSessionExecutor::DumpSession() {
    TLogger& Logger = TLog::GetLogger();
    std::string FileName = "recent." + FConvertSession->GetDefaultExt();
    try {
        FileName = EnsureProductDataFolder() + FileName;
        std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
        if (!File)
            throw EInOutError("the file cannot be created");
    } catch (const std::exception& Error) {
        Logger.Debug("Cannot create template session file \"" + FileName + "\": " + Error.what());
        return;
    }
    try {
        FConvertSession->SaveModels(FileName);
        std::ifstream File(FileName, std::ios::binary);
        std::ostringstream Text;
        Text << File.rdbuf();
        Logger.Debug(Text.str());
    } catch (const std::exception& Error) {
        Logger.Debug(std::string("Cannot dump session file: ") + Error.what());
    }
}

bool TConvertSessionExecutor::Execute() {
    if (!FConvertSession)
        throw EProgramFault("TConvertSessionExecutor.Execute: no session is set.");
    if (IsWindowedRun())
        DumpSession();
    // A stop of the user's ends this run only: the next one, and the window's own work against
    // the database afterwards, start without it.
    struct TEndUserStop {
        bool& Executing;
        explicit TEndUserStop(bool& Flag) : Executing(Flag) {
            Clear();
            Executing = true;
        }
        ~TEndUserStop() {
            Executing = false;
            Clear();
        }
        static void Clear() {
            int Stop = UserStopSignal;
            RunStopSignal().compare_exchange_strong(Stop, 0);
        }
    } EndUserStop(FExecuting);
    bool Result = false;
    FRunCompleted = false;
    FSucceededItems = 0;
    FAfterRunFailed = false;
    FProgramFault = false;
    FStopSignal = 0;
    FFailureReasons.clear();
    // What the box at the end tells of is this run's: errors logged before it (a refusal elsewhere
    // in the window) are not.
    GetUIAgent().ForgetErrors();
    // The errors of the run are its reasons, in the order they came.
    TErrorsKept KeptErrors([this](const std::string& Line) { AddFailureReason(Line); });
    try {
        FItemCount = FConvertSession->GetItemCount();
        if (FBatchOutputer) {
            FBatchOutputer->Start();
            FBatchOutputer->SetItemCount(FItemCount);
        }
        FConvertOutputer = dynamic_cast<TConvertOutputer*>(FOutputer);
        if (FOutputer) {
            if (IsWindowedRun())
                FOutputer->SetLogFileName(FConvertSession->GetMiscOptions().LogFile);
            FOutputer->Clear();
            FOutputer->WriteLine("Converting...");
            FOutputer->AttachStatus(FConverter->GetStatus());
        }
        if (FItemCount == 0) {
            // Nothing to do is not a success: the run was meant to convert something.
            const TSourceSetOptions& Set = FConvertSession->GetSourceSetOptions();
            for (const auto& Entry : Set.GetSkippedEntries())
                Output("Skipped " + Entry);
            // The keys that chose no item are those of the session's file and section.
            const std::string& FileName = FConvertSession->GetFileName();
            const std::string Text =
                (FileName.empty() ? std::string()
                                  : "Nothing to convert in session file " + FileName +
                                        ", section [" + FConvertSession->GetSectionName() + "]: ") +
                Set.GetNoItemText() + " Nothing was converted.";
            WriteLine("[error]\t" + Text);
            TLog::GetLogger().Error(Text);
        } else {
            ConvertAll();
            // The writer may still hold rows of the last item.
            FConvertSession->GetConvertItem().FlushWriter();
            Result = true;
        }
        FRunCompleted = Result;
    } catch (const std::exception& Error) {
        FProgramFault = FProgramFault || IsProgramFault(Error);
        TLog::GetLogger().Error(std::string("The run of the session failed: ") + Error.what());
        try {
            WriteLine(Error.what());
        } catch (const std::exception& OutputError) {
            TLog::GetLogger().Error(OutputError.what());
        }
    }
    std::string Reasons;
    for (const std::string& Reason : FFailureReasons)
        Reasons += "\r\n" + Reason;
    if (FOutputer) {
        try {
            FOutputer->EndRun(HasFailed(), FFailureReasons.empty() ? "" : FFailureReasons.front());
        } catch (const std::exception& Error) {
            TLog::GetLogger().Debug(Error.what());
        }
    }
    // The box follows how the run ended, and says why. A stop, a refused row, file or setting and
    // a server's error are the user's to deal with: the error report is for faults of the program.
    const std::string Why = Reasons.empty() ? std::string() : "\r\n" + Reasons;
    // The user's own stop is no failure to be told of in a box: the page says it stopped.
    const bool StoppedByUser =
        FStopSignal == UserStopSignal || RunStopSignal().load() == UserStopSignal;
    if (FProgramFault)
        GetUIAgent().ReportIfErrors("Convert Has Exception." + Why);
    else if (HasFailed() && !StoppedByUser)
        GetUIAgent().ShowRunErrors("The run did not succeed." + Why);
    else
        GetUIAgent().ForgetErrors();
    return Result;
}

bool TConvertSessionExecutor::HasFailed() const {
    return !FRunCompleted || FSucceededItems < FItemCount || FStopSignal != 0 || FAfterRunFailed;
}

void TConvertSessionExecutor::AddFailureReason(const std::string& Reason) {
    if (Reason.empty() || FFailureReasons.size() >= MaxFailureReasons)
        return;
    std::string Text = Reason;
    if (Text.size() > MaxFailureReasonBytes)
        Text = Text.substr(0, Utf8CutLength(Text, MaxFailureReasonBytes)) + "...";
    if (std::find(FFailureReasons.begin(), FFailureReasons.end(), Text) == FFailureReasons.end())
        FFailureReasons.push_back(std::move(Text));
}

void TConvertSessionExecutor::Stop() {
    FStopped = true;
    // Told as a signal's stop is: what the item loaded, and what a replaced table now holds.
    int None = 0;
    if (FExecuting)
        RunStopSignal().compare_exchange_strong(None, UserStopSignal);
    FConverter->Stop();
    WriteLine("Stopped");
}

// ---- Items --------------------------------------------------------------------------------------

void TConvertSessionExecutor::ConvertAll() {
    TConvertSession& Session = *FConvertSession;
    TGridDataConverter& Converter = *FConverter;
    const std::string ItemsName = GetSetItemsName(Session.GetConvertTypeOptions().SourceType);
    FTotalRecords = 0;
    FRowsRead = 0;
    FRowsRejected = 0;
    int32_t ConvertedItems = 0;
    std::vector<std::string> FailedItems;
    std::vector<std::string> SucceededItems;

    FConnectionLost = false;
    FChangeUnknown = false;
    FStopSignal = 0;
    // The rows of the items converted, for the stop line: it gives the counts in every phase.
    int64_t RowsRead = 0;
    int64_t RowsRejected = 0;
    int64_t RowsUncertain = 0;
    int32_t NotRunItems = 0;
    int32_t NotPreparedItems = 0;
    // Items that were stopped, rejected rows or wrote values otherwise than they were given.
    std::vector<std::string> PartlyItems;
    // A many-to-one file takes its place only once it is complete: until then the rows that went
    // into it, and the items that wrote them, are held. A file dropped unfinished (a stop, a lost
    // connection, a failed close) holds none of them: they are not loaded, and those items failed.
    TConvertItem& Item = Session.GetConvertItem();
    int64_t HeldRows = 0;
    std::vector<std::string> HeldItems;
    const auto DropHeld = [&] {
        if (HeldItems.empty())
            return;
        FTotalRecords -= HeldRows;
        // Listed before the item that dropped the file, in the order they ran.
        std::vector<std::string> NowFailed;
        for (const std::string& Name : HeldItems) {
            std::erase(SucceededItems, Name);
            std::erase(PartlyItems, Name);
            if (std::find(FailedItems.begin(), FailedItems.end(), Name) == FailedItems.end())
                NowFailed.push_back(Name);
        }
        FailedItems.insert(FailedItems.begin(), NowFailed.begin(), NowFailed.end());
        Output("The destination was dropped unfinished: the " + std::to_string(HeldRows) +
               " rows written into it are in no file.");
        HeldRows = 0;
        HeldItems.clear();
    };
    // After each converted item: its rows join the held ones, are put in place with them by the
    // last item, or are dropped with them.
    const auto SettleHeld = [&](const std::string& Name, int64_t Rows, bool Completed) {
        if (!Item.IsNTo1())
            return;
        if (Item.HoldsNTo1Destination()) {
            HeldRows += Rows;
            HeldItems.push_back(Name);
        } else if (Completed) {
            HeldRows = 0;
            HeldItems.clear();
        } else {
            DropHeld();
        }
    };
    // The stop line of a run of one item is the item's own with the run's total: the same counts
    // are not told twice.
    std::string ItemStopText;
    const auto TellOutcome = [&] {
        const std::string& Text = Converter.GetOutcomeText();
        if (FItemCount == 1 && Converter.GetStopSignal() != 0)
            ItemStopText = Text;
        else if (!Text.empty())
            Output(Text);
    };
    Output("Start Convert");
    for (const auto& Entry : Session.GetSourceSetOptions().GetSkippedEntries())
        Output("Skipped " + Entry);
    for (int32_t ItemIndex = 0; ItemIndex < FItemCount; ++ItemIndex) {
        if (const int Signal = RunStopSignal().load(); Signal != 0)
            FStopSignal = Signal;
        // Without the connection every later item would fail the same way.
        if (FStopped || FStopSignal != 0 || FConnectionLost) {
            NotRunItems = FItemCount - ItemIndex;
            break;
        }
        ++ConvertedItems;
        std::string ItemName;
        // Nothing of the item before may be reported for this one.
        Converter.ClearStatus();
        try {
            // What preparing notes (a file name taken by an earlier item) is for the user too.
            TErrorsToOutput Notes([this](const std::string& Line) { WriteLine(Line); });
            Session.PrepareItem(ItemIndex);
            ItemName = Session.GetSourceSetOptions().GetSourceOptions().GetSourceName();
        } catch (const std::exception& Error) {
            // The source options may still describe the item before: the name comes from the
            // item list.
            try {
                ItemName = Session.GetItemMapOptions().GetRunItemName(ItemIndex);
            } catch (const std::exception& NameError) {
                TLog::GetLogger().Debug(NameError.what());
            }
            ReportItemException(Error, ItemText(ItemIndex, ItemName) + " could not be prepared");
            // A stop that ended the preparing ends the run as one that ended a conversion does.
            if (const int Signal = StopThatEnded(Error); Signal != 0)
                FStopSignal = Signal;
            if (ItemName.empty())
                ItemName = "Item " + std::to_string(ItemIndex + 1);
            FailedItems.push_back(ItemName);
            ++NotPreparedItems;
            continue;
        }
        bool Converted = false;
        try {
            TErrorsToOutput Errors([this](const std::string& Line) { WriteLine(Line); });
            if (Session.GetConvertItem().NeedConvert()) {
                Converted = true;
                Converter.Execute();
            }
        } catch (const std::exception& Error) {
            const std::string Reason =
                Converter.GetCurrentStep().empty() ? Error.what() : Converter.GetCurrentStep();
            char Line[512];
            std::snprintf(Line, sizeof Line, "MaybeExceptReason: %s , DataIndex: %lld. ",
                          Reason.c_str(), static_cast<long long>(Converter.GetRecordCounter()));
            TLog::GetLogger().Debug(Line);
            if (Converter.GetStopSignal() != 0 && StopThatEnded(Error) != 0) {
                // The statement the stop cancelled (the server's ORA-01013) or the wait it gave
                // up is the stop itself: its line below says it, and no failure is told beside.
                if (const std::string Place = StopPlace(Error); !Place.empty())
                    TLog::GetLogger().Info(Place);
                else
                    TLog::GetLogger().Debug(ItemText(ItemIndex, ItemName) +
                                            " was stopped: " + Error.what());
                try {
                    ReportItem("Failed");
                } catch (const std::exception& ReportError) {
                    TLog::GetLogger().Debug(ReportError.what());
                }
            } else if (const std::string Memory =
                           OutOfMemoryText(Error, "converting " + ItemText(ItemIndex, ItemName));
                       !Memory.empty()) {
                ReportItemException(EProgramFault(Memory),
                                    ItemText(ItemIndex, ItemName) + " failed while converting");
            } else {
                ReportItemException(Error,
                                    ItemText(ItemIndex, ItemName) + " failed while converting");
            }
            TellOutcome();
            if (Converter.GetStopSignal() != 0)
                FStopSignal = Converter.GetStopSignal();
            // Rows committed before the failure stay in the destination: they count as loaded.
            FTotalRecords += Converter.GetStatus().Succeeded;
            if (Converted) {
                RowsRead += Converter.GetRowsRead();
                RowsRejected += Converter.GetStatus().ErrorCount;
                RowsUncertain += Converter.UncertainRows();
            }
            if (Converter.UncertainRows() > 0 || Converter.EmptyingUnknown())
                FChangeUnknown = true;
            const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
            if (dynamic_cast<const EConnectionLost*>(&Error) ||
                (DbError && DbError->IsConnectionLost()))
                FConnectionLost = true;
            FailedItems.push_back(ItemName);
            SettleHeld(ItemName, Converter.GetStatus().Succeeded, /*Completed=*/false);
            continue;
        }
        try {
            Session.GetItemMapOptions().AfterConvertItem(ItemIndex);
        } catch (const std::exception& Error) {
            TLog::GetLogger().Debug("ConvertSession.AfterConvertOne(" + std::to_string(ItemIndex) +
                                    "): " + Error.what());
        }
        const TConvertStatus& Status = Converter.GetStatus();
        FTotalRecords += Status.Succeeded;
        if (Converted) {
            RowsRead += Converter.GetRowsRead();
            RowsRejected += Status.ErrorCount;
            RowsUncertain += Converter.UncertainRows();
        }
        std::string ItemStatus = "Success";
        if (Converter.IsStopped() || Status.ErrorCount > 0 || Status.ValuesAltered ||
            Status.ValuesLeftOut > 0 || Status.RowsLeftOut > 0) {
            ItemStatus = "Partly";
            PartlyItems.push_back(ItemName);
            // What made it partly is told in the window's lines, not always in the log's errors.
            std::string Why;
            if (Status.ErrorCount > 0)
                Why = std::to_string(Status.ErrorCount) + " rows can not convert.";
            if (Status.ValuesAltered)
                Why += std::string(Why.empty() ? "" : " ") +
                       (Status.AlteredText.empty()
                            ? std::string("Values were written otherwise than they were given.")
                            : Status.AlteredText);
            if (Status.ValuesLeftOut > 0)
                Why += std::string(Why.empty() ? "" : " ") +
                       "Values left out: " + std::to_string(Status.ValuesLeftOut) + ".";
            if (Status.RowsLeftOut > 0)
                Why += std::string(Why.empty() ? "" : " ") +
                       "Rows not loaded: " + std::to_string(Status.RowsLeftOut) +
                       " (they matched no row of the table).";
            if (Converter.IsStopped())
                Why += std::string(Why.empty() ? "" : " ") + "Stopped.";
            AddFailureReason(ItemText(ItemIndex, ItemName) + ": " + Why);
        } else {
            SucceededItems.push_back(ItemName);
        }
        ReportItem(ItemStatus);
        TellOutcome();
        if (Converter.GetStopSignal() != 0)
            FStopSignal = Converter.GetStopSignal();
        SettleHeld(ItemName, Status.Succeeded, /*Completed=*/Converter.GetStopSignal() == 0);
    }
    // A many-to-one destination is closed by its last item; when that item failed before it was
    // converted, what the items before wrote is put in place here.
    if (NotRunItems == 0 && !FConnectionLost && !FStopped && FStopSignal == 0) {
        try {
            Item.CloseNTo1Destination();
            HeldItems.clear();
        } catch (const std::exception& Error) {
            ReportItemException(Error, "The destination could not be closed");
        }
    }
    try {
        Item.DropNTo1Destination();
    } catch (const EKestrova& Error) {
        TLog::GetLogger().Error(Error.what());
    }
    DropHeld();
    // A many-to-one run of items that all failed has no summary line of its own that says so.
    if (FItemCount > 1 && static_cast<int32_t>(FailedItems.size()) == FItemCount &&
        FTotalRecords == 0)
        Output("None of the " + std::to_string(FItemCount) + " " + ItemsName + " was loaded.");
    FStopped = false;
    if (FConnectionLost && NotRunItems > 0)
        Output("The connection to the database is lost: " + std::to_string(NotRunItems) + " " +
               ItemsName + " were not run.");

    FRowsRead = RowsRead;
    FRowsRejected = RowsRejected;
    Output("Total Convert Records: " + std::to_string(FTotalRecords));
    Output("End Convert");
    if (FItemCount > 1) {
        // An item that could not be prepared was not converted; it failed, as one that failed
        // while converting did. The counts agree with the items reported one by one.
        const auto FailedCount = static_cast<int32_t>(FailedItems.size());
        const auto PartlyCount = static_cast<int32_t>(PartlyItems.size());
        const int32_t Converted = ConvertedItems - NotPreparedItems;
        Output("Total " + std::to_string(FItemCount) + " " + ItemsName);
        Output("Converted " + std::to_string(Converted) + " " + ItemsName);
        Output("Succeeded " + std::to_string(ConvertedItems - FailedCount - PartlyCount) + " " +
               ItemsName);
        Output("Failed (partly) " + std::to_string(PartlyCount) + " " + ItemsName);
        Output("Failed " + std::to_string(FailedCount) + " " + ItemsName);
        if (PartlyCount > 0) {
            Output("Failed (partly) " + ItemsName + ":");
            for (const auto& Name : PartlyItems)
                Output(Name);
        }
        if (FailedCount > 0) {
            Output("Failed " + ItemsName + ":");
            for (const auto& Name : FailedItems)
                Output(Name);
        }
    }
    if (FBatchOutputer)
        FBatchOutputer->Finish(FTotalRecords);
    {
        TErrorsToOutput Errors([this](const std::string& Line) { WriteLine(Line); });
        Session.GetSourceSetOptions().AfterConvertAll(SucceededItems);
    }
    FAfterRunFailed = Session.GetSourceSetOptions().AfterConvertAllFailed();
    // A stop that an item's failure or its last row came before is told all the same: the run
    // ends as a stopped one, and its log says so with the counts.
    if (FStopSignal == 0)
        FStopSignal = RunStopSignal().load();
    if (FStopSignal != 0) {
        const int64_t NotLoaded =
            std::max<int64_t>(RowsRead - FTotalRecords - RowsRejected - RowsUncertain, 0);
        std::string Text =
            !ItemStopText.empty()
                ? ItemStopText + " Total Convert Records: " + std::to_string(FTotalRecords) + "."
                : "Stopped by " + SignalName(FStopSignal) +
                      ". Rows read: " + std::to_string(RowsRead) +
                      ", loaded: " + std::to_string(FTotalRecords) +
                      ", rejected: " + std::to_string(RowsRejected) +
                      ", not loaded: " + std::to_string(NotLoaded) +
                      ". Total Convert Records: " + std::to_string(FTotalRecords) + ".";
        if (NotRunItems > 0)
            Text += " " + std::to_string(NotRunItems) + " " + ItemsName + " were not run.";
        Output(Text);
        AddFailureReason(Text);
    }
}

std::string TConvertSessionExecutor::ItemText(int32_t ItemIndex,
                                              const std::string& ItemName) const {
    std::string Text =
        "Item " + std::to_string(ItemIndex + 1) + " of " + std::to_string(FItemCount);
    // A label is built of values already cut for a message (an RDF class of a megabyte): cut
    // again, its count would be of the cut label, not of the value. Only a label no part of
    // which was cut is long enough to need it.
    constexpr size_t LongestLabel = 800;
    if (!ItemName.empty())
        Text +=
            " (" + (ItemName.size() <= LongestLabel ? ItemName : IniTextForMessage(ItemName)) + ")";
    return Text;
}

void TConvertSessionExecutor::ReportItemException(const std::exception& Error,
                                                  const std::string& StepName) {
    FProgramFault = FProgramFault || IsProgramFault(Error);
    WriteLine("Convert Failed");
    // The same tag as the logger's error lines, so that a search for errors finds it.
    WriteLine("[error]\t" + StepName + ":");
    WriteLine(Error.what());
    if (TrimControls(Error.what()) == "I/O error 32")
        WriteLine("Please close data file if it is opened in other application.");
    try {
        ReportItem("Failed");
    } catch (const std::exception& ReportError) {
        // The names of a broken item may be out of reach; the failure is reported above.
        TLog::GetLogger().Debug(ReportError.what());
    }
    TLog::GetLogger().Error(StepName + ": " + Error.what());
}

void TConvertSessionExecutor::ReportItem(const std::string& Status) {
    if (Status == "Success")
        ++FSucceededItems;
    if (!FBatchOutputer)
        return;
    FBatchOutputer->SetItemSource(FConvertSession->GetSourceItemName());
    FBatchOutputer->SetItemResult(Status);
    if (Status != "Failed")
        FBatchOutputer->SetItemRecords(FConverter->GetStatus().Succeeded);
    FBatchOutputer->SetItemDest(FConvertSession->GetDestItemName());
}
