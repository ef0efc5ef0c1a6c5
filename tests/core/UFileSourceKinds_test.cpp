// Guards the source option models of each file format (text, spreadsheet, JSON, XML, RDF): their
// session keys with the older names (fixtures of saved sessions), SameAs after a round trip, the
// item names they derive, and the settings they hand to their record sources.
#include "core/options/source/UExcelSourceOptions.h"
#include "core/options/source/UJsonSourceOptions.h"
#include "core/options/source/URdfSourceOptions.h"
#include "core/options/source/UTxtSourceOptions.h"
#include "core/options/source/UXmlSourceOptions.h"

#include "core/records/UDataReader.h"
#include "platform/base/Error.h"
#include "tests/core/SourceOptionsTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using sourcetest::ScopedFileReaders;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Gives the path of the stored session itself. Tests that just load may use it directly; a test
// that saves over its session has to work on CopyOf, or it would change the test data for later
// runs.
std::string Fixture(const std::string& Name) {
    return std::string(KESTROVA_TEST_DATA) + "/source_options/" + Name;
}

/// Whether the file holds the line "Key=Value" (CR LF ended).
::testing::AssertionResult HasLine(const std::string& FileName, const std::string& Line) {
    // The search includes the line ends on both sides, so a longer value does not match by its
    // beginning: Sublevel=1 is not found in Sublevel=12. The first line of a file cannot match,
    // which does no harm as that is the section header.
    const std::string Text = ReadFile(FileName);
    if (Text.find("\r\n" + Line + "\r\n") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line \"" << Line << "\" in:\n" << Text;
}

// The fixture gives a test a temporary folder of its own, in which sessions are copied, written
// and saved. Record sources are not part of it: a test that needs them creates a
// ScopedFileReaders, and without one the options can still be loaded and saved.
class FileSourceKindsTest : public ::testing::Test {
protected:
    TempDir Dir;

    /// A copy of a fixture in the temporary folder.
    std::string CopyOf(const std::string& Name) {
        const std::string Copy = Dir.File(Name);
        // copy_file throws when the target exists, so a test can copy the same fixture just once.
        std::filesystem::copy_file(Fixture(Name), Copy);
        return Copy;
    }

    /// Saves Model into a new session file, loads that into Fresh and gives the file name.
    template <class TModel>
    std::string RoundTrip(TModel& Model, TModel& Fresh, const std::string& Section) {
        // A new file per save means that it holds nothing but what this model wrote. The tests use
        // the returned name to look at the stored lines, and Fresh to look at the loaded values.
        const std::string Saved = Dir.File("saved_" + std::to_string(++Saves_) + ".ini");
        Model.SaveToFile(Saved, Section);
        Fresh.LoadFromFile(Saved, Section);
        return Saved;
    }

private:
    int Saves_ = 0;
};

// --- Delimited text
// -------------------------------------------------------------------------------

TEST_F(FileSourceKindsTest, TextSessionWithCurrentKeysLoadsAndSavesBackUnchanged) {
    const std::string Session = CopyOf("txt_current.ldr");
    // The text is taken before anything is loaded, to be compared with the file after the save.
    const std::string Original = ReadFile(Session);
    TTxtSourceOptions Source;
    Source.LoadFromFile(Session, "Load");
    // The columns are kept in the order of selection, not in the order of the file: number 2,
    // Amount, comes before number 0, Id. The record source test further down depends on this
    // order.
    EXPECT_EQ(Source.Columns, (std::vector<std::string>{"2", "0"}));
    EXPECT_EQ(Source.SelectedColumnNames, (std::vector<std::string>{"Amount", "Id"}));
    EXPECT_TRUE(Source.MapColumns);
    EXPECT_EQ(Source.GetFileName(), "/data/in/orders.csv");
    // The item name is taken from the file name, without folder and extension.
    EXPECT_EQ(Source.ItemName, "orders");
    EXPECT_EQ(Source.GetEncodingName(), "utf8bom");
    EXPECT_EQ(Source.GetStartRow(), 3);
    EXPECT_EQ(Source.GetDelimiter(), '\t');
    EXPECT_EQ(Source.GetQuotedBy(), '"');
    EXPECT_TRUE(Source.HasHeader());
    EXPECT_TRUE(Source.GetMultiLine());
    EXPECT_EQ(Source.GetColumnCount(), 7);

    // Saved over its own file, the session keeps every byte, the keys of other models included.
    Source.SaveToFile(Session, "Load");
    EXPECT_EQ(ReadFile(Session), Original);

    TTxtSourceOptions Fresh;
    RoundTrip(Source, Fresh, "Load");
    EXPECT_TRUE(Fresh.SameAs(Source));
    // SameAs is asked in both directions, so a comparison that looks at just one side's settings
    // would show up.
    EXPECT_TRUE(Source.SameAs(Fresh));
}

TEST_F(FileSourceKindsTest, TextSessionWithOlderKeysLoadsAndIsSavedUnderCurrentNames) {
    TTxtSourceOptions Source;
    Source.LoadFromFile(Fixture("txt_older.ldr"), "Load");
    EXPECT_EQ(Source.GetFileName(), "/data/in/old orders.txt");
    // The file name is held twice, by the source and by its parse options. Loading from the older
    // key has to fill both.
    EXPECT_EQ(Source.ParseOptions->SourceFile, "/data/in/old orders.txt");
    EXPECT_EQ(Source.ItemName, "old orders");
    EXPECT_EQ(Source.GetEncodingName(), "utf8bom") << "older display name becomes its key";
    EXPECT_EQ(Source.GetStartRow(), 1);
    EXPECT_EQ(Source.GetDelimiter(), ';');
    EXPECT_EQ(Source.GetQuotedBy(), '\'');
    EXPECT_TRUE(Source.HasHeader()) << "Header=True";
    EXPECT_TRUE(Source.GetMultiLine()) << "MultiLine=-1";
    EXPECT_EQ(Source.GetColumnCount(), 4);

    TTxtSourceOptions Fresh;
    const std::string Saved = RoundTrip(Source, Fresh, "Load");
    // Whatever spelling was loaded, the save uses the current key names and one form of each
    // value: Header=True and MultiLine=-1 both come back as 1. The file is new, so these lines
    // cannot stem from the older session.
    for (const char* Line : {"SourceFile=/data/in/old orders.txt", "SourceEncodingName=utf8bom",
                             "TxtStartRow=1", "SourceDelimiter=;", "SourceQuotedBy='",
                             "SourceHeader=1", "SourceMultiLine=1", "SourceColumnCount=4"})
        EXPECT_TRUE(HasLine(Saved, Line));
    EXPECT_TRUE(Fresh.SameAs(Source));
}

TEST_F(FileSourceKindsTest, TextKeysPreferTheCurrentNameAndFallBackWhenItGivesNothing) {
    // A current key wins when it says something other than its default. SourceHeader=0 and
    // SourceColumnCount=0 equal the defaults, so Header=1 and ColumnCount=3 are taken; likewise
    // Auto Detect gives way to ANSI, but cp1250 does not. Delimiter names are read without regard
    // to case, a quote text of two characters gives its first, an unreadable start row gives 1,
    // and a display name such as Unicode Big Endian is turned into its key.
    const struct {
        const char* Keys;
        std::function<void(const TTxtSourceOptions&)> Check;
    } Cases[] = {
        {"SourceDelimiter=TAB", [](auto& S) { EXPECT_EQ(S.GetDelimiter(), '\t'); }},
        {"SourceDelimiter=WHITESPACE", [](auto& S) { EXPECT_EQ(S.GetDelimiter(), ' '); }},
        {"SourceDelimiter=tab", [](auto& S) { EXPECT_EQ(S.GetDelimiter(), '\t'); }},
        {"SourceDelimiter=,\r\nDelimiter=;", [](auto& S) { EXPECT_EQ(S.GetDelimiter(), ','); }},
        {"SourceDelimiter=\r\nDelimiter=|", [](auto& S) { EXPECT_EQ(S.GetDelimiter(), '|'); }},
        // Without either key the kind's own delimiter is taken (and said by the session).
        {"", [](auto& S) { EXPECT_EQ(S.GetDelimiter(), ','); }},
        {"ConvertType=TsvToTable", [](auto& S) { EXPECT_EQ(S.GetDelimiter(), '\t'); }},
        {"SourceQuotedBy=\"'", [](auto& S) { EXPECT_EQ(S.GetQuotedBy(), '"'); }},
        {"SourceHeader=0\r\nHeader=1", [](auto& S) { EXPECT_TRUE(S.HasHeader()); }},
        {"SourceHeader=True", [](auto& S) { EXPECT_TRUE(S.HasHeader()); }},
        {"SourceHeader=no", [](auto& S) { EXPECT_FALSE(S.HasHeader()); }},
        {"SourceColumnCount=0\r\nColumnCount=3", [](auto& S) { EXPECT_EQ(S.GetColumnCount(), 3); }},
        {"TxtStartRow=x", [](auto& S) { EXPECT_EQ(S.GetStartRow(), 1); }},
        {"", [](auto& S) { EXPECT_EQ(S.GetEncodingName(), "Auto Detect"); }},
        {"SourceEncodingName=Auto Detect\r\nEncodingName=ANSI",
         [](auto& S) { EXPECT_EQ(S.GetEncodingName(), "ansi"); }},
        {"SourceEncodingName=cp1250\r\nEncodingName=ANSI",
         [](auto& S) { EXPECT_EQ(S.GetEncodingName(), "cp1250"); }},
        {"SourceEncodingName=Unicode Big Endian",
         [](auto& S) { EXPECT_EQ(S.GetEncodingName(), "ucs2be"); }},
    };
    const std::string Session = Dir.File("task.ldr");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        // The same file is overwritten for each row, and the model is created anew, so a row sees
        // neither keys nor values of the one before.
        WriteFile(Session, std::string("[Load]\r\n") + Case.Keys + "\r\n");
        TTxtSourceOptions Source;
        Source.LoadFromFile(Session, "Load");
        Case.Check(Source);
    }
}

TEST_F(FileSourceKindsTest, TextDelimitersAreWrittenAsNamesOrCharacters) {
    // Tab and space are stored as words, other delimiters as the character itself. No delimiter at
    // all is stored as an empty value, not by leaving out the key.
    const struct {
        char Delimiter;
        const char* Stored;
    } Cases[] = {{'\t', "TAB"}, {' ', "WHITESPACE"}, {',', ","}, {'\0', ""}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Stored);
        TTxtSourceOptions Source;
        Source.SetDelimiter(Case.Delimiter);
        TTxtSourceOptions Fresh;
        const std::string Saved = RoundTrip(Source, Fresh, "Load");
        EXPECT_TRUE(HasLine(Saved, std::string("SourceDelimiter=") + Case.Stored));
        // The last row shows that an empty key differs from a missing one: the empty
        // SourceDelimiter gives no delimiter again, whereas a session without the key gave a comma
        // in the test before.
        EXPECT_EQ(Fresh.GetDelimiter(), Case.Delimiter);
        EXPECT_TRUE(Fresh.SameAs(Source));
    }
}

TEST_F(FileSourceKindsTest, TextSameAsComparesEveryParseSettingButNotTheParseFile) {
    TTxtSourceOptions Base;
    Base.SetFileName("/d/a.csv");
    // Each function changes one setting of a model that otherwise equals Base, so SameAs has to
    // notice that setting alone. The new values must differ from those of a new model: if its
    // delimiter were already a comma, for instance, the third change would change nothing and the
    // check would fail.
    const std::vector<std::function<void(TTxtSourceOptions&)>> Changes = {
        [](auto& S) { S.SetEncodingName("utf8"); },
        [](auto& S) { S.SetStartRow(2); },
        [](auto& S) { S.SetDelimiter(','); },
        [](auto& S) { S.SetQuotedBy('"'); },
        [](auto& S) { S.SetHeader(true); },
        [](auto& S) { S.SetMultiLine(true); },
        [](auto& S) { S.SetColumnCount(3); },
        [](auto& S) { S.FileChoice->SourceFile = "/d/b.csv"; },
    };
    for (size_t Index = 0; Index < Changes.size(); ++Index) {
        // The functions have no names, so the index is what identifies the failing change in the
        // test output.
        SCOPED_TRACE(Index);
        TTxtSourceOptions Other;
        Other.SetFileName("/d/a.csv");
        Changes[Index](Other);
        EXPECT_FALSE(Base.SameAs(Other));
    }
    TTxtSourceOptions SameSettings;
    SameSettings.SetFileName("/d/a.csv");
    // The parse options carry their own copy of the file name. It follows from the chosen file and
    // is left out of the comparison.
    SameSettings.ParseOptions->SourceFile = "/elsewhere.csv";
    EXPECT_TRUE(Base.SameAs(SameSettings));
}

TEST_F(FileSourceKindsTest, TextItemOfAManyFileSetIsTheFileNameNotTheChoice) {
    TTxtSourceOptions Source;
    // The set type comes first because it decides how the file name and the file choice relate: in
    // a many-file set the item moves from file to file while the choice stays put.
    Source.SetType = "SetTypeNTo1";
    Source.SetFileName("/d/first.csv");
    Source.SetItem("/d/second.csv");
    EXPECT_EQ(Source.GetFileName(), "/d/second.csv");
    EXPECT_EQ(Source.GetSourceName(), "/d/second.csv");
    EXPECT_EQ(Source.ParseOptions->SourceFile, "/d/second.csv");
    EXPECT_EQ(Source.ItemName, "second");
    // SetItem moves the file name, the parse options and the item name on to the second file, but
    // the choice made by SetFileName is still the first one.
    EXPECT_EQ(Source.FileChoice->SourceFile, "/d/first.csv");

    // The file choice is not written for a many-file set.
    const std::string Saved = Dir.File("set.ldm");
    Source.SaveToFile(Saved, "Load");
    // The stored SourceFile is the current item. Were the file choice written as well, the key
    // would hold the first file.
    EXPECT_TRUE(HasLine(Saved, "SourceFile=/d/second.csv"));
}

TEST_F(FileSourceKindsTest, TextSettingsReachTheRecordSourceInOrder) {
    // The fake record sources have to be in place before PrepareConvert asks for one. They offer
    // the columns Id, Name and Amount with two rows.
    ScopedFileReaders Readers({"Id", "Name", "Amount"},
                              {{"1", "pen", "2.50"}, {"2", "ink", "9.00"}});
    TTxtSourceOptions Source;
    Source.LoadFromFile(Fixture("txt_current.ldr"), "Load");
    // Set by hand after loading, to see that it is passed on as 1 even while the file name is not
    // added as a column.
    Source.FileNameWithoutExt = true;
    Source.PrepareConvert();
    ASSERT_NE(Readers.Txt, nullptr);
    const std::vector<std::string> Expected = {
        "SetFileNameAsColumn=0",   "SetFileNameWithoutExt=1", "SetFileName=/data/in/orders.csv",
        "SetEncodingName=utf8bom", "SetStartRow=3",           "SetMultiLine=1",
        "SetDelimiter=\t",         "SetQuoteChar=\"",         "SetHasHeader=1",
        "SetColumnCount=7"};
    // Once for the sample, once for the run.
    std::vector<std::string> Twice = Expected;
    // The whole sequence of settings is expected two times in a row, so a setting that is missing
    // in one of the two passes, or comes in another order, is noticed.
    Twice.insert(Twice.end(), Expected.begin(), Expected.end());
    EXPECT_EQ(Readers.Txt->Calls, Twice);

    TDataReader* Reader = Source.DataReader();
    Reader->Open();
    ASSERT_TRUE(Reader->HasNext());
    Reader->Next();
    // The columns arrive as selected, 2 and then 0. From the first row 1, pen, 2.50 the reader
    // therefore gives 2.50 at position 0 and 1 at position 1, and the name is skipped.
    EXPECT_EQ(Reader->GetColumnName(0), "Amount");
    EXPECT_EQ(Reader->GetValue(0), "2.50");
    EXPECT_EQ(Reader->GetValue(1), "1");
    // PrepareConvert ended with SetColumnCount=7, so this last entry shows that a further call was
    // made on the source after the two passes.
    EXPECT_EQ(Readers.Txt->Calls.back(), "SetFileNameAsColumn=0");
}

// --- Spreadsheets
// ---------------------------------------------------------------------------------

TEST_F(FileSourceKindsTest, SheetWithItsOwnApostrophesRoundTrips) {
    TExcelSourceOptions Source;
    Source.LoadFromFile(Fixture("excel.xlf"), "Load");
    EXPECT_EQ(Source.Sheet, "'My Sheet'");
    EXPECT_TRUE(Source.Header);
    EXPECT_EQ(Source.GetSourceName(), "/data/in/book.xlsx sheet: 'My Sheet'");

    TExcelSourceOptions Fresh;
    const std::string Saved = RoundTrip(Source, Fresh, "Load");
    // A sheet name with apostrophes of its own is stored inside an extra pair, of which loading
    // takes one off again. Without the extra pair the name would come back as My Sheet. A plain
    // name is stored as it is.
    EXPECT_TRUE(HasLine(Saved, "Sheet=''My Sheet''"));
    EXPECT_TRUE(HasLine(Saved, "Header=1"));
    EXPECT_EQ(Fresh.Sheet, "'My Sheet'");
    EXPECT_TRUE(Fresh.SameAs(Source));

    // The loaded model is reused with another name, so the next save shows that the extra
    // apostrophes depend on the name and not on how the model was loaded.
    Fresh.Sheet = "Plain";
    TExcelSourceOptions Plain;
    const std::string PlainSaved = RoundTrip(Fresh, Plain, "Load");
    EXPECT_TRUE(HasLine(PlainSaved, "Sheet=Plain"));
    EXPECT_EQ(Plain.Sheet, "Plain");
}

TEST_F(FileSourceKindsTest, SetSheetNamesTheItemUnlessEverySheetIsRead) {
    TExcelSourceOptions Source;
    Source.SetFileName("/d/book.xlsx");
    Source.SetSheet("all");
    // The word all, in whatever case, stands for all sheets together, so the item keeps the name
    // of the file. For a single sheet the item drops the trailing dollar sign, while Sheet keeps
    // it because the record source needs the real name.
    EXPECT_EQ(Source.DataSetName, "book");
    Source.SetSheet("Sales$");
    EXPECT_EQ(Source.Sheet, "Sales$");
    EXPECT_EQ(Source.DataSetName, "Sales");
}

TEST_F(FileSourceKindsTest, SheetReachesTheRecordSourceAndAManyToManyFileFallsBackToItsFirst) {
    // With one file, the sheet is passed on as given, even if the file lacks it. In a many-to-many
    // set the same sheet name meets different files, so a missing one is replaced by the file's
    // first sheet, and the item is named after the sheet really used. ALL and an empty sheet are
    // passed on unchanged and leave the file's name, book.
    const struct {
        const char* SetType;
        const char* Sheet;
        const char* ReaderSheet;
        const char* DataSetName;
    } Cases[] = {
        {"SetType1To1", "Missing", "Missing", "Missing"},
        {"SetTypeNToN", "Sales", "Sales", "Sales"},
        {"SetTypeNToN", "Missing", "First", "First"},
        {"SetTypeNToN", "ALL", "ALL", "book"},
        {"SetType1To1", "", "", "book"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.SetType) + " " + Case.Sheet);
        ScopedFileReaders Readers({"A"}, {{"1"}});
        TExcelSourceOptions Source;
        Source.SetType = Case.SetType;
        Source.SetFileName("/d/book.xlsx");
        // The field is assigned directly, not through SetSheet, so the item name checked below
        // must come from ConfigDataReader.
        Source.Sheet = Case.Sheet;
        Source.Header = true;
        Source.ConfigDataReader();
        EXPECT_EQ(Readers.Excel->SheetName, Case.ReaderSheet);
        EXPECT_EQ(Readers.Excel->Calls.back(), "SetHasHeader=1");
        EXPECT_EQ(Source.DataSetName, Case.DataSetName);
    }
}

// --- JSON
// -----------------------------------------------------------------------------------------

TEST_F(FileSourceKindsTest, JsonSessionRoundTripsAndNamesTheItemAfterItsDataItem) {
    TJsonSourceOptions Source;
    Source.LoadFromFile(Fixture("json.ldr"), "Load");
    EXPECT_EQ(Source.EncodingName, "utf8");
    EXPECT_EQ(Source.DataItem, "data|Categories^");
    // The item name comes from the last part of the path, without the mark and in the singular:
    // data|Categories^ gives category.
    EXPECT_EQ(Source.DataSetName, "category");
    EXPECT_EQ(Source.Sublevel, 2);
    EXPECT_EQ(Source.RecordOn, "id");
    EXPECT_EQ(Source.ArrayDataMode, "Flat");
    EXPECT_EQ(Source.ArrayObjectValueMode, "Text");

    TJsonSourceOptions Fresh;
    const std::string Saved = RoundTrip(Source, Fresh, "Load");
    for (const char* Line : {"SourceEncodingName=utf8", "DataItem=data|Categories^", "Sublevel=2",
                             "RecordOn=id", "ArrayDataMode=Flat", "ArrayObjectValueMode=Text"})
        EXPECT_TRUE(HasLine(Saved, Line));
    EXPECT_TRUE(Fresh.SameAs(Source));
    // A change to the last setting alone must break the equality.
    Fresh.ArrayObjectValueMode = "[ARRAY]/{OBJECT}";
    EXPECT_FALSE(Fresh.SameAs(Source));
}

TEST_F(FileSourceKindsTest, JsonKeysMissingFromTheSessionGiveTheirDefaults) {
    const std::string Session = Dir.File("task.ldr");
    // The session names just the file and the root item; the settings checked below have no key
    // and must come from their defaults.
    WriteFile(Session, "[Load]\r\nSourceFile=/d/shop.json\r\nDataItem={}\r\n");
    TJsonSourceOptions Source;
    Source.LoadFromFile(Session, "Load");
    EXPECT_EQ(Source.EncodingName, "Auto Detect");
    EXPECT_EQ(Source.Sublevel, 1);
    EXPECT_EQ(Source.ArrayDataMode, "Use First Item");
    EXPECT_EQ(Source.ArrayObjectValueMode, "[ARRAY]/{OBJECT}");
    EXPECT_EQ(Source.DataSetName, "shop") << "the root leaves the item named after its file";
    TJsonSourceOptions Made;
    Made.SetFileName("/d/shop.json");
    Made.SetDataItem("{}");
    // The model built by setters was never loaded, so this holds only as long as the initial
    // values of the class and the defaults used by loading agree. Change both together.
    EXPECT_TRUE(Made.SameAs(Source)) << "a new model has the key defaults";
}

TEST(JsonItemName, TakesTheLastElementInTheSingular) {
    // The name is what follows the last bar, cut at the ^ sign with anything after it, then made
    // singular. So a|b^2 gives b, and list|CITIES^x gives city in lower case. The singular follows
    // simple rules: ADDRESSES just loses its S, and people stays as it is.
    const struct {
        const char* Path;
        const char* Name;
    } Cases[] = {
        {"orders|items^", "item"},
        {"data|Categories^", "category"},
        {"ADDRESSES^", "ADDRESSE"},
        {"data|people", "people"},
        {"a|b^2", "b"},
        {"", ""},
        {"list|CITIES^x", "city"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(JsonItemName(Case.Path), Case.Name) << Case.Path;
}

TEST_F(FileSourceKindsTest, JsonDataItemOfAManyToManyFileFallsBackToTheReadersCandidate) {
    // In a single-file task the path is kept as given. In a many-to-many set, a path the file does
    // not have is replaced by the candidate of the record source, so shop|products^ becomes
    // orders|items^ and the item is named item. The root array has no element name, so the item is
    // called shop after its file.
    const struct {
        const char* SetType;
        const char* DataItem;
        const char* ReaderPath;
        const char* DataSetName;
    } Cases[] = {
        {"SetType1To1", "shop|products^", "shop|products^", "product"},
        {"SetTypeNToN", "shop|products^", "orders|items^", "item"},
        {"SetTypeNToN", "orders|items^", "orders|items^", "item"},
        {"SetType1To1", "[]", "[]", "shop"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.SetType) + " " + Case.DataItem);
        ScopedFileReaders Readers({"A"}, {{"1"}});
        TJsonSourceOptions Source;
        Source.SetType = Case.SetType;
        Source.SetFileName("/d/shop.json");
        Source.DataItem = Case.DataItem;
        Source.ConfigDataReader();
        EXPECT_EQ(Readers.Json->Path, Case.ReaderPath);
        EXPECT_EQ(Source.DataSetName, Case.DataSetName);
        const std::vector<std::string>& Calls = Readers.Json->Calls;
        // Just the last four calls are compared; the path was checked above. Sublevel, RecordOn
        // and the two array modes were not set here and arrive as the defaults.
        EXPECT_EQ(std::vector<std::string>(Calls.end() - 4, Calls.end()),
                  (std::vector<std::string>{"SetSublevel=1",
                                            "SetRecordOn=", "SetArrayDataMode=Use First Item",
                                            "SetArrayObjectValueMode=[ARRAY]/{OBJECT}"}));
    }
}

// --- XML
// ------------------------------------------------------------------------------------------

TEST_F(FileSourceKindsTest, XmlOlderRecordTagBecomesTheRecordPath) {
    TXmlSourceOptions Source;
    Source.LoadFromFile(Fixture("xml_older.ldr"), "Load");
    EXPECT_EQ(Source.GetFileName(), "/data/in/feed.xml");
    // The older tag is turned into a path with nothing before the bar. From then on it is an
    // ordinary record path and is saved under DataItem, so the saved session no longer depends on
    // the older key.
    EXPECT_EQ(Source.DataItem, "|row");
    EXPECT_EQ(Source.Sublevel, 1);

    TXmlSourceOptions Fresh;
    const std::string Saved = RoundTrip(Source, Fresh, "Load");
    EXPECT_TRUE(HasLine(Saved, "DataItem=|row"));
    EXPECT_TRUE(HasLine(Saved, "Sublevel=1"));
    EXPECT_TRUE(Fresh.SameAs(Source));
    Fresh.RecordOn = "id";
    EXPECT_FALSE(Fresh.SameAs(Source));
}

TEST(XmlItemName, NamesTheElementThatHoldsTheRecords) {
    // Unlike the JSON name, which takes the last part, this takes the one before it: the last
    // element is the record, its parent holds the records. <a>|<b>|<c>|<d> therefore gives c.
    // Angle brackets are dropped and a colon becomes an underscore. A single element names itself,
    // and a path with an empty parent, such as |row, is returned unchanged.
    const struct {
        const char* Path;
        const char* Name;
    } Cases[] = {
        {"<catalog>|<books>|<book>", "books"},
        {"<root>|<item>", "root"},
        {"<ns:list>|<ns:row>", "ns_list"},
        {"<a>|<b>|<c>|<d>", "c"},
        {"<only>", "only"},
        {"|row", "|row"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(XmlItemName(Case.Path), Case.Name) << Case.Path;
}

TEST_F(FileSourceKindsTest, XmlColumnNamesAreFoundUnderTheirOtherDuplicateSpelling) {
    TXmlSourceOptions Source;
    // A repeated column may carry a ^1 mark on one side and not on the other. The search ignores
    // case and tries both spellings: name finds name^1, and title^1 finds Title. A name found in
    // neither spelling gives -1.
    Source.ColumnNames = {"id", "name^1", "Title"};
    EXPECT_EQ(Source.IndexOfColumnName("ID"), 0);
    EXPECT_EQ(Source.IndexOfColumnName("name"), 1);
    EXPECT_EQ(Source.IndexOfColumnName("title^1"), 2);
    EXPECT_EQ(Source.IndexOfColumnName("other"), -1);
}

TEST_F(FileSourceKindsTest, XmlRecordPathOfAManyToManyFileFallsBackToTheRootsFirstChild) {
    // A path that fits the file is kept, as is any path in a single-file task. Otherwise a
    // many-to-many set takes the root and its first child, here <catalog>|<books>, or the root
    // alone when it has no children. The item is then named from the new path, so it becomes
    // catalog and not feed.
    const struct {
        const char* SetType;
        const char* DataItem;
        std::vector<std::string> Structure;
        const char* ReaderPath;
        const char* DataSetName;
    } Cases[] = {
        {"SetType1To1", "<feed>|<entry>", {"books"}, "<feed>|<entry>", "feed"},
        {"SetTypeNToN", "<catalog>|<books>|<book>", {"books"}, "<catalog>|<books>|<book>", "books"},
        {"SetTypeNToN", "<feed>|<entry>", {"books"}, "<catalog>|<books>", "catalog"},
        {"SetTypeNToN", "<feed>|<entry>", {}, "<catalog>", "catalog"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.SetType) + " " + Case.DataItem);
        ScopedFileReaders Readers({"A"}, {{"1"}});
        TXmlSourceOptions Source;
        Source.SetType = Case.SetType;
        Source.SetFileName("/d/feed.xml");
        Source.DataItem = Case.DataItem;
        Source.Sublevel = 2;
        Source.RecordOn = "id";
        // The fake source does not exist until the options ask for it, so its structure is
        // supplied through this hook, which must be set before ConfigDataReader. The cast leaves
        // sources of other formats alone.
        Readers.Adjust = [&Case](testsupport::FakeDataReader& Reader) {
            if (auto* Xml = dynamic_cast<sourcetest::FakeXmlReader*>(&Reader))
                Xml->Structure = Case.Structure;
        };
        Source.ConfigDataReader();
        EXPECT_EQ(Readers.Xml->Path, Case.ReaderPath);
        EXPECT_EQ(Source.DataSetName, Case.DataSetName);
        EXPECT_EQ(Readers.Xml->Calls.back(), "SetRecordOn=id");
    }
}

// --- RDF
// ------------------------------------------------------------------------------------------

TEST_F(FileSourceKindsTest, RdfRelationalSessionNamesTheItemAfterItsClass) {
    TRdfSourceOptions Source;
    Source.LoadFromFile(Fixture("rdf.ldr"), "Load");
    EXPECT_EQ(Source.RdfDataMode, "Relational");
    EXPECT_EQ(Source.RdfClassType, "http://schema.org/Person");
    // The class is an IRI; the item gets its local name, the part after the last slash.
    EXPECT_EQ(Source.DataSetName, "Person");
    EXPECT_EQ(Source.GetSourceName(),
              "/data/in/people.ttl DataMode: Relational ClassType: http://schema.org/Person");
    EXPECT_TRUE(Source.HasHeader());

    TRdfSourceOptions Fresh;
    const std::string Saved = RoundTrip(Source, Fresh, "Load");
    EXPECT_TRUE(HasLine(Saved, "RdfDataMode=Relational"));
    EXPECT_TRUE(HasLine(Saved, "RdfClassType=http://schema.org/Person"));
    EXPECT_TRUE(Fresh.SameAs(Source));
    Fresh.RdfClassType = "http://schema.org/Place";
    EXPECT_FALSE(Fresh.SameAs(Source));
    // One row per triple reads every class: the class does not matter then.
    Fresh.RdfDataMode = Source.RdfDataMode = "S-P-O";
    EXPECT_TRUE(Fresh.SameAs(Source));
    // In this mode the class is also left out of the source name, in line with the comparison
    // above.
    EXPECT_EQ(Fresh.GetSourceName(), "/data/in/people.ttl DataMode: S-P-O");
}

TEST_F(FileSourceKindsTest, RdfSettingsReachTheRecordSource) {
    ScopedFileReaders Readers({"subject"}, {{"s1"}});
    TRdfSourceOptions Source;
    Source.LoadFromFile(Fixture("rdf.ldr"), "Load");
    Source.ConfigDataReader();
    // ConfigDataReader passes the settings a single time, in this order, whereas PrepareConvert
    // led to two passes in the text test.
    EXPECT_EQ(Readers.Rdf->Calls,
              (std::vector<std::string>{"SetFileNameAsColumn=0", "SetFileNameWithoutExt=0",
                                        "SetFileName=/data/in/people.ttl", "SetDataMode=Relational",
                                        "SetClassType=http://schema.org/Person"}));
    // The two names have different origins: ItemName is that of the file, DataSetName that of the
    // class.
    EXPECT_EQ(Source.ItemName, "people");
    EXPECT_EQ(Source.DataSetName, "Person");
}

TEST(RdfLocalName, MakesANameFromAnIri) {
    // Angle brackets go first, then everything up to the last slash or hash sign. A leading colon
    // or at sign is dropped, but a colon further inside becomes an underscore, so foaf:Person
    // gives foaf_Person and _:b1 gives __b1 with two underscores. A text without such signs is
    // returned unchanged.
    const struct {
        const char* Iri;
        const char* Name;
    } Cases[] = {
        {"http://schema.org/Person", "Person"},
        {"https://example.org/ns#Thing", "Thing"},
        {":local", "local"},
        {"@type", "type"},
        {"foaf:Person", "foaf_Person"},
        {"urn/x/y", "y"},
        {"plain", "plain"},
        {"<http://xmlns.com/foaf/0.1/name>", "name"},
        {"http://example.org/person#birthDate", "birthDate"},
        {"ex:code", "ex_code"},
        {"_:b1", "__b1"},
        {"see http://example.org/a/b", "b"}, // the text up to the scheme goes too
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(RdfLocalName(Case.Iri), Case.Name) << Case.Iri;
}

// --- Kinds whose record source is not available
// ---------------------------------------------------

TEST_F(FileSourceKindsTest, EveryKindLoadsWithoutItsRecordSourceAndFailsClearlyWhenRead) {
    // No ScopedFileReaders is created in this test, so no kind has a record source to use. The
    // messages are compared word for word, as they are what tells the user which format is
    // concerned.
    const struct {
        std::function<std::unique_ptr<TFileSourceOptions>()> Make;
        const char* Message;
    } Cases[] = {
        {[] { return std::make_unique<TTxtSourceOptions>(); }, "No text file source is available"},
        {[] { return std::make_unique<TExcelSourceOptions>(); },
         "No spreadsheet source is available"},
        {[] { return std::make_unique<TJsonSourceOptions>(); }, "No JSON source is available"},
        {[] { return std::make_unique<TXmlSourceOptions>(); }, "No XML source is available"},
        {[] { return std::make_unique<TRdfSourceOptions>(); }, "No RDF source is available"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        std::unique_ptr<TFileSourceOptions> Source = Case.Make();
        // The same RDF session serves for all five kinds: loading needs no record source, and the
        // failure must come when data is wanted, not here.
        Source->LoadFromFile(Fixture("rdf.ldr"), "Load");
        try {
            Source->PrepareConvert();
            // Reached when PrepareConvert returns normally. FAIL ends the whole test, so the
            // remaining kinds are not tried after such a failure.
            FAIL() << "no error";
        } catch (const EKestrova& Error) {
            EXPECT_STREQ(Error.what(), Case.Message);
        }
        // After the failed preparation, asking for the reader must throw as well and not return a
        // null pointer.
        EXPECT_THROW(Source->DataReader(), EKestrova);
    }
}

} // namespace
