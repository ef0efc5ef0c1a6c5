// Guards the file destination options: file and folder keys with their older names and encodings,
// the "name##fmt#null" field map, the "Cannot write" check, what the writer receives, many-to-one
// columns, the spreadsheet container's file and sheet per table, and the routines of the pages.
#include "core/options/dest/UFileDestOptions.h"

#include "core/options/dest/UDestFileOptions.h"
#include "core/options/sets/UDestFolderOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/UExcelDestSetContainOptions.h"
#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/dest/UJsonExportOptions.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/records/UPartColumnDataReader.h"
#include "core/options/dest/UTxtExportOptions.h"
#include "platform/base/Error.h"
#include "platform/ini/IniKeyReads.h"
#include "tables/UDateFormatMatcher.h"
#include "tables/UTableStruct.h"
#include "tests/core/DestTestFakes.h"
#include "tests/common/FakeDataReader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using desttest::RecordingWriterMakers;
using desttest::SectionLines;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class FileDestTest : public ::testing::Test {
protected:
    // Every call rewrites the same task.uld, so a test must load one set of keys before it asks
    // for the next. Keys have to end with their own line break.
    std::string Session(const std::string& Keys) {
        const std::string File = Dir.File("task.uld");
        WriteFile(File, "[Unload]\r\n" + Keys);
        return File;
    }
    static std::unique_ptr<TFileDestOptions> TextDest() {
        return std::make_unique<TFileDestOptions>("Csv", std::make_unique<TTxtExportOptions>());
    }
    // The cast is unchecked and holds only for destinations made by TextDest; one built with
    // spreadsheet options must not be passed in.
    TTxtExportOptions& TextExport(TFileDestOptions& Dest) {
        return static_cast<TTxtExportOptions&>(Dest.ExportOptions());
    }

    TempDir Dir;
    RecordingWriterMakers Writers;
};

// The numeric mark comes last and is off by default, so most calls give just a name and a format.
TDestItemInfo FileDestOptionsField(const std::string& Name, const std::string& Format = "",
                                   const std::string& NullIf = "", bool Numeric = false) {
    TDestItemInfo Info;
    Info.FieldName = Name;
    Info.DateFormat = Format;
    Info.NullIf = NullIf;
    Info.IsNumeric = Numeric;
    return Info;
}

} // namespace

// ---- File and folder options -------------------------------------------------------------------

TEST_F(FileDestTest, FileOptionsReadOlderNamesAndOlderEncodingFlags) {
    // The newer key wins whenever it is present: DestFile over DataFile, Encoding over UseUnicode.
    // The old flag gives ucs2le for 1 or True, and ansi for 0 or when it is missing. Encoding
    // texts are reduced to a short form, so "UTF-8" becomes utf8 and "CP1250 (Central European)"
    // becomes cp1250.
    const struct {
        const char* Keys;
        const char* DestFile;
        const char* Encoding;
    } Cases[] = {
        {"DestFile=/out/a.csv\r\nEncoding=utf8bom\r\n", "/out/a.csv", "utf8bom"},
        {"DataFile=/out/old.csv\r\nUseUnicode=1\r\n", "/out/old.csv", "ucs2le"},
        {"DestFile=/out/a.csv\r\nDataFile=/x\r\nUseUnicode=0\r\n", "/out/a.csv", "ansi"},
        {"UseUnicode=True\r\n", "", "ucs2le"},
        {"", "", "ansi"},
        {"Encoding=UTF-8\r\nUseUnicode=1\r\n", "", "utf8"},
        {"Encoding=CP1250 (Central European)\r\n", "", "cp1250"},
        // Saved with an empty encoding: it reads back empty, not as the older flag.
        {"Encoding=\r\nUseUnicode=1\r\n", "", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Keys);
        TDestFileOptions Options;
        Options.LoadFromFile(Session(Case.Keys), "Unload");
        EXPECT_EQ(Case.DestFile, Options.DestFile);
        EXPECT_EQ(Case.Encoding, Options.Encoding);
    }
    // Any other text is read as a Boolean key, which the session refuses naming the key.
    TDestFileOptions Bad;
    // The recorder has to exist before the load whose key reads it is to list. The test looks at
    // how the key was read, not at the value that came out.
    const IniKeyReadRecorder Recorder;
    Bad.LoadFromFile(Session("UseUnicode=maybe\r\n"), "Unload");
    bool ReadAsBoolean = false;
    for (const IniKeyRead& Read : Recorder.Reads())
        ReadAsBoolean |= Read.Key == "UseUnicode" && Read.Kind == IniKeyReadKind::Boolean;
    EXPECT_TRUE(ReadAsBoolean);
}

TEST_F(FileDestTest, FolderOptionsDefaultToTheDocumentsFolderAndKeepOlderEncodingTexts) {
    // The default folder is worked out from the user's home when the options are constructed, so
    // the temporary home must be in place first.
    ScopedUserHome Home;
    TDestFolderOptions Fresh;
    EXPECT_EQ((Home.Home() / "Documents").string() + "/export_tables", Fresh.DestFolder);
    EXPECT_EQ("", Fresh.Encoding);

    TDestFolderOptions Older;
    // Folder options turn the old flag into the texts "Unicode" and "ANSI", where file options
    // give ucs2le and ansi. Code that handles both kinds must expect both spellings.
    Older.LoadFromFile(Session("DataFolder=/out/tables\r\nUseUnicode=1\r\n"), "Unload");
    EXPECT_EQ("/out/tables", Older.DestFolder);
    EXPECT_EQ("Unicode", Older.Encoding);
    // Loading a section without keys resets the object instead of keeping what it held: the folder
    // returns to the default. The encoding becomes "ANSI", although a newly constructed object has
    // an empty one.
    Older.LoadFromFile(Session(""), "Unload");
    EXPECT_EQ(Fresh.DestFolder, Older.DestFolder);
    EXPECT_EQ("ANSI", Older.Encoding);

    Older.DestFolder = "/x";
    Older.Encoding = "utf8";
    const std::string File = Dir.File("f.uld");
    Older.SaveToFile(File, "Unload");
    TDestFolderOptions Loaded;
    Loaded.LoadFromFile(File, "Unload");
    EXPECT_TRUE(Loaded.SameAs(Older));
    // Another spelling of the same encoding is no change; another encoding is.
    Loaded.Encoding = "UTF-8";
    EXPECT_TRUE(Loaded.SameAs(Older));
    Loaded.Encoding = "ANSI";
    EXPECT_FALSE(Loaded.SameAs(Older));
}

// ---- Field map and keys ------------------------------------------------------------------------

TEST_F(FileDestTest, KeysRoundTripWithTheFieldMapAndTheFormatKeys) {
    auto Saved = TextDest();
    Saved->SetDestFile("/out/emp.csv");
    Saved->SetEncoding("utf8");
    TextExport(*Saved).DestDelimiter = ",";
    // The numeric mark is not part of the stored map: ID is saved as "ID###", the same as an
    // unmarked field. The reloaded options still compare equal because SameAs ignores the marks.
    Saved->AddField(FileDestOptionsField("ID", "", "", true));
    Saved->AddField(FileDestOptionsField("HIRED", "yyyy-mm-dd"));
    Saved->AddField(FileDestOptionsField("NOTE", "", "NULL"));
    const std::string File = Dir.File("emp.uld");
    Saved->SaveToFile(File, "Unload");
    // Entries are joined by "|" and their parts by "#": name, an empty part, date format, null
    // text. HIRED has a format and no null text, so it ends in "#"; NOTE has only a null text, so
    // three separators precede it.
    EXPECT_EQ((std::vector<std::string>{
                  "DestDelimiter=,", "DestFile=/out/emp.csv", "DestHeader=0",
                  "DestQuotedBy=", "DestQuotedNumber=1", "DestReplaceCRLF=1", "DestTrailing=0",
                  "Encoding=utf8", "Fields=ID###|HIRED##yyyy-mm-dd#|NOTE###NULL", "FileType="}),
              SectionLines(File, "Unload"));

    auto Loaded = TextDest();
    Loaded->LoadFromFile(File, "Unload");
    EXPECT_TRUE(Loaded->SameAs(*Saved));
    // The export options hold their own copy of the file name, and loading must fill it as well as
    // the destination's.
    EXPECT_EQ("/out/emp.csv", Loaded->ExportOptions().FileName);
    EXPECT_EQ("yyyy-mm-dd", Loaded->GetFieldFormat(1));
    EXPECT_EQ("NULL", Loaded->GetFieldNullIf(2));

    TextExport(*Loaded).DestHeader = true;
    EXPECT_FALSE(Loaded->SameAs(*Saved));
    // The header is put back first, so that the encoding is the only difference left for the last
    // comparison.
    TextExport(*Loaded).DestHeader = false;
    Loaded->SetEncoding("ansi");
    EXPECT_FALSE(Loaded->SameAs(*Saved));
}

TEST_F(FileDestTest, StoredFieldsNeedFourParts) {
    auto Dest = TextDest();
    // Empty parts count: "A##yyyy-mm-dd#" splits into A, nothing, the format and nothing, which
    // makes the four parts required.
    Dest->LoadFromFile(Session("Fields=A##yyyy-mm-dd#|B###NULL\r\n"), "Unload");
    ASSERT_EQ(2, Dest->GetFieldCount());
    EXPECT_EQ("yyyy-mm-dd", Dest->GetFieldFormat(0));
    EXPECT_EQ("NULL", Dest->GetFieldNullIf(1));

    auto Bad = TextDest();
    try {
        // The first entry is complete and the second has only B and yyyy. The message counts
        // entries from 1 and quotes the faulty one.
        Bad->LoadFromFile(Session("Fields=A##yyyy#|B#yyyy\r\n"), "Unload");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ("Cannot read the column map in session file " + Dir.File("task.uld") +
                      ", section [Unload]: Fields entry 2 \"B#yyyy\" has 2 parts separated by "
                      "\"#\", not 4 or more.",
                  Error.what());
    }
    // Fields are added while the entries are read, and the error does not undo them. After a
    // failed load the options hold the entries before the bad one, here just A.
    EXPECT_EQ(1, Bad->GetFieldCount());
}

TEST_F(FileDestTest, EveryFileColumnMayCarryADateFormat) {
    auto Dest = TextDest();
    // A file has no column types to check against, so the matcher accepts any name and the format
    // stays. For the same reason there is no column list to add, and AddAllColumnFields raises an
    // error.
    Dest->AddField(FileDestOptionsField("ANY", "dd.mm.yyyy"));
    EXPECT_EQ("dd.mm.yyyy", Dest->GetFieldFormat(0));
    ASSERT_NE(nullptr, Dest->GetDateFormatMatcher());
    EXPECT_TRUE(Dest->GetDateFormatMatcher()->AcceptsColumn("ANY"));
    EXPECT_THROW(Dest->AddAllColumnFields(), EKestrova);
}

// ---- Run preparation ---------------------------------------------------------------------------

TEST_F(FileDestTest, PrepareConvertHandsTheWriterFileEncodingFieldsAndFormat) {
    auto Dest = TextDest();
    Dest->SetDestFile(Dir.File("out.csv"));
    Dest->SetEncoding("utf8bom");
    // The delimiter reaches the writer as the word TAB; the options do not turn it into a
    // character.
    TextExport(*Dest).DestDelimiter = "TAB";
    Dest->AddField(FileDestOptionsField("ID", "", "", true));
    Dest->AddField(FileDestOptionsField("HIRED", "yyyy-mm-dd", "-"));
    Dest->PrepareConvert();

    ASSERT_NE(nullptr, Writers.LastTxt);
    EXPECT_EQ(static_cast<TDataWriter*>(Writers.LastTxt), Dest->GetDataWriter());
    const auto& Calls = Writers.LastTxt->Calls;
    // This guards the fixed indexes below. File name and encoding are handed over before the
    // format settings, and SetDestOptions closes the sequence once everything is set.
    ASSERT_GE(Calls.size(), 3u);
    EXPECT_EQ("SetFileName(" + Dir.File("out.csv") + ")", Calls[0]);
    EXPECT_EQ("SetEncoding(utf8bom)", Calls[1]);
    EXPECT_EQ("SetDelimiter(TAB)", Calls[2]);
    EXPECT_EQ("SetDestOptions", Calls.back());
    const TTableStruct& Struct = Dest->ExportOptions().GetTableStruct();
    EXPECT_EQ((TTextList{"ID", "HIRED"}), Struct.FSelectedFieldNames);
    // Formats and null texts travel as name=value entries, and only for fields that have one. ID
    // is therefore missing from both lists and appears only among the selected and the numeric
    // names.
    EXPECT_EQ((TTextList{"HIRED=yyyy-mm-dd"}), Struct.FDateFormats);
    EXPECT_EQ((TTextList{"HIRED=-"}), Struct.FNullTexts);
    EXPECT_EQ((TTextList{"ID"}), Struct.FNumericFieldNames);
    EXPECT_EQ(Dir.File("out.csv"), Dest->ExportOptions().FileName);

    // A second item gets a new writer; the engine only uses the latest.
    Dest->PrepareConvert();
    EXPECT_EQ(2, Writers.Made);
    EXPECT_EQ(static_cast<TDataWriter*>(Writers.LastTxt), Dest->GetDataWriter());
}

TEST_F(FileDestTest, AFileHeldByAnotherWriterCannotBeTheDestination) {
    auto Dest = TextDest();
    const std::string File = Dir.File("busy.csv");
    Dest->SetDestFile(File);
    // The check passes for a file that does not exist yet and, after the next line, for one that
    // exists and is free. Only a file in use is refused.
    Dest->CheckDestination();
    WriteFile(File, "old");
    Dest->CheckDestination();

    const int Holder = ::open(File.c_str(), O_RDWR);
    ASSERT_GE(Holder, 0);
    // An flock lock belongs to the open file description, not to the process. A second open of the
    // same file inside this test therefore meets the lock just as another program would.
    ASSERT_EQ(0, ::flock(Holder, LOCK_EX));
    try {
        Dest->PrepareConvert();
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ("Cannot write \"" + File + "\": it is in use by another program.",
                  std::string(Error.what()));
    }
    ::close(Holder);
    // The check comes before the writer is made, so a refused run creates none, and the old
    // content is neither truncated nor overwritten.
    EXPECT_EQ(0, Writers.Made);
    EXPECT_EQ("old", testsupport::ReadFile(File));
}

TEST_F(FileDestTest, ManyToOneTakesEachItemsColumnsAndLinesThemUp) {
    auto Dest = TextDest();
    Dest->SetDestFile(Dir.File("all.csv"));
    // The item marks must be set before AdjustForNTo1, which binds by position for the first item
    // and by name for later ones. PrepareConvert must also have run, as the indexes go to the
    // writer it makes.
    Dest->SetNTo1Item(true, true, false);
    Dest->PrepareConvert();
    Dest->AdjustForNTo1({"A", "B"});
    EXPECT_EQ((TTextList{"A", "B"}), Dest->GetFieldNames());
    EXPECT_EQ((std::vector<std::string>{"0", "1"}), Writers.LastTxt->Indexes);
    Dest->SetNTo1Item(true, false, true);
    // The second item goes to the same writer, without another PrepareConvert. "b" matches B at
    // position 1 ignoring case, Z has no column and gets -1, and the output columns stay those of
    // the first item.
    Dest->AdjustForNTo1({"b", "Z"});
    EXPECT_EQ((std::vector<std::string>{"1", "-1"}), Writers.LastTxt->Indexes);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Writers.LastTxt->Columns);
}

TEST_F(FileDestTest, ItemDescriptionAndName) {
    auto Dest = TextDest();
    Dest->SetDestFile("/out/sub/emp.csv");
    // The text ends in a space because the export options add their own part after it. Text
    // options add nothing; spreadsheet options add the sheet, as shown below.
    EXPECT_EQ("File: /out/sub/emp.csv ", Dest->GetItemDesc());
    EXPECT_EQ("emp.csv", Dest->GetItemName());
    TFileDestOptions Sheet("Excel", std::make_unique<TExcelExportOptions>());
    Sheet.SetDestFile("/out/book.xlsx");
    static_cast<TExcelExportOptions&>(Sheet.ExportOptions()).SheetName = "Emp";
    EXPECT_EQ("File: /out/book.xlsx Sheet: Emp", Sheet.GetItemDesc());
}

TEST_F(FileDestTest, TheTypeChoosesTheExportOptionsThroughTheRegisteredFactory) {
    // No factory is registered at this point, so even a known type such as Csv cannot be created.
    EXPECT_THROW(TFileDestOptions("Csv", GetSessionModelFactory().NewFileExportOptions("Csv")),
                 EKestrova);
    // Constructing the factory is enough to register it: the next line reaches it through
    // GetSessionModelFactory without using this variable.
    TKestrovaSessionObjectFactory Factory;
    TFileDestOptions Csv("Csv", GetSessionModelFactory().NewFileExportOptions("Csv"));
    EXPECT_EQ("TTxtExportOptions", ModelClassName(Csv.ExportOptions()));
    EXPECT_EQ("Csv", Csv.GetDestType());
    try {
        TFileDestOptions Odd("Pdf", GetSessionModelFactory().NewFileExportOptions("Pdf"));
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("TKestrovaSessionObjectFactory.NewFileExportOptions Error: Pdf", Error.what());
    }
}

// ---- Spreadsheet container ---------------------------------------------------------------------

TEST_F(FileDestTest, SpreadsheetContainerKeysAndComparisonByStoreType) {
    TExcelDestSetContainOptions Fresh;
    EXPECT_EQ("1 Table 1 File", Fresh.StoreType);
    TExcelDestSetContainOptions Loaded;
    Loaded.LoadFromFile(Session("DataFolder=/out\r\nDataFile=/out/all.xls\r\nUseUnicode=1\r\n"),
                        "Unload");
    EXPECT_EQ("/out", Loaded.DestFolder);
    EXPECT_EQ("/out/all.xls", Loaded.DestFile);
    EXPECT_EQ("Unicode", Loaded.Encoding);
    // A missing StoreType key loads as empty, not as the "1 Table 1 File" of a new object, while a
    // missing record limit falls back to 65536.
    EXPECT_EQ("", Loaded.StoreType);
    EXPECT_EQ(65536, Loaded.RecordLimit);

    TExcelDestSetContainOptions Saved;
    Saved.DestFolder = "/out";
    Saved.DestFile = "/out/all.xlsx";
    Saved.FileType = "Xlsx (Excel 2007)";
    Saved.RecordLimit = 100;
    const std::string File = Dir.File("c.ula");
    Saved.SaveToFile(File, "Unload");
    TExcelDestSetContainOptions Again;
    Again.LoadFromFile(File, "Unload");
    EXPECT_TRUE(Again.SameAs(Saved));
    // One workbook per table: the single file does not matter, the folder does.
    Again.DestFile = "/elsewhere.xlsx";
    EXPECT_TRUE(Again.SameAs(Saved));
    Again.DestFolder = "/elsewhere";
    EXPECT_FALSE(Again.SameAs(Saved));
    // With a single file the roles swap: the folders still differ from the step before but no
    // longer matter, and DestFile must match again. GetDestination follows the same choice and
    // returns the file.
    Again.StoreType = Saved.StoreType = "1 File";
    Again.DestFile = Saved.DestFile;
    EXPECT_TRUE(Again.SameAs(Saved));
    EXPECT_EQ("/out/all.xlsx", Saved.GetDestination());
}

TEST_F(FileDestTest, SpreadsheetContainerGivesEachTableItsFileOrItsSheet) {
    TExcelDestSetContainOptions Container;
    Container.DestFolder = "/out/books/";
    Container.DestFile = "/out/all.xls";
    Container.FileType = "Xlsx (Excel 2007)";
    Container.Encoding = "utf8";
    Container.RecordLimit = 500;
    TFileDestOptions Dest("Excel", std::make_unique<TExcelExportOptions>());
    auto& Export = static_cast<TExcelExportOptions&>(Dest.ExportOptions());

    // The pair holds the table's name for the file and its name for the sheet. The slash becomes
    // an underscore in the file name only, the extension comes from FileType, and the folder's
    // closing slash is not doubled, which gives /out/books/SALES_2020.xlsx.
    Container.PrepareItemDestOptions(Dest, {"SALES/2020", "SALES/2020"});
    EXPECT_EQ("/out/books/SALES_2020.xlsx", Dest.GetDestFile());
    EXPECT_EQ("SALES/2020", Export.SheetName);
    EXPECT_TRUE(Export.ReplaceExistFile);
    EXPECT_EQ("Replace", Export.SaveType);
    EXPECT_EQ(500, Export.RecordLimit);
    EXPECT_EQ("utf8", Dest.GetEncoding());
    EXPECT_EQ("/out/books/", Container.GetDestination());

    const std::string Long(40, 'T');
    Container.StoreType = "1 File";
    // In one-file mode the path is taken as it stands: it keeps .xls although FileType says Xlsx,
    // and the item name x plays no part in it. Replacing is switched off because later tables add
    // their sheets to the same workbook.
    Container.PrepareItemDestOptions(Dest, {"x", Long});
    EXPECT_EQ("/out/all.xls", Dest.GetDestFile());
    // The writer cuts the name to what a sheet name holds, and says so; every item of the run
    // shares one list of the sheets written.
    EXPECT_EQ(Long, Export.SheetName);
    EXPECT_FALSE(Export.ReplaceExistFile);
    TSheetsOfRun* Sheets = Export.SheetsOfRun;
    ASSERT_NE(Sheets, nullptr);
    // Adding a sheet by hand plays the writer's part. The entry must survive preparing the next
    // item, since the list tells which sheets this run has already written.
    Sheets->AddSheet("/out/all.xls", U"x");
    Container.PrepareItemDestOptions(Dest, {"y", "y"});
    EXPECT_EQ(Sheets, Export.SheetsOfRun);
    EXPECT_TRUE(Sheets->HasSheet("/out/all.xls", U"x"));
    // The first item of a run starts the list again.
    Container.PrepareItemDestOptions(Dest, {"x", "x", /*FirstOfRun=*/true});
    EXPECT_FALSE(Sheets->HasSheet("/out/all.xls", U"x"));

    auto Text = TextDest();
    // Text export options have no sheet name or record limit to fill, so the container refuses the
    // destination with an error.
    EXPECT_THROW(Container.PrepareItemDestOptions(*Text, {"a", "a"}), EKestrova);
}

TEST_F(FileDestTest, SafeItemNamesAndFileExtensions) {
    TExcelDestSetContainOptions Container;
    EXPECT_EQ("a_b_c_d", Container.GetSafeItemName("a\\b/c:d"));
    EXPECT_EQ("", Container.GetFileExt());
    Container.FileType = "Xls (Excel)";
    // The extension is the leading word of the type text in lower case, so "Xls (Excel)" gives
    // xls; an empty type gives no extension.
    EXPECT_EQ("xls", Container.GetFileExt());
    EXPECT_EQ(0, Container.QueryItem("x"));
}

// ---- Routines of the pages ---------------------------------------------------------------------

TEST_F(FileDestTest, ParseFieldInfosReadsIncludeSourceDestFormatAndNumeric) {
    EXPECT_TRUE(TFileDestOptions::ParseFieldInfos("").empty());
    // Parts are read in the order include, source, destination, date format, numeric. Trailing
    // ones may be left out: the first entry stops after three, so its format is empty and its
    // numeric mark false. This is not the layout of the stored Fields key, and it has no place for
    // a null text.
    const auto Infos = TFileDestOptions::ParseFieldInfos("1#id#ID|0#born#BORN#yyyy-mm-dd#True");
    ASSERT_EQ(2u, Infos.size());
    EXPECT_TRUE(Infos[0].Include);
    EXPECT_EQ("id", Infos[0].SourceField);
    EXPECT_EQ("ID", Infos[0].DestField);
    EXPECT_EQ("", Infos[0].DateFormat);
    EXPECT_FALSE(Infos[0].IsNumeric);
    EXPECT_FALSE(Infos[1].Include);
    EXPECT_EQ("yyyy-mm-dd", Infos[1].DateFormat);
    EXPECT_TRUE(Infos[1].IsNumeric);
    EXPECT_EQ("", Infos[1].NullIf);
    // The include part must be a readable flag; "x" raises an error instead of counting as not
    // included.
    EXPECT_THROW(TFileDestOptions::ParseFieldInfos("x#id#ID"), EKestrova);
}

TEST_F(FileDestTest, UrlFileNames) {
    // The query and fragment must be cut before the last slash is looked for. Otherwise the final
    // case would yield passwd from its query instead of get. A path that ends in a slash or in
    // ".." has no usable file name and gives an empty text.
    const struct {
        const char* Url;
        const char* Name;
    } Cases[] = {
        {"a/b/c.csv", "c.csv"},
        {"plain.csv", "plain.csv"},
        {"https://host/data/x.csv?token=secret#part", "x.csv"},
        {"https://host/data/", ""},
        {"https://host/..", ""},
        {"https://host/get?file=../../etc/passwd", "get"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Url);
        EXPECT_EQ(Case.Name, ExtractUrlFileName(Case.Url));
    }
}

TEST_F(FileDestTest, InnerDataReaderIsBelowEveryDecorator) {
    auto Root = testsupport::FakeDataReader::Numbered(2);
    const std::vector<std::string> Columns{"0"};
    // Two decorators are stacked so that removing just one layer would return Inner and fail. A
    // reader that wraps nothing is returned as it is, and null gives null, so callers need no
    // check beforehand.
    TPartColumnDataReader Inner(&Root, Columns);
    TPartColumnDataReader Outer(&Inner, Columns);
    EXPECT_EQ(&Root, GetInnerDataReader(&Outer));
    EXPECT_EQ(&Root, GetInnerDataReader(&Root));
    EXPECT_EQ(nullptr, GetInnerDataReader(nullptr));
}
