// Guards the export options of every file format: their keys with current and older names and the
// lenient Boolean reading, comparison and copying, what each hands its writer, file extensions,
// the many-to-one column line-up, XML names from item names, and the separate LOB file names.
#include "core/model/UBlobUnloadOptions.h"
#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/dest/UHtmlExportOptions.h"
#include "core/options/dest/UJsonExportOptions.h"
#include "core/options/dest/USqlExportOptions.h"
#include "core/options/dest/UTxtExportOptions.h"
#include "core/options/dest/UXmlExportOptions.h"

#include "platform/base/Error.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/Paths.h"
#include "tables/UTableStruct.h"
#include "tests/core/DestTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using desttest::RecordingWriterMakers;
using desttest::SectionLines;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The fixture gives a test its own folder, a counter for round-trip files and a recorder of
// writers. googletest builds a new fixture object for each TEST_F, so no file, number or recorded
// call carries over from one test to the next. The writer tests rely on CreateWriter putting its
// result into one of the Writers.Last pointers, where the recorded calls are then compared.
class ExportOptionsTest : public ::testing::Test {
protected:
    // Reuses the one name task.uld, so a second call in the same test replaces the first session;
    // load the options before asking for the next file. Keys follow the section header directly
    // and bring their own CR LF endings.
    std::string Session(const std::string& Keys) {
        const std::string File = Dir.File("task.uld");
        WriteFile(File, "[Unload]\r\n" + Keys);
        return File;
    }
    /// Saves the options into a fresh file and loads a second object of the class from it.
    template <class TOptions> std::unique_ptr<TOptions> RoundTrip(TOptions& Saved) {
        // The counter is raised before use, giving round1.uld, round2.uld and so on. A new name
        // per call means that a key found on loading was written by this save, not left over from
        // an earlier one.
        const std::string File = Dir.File("round" + std::to_string(++Trips) + ".uld");
        Saved.SaveToFile(File, "Unload");
        auto Loaded = std::make_unique<TOptions>();
        Loaded->LoadFromFile(File, "Unload");
        return Loaded;
    }

    TempDir Dir;
    int Trips = 0;
    RecordingWriterMakers Writers;
};

} // namespace

// ---- Delimited text ----------------------------------------------------------------------------

TEST_F(ExportOptionsTest, TextKeysRoundTripAndSameAsIgnoresFileType) {
    TTxtExportOptions Saved;
    Saved.DestDelimiter = "TAB";
    Saved.DestQuotedBy = "None";
    // The four Booleans are set to the opposite of what an empty session gives (true, false,
    // false, true in the table of the next test), so a key that is not saved or not loaded makes
    // the comparison below fail.
    Saved.DestQuotedNumber = false;
    Saved.DestHeader = true;
    Saved.DestTrailing = true;
    Saved.DestReplaceCRLF = false;
    Saved.FileType = "tsv";
    const std::string File = Dir.File("txt.uld");
    Saved.SaveToFile(File, "Unload");
    // SectionLines is compared in key name order. The four Booleans are stored as 1 and 0,
    // although loading also accepts words such as True.
    EXPECT_EQ((std::vector<std::string>{"DestDelimiter=TAB", "DestHeader=1", "DestQuotedBy=None",
                                        "DestQuotedNumber=0", "DestReplaceCRLF=0", "DestTrailing=1",
                                        "FileType=tsv"}),
              SectionLines(File, "Unload"));
    auto Loaded = RoundTrip(Saved);
    EXPECT_TRUE(Loaded->SameAs(Saved));
    // The file type needs its own check: SameAs leaves it out, so the comparison above would still
    // hold if FileType were lost on the way. Changing it to csv below shows that, while changing
    // DestTrailing does break equality.
    EXPECT_EQ("tsv", Loaded->FileType);
    Loaded->FileType = "csv";
    EXPECT_TRUE(Loaded->SameAs(Saved));
    Loaded->DestTrailing = false;
    EXPECT_FALSE(Loaded->SameAs(Saved));
}

TEST_F(ExportOptionsTest, TextOlderKeysAreConsultedOnlyWhenTheCurrentKeyReadsItsDefault) {
    // A current key that reads its default cannot be told from a missing one, so the older key
    // decides. DestQuotedNumber defaults to true: with DestQuotedNumber=1 and QuotedNumber=0 the
    // result is false. With DestQuotedNumber=0 the value already differs from the default, and
    // QuotedNumber=1 is ignored. DestHeader defaults to false, so there the same thing happens
    // with 0: DestHeader=0 and Header=1 give true. An empty value also counts as the default.
    const struct {
        const char* Keys;
        bool QuotedNumber, Header, Trailing, ReplaceCRLF;
    } Cases[] = {
        {"", true, false, false, true},
        {"QuotedNumber=0\r\nHeader=1\r\nTrailing=1\r\nReplaceCRLF=0\r\n", false, true, true, false},
        {"DestQuotedNumber=1\r\nQuotedNumber=0\r\n", false, false, false, true},
        {"DestHeader=0\r\nHeader=1\r\n", true, true, false, true},
        {"DestQuotedNumber=0\r\nQuotedNumber=1\r\n", false, false, false, true},
        {"DestHeader=True\r\nDestTrailing=-1\r\nDestReplaceCRLF=False\r\n", true, true, true,
         false},
        {"DestHeader=yes\r\nDestQuotedNumber=\r\n", true, true, false, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        // A new object per case, so that a flag set by one row cannot make the next row pass.
        TTxtExportOptions Options;
        Options.LoadFromFile(Session(Case.Keys), "Unload");
        EXPECT_EQ(Case.QuotedNumber, Options.DestQuotedNumber);
        EXPECT_EQ(Case.Header, Options.DestHeader);
        EXPECT_EQ(Case.Trailing, Options.DestTrailing);
        EXPECT_EQ(Case.ReplaceCRLF, Options.DestReplaceCRLF);
    }
}

TEST_F(ExportOptionsTest, TextDelimiterAndQuoteFallBackToOlderNames) {
    TTxtExportOptions Options;
    // DestQuotedBy is present but empty, which counts as not given, so the apostrophe of the older
    // QuotedBy is taken.
    Options.LoadFromFile(Session("Delimiter=;\r\nQuotedBy='\r\nDestQuotedBy=\r\n"), "Unload");
    EXPECT_EQ(";", Options.DestDelimiter);
    EXPECT_EQ("'", Options.DestQuotedBy);
    Options.LoadFromFile(Session("DestDelimiter=,\r\nDelimiter=;\r\n"), "Unload");
    EXPECT_EQ(",", Options.DestDelimiter);
    // The second session has neither quote key, and the apostrophe from the first load is gone:
    // loading resets a setting whose keys are missing instead of keeping the object's former
    // value.
    EXPECT_EQ("", Options.DestQuotedBy);
}

TEST_F(ExportOptionsTest, TextFileTypeComesFromFileTypeElseFromTheDestinationType) {
    // FileType wins over DestType and is turned to lower case, so CSV with TsvSet gives csv.
    // Without it, CsvSet gives csv, but Csv lacks the ending and gives an empty type. GetFileExt
    // then answers txt, so an empty type still leads to a usable extension.
    const struct {
        const char* Keys;
        const char* FileType;
        const char* Ext;
    } Cases[] = {
        {"FileType=CSV\r\nDestType=TsvSet\r\n", "csv", "csv"},
        {"DestType=CsvSet\r\n", "csv", "csv"},
        {"DestType=Csv\r\n", "", "txt"},
        {"", "txt", "txt"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        TTxtExportOptions Options;
        Options.LoadFromFile(Session(Case.Keys), "Unload");
        EXPECT_EQ(Case.FileType, Options.FileType);
        EXPECT_EQ(Case.Ext, Options.GetFileExt());
    }
    // The extension of an object that was not loaded at all is txt as well.
    EXPECT_EQ("txt", TTxtExportOptions().GetFileExt());
}

TEST_F(ExportOptionsTest, TextWriterGetsEverySettingAndNoneBecomesNoQuote) {
    TTxtExportOptions Options;
    Options.DestDelimiter = ",";
    Options.DestQuotedBy = "None";
    Options.DestHeader = true;
    // CreateWriter has to come first, because SetupWriter hands the settings to the writer that it
    // made and throws when there is none.
    Options.CreateWriter();
    Options.SetupWriter();
    ASSERT_NE(nullptr, Writers.LastTxt);
    EXPECT_EQ(static_cast<TDataWriter*>(Writers.LastTxt), Options.GetWriter());
    // The list is compared as a whole, so the order of the calls counts too, with SetDestOptions
    // after the settings. DestTrailing, DestQuotedNumber and DestReplaceCRLF were not touched here
    // and arrive with the values of a new object. The word None reaches the writer as an empty
    // quote, not as text.
    EXPECT_EQ((std::vector<std::string>{"SetDelimiter(,)", "SetQuotedBy()", "SetHeader(1)",
                                        "SetTrailing(0)", "SetQuotedNumber(1)", "SetReplaceCRLF(1)",
                                        "SetDestOptions"}),
              Writers.LastTxt->Calls);
    // This compares addresses: the writer works on the table structure inside the options object,
    // not on a copy. The options therefore have to outlive the use of their writer.
    EXPECT_EQ(&Options.GetTableStruct(), Writers.LastTxt->Structure);

    Options.DestQuotedBy = "\"";
    Options.CreateWriter();
    Options.SetupWriter();
    // A second CreateWriter starts a new list of calls. Had the calls been added to the first
    // list, index 1 would still hold the empty SetQuotedBy() from above.
    EXPECT_EQ("SetQuotedBy(\")", Writers.LastTxt->Calls[1]);
}

TEST_F(ExportOptionsTest, SetupWithoutAWriterIsAClearError) {
    TTxtExportOptions Options;
    // The error is expected in both states without a writer: before CreateWriter, and again after
    // FreeWriter, which also makes GetWriter return null.
    EXPECT_THROW(Options.SetupWriter(), EKestrova);
    Options.CreateWriter();
    Options.FreeWriter();
    EXPECT_EQ(nullptr, Options.GetWriter());
    EXPECT_THROW(Options.SetupWriter(), EKestrova);
}

TEST_F(ExportOptionsTest, WriterOfAFormatWithoutRegisteredMakerIsAClearError) {
    // The makers are shared by all options objects and not held by one of them. The call installs
    // an empty set and returns the former one, which is put back at the end so that the other
    // tests do not run without makers.
    TFileWriterMakers Previous = SetFileWriterMakers({});
    TJsonExportOptions Options;
    try {
        Options.CreateWriter();
        // ADD_FAILURE records the failure and goes on. FAIL would return from the test at this
        // point and skip the line that restores the makers.
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("No JSON destination is available", Error.what());
    }
    SetFileWriterMakers(std::move(Previous));
}

// ---- Spreadsheet -------------------------------------------------------------------------------

TEST_F(ExportOptionsTest, SpreadsheetKeysDefaultsAndReplaceFlagText) {
    TExcelExportOptions Defaults;
    Defaults.LoadFromFile(Session(""), "Unload");
    // With no keys at all, a sheet takes 65536 records and an existing file is not replaced.
    EXPECT_EQ(65536, Defaults.RecordLimit);
    EXPECT_FALSE(Defaults.ReplaceExistFile);

    TExcelExportOptions Saved;
    Saved.SheetName = "Emp";
    Saved.SaveType = "Replace";
    Saved.RecordLimit = 1000;
    Saved.ReplaceExistFile = true;
    Saved.FileType = "Xlsx (Excel 2007)";
    const std::string File = Dir.File("x.uld");
    Saved.SaveToFile(File, "Unload");
    // The replace flag is stored as -1, unlike the Booleans of delimited text, which are stored as
    // 1. Saved sessions hold this spelling, so changing it changes the file format.
    EXPECT_EQ(
        (std::vector<std::string>{"FileType=Xlsx (Excel 2007)", "RecordLimit=1000",
                                  "ReplaceExistFile=-1", "SaveType=Replace", "SheetName=Emp"}),
        SectionLines(File, "Unload"));
    auto Loaded = RoundTrip(Saved);
    EXPECT_TRUE(Loaded->SameAs(Saved));
    Loaded->RecordLimit = 5;
    EXPECT_FALSE(Loaded->SameAs(Saved));

    for (const char* Text : {"True", "1", "-1", "yes", "on"}) {
        TExcelExportOptions Options;
        Options.LoadFromFile(Session(std::string("ReplaceExistFile=") + Text + "\r\n"), "Unload");
        EXPECT_TRUE(Options.ReplaceExistFile) << Text;
    }
    // Any other text is read as a Boolean key, which the session refuses naming the key.
    TExcelExportOptions Bad;
    // The recorder has to exist before LoadFromFile, since it collects the key reads made while it
    // is alive.
    const IniKeyReadRecorder Recorder;
    Bad.LoadFromFile(Session("ReplaceExistFile=maybe\r\n"), "Unload");
    EXPECT_FALSE(Bad.ReplaceExistFile);
    // The value false alone proves little, because it is also what a session without the key
    // gives. The recorded reads show that the text "maybe" really went through a Boolean read of
    // this key.
    bool ReadAsBoolean = false;
    for (const IniKeyRead& Read : Recorder.Reads())
        ReadAsBoolean |= Read.Key == "ReplaceExistFile" && Read.Kind == IniKeyReadKind::Boolean;
    EXPECT_TRUE(ReadAsBoolean);
}

TEST_F(ExportOptionsTest, SpreadsheetWriterBacksUpOnlyAnExistingFile) {
    TExcelExportOptions Options;
    Options.SheetName = "Emp";
    Options.SaveType = "Replace";
    Options.RecordLimit = 10;
    Options.ReplaceExistFile = true;
    Options.FileName = Dir.File("out.xlsx");
    Options.CreateWriter();
    Options.SetupWriter();
    // No out.xlsx exists yet, so there is no BackupFile call although ReplaceExistFile is set.
    EXPECT_EQ((std::vector<std::string>{"SetSheetName(Emp)", "SetRecordsPerSheet(10)",
                                        "SetSaveType(Replace)", "SetDestOptions"}),
              Writers.LastExcel->Calls);

    WriteFile(Options.FileName, "old");
    Options.CreateWriter();
    Options.SetupWriter();
    // Now that the file exists, the backup is requested after the save type, at index 3, where the
    // first run already had SetDestOptions.
    EXPECT_EQ("BackupFile(1)", Writers.LastExcel->Calls[3]);
    EXPECT_EQ("Sheet: Emp", Options.GetItemDesc());
    // This test leaves FileType unset, and unlike delimited text the spreadsheet options then name
    // no extension.
    EXPECT_EQ("", Options.GetFileExt());
}

// ---- JSON, XML, HTML ---------------------------------------------------------------------------

TEST_F(ExportOptionsTest, JsonKeysCompareOnlyTheLayoutButCopyBoth) {
    TJsonExportOptions Defaults;
    Defaults.LoadFromFile(Session(""), "Unload");
    EXPECT_EQ("Array With Name", Defaults.JsonFormat);
    EXPECT_EQ("", Defaults.ArrayName);

    TJsonExportOptions Saved;
    Saved.JsonFormat = "Object Per Line";
    Saved.ArrayName = "rows";
    auto Loaded = RoundTrip(Saved);
    // ArrayName is checked directly because SameAs compares just JsonFormat: the objects below
    // still count as the same with "rows" against "other".
    EXPECT_EQ("rows", Loaded->ArrayName);
    Loaded->ArrayName = "other";
    EXPECT_TRUE(Loaded->SameAs(Saved));

    TJsonExportOptions Copy;
    Copy.Assign(Saved);
    EXPECT_EQ("Object Per Line", Copy.JsonFormat);
    EXPECT_EQ("rows", Copy.ArrayName);
    Copy.SetItemName("EMP");
    EXPECT_EQ("EMP", Copy.ArrayName);
    EXPECT_EQ("json", Copy.GetFileExt());
    // Assign refuses options of another class with an error. SameAs, by contrast, answers false
    // for another class, as the HTML test shows.
    EXPECT_THROW(Copy.Assign(TXmlExportOptions()), EKestrova);
}

TEST_F(ExportOptionsTest, XmlKeysRoundTripAndTheWriterGetsTheNames) {
    TXmlExportOptions Saved;
    Saved.RootName = "Rows";
    Saved.RecordName = "Row";
    Saved.FieldNodeType = "Attribute";
    auto Loaded = RoundTrip(Saved);
    EXPECT_TRUE(Loaded->SameAs(Saved));
    Loaded->FieldNodeType = "Child Element";
    EXPECT_FALSE(Loaded->SameAs(Saved));

    Saved.CreateWriter();
    Saved.SetupWriter();
    EXPECT_EQ((std::vector<std::string>{"SetRootName(Rows)", "SetRecordName(Row)",
                                        "SetFieldNodeType(Attribute)", "SetDestOptions"}),
              Writers.LastXml->Calls);
}

TEST_F(ExportOptionsTest, XmlNamesFromItemNames) {
    // A plural name is kept as the root and its singular becomes the record: orders gives orders
    // and order. A singular name becomes the record and its plural the root, in matching case:
    // CITY gives CITIES and Company gives Companies. Plurals in "ies" yield a lower-case singular,
    // so both Categories and CATEGORIES give category, while EMPLOYEES just loses its S.
    const struct {
        const char* Name;
        const char* Root;
        const char* Record;
    } Cases[] = {
        {"Categories", "Categories", "category"},
        {"EMPLOYEES", "EMPLOYEES", "EMPLOYEE"},
        {"Person", "Persons", "Person"},
        {"CITY", "CITIES", "CITY"},
        {"Company", "Companies", "Company"},
        {"CATEGORIES", "CATEGORIES", "category"},
        {"orders", "orders", "order"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TXmlExportOptions Options;
        Options.SetItemName(Case.Name);
        EXPECT_EQ(Case.Root, Options.RootName);
        EXPECT_EQ(Case.Record, Options.RecordName);
    }
    TXmlExportOptions Kept;
    Kept.RootName = "R";
    // An empty item name leaves the names as they were instead of producing an empty root element.
    Kept.SetItemName("");
    EXPECT_EQ("R", Kept.RootName);
}

TEST_F(ExportOptionsTest, HtmlHasNoKeysAndAlwaysCompareEqual) {
    THtmlExportOptions Saved;
    const std::string File = Dir.File("h.uld");
    Saved.SaveToFile(File, "Unload");
    EXPECT_TRUE(SectionLines(File, "Unload").empty());
    EXPECT_TRUE(RoundTrip(Saved)->SameAs(Saved));
    // With no settings to compare, the class is what decides: two HTML objects are the same, an
    // XML object is not.
    EXPECT_FALSE(Saved.SameAs(TXmlExportOptions()));
    Saved.CreateWriter();
    Saved.SetupWriter();
    EXPECT_EQ((std::vector<std::string>{"SetDestOptions"}), Writers.LastHtml->Calls);
    EXPECT_EQ("html", Saved.GetFileExt());
}

// ---- SQL script --------------------------------------------------------------------------------

TEST_F(ExportOptionsTest, SqlKeysRoundTripAndTheKindReachesTheStructure) {
    TSqlExportOptions Saved;
    // The database kind goes through a setter because the table structure has to learn it too.
    // Loading and Assign must pass it on in the same way, which is why the structure is checked
    // again after each of them.
    Saved.SetDestDBType("MySQL");
    Saved.DestSchema = "shop";
    Saved.DestTable = "orders";
    Saved.DestMode = "Upsert";
    Saved.DestUpdateKey = "id";
    EXPECT_EQ("MySQL", Saved.GetTableStruct().GetDBType());
    auto Loaded = RoundTrip(Saved);
    EXPECT_TRUE(Loaded->SameAs(Saved));
    EXPECT_EQ("MySQL", Loaded->GetTableStruct().GetDBType());

    TSqlExportOptions Copy;
    Copy.Assign(Saved);
    EXPECT_TRUE(Copy.SameAs(Saved));
    EXPECT_EQ("MySQL", Copy.GetTableStruct().GetDBType());
    Copy.SetItemName("EMP");
    EXPECT_EQ("EMP", Copy.DestTable);
}

TEST_F(ExportOptionsTest, SqlWriteModeFromTheModeText) {
    // The mode text is matched without regard to case and stored in one fixed spelling, so UPSERT
    // becomes Upsert. An empty or unknown text such as merge ends up as Replace.
    const struct {
        const char* Mode;
        const char* WriteMode;
    } Cases[] = {{"UPSERT", "Upsert"},
                 {"update", "Update"},
                 {"Insert", "Insert"},
                 {"", "Replace"},
                 {"merge", "Replace"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Mode);
        TSqlExportOptions Options;
        Options.SetDestDBType("Oracle");
        Options.DestSchema = "HR";
        Options.DestTable = "EMP";
        Options.DestMode = Case.Mode;
        Options.DestUpdateKey = "ID";
        Options.CreateWriter();
        Options.SetupWriter();
        const TTableStruct& Struct = Options.GetTableStruct();
        EXPECT_EQ(Case.WriteMode, Struct.FWriteMode);
        EXPECT_EQ("HR", Struct.FSchema);
        EXPECT_EQ("EMP", Struct.FTableName);
        EXPECT_EQ("ID", Struct.FKeyField);
        // The SQL writer receives its settings through the shared table structure, so a single
        // SetTableInfo call is recorded in place of one call per setting.
        EXPECT_EQ((std::vector<std::string>{"SetTableInfo"}), Writers.LastSql->Calls);
    }
}

// ---- Many-to-one line-up -----------------------------------------------------------------------

TEST_F(ExportOptionsTest, MapFormatsWriteLaterItemsIntoTheFirstItemsColumns) {
    TTxtExportOptions Options;
    Options.CreateWriter();
    // The lists go in as selected fields, date formats, a third list left empty here, and numeric
    // fields. The checks below catch arguments that end up in the wrong member of the structure.
    Options.SetFields(TTextList{"X", "Y"}, TTextList{"Y=yyyy"}, TTextList{}, TTextList{"X"});
    EXPECT_EQ((TTextList{"X", "Y"}), Options.GetTableStruct().FSelectedFieldNames);
    EXPECT_EQ((TTextList{"Y=yyyy"}), Options.GetTableStruct().FDateFormats);
    EXPECT_EQ((TTextList{"X"}), Options.GetTableStruct().FNumericFieldNames);

    Options.AdjustForNTo1({"A", "B", "C"}, /*IsFirstItem=*/true);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Writers.LastTxt->Columns);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), Writers.LastTxt->Indexes);
    Options.AdjustForNTo1({"c", "a", "D"}, /*IsFirstItem=*/false);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Writers.LastTxt->Columns);
    // An index tells where a column of the later item goes among the first item's columns,
    // compared without case: c is found at 2, a at 0, and D has no counterpart and gets -1. The
    // column list stays that of the first item, so the output keeps its shape.
    EXPECT_EQ((std::vector<std::string>{"2", "0", "-1"}), Writers.LastTxt->Indexes);
}

TEST_F(ExportOptionsTest, ResetFormatsWriteEachItemWithItsOwnColumns) {
    TJsonExportOptions Options;
    Options.CreateWriter();
    Options.AdjustForNTo1({"A", "B"}, /*IsFirstItem=*/true);
    Options.AdjustForNTo1({"C", "D", "E"}, /*IsFirstItem=*/false);
    // In this mode the later item's columns replace those of the first, in the writer and in the
    // table structure alike, and no index list is made since nothing is lined up.
    EXPECT_EQ((std::vector<std::string>{"C", "D", "E"}), Writers.LastJson->Columns);
    EXPECT_EQ((TTextList{"C", "D", "E"}), Options.GetTableStruct().FSelectedFieldNames);
    EXPECT_TRUE(Writers.LastJson->Indexes.empty());
    EXPECT_EQ(NTO1_ADJUST_TYPE_RESET, TXmlExportOptions().GetNTo1AdjustType());
    for (const std::string& Type :
         {TExcelExportOptions().GetNTo1AdjustType(), THtmlExportOptions().GetNTo1AdjustType(),
          TSqlExportOptions().GetNTo1AdjustType()})
        EXPECT_EQ(NTO1_ADJUST_TYPE_MAP, Type);
}

// ---- Separate LOB files ------------------------------------------------------------------------

TEST_F(ExportOptionsTest, BlobUnloadKeysFollowTheLobFlagsAndRoundTrip) {
    TBlobUnloadOptions Defaults;
    Defaults.LoadFromFile(Session("FolderFileCount=0\r\n"), "Unload");
    // A folder has to hold at least one file, so a stored 0 is raised to 1. A missing key gives
    // 1000 instead, even on an object that held 1 before.
    EXPECT_EQ(1, Defaults.FolderFileCount);
    Defaults.LoadFromFile(Session(""), "Unload");
    EXPECT_EQ(1000, Defaults.FolderFileCount);

    TBlobUnloadOptions Saved;
    Saved.ExportBlob = true;
    Saved.ToSeparateFile = true;
    Saved.FolderRoot = "/data/lobs";
    Saved.FolderFileCount = 50;
    const std::string File = Dir.File("b.uld");
    Saved.SaveToFile(File, "Unload");
    IniFile Ini(File);
    // ReadSection lists the keys as they stand in the file, so this fixes their order as well.
    // ExportClob is written although it is false.
    EXPECT_EQ((std::vector<std::string>{"ExportBlob", "ExportClob", "ToSeparateFile", "FolderRoot",
                                        "FolderFileCount"}),
              Ini.ReadSection("Unload"));
    auto Loaded = RoundTrip(Saved);
    EXPECT_TRUE(Loaded->SameAs(Saved));
    Loaded->ExportClob = true;
    EXPECT_FALSE(Loaded->SameAs(Saved));

    TBlobUnloadOptions Copy;
    Copy.Assign(Saved);
    EXPECT_TRUE(Copy.SameAs(Saved));
}

TEST_F(ExportOptionsTest, LobFilesShareNumberedFoldersAndStayInsideThem) {
    TBlobUnloadOptions Options;
    Options.FolderRoot = Dir.File("lobs");
    EXPECT_EQ(Options.FolderRoot + "/00000000/00000000", Options.GetLobFileName(0));
    // The folder number is the file number divided by the folder's file count, rounded down: with
    // 1000 files per folder, 1999 goes to folder 1 and 2000 to folder 2. Both numbers are padded
    // to eight digits.
    EXPECT_EQ(Options.FolderRoot + "/00000001/00001999", Options.GetLobFileName(1999));
    Options.FolderRoot += "/";
    // A root that already ends with a slash gets no second one.
    EXPECT_EQ(Dir.File("lobs") + "/00000002/00002000", Options.GetLobFileName(2000));

    const std::string Escaping = Options.GetLobColumnFileName(7, "../../etc/passwd");
    // The column name becomes part of the file name, so its slashes are replaced by underscores
    // while its dots stay. The three dots in a row are the separator after the number followed by
    // the two leading dots of the name.
    EXPECT_EQ(Dir.File("lobs") + "/00000000/00000007..._.._etc_passwd.blob", Escaping);
    EXPECT_EQ(Dir.File("lobs/00000000/"), ExtractFilePath(Escaping));

    // This creates the folder that GetLobFileName names for 1999, including the lobs folder above
    // it, which the test has not made itself.
    Options.ForceLobFolder(1999);
    EXPECT_TRUE(std::filesystem::is_directory(Dir.File("lobs/00000001")));
}
