// Guards the record loop over scripted sources and destinations: the error limit, which failures
// reach the bad-row file, batch failures (also of the last, partial batch), rows written + rows
// rejected = rows read, the count rules, row ranges, skipped items and the once-a-second refresh.
#include "core/engine/UGridDataConverter.h"

#include "core/session/UConvertItem.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/ports/UUIAgent.h"
#include "platform/base/Error.h"
#include "tests/core/EngineTestFakes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <new>
#include <stdexcept>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

// One item wired to a scripted reader and writer through fake option models.
class RecordLoopTest : public ::testing::Test {
protected:
    // Gives the item its bad-row sink, pins the clock and collects the converter's texts. The
    // handlers only append, so a test that runs several items sees the lines of all of them unless
    // it clears the lists.
    void SetUp() override {
        Kind.DestType = "Table";
        auto Sink = std::make_unique<RecordingBadSink>();
        // Taken before the move below, which leaves the local pointer empty.
        Bad = Sink.get();
        Item.SetBadFileCreator(std::move(Sink));
        Converter.SetClock(Clock.Clock());
        Converter.GetStatus().OnError = [this](TConvertStatus& S) {
            Errors.push_back(S.ErrorText);
        };
        Converter.GetStatus().OnMessage = [this](TConvertStatus& S) {
            Messages.push_back(S.Message);
        };
    }

    // The setting belongs to no object of the fixture, so a function left there by one test would
    // still answer in the next.
    void TearDown() override { SetNotCreateEmptyExportFileSetting(nullptr); }

    // Runs the item over the reader and writer; returns what Execute raised ("" for nothing).
    std::string Run(ScriptedReader& Reader, ScriptedWriter& Writer, bool MultiItem = false) {
        // Only addresses are handed on, so reader and writer must live until the run is over. The
        // options are set anew for each run, which lets a test change kind, row range or error
        // limit between runs.
        Source.Reader = &Reader;
        Dest.Writer = &Writer;
        Item.SetOptions(MultiItem, Kind, Source, Dest, Rows, Misc);
        Converter.SetConvertItem(&Item);
        try {
            Converter.Execute();
        } catch (const std::exception& Error) {
            // The failure is returned as text so that a test can compare it with the expected
            // message, or with "" for a run that raised nothing.
            return Error.what();
        }
        return "";
    }

    // The first column holds the row's id, such as "r4", by which the tests tell which rows
    // arrived.
    static std::vector<std::string> WrittenIds(const ScriptedWriter& Writer) {
        std::vector<std::string> Ids;
        for (const auto& Row : Writer.Written)
            Ids.push_back(Row[0]);
        return Ids;
    }

    TConvertTypeOptions Kind;
    FakeSourceOptions Source;
    FakeDestOptions Dest;
    TConvertRowsSelectOptions Rows;
    TConvertMiscOptions Misc;
    TConvertItem Item;
    // Not owned: the item holds the sink, so this pointer must not be used once a test gives the
    // item another one.
    RecordingBadSink* Bad = nullptr;
    TGridDataConverter Converter;
    // Time moves only when a test adds to it, so checks of elapsed time do not depend on the
    // machine's speed.
    PinnedClock Clock;
    std::vector<std::string> Errors;
    std::vector<std::string> Messages;
};

TEST_F(RecordLoopTest, ErrorLimitStopsBeforeTheRecordAfterTheFailureBeyondIt) {
    struct Case {
        int ErrorsToAllow;
        int64_t ExpectedReads;
        int64_t ExpectedErrors;
        std::vector<std::string> ExpectedMessages;
    };
    // With 50 allowed, 102 records are read: 51 fail and 51 are written. With 100 allowed, exactly
    // 100 fail, which reaches the limit without exceeding it, so all 200 are read and no message
    // comes.
    const Case Cases[] = {
        // Every second row fails: the 51st failure is row 102.
        {50, 102, 51, {"Maxinum error count (50) exceeded. "}},
        {0, 200, 100, {}},  // no limit
        {-1, 200, 100, {}}, // a negative limit is no limit either
        {100, 200, 100, {}},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.ErrorsToAllow);
        // The handler appends, so the message of the first case would otherwise be found again in
        // the next.
        Messages.clear();
        ScriptedReader Reader(200);
        ScriptedWriter Writer;
        for (int Row = 2; Row <= 200; Row += 2)
            Writer.WriteFailRows.insert("r" + std::to_string(Row));
        Misc.ErrorsToAllow = Test.ErrorsToAllow;
        ASSERT_EQ("", Run(Reader, Writer));
        EXPECT_EQ(Test.ExpectedReads, Reader.NextCalls);
        EXPECT_EQ(Test.ExpectedErrors, Converter.GetStatus().ErrorCount);
        EXPECT_EQ(Test.ExpectedMessages, Messages);
        EXPECT_EQ(Test.ExpectedReads - Test.ExpectedErrors, Converter.GetStatus().Succeeded);
    }
}

TEST_F(RecordLoopTest, ReadErrorsAreCountedButOnlySetAndWriteFailuresReachTheBadRowFile) {
    // One failure at each stage: record 2 while reading, r4 while a value is set, r7 at the write.
    // All three count as errors, but only the last two have a row to keep in the bad-row file.
    ScriptedReader Reader(10);
    Reader.ReadFailRows = {2};
    ScriptedWriter Writer;
    Writer.SetFailRows = {"r4"};
    Writer.WriteFailRows = {"r7"};
    ASSERT_EQ("", Run(Reader, Writer));

    const TConvertStatus& Status = Converter.GetStatus();
    EXPECT_EQ(3, Status.ErrorCount);
    EXPECT_EQ(7, Status.Succeeded);
    EXPECT_EQ((std::vector<std::string>{"r4", "r7"}), Bad->RowIds);
    EXPECT_EQ((std::vector<std::string>{"r1", "r3", "r5", "r6", "r8", "r9", "r10"}),
              WrittenIds(Writer));
    // Records are counted from 1 and columns from 0. The line that points to the bad-row file
    // comes last, after the errors of the rows.
    const std::vector<std::string> ExpectedErrors = {
        "Read Data Error, at: record 2\r\ncannot read r2",
        "Set Value Error, at record 4, Col: 0 [C0], Value: r4\r\ncannot set r4",
        "Write Data Error, at: record 7, cannot write r7\r\nCol: 0  Value: r7  Length: 2\r\n"
        "Col: 1  Value: v7.1  Length: 4\r\n\r\ncannot write r7",
        "Please see the Bad File: /product/src_bad.csv.",
    };
    EXPECT_EQ(ExpectedErrors, Errors);
    // The item's frame ran around the records.
    EXPECT_EQ(1, Reader.OpenCalls);
    EXPECT_EQ(1, Reader.CloseCalls);
    EXPECT_EQ(1, Writer.OpenCalls);
    EXPECT_EQ(1, Writer.CloseCalls);
    EXPECT_EQ(1, Bad->InitCalls);
    EXPECT_EQ(1, Bad->ResetCalls);
    EXPECT_EQ(1, Bad->FinishCalls);
    // Compares addresses: the sink must have been given this very reader, the source of the rows
    // it keeps.
    EXPECT_EQ(&Reader, Bad->Reader);
}

// The closing line named the bad-row file even when its last write failed.
TEST_F(RecordLoopTest, ABadRowFileThatCannotBeWrittenIsNotPointedAt) {
    ScriptedReader Reader(10);
    ScriptedWriter Writer;
    Writer.SetFailRows = {"r4"};
    Writer.WriteFailRows = {"r7"};
    // Makes the sink report a failure at its end, after both rejected rows were handed to it. The
    // closing line must then give the reason and the number of rows that are missing, here 2.
    Bad->FinishError = "Cannot write the file \"/product/src_bad.csv\": File too large";
    Run(Reader, Writer);
    ASSERT_FALSE(Errors.empty());
    EXPECT_EQ(Errors.back(), "The bad-row file /product/src_bad.csv could not be written: Cannot "
                             "write the file \"/product/src_bad.csv\": File too large The 2 "
                             "rejected rows are not in it; each is named with its error in this "
                             "log.");
    // Looks through every line, since a pointer to the file anywhere in the log would send the
    // user to a file without the rows.
    for (const std::string& Line : Errors)
        EXPECT_EQ(Line.find("Please see the Bad File"), std::string::npos) << Line;
    EXPECT_EQ(1, Bad->FinishCalls);
}

TEST_F(RecordLoopTest, WriteErrorTextTrimsValuesAndCountsCharacters) {
    ScriptedReader Reader(1);
    // Without the blanks and line break around it the value has five characters but seven bytes in
    // UTF-8, so the expected length of 5 shows that characters are counted, after trimming.
    Reader.Rows[0][1] = " \tgrüße\r\n";
    ScriptedWriter Writer;
    Writer.WriteFailRows = {"r1"};
    ASSERT_EQ("", Run(Reader, Writer));
    ASSERT_FALSE(Errors.empty());
    EXPECT_NE(std::string::npos, Errors[0].find("Col: 1  Value: grüße  Length: 5\r\n"));
}

// A refused row of many long values is quoted in part: each value to its first 200 characters,
// and the row until the report reaches 8 KB; the lengths stay whole.
TEST_F(RecordLoopTest, WriteErrorTextQuotesABoundedPartOfAWideRow) {
    ScriptedReader Reader(1, 100);
    // Column 0 keeps its id, because the writer picks the failing row by it. Each other value has
    // 3000 letters and one two-byte character: 3001 characters, of which 200 are quoted and 2801
    // are reported as left out.
    for (size_t Column = 1; Column < Reader.Rows[0].size(); ++Column)
        Reader.Rows[0][Column] = std::string(3000, 'x') + "\xC3\xA9";
    ScriptedWriter Writer(100);
    Writer.WriteFailRows = {"r1"};
    ASSERT_EQ("", Run(Reader, Writer));
    ASSERT_FALSE(Errors.empty());
    const std::string& Text = Errors[0];
    // Leaves room above 8 KB for the value that crosses the bound and for the closing lines.
    EXPECT_LT(Text.size(), size_t{10000});
    EXPECT_NE(Text.find("Col: 1  Value: " + std::string(200, 'x') +
                        "\xE2\x80\xA6 2801 more characters  Length: 3001\r\n"),
              std::string::npos)
        << Text.substr(0, 600);
    // Only the end of the range is checked, column 99 of 100, so the test does not depend on the
    // exact column at which quoting stops.
    EXPECT_NE(Text.find(" to 99  not quoted here; the bad-row file keeps the whole row\r\n"),
              std::string::npos)
        << Text;
}

/// A writer that could not write one value as it was given.
class AlteringWriter : public ScriptedWriter {
public:
    // A text that is not empty is what makes the item report an altered value; the rows themselves
    // are written as usual.
    std::string GetAlteredValuesText() override { return "2 characters written as \"?\"."; }
};

// The rows are all written, yet the output differs from the source: an error of the item.
TEST_F(RecordLoopTest, AValueWrittenOtherwiseIsAnErrorOfTheItemOnceClosed) {
    ScriptedReader Reader(3);
    AlteringWriter Writer;
    ASSERT_EQ("", Run(Reader, Writer));
    // The count stands for rejected rows, and none was rejected. The separate flag carries the
    // difference between source and output.
    EXPECT_EQ(Converter.GetStatus().ErrorCount, 0);
    EXPECT_TRUE(Converter.GetStatus().ValuesAltered);
    ASSERT_FALSE(Errors.empty());
    EXPECT_EQ(Errors.back(), "2 characters written as \"?\".");
    // The second run uses the same converter, so the flag must be cleared at the start of an item
    // and not stay set from the one before.
    ScriptedWriter Plain;
    ASSERT_EQ("", Run(Reader, Plain));
    EXPECT_FALSE(Converter.GetStatus().ValuesAltered);
}

/// Holds rows and writes them three at a time; rows of HeldFailRows fail then. A row of
/// WriteFailRows fails at its Write, after the rows held before it were written.
class HoldingWriter : public ScriptedWriter {
public:
    // Ids of rows that Write accepts and that are refused only when the held rows are settled.
    std::set<std::string> HeldFailRows;

    // Tells the caller that a Write that returns has not yet decided the fate of its row.
    bool DefersRowOutcomes() override { return true; }
    // Two empty values, one for each column of the rows used here. An index beyond them makes
    // SetValue throw.
    void ClearValues() override { Row_.assign(2, ""); }
    void SetValue(int Index, const std::string& Value) override {
        Row_.at(static_cast<size_t>(Index)) = Value;
    }
    // A row that fails at once first settles the rows held before it, so that their outcomes are
    // known before its own error is raised. That row is not held and not counted as settled; its
    // exception is its report. Any other row is held, and the third one settles the group.
    void Write() override {
        if (WriteFailRows.count(Row_[0])) {
            SettleRows();
            throw EKestrova("cannot write " + Row_[0]);
        }
        Held_.push_back(Row_);
        if (Held_.size() == 3)
            SettleRows();
    }
    // Each failure carries the row's position, from 0, among the rows settled since the last take.
    // With r1 and r2 held and r2 refused, r2 gets position 1 and two rows are settled. The counter
    // must grow for written rows too, or the positions would point at wrong rows.
    void SettleRows() override {
        for (const auto& Row : Held_) {
            if (HeldFailRows.count(Row[0]))
                Failures_.push_back({Settled_, "refused " + Row[0] + "\r\nINSERT ..."});
            else
                Written.push_back(Row);
            ++Settled_;
        }
        Held_.clear();
    }
    // Hands over failures and count and empties both in the same step, so an outcome is told only
    // once and the positions start at 0 again.
    int64_t TakeSettledRows(std::vector<TDeferredRowFailure>& Failures) override {
        Failures = std::exchange(Failures_, {});
        return std::exchange(Settled_, 0);
    }

private:
    std::vector<std::string> Row_;
    std::vector<std::vector<std::string>> Held_;
    std::vector<TDeferredRowFailure> Failures_;
    int64_t Settled_ = 0;
};

TEST_F(RecordLoopTest, RowsThatFailAfterLaterRowsAreReportedAsTheirOwnRowsInRowOrder) {
    // r1, r2 held; r3 fails at once after them; r4 .. r6 held together; r7, r8 held at the end.
    ScriptedReader Reader(8);
    // The write of r3 settles r1 and r2 first, which refuses r2, and then throws. r6 fills the
    // next group, where r5 is refused. r7 and r8 never fill a group, so they are written or
    // refused only if the rows still held are settled at the end.
    HoldingWriter Writer;
    Writer.HeldFailRows = {"r2", "r5", "r8"};
    Writer.WriteFailRows = {"r3"};
    ASSERT_EQ("", Run(Reader, Writer));
    // r2 must come before r3, although its refusal becomes known only while r3 is being written.
    EXPECT_EQ(Bad->RowIds, (std::vector<std::string>{"r2", "r3", "r5", "r8"}));
    EXPECT_EQ(WrittenIds(Writer), (std::vector<std::string>{"r1", "r4", "r6", "r7"}));
    EXPECT_EQ(Converter.GetStatus().ErrorCount, 4);
    EXPECT_EQ(Converter.GetStatus().Succeeded, 4);
    // Each report names its own row, its values and the writer's reason.
    ASSERT_EQ(Errors.size(), 5u) << "four rows and the pointer to the bad-row file";
    // Hides the fixture's row options of the same name inside this test.
    const char* Rows[] = {"2", "3", "5", "8"};
    for (size_t Index = 0; Index < 4; ++Index) {
        SCOPED_TRACE(Rows[Index]);
        const std::string Id = std::string("r") + Rows[Index];
        // A search from the end that may start only at position 0 finds the text just when the
        // line begins with it.
        EXPECT_EQ(Errors[Index].rfind(
                      std::string("Write Data Error, at: record ") + Rows[Index] + ", ", 0),
                  0u)
            << Errors[Index];
        EXPECT_NE(Errors[Index].find("Col: 1  Value: v" + std::string(Rows[Index]) + ".1  "),
                  std::string::npos)
            << Errors[Index];
        // Index 1 is r3, the one row that failed at its own Write and so has the other wording.
        EXPECT_NE(Errors[Index].find(Index == 1 ? "cannot write " + Id : "refused " + Id),
                  std::string::npos)
            << Errors[Index];
    }
}

TEST_F(RecordLoopTest, BatchFailuresAreCountedFromTheWriterAndAppendedAsText) {
    ScriptedReader Reader(10);
    ScriptedWriter Writer;
    Writer.BatchSize = 4;
    // Batches r1-r4 (two fail), r5-r8, and the last, partial r9-r10 (one fails).
    Writer.BatchFailRows = {"r2", "r3", "r10"};
    ASSERT_EQ("", Run(Reader, Writer));

    const TConvertStatus& Status = Converter.GetStatus();
    EXPECT_EQ(3, Status.ErrorCount);
    EXPECT_EQ(7, Status.Succeeded);
    // One text for each batch with failures; the middle batch, r5 to r8, adds none.
    EXPECT_EQ((std::vector<std::string>{"\"r2\"\r\n\"r3\"\r\n", "\"r10\"\r\n"}), Bad->Texts);
    // Rows refused in a batch reach the bad-row file as the writer's text and must not be added
    // again as single rows.
    EXPECT_TRUE(Bad->RowIds.empty());
    ASSERT_EQ(3u, Errors.size());
    EXPECT_EQ("ORA-00001: unique constraint violated r10\r\n\r\nORA-24381: error(s) in array DML",
              Errors[1]);
    // The flush is asked for once, for the partial batch of r9 and r10; full batches do not need
    // it.
    EXPECT_EQ(1, Writer.FlushBatchCalls);
    EXPECT_EQ(1, Writer.CloseCalls);
}

TEST_F(RecordLoopTest, RowsWrittenPlusRowsRejectedEqualRowsRead) {
    struct Case {
        const char* Name;
        int64_t RowCount;
        int BatchSize;
        std::set<int64_t> ReadFails;
        std::set<std::string> SetFails, WriteFails, BatchFails;
    };
    // The ids of one case never overlap between its sets, so the sizes can be added up. In the
    // second case 2 + 2 + 2 rows fail, which leaves 19 of the 25 written.
    const Case Cases[] = {
        {"one by one, no failures", 25, 0, {}, {}, {}, {}},
        {"one by one, every kind", 25, 0, {3, 25}, {"r1", "r9"}, {"r10", "r24"}, {}},
        {"batch of 1", 7, 1, {}, {}, {}, {"r1", "r7"}},
        {"batch of 4, full batches fail", 12, 4, {}, {}, {}, {"r1", "r2", "r3", "r4", "r8"}},
        {"batch of 4, last partial batch fails", 10, 4, {}, {}, {}, {"r9", "r10"}},
        {"batch of 4, only the last row fails", 9, 4, {}, {}, {}, {"r9"}},
        {"batch with read and set failures", 11, 3, {2}, {"r5"}, {}, {"r11"}},
        {"batch larger than the source", 5, 100, {}, {}, {}, {"r3"}},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Name);
        ScriptedReader Reader(Test.RowCount);
        Reader.ReadFailRows = Test.ReadFails;
        ScriptedWriter Writer;
        Writer.BatchSize = Test.BatchSize;
        Writer.SetFailRows = Test.SetFails;
        Writer.WriteFailRows = Test.WriteFails;
        Writer.BatchFailRows = Test.BatchFails;
        ASSERT_EQ("", Run(Reader, Writer));

        const TConvertStatus& Status = Converter.GetStatus();
        const auto Written = static_cast<int64_t>(Writer.Written.size());
        EXPECT_EQ(Test.RowCount, Reader.NextCalls);
        // The balance of the loop: a record that was read is either written or counted as an
        // error, never both and never neither. A row lost or counted twice in a batch shows up
        // here.
        EXPECT_EQ(Reader.NextCalls, Written + Status.ErrorCount);
        EXPECT_EQ(Written, Status.Succeeded);
        const auto Expected = static_cast<int64_t>(Test.ReadFails.size() + Test.SetFails.size() +
                                                   Test.WriteFails.size() + Test.BatchFails.size());
        EXPECT_EQ(Expected, Status.ErrorCount);
        EXPECT_EQ(1, Writer.CloseCalls);
    }
}

TEST_F(RecordLoopTest, LastBatchLostWithoutFailedRowsFailsTheItemAfterClosingTheWriter) {
    ScriptedReader Reader(6);
    ScriptedWriter Writer;
    Writer.BatchSize = 4;
    // Makes the flush of r5 and r6 fail without naming any row. With no row to blame, the error
    // has to end the item.
    Writer.FlushBreaks = true;
    EXPECT_EQ("connection lost", Run(Reader, Writer));
    // The error must not skip the clean-up: writer, reader and bad-row sink are each finished once
    // before it is raised to the caller.
    EXPECT_EQ(1, Writer.CloseCalls);
    EXPECT_EQ(1, Reader.CloseCalls);
    EXPECT_EQ(1, Bad->FinishCalls);
    // The full batch r1 to r4 was written before the flush and stays.
    EXPECT_EQ(4u, Writer.Written.size());
}

TEST_F(RecordLoopTest, ExactCountStopsOnceExceededWhileEstimatedAndUnknownCountsReadToTheEnd) {
    struct Case {
        int64_t ReportedCount;
        bool Estimated;
        int64_t ExpectedReads;
        int64_t ExpectedTotalAfter;
    };
    // An exact count of 5 lets the loop read a sixth record, see that the count is exceeded, and
    // stop with a total of 6. All other cases read the 8 records there are and set the total to 8.
    const Case Cases[] = {
        {5, false, 6, 6},  // a source that delivers more than it counted: one record past it
        {5, true, 8, 8},   // an estimate is read to the end and corrected
        {-1, false, 8, 8}, // no count at all
        {8, false, 8, 8},  {20, false, 8, 8}, // fewer than counted, no failures: the total follows
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(::testing::Message() << Test.ReportedCount << " " << Test.Estimated);
        ScriptedReader Reader(8);
        Reader.RecordCount = Test.ReportedCount;
        Reader.Estimated = Test.Estimated;
        ScriptedWriter Writer;
        ASSERT_EQ("", Run(Reader, Writer));
        EXPECT_EQ(Test.ExpectedReads, Reader.NextCalls);
        EXPECT_EQ(Test.ExpectedTotalAfter, Converter.GetStatus().TotalRows);
        // The reader is sent to record 0 once if it reported a positive count, and not at all
        // without a count.
        EXPECT_EQ(Test.ReportedCount > 0 ? std::vector<int64_t>{0} : std::vector<int64_t>{},
                  Reader.GotoCalls);
    }
}

TEST_F(RecordLoopTest, RowRangeConvertsExactlyTheChosenRows) {
    struct Case {
        const char* Name;
        int64_t SourceRows;
        int64_t ReportedCount; // what the source tells of its count
        bool Estimated;
        const char* LoadRowsType;
        int64_t SkipRows, LoadRows;
        int64_t FirstId, LastId; // the rows converted
    };
    // The rows wanted run from SkipRows + 1 to SkipRows + LoadRows: skipping 10 and loading 5
    // gives 11 to 15, cut at 12 if the source ends there. LoadRows 0 sets no limit. The type
    // matches in any letter case, and "All" ignores both numbers.
    const Case Cases[] = {
        {"range inside an exact source", 100, 100, false, "Part", 10, 5, 11, 15},
        {"range inside an estimated source", 100, 50, true, "Part", 10, 5, 11, 15},
        {"range inside an uncounted source", 100, -1, false, "Part", 10, 5, 11, 15},
        {"range past the end", 12, 12, false, "Part", 10, 5, 11, 12},
        {"no row limit keeps the skip", 20, 20, false, "Part", 5, 0, 6, 20},
        {"no row limit over an uncounted source", 20, -1, false, "Part", 5, 0, 6, 20},
        {"no row limit over an estimated source", 20, 3, true, "part", 5, 0, 6, 20},
        {"from the tenth row", 10, 10, false, "PART", 9, 0, 10, 10},
        {"range over an empty source", 0, 0, false, "Part", 3, 2, 1, 0},
        {"every row", 7, 7, false, "All", 3, 2, 1, 7},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Name);
        ScriptedReader Reader(Test.SourceRows);
        Reader.RecordCount = Test.ReportedCount;
        Reader.Estimated = Test.Estimated;
        ScriptedWriter Writer;
        Rows.LoadRowsType = Test.LoadRowsType;
        Rows.SkipRows = Test.SkipRows;
        Rows.LoadRows = Test.LoadRows;
        ASSERT_EQ("", Run(Reader, Writer));
        EXPECT_EQ(Reader.IdsOf(Test.FirstId, Test.LastId), WrittenIds(Writer));
        // Both ends belong to the range, so 11 to 15 makes 5 rows; the empty source, with 1 to 0,
        // makes none.
        EXPECT_EQ(Test.LastId - Test.FirstId + 1, Converter.GetStatus().Succeeded);
    }
}

TEST_F(RecordLoopTest, RowRangeRefusesToSkipAnExactlyCountedSource) {
    struct Case {
        int64_t ReportedCount;
        bool Estimated;
        int64_t SkipRows;
        std::string Expected;
    };
    // Only a positive exact count can refuse the skip, and only when the skip is larger: 10 of 10
    // passes, 11 of 10 does not. A count of 0 or -1, or an estimate, proves nothing about the rows
    // that will come.
    const Case Cases[] = {
        {10, false, 10, ""}, // a resume after the source's last commit: nothing left
        {10, false, 11,
         "Error: Skip rows (11) > Total rows (10): SkipRows skips more rows than the source "
         "holds."},
        {10, false, 9, ""},
        {10, true, 10, ""}, // more rows than estimated may follow
        {0, false, 10, ""},
        {-1, false, 10, ""},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(::testing::Message() << Test.ReportedCount << " skip " << Test.SkipRows);
        ScriptedReader Reader(10);
        Reader.RecordCount = Test.ReportedCount;
        Reader.Estimated = Test.Estimated;
        ScriptedWriter Writer;
        Rows.LoadRowsType = "Part";
        Rows.SkipRows = Test.SkipRows;
        Rows.LoadRows = 0;
        EXPECT_EQ(Test.Expected, Run(Reader, Writer));
        // The refusal has to come before the source is opened.
        if (!Test.Expected.empty()) {
            EXPECT_EQ(0, Reader.OpenCalls);
        }
    }
    ScriptedReader Reader(10);
    ScriptedWriter Writer;
    // A negative skip is refused by its own range check, whatever the source counts.
    Rows.SkipRows = -1;
    EXPECT_EQ("SkipRows=-1 is out of range, allowed: 0 to 9223372036854775807",
              Run(Reader, Writer));
}

TEST_F(RecordLoopTest, EmptySourceIsSkippedWhenEmptyExportFilesAreNotWanted) {
    for (const bool NotCreateEmpty : {true, false}) {
        SCOPED_TRACE(NotCreateEmpty);
        // The flag is captured by value, as the function is called later, while the item runs.
        SetNotCreateEmptyExportFileSetting([NotCreateEmpty] { return NotCreateEmpty; });
        // Counters of an earlier item must not survive into a skipped one.
        Converter.GetStatus().Succeeded = 42;
        Converter.GetStatus().ErrorCount = 3;
        ScriptedReader Reader(0);
        ScriptedWriter Writer;
        ASSERT_EQ("", Run(Reader, Writer));
        // A skipped item never opens the writer, so no empty file can appear, yet its reader is
        // still closed.
        EXPECT_EQ(NotCreateEmpty ? 0 : 1, Writer.OpenCalls);
        EXPECT_EQ(NotCreateEmpty ? 0 : 1, Writer.CloseCalls);
        EXPECT_EQ(1, Reader.CloseCalls);
        // The sink serves both passes and its count goes on: 1 after the first pass, 2 after the
        // second, where 1 is taken off. The order of the two flags in the loop therefore matters.
        EXPECT_EQ(1, Bad->FinishCalls - (NotCreateEmpty ? 0 : 1));
        EXPECT_EQ(0, Converter.GetStatus().Succeeded);
        EXPECT_EQ(0, Converter.GetStatus().ErrorCount);
    }
}

TEST_F(RecordLoopTest, DestinationWithFewerColumnsStopsTheItemBeforeAnyRecord) {
    ScriptedReader Reader(3, 3);
    ScriptedWriter Writer(2);
    // The names must match the reader's three columns, as the message lists them.
    Source.Columns = {"A", "B", "C"};
    // Issue 105: the message ended with the program's internals (ReadColumnCount: 3 > ...).
    const std::string Said = Run(Reader, Writer);
    EXPECT_EQ(Said.rfind("The source " + Source.GetSourceName() +
                             " has 3 columns (A, B, C), but "
                             "the destination " +
                             Dest.GetItemName() + " takes only 2 (",
                         0),
              0u)
        << Said;
    EXPECT_NE(Said.find("). Check the delimiter and the encoding set for it, or select the "
                        "source's columns the destination takes."),
              std::string::npos)
        << Said;
    EXPECT_EQ(Said.find("ColumnCount"), std::string::npos) << Said;
    // The mismatch is found before a record is read or the destination opened, so an existing
    // destination is left alone. What was already prepared, reader and bad-row sink, is still
    // finished.
    EXPECT_EQ(0, Reader.NextCalls);
    EXPECT_EQ(0, Writer.OpenCalls);
    EXPECT_EQ(1, Reader.CloseCalls);
    EXPECT_EQ(1, Bad->FinishCalls);
}

// Issue 105: a file of something else (a web answer compressed twice) has NUL bytes and line
// breaks in its first line: the message ended at the first NUL, before it said what to check.
TEST_F(RecordLoopTest, ColumnNamesOfControlBytesAreWrittenOutAndTheMessageIsWhole) {
    ScriptedReader Reader(3, 3);
    ScriptedWriter Writer(2);
    // The explicit length of 3 keeps the NUL inside the name; built from the literal alone, the
    // string would end after "B".
    Source.Columns = {"A", std::string("B\0b", 3), "C\r\nD"};
    const std::string Said = Run(Reader, Writer);
    // The doubled backslashes stand for visible text: the message must show each control byte as
    // \x and two hex digits, and hold no raw line break.
    EXPECT_NE(Said.find(" has 3 columns (A, B\\x00b, C\\x0D\\x0AD), but the destination "),
              std::string::npos)
        << Said;
    EXPECT_NE(Said.find(". Check the delimiter and the encoding set for it"), std::string::npos)
        << Said;
}

// Counts the window's chances to process events.
class CountingAgent : public TConsoleUIAgent {
public:
    int ProcessCalls = 0;
    void ProcessMessages() override { ++ProcessCalls; }
};

TEST_F(RecordLoopTest, WindowEventsRunAtMostOnceASecond) {
    CountingAgent Agent;
    // Keeps the earlier agent, because the new one is a local object and must not stay registered
    // after the test.
    TUIAgent* Previous = SetUIAgent(&Agent);
    // Every record takes 400 ms: more than a second has passed at records 3, 6 and 9.
    Converter.GetStatus().OnProgress = [this](TConvertStatus&) { Clock.Now += 400; };
    ScriptedReader Reader(10);
    ScriptedWriter Writer;
    const std::string Error = Run(Reader, Writer);
    // Restored before the first assertion, which would leave the function on failure with a
    // pointer to a dead object behind.
    SetUIAgent(Previous);
    ASSERT_EQ("", Error);
    // Each call starts the second anew: 800 ms after two records are too few, 1200 after three are
    // enough. Record 10 adds only 400 ms after the third call.
    EXPECT_EQ(3, Agent.ProcessCalls);
}

TEST_F(RecordLoopTest, StopEndsTheLoopBeforeTheNextRecordAndKeepsTheTotal) {
    Converter.GetStatus().OnProgress = [this](TConvertStatus& S) {
        // Asks for the stop from within the progress call of the fourth record, so that record
        // counts as done and the fifth is never read.
        if (S.Succeeded == 4)
            Converter.Stop();
    };
    ScriptedReader Reader(10);
    ScriptedWriter Writer;
    ASSERT_EQ("", Run(Reader, Writer));
    EXPECT_EQ(4, Reader.NextCalls);
    EXPECT_TRUE(Converter.IsStopped());
    // The total still tells what the source holds; after a stop it must not be lowered to the 4
    // rows read, as it is when a source ends early.
    EXPECT_EQ(10, Converter.GetStatus().TotalRows);
    EXPECT_EQ(1, Writer.CloseCalls);
}

TEST_F(RecordLoopTest, ManyToOneOpensAtTheFirstItemAndClosesAtTheLast) {
    Dest.NTo1 = true;
    struct Step {
        bool First, Last;
        int Prepares, Opens, Closes;
    };
    // The expected numbers are running totals, since one destination and one writer serve all
    // three items: prepared and opened at the first, untouched at the second, closed at the last.
    const Step Steps[] = {{true, false, 1, 1, 0}, {false, false, 1, 1, 0}, {false, true, 1, 1, 1}};
    ScriptedWriter Writer;
    for (const auto& Step : Steps) {
        Dest.FirstItem = Step.First;
        Dest.LastItem = Step.Last;
        // Each item brings its own reader of two rows, while the writer stays open between them.
        ScriptedReader Reader(2);
        ASSERT_EQ("", Run(Reader, Writer, /*MultiItem=*/true));
        EXPECT_EQ(Step.Prepares, Dest.PrepareCalls);
        EXPECT_EQ(Step.Opens, Writer.OpenCalls);
        EXPECT_EQ(Step.Closes, Writer.CloseCalls);
    }
    // The columns are adjusted for every item, unlike the preparation, because each source may
    // have different ones.
    EXPECT_EQ(3u, Dest.AdjustCalls.size());
    EXPECT_EQ(Source.Columns, Dest.AdjustCalls.back());
    EXPECT_EQ(6u, Writer.Written.size());
}

TEST_F(RecordLoopTest, SampleRowsGoOnlyToTablesAndManyItemRuns) {
    struct Case {
        const char* DestType;
        bool MultiItem;
        bool WantsSample;
        int ExpectedCalls;
    };
    // A sample is taken when the writer wants one and the item either goes to a table or belongs
    // to a run of many. The last case meets both of the latter but the writer does not ask.
    const Case Cases[] = {
        {"Table", false, true, 1},
        {"Txt", false, true, 0}, // a one-item task into a file never samples
        {"Txt", true, true, 1},
        {"Table", true, false, 0},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(::testing::Message() << Test.DestType << " " << Test.MultiItem);
        Kind.DestType = Test.DestType;
        ScriptedReader Reader(1);
        ScriptedWriter Writer;
        Writer.WantsSample = Test.WantsSample;
        ASSERT_EQ("", Run(Reader, Writer, Test.MultiItem));
        EXPECT_EQ(Test.ExpectedCalls, Writer.SampleCalls);
        // The writer learns the column structure once in every case, with or without a sample.
        EXPECT_EQ(1, Writer.InitByStructCalls);
    }
}

TEST_F(RecordLoopTest, ItemThatCannotRunSaysWhy) {
    ScriptedReader Reader(1);
    ScriptedWriter Writer;
    // From here on the fixture's pointer to the first sink must not be used, as the item gives it
    // up.
    Item.SetBadFileCreator(nullptr);
    EXPECT_EQ("TConvertItem: no bad-row file writer is registered.", Run(Reader, Writer));
    Item.SetBadFileCreator(std::make_unique<RecordingBadSink>());
    // Set by hand instead of through Run, which would put a reader in place. Prepare itself must
    // refuse the item without one.
    Source.Reader = nullptr;
    Dest.Writer = &Writer;
    Item.SetOptions(false, Kind, Source, Dest, Rows, Misc);
    EXPECT_THROW(Item.Prepare(), EKestrova);
}

} // namespace

// A fault of the program itself is no bad row: it ends the item with its own message.
TEST_F(RecordLoopTest, ProgrammingErrorStopsTheItemInsteadOfBecomingARejectedRow) {
    class BrokenReader : public ScriptedReader {
    public:
        using ScriptedReader::ScriptedReader;
        // Fails at the second column, when the first value of the record was already read. The
        // exception is a standard one and not the program's own error type, which is what sets it
        // apart from a bad row.
        std::string FilteredValue(int Index) override {
            if (Index == 1)
                throw std::out_of_range("vector::_M_range_check");
            return ScriptedReader::FilteredValue(Index);
        }
    };
    class BrokenWriter : public ScriptedWriter {
    public:
        // Running out of memory says nothing about the row, so it must end the item just like the
        // fault in the reader.
        void Write() override { throw std::bad_alloc(); }
    };
    {
        BrokenReader Reader(5);
        ScriptedWriter Writer;
        EXPECT_EQ("vector::_M_range_check", Run(Reader, Writer));
        // The item ends at the first record and counts no error; treated as rejected rows, the
        // same fault would repeat for all five.
        EXPECT_EQ(1, Reader.NextCalls);
        EXPECT_EQ(0, Converter.GetStatus().ErrorCount);
    }
    {
        ScriptedReader Reader(5);
        BrokenWriter Writer;
        EXPECT_EQ("std::bad_alloc", Run(Reader, Writer));
        EXPECT_EQ(1, Reader.NextCalls);
        EXPECT_EQ(0, Converter.GetStatus().ErrorCount);
    }
    // Neither as row nor as text may anything of the two runs reach the bad-row file.
    EXPECT_TRUE(Bad->RowIds.empty());
    EXPECT_TRUE(Bad->Texts.empty());
}

TEST_F(RecordLoopTest, AbortedItemStopsAtOnceAndAccountsForEveryRowRead) {
    class LostWriter : public ScriptedWriter {
    public:
        void Write() override {
            // Counts every call, also the one for r3 that fails below, so the connection is lost
            // at record 7.
            if (++Calls == 7)
                throw EConnectionLost("The connection to the database was lost");
            ScriptedWriter::Write();
        }
        // Each row counts as kept by the destination as soon as it is written.
        int64_t GetStoredCount() override { return static_cast<int64_t>(Written.size()); }
        void Abort() override { ++AbortCalls; }
        int Calls = 0;
        int AbortCalls = 0;
    };
    ScriptedReader Reader(100);
    LostWriter Writer;
    Writer.WriteFailRows.insert("r3");
    // The one message of the item also tells what the destination kept.
    EXPECT_EQ("The connection to the database was lost. Rows committed before: 5.",
              Run(Reader, Writer));
    EXPECT_EQ(7, Reader.NextCalls);
    EXPECT_EQ(1, Writer.AbortCalls);
    // After a lost connection the writer is aborted and not closed as well.
    EXPECT_EQ(0, Writer.CloseCalls);
    EXPECT_EQ(5, Converter.GetStatus().Succeeded);
    // Every record read has its place: 7 = 5 loaded + 1 rejected (r3) + 1 not loaded (r7, whose
    // write broke off). The other 93 of 100 were never read.
    EXPECT_EQ("The item failed. Rows read: 7, loaded: 5, rejected: 1, not loaded: 1. 93 rows of "
              "the source were not read.",
              Converter.GetOutcomeText());
}

TEST_F(RecordLoopTest, BatchErrorsPastTheLimitStopTheItemAndAreTold) {
    ScriptedReader Reader(200);
    ScriptedWriter Writer;
    // Larger than the source, so no batch fills up and the failures become known only at the last
    // flush, when all 200 rows are read.
    Writer.BatchSize = 1000;
    for (int Row = 10; Row <= 200; Row += 10)
        Writer.BatchFailRows.insert("r" + std::to_string(Row));
    Misc.ErrorsToAllow = 3;
    ASSERT_EQ("", Run(Reader, Writer));
    // Every tenth row fails, 20 in all. The limit of 3 can no longer save any reading, but the
    // message and the outcome must still say it was exceeded.
    EXPECT_EQ(20, Converter.GetStatus().ErrorCount);
    EXPECT_EQ(std::vector<std::string>{"Maxinum error count (3) exceeded. "}, Messages);
    EXPECT_EQ("The error limit (ErrorsToAllow=3) stopped the item. Rows read: 200, loaded: 180, "
              "rejected: 20, not loaded: 0.",
              Converter.GetOutcomeText());
}

namespace {

/// Counts its rows as stored once written, as a table commits them.
class TableLikeWriter : public ScriptedWriter {
public:
    int64_t GetStoredCount() override { return static_cast<int64_t>(Written.size()); }
};

/// Counts nothing while writing and drops its output at Abort, as a file put in place at Close.
class FileLikeWriter : public ScriptedWriter {
public:
    int AbortCalls = 0;
    void Abort() override { ++AbortCalls; }
    // -1 stands for no count while the output is still open; after Abort nothing is kept, so the
    // count is 0.
    int64_t GetStoredCount() override { return AbortCalls > 0 ? 0 : -1; }
};

} // namespace

// A stopped load keeps what it committed; a stopped unload used to put its part of the rows in
// place of the earlier file.
TEST_F(RecordLoopTest, StopSignalEndsTheLoopBeforeTheNextRecordAndIsTold) {
    // Stores the signal number itself instead of raising a signal, which makes the stop fall
    // exactly after the fourth record. The handler stays set for both runs below.
    Converter.GetStatus().OnProgress = [](TConvertStatus& S) {
        if (S.Succeeded == 4)
            RunStopSignal().store(SIGTERM);
    };
    {
        ScriptedReader Reader(10);
        TableLikeWriter Writer;
        const std::string Raised = Run(Reader, Writer);
        // The flag is shared beyond this converter, so it is cleared before any assertion can
        // leave the test; otherwise the next run would begin already stopped.
        RunStopSignal().store(0);
        ASSERT_EQ("", Raised);
        EXPECT_EQ(4, Reader.NextCalls);
        EXPECT_EQ(SIGTERM, Converter.GetStopSignal());
        // A table that committed its rows is closed as usual, and the outcome adds that the 4
        // loaded rows stay.
        EXPECT_EQ(1, Writer.CloseCalls);
        EXPECT_EQ("Stopped by SIGTERM. Rows read: 4, loaded: 4, rejected: 0, not loaded: 0. 6 rows "
                  "of the source were not read. The table keeps the rows loaded, committed before "
                  "the stop; the rows not loaded are not in it.",
                  Converter.GetOutcomeText());
    }
    {
        ScriptedReader Reader(10);
        FileLikeWriter Writer;
        const std::string Raised = Run(Reader, Writer);
        RunStopSignal().store(0);
        ASSERT_EQ("", Raised);
        EXPECT_EQ(4, Reader.NextCalls);
        // The file is dropped instead of closed, so a part of the rows never takes the place of a
        // finished file.
        EXPECT_EQ(0, Writer.CloseCalls);
        EXPECT_EQ(1, Writer.AbortCalls);
        // The same 4 records were read, but Abort leaves none stored, so they move from loaded to
        // not loaded, and the sentence about rows the table keeps is absent.
        EXPECT_EQ("Stopped by SIGTERM. Rows read: 4, loaded: 0, rejected: 0, not loaded: 4. 6 rows "
                  "of the source were not read.",
                  Converter.GetOutcomeText());
    }
}
