// Guards the base of every source option model: the column selection stored 1-based and read
// back, the sample read from the record source, PrepareConvert's repair of a stale selection, and
// DataReader's choice between the record source itself and a column decorator.
#include "core/options/source/USourceOptions.h"

#include "core/model/UConvertItemSides.h"
#include "core/records/UDataReader.h"
#include "core/records/UItemSettingError.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "tables/UTableStruct.h"
#include "tests/common/FakeDataReader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testsupport::FakeDataReader;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using Rows = std::vector<std::vector<std::string>>;

/// A source kind over rows in memory.
class ListSourceOptions : public TSourceOptions {
public:
    // With no arguments the source has no columns and no rows but does have a header, which is
    // enough for the tests that only save, load or compare the selection.
    ListSourceOptions(std::vector<std::string> Columns = {}, Rows Data = {}, bool Header = true)
        : Columns_(std::move(Columns)), Data_(std::move(Data)), Header_(Header) {}

    // Borrowed pointer to the last reader made, null until CreateDataReader runs. Tests compare it
    // with DataReader(): the same address means the source is read directly, another one means a
    // decorator was put in front.
    FakeDataReader* Made = nullptr;
    // Counts how often the base asks for configuration, so that a test can prove the reader is
    // configured once per sample.
    int ConfigCalls = 0;
    /// The record count the reader reports; the row count when not set.
    std::optional<int64_t> RecordCount;

    std::string GetSourceName() const override { return "list"; }
    std::string GetItemShortName() const override { return "list"; }
    bool HasHeader() const override { return Header_; }
    // Builds the in-memory reader from the stored rows. RecordCount is looked at here and not
    // later, so a test has to set it before AfterLoad or PrepareConvert makes the reader.
    void CreateDataReader() override {
        auto Reader = std::make_unique<FakeDataReader>(Columns_, Data_);
        if (RecordCount)
            Reader->SetRecordCount(*RecordCount);
        // The address must be taken before the move: afterwards Reader is null and ownership has
        // passed to SetDataReader.
        Made = Reader.get();
        SetDataReader(std::move(Reader));
    }
    void ConfigDataReader() override { ++ConfigCalls; }

private:
    std::vector<std::string> Columns_;
    Rows Data_;
    bool Header_;
};

/// A source kind that makes no record source at all.
class ReaderlessSourceOptions : public TSourceOptions {
public:
    // Only the two names are overridden. CreateDataReader stays the base's, so nothing here ever
    // hands over a reader, and AfterLoad has to report that instead of using a null one.
    std::string GetSourceName() const override { return "none"; }
    std::string GetItemShortName() const override { return "none"; }
};

// Values name their own place, with rows counted from 1 and columns from 0: NumberedRows(2, 2)
// gives r1c0, r1c1 and then r2c0, r2c1. The last value of a sample therefore tells how many rows
// were taken.
Rows NumberedRows(int Count, int ColumnCount) {
    Rows Data;
    for (int Row = 1; Row <= Count; ++Row) {
        std::vector<std::string> Values;
        for (int Column = 0; Column < ColumnCount; ++Column)
            Values.push_back("r" + std::to_string(Row) + "c" + std::to_string(Column));
        Data.push_back(Values);
    }
    return Data;
}

/// Every value of the reader, row by row, as the engine reads them.
std::vector<std::vector<std::string>> SourceOptionsReadAll(TDataReader& Reader) {
    std::vector<std::vector<std::string>> Values;
    // The reader is opened and closed here, so callers pass it closed. Next must follow each
    // HasNext, since it is the step that moves to the row GetValue reads.
    Reader.Open();
    while (Reader.HasNext()) {
        Reader.Next();
        std::vector<std::string> Row;
        // The width comes from the reader itself, so a decorator yields only its selected columns
        // while the plain source yields all of them.
        for (int Column = 0; Column < Reader.GetColumnCount(); ++Column)
            Row.push_back(Reader.GetValue(Column));
        Values.push_back(Row);
    }
    Reader.Close();
    return Values;
}

// Asks for the names without opening the reader, so these checks also hold the reader to knowing
// its columns before the first row is read.
std::vector<std::string> ColumnNamesOf(TDataReader& Reader) {
    std::vector<std::string> Names;
    for (int Column = 0; Column < Reader.GetColumnCount(); ++Column)
        Names.push_back(Reader.GetColumnName(Column));
    return Names;
}

// GoogleTest builds a new fixture object for each test, so no test sees a session file left by
// another.
class SourceOptionsTest : public ::testing::Test {
protected:
    TempDir Dir;
    // Initialised from Dir, so it must stay declared after it: members are built in the order of
    // their declaration.
    std::string Session = Dir.File("task.ldr");
};

// --- Session keys
// ---------------------------------------------------------------------------------

TEST_F(SourceOptionsTest, SelectionIsStoredOneBasedAndReadBackZeroBased) {
    ListSourceOptions Saved;
    // The columns are added against their source order, so the test sees both the shift by one and
    // the kept order: indexes 2 and 0 are saved as 3|1, not as 1|3.
    Saved.AddSelectedColumn(2, "C");
    Saved.AddSelectedColumn(0, "A");
    Saved.MapColumns = true;
    Saved.SaveToFile(Session, "Load");

    const std::string Text = ReadFile(Session);
    // The line end is part of the searched text. Without it a longer value such as 3|1|2 would
    // match as well.
    EXPECT_NE(Text.find("Columns=3|1\r\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("SelectedColumnNames=C|A\r\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("MapColumns=1\r\n"), std::string::npos) << Text;

    ListSourceOptions Loaded;
    Loaded.LoadFromFile(Session, "Load");
    // Each number goes down by one on loading, 3|1 to 2 and 0. The list holds texts, not integers,
    // and so do the expected values.
    EXPECT_EQ(Loaded.Columns, (std::vector<std::string>{"2", "0"}));
    EXPECT_EQ(Loaded.SelectedColumnNames, (std::vector<std::string>{"C", "A"}));
    EXPECT_TRUE(Loaded.MapColumns);
    EXPECT_TRUE(Loaded.SameAs(Saved));
    EXPECT_TRUE(Saved.SameAs(Loaded));
}

// The two lists can differ in length in memory. Index 1 is saved as 2 with its name B, while Z has
// no index beside it and is left out of the file.
TEST_F(SourceOptionsTest, NamesAreSavedOnlyAsFarAsTheIndexesReach) {
    ListSourceOptions Saved;
    Saved.Columns = {"1"};
    Saved.SelectedColumnNames = {"B", "Z"};
    Saved.SaveToFile(Session, "Load");
    const std::string Text = ReadFile(Session);
    EXPECT_NE(Text.find("Columns=2\r\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("SelectedColumnNames=B\r\n"), std::string::npos) << Text;
}

TEST_F(SourceOptionsTest, EmptyKeysLeaveTheListsAsTheyWere) {
    WriteFile(Session, "[Load]\r\nColumns=\r\nMapColumns=True\r\n");
    ListSourceOptions Loaded;
    // Preset values that the file does not replace: Columns is there but empty, and
    // SelectedColumnNames is missing altogether. Neither may clear the list it belongs to.
    Loaded.Columns = {"4"};
    Loaded.SelectedColumnNames = {"E"};
    Loaded.LoadFromFile(Session, "Load");
    EXPECT_EQ(Loaded.Columns, (std::vector<std::string>{"4"}));
    EXPECT_EQ(Loaded.SelectedColumnNames, (std::vector<std::string>{"E"}));
    // The INI library's Boolean reader takes the words true and false too.
    EXPECT_TRUE(Loaded.MapColumns);
}

TEST_F(SourceOptionsTest, ABadColumnEntryFailsTheLoadAndKeepsTheSelection) {
    // The bad entry stands between two good ones. A load that stored entries as it parsed them
    // would already have put index 1 into the selection before reaching x.
    WriteFile(Session, "[Load]\r\nColumns=2|x|1\r\n");
    ListSourceOptions Loaded;
    Loaded.Columns = {"0"};
    try {
        Loaded.LoadFromFile(Session, "Load");
        // Reached only when the load throws nothing. FAIL records the failure and returns from the
        // test, so the check after the catch is then not made.
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Invalid setting in session file " + Session +
                      ", section [Load]: Columns=2|x|1: 'x' is not a valid integer value; give "
                      "column numbers from 1, joined by |");
    }
    // The old selection survives whole, so the caller can go on with these options after reporting
    // the error.
    EXPECT_EQ(Loaded.Columns, (std::vector<std::string>{"0"}));
}

// A file's header may name a column with the list's separator: the name is kept inside its entry
// and reads back whole, next to a name with "#" (no separator of this list) kept as it is.
TEST_F(SourceOptionsTest, ANameHoldingTheListSeparatorReadsBack) {
    ListSourceOptions Saved;
    // Left as it is, the bar would split this name in two on loading, giving three names for two
    // indexes. It is written as {bar} and turned back when read.
    Saved.AddSelectedColumn(0, "A|B");
    Saved.AddSelectedColumn(1, "C#D");
    Saved.SaveToFile(Session, "Load");
    const std::string Text = ReadFile(Session);
    EXPECT_NE(Text.find("SelectedColumnNames=A{bar}B|C#D\r\n"), std::string::npos) << Text;
    ListSourceOptions Loaded;
    Loaded.LoadFromFile(Session, "Load");
    EXPECT_EQ(Loaded.SelectedColumnNames, (std::vector<std::string>{"A|B", "C#D"}));
    EXPECT_TRUE(Loaded.SameAs(Saved));
}

// Base stays unchanged throughout. Every comparison is made against a newly built object, so no
// change carries over into the next case.
TEST_F(SourceOptionsTest, SameAsComparesSelectionNamesAndMapFlagAndClass) {
    ListSourceOptions Base;
    Base.AddSelectedColumn(0, "A");
    // One named change to a single setting. Name goes into the trace, as the failing line is the
    // same for every case.
    struct Case {
        const char* Name;
        std::function<void(ListSourceOptions&)> Change;
    };
    const Case Cases[] = {
        {"index", [](ListSourceOptions& O) { O.Columns = {"1"}; }},
        {"name case", [](ListSourceOptions& O) { O.SelectedColumnNames = {"a"}; }},
        {"map flag", [](ListSourceOptions& O) { O.MapColumns = true; }},
    };
    for (const auto& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        ListSourceOptions Other;
        Other.AddSelectedColumn(0, "A");
        // Proves the two equal before the change, so that the false below can only come from that
        // change.
        EXPECT_TRUE(Base.SameAs(Other));
        Each.Change(Other);
        EXPECT_FALSE(Base.SameAs(Other));
    }
    // Holds the same selection as Base, so only the difference of class can make the comparison
    // fail.
    ReaderlessSourceOptions OtherClass;
    OtherClass.AddSelectedColumn(0, "A");
    EXPECT_FALSE(Base.SameAs(OtherClass));
}

// --- The sample
// -----------------------------------------------------------------------------------

TEST_F(SourceOptionsTest, SampleKeepsAtMostTenRows) {
    // Rows is what the source really holds, Reported what it says it holds, and Expected the
    // sample size. The last two cases set the two counts apart: the sample follows the rows found
    // and the limit of ten, not the announced number.
    const struct {
        int Rows;
        std::optional<int64_t> Reported;
        size_t Expected;
    } Cases[] = {
        {3, std::nullopt, 3},
        {1000, std::nullopt, 10},
        {0, std::nullopt, 0},
        // A source that cannot tell its count is still sampled.
        {25, -1, 10},
        // One that announces more than it holds stops at its end.
        {4, 50, 4},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Rows);
        ListSourceOptions Source({"A", "B"}, NumberedRows(Case.Rows, 2));
        // Must come before AfterLoad, which makes the reader and passes this count on to it.
        Source.RecordCount = Case.Reported;
        Source.AfterLoad();
        EXPECT_EQ(Source.ColumnNames, (std::vector<std::string>{"A", "B"}));
        ASSERT_EQ(Source.SampleRows.size(), Case.Expected);
        // back() on an empty vector is undefined, so the case with no rows stops at the size
        // check.
        if (Case.Expected > 0) {
            // Since rows are numbered from 1, the last of ten sampled rows must be r10c0, r10c1.
            // That shows the first ten were taken, not some other ten of the thousand.
            EXPECT_EQ(Source.SampleRows.back(),
                      (std::vector<std::string>{"r" + std::to_string(Case.Expected) + "c0",
                                                "r" + std::to_string(Case.Expected) + "c1"}));
        }
        // One open and one close for each sample: the reader is left closed even when sampling
        // stops before the last row, so the conversion can open it from the start.
        EXPECT_EQ(Source.Made->OpenCalls, 1);
        EXPECT_EQ(Source.Made->CloseCalls, 1);
        EXPECT_EQ(Source.ConfigCalls, 1) << "PrepareDataReader configures the reader";
    }
}

// The second call starts both lists afresh. Were they appended to, there would be two names and
// four rows instead of one and two.
TEST_F(SourceOptionsTest, ReadingTheSampleAgainReplacesTheOldOne) {
    ListSourceOptions Source({"A"}, NumberedRows(2, 1));
    Source.AfterLoad();
    Source.AfterLoad();
    EXPECT_EQ(Source.ColumnNames.size(), 1u);
    EXPECT_EQ(Source.SampleRows.size(), 2u);
}

TEST_F(SourceOptionsTest, AKindWithoutRecordSourceFailsClearly) {
    ReaderlessSourceOptions Source;
    try {
        Source.AfterLoad();
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        // The text holds the class name with its namespace, so renaming ReaderlessSourceOptions or
        // moving it out of this namespace changes the expected message.
        EXPECT_STREQ(Error.what(),
                     "(anonymous namespace)::ReaderlessSourceOptions has no record source.");
    }
}

// --- PrepareConvert and DataReader
// ----------------------------------------------------------------

TEST_F(SourceOptionsTest, WithoutSelectionEveryColumnIsReadThroughTheSourceItself) {
    ListSourceOptions Source({"A", "B", "C"}, NumberedRows(2, 3));
    Source.PrepareConvert();
    // An empty selection means every column. PrepareConvert fills in both lists, so later steps
    // find explicit indexes and names and need no special case for it.
    EXPECT_EQ(Source.Columns, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Source.SelectedColumnNames, (std::vector<std::string>{"A", "B", "C"}));
    // The selection equals the source's own columns in their own order, so nothing has to be
    // rearranged and no decorator is made.
    EXPECT_EQ(Source.DataReader(), Source.Made);
    EXPECT_EQ(Source.TableStruct().FSelectedFieldNames.Strings(),
              (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(SourceOptionsTest, SavedSelectionReadsTheChosenColumnsInTheirOrder) {
    WriteFile(Session, "[Load]\r\nColumns=2|1\r\nSelectedColumnNames=B|A\r\n");
    ListSourceOptions Source({"A", "B", "C"}, {{"a1", "b1", "c1"}});
    Source.LoadFromFile(Session, "Load");
    EXPECT_EQ(Source.Columns, (std::vector<std::string>{"1", "0"}));
    Source.PrepareConvert();
    TDataReader* Reader = Source.DataReader();
    // Two of three columns in reversed order cannot be read straight from the source, so another
    // reader must stand in front of it. ASSERT stops the test here, as the checks below are about
    // that reader.
    ASSERT_NE(Reader, Source.Made);
    EXPECT_EQ(ColumnNamesOf(*Reader), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(SourceOptionsReadAll(*Reader), (std::vector<std::vector<std::string>>{{"b1", "a1"}}));
}

// Names are compared without regard to case: b stands at index 1 and a at index 0, which agrees
// with the stored indexes, so the selection is accepted as it is.
TEST_F(SourceOptionsTest, SelectedNamesAreFoundWhateverTheirCase) {
    ListSourceOptions Source({"A", "B"}, {{"a1", "b1"}});
    Source.Columns = {"1", "0"};
    Source.SelectedColumnNames = {"b", "a"};
    Source.PrepareConvert();
    TDataReader* Reader = Source.DataReader();
    EXPECT_EQ(Source.Columns, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(SourceOptionsReadAll(*Reader), (std::vector<std::vector<std::string>>{{"b1", "a1"}}));
}

TEST_F(SourceOptionsTest, OfTwoColumnsNamedAlikeTheNumberChoosesTheOneRead) {
    WriteFile(Session, "[Load]\r\nColumns=2|3\r\nSelectedColumnNames=A|B\r\n");
    // The name A stands at indexes 0 and 1. The saved number 2 means index 1, so a2 is read; a
    // search by name alone would stop at index 0 and give a1.
    ListSourceOptions Source({"A", "A", "B"}, {{"a1", "a2", "b1"}});
    Source.LoadFromFile(Session, "Load");
    Source.PrepareConvert();
    EXPECT_EQ(SourceOptionsReadAll(*Source.DataReader()),
              (std::vector<std::vector<std::string>>{{"a2", "b1"}}));
}

// The names decide what is read: numbers that pick other columns, the same ones in another order
// or another count of them are refused, naming both keys.
TEST_F(SourceOptionsTest, NumbersAndNamesThatDisagreeAreRefused) {
    // Columns holds zero-based indexes as in memory, while Said quotes the message, which counts
    // from 1: indexes 0 and 1 appear there as 1|2. Said may be just a part of the message.
    const struct {
        std::vector<std::string> Columns, Names;
        const char* Said;
    } Cases[] = {
        {{"0", "1"},
         {"B", "A"},
         "Columns=1|2 and SelectedColumnNames=B|A disagree: column 1 of "
         "the source list is \"A\", not \"B\"."},
        {{"2"},
         {"A"},
         "Columns=3 and SelectedColumnNames=A disagree: column 3 of the source "
         "list is \"C\", not \"A\"."},
        {{"0"}, {"Gone"}, "column 1 of the source list is \"A\", not \"Gone\"."},
        {{"0"},
         {"A", "B"},
         "Columns=1 and SelectedColumnNames=A|B disagree: they select 1 and 2 "
         "columns."},
    };
    for (const auto& Case : Cases) {
        // A new source for each case, because PrepareConvert may rewrite the selection it is
        // given.
        ListSourceOptions Source({"A", "B", "C"}, {{"a1", "b1", "c1"}});
        Source.Columns = Case.Columns;
        Source.SelectedColumnNames = Case.Names;
        try {
            Source.PrepareConvert();
            // ADD_FAILURE records the miss and lets the loop go on to the other cases, where FAIL
            // would leave the test.
            ADD_FAILURE() << Case.Said;
        } catch (const EItemSettingError& Error) {
            EXPECT_NE(std::string(Error.what()).find(Case.Said), std::string::npos) << Error.what();
        }
    }
    // An item of a set finds its columns by name wherever they stand.
    ListSourceOptions Item({"B", "A", "C"}, {{"b1", "a1", "c1"}});
    // Marks the source as an item of a set, which must be done before PrepareConvert. For such an
    // item the same kind of disagreement is repaired and not refused.
    Item.SetSetItem(true);
    // Indexes 0 and 1 are B and A in this source, the opposite of the names asked for. The names
    // win, so the row reads a1, b1.
    Item.Columns = {"0", "1"};
    Item.SelectedColumnNames = {"A", "B"};
    Item.PrepareConvert();
    EXPECT_EQ(SourceOptionsReadAll(*Item.DataReader()),
              (std::vector<std::vector<std::string>>{{"a1", "b1"}}));
}

TEST_F(SourceOptionsTest, AnIndexBeyondTheSourceIsRefusedNamingTheColumn) {
    // The file lost its third column since the session was saved: read anyway, its columns would
    // go where the task's columns go.
    WriteFile(Session, "[Load]\r\nColumns=3|1\r\nSelectedColumnNames=C|A\r\n");
    // The saved number 3 is index 2, and this source ends at index 1. Column C can be found
    // neither by number nor by name.
    ListSourceOptions Source({"A", "B"}, {{"a1", "b1"}});
    Source.LoadFromFile(Session, "Load");
    try {
        Source.PrepareConvert();
        FAIL() << "no error";
    } catch (const EItemSettingError& Error) {
        // The whole text is compared because it has to carry everything needed to mend the task:
        // the key with its value, the lost column by number and name, and the columns that are
        // there.
        EXPECT_EQ(std::string(Error.what()),
                  "Columns=3|1: the source list has no column 3 (\"C\") that the task reads; it "
                  "has 2 columns: \"A\", \"B\". Check the delimiter and the encoding set for it, "
                  "or select its columns again.");
    }
}

// Unlike a single source, an item of a set may lack a column. Its place is kept with an empty
// value, so the columns after it do not move up into the wrong destination.
TEST_F(SourceOptionsTest, ANameAnItemOfASetLacksReadsAsAnEmptyColumn) {
    ListSourceOptions Source({"A", "B"}, {{"a1", "b1"}});
    Source.SetSetItem(true);
    Source.Columns = {"1"};
    Source.SelectedColumnNames = {"Gone"};
    Source.PrepareConvert();
    TDataReader* Reader = Source.DataReader();
    // The stale index 1 is replaced by -1, the mark for a column not found. Left at 1 it would
    // read column B under the name Gone.
    EXPECT_EQ(Source.Columns, (std::vector<std::string>{"-1"}));
    EXPECT_EQ(ColumnNamesOf(*Reader), (std::vector<std::string>{""}));
    // The row is still delivered, with one empty value, so the missing column costs no records.
    EXPECT_EQ(SourceOptionsReadAll(*Reader), (std::vector<std::vector<std::string>>{{""}}));
}

TEST_F(SourceOptionsTest, WithoutHeaderAReorderOfEveryColumnStillGetsTheDecorator) {
    ListSourceOptions Source({"Column1", "Column2"}, {{"x", "y"}}, /*Header=*/false);
    Source.PrepareConvert();
    EXPECT_EQ(Source.DataReader(), Source.Made);
    // The selection still has as many columns as the source, so a check by count alone would
    // wrongly read the source directly. The order has to be compared too.
    Source.Columns = {"1", "0"};
    Source.SelectedColumnNames = {"Column2", "Column1"};
    // PrepareConvert is not called again: DataReader makes its choice from the selection as it
    // stands at the call.
    TDataReader* Reader = Source.DataReader();
    ASSERT_NE(Reader, Source.Made);
    EXPECT_EQ(SourceOptionsReadAll(*Reader), (std::vector<std::vector<std::string>>{{"y", "x"}}));
}

TEST_F(SourceOptionsTest, TheDecoratorSeesLaterChangesOfTheSelection) {
    ListSourceOptions Source({"A", "B", "C"}, {{"a", "b", "c"}}, /*Header=*/false);
    Source.PrepareConvert();
    Source.Columns = {"2"};
    Source.SelectedColumnNames = {"C"};
    // Fetched while only index 2 is selected, so this is already the decorator and not the source.
    TDataReader* Reader = Source.DataReader();
    // Changes the list after the decorator was handed out. The row then reads c, a, which holds
    // only if the decorator looks at the options' own list and not at a copy made earlier.
    Source.Columns.push_back("0");
    EXPECT_EQ(SourceOptionsReadAll(*Reader), (std::vector<std::vector<std::string>>{{"c", "a"}}));
}

TEST_F(SourceOptionsTest, TheConversionItemSeesTheOptionsThroughItsSideInterface) {
    ListSourceOptions Source({"A", "B"}, NumberedRows(3, 2));
    Source.AddSelectedColumn(1, "B");
    // From here the test goes through the interface alone, the way a conversion item does, so a
    // getter that is not forwarded to the options shows up.
    TItemSourceSide& Side = Source;
    Side.PrepareConvert();
    EXPECT_EQ(Side.GetSelectedColumnNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(Side.GetSelectedColumnCount(), 1);
    // The origin count is that of the source, 2, while the selected count is 1. Mixing them up
    // would size a row wrongly.
    EXPECT_EQ(Side.GetOriginColumnCount(), 2);
    EXPECT_EQ(Side.GetColumnNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Side.GetSampleRows().size(), 3u);
    // The same object and not a copy, so what either side sets in the structure is seen by the
    // other.
    EXPECT_EQ(Side.GetTableStruct(), &Source.TableStruct());
    EXPECT_EQ(ColumnNamesOf(*Side.GetDataReader()), (std::vector<std::string>{"B"}));
}

// --- Selection helpers
// ----------------------------------------------------------------------------

TEST_F(SourceOptionsTest, SelectionHelpersWorkOnTheIndexTexts) {
    ListSourceOptions Source;
    // Set by hand, as no reader is made here: the helpers work on the lists alone.
    Source.ColumnNames = {"A", "B", "C"};
    Source.AddSelectedColumn(2, "C");
    Source.AddSelectedColumn(0, "A");
    EXPECT_TRUE(Source.IsColumnSelected(0));
    EXPECT_FALSE(Source.IsColumnSelected(1));
    // The result is the place within the selection, not in the source: column 0 was added second,
    // so it stands at 1. A column that is not selected gives -1.
    EXPECT_EQ(Source.IndexOfSelectedColumn(0), 1);
    EXPECT_EQ(Source.IndexOfSelectedColumn(1), -1);
    // The search ignores case and goes through all columns of the source, selected or not.
    EXPECT_EQ(Source.IndexOfColumnName("c"), 2);
    EXPECT_EQ(Source.IndexOfColumnName("D"), -1);
    EXPECT_EQ(Source.GetSelectedColumnNames(), (std::vector<std::string>{"C", "A"}));
    // Clears indexes and names together. Names left behind would disagree with the empty index
    // list at the next PrepareConvert.
    Source.ClearSelectedColumns();
    EXPECT_EQ(Source.SelectedColumnCount(), 0);
    EXPECT_TRUE(Source.SelectedColumnNames.empty());
}

// Like the error for a missing record source, the description holds the class name with its
// namespace, so it changes when the class is renamed or moved.
TEST_F(SourceOptionsTest, DescriptionNamesTheClassAndTheSource) {
    ListSourceOptions Source;
    EXPECT_EQ(Source.GetDescription(),
              "DataConvertModel class (anonymous namespace)::ListSourceOptions\r\nSource:list");
}

} // namespace
