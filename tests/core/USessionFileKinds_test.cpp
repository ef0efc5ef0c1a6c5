// Guards that the session file of every task kind (fixtures in tests/data/session_kinds, with
// current and older keys) loads through the session object factory into the right option classes,
// saves back every key it was read from, and compares equal after a round trip.
#include "core/session/UConvertSession.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/UExcelDestSetContainOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/sets/UItemMapOptions.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/dest/UTableDestOptions.h"
#include "core/options/dest/UTxtExportOptions.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"
#include "tests/core/DestTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

// ---- Stand-ins for the set and map models of a later issue ------------------------------------
// They pass saving, loading and comparing on to the options they hold, as the one-item set and
// the many-item containers do; the source side does not read its source after loading.

class SourceSetStandIn : public TSourceSetOptions {
public:
    SourceSetStandIn(const std::string& Type, const std::string& SetType)
        : TSourceSetOptions(Type) {
        if (!SetType.empty())
            GetSourceOptions().SetType = SetType;
    }
    void SaveToFile(const std::string& File, const std::string& Section) override {
        GetSourceOptions().SaveToFile(File, Section);
    }
    void LoadFromFile(const std::string& File, const std::string& Section) override {
        GetSourceOptions().LoadFromFile(File, Section);
    }
    bool SameAs(const TDataConvertModel& Other) const override {
        return IsSameClass(Other) &&
               GetSourceOptions().SameAs(
                   static_cast<const SourceSetStandIn&>(Other).GetSourceOptions());
    }
    void SelectItem(int32_t) override {}
    int32_t GetItemCount() const override { return 1; }
    std::string GetItemDesc() const override { return GetSourceOptions().GetSourceName(); }
};

class OneDestSetStandIn : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;
    void SaveToFile(const std::string& File, const std::string& Section) override {
        GetDestOptions().SaveToFile(File, Section);
    }
    void LoadFromFile(const std::string& File, const std::string& Section) override {
        GetDestOptions().LoadFromFile(File, Section);
        GetDestOptions().AfterLoad();
    }
    bool SameAs(const TDataConvertModel& Other) const override {
        return IsSameClass(Other) &&
               GetDestOptions().SameAs(
                   static_cast<const OneDestSetStandIn&>(Other).GetDestOptions());
    }
    void SelectItem(const TReferableItems&) override {}
    std::string GetItemDesc() const override { return GetDestOptions().GetItemDesc(); }
};

class ManyDestSetStandIn : public TDestSetOptions {
public:
    explicit ManyDestSetStandIn(const std::string& ItemType)
        : TDestSetOptions(ItemType),
          Contain(GetConvertSessionObjectFactory().NewDestSetContainOptions(ItemType)) {}
    std::unique_ptr<TDestSetContainOptions> Contain;
    void SaveToFile(const std::string& File, const std::string& Section) override {
        Contain->SaveToFile(File, Section);
    }
    void LoadFromFile(const std::string& File, const std::string& Section) override {
        Contain->LoadFromFile(File, Section);
    }
    bool SameAs(const TDataConvertModel& Other) const override {
        return IsSameClass(Other) &&
               Contain->SameAs(*static_cast<const ManyDestSetStandIn&>(Other).Contain);
    }
    void SelectItem(const TReferableItems& Items) override {
        Contain->PrepareItemDestOptions(GetDestOptions(), Items);
    }
    std::string GetItemDesc() const override { return Contain->GetDestination(); }
};

class ItemMapStandIn : public TItemMapOptions {
public:
    explicit ItemMapStandIn(std::string Name) : Name(std::move(Name)) {}
    std::string Name;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    void SelectItem(int32_t) override {}
};

class KindsFactory : public TKestrovaSessionObjectFactory {
public:
    KindsFactory() {
        SourceSetMakers().Register("T1ItemSourceSetOptions", [](const TFactoryMakeArgs& Args) {
            return std::make_unique<SourceSetStandIn>(Args.TypeName, "");
        });
        SourceSetMakers().Register("TNItemSourceSetOptions", [](const TFactoryMakeArgs& Args) {
            return std::make_unique<SourceSetStandIn>(Args.TypeName, Args.SetType);
        });
        DestSetMakers().Register("T1ItemDestSetOptions", [](const TFactoryMakeArgs& Args) {
            return std::make_unique<OneDestSetStandIn>(Args.TypeName);
        });
        DestSetMakers().Register("TNItemDestSetOptions", [](const TFactoryMakeArgs& Args) {
            return std::make_unique<ManyDestSetStandIn>(Args.TypeName);
        });
        for (const char* Name :
             {"T1To1ItemMapOptions", "TNTo1ItemMapOptions", "TNToNItemMapOptions"})
            ItemMapMakers().Register(Name, [Name](const TFactoryMakeArgs&) {
                return std::make_unique<ItemMapStandIn>(Name);
            });
    }
};

std::string SessionFileKindsFixture(const std::string& Name) {
    return std::string(KESTROVA_TEST_DATA) + "/session_kinds/" + Name;
}

/// The class names of a session's parts: kind, source options, destination options (with the
/// export options of a file), container of a many-file destination, item map.
std::string Parts(const TConvertSession& Session) {
    const TConvertTypeOptions& Kind = Session.GetConvertTypeOptions();
    std::string Text = Kind.ConvertType + " " + Kind.SourceType + ">" + Kind.DestType + " | " +
                       ModelClassName(Session.GetSourceSetOptions().GetSourceOptions()) + " " +
                       Session.GetSourceSetOptions().GetSourceOptions().SetType + " | ";
    const TDestOptions& Dest = Session.GetDestSetOptions().GetDestOptions();
    Text += ModelClassName(Dest);
    if (auto* File = dynamic_cast<const TFileDestOptions*>(&Dest))
        Text += " " + ModelClassName(File->ExportOptions());
    if (auto* Many = dynamic_cast<const ManyDestSetStandIn*>(&Session.GetDestSetOptions()))
        Text += " " + ModelClassName(*Many->Contain);
    Text += " | " + static_cast<const ItemMapStandIn&>(Session.GetItemMapOptions()).Name;
    return Text;
}

class SessionFileKindsTest : public ::testing::Test {
protected:
    /// Loads the fixture, saves it into a fresh file and loads that again; the reloaded session
    /// must compare equal to the first.
    std::unique_ptr<TConvertSession> RoundTrip(const std::string& Name, std::string& SavedFile) {
        auto Session = Factory.NewSession(SessionFileKindsFixture(Name));
        SavedFile = Dir.File("saved_" + Name);
        Session->SaveToFile(SavedFile);
        auto Reloaded = Factory.NewSession(SavedFile);
        EXPECT_TRUE(Reloaded->SameAs(*Session)) << Name;
        EXPECT_TRUE(Session->SameAs(*Reloaded)) << Name;
        return Session;
    }

    testsupport::ScopedUserHome Home;
    testsupport::TempDir Dir;
    desttest::ScriptedDestSide Side;
    KindsFactory Factory;
};

} // namespace

TEST_F(SessionFileKindsTest, EachKindLoadsIntoItsClassesAndSavesBackEveryKey) {
    const struct {
        const char* File;
        const char* Section;
        const char* Parts;
    } Cases[] = {
        {"txt_to_table.ldr", "Load",
         "TxtToTable Txt>Table | TTxtSourceOptions SetType1To1 | TTableDestOptions | "
         "T1To1ItemMapOptions"},
        {"csvset_to_table.ldm", "Load",
         "CsvSetToTable CsvSet>Table | TTxtSourceOptions SetTypeNTo1 | TTableDestOptions | "
         "TNTo1ItemMapOptions"},
        {"table_to_csv.uld", "Unload",
         "TableToSelectFile Table>Csv | TTableSourceOptions SetType1To1 | TFileDestOptions "
         "TTxtExportOptions | T1To1ItemMapOptions"},
        {"json_to_table.ldr", "Load",
         "JsonToTable Json>Table | TJsonSourceOptions SetType1To1 | TTableDestOptions | "
         "T1To1ItemMapOptions"},
        {"table_to_json.uld", "Unload",
         "TableToSelectFile Table>Json | TTableSourceOptions SetType1To1 | TFileDestOptions "
         "TJsonExportOptions | T1To1ItemMapOptions"},
        {"table_to_sql.uld", "Unload",
         "TableToSelectFile Table>Sql | TTableSourceOptions SetType1To1 | TFileDestOptions "
         "TSqlExportOptions | T1To1ItemMapOptions"},
        {"query_to_json.ulq", "Unload",
         "QueryToSelectFile Query>Json | TQuerySourceOptions SetType1To1 | TFileDestOptions "
         "TJsonExportOptions | T1To1ItemMapOptions"},
        {"tableset_to_xml.uls", "Unload",
         "TableSetToSelectFile TableSet>Xml | TTableSourceOptions SetTypeNTo1 | TFileDestOptions "
         "TXmlExportOptions | TNTo1ItemMapOptions"},
        {"tableset_to_excelset.ula", "Unload",
         "TableSetToSelectFileSet TableSet>ExcelSet | TTableSourceOptions SetTypeNToN | "
         "TFileDestOptions TExcelExportOptions TExcelDestSetContainOptions | "
         "TNToNItemMapOptions"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        std::string Saved;
        auto Session = RoundTrip(Case.File, Saved);
        EXPECT_EQ(Case.Parts, Parts(*Session));
        EXPECT_EQ(Case.Section, Session->GetSectionName());
        // Every key of the fixture comes back with its value.
        IniFile Original(SessionFileKindsFixture(Case.File));
        IniFile Written(Saved);
        for (const auto& Key : Original.ReadSection(Case.Section))
            EXPECT_EQ(Original.ReadString(Case.Section, Key),
                      Written.ReadString(Case.Section, Key, "<missing>"))
                << Key;
    }
}

TEST_F(SessionFileKindsTest, OlderTableLoadKeysLoadAndSaveUnderTheCurrentNames) {
    std::string Saved;
    auto Session = RoundTrip("txt_to_table_older.ldr", Saved);
    const auto& Dest =
        static_cast<const TTableDestOptions&>(Session->GetDestSetOptions().GetDestOptions());
    EXPECT_EQ("SCOTT", Dest.GetDestSchema());
    EXPECT_EQ("EMP", Dest.GetDestTable());
    EXPECT_EQ("Append", Dest.GetLoadType());
    EXPECT_EQ("SQL File", Dest.GetSaveTo());
    ASSERT_EQ(2, Dest.GetFieldCount());
    EXPECT_EQ("0", Dest.GetFieldNullIf(0));
    EXPECT_EQ("N/A", Dest.GetFieldNullIf(1));
    EXPECT_EQ("/data/out/emp.sql", Dest.GetItemDesc());

    IniFile Written(Saved);
    EXPECT_EQ("SCOTT", Written.ReadString("Load", "DestSchema"));
    EXPECT_EQ("EMP", Written.ReadString("Load", "DestTable"));
    EXPECT_EQ("0", Written.ReadString("Load", "LoadType"));
    EXPECT_EQ("SQL File", Written.ReadString("Load", "SaveTo"));
    EXPECT_EQ("ID#NUMBER(10)##0|NAME#VARCHAR2(40)##N/A", Written.ReadString("Load", "DestFields"));
}

TEST_F(SessionFileKindsTest, OlderUnloadKeysGiveTheFileTypeAndFormatChosenThen) {
    std::string Saved;
    auto Session = RoundTrip("table_to_csv_older.uld", Saved);
    // The stored kind keeps "SelectFile"; the destination was made for the file type it names.
    EXPECT_EQ("TableToSelectFile Table>SelectFile | TTableSourceOptions SetType1To1 | "
              "TFileDestOptions TTxtExportOptions | T1To1ItemMapOptions",
              Parts(*Session));
    const auto& Dest =
        static_cast<const TFileDestOptions&>(Session->GetDestSetOptions().GetDestOptions());
    EXPECT_EQ("Txt", Dest.GetDestType());
    const auto& Text = static_cast<const TTxtExportOptions&>(Dest.ExportOptions());
    EXPECT_EQ("/data/out/emp.csv", Dest.GetDestFile());
    EXPECT_EQ("ucs2le", Dest.GetEncoding());
    EXPECT_EQ(";", Text.DestDelimiter);
    EXPECT_EQ("None", Text.DestQuotedBy);
    EXPECT_FALSE(Text.DestQuotedNumber);
    EXPECT_TRUE(Text.DestHeader);
    EXPECT_FALSE(Text.DestTrailing);
    EXPECT_TRUE(Text.DestReplaceCRLF);
    EXPECT_EQ("csv", Text.FileType);
    EXPECT_EQ("csv", Text.GetFileExt());

    IniFile Written(Saved);
    EXPECT_EQ("/data/out/emp.csv", Written.ReadString("Unload", "DestFile"));
    EXPECT_EQ("ucs2le", Written.ReadString("Unload", "Encoding"));
    EXPECT_EQ("1", Written.ReadString("Unload", "DestHeader"));
    EXPECT_EQ("0", Written.ReadString("Unload", "DestQuotedNumber"));
}

TEST_F(SessionFileKindsTest, OlderWorkbookSetKeysLoadIntoTheContainer) {
    std::string Saved;
    auto Session = RoundTrip("tableset_to_excelset_older.ula", Saved);
    const auto& Many = static_cast<const ManyDestSetStandIn&>(Session->GetDestSetOptions());
    const auto& Contain = static_cast<const TExcelDestSetContainOptions&>(*Many.Contain);
    EXPECT_EQ("/data/out/books", Contain.DestFolder);
    EXPECT_EQ("/data/out/all.xls", Contain.DestFile);
    EXPECT_EQ("Unicode", Contain.Encoding);
    EXPECT_EQ("", Contain.StoreType);
    EXPECT_EQ(1000, Contain.RecordLimit);
    // Without "1 Table 1 File" every table is a sheet of the one workbook.
    EXPECT_EQ("/data/out/all.xls", Session->GetDestSetOptions().GetItemDesc());
}

TEST_F(SessionFileKindsTest, AFileThatNamesNoKnownSectionTakesTheKindOfItsExtension) {
    auto Session = Factory.NewSession(SessionFileKindsFixture("excel_to_table.xlf"));
    EXPECT_EQ("TExcelSourceOptions",
              ModelClassName(Session->GetSourceSetOptions().GetSourceOptions()));
    EXPECT_EQ("TTableDestOptions", ModelClassName(Session->GetDestSetOptions().GetDestOptions()));
    EXPECT_EQ("ExcelToTable", Session->GetConvertTypeOptions().ConvertType);

    // An unload file without its section cannot tell which file type it writes.
    const std::string Bare = Dir.File("bare.uld");
    testsupport::WriteFile(Bare, "[Other]\r\nA=1\r\n");
    try {
        Factory.NewSession(Bare);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Invalid setting in session file " + Bare +
                      ": no task is made of SourceType=Table and DestType=; check these two "
                      "keys and ConvertType");
    }
}

// Every task kind's file: a line that lost its "=" and a second task in the same file are refused
// by name, and saving a task over a file that held another leaves only the task saved.
TEST_F(SessionFileKindsTest, EachKindRefusesALineThatIsNoSettingAndASecondTask) {
    std::vector<std::string> Names;
    for (const auto& Entry :
         std::filesystem::directory_iterator(std::string(KESTROVA_TEST_DATA) + "/session_kinds"))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    ASSERT_FALSE(Names.empty());
    for (const std::string& Name : Names) {
        SCOPED_TRACE(Name);
        const std::string Section =
            TConvertTypeOptions::GetSessionSection(SessionFileKindsFixture(Name));
        if (Section.empty())
            continue; // a file that names no section is read by its extension
        const std::string Text = testsupport::ReadFile(SessionFileKindsFixture(Name));
        const std::string Other = Section == "Load" ? "Unload" : "Load";

        const std::string Lost = Dir.File("lost_" + Name);
        const size_t Header = Text.find("[" + Section + "]");
        ASSERT_NE(Header, std::string::npos);
        const size_t LineEnd = Text.find('\n', Header);
        const size_t LineNumber = std::count(Text.begin(), Text.begin() + LineEnd, '\n') + 2;
        testsupport::WriteFile(Lost, Text.substr(0, LineEnd + 1) + "LoadType 1\r\n" +
                                         Text.substr(LineEnd + 1));
        EXPECT_EQ(Factory.NewSession(Lost)->Validate(),
                  "Invalid setting in session file " + Lost + ", section [" + Section + "]: line " +
                      std::to_string(LineNumber) +
                      ", \"LoadType 1\", is no setting: a setting is written Key=Value");

        const std::string Two = Dir.File("two_" + Name);
        testsupport::WriteFile(Two, Text + "\r\n[" + Other + "]\r\nA=1\r\n");
        EXPECT_NE(Factory.NewSession(Two)->Validate().find(
                      "the file holds the sections [Load] and [Unload], each a task of its own"),
                  std::string::npos);

        // Saved over a file holding another task, the file holds this task alone.
        auto Session = Factory.NewSession(SessionFileKindsFixture(Name));
        const std::string Over = Dir.File("over_" + Name);
        testsupport::WriteFile(Over, "[SourceDB]\r\nDBType=Oracle\r\n[" + Other + "]\r\nA=1\r\n");
        Session->SaveToFile(Over);
        EXPECT_EQ(TConvertTypeOptions::GetTaskSections(Over),
                  std::vector<std::string>{Session->GetSectionName()});
        EXPECT_EQ(IniFile(Over).ReadString("SourceDB", "DBType"), "Oracle");
        EXPECT_EQ(Factory.NewSession(Over)->Validate().find("holds the sections"),
                  std::string::npos);
    }
}

// Every key that a task kind reads as one of a list of words (a mode), found by reading each
// kind's file: each word in another letter case is that word, and another word, a misspelling or
// (unless the key takes it) an empty value is refused naming the key and the words.
TEST_F(SessionFileKindsTest, EachModeWordMatchesInAnyCaseAndAnyOtherWordIsRefused) {
    std::set<std::string> KeysSeen;
    for (const auto& Entry :
         std::filesystem::directory_iterator(std::string(KESTROVA_TEST_DATA) + "/session_kinds")) {
        const std::string Name = Entry.path().filename().string();
        SCOPED_TRACE(Name);
        auto Session = Factory.NewSession(SessionFileKindsFixture(Name));
        // A file that holds no task (its kind named by the extension alone) shows no word.
        if (!Session->Validate().empty())
            continue;
        const std::string Section = Session->GetSectionName();
        std::map<std::string, IniKeyRead> WordReads;
        {
            const IniKeyReadRecorder Recorder;
            for (const auto& Model : Session->GetModels())
                Model->LoadFromFile(SessionFileKindsFixture(Name), Section);
            for (const IniKeyRead& Read : Recorder.Reads())
                if (Read.Kind == IniKeyReadKind::Word && Read.Section == Section)
                    WordReads.emplace(Read.Key, Read);
        }
        for (const auto& [Key, Read] : WordReads) {
            KeysSeen.insert(Key);
            const auto WithValue = [&, Key = Key](const std::string& Value) {
                const std::string Changed = Dir.File("word_" + Name);
                std::filesystem::copy_file(SessionFileKindsFixture(Name), Changed,
                                           std::filesystem::copy_options::overwrite_existing);
                IniFile Ini(Changed);
                Ini.WriteString(Section, Key, Value);
                Ini.UpdateFile();
                return Factory.NewSession(Changed);
            };
            // What the session says is wrong: a word that chooses the task's kind is refused
            // while the session is made.
            const auto ProblemOf = [&WithValue](const std::string& Value) -> std::string {
                try {
                    return WithValue(Value)->Validate();
                } catch (const EKestrova& Error) {
                    return Error.what();
                }
            };
            for (const std::string& Word : Read.Words) {
                SCOPED_TRACE(Key + "=" + Word);
                const auto Exact = WithValue(Word);
                // A word may choose the kind of file (FileType of an unload that leaves it
                // open), whose own keys the file lacks: never refused as the key itself, but only
                // beside a destination file whose name names another kind.
                const std::string ExactProblem = Exact->Validate();
                if (ExactProblem.find(" and DestFile=") == std::string::npos ||
                    ExactProblem.find(" name two formats") == std::string::npos) {
                    EXPECT_EQ(ExactProblem.find(Key + "="), std::string::npos) << ExactProblem;
                }
                for (const std::string& Spelling : {AsciiUpper(Word), AsciiLower(Word)}) {
                    const auto Other = WithValue(Spelling);
                    // The same problem, the word quoted as the file spells it.
                    std::string Expected = ExactProblem;
                    if (const size_t At = Expected.find(Key + "=" + Word + " ");
                        At != std::string::npos)
                        Expected.replace(At + Key.size() + 1, Word.size(), Spelling);
                    EXPECT_EQ(Other->Validate(), Expected) << Spelling;
                    EXPECT_TRUE(Other->SameAs(*Exact)) << Spelling;
                }
                EXPECT_NE(ProblemOf(Word + "s").find(IniWordRefusal(Key, Word + "s", Read.Words)),
                          std::string::npos);
            }
            const std::string Empty = ProblemOf("");
            if (Read.EmptyTaken)
                EXPECT_EQ(Empty, "") << Key;
            else
                EXPECT_NE(Empty.find(IniWordRefusal(Key, "", Read.Words)), std::string::npos)
                    << Key << ": " << Empty;
            EXPECT_NE(ProblemOf("12").find(IniWordRefusal(Key, "12", Read.Words)),
                      std::string::npos);
        }
    }
    // The modes of the JSON and RDF sources and of the JSON and XML files are among them.
    for (const char* Key :
         {"ArrayDataMode", "ArrayObjectValueMode", "RdfDataMode", "JsonFormat", "FieldNodeType"})
        EXPECT_TRUE(KeysSeen.count(Key)) << Key;
}
