// Guards the session executor over scripted items: the run's lines and item summaries, a three-item
// run whose second item fails, skipped items reporting zero, stopping, the all-items outputer, the
// log file of a windowed run with its exact summary line, and the session dump.
#include "core/engine/UConvertSessionExecutor.h"

#include "core/engine/UBatchOutputer.h"
#include "core/session/UConvertItem.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/session/UConvertSession.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/engine/UGridDataConverter.h"
#include "core/options/sets/UItemMapOptions.h"
#include "core/engine/UIterativeConverter.h"
#include "core/engine/ULogConvertOutputer.h"
#include "core/model/USessionModelFactory.h"
#include "core/options/sets/USourceSetOptions.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/USysInfo.h"
#include "core/ports/UUIAgent.h"
#include "platform/base/ProgramFault.h"
#include "platform/base/StopRequest.h"
#include "platform/db/DbError.h"
#include "tests/core/EngineTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace enginetest;
using testsupport::ReadFile;
using testsupport::ScopedUserHome;
using testsupport::TempDir;

namespace {

// ---- Scripted items ----------------------------------------------------------------------------

// One item of a run: its source rows and how it misbehaves.
struct ItemPlan {
    // Handed to the fake source when the item is selected. Messages can name the item by it from
    // then on; an item that fails during selection is reported by its number, as "Item 2".
    std::string Name;
    int64_t Rows = 0;
    // Names of rows, such as "r2", that the writer is to refuse. They are copied to the shared
    // writer when the item is selected.
    std::set<std::string> WriteFails;
    bool SelectFails = false;  // the session cannot prepare it
    bool PrepareFails = false; // its source cannot be opened
    // Passed on as the destination's Convert flag. With false the item is skipped yet reported as
    // a success with 0 records.
    bool NeedConvert = true;
    /// Raises what the session meets while it prepares the item, when set.
    std::function<void()> SelectThrows;
    // Created by SelectItem and owned here, while the fake source gets a bare pointer, so the plan
    // must outlive the run. It stays null for an item that was never successfully selected, which
    // the stop test relies on.
    std::unique_ptr<ScriptedReader> Reader;
};

// The script and the record of a run in one place: tests fill in Items beforehand, the fake models
// read them while the executor works, and the remaining fields collect what happened.
struct RunPlan {
    // A deque, because appending at its end leaves references to earlier items valid, so a test
    // may keep what AddItem returned while it adds more items.
    std::deque<ItemPlan> Items;
    // One writer serves all items of the plan, so Written and FlushCalls add up across items, and
    // across runs unless a test clears them.
    ScriptedWriter Writer;
    // Item indexes in the order AfterConvertItem was called; a failed item leaves no entry.
    std::vector<int32_t> AfterConvertItems;
    std::vector<std::string> SucceededItems;
};

// The factory builds the fake models without any link to the test, so they reach the plan through
// this pointer. SetUp sets it and TearDown clears it; the models may use it only between the two.
RunPlan* CurrentPlan = nullptr;

class PlanSourceSet : public TSourceSetOptions {
public:
    using TSourceSetOptions::TSourceSetOptions;
    // The cast is unchecked. It holds because PlanFactory returns a FakeSourceOptions whatever
    // source type it is asked for.
    FakeSourceOptions& Source() const {
        return static_cast<FakeSourceOptions&>(GetSourceOptions());
    }
    // Saving and loading do nothing, as the items come from the plan and not from a session file.
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    // Prepares the source for one item. Both scripted failures come before the reader is made, so
    // an item that fails here keeps a null Reader. An index beyond the plan throws from at()
    // instead of reading past the end.
    void SelectItem(int32_t Index) override {
        ItemPlan& Item = CurrentPlan->Items.at(static_cast<size_t>(Index));
        if (Item.SelectFails)
            throw EInOutError("I/O error 32 ");
        if (Item.SelectThrows)
            Item.SelectThrows();
        // A new reader for each selection, so an item that is run again starts from its first row.
        // The assignment frees the item's former reader, and the next line must then replace the
        // pointer the source holds.
        Item.Reader = std::make_unique<ScriptedReader>(Item.Rows);
        Source().Reader = Item.Reader.get();
        Source().Name = Item.Name;
        Source().PrepareFails = Item.PrepareFails;
    }
    int32_t GetItemCount() const override {
        return static_cast<int32_t>(CurrentPlan->Items.size());
    }
    std::string GetItemDesc() const override { return "scripted files"; }
    // Replaces the list instead of adding to it, so it shows the names of the latest run.
    void AfterConvertAll(const std::vector<std::string>& Succeeded) override {
        CurrentPlan->SucceededItems = Succeeded;
    }
};

class PlanDestSet : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;
    // The cast relies on PlanFactory::NewDestOptions returning FakeDestOptions for any type.
    FakeDestOptions& Dest() const { return static_cast<FakeDestOptions&>(GetDestOptions()); }
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    // Nothing to do here: PlanItemMap::SelectItem sets up the destination itself, since it knows
    // the item's index.
    void SelectItem(const TReferableItems&) override {}
    std::string GetItemDesc() const override { return "scripted table"; }
};

class PlanItemMap : public TItemMapOptions {
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    // Joins both sides for one item: the source set opens the scripted rows, then the destination
    // gets the shared writer and the item's own settings.
    void SelectItem(int32_t Index) override {
        // The source goes first. If it throws, the destination and the writer's refusals stay as
        // they were and the exception passes on to the caller.
        FSourceSetOptions->SelectItem(Index);
        const ItemPlan& Item = CurrentPlan->Items.at(static_cast<size_t>(Index));
        auto& Dest = static_cast<PlanDestSet*>(FDestSetOptions)->Dest();
        Dest.Writer = &CurrentPlan->Writer;
        Dest.Convert = Item.NeedConvert;
        // Assigned and not merged, so refusals planned for one item do not carry over to the next.
        CurrentPlan->Writer.WriteFailRows = Item.WriteFails;
    }
    void AfterConvertItem(int32_t Index) override {
        CurrentPlan->AfterConvertItems.push_back(Index);
    }
};

// Supplies the fakes in place of the real models. The convert type still decides the type names
// handed to the two sets, but the options objects ignore them, so a "CsvSetToTable" session here
// touches neither a CSV file nor a table.
class PlanFactory : public TSessionModelFactory {
public:
    std::unique_ptr<TSourceSetOptions>
    NewSourceSetOptions(const TConvertTypeOptions& Options) override {
        return std::make_unique<PlanSourceSet>(Options.SourceType);
    }
    std::unique_ptr<TDestSetOptions>
    NewDestSetOptions(const TConvertTypeOptions& Options) override {
        return std::make_unique<PlanDestSet>(Options.DestType);
    }
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions&) override {
        return std::make_unique<PlanItemMap>();
    }
    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string&) override {
        return std::make_unique<FakeSourceOptions>();
    }
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string&) override {
        return std::make_unique<FakeDestOptions>();
    }
};

// ---- Recording outputers and agent
// ---------------------------------------------------------------

class RecordingOutputer : public TLogConvertOutputer {
public:
    // The texts as they were handed over, without the bracketed prefix that the lines carry in the
    // log file.
    std::vector<std::string> Lines;
    int ClearCalls = 0;
    // Lets a test act in the middle of a run, for instance ask for a stop once a certain number of
    // rows is loaded. Empty means no action.
    std::function<void(TConvertStatus&)> ProgressHook;

    // The executor clears the outputer when a run starts, which keeps Lines to the latest run;
    // tests that loop over cases and compare all lines depend on it.
    void Clear() override {
        ++ClearCalls;
        Lines.clear();
    }
    // Recorded first and then passed to the base class, which still has to write the log file that
    // some tests read back.
    void WriteLine(const std::string& Text) override {
        Lines.push_back(Text);
        TLogConvertOutputer::WriteLine(Text);
    }
    void OnProgress(TConvertStatus& Status) override {
        if (ProgressHook)
            ProgressHook(Status);
    }
    /// The lines after the first one that equals Text.
    std::vector<std::string> After(const std::string& Text) const {
        for (size_t Index = 0; Index < Lines.size(); ++Index)
            if (Lines[Index] == Text)
                return {Lines.begin() + static_cast<std::ptrdiff_t>(Index) + 1, Lines.end()};
        // A missing line fails the test here. The empty list returned could otherwise pass for a
        // correct result where nothing is expected after the line.
        ADD_FAILURE() << "no line " << Text;
        return {};
    }
};

// Turns the calls into texts in one common list, so a test can check their order across different
// methods and not just their values.
class RecordingBatchOutputer : public TBatchOutputer {
public:
    std::vector<std::string> Calls;
    void SetItemSource(const std::string& Name) override { Calls.push_back("source " + Name); }
    void SetItemResult(const std::string& Result) override { Calls.push_back("result " + Result); }
    void SetItemRecords(int64_t Count) override {
        Calls.push_back("records " + std::to_string(Count));
    }
    void SetItemDest(const std::string& Name) override { Calls.push_back("dest " + Name); }
    void Start() override { Calls.push_back("start"); }
    void SetItemCount(int64_t Count) override { Calls.push_back("items " + std::to_string(Count)); }
    void Finish(int64_t Total) override { Calls.push_back("finish " + std::to_string(Total)); }
    void ShowMessage(const std::string& Text) override { Calls.push_back("message " + Text); }
    /// The result and record calls only.
    std::vector<std::string> Results() const {
        std::vector<std::string> Found;
        // Searching backwards from position 0 can match only at the start of the text, so this is
        // a test for the prefix.
        for (const auto& Call : Calls)
            if (Call.rfind("result ", 0) == 0 || Call.rfind("records ", 0) == 0)
                Found.push_back(Call);
        return Found;
    }
};

// Keeps the two kinds of box apart in two lists, so a test can tell which one a run chose and that
// the other was not shown.
class ReportingAgent : public TConsoleUIAgent {
public:
    /// The error reports offered, and the plain error boxes shown.
    std::vector<std::string> Reports;
    std::vector<std::string> Plain;
    void ReportIfErrors(const std::string& Text) override { Reports.push_back(Text); }
    void ShowRunErrors(const std::string& Text) override { Plain.push_back(Text); }
};

// ---- Fixture -----------------------------------------------------------------------------------

class SessionExecutorTest : public ::testing::Test {
protected:
    // The factory, the sink maker and the agent are set for the whole process. The former ones are
    // kept, because the new factory and agent are members of this fixture and must not stay in
    // place after it is gone.
    void SetUp() override {
        CurrentPlan = &Plan;
        PreviousFactory = SetSessionModelFactory(&Factory);
        PreviousMaker = SetBadRowSinkMaker([] { return std::make_unique<RecordingBadSink>(); });
        PreviousAgent = SetUIAgent(&Agent);
        // A clock that stands still makes elapsed times exact: 00:00:00.000 unless a test moves
        // Now itself.
        Executor.GetConverter().SetClock(Clock.Clock());
        Executor.SetOutputer(&Outputer);
        Executor.SetBatchOutputer(&Batch);
    }
    // Besides restoring what SetUp replaced, this resets the empty-export setting and the windowed
    // flag, which single tests change. Doing it here also covers a test that leaves early through
    // an ASSERT, and drops a setting whose lambda refers to a local of that test.
    void TearDown() override {
        SetUIAgent(PreviousAgent);
        SetBadRowSinkMaker(PreviousMaker);
        SetSessionModelFactory(PreviousFactory);
        SetNotCreateEmptyExportFileSetting(nullptr);
        SetWindowedRun(false);
        CurrentPlan = nullptr;
    }

    // Returns the planned item so the caller can add its failures before the run starts.
    ItemPlan& AddItem(const std::string& Name, int64_t Rows) {
        ItemPlan& Item = Plan.Items.emplace_back();
        Item.Name = Name;
        Item.Rows = Rows;
        return Item;
    }

    // Runs a "CsvSetToTable" session over the planned items.
    bool Run() {
        // The assignment destroys the session of a former run, so the executor must be given the
        // new one before Execute is called.
        Session = Factory.NewSession(TConvertTypeOptions::CreateByConvertType("CsvSetToTable"));
        Executor.SetSession(Session.get());
        return Executor.Execute();
    }

    // Members are destroyed in reverse order: the executor goes first, then the session, and the
    // outputers, the factory and the plan they point to go last. Keep the plan at the top and the
    // executor at the bottom.
    RunPlan Plan;
    PlanFactory Factory;
    TSessionModelFactory* PreviousFactory = nullptr;
    TBadRowSinkMaker PreviousMaker;
    ReportingAgent Agent;
    TUIAgent* PreviousAgent = nullptr;
    PinnedClock Clock;
    RecordingOutputer Outputer;
    RecordingBatchOutputer Batch;
    std::unique_ptr<TConvertSession> Session;
    TConvertSessionExecutor Executor;
};

// The same run is made twice, with the second item failing at two different stages. In both the
// third item must still be converted, and the failed one must count in neither the total nor the
// follow-up calls.
TEST_F(SessionExecutorTest, ThreeItemRunWhoseSecondItemFails) {
    struct Case {
        const char* Name;
        bool SelectFails, PrepareFails;
        std::vector<std::string> FailureLines;
        std::string FailedName;
        // An item that could not be prepared was not converted.
        const char* Converted;
    };
    // A failure in SelectItem comes before the item has its name, so it is listed as "Item 2",
    // gets the hint about closing the file and leaves 2 files converted. A source that cannot be
    // opened is already named "b.csv", reports a row tally of zeros and counts among the 3
    // converted.
    const Case Cases[] = {
        {"in PrepareItem",
         true,
         false,
         {"Convert Failed", "[error]\tItem 2 of 3 could not be prepared:", "I/O error 32 ",
          "Please close data file if it is opened in other application."},
         "Item 2",
         "Converted 2 files"},
        {"in the record loop",
         false,
         true,
         {"Convert Failed",
          "[error]\tItem 2 of 3 (b.csv) failed while converting:", "Cannot open file \"b.csv\".",
          "The item failed. Rows read: 0, loaded: 0, rejected: 0, not loaded: 0. The rest of the "
          "source was not read."},
         "b.csv",
         "Converted 3 files"},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Name);
        // The fixture lives through both cases, so the records compared within the loop are
        // emptied. FlushCalls and the agent's lists are left to add up, as they are checked once
        // after the loop.
        Plan.Items.clear();
        Plan.Writer.Written.clear();
        Plan.AfterConvertItems.clear();
        Batch.Calls.clear();
        AddItem("a.csv", 4);
        ItemPlan& Second = AddItem("b.csv", 6);
        Second.SelectFails = Test.SelectFails;
        Second.PrepareFails = Test.PrepareFails;
        AddItem("c.csv", 3);
        // Execute returns true even though an item fails; the failure has to be read from
        // HasFailed.
        EXPECT_TRUE(Run());

        std::vector<std::string> Expected = {"Converting...", "Start Convert", "From scripted rows",
                                             "To scripted table",
                                             "4 records    Elapsed: 00:00:00.000"};
        // The failure lines follow directly on the first item's summary: a failed item writes no
        // "From" and "To" lines in either case.
        Expected.insert(Expected.end(), Test.FailureLines.begin(), Test.FailureLines.end());
        const std::vector<std::string> Rest = {"From scripted rows",
                                               "To scripted table",
                                               "3 records    Elapsed: 00:00:00.000",
                                               "Total Convert Records: 7",
                                               "End Convert",
                                               "Total 3 files",
                                               Test.Converted,
                                               "Succeeded 2 files",
                                               "Failed (partly) 0 files",
                                               "Failed 1 files",
                                               "Failed files:",
                                               Test.FailedName};
        Expected.insert(Expected.end(), Rest.begin(), Rest.end());
        EXPECT_EQ(Expected, Outputer.Lines);

        // The failed item sends a result but no record count, so three items give five calls and
        // not six.
        EXPECT_EQ((std::vector<std::string>{"result Success", "records 4", "result Failed",
                                            "result Success", "records 3"}),
                  Batch.Results());
        EXPECT_EQ("start", Batch.Calls.front());
        EXPECT_EQ("items 3", Batch.Calls[1]);
        EXPECT_EQ("finish 7", Batch.Calls.back());
        // Four rows from the first item and three from the third; the failed item wrote none.
        EXPECT_EQ(7u, Plan.Writer.Written.size());
        // Indexes count from 0, so the gap at 1 shows that AfterConvertItem was not called for the
        // failed second item.
        EXPECT_EQ((std::vector<int32_t>{0, 2}), Plan.AfterConvertItems);
        EXPECT_EQ((std::vector<std::string>{"a.csv", "c.csv"}), Plan.SucceededItems);
        EXPECT_EQ(7, Executor.GetTotalRecords());
    }
    EXPECT_EQ(2, Plan.Writer.FlushCalls); // once per run
    // A file that cannot be read is the user's to put right: a plain box says why, and no error
    // report is offered.
    EXPECT_EQ(
        (std::vector<std::string>{
            "The run did not succeed.\r\n\r\nItem 2 of 3 could not be prepared: I/O error 32 ",
            "The run did not succeed.\r\n\r\nItem 2 of 3 (b.csv) failed while converting: "
            "Cannot open file \"b.csv\"."}),
        Agent.Plain);
    EXPECT_TRUE(Agent.Reports.empty());
    // As the command line's exit status would say: the run failed, item 2 first.
    EXPECT_TRUE(Executor.HasFailed());
    // An ASSERT, because front() on an empty list in the next check would be undefined behaviour.
    ASSERT_FALSE(Executor.GetFailureReasons().empty());
    EXPECT_EQ(Executor.GetFailureReasons().front().rfind("Item 2 of 3", 0), 0u);
}

// The block that starts with "Total 3 files" in the longer runs is left out for a single item, so
// "End Convert" must be the last line.
TEST_F(SessionExecutorTest, OneItemRunWritesNoSummaryAfterEndConvert) {
    AddItem("a.csv", 2);
    EXPECT_TRUE(Run());
    EXPECT_FALSE(Executor.HasFailed());
    EXPECT_EQ(std::vector<std::string>{}, Outputer.After("End Convert"));
    EXPECT_EQ(1, Outputer.ClearCalls);
    // With "End Convert" last, the total is the line before it.
    EXPECT_EQ("Total Convert Records: 2", Outputer.Lines[Outputer.Lines.size() - 2]);
}

// The middle item is skipped for two different reasons and must look the same in both: a success
// with 0 records. The first item has one refused row, which makes it neither a success nor a
// failure.
TEST_F(SessionExecutorTest, SkippedItemReportsZeroAndFailedRecordsMakeAnItemPartly) {
    struct Case {
        const char* Name;
        bool NeedConvert;
        bool NotCreateEmpty;
        int64_t SkippedRows;
    };
    // In the first case the source has 4 rows but the destination declines them. In the second the
    // destination is willing, but the source is empty and the setting forbids empty exports.
    const Case Cases[] = {
        {"destination needs no conversion", false, false, 4},
        {"empty source, no empty exports", true, true, 0},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Name);
        Plan.Items.clear();
        Batch.Calls.clear();
        // The lambda refers to the loop's current case, so it is set again for each case before
        // the run reads it.
        SetNotCreateEmptyExportFileSetting([&Test] { return Test.NotCreateEmpty; });
        ItemPlan& First = AddItem("a.csv", 5);
        First.WriteFails = {"r2"};
        ItemPlan& Skipped = AddItem("b.csv", Test.SkippedRows);
        Skipped.NeedConvert = Test.NeedConvert;
        AddItem("c.csv", 2);
        EXPECT_TRUE(Run());
        // One refused row of five leaves 4 records and the result "Partly". With 0 from the
        // skipped item and 2 from the last, the total used below is 6.
        EXPECT_EQ((std::vector<std::string>{"result Partly", "records 4", "result Success",
                                            "records 0", "result Success", "records 2"}),
                  Batch.Results());
        // The skipped item counts as converted and as succeeded, which gives 3 converted, 2
        // succeeded and 1 partly failed.
        EXPECT_EQ((std::vector<std::string>{"End Convert", "Total 3 files", "Converted 3 files",
                                            "Succeeded 2 files", "Failed (partly) 1 files",
                                            "Failed 0 files", "Failed (partly) files:", "a.csv"}),
                  Outputer.After("Total Convert Records: 6"));
    }
}

// The flush covers the rows of the whole run, so it must not depend on the last item going well:
// here the two good rows come from the item before it.
TEST_F(SessionExecutorTest, WriterIsFlushedOnceEvenWhenTheLastItemFails) {
    AddItem("a.csv", 2);
    AddItem("b.csv", 2).PrepareFails = true;
    EXPECT_TRUE(Run());
    EXPECT_EQ(1, Plan.Writer.FlushCalls);
    EXPECT_EQ((std::vector<std::string>{"result Success", "records 2", "result Failed"}),
              Batch.Results());
}

TEST_F(SessionExecutorTest, StopEndsTheItemAndTheRun) {
    // Asks for the stop at the second loaded row. The check of IsStopped keeps the hook from
    // asking again if progress is reported once more at the same count.
    Outputer.ProgressHook = [this](TConvertStatus& Status) {
        if (Status.Succeeded == 2 && !Executor.GetConverter().IsStopped())
            Executor.Stop();
    };
    AddItem("a.csv", 10);
    AddItem("b.csv", 10);
    AddItem("c.csv", 10);
    EXPECT_TRUE(Run());
    // The stop takes effect before a third row is written.
    EXPECT_EQ(2u, Plan.Writer.Written.size());
    EXPECT_EQ(nullptr, Plan.Items[1].Reader); // never prepared
    // An item cut short is "Partly" even with no row rejected, and the two items that were not
    // reached send no result at all.
    EXPECT_EQ((std::vector<std::string>{"result Partly", "records 2"}), Batch.Results());
    // The tail holds two tallies: the item's, with 10 - 2 = 8 rows left unread, and the run's,
    // with 3 - 1 = 2 files not run.
    const std::vector<std::string> Tail = Outputer.After("Stopped");
    // A stop tells, as a signal's does, what the item and the run loaded and left unread.
    EXPECT_EQ((std::vector<std::string>{
                  "From scripted rows", "To scripted table", "2 records    Elapsed: 00:00:00.000",
                  "Stopped by the user. Rows read: 2, loaded: 2, rejected: 0, not loaded: 0. 8 "
                  "rows of the source were not read.",
                  "Total Convert Records: 2", "End Convert", "Total 3 files", "Converted 1 files",
                  "Succeeded 0 files", "Failed (partly) 1 files", "Failed 0 files",
                  "Failed (partly) files:", "a.csv",
                  "Stopped by the user. Rows read: 2, loaded: 2, rejected: 0, not loaded: 0. Total "
                  "Convert Records: 2. 2 files were not run."}),
              Tail);
    // The stop request belongs to that run only.
    Plan.Items.resize(1);
    Outputer.ProgressHook = nullptr;
    EXPECT_TRUE(Run());
    // The writer still holds the 2 rows of the stopped run, so a full second run of 10 rows brings
    // it to 12.
    EXPECT_EQ(12u, Plan.Writer.Written.size());
}

// A run of one item tells its stop once: the item's counts and what it left unread, with the run's
// total, as its last line.
TEST_F(SessionExecutorTest, AStoppedRunOfOneItemTellsItsStopOnce) {
    Outputer.ProgressHook = [this](TConvertStatus& Status) {
        if (Status.Succeeded == 2 && !Executor.GetConverter().IsStopped())
            Executor.Stop();
    };
    AddItem("a.csv", 10);
    EXPECT_TRUE(Run());
    // Gathers the lines that carry a tally, wherever they stand, so a second telling would show up
    // as an extra entry.
    std::vector<std::string> Told;
    for (const std::string& Line : Outputer.Lines)
        if (Line.find("Rows read: ") != std::string::npos)
            Told.push_back(Line);
    const std::string Line = "Stopped by the user. Rows read: 2, loaded: 2, rejected: 0, not "
                             "loaded: 0. 8 rows of the source were not read. Total Convert "
                             "Records: 2.";
    EXPECT_EQ(Told, std::vector<std::string>{Line});
    // The line also has to come after "End Convert", not among the lines of the item.
    EXPECT_EQ(Outputer.Lines.back(), Line);
}

// A stop signal seen before the first item or between two items ends the run with the counts of
// the rows, as a stop during an item does; they used to be missing there.
TEST_F(SessionExecutorTest, SignalStopBeforeOrBetweenItemsGivesTheCounts) {
    struct Case {
        const char* Name;
        int64_t StopAfterRows; // 0: before the first item
        const char* Line;
    };
    // No item is cut short in either case, so no unread rows are mentioned. Stopping before the
    // start leaves all 3 files not run; stopping after the 4 rows of the first item leaves 2.
    const Case Cases[] = {
        {"before the first item", 0,
         "Stopped by SIGTERM. Rows read: 0, loaded: 0, rejected: 0, not loaded: 0. Total Convert "
         "Records: 0. 3 files were not run."},
        {"between items", 4,
         "Stopped by SIGTERM. Rows read: 4, loaded: 4, rejected: 0, not loaded: 0. Total Convert "
         "Records: 4. 2 files were not run."},
    };
    for (const Case& Test : Cases) {
        SCOPED_TRACE(Test.Name);
        Plan.Items.clear();
        Outputer.Lines.clear();
        AddItem("a.csv", 4);
        AddItem("b.csv", 6);
        AddItem("c.csv", 3);
        // The signal is a flag shared by the whole process. It is set before the run for the first
        // case and must be 0 for the other, where the hook raises it later.
        RunStopSignal().store(Test.StopAfterRows == 0 ? SIGTERM : 0);
        // The first item's last row asks the stop: its source has ended, the item is whole.
        Outputer.ProgressHook = [&](TConvertStatus& Status) {
            if (Status.Succeeded == Test.StopAfterRows)
                RunStopSignal().store(SIGTERM);
        };
        EXPECT_TRUE(Run());
        // Cleared straight after the run, before the checks, so the next case or test does not
        // start with a stop already pending.
        RunStopSignal().store(0);
        Outputer.ProgressHook = nullptr;
        std::string Found;
        for (const std::string& Line : Outputer.Lines)
            if (Line.rfind("Stopped by", 0) == 0)
                Found = Line;
        EXPECT_EQ(Test.Line, Found);
    }
}

// A windowed run differs in two ways: the executor passes the session's log file on to the
// outputer, and it saves the session as recent.ldm.
TEST_F(SessionExecutorTest, WindowedRunWritesTheLogFileAndKeepsTheSessionAsRecent) {
    // The run writes recent.ldm to the product data folder, so the test takes a home of its own
    // before anything starts.
    ScopedUserHome Home;
    TempDir Dir;
    SetWindowedRun(true);
    ItemPlan& Item = AddItem("a.csv", 120);
    // Rows 1 to 6 load, and the third refusal in a row exceeds the limit of 2. The summary
    // therefore shows 6 records and 3 rows, although the source holds 120.
    Item.WriteFails = {"r7", "r8", "r9"};
    // Closing the writer is the one thing that moves the pinned clock, so the 00:00:01.234 in the
    // summary shows that the close falls within the measured time.
    Plan.Writer.OnClose = [this] { Clock.Now += 1234; };
    Session = Factory.NewSession(TConvertTypeOptions::CreateByConvertType("CsvSetToTable"));
    Session->GetMiscOptions().LogFile = Dir.File("run.log");
    Session->GetMiscOptions().ErrorsToAllow = 2; // three failures in a row stop after the third
    Executor.SetSession(Session.get());
    EXPECT_TRUE(Executor.Execute());

    EXPECT_EQ(Dir.File("run.log"), Outputer.GetLogFileName());
    const std::string Log = ReadFile(Dir.File("run.log"));
    // The log lines are searched from the closing bracket on, which leaves out the part of the
    // prefix before it.
    EXPECT_NE(std::string::npos, Log.find("] Converting...\r\n"));
    EXPECT_NE(std::string::npos, Log.find("] Maxinum error count (2) exceeded. \r\n"));
    EXPECT_NE(std::string::npos, Log.find("] From scripted rows\r\n[")) << Log;
    EXPECT_NE(std::string::npos,
              Log.find("] 6 records    Elapsed: 00:00:01.234.  3 rows can not convert.\r\n"))
        << Log;

    const std::string Recent = ProductDataFolder("Kestrova") + "recent.ldm";
    // Stops the test if the file is absent, as reading it would then tell nothing about its
    // content.
    ASSERT_TRUE(std::filesystem::exists(Recent));
    EXPECT_NE(std::string::npos, ReadFile(Recent).find("ConvertType=CsvSetToTable"));
}

TEST_F(SessionExecutorTest, SummaryLineOfAnItemWithThreeRejectedRows) {
    TempDir Dir;
    // The log file is set on the outputer by the caller this time, not through the session's
    // options.
    Outputer.SetLogFileName(Dir.File("cmd.log"));
    ItemPlan& Item = AddItem("a.csv", 120);
    // Three refusals spread over the source, the last on its final row, stay below the default
    // limit of 50. The item runs to its end and loads 120 - 3 = 117 rows.
    Item.WriteFails = {"r10", "r50", "r120"};
    Plan.Writer.OnClose = [this] { Clock.Now += 1234; };
    EXPECT_TRUE(Run());
    // The summary is third from the end, followed by the total and "End Convert".
    EXPECT_EQ("117 records    Elapsed: 00:00:01.234.  3 rows can not convert.",
              Outputer.Lines[Outputer.Lines.size() - 3]);
    EXPECT_NE(std::string::npos,
              ReadFile(Dir.File("cmd.log"))
                  .find("] 117 records    Elapsed: 00:00:01.234.  3 rows can not convert.\r\n"));
    // Not a windowed run: no session dump, and the outputer keeps the caller's file.
    EXPECT_EQ(Dir.File("cmd.log"), Outputer.GetLogFileName());
}

// No session has been set at this point. Execute must refuse with an exception and not return as
// if an empty run had taken place.
TEST_F(SessionExecutorTest, OnlyConversionSessionsAreAccepted) {
    EXPECT_THROW(Executor.Execute(), EKestrova);
}

} // namespace

// The error report after a run is for faults of the program alone: an item that failed for the
// user's reasons (a file, a stop, the server's error) ends the run with a plain box naming it.
TEST_F(SessionExecutorTest, OnlyAFaultOfTheProgramOffersTheErrorReport) {
    struct TCase {
        const char* What;
        // Kept as a function because it is used twice: by the item while the run prepares it, and
        // by the test itself to learn the exception's text.
        std::function<void()> Throw;
        bool Report;
    };
    // The type of the exception decides, not its wording: EProgramFault and the two standard
    // library exceptions lead to the error report, the other types to the plain box.
    const TCase Cases[] = {
        {"a file", [] { throw EInOutError("Cannot open file \"b.csv\"."); }, false},
        {"a stop", [] { throw EStopRequested("Stopped by the user"); }, false},
        {"the server's error",
         [] { throw db::EDatabaseError("ORA-00942: table or view does not exist", "ORA-00942"); },
         false},
        {"a refused setting", [] { throw EKestrova("The sheet \"S\" has other columns"); }, false},
        {"a broken invariant", [] { throw EProgramFault("no writer is set"); }, true},
        {"an index out of range", [] { throw std::out_of_range("vector::_M_range_check"); }, true},
        {"out of memory", [] { throw std::bad_alloc(); }, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Plan.Items.clear();
        Agent.Reports.clear();
        Agent.Plain.clear();
        // The exception is raised in SelectItem, hence "could not be prepared" in the expected
        // text. The second item makes the message say "Item 1 of 2".
        AddItem("a.csv", 2).SelectThrows = Case.Throw;
        AddItem("b.csv", 2);
        Run();
        std::string Thrown;
        // Throws once more outside the run to read what() from the exception, so the expected text
        // need not be repeated in the table.
        try {
            Case.Throw();
        } catch (const std::exception& Error) {
            Thrown = Error.what();
        }
        const std::vector<std::string>& Shown = Case.Report ? Agent.Reports : Agent.Plain;
        // The other kind of box must stay away altogether; showing both would be wrong as well.
        EXPECT_TRUE((Case.Report ? Agent.Plain : Agent.Reports).empty());
        // Exactly one box is expected, and the ASSERT protects the access to its first element
        // below.
        ASSERT_EQ(Shown.size(), 1u);
        const std::string Expected =
            std::string(Case.Report ? "Convert Has Exception." : "The run did not succeed.") +
            "\r\n\r\nItem 1 of 2 could not be prepared: " + Thrown;
        // Only the beginning is compared, as the box may go on after the exception's text.
        EXPECT_EQ(Shown[0].rfind(Expected, 0), 0u) << Shown[0];
    }
}

// The box after a run follows how the run itself ended, whatever was logged before it (a
// refusal elsewhere in the window): none after a success or the user's own stop (the page says it
// stopped), the plain box after a refused row or a failed item, the error report after a fault of
// the program.
TEST_F(SessionExecutorTest, TheBoxAfterARunFollowsItsOwnEndingNotEarlierErrors) {
    enum class TBox { None, Plain, Report };
    struct TCase {
        const char* What;
        // Changes the one item of the run before it starts. Within the loop Case.Plan means this
        // function, while Plan alone is still the fixture's member.
        std::function<void(ItemPlan&)> Plan;
        TBox Box;
        const char* Says;
    };
    const TCase Cases[] = {
        {"a success", [](ItemPlan&) {}, TBox::None, ""},
        {"a refused row", [](ItemPlan& Item) { Item.WriteFails = {"r2"}; }, TBox::Plain,
         "1 rows can not convert."},
        {"a failed item",
         [](ItemPlan& Item) {
             Item.SelectThrows = [] { throw EInOutError("Cannot open file \"a.csv\"."); };
         },
         TBox::Plain, "Cannot open file \"a.csv\"."},
        {"the user's stop",
         [this](ItemPlan& Item) {
             // Stop is called before the throw, so the run knows the user asked for it and shows
             // no box. In the test above the same exception without a call to Stop ends in a plain
             // box.
             Item.SelectThrows = [this] {
                 Executor.Stop();
                 throw EStopRequested("Stopped by the user");
             };
         },
         TBox::None, ""},
        {"a fault",
         [](ItemPlan& Item) { Item.SelectThrows = [] { throw EProgramFault("no writer"); }; },
         TBox::Report, "no writer"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Plan.Items.clear();
        Agent.Reports.clear();
        Agent.Plain.clear();
        // Refused before the run, elsewhere: as a type change in the table editor is.
        TLog::GetLogger().Error(
            "ORA-01439: column to be modified must be empty to change datatype");
        // The item is added and scripted in one step. This has to come before Run, which reads the
        // plan.
        Case.Plan(AddItem("a.csv", 3));
        Run();
        // Both counts are checked for each ending, so a box of the wrong kind fails the test as
        // much as a missing one.
        EXPECT_EQ(Agent.Plain.size(), Case.Box == TBox::Plain ? 1u : 0u);
        EXPECT_EQ(Agent.Reports.size(), Case.Box == TBox::Report ? 1u : 0u);
        // For an ending without a box this picks the plain list, which is empty, and the loop
        // below has nothing to check.
        const std::vector<std::string>& Shown =
            Case.Box == TBox::Report ? Agent.Reports : Agent.Plain;
        for (const std::string& Text : Shown) {
            EXPECT_NE(Text.find(Case.Says), std::string::npos) << Text;
            // The error logged before the run must not find its way into the box, even when the
            // run has an error of its own to tell.
            EXPECT_EQ(Text.find("ORA-01439"), std::string::npos) << Text;
        }
        // A stop is no success, though no box tells of it.
        EXPECT_EQ(Executor.HasFailed(), std::string(Case.What) != "a success");
    }
}
