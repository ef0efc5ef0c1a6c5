// Guards the conversion session and its session file: the model list and its order, the round trip
// through the file (SameAs, IsChanged), the ".bak" backup and untouched logon sections, section
// detection and the extension fallback, the saved-task list, IsEmpty, descriptions and PrepareItem.
#include "core/session/UConvertSession.h"

#include "core/session/UConvertItem.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/options/sets/UItemMapOptions.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UMRUListFileStore.h"
#include "core/model/USessionModelFactory.h"
#include "core/options/sets/USourceSetOptions.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <typeinfo>

using testsupport::HaveProgram;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// ---- Fake kind-specific models -----------------------------------------------------------------

class FakeFileSourceOptions : public TFileSourceOptions {
public:
    // The parameter FileName hides the member of the same name, so the source path has to be
    // written as this->FileName. Without the prefix the session file would store its own name as
    // the source.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {
        IniFile Ini(FileName);
        Ini.WriteString(SectionName, "FakeSourceFile", this->FileName);
        Ini.WriteString(SectionName, "FakeSourceUrl", SourceUrl);
        Ini.UpdateFile();
    }
    // The same hiding applies here: the bare name is the session file to read from, and
    // this->FileName is the field to fill.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {
        IniFile Ini(FileName);
        this->FileName = Ini.ReadString(SectionName, "FakeSourceFile");
        SourceUrl = Ini.ReadString(SectionName, "FakeSourceUrl");
    }
    // The class check comes first because the static_cast after it is valid only for an object of
    // the same class. A model of another class counts as different, not as an error.
    bool SameAs(const TDataConvertModel& Other) const override {
        if (!IsSameClass(Other))
            return false;
        const auto& O = static_cast<const FakeFileSourceOptions&>(Other);
        return FileName == O.FileName && SourceUrl == O.SourceUrl;
    }
};

// A source that is no file (a table): the log-file check must leave it alone.
class FakeTableSourceOptions : public TSourceOptions {
public:
    // Also serves as the item's short name. The log-file test sets it to the same text as the log
    // file, to show that a table name is not treated as a path.
    std::string Table;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    std::string GetSourceName() const override { return Table; }
    std::string GetItemShortName() const override { return Table; }
};

// Besides acting as a source set, it records how the session uses it: which items were selected
// and how often AfterLoad was called. The tests read these public fields directly.
class FakeSourceSet : public TSourceSetOptions {
public:
    using TSourceSetOptions::TSourceSetOptions;
    // One item is also the default used when the key is missing from the file, so an older or
    // hand-written session loads as a single-item source.
    int32_t ItemCount = 1;
    std::vector<int32_t> Selected;
    int AfterLoadCalls = 0;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {
        {
            // The inner block ends this IniFile before the source options open their own on the
            // same file. The two objects are never alive together, so neither can write an
            // outdated copy over the other's keys.
            IniFile Ini(FileName);
            Ini.WriteInteger(SectionName, "FakeItemCount", ItemCount);
            Ini.UpdateFile();
        }
        GetSourceOptions().SaveToFile(FileName, SectionName);
    }
    // Reads in the order of SaveToFile and then passes the same section to the nested source
    // options, which keep their keys next to this model's.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {
        {
            IniFile Ini(FileName);
            ItemCount = Ini.ReadInteger(SectionName, "FakeItemCount", 1);
        }
        GetSourceOptions().LoadFromFile(FileName, SectionName);
    }
    bool SameAs(const TDataConvertModel& Other) const override {
        if (!IsSameClass(Other))
            return false;
        const auto& O = static_cast<const FakeSourceSet&>(Other);
        // The nested options take part in the comparison, so a changed source path makes the whole
        // set differ. Selected and AfterLoadCalls are left out because they are records for the
        // tests and not stored state.
        return ItemCount == O.ItemCount && GetSourceOptions().SameAs(O.GetSourceOptions());
    }
    void AfterLoad() override { ++AfterLoadCalls; }
    void SelectItem(int32_t Index) override { Selected.push_back(Index); }
    int32_t GetItemCount() const override { return ItemCount; }
    std::string GetItemDesc() const override { return GetSourceOptions().GetSourceName(); }
};

// Its table name is the one stored value, and it is also what the session checks for a described
// destination: an empty name gives an empty description.
class FakeDestOptions : public TDestOptions {
public:
    std::string DestTable;
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {
        IniFile Ini(FileName);
        Ini.WriteString(SectionName, "DestTable", DestTable);
        Ini.UpdateFile();
    }
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {
        IniFile Ini(FileName);
        DestTable = Ini.ReadString(SectionName, "DestTable");
    }
    bool SameAs(const TDataConvertModel& Other) const override {
        return IsSameClass(Other) &&
               DestTable == static_cast<const FakeDestOptions&>(Other).DestTable;
    }
    std::string GetItemDesc() const override { return DestTable; }
    std::string GetItemName() const override {
        // The "item " prefix makes this differ from GetItemDesc, so a test can tell which of the
        // two the session asked for. With an empty table the name is empty too.
        return DestTable.empty() ? "" : "item " + DestTable;
    }
};

// A thin wrapper that leaves storing, comparing and describing to the nested destination options,
// so a change of DestTable shows up through the set.
class FakeDestSet : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;
    // The unchecked cast holds because FakeFactory makes FakeDestOptions for every destination
    // type.
    FakeDestOptions& Dest() const { return static_cast<FakeDestOptions&>(GetDestOptions()); }
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {
        Dest().SaveToFile(FileName, SectionName);
    }
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {
        Dest().LoadFromFile(FileName, SectionName);
    }
    bool SameAs(const TDataConvertModel& Other) const override {
        return IsSameClass(Other) && Dest().SameAs(static_cast<const FakeDestSet&>(Other).Dest());
    }
    void SelectItem(const TReferableItems&) override {}
    std::string GetItemDesc() const override { return Dest().GetItemDesc(); }
};

class FakeItemMap : public TItemMapOptions {
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    // Passes the selection on to the source set the session has linked to this map. That is how an
    // index given to PrepareItem ends up in FakeSourceSet::Selected; without the link there would
    // be no set to call.
    void SelectItem(int32_t Index) override { FSourceSetOptions->SelectItem(Index); }
};

// Replaces the kind-specific makers with fakes but inherits the rest of TSessionModelFactory,
// including NewSession and the table of session-file settings. The tests thus see the real
// extensions and section names.
class FakeFactory : public TSessionModelFactory {
public:
    // Each requested source type in the order of the calls, so a test can check both the name that
    // was passed and that it was passed once.
    std::vector<std::string> SourceTypesMade;
    // An optional hook that runs before the item map is made. A test can throw from it to make the
    // construction of a session fail partway.
    std::function<void(const TConvertTypeOptions&)> BeforeItemMap;

    std::unique_ptr<TSourceSetOptions>
    NewSourceSetOptions(const TConvertTypeOptions& Options) override {
        return std::make_unique<FakeSourceSet>(Options.SourceType);
    }
    std::unique_ptr<TDestSetOptions>
    NewDestSetOptions(const TConvertTypeOptions& Options) override {
        return std::make_unique<FakeDestSet>(Options.DestType);
    }
    std::unique_ptr<TItemMapOptions>
    NewItemMapOptions(const TConvertTypeOptions& Options) override {
        // Calling an empty std::function throws std::bad_function_call, so the hook is tested
        // before it is used.
        if (BeforeItemMap)
            BeforeItemMap(Options);
        return std::make_unique<FakeItemMap>();
    }
    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& ItemType) override {
        SourceTypesMade.push_back(ItemType);
        // Any other type gets the file fake, also set types such as "TxtSet". Helpers that cast to
        // the file fake are therefore valid for every kind whose source type is not "Table".
        if (ItemType == "Table")
            return std::make_unique<FakeTableSourceOptions>();
        return std::make_unique<FakeFileSourceOptions>();
    }
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string&) override {
        return std::make_unique<FakeDestOptions>();
    }
};

// Collects log lines in memory. The logger is given its address, so it has to be removed from the
// logger before it goes out of scope.
class RecordingAppender : public TLogAppender {
public:
    std::vector<std::string> Lines;
    void Append(const std::string& Line) override { Lines.push_back(Line); }
};

// ---- Fixture -----------------------------------------------------------------------------------

class ConvertSessionTest : public ::testing::Test {
protected:
    // A session takes its models from the registered factory, so the fake must be in place before
    // the test body makes one. The previous factory is kept for TearDown.
    void SetUp() override { Previous = SetSessionModelFactory(&Factory); }
    // Runs after a failed assertion too. The saved-task store is cleared because a test registers
    // a local object, which no longer exists once its body has ended.
    void TearDown() override {
        SetSessionModelFactory(Previous);
        SetSavedTaskStore(nullptr);
    }

    // Parses the kind text first, so source and destination types are already filled when the
    // factory is asked for models.
    std::unique_ptr<TConvertSession> NewSession(const std::string& Kind) {
        return Factory.NewSession(TConvertTypeOptions::CreateByConvertType(Kind));
    }

    static FakeSourceSet& SourceSet(const TConvertSession& Session) {
        return static_cast<FakeSourceSet&>(Session.GetSourceSetOptions());
    }
    // Valid for sessions with a file source. A kind that starts with "Table" holds
    // FakeTableSourceOptions, and this cast would be wrong for it.
    static FakeFileSourceOptions& FileSource(const TConvertSession& Session) {
        return static_cast<FakeFileSourceOptions&>(
            Session.GetSourceSetOptions().GetSourceOptions());
    }
    static FakeDestOptions& Dest(const TConvertSession& Session) {
        return static_cast<FakeDestOptions&>(Session.GetDestSetOptions().GetDestOptions());
    }

    // A session with every model away from its defaults.
    std::unique_ptr<TConvertSession> FilledSession() {
        // The values are chosen to differ from the defaults, 3 items against 1 and 7 allowed
        // errors against 50, so a value that was not stored or not loaded shows up in SameAs. The
        // space in the file name checks that a path is kept whole.
        auto Session = NewSession("CsvToTable");
        Session->GetConvertTypeOptions().SourceStoreType = "File";
        SourceSet(*Session).ItemCount = 3;
        FileSource(*Session).FileName = "/data/in put.csv";
        Dest(*Session).DestTable = "EMP";
        Session->GetRowsSelectOptions().LoadRowsType = "Part";
        Session->GetRowsSelectOptions().LoadRows = 10;
        Session->GetRowsSelectOptions().SkipRows = 2;
        Session->GetMiscOptions().ErrorsToAllow = 7;
        Session->GetMiscOptions().LogFile = "/logs/run.log";
        return Session;
    }

    // Declared first, so it is set up before the other members and taken down after them.
    testsupport::ScopedUserHome Home;
    FakeFactory Factory;
    TSessionModelFactory* Previous = nullptr;
    TempDir Dir;
};

// Bytes of the section from its header line up to the next header (or the end of the file).
std::string SectionBytes(const std::string& Text, const std::string& Header) {
    // The search for the next header starts one character on and looks for a line break followed
    // by "[". For "[A]\nx=1\n[B]\n" and the header "[A]", Start is 0 and Next is 7, so 8
    // characters are returned: the section with its last line break. A missing header gives an
    // empty string.
    const size_t Start = Text.find(Header);
    if (Start == std::string::npos)
        return "";
    const size_t Next = Text.find("\n[", Start + 1);
    return Text.substr(Start, Next == std::string::npos ? std::string::npos : Next + 1 - Start);
}

// Keeps the nine permission bits and drops the file type, so the result can be compared with 0600.
// A failed stat is reported with the file name and leaves a mode of 0.
unsigned ConvertSessionFileMode(const std::string& FileName) {
    struct stat Status {};
    EXPECT_EQ(::stat(FileName.c_str(), &Status), 0) << FileName;
    return Status.st_mode & 0777;
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

TEST_F(ConvertSessionTest, HoldsSixModelsInListOrderAndTheSettingOfItsKind) {
    // A set kind is used so that the extension and the type passed to the factory differ from the
    // one-file case.
    auto Session = NewSession("TxtSetToTable");
    const auto& Models = Session->GetModels();
    // Ends the test when the size is wrong, because the index accesses below would otherwise run
    // past the end of the list.
    ASSERT_EQ(Models.size(), 6u);
    // Addresses are compared, not contents: the getters must return the very objects in the list.
    // Saving, loading and comparing go through the list, so a copy behind a getter would be edited
    // without ever being stored.
    EXPECT_EQ(Models[0].get(), &Session->GetConvertTypeOptions());
    EXPECT_EQ(Models[1].get(), &Session->GetSourceSetOptions());
    EXPECT_EQ(Models[2].get(), &Session->GetDestSetOptions());
    EXPECT_EQ(Models[3].get(), &Session->GetItemMapOptions());
    EXPECT_EQ(Models[4].get(), &Session->GetRowsSelectOptions());
    EXPECT_EQ(Models[5].get(), &Session->GetMiscOptions());
    // The item map must point at this session's sets, since it selects items through them.
    EXPECT_EQ(Session->GetItemMapOptions().GetSourceSetOptions(), &Session->GetSourceSetOptions());
    EXPECT_EQ(Session->GetItemMapOptions().GetDestSetOptions(), &Session->GetDestSetOptions());
    // The source options are asked for once and with the type as it stands in the kind, including
    // the "Set" ending.
    EXPECT_EQ(Factory.SourceTypesMade, std::vector<std::string>{"TxtSet"});

    // These three values follow from the kind alone: TxtSetToTable brings the extension ldm and
    // the section "Load". The file name stays empty until a first save or load.
    EXPECT_EQ(Session->GetFilter(), "Load Files(*.ldm)|*.ldm");
    EXPECT_EQ(Session->GetDefaultExt(), "ldm");
    EXPECT_EQ(Session->GetSectionName(), "Load");
    EXPECT_EQ(Session->GetFileName(), "");
    EXPECT_EQ(Session->GetMiscOptions().ErrorsToAllow, 50);
}

TEST_F(ConvertSessionTest, FactoryErrorsLeaveNoSession) {
    // The hook throws while the session is still being constructed, so the exception has to pass
    // through the constructor and NewSession to the caller without being replaced.
    Factory.BeforeItemMap = [](const TConvertTypeOptions& Options) {
        throw EKestrova(
            "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " +
            Options.GetKindDescription());
    };
    try {
        NewSession("TableToTxtSet");
        FAIL() << "no error";
    } catch (const EKestrova& E) {
        // The full text is compared. It shows that the kind was parsed into Table and TxtSet
        // before the factory saw it, and that the store type is still empty, which leaves the
        // message ending in a space.
        EXPECT_EQ(std::string(E.what()),
                  "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: "
                  "ConvertType: TableToTxtSet, SourceType: Table, DestType: TxtSet, "
                  "SourceStoreType: ");
    }
}

TEST_F(ConvertSessionTest, NoRegisteredFactoryIsAClearError) {
    // TearDown registers the earlier factory again, so the test need not undo this itself.
    SetSessionModelFactory(nullptr);
    try {
        // Constructs the session directly instead of through the factory object, because the
        // lookup of the registered factory inside the constructor is what is tested.
        TConvertSession Session(TConvertTypeOptions::CreateByConvertType("TxtToTable"));
        FAIL() << "no error";
    } catch (const EKestrova& E) {
        EXPECT_EQ(std::string(E.what()), "No session object factory is registered.");
    }
}

// ---- Round trip --------------------------------------------------------------------------------

TEST_F(ConvertSessionTest, RoundTripsThroughTheSessionFile) {
    // Saves a filled session, loads it into an empty one of the same kind and compares the two,
    // then looks at the text of the file for the section and the order of the keys.
    auto Saved = FilledSession();
    const std::string File = Dir.File("task.ldr");
    Saved->SaveToFile(File);
    EXPECT_EQ(Saved->GetFileName(), File);

    auto Loaded = NewSession("CsvToTable");
    Loaded->LoadFromFile(File);
    // Compared in both directions, so a SameAs that ignores something on one side would be
    // noticed.
    EXPECT_TRUE(Loaded->SameAs(*Saved));
    EXPECT_TRUE(Saved->SameAs(*Loaded));
    // The hook for work after loading has to run once per load, after a load that reached the
    // source set.
    EXPECT_EQ(SourceSet(*Loaded).AfterLoadCalls, 1);
    EXPECT_EQ(Loaded->GetRowsSelectOptions().SkipRows, 2);
    EXPECT_EQ(Loaded->GetMiscOptions().LogFile, "/logs/run.log");
    // IsChanged compares with the file on disk, so right after a load and right after a save the
    // answer must be no.
    EXPECT_FALSE(Loaded->IsChanged());
    EXPECT_FALSE(Saved->IsChanged());

    // The models write in list order into the kind's section.
    const std::string Text = ReadFile(File);
    // rfind with position 0 can match only at the start, so this is a test for a prefix. The file
    // begins with the section header and uses CRLF line ends.
    EXPECT_EQ(Text.rfind("[Load]\r\n", 0), 0u) << Text;
    const char* KeysInOrder[] = {
        "ConvertType=",  "SourceStoreType=", "FakeItemCount=", "FakeSourceFile=", "DestTable=",
        "LoadRowsType=", "SkipRows=",        "ErrorsToAllow=", "LogFile="};
    // Zero works as a start because the first key cannot be at position 0: the header "[Load]\r\n"
    // takes 8 characters, which puts ConvertType at 8.
    size_t Last = 0;
    for (const char* Key : KeysInOrder) {
        SCOPED_TRACE(Key);
        const size_t At = Text.find(Key);
        // Has to end the test. npos is the largest size_t, so a missing key would pass the
        // comparison below and be taken as a position after all others.
        ASSERT_NE(At, std::string::npos);
        EXPECT_GT(At, Last);
        Last = At;
    }
}

TEST_F(ConvertSessionTest, EveryModelTakesPartInSameAsAndIsChanged) {
    const std::string File = Dir.File("task.ldr");
    FilledSession()->SaveToFile(File);
    // Each entry moves one value away from what FilledSession stored, for example 3 items to 4 or
    // 10 rows to 11. The item map has no entry, as its fake holds no value that could differ.
    const std::pair<const char*, std::function<void(TConvertSession&)>> Changes[] = {
        {"kind", [](TConvertSession& S) { S.GetConvertTypeOptions().SourceStoreType = "Url"; }},
        {"source set", [](TConvertSession& S) { SourceSet(S).ItemCount = 4; }},
        {"source options", [](TConvertSession& S) { FileSource(S).FileName = "/data/other.csv"; }},
        {"destination", [](TConvertSession& S) { Dest(S).DestTable = "DEPT"; }},
        {"row selection", [](TConvertSession& S) { S.GetRowsSelectOptions().LoadRows = 11; }},
        {"miscellaneous", [](TConvertSession& S) { S.GetMiscOptions().ErrorsToAllow = 0; }},
    };
    for (const auto& [Name, Change] : Changes) {
        SCOPED_TRACE(Name);
        // A new session for each change keeps the changes from adding up; otherwise the second
        // entry would already count as changed because of the first.
        auto Session = NewSession("CsvToTable");
        Session->LoadFromFile(File);
        // Without this check a session that always reports a change would pass the test.
        ASSERT_FALSE(Session->IsChanged());
        Change(*Session);
        EXPECT_TRUE(Session->IsChanged());
        // A second, unchanged load is the reference, so SameAs is checked on its own and apart
        // from IsChanged.
        auto Reference = NewSession("CsvToTable");
        Reference->LoadFromFile(File);
        EXPECT_FALSE(Session->SameAs(*Reference));
        EXPECT_FALSE(Reference->SameAs(*Session));
    }
}

TEST_F(ConvertSessionTest, IsChangedWithoutFileOrWhenTheFileIsGone) {
    auto Session = FilledSession();
    // A session that was never saved has no file to compare with and counts as changed, so its
    // contents are not taken for stored.
    EXPECT_TRUE(Session->IsChanged());
    const std::string File = Dir.File("gone.ldr");
    Session->SaveToFile(File);
    EXPECT_FALSE(Session->IsChanged());
    // A file that has disappeared must lead to the answer "changed" and not to an exception, even
    // though the session still knows its name.
    std::filesystem::remove(File);
    EXPECT_TRUE(Session->IsChanged());
}

TEST_F(ConvertSessionTest, WrittenFileReadsBackWithAnIndependentIniParser) {
    if (!HaveProgram("python3"))
        GTEST_SKIP() << "python3 not installed";
    const std::string File = Dir.File("task.ldr");
    FilledSession()->SaveToFile(File);
    int Exit = 0;
    // Interpolation is off so that a percent sign in a value is not read as a reference. The path
    // is put in single quotes for the shell and reaches Python as the first argument.
    const std::string Output = RunCommand(
        "python3 -c 'import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
        "c.read(sys.argv[1], encoding=\"utf-8\"); s=c[\"Load\"]; "
        "print(s[\"ConvertType\"], s[\"ErrorsToAllow\"], s[\"SkipRows\"], s[\"FakeSourceFile\"], "
        "sep=\"|\")' '" +
            File + "'",
        &Exit);
    EXPECT_EQ(Exit, 0);
    // The trailing line break comes from print. The file name arrives with its space and without
    // quotes.
    EXPECT_EQ(Output, "CsvToTable|7|2|/data/in put.csv\n");
}

// ---- Saving over a file ------------------------------------------------------------------------

TEST_F(ConvertSessionTest, SavingOverAFileKeepsABackupAndLeavesLogonSectionsUntouched) {
    const std::string File = Dir.File("task.ldr");
    // The comment line, the indented key, the spaces around "=" and the trailing blank are things
    // that a parser writing the section anew would normalise. They make the byte comparison below
    // meaningful.
    const std::string SourceDB = "[SourceDB]\r\n; logon of the source side\r\nDBType=Oracle\r\n"
                                 "Password=E0F47FECCDA013A1\r\n  Server = host:1521:ORCL \r\n\r\n";
    // Ends its lines with LF while the other sections use CRLF, so a save that unified line ends
    // over the whole file would be caught.
    const std::string TargetDB =
        "[TargetDB]\nDBType=Oracle\nUser=scott\nPassword=E0F47FECCDA013A1\n";
    // The section to be rewritten lies between the two logon sections, so its growth must disturb
    // neither the text before it nor the text after it.
    const std::string Original =
        SourceDB + "[Load]\r\nConvertType=TxtToTable\r\nOldKey=kept\r\n" + TargetDB;
    WriteFile(File, Original);
    ::chmod(File.c_str(), 0600);

    auto Session = FilledSession();
    Session->SaveToFile(File);
    // Kept for the second half: after the next save this text, and no longer Original, has to be
    // found in the backup.
    const std::string First = ReadFile(File);
    EXPECT_EQ(ReadFile(File + ".bak"), Original);
    EXPECT_EQ(SectionBytes(First, "[SourceDB]"), SourceDB);
    EXPECT_EQ(SectionBytes(First, "[TargetDB]"), TargetDB);
    EXPECT_NE(First.find("OldKey=kept"), std::string::npos); // keys of earlier versions stay
    // The file was restricted to its owner before the save. Both the new file and the backup hold
    // the logon sections, so neither may become readable for others.
    EXPECT_EQ(ConvertSessionFileMode(File), 0600u);
    EXPECT_EQ(ConvertSessionFileMode(File + ".bak"), 0600u);

    // A second save replaces the older backup, even one that had wider permissions.
    ::chmod((File + ".bak").c_str(), 0644);
    // Makes the second save differ from the first. With equal contents the backup check below
    // could not tell the old file from the new one.
    Session->GetMiscOptions().ErrorsToAllow = 8;
    Session->SaveToFile(File);
    EXPECT_EQ(ReadFile(File + ".bak"), First);
    // The backup had been opened to 0644 above. Its mode has to follow the session file and not
    // the backup it replaces.
    EXPECT_EQ(ConvertSessionFileMode(File + ".bak"), 0600u);
    EXPECT_EQ(SectionBytes(ReadFile(File), "[SourceDB]"), SourceDB);
    EXPECT_EQ(SectionBytes(ReadFile(File), "[TargetDB]"), TargetDB);
}

// A session file reached through a symbolic link is saved into the file the link names, and a
// save removes the temporary files that killed saves of this host left beside the file and its
// backup.
TEST_F(ConvertSessionTest, ASaveKeepsALinkAndRemovesTheTemporaryFilesOfKilledSaves) {
    const std::string Real = Dir.File("real.ldr");
    const std::string Link = Dir.File("task.ldr");
    WriteFile(Real, "[Load]\r\nConvertType=TxtToTable\r\n");
    // The target is a bare file name, so it is resolved in the folder of the link, not in the
    // working directory of the test.
    std::filesystem::create_symlink("real.ldr", Link);
    // Gives a process id that was real but has ended. The child leaves through _exit, which skips
    // the exit handlers and buffered output it shares with the test process, and waitpid makes
    // sure it is gone before its id is used.
    const pid_t Ended = ::fork();
    if (Ended == 0)
        ::_exit(0);
    ::waitpid(Ended, nullptr, 0);
    // The array starts out as zeros and one byte less is offered, so the name is terminated even
    // if it is cut off.
    char Host[256] = {};
    ::gethostname(Host, sizeof Host - 1);
    // The owner part combines host and process id, as in "myhost-1234.tmp". Both count: a file can
    // be recognised as left over when its process belonged to this host and no longer runs.
    const std::string Owner = std::string(Host) + "-" + std::to_string(Ended) + ".tmp";
    // The two names differ in their base. The temporary file of the session is named after the
    // link's target, real.ldr, and that of the backup after the link, task.ldr.bak.
    const std::string Stale[] = {Dir.File(".real.ldr.kestrova-" + Owner),
                                 Dir.File(".task.ldr.bak.kestrova-" + Owner)};
    for (const std::string& File : Stale)
        WriteFile(File, "half a session");

    FilledSession()->SaveToFile(Link);
    // Replacing the path itself would have turned the link into a plain file and left real.ldr
    // with the old session.
    EXPECT_TRUE(std::filesystem::is_symlink(Link));
    EXPECT_NE(ReadFile(Real).find("ErrorsToAllow=7"), std::string::npos);
    // The backup stands beside the link under the link's name and holds what the target contained
    // before the save.
    EXPECT_EQ(ReadFile(Link + ".bak"), "[Load]\r\nConvertType=TxtToTable\r\n");
    for (const std::string& File : Stale)
        EXPECT_FALSE(std::filesystem::exists(File)) << File;
}

// A model that cannot be stored (a value with a line break has no INI form) fails the save before
// the file is touched: an older task file stays byte for byte, without a backup, and a new one is
// not made at all, so no half-written task is left to fail when run.
TEST_F(ConvertSessionTest, AModelThatCannotBeStoredLeavesTheFileAsItWas) {
    const std::string File = Dir.File("task.ldr");
    const std::string Original = "[Load]\r\nConvertType=TxtToTable\r\nDestTable=OLD\r\n";
    WriteFile(File, Original);
    auto Session = FilledSession();
    // The destination comes third in the list, after two models that can be stored. A save that
    // wrote model by model into the real file would already have changed it when this value is
    // refused.
    Dest(*Session).DestTable = "EMP\nX";
    EXPECT_THROW(Session->SaveToFile(File), EKestrova);
    EXPECT_EQ(ReadFile(File), Original);
    EXPECT_FALSE(std::filesystem::exists(File + ".bak"));

    // The second half repeats the failure with a name that does not exist yet, where there is no
    // older text that could be kept.
    const std::string Fresh = Dir.File("fresh.ldr");
    EXPECT_THROW(Session->SaveToFile(Fresh), EKestrova);
    EXPECT_FALSE(std::filesystem::exists(Fresh));
    // Task.ldr must be the one entry left in the folder, so a temporary file that a failed save
    // did not remove is found whatever its name.
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_TRUE(Entry.path() == File) << "left behind: " << Entry.path();
}

TEST_F(ConvertSessionTest, ANewSessionFileIsPrivateAndHasNoBackup) {
    const std::string File = Dir.File("new.ldr");
    FilledSession()->SaveToFile(File);
    // A session can hold logon data, so a new file is made for its owner alone and does not depend
    // on the permissions of an earlier file.
    EXPECT_EQ(ConvertSessionFileMode(File), 0600u);
    EXPECT_FALSE(std::filesystem::exists(File + ".bak"));
}

TEST_F(ConvertSessionTest, AFailedBackupDoesNotStopTheSave) {
    const std::string File = Dir.File("task.ldr");
    WriteFile(File, "[Load]\r\n");
    std::filesystem::create_directory(File + ".bak"); // a folder cannot be replaced by the copy
    // An empty folder might still be removed or replaced; with a file inside, the backup cannot
    // take its place and has to fail.
    WriteFile(File + ".bak/keep", "x");
    auto Session = FilledSession();
    Session->SaveToFile(File);
    EXPECT_NE(ReadFile(File).find("ErrorsToAllow=7"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(File + ".bak"));
    // Looks for temporary copies of the backup. Their names go on after ".bak", as in
    // ".task.ldr.bak.kestrova-", while the folder "task.ldr.bak" has no further dot and does not
    // match.
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_EQ(Entry.path().filename().string().find(".bak."), std::string::npos)
            << Entry.path();
}

TEST_F(ConvertSessionTest, ASessionWithoutSectionSavesIntoConvert) {
    // The empty section name comes from the missing setting, and the save has to choose one. The
    // choice is kept in the session, so a later save goes to the same section.
    auto Session = NewSession("IniToTable"); // a kind without a session-file setting
    EXPECT_EQ(Session->GetSectionName(), "");
    const std::string File = Dir.File("task.ses");
    Session->SaveToFile(File);
    EXPECT_EQ(Session->GetSectionName(), "Convert");
    EXPECT_EQ(ReadFile(File).rfind("[Convert]\r\nConvertType=IniToTable\r\n", 0), 0u);
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(ConvertSessionTest, LoadingWithoutSectionNameDetectsItFromTheText) {
    const std::string File = Dir.File("task.xyz");
    // The logon section comes first on purpose. Taking the first header would give "SourceDB"; the
    // section that describes a conversion is "Unload".
    WriteFile(
        File,
        "[SourceDB]\r\nUser=a\r\n[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\n"
        "DestType=Excel\r\nErrorsToAllow=3\r\n");
    auto Session = NewSession("IniToTable"); // a kind without a section of its own
    Session->LoadFromFile(File);
    EXPECT_EQ(Session->GetSectionName(), "Unload");
    // The kind in the file replaces IniToTable, the one the session was made with.
    EXPECT_EQ(Session->GetConvertTypeOptions().ConvertType, "TableToSelectFile");
    EXPECT_EQ(Session->GetMiscOptions().ErrorsToAllow, 3);
    // The file has no key for the number of rows, so the value falls back to 0.
    EXPECT_EQ(Session->GetRowsSelectOptions().LoadRows, 0);
}

TEST_F(ConvertSessionTest, MissingConvertTypeComesFromTheExtension) {
    struct Case {
        const char* Name;
        const char* Kind;
    };
    // "b.LDR" covers upper case. "d.txt" is no session extension: the kind becomes empty, although
    // the session started as ExcelToTable, so the old kind does not survive a load.
    const Case Cases[] = {{"a.xlf", "ExcelToTable"},
                          {"b.LDR", "TxtToTable"},
                          {"c.ula", "TableSetToSelectFileSet"},
                          {"d.txt", ""}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string File = Dir.File(C.Name);
        WriteFile(File, "[Load]\r\nSourceType=Excel\r\nDestType=Table\r\n");
        auto Session = NewSession("ExcelToTable");
        Session->LoadFromFile(File);
        EXPECT_EQ(Session->GetConvertTypeOptions().ConvertType, C.Kind);
        // Only the missing kind is derived from the extension. The types that the file does state
        // are kept, even for "b.LDR", where they do not fit TxtToTable.
        EXPECT_EQ(Session->GetConvertTypeOptions().SourceType, "Excel");
    }
}

TEST_F(ConvertSessionTest, LoadingAMissingFileFailsAndKeepsTheSession) {
    auto Session = FilledSession();
    // The error must come before any model is changed, which the next two checks confirm: no file
    // name is taken over and the 7 allowed errors are still there.
    EXPECT_THROW(Session->LoadFromFile(Dir.File("missing.ldr")), EInOutError);
    EXPECT_EQ(Session->GetFileName(), "");
    EXPECT_EQ(Session->GetMiscOptions().ErrorsToAllow, 7);
}

// ---- Saved-task list ---------------------------------------------------------------------------

TEST_F(ConvertSessionTest, SavedTaskListRecordsEachFileOnce) {
    // Declared before the sessions that use it, so it is destroyed after them. The limit of 5 is
    // not reached, so no entry is dropped for lack of room.
    TMRUListFileStore Store(Dir.File("saved_tasks.txt"), 5);
    SetSavedTaskStore(&Store);
    auto Session = FilledSession();
    EXPECT_EQ(Session->GetSavedTaskList(), &Store);
    const std::string First = Dir.File("first.ldr");
    const std::string Second = Dir.File("second.ldr");
    Session->SaveToFile(First);
    // The second save of the same file must find the existing entry instead of adding another.
    Session->SaveToFile(First);
    ASSERT_EQ(Store.Lines(), std::vector<std::string>{First});

    Session->SaveToFile(Second);
    // The newest file stands first.
    EXPECT_EQ(Store.Lines(), (std::vector<std::string>{Second, First}));

    // Loading records its file too; the IsChanged check does not reorder the list.
    auto Loaded = NewSession("CsvToTable");
    Loaded->LoadFromFile(First);
    // First was already listed, and loading it leaves it in second place, unlike a save of a new
    // file, which goes to the top.
    EXPECT_EQ(Store.Lines(), (std::vector<std::string>{Second, First}));
    EXPECT_FALSE(Loaded->IsChanged());
    EXPECT_EQ(Store.Lines(), (std::vector<std::string>{Second, First}));
    // The list is stored on disk as well, one path per line in list order, each ended by CRLF.
    EXPECT_EQ(ReadFile(Dir.File("saved_tasks.txt")), Second + "\r\n" + First + "\r\n");

    // Nor does it bring back a file that has dropped out of the list.
    const std::string Third = Dir.File("third.ldr");
    // Taking the list away for one save gives a session whose file exists but is not listed. When
    // the list is back, IsChanged has to read that file without recording it.
    Session->SetSavedTaskList(nullptr);
    Session->SaveToFile(Third);
    Session->SetSavedTaskList(&Store);
    EXPECT_FALSE(Session->IsChanged());
    EXPECT_EQ(Store.Lines(), (std::vector<std::string>{Second, First}));
}

// ---- Emptiness, descriptions -------------------------------------------------------------------

TEST_F(ConvertSessionTest, IsEmpty) {
    auto Session = NewSession("CsvToTable");
    // The source fake starts with one item, so the missing destination alone makes the session
    // empty.
    EXPECT_TRUE(Session->IsEmpty()); // no destination described
    Dest(*Session).DestTable = "EMP";
    EXPECT_FALSE(Session->IsEmpty());
    SourceSet(*Session).ItemCount = 0;
    // The destination is described by now, so this result is due to the item count of 0. Either
    // condition is enough.
    EXPECT_TRUE(Session->IsEmpty());
    Dest(*Session).DestTable = "";
    Session->SaveToFile(Dir.File("empty.ldr"));
    // No items and no destination would both make it empty, but the file name set by the save
    // outweighs them.
    EXPECT_FALSE(Session->IsEmpty()); // a saved session is never empty
}

TEST_F(ConvertSessionTest, DescriptionAndTitle) {
    auto Session = FilledSession();
    // Built from the item descriptions of the source set and the destination set, joined by CRLF.
    EXPECT_EQ(Session->GetDescription(), "From : /data/in put.csv\r\nTo : EMP");
    EXPECT_EQ(Session->GetTitle(), Session->GetDescription());
    Session->SaveToFile(Dir.File("t.ldr"));
    // Once the session has a file, the title is its path; until then the description takes its
    // place.
    EXPECT_EQ(Session->GetTitle(), Dir.File("t.ldr"));
}

TEST_F(ConvertSessionTest, NewSameKindIsAnEmptySessionOfACopiedKind) {
    auto Session = FilledSession();
    // Clearing the type shows that the copy goes through the kind text: "CsvToTable" gives "Csv"
    // again. The store type cannot be derived from that text, so "File" below proves that the
    // other fields are copied.
    Session->GetConvertTypeOptions().SourceType = ""; // filled again from the kind text
    auto Fresh = Session->NewSameKind();
    // NewSameKind returns a pointer to a base class, and the checks need the getters of the
    // session.
    auto* FreshSession = dynamic_cast<TConvertSession*>(Fresh.get());
    ASSERT_NE(FreshSession, nullptr);
    // Two separate objects are required; with a shared one, editing the new session's kind would
    // change the old session.
    EXPECT_NE(&FreshSession->GetConvertTypeOptions(), &Session->GetConvertTypeOptions());
    EXPECT_EQ(FreshSession->GetConvertTypeOptions().SourceType, "Csv");
    EXPECT_EQ(FreshSession->GetConvertTypeOptions().SourceStoreType, "File");
    EXPECT_EQ(FreshSession->GetSectionName(), "Load");
    // The default of 50 and not the 7 of the filled session: nothing but the kind is taken over.
    EXPECT_EQ(FreshSession->GetMiscOptions().ErrorsToAllow, 50);
    EXPECT_FALSE(FreshSession->SameAs(*Session));
}

// ---- Preparing an item -------------------------------------------------------------------------

TEST_F(ConvertSessionTest, PrepareItemSelectsTheItemAndHandsTheModelsToTheConversionItem) {
    RecordingAppender Log;
    // Attached just for the one PrepareItem call, so the number of lines counted below is not
    // raised by later calls.
    TLog::GetLogger().AddAppender(&Log);
    auto Session = FilledSession();
    Session->PrepareItem(2);
    TLog::GetLogger().RemoveAppender(&Log);

    // The index reaches the source set once and unchanged, by way of the item map.
    EXPECT_EQ(SourceSet(*Session).Selected, std::vector<int32_t>{2});
    const TConvertItem& Item = Session->GetConvertItem();
    EXPECT_TRUE(Item.IsMultiItem());
    // The item must refer to the session's own models. The comparison of addresses would fail for
    // copies, which would miss later changes to the session.
    EXPECT_EQ(Item.GetConvertTypeOptions(), &Session->GetConvertTypeOptions());
    EXPECT_EQ(Item.GetSourceOptions(), &Session->GetSourceSetOptions().GetSourceOptions());
    EXPECT_EQ(Item.GetDestOptions(), &Session->GetDestSetOptions().GetDestOptions());
    EXPECT_EQ(Item.GetRowsSelectOptions(), &Session->GetRowsSelectOptions());
    EXPECT_EQ(Item.GetMiscOptions(), &Session->GetMiscOptions());
    // The short name of "/data/in put.csv" is its last path part, with the space kept.
    EXPECT_EQ(Session->GetSourceItemName(), "in put.csv");
    EXPECT_EQ(Session->GetDestItemName(), "item EMP");

    std::vector<std::string> Descriptions;
    for (const auto& Line : Log.Lines)
        if (Line.find("DataConvertModel class ") != std::string::npos)
            Descriptions.push_back(Line);
    // One description is logged per model. The first and the last line confirm that the order is
    // that of the model list.
    ASSERT_EQ(Descriptions.size(), 6u);
    EXPECT_NE(Descriptions[0].find("TConvertTypeOptions"), std::string::npos);
    EXPECT_NE(Descriptions[5].find("TConvertMiscOptions"), std::string::npos);

    // With one item left the same session must no longer count as having several, so the flag is
    // set anew on each call.
    SourceSet(*Session).ItemCount = 1;
    Session->PrepareItem(0);
    EXPECT_FALSE(Session->GetConvertItem().IsMultiItem());
}

TEST_F(ConvertSessionTest, PrepareItemRefusesALogFileThatIsTheSourceFile) {
    const std::string Data = Dir.File("data.csv");
    WriteFile(Data, "a,b\n");
    // Gives the data file a second path, which a comparison of the texts alone would take for
    // another file.
    std::filesystem::create_symlink(Data, Dir.File("link.csv"));
    struct Case {
        const char* Name;
        std::string FileName, SourceUrl, LogFile;
        bool Refused;
    };
    // A match of the texts is enough even if the file does not exist; different texts are refused
    // when they lead to the same file, through "/./" or a link. With a source address, both the
    // local file and the address are compared. Two empty names are equal too, but an empty log
    // file means no log and is accepted.
    const Case Cases[] = {
        {"same text", Data, "", Data, true},
        {"same text, file missing", Dir.File("nofile.csv"), "", Dir.File("nofile.csv"), true},
        {"other spelling", Data, "", Dir.Path().string() + "/./data.csv", true},
        {"link to it", Data, "", Dir.File("link.csv"), true},
        {"downloaded into it", Data, "http://example.invalid/d.csv", Data, true},
        {"address as log name", Data, "http://example.invalid/d.csv",
         "http://example.invalid/d.csv", true},
        {"other file", Data, "", Dir.File("run.log"), false},
        {"no log file", Data, "", "", false},
        {"neither", "", "", "", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Session = NewSession("CsvToTable");
        FileSource(*Session).FileName = C.FileName;
        FileSource(*Session).SourceUrl = C.SourceUrl;
        Session->GetMiscOptions().LogFile = C.LogFile;
        if (!C.Refused) {
            EXPECT_NO_THROW(Session->PrepareItem(0));
            continue;
        }
        try {
            Session->PrepareItem(0);
            // Records the failure and goes on with the next case, whereas FAIL would end the whole
            // test.
            ADD_FAILURE() << "no error";
        } catch (const EKestrova& E) {
            EXPECT_EQ(std::string(E.what()), "Log File can not set to Source Data File.");
        }
    }
}

TEST_F(ConvertSessionTest, PrepareItemLeavesNonFileSourcesAlone) {
    auto Session = NewSession("TableToSelectFile");
    // The source type of this kind is "Table", so the factory made the table fake and the cast to
    // it is valid.
    static_cast<FakeTableSourceOptions&>(Session->GetSourceSetOptions().GetSourceOptions()).Table =
        "EMP";
    // The same text as the source name. It would be refused for a file source, but a log file
    // named EMP has nothing to do with a table of that name.
    Session->GetMiscOptions().LogFile = "EMP";
    EXPECT_NO_THROW(Session->PrepareItem(0));
    EXPECT_EQ(Session->GetSourceItemName(), "EMP");
}
