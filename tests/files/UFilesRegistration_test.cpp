// Guards the file layer's start-up registration: text destinations configured by the export options
// write the file their keys describe, many-to-one column lists reach the writer, and every hook
// gets the file layer's part without dropping makers registered by others.
#include "files/UFilesRegistration.h"
#include "files/sheet/UExcelReader.h"
#include "files/sheet/UExcelWriter.h"
#include "files/json/UJsonReader.h"
#include "files/json/UJsonWriter.h"
#include "files/writers/UHtmlWriter.h"
#include "files/xml/UXmlReader.h"
#include "files/xml/UXmlWriter.h"

#include "core/records/UBadRowSink.h"
#include "core/records/UDataReader.h"
#include "core/records/UDataWriter.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/ports/UFileWriterMakers.h"
#include "core/ports/USourceReaderMakers.h"
#include "core/options/dest/UTxtExportOptions.h"
#include "core/ports/UWebDownload.h"
#include "files/text/UBadFileCreator.h"
#include "files/base/UFileDateFormatMatcher.h"
#include "files/UFileDownloader.h"
#include "files/text/UTxtDestWriter.h"
#include "files/text/UTxtSourceReader.h"
#include "platform/base/Error.h"
#include "tables/UDateFormatMatcher.h"
#include "tables/UTableStruct.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

/// Clears every hook the file layer fills and puts the earlier ones back afterwards.
class FilesRegistrationTest : public ::testing::Test {
protected:
    // Each setter hands back the maker it replaces, which is kept for TearDown. Starting from
    // empty makers means that what a test finds in these hooks was put there by its own call to
    // RegisterFilesLayer.
    void SetUp() override {
        Writers_ = SetFileWriterMakers({});
        TxtReader_ = SetTxtReaderMaker({});
        XmlReader_ = SetXmlReaderMaker({});
        BadRows_ = SetBadRowSinkMaker({});
        Web_ = SetWebDownloaderMaker({});
    }
    void TearDown() override {
        // Moving the saved makers out is fine because gtest builds a new fixture object for every
        // test.
        SetFileWriterMakers(std::move(Writers_));
        SetTxtReaderMaker(std::move(TxtReader_));
        SetXmlReaderMaker(std::move(XmlReader_));
        SetBadRowSinkMaker(std::move(BadRows_));
        SetWebDownloaderMaker(std::move(Web_));
    }

    /// Writes the rows through a text destination loaded from Section (a session section's text)
    /// and prepared the way an item prepares it; gives the file's bytes.
    std::string WriteThroughDestination(const std::string& Section,
                                        const std::vector<std::string>& Columns, const TRows& Rows,
                                        TTableStruct* SourceStruct = nullptr) {
        // Section is appended below the [Unload] header and the DestFile line, so it must be bare
        // Key=Value lines; a section header inside it would move the keys after it out of Unload.
        const std::string Session = Dir.File("task.uld");
        WriteFile(Session, "[Unload]\nDestFile=" + Dir.File("out.csv") + "\n" + Section);
        TFileDestOptions Dest("Csv", std::make_unique<TTxtExportOptions>());
        Dest.LoadFromFile(Session, "Unload");
        // A field map in the session text wins: Columns is used when loading gave no fields.
        if (Dest.GetFieldCount() == 0)
            for (const std::string& Name : Columns) {
                TDestItemInfo Info;
                Info.FieldName = Name;
                Dest.AddField(Info);
            }
        // Fields have to be in place before this call, and the writer is fetched after it.
        Dest.PrepareConvert();
        TDataWriter* Writer = Dest.DataWriter();
        EXPECT_NE(Writer, nullptr);
        // EXPECT_NE lets the function go on, and gtest's ASSERT macros need a void function, so
        // this return is what keeps a null writer from being used below.
        if (!Writer)
            return "";
        // The source's column types are handed over before Open. They let the writer tell numbers
        // from text, as when QuotedNumber=0 leaves ID bare and still quotes NAME.
        if (SourceStruct)
            Writer->InitBySourceTableStruct(SourceStruct);
        Writer->Open();
        for (const auto& Row : Rows) {
            // Values are set by position, so a row shorter than the one before would otherwise
            // risk keeping old values in its last columns.
            Writer->ClearValues();
            for (size_t Index = 0; Index < Row.size(); ++Index)
                Writer->SetValue(static_cast<int>(Index), Row[Index]);
            Writer->Write();
        }
        // The file is read back after Close, once the writer is done with it.
        Writer->Close();
        return ReadFile(Dir.File("out.csv"));
    }

    // Every call of WriteThroughDestination reuses the names task.uld and out.csv in here, so a
    // later case overwrites the files of an earlier one.
    TempDir Dir;

private:
    TFileWriterMakers Writers_;
    TTxtReaderMaker TxtReader_;
    TXmlReaderMaker XmlReader_;
    TBadRowSinkMaker BadRows_;
    TWebDownloaderMaker Web_;
};

} // namespace

TEST_F(FilesRegistrationTest, TextDestinationWritesTheFileItsKeysDescribe) {
    RegisterFilesLayer();
    TTableStruct Source;
    Source.SetSelectedFieldNames(TTextList{"ID", "NAME"});
    Source.FFieldTypes.Add("ID", TFieldType::ftInteger);
    Source.FFieldTypes.Add("NAME", TFieldType::ftString);
    struct Case {
        const char* Name;
        std::string Keys;
        std::string Expected;
    };
    // Only the first case sets DestHeader, so the other two expect no name line. Trailing=1 adds a
    // delimiter after the last value. Without QuotedNumber=0 the integer column is quoted too,
    // hence '7' in the last case.
    const std::vector<Case> Cases = {
        {"tab, no quote, header",
         "DestDelimiter=TAB\nDestQuotedBy=None\nDestHeader=1\nEncoding=utf8\n",
         "ID\tNAME\r\n7\tsay \"hi\"\r\n8\t\r\n"},
        {"older keys: semicolon, quotes, trailing, numbers bare",
         "Delimiter=;\nQuotedBy=\"\nQuotedNumber=0\nTrailing=1\nEncoding=utf8\n",
         "7;\"say \"\"hi\"\"\";\r\n8;\"\";\r\n"},
        {"whitespace with a byte-order mark",
         "DestDelimiter=WHITESPACE\nDestQuotedBy='\nEncoding=UTF-8 + BOM\n",
         "\xEF\xBB\xBF'7' 'say \"hi\"'\r\n'8' ''\r\n"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        // The two rows carry the edge cases. The inner quotes of say "hi" are doubled when the
        // quote character is " and stay as they are under None or '. The text null comes out as an
        // empty value: nothing after the tab in the first case, an empty pair of quotes in the
        // others.
        const std::string Bytes = WriteThroughDestination(
            Item.Keys, {"ID", "NAME"}, {{"7", "say \"hi\""}, {"8", "null"}}, &Source);
        EXPECT_EQ(Bytes, Item.Expected);
    }
}

TEST_F(FilesRegistrationTest, TextDestinationWritesTheChosenFieldsInMapOrder) {
    RegisterFilesLayer();
    // The map names the output columns; the engine hands the values in that order.
    const std::string Bytes = WriteThroughDestination(
        "DestDelimiter=,\nDestQuotedBy=None\nDestHeader=1\nFields=NAME###|ID###\n", {},
        {{"x", "1"}});
    // The header follows the map, NAME before ID, and values go by position: x is value 0 and
    // lands under NAME.
    EXPECT_EQ(Bytes, "NAME,ID\r\nx,1\r\n");
}

TEST_F(FilesRegistrationTest, ManyToOneItemsLandInTheFirstItemsColumnsByName) {
    RegisterFilesLayer();
    // This test drives the export options directly, without TFileDestOptions, so it has to do the
    // preparing steps itself and in order.
    TTxtExportOptions Options;
    Options.DestDelimiter = ",";
    Options.DestQuotedBy = "None";
    Options.DestHeader = true;
    Options.FileName = Dir.File("all.csv");
    // The writer comes from the registered maker, so RegisterFilesLayer has to run first, and
    // GetWriter is dereferenced only after this call.
    Options.CreateWriter();
    TDataWriter& Writer = *Options.GetWriter();
    Options.GetWriterSettings()->SetFileName(Options.FileName);
    Options.SetFields(TTextList{"A", "B", "C"}, {}, {}, {});
    Options.SetupWriter();

    // Values are given in the current item's own column order; the list set by AdjustForNTo1
    // decides which file column each one reaches.
    auto WriteRow = [&Writer](const std::vector<std::string>& Values) {
        Writer.ClearValues();
        for (size_t Index = 0; Index < Values.size(); ++Index)
            Writer.SetValue(static_cast<int>(Index), Values[Index]);
        Writer.Write();
    };
    const std::vector<std::string> First{"A", "B", "C"};
    // True marks the first item, whose names are the file's columns. It is called before Open,
    // while later items pass false and go on writing to the file already open.
    Options.AdjustForNTo1(First, true);
    Writer.Open();
    WriteRow({"a1", "b1", "c1"});
    // A later item: its "c" and "a" go under C and A, its "D" nowhere.
    const std::vector<std::string> Second{"c", "a", "D"};
    // Names match without regard to case. The values c2, a2, d2 go to column 2, column 0 and
    // nowhere; B gets no value from this item and is written empty, giving a2,,c2.
    Options.AdjustForNTo1(Second, false);
    WriteRow({"c2", "a2", "d2"});
    Writer.Close();

    EXPECT_EQ(ReadFile(Options.FileName), "A,B,C\r\na1,b1,c1\r\na2,,c2\r\n");
}

TEST(TxtDestWriter, ColumnIndexesThatAreNoIntegersAreRefusedAndChangeNothing) {
    TTxtDestWriter Writer;
    Writer.SetColumnNames({"A", "B"});
    // Entry N is the column that value N goes to, so this list swaps the two columns.
    Writer.SetColumnIndexes({"1", "0"});
    // The whole text must be an integer: a letter, an empty text, a decimal point, a leading blank
    // and a trailing letter are all refused.
    for (const std::string Bad : {"x", "", "1.0", " 1", "2a"}) {
        try {
            // The valid "0" stands before the bad entry on purpose: a writer that stored indexes
            // while still checking them would have changed the first column by the time it threw.
            Writer.SetColumnIndexes({"0", Bad});
            ADD_FAILURE() << "no error for \"" << Bad << "\"";
        } catch (const EKestrova& Error) {
            EXPECT_EQ(std::string(Error.what()), "\"" + Bad + "\" is not a valid integer value");
        }
    }
    // The swap set before the refused lists still holds.
    Writer.ClearValues();
    Writer.SetValue(0, "first");
    Writer.SetValue(1, "second");
    EXPECT_EQ(Writer.GetValues(), (std::vector<std::string>{"second", "first"}));
}

TEST_F(FilesRegistrationTest, EveryHookGetsTheFileLayersPart) {
    RegisterFilesLayer();

    auto Txt = NewTxtFileWriter();
    EXPECT_NE(dynamic_cast<TTxtDestWriter*>(Txt.Writer.get()), nullptr);
    // Settings must be the writer object itself seen through its settings interface, so that what
    // is set there reaches the writer. It is a plain pointer into the object that Writer owns and
    // must not outlive it.
    EXPECT_EQ(dynamic_cast<TTxtWriterSettings*>(Txt.Writer.get()), Txt.Settings);

    TTableStruct Struct;
    EXPECT_NE(dynamic_cast<TFileDateFormatMatcher*>(NewFileDateFormatMatcher(Struct).get()),
              nullptr);

    auto Reader = NewTxtSourceReader();
    EXPECT_NE(dynamic_cast<TTxtSourceReader*>(Reader.Reader.get()), nullptr);
    EXPECT_NE(dynamic_cast<TBadFileCreator*>(NewBadRowSink().get()), nullptr);
    EXPECT_NE(dynamic_cast<TFileDownloader*>(NewWebDownloader().get()), nullptr);
    auto Xml = NewXmlFileWriter();
    EXPECT_NE(dynamic_cast<TXmlWriter*>(Xml.Writer.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TXmlWriterSettings*>(Xml.Writer.get()), Xml.Settings);
    auto Html = NewHtmlFileWriter();
    EXPECT_NE(dynamic_cast<THtmlWriter*>(Html.Writer.get()), nullptr);
    // The HTML writer is checked against the general file settings type, where the XML and Excel
    // writers have settings types of their own.
    EXPECT_EQ(dynamic_cast<TFileWriterSettings*>(Html.Writer.get()), Html.Settings);
    auto XmlSource = NewXmlSourceReader();
    EXPECT_NE(dynamic_cast<TXmlReader*>(XmlSource.Reader.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TXmlReaderSettings*>(XmlSource.Reader.get()), XmlSource.Settings);

    auto Excel = NewExcelFileWriter();
    EXPECT_NE(dynamic_cast<TExcelWriter*>(Excel.Writer.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TExcelWriterSettings*>(Excel.Writer.get()), Excel.Settings);
    auto ExcelSource = NewExcelSourceReader();
    EXPECT_NE(dynamic_cast<TExcelReader*>(ExcelSource.Reader.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TExcelReaderSettings*>(ExcelSource.Reader.get()), ExcelSource.Settings);
}

TEST_F(FilesRegistrationTest, RegisteringReplacesEarlierMakersAndMayRunTwice) {
    TFileWriterMakers Others;
    int ExcelMade = 0;
    // The stub counts its calls and returns an empty result, so if it were still in use both the
    // cast and the count below would show it. It refers to a local variable, so it must not be
    // called once the test body has ended.
    Others.Excel = [&ExcelMade] {
        ++ExcelMade;
        return TMadeFileWriter<TExcelWriterSettings>{};
    };
    SetFileWriterMakers(Others);
    RegisterFilesLayer();
    // The second call must leave the same makers in place as the first.
    RegisterFilesLayer();

    // The file layer writes spreadsheets itself now: the stub is no longer asked.
    EXPECT_NE(dynamic_cast<TExcelWriter*>(NewExcelFileWriter().Writer.get()), nullptr);
    EXPECT_EQ(ExcelMade, 0);
    EXPECT_NE(NewTxtFileWriter().Writer, nullptr);
    EXPECT_NE(dynamic_cast<TJsonWriter*>(NewJsonFileWriter().Writer.get()), nullptr);
    EXPECT_NE(dynamic_cast<TJsonReader*>(NewJsonSourceReader().Reader.get()), nullptr);
}

TEST_F(FilesRegistrationTest, FileDestinationsGiveDateFormatsOnlyToDetectedDateColumns) {
    RegisterFilesLayer();
    // The struct stays empty, so the answers below rest on the sample rows and not on declared
    // column types.
    TTableStruct Struct;
    auto Matcher = NewFileDateFormatMatcher(Struct);
    TSampleRows Rows;
    Rows.push_back({"2021-03-04", "abc"});
    Rows.push_back({"2020-12-31", "def"});
    // Accepting a column promises no format: any name passes here, and the sample values decide
    // later.
    EXPECT_TRUE(Matcher->AcceptsColumn("ANY"));
    // The index picks the column of the sample rows: 0 holds two dates and gets a format, 1 holds
    // abc and def and gets the empty text, which means no date format.
    EXPECT_FALSE(Matcher->MatchColumnFormat("D", 0, Rows).empty());
    EXPECT_EQ(Matcher->MatchColumnFormat("T", 1, Rows), "");
}
