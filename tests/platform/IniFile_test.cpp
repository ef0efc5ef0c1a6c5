// Guards IniFile: lookups, value conventions, byte-identical rewrites of untouched lines, safe
// writes and modes.
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"

#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

static unsigned FileMode(const std::string& FileName) {
    struct stat Info {};
    EXPECT_EQ(::stat(FileName.c_str(), &Info), 0) << FileName;
    return Info.st_mode & 07777;
}

// A session file as a user may have edited it: comments, odd spacing, CR LF endings, and logon
// sections that a model save must never touch.
static const std::string kSessionFile = "; saved by hand\r\n"
                                        "[Load]\r\n"
                                        "ConvertType = 7\r\n"
                                        "SQL=select 1{<br>}from dual\r\n"
                                        "\r\n"
                                        "[SourceDB]\r\n"
                                        "  DBType = Oracle \r\n"
                                        "; the password is stored enciphered\r\n"
                                        "Password=E014AE513B79733E\r\n"
                                        "Odd line without equals\r\n"
                                        "\r\n"
                                        "[TargetDB]\r\n"
                                        "Server=localhost:1521:ORCL";

TEST(IniFile, WritesLeaveUntouchedSectionsByteIdentical) {
    TempDir Dir;
    const std::string Name = Dir.File("task.ldr");
    WriteFile(Name, kSessionFile);

    IniFile Ini(Name);
    Ini.WriteString("load", "convertType",
                    "8"); // changed in place, file's spelling of the name kept
    Ini.WriteString("Load", "ErrorsToAllow", "50"); // new key after the last key of [Load]
    Ini.WriteString("Load", "SQL", "select 1{<br>}from dual"); // same value: line untouched
    Ini.WriteString("Misc", "LogFile", "/tmp/x.log");          // new section at the end
    Ini.UpdateFile();

    const std::string Expected = "; saved by hand\r\n"
                                 "[Load]\r\n"
                                 "ConvertType=8\r\n"
                                 "SQL=select 1{<br>}from dual\r\n"
                                 "ErrorsToAllow=50\r\n"
                                 "\r\n"
                                 "[SourceDB]\r\n"
                                 "  DBType = Oracle \r\n"
                                 "; the password is stored enciphered\r\n"
                                 "Password=E014AE513B79733E\r\n"
                                 "Odd line without equals\r\n"
                                 "\r\n"
                                 "[TargetDB]\r\n"
                                 "Server=localhost:1521:ORCL\r\n"
                                 "\r\n"
                                 "[Misc]\r\n"
                                 "LogFile=/tmp/x.log\r\n";
    const std::string Written = ReadFile(Name);
    EXPECT_EQ(Written, Expected);

    auto SourceDb = [](const std::string& Text) {
        size_t Start = Text.find("[SourceDB]");
        return Text.substr(Start, Text.find("[TargetDB]") - Start);
    };
    EXPECT_EQ(SourceDb(Written), SourceDb(kSessionFile));
}

TEST(IniFile, ReadsNamesWithoutCaseAndTrimsAroundKeyAndValue) {
    TempDir Dir;
    const std::string Name = Dir.File("a.ini");
    WriteFile(Name, "\xEF\xBB\xBF[App]\nKey1 =  spaced value \t\nQuoted=\"kept\"\nEmpty=\n"
                    "[Second]\nA=1\n[app]\nKey1=later\nKey2=from second occurrence\n");
    IniFile Ini(Name);
    EXPECT_EQ(Ini.ReadString("APP", "key1"), "spaced value");
    EXPECT_EQ(Ini.ReadString("App", "Quoted"), "\"kept\"");
    EXPECT_EQ(Ini.ReadString("App", "Empty", "default"), "");
    EXPECT_EQ(Ini.ReadString("App", "Missing", "default"), "default");
    EXPECT_EQ(Ini.ReadString("Nowhere", "Key1", "d"), "d");
    EXPECT_EQ(Ini.ReadString("App", "Key2"), "from second occurrence");
    EXPECT_TRUE(Ini.SectionExists("second"));
    EXPECT_FALSE(Ini.SectionExists("Third"));
    EXPECT_TRUE(Ini.ValueExists("App", "EMPTY"));
    EXPECT_FALSE(Ini.ValueExists("Second", "Key1"));

    EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"App", "Second"}));
    EXPECT_EQ(Ini.ReadSection("app"),
              (std::vector<std::string>{"Key1", "Quoted", "Empty", "Key2"}));
    EXPECT_EQ(Ini.ReadSectionValues("App"),
              (std::vector<std::string>{"Key1=spaced value", "Quoted=\"kept\"",
                                        "Empty=", "Key2=from second occurrence"}));
    EXPECT_TRUE(Ini.ReadSection("Missing").empty());
}

TEST(IniFile, KeepsByteOrderMarkAndLfEndings) {
    TempDir Dir;
    const std::string Name = Dir.File("a.ini");
    WriteFile(Name, "\xEF\xBB\xBF[App]\nA=1\n");
    IniFile Ini(Name);
    Ini.WriteString("App", "B", "2");
    Ini.UpdateFile();
    EXPECT_EQ(ReadFile(Name), "\xEF\xBB\xBF[App]\nA=1\nB=2\n");
}

TEST(IniFile, BooleansReadTheirWordsNumbersAndValuesBeginningWithOne) {
    struct Case {
        const char* Stored; // nullptr: key missing
        bool Default;
        bool Expected;
    };
    const Case Cases[] = {
        {"1", false, true},     {"10", false, true}, {"0", true, false},    {"-1", false, true},
        {"True", false, true},  {"", true, true},    {"yes", false, true},  {"ON", false, true},
        {"Y", false, true},     {"no", true, false}, {"off", true, false},  {"N", true, false},
        {"false", true, false}, {"", false, false},  {nullptr, true, true}, {nullptr, false, false},
    };
    TempDir Dir;
    const std::string Name = Dir.File("b.ini");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Stored ? Item.Stored : "(missing)");
        WriteFile(Name,
                  Item.Stored ? std::string("[S]\r\nFlag=") + Item.Stored + "\r\n" : "[S]\r\n");
        IniFile Ini(Name);
        EXPECT_EQ(Ini.ReadBool("S", "Flag", Item.Default), Item.Expected);
    }

    IniFile Ini(Name);
    Ini.WriteBool("S", "On", true);
    Ini.WriteBool("S", "Off", false);
    Ini.UpdateFile();
    IniFile Again(Name);
    EXPECT_EQ(Again.ReadString("S", "On"), "1");
    EXPECT_EQ(Again.ReadString("S", "Off"), "0");
}

TEST(IniFile, IntegersFallBackToDefaultOnBadText) {
    struct Case {
        const char* Stored;
        int Expected;
    };
    const Case Cases[] = {
        {"42", 42},    {"-7", -7},  {"+3", 3},          {"", 99},
        {"12abc", 99}, {"abc", 99}, {"4294967296", 99}, {"2147483647", 2147483647}};
    TempDir Dir;
    const std::string Name = Dir.File("i.ini");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Stored);
        WriteFile(Name, std::string("[S]\nN=") + Item.Stored + "\n");
        IniFile Ini(Name);
        EXPECT_EQ(Ini.ReadInteger("S", "N", 99), Item.Expected);
    }
    IniFile Ini(Name);
    Ini.WriteInteger("S", "Big", 5000000000LL);
    Ini.UpdateFile();
    EXPECT_EQ(IniFile(Name).ReadInt64("S", "Big", 0), 5000000000LL);
}

TEST(IniFile, EraseSectionAndDeleteKeyRemoveOnlyTheirLines) {
    TempDir Dir;
    const std::string Name = Dir.File("e.ini");
    WriteFile(Name, "[A]\r\nX=1\r\nY=2\r\n[B]\r\nZ=3\r\n[a]\r\nX=4\r\n");
    IniFile Ini(Name);
    Ini.DeleteKey("A", "x");
    Ini.DeleteKey("A", "Missing");
    Ini.UpdateFile();
    EXPECT_EQ(ReadFile(Name), "[A]\r\nY=2\r\n[B]\r\nZ=3\r\n[a]\r\n");

    IniFile Again(Name);
    Again.EraseSection("a");
    Again.EraseSection("Missing");
    Again.UpdateFile();
    EXPECT_EQ(ReadFile(Name), "[B]\r\nZ=3\r\n");
}

// Sections are found through an index built when the file is read: each write changes what the
// next lookup of the same reader finds, and another reader of the unchanged file still sees it as
// it was read.
TEST(IniFile, LookupsFollowEachWriteOfTheirReaderOnly) {
    TempDir Dir;
    const std::string Name = Dir.File("w.ini");
    WriteFile(Name, "[A]\nX=1\n[B]\nY=2\n[a]\nX=3\nZ=4\n");
    IniFile Ini(Name);
    IniFile Other(Name);
    EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Ini.SectionOccurrences("a"), 2u);
    EXPECT_EQ(Ini.ReadString("A", "Z"), "4");
    Ini.WriteString("C", "W", "5");
    Ini.WriteString("B", "V", "6");
    EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Ini.ReadString("C", "W"), "5");
    EXPECT_EQ(Ini.ReadSectionValues("B"), (std::vector<std::string>{"Y=2", "V=6"}));
    Ini.EraseSection("A");
    EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(Ini.ReadString("A", "X", "none"), "none");
    EXPECT_EQ(Ini.ReadString("C", "W"), "5");
    Ini.DeleteKey("B", "Y");
    EXPECT_EQ(Ini.ReadSection("B"), (std::vector<std::string>{"V"}));
    EXPECT_EQ(Other.ReadSections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Other.ReadString("a", "X"), "1");
}

TEST(IniFile, MissingFileReadsEmptyAndUnchangedIniWritesNothing) {
    TempDir Dir;
    const std::string Name = Dir.File("none.ini");
    IniFile Ini(Name);
    EXPECT_EQ(Ini.ReadString("S", "K", "d"), "d");
    EXPECT_TRUE(Ini.ReadSections().empty());
    Ini.UpdateFile();
    EXPECT_FALSE(fs::exists(Name));

    WriteFile(Name, "[S]\nK=v\n");
    IniFile Same(Name);
    Same.WriteString("S", "K", "v");
    EXPECT_FALSE(Same.Modified());
}

TEST(IniFile, RefusesTextsThatWouldBreakTheFile) {
    TempDir Dir;
    IniFile Ini(Dir.File("r.ini"));
    EXPECT_THROW(Ini.WriteString("S", "K", "line1\nline2"), EKestrova);
    EXPECT_THROW(Ini.WriteString("S", "K", "line1\r"), EKestrova);
    EXPECT_THROW(Ini.WriteString("S", "A=B", "v"), EKestrova);
    EXPECT_THROW(Ini.WriteString("S", ";K", "v"), EKestrova);
    EXPECT_THROW(Ini.WriteString("S", " ", "v"), EKestrova);
    EXPECT_THROW(Ini.WriteString("S]", "K", "v"), EKestrova);
    EXPECT_THROW(Ini.WriteString("", "K", "v"), EKestrova);
    EXPECT_FALSE(Ini.Modified());
}

TEST(IniFile, NewFileIsPrivateAndExistingFileKeepsItsMode) {
    TempDir Dir;
    const std::string Fresh = Dir.File("fresh.ini");
    {
        IniFile Ini(Fresh);
        Ini.WriteString("SourceDB", "Password", "E014AE513B79733E");
        Ini.UpdateFile();
    }
    EXPECT_EQ(FileMode(Fresh), 0600u);
    EXPECT_EQ(ReadFile(Fresh), "[SourceDB]\r\nPassword=E014AE513B79733E\r\n");

    const std::string Shared = Dir.File("shared.ini");
    WriteFile(Shared, "[S]\n");
    ASSERT_EQ(::chmod(Shared.c_str(), 0644), 0);
    IniFile Ini(Shared);
    Ini.WriteString("S", "K", "v");
    Ini.UpdateFile();
    EXPECT_EQ(FileMode(Shared), 0644u);
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 2);
}

TEST(IniFile, FailedWriteIsAFileErrorAndChangesNothing) {
    TempDir Dir;
    IniFile Nowhere((Dir.Path() / "missing" / "a.ini").string());
    Nowhere.WriteString("S", "K", "v");
    EXPECT_THROW(Nowhere.UpdateFile(), EInOutError);
    EXPECT_TRUE(Nowhere.Modified());
    EXPECT_FALSE(fs::exists(Dir.Path() / "missing"));

    fs::create_directory(Dir.Path() / "folder.ini");
    EXPECT_THROW(WriteFileSafely(Dir.File("folder.ini"), "x"), EInOutError);

    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write read-only files";
    const std::string Name = Dir.File("ro.ini");
    WriteFile(Name, "[S]\nK=old\n");
    ASSERT_EQ(::chmod(Name.c_str(), 0444), 0);
    IniFile Ini(Name);
    Ini.WriteString("S", "K", "new");
    EXPECT_THROW(Ini.UpdateFile(), EInOutError);
    EXPECT_EQ(ReadFile(Name), "[S]\nK=old\n");
}

TEST(IniFile, WriteThroughSymbolicLinkKeepsTheLink) {
    TempDir Dir;
    const std::string Target = Dir.File("real.ini");
    const std::string Link = Dir.File("link.ini");
    WriteFile(Target, "[S]\nK=1\n");
    fs::create_symlink(Target, Link);
    IniFile Ini(Link);
    Ini.WriteString("S", "K", "2");
    Ini.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(Link));
    EXPECT_EQ(ReadFile(Target), "[S]\nK=2\n");
}

TEST(IniFile, UnreadableNameIsAFileError) {
    TempDir Dir;
    IniFile Ini(Dir.Path().string()); // a folder
    EXPECT_THROW(Ini.ReadString("S", "K"), EInOutError);
}

/// What ReadFileIfExists makes of the file, read in a forked child that has 10 s and 256 MB more
/// address space than it holds: "read <n> bytes", the text of the EInOutError, "other failure",
/// or "ended by signal <n>" (a read that never ends is stopped by the alarm).
static std::string ReadWholeInChild(const std::string& FileName) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return "no pipe";
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        const std::string Status = ReadFile("/proc/self/status");
        const rlim_t Limit =
            std::stoul(Status.substr(Status.find("VmSize:") + 7)) * 1024 + (rlim_t(256) << 20);
        const rlimit Bound{Limit, Limit};
        ::setrlimit(RLIMIT_AS, &Bound);
        ::alarm(10);
        std::string Result;
        try {
            std::string Bytes;
            Result = ReadFileIfExists(FileName, Bytes)
                         ? "read " + std::to_string(Bytes.size()) + " bytes"
                         : "missing";
        } catch (const EInOutError& Error) {
            Result = Error.what();
        } catch (...) {
            Result = "other failure";
        }
        (void)!::write(Pipe[1], Result.data(), Result.size());
        ::_exit(0);
    }
    ::close(Pipe[1]);
    std::string Result;
    char Buffer[512];
    for (ssize_t Count; (Count = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Result.append(Buffer, static_cast<size_t>(Count));
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    if (WIFSIGNALED(Status))
        return "ended by signal " + std::to_string(WTERMSIG(Status));
    return Result;
}

// Issue: a session, SQL or workspace file named /dev/zero was read without end, and a FIFO held
// the run for ever. Whole-file reads take regular files of at most 64 MB, links followed.
TEST(ReadFileIfExists, TakesOnlyRegularFilesOfASoundSize) {
    TempDir Dir;
    const std::string Fifo = Dir.File("session.ldr");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    fs::create_directory(Dir.Path() / "folder.ldr");
    const std::string Huge = Dir.File("huge.sql");
    WriteFile(Huge, "");
    fs::resize_file(Huge, MaxWholeReadFileBytes + 1); // sparse: no disk space taken
    WriteFile(Dir.File("target.ldr"), "[Load]\n");
    fs::create_symlink(Dir.File("target.ldr"), Dir.File("link.ldr"));
    const struct {
        std::string FileName;
        std::string Expected;
    } Cases[] = {
        {Fifo, "Cannot read file \"" + Fifo + "\": it is a FIFO, not a regular file"},
        {"/dev/zero", "Cannot read file \"/dev/zero\": it is a device, not a regular file"},
        {Dir.File("folder.ldr"),
         "Cannot read file \"" + Dir.File("folder.ldr") + "\": it is a folder, not a regular file"},
        {Huge, "Cannot read file \"" + Huge + "\": it is larger than 64 MB (67108865 bytes)"},
        {Dir.File("link.ldr"), "read 7 bytes"},
        {Dir.File("none.ldr"), "missing"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.FileName);
        EXPECT_EQ(ReadWholeInChild(Case.FileName), Case.Expected);
    }
}

TEST(IniFile, WrittenFileReadsBackInAnotherIniReader) {
    if (!testsupport::HaveProgram("python3"))
        GTEST_SKIP() << "python3 not installed";
    TempDir Dir;
    const std::string Name = Dir.File("peer.ini");
    WriteFile(Name, "; comment\r\n[Load]\r\nConvertType=7\r\n\r\n[SourceDB]\r\nDBType=Oracle");
    IniFile Ini(Name);
    Ini.WriteString("Load", "ErrorsToAllow", "50");
    Ini.WriteString("New", "Text", EncodeIniLineBreaks("a\nb"));
    Ini.UpdateFile();
    int Code = -1;
    const std::string Output =
        testsupport::RunCommand("python3 -c \"import configparser,sys; "
                                "c=configparser.RawConfigParser(); c.read(sys.argv[1]); "
                                "print(c['Load']['ErrorsToAllow'], c['Load']['ConvertType'], "
                                "c['New']['Text'], c['SourceDB']['DBType'])\" '" +
                                    Name + "' 2>&1",
                                &Code);
    EXPECT_EQ(Code, 0) << Output;
    EXPECT_EQ(Output, "50 7 a{<br>}b Oracle\n");
}

TEST(IniValueConventions, LineBreaksRoundTripAsCrLf) {
    struct Case {
        std::string Text;
        std::string Stored;
        std::string ReadBack;
    };
    const Case Cases[] = {
        {"select *\r\nfrom t", "select *{<br>}from t", "select *\r\nfrom t"},
        {"select *\nfrom t\n", "select *{<br>}from t{<br>}", "select *\r\nfrom t\r\n"},
        {"a\rb\n\nc", "a{<br>}b{<br>}{<br>}c", "a\r\nb\r\n\r\nc"},
        {"one line", "one line", "one line"},
        {"", "", ""},
        // A text that holds a tag's own name reads back as it stands.
        {"select 'a{<br>}b' from dual", "select 'a{brace}<br>}b' from dual",
         "select 'a{<br>}b' from dual"},
        {"x{brace}y", "x{brace}brace}y", "x{brace}y"},
        {"{<br>\n{", "{<br>{<br>}{", "{<br>\r\n{"},
        {"{<br>}\n", "{brace}<br>}{<br>}", "{<br>}\r\n"},
    };
    TempDir Dir;
    const std::string Name = Dir.File("sql.ini");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Stored);
        EXPECT_EQ(EncodeIniLineBreaks(Item.Text), Item.Stored);
        {
            IniFile Ini(Name);
            Ini.WriteString("Load", "SQL", EncodeIniLineBreaks(Item.Text));
            Ini.WriteString("Load", "After", "kept");
            Ini.UpdateFile();
        }
        IniFile Ini(Name);
        EXPECT_EQ(DecodeIniLineBreaks(Ini.ReadString("Load", "SQL")), Item.ReadBack);
        EXPECT_EQ(Ini.ReadString("Load", "After"), "kept");
    }
}

TEST(IniValueConventions, ListsJoinWithBar) {
    EXPECT_EQ(JoinIniList({"a", "", "c"}), "a||c");
    EXPECT_EQ(SplitIniList("a||c"), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(JoinIniList({}), "");
    EXPECT_TRUE(SplitIniList("").empty());
    EXPECT_EQ(SplitIniList("x|"), (std::vector<std::string>{"x", ""}));
    EXPECT_THROW(JoinIniList({"a|b"}), EKestrova);
}

TEST(IniFile, ListTextsHoldingTheMarksOwnNamesComeBackAsTheyWere) {
    const std::vector<std::string> Texts = {
        "{bar}",
        "{hash}",
        "{brace}",
        "a|b#c",
        "{bar}|{hash}#",
        "{{bar}}",
        "{brace}bar}",
        "{",
        "}{bar",
        "x{hash}y{brace}z",
        "{<br>}",
        "plain",
        "",
        "{bar}{bar}{hash}",
        "{b{bar}ar}",
    };
    for (const std::string& Text : Texts)
        for (const std::string_view Marks : {"|", "|#"}) {
            SCOPED_TRACE(Text + " with marks " + std::string(Marks));
            const std::string Stored = EncodeListMarks(Text, Marks);
            EXPECT_EQ(Stored.find('|'), std::string::npos);
            if (Marks.find('#') != std::string_view::npos)
                EXPECT_EQ(Stored.find('#'), std::string::npos);
            EXPECT_EQ(DecodeListMarks(Stored), Text);
        }
}

// What stands above the first section belongs to no section: its settings and its lines without
// "=" are found, in file order with their line numbers; comments and blank lines are not.
TEST(IniFile, LinesAboveTheFirstSectionAreFoundWithTheirNumbers) {
    TempDir Dir;
    const std::string File = Dir.File("a.ini");
    WriteFile(File, "; a note\r\nLoadType=1\r\n\r\nUseSSH 1\r\n[Load]\r\nA=1\r\nB 2\r\n");
    IniFile Ini(File);
    const auto Above = Ini.ReadLinesAboveFirstSection();
    ASSERT_EQ(Above.size(), 2u);
    EXPECT_EQ(Above[0].LineNumber, 2u);
    EXPECT_EQ(Above[0].Text, "LoadType=1");
    EXPECT_EQ(Above[1].LineNumber, 4u);
    EXPECT_EQ(Above[1].Text, "UseSSH 1");
    WriteFile(File, "[Load]\nA=1\n");
    EXPECT_TRUE(IniFile(File).ReadLinesAboveFirstSection().empty());
}

// A key whose name is quoted at either end names no setting, and a header with more after its
// "]" is not the header alone: both are found with their line numbers, in every occurrence of the
// section, and refused naming the line and the key.
TEST(IniFile, QuotedKeyNamesAndHeadersWithTextAreFoundWithTheirNumbers) {
    TempDir Dir;
    const std::string File = Dir.File("a.ini");
    WriteFile(File, "[Load] extra\n\"LoadType\"=1\nA=\"x\"\n'DestTable' = T\n[Other]\n\"B=2\n"
                    "[Load]]\nC'=3\n[SourceDB]\nUseSSH=1\n");
    IniFile Ini(File);
    const auto Quoted = Ini.ReadQuotedKeyLines("load");
    ASSERT_EQ(Quoted.size(), 3u);
    EXPECT_EQ(Quoted[0].LineNumber, 2u);
    EXPECT_EQ(Quoted[0].Text, "\"LoadType\"=1");
    EXPECT_EQ(Quoted[1].LineNumber, 4u);
    EXPECT_EQ(Quoted[2].LineNumber, 8u);
    EXPECT_EQ(IniQuotedKeyRefusal(Quoted[0]),
              "line 2, \"\"LoadType\"=1\", writes the key LoadType with quotes, and no setting's "
              "name holds a quote: write the key without them (LoadType=1)");
    EXPECT_TRUE(Ini.ReadQuotedKeyLines("SourceDB").empty());
    const auto Headers = Ini.ReadHeaderLinesWithText();
    ASSERT_EQ(Headers.size(), 2u);
    EXPECT_EQ(Headers[0].LineNumber, 1u);
    EXPECT_EQ(Headers[1].LineNumber, 7u);
    EXPECT_EQ(IniHeaderTextRefusal(Headers[0]),
              "line 1, \"[Load] extra\", holds \"extra\" after the closing \"]\" of its section's "
              "name: a section header is [Load] alone on its line");
    EXPECT_NE(IniHeaderTextRefusal(Headers[1]).find("holds \"]\""), std::string::npos);
    // The header still opens its section, so the lines under it are found there.
    EXPECT_EQ(Ini.ReadString("Load", "A"), "\"x\"");
    WriteFile(File, "[Load]  \nA=1\n");
    EXPECT_TRUE(IniFile(File).ReadHeaderLinesWithText().empty());
}

// A key name or value holding a control byte or a byte of no UTF-8 is shown as \xNN in a message.
TEST(IniFile, NamesAndValuesForMessagesShowUnprintableBytes) {
    EXPECT_EQ(IniSettingForMessage("Use\x01SSH", "y\xFF\tes"), "Use\\x01SSH=y\\xFF\\x09es");
    EXPECT_EQ(IniNameForMessage("Sch\xC3\xA9ma"), "Sch\xC3\xA9ma");
    EXPECT_EQ(IniNameForMessage(std::string(300, 'a') + "\n").find('\n'), std::string::npos);
}

// Issue 105: a value of blanks only was quoted with its blanks unseen ("DestDelimiter=   holds
// nothing but blanks"): it is shown as the other layout bytes are, each as \x20; blanks inside a
// value stay as they are.
TEST(IniFile, AValueOfBlanksOnlyShowsItsBlanksInMessages) {
    EXPECT_EQ(IniSettingForMessage("DestDelimiter", "   "), "DestDelimiter=\\x20\\x20\\x20");
    EXPECT_EQ(IniNameForMessage(" "), "\\x20");
    EXPECT_EQ(IniSettingForMessage("Sheet", " a b "), "Sheet= a b ");
    EXPECT_EQ(IniNameForMessage(""), "");
    const std::string Many = IniNameForMessage(std::string(1000, ' '));
    EXPECT_EQ(Many.find(' '), Many.find("... (1000 bytes in all)") + 3);
    EXPECT_EQ(Many.rfind("\\x20"), 199u * 4);
}

// Issue 105: a name with a quote at one end alone is a pair half typed, refused for every name
// key; such a name is stored between apostrophes, so that it reads back whole.
TEST(IniFile, ANameWithAQuoteAtOneEndAloneIsRefusedAndStoredBetweenAPair) {
    for (const char* Half : {"\"Data", "Data\"", "'Data", "Data'", "'", "\"", "'Data\""})
        EXPECT_EQ(IniHalfQuotedNameRefusal("SheetName", Half),
                  "SheetName=" + std::string(Half) +
                      " has a quote at one end but not at the other: give the name between a "
                      "pair of quotes, or without quotes")
            << Half;
    for (const char* Whole : {"", "Data", "\"Data\"", "'Data'", "Bob's sheet", "a\"b"})
        EXPECT_EQ(IniHalfQuotedNameRefusal("SheetName", Whole), "") << Whole;
    for (const std::string Name : {"\"Data", "Data'", "'", " x", "\"All\"", "plain"}) {
        const std::string Stored = IniQuotedNameForStore(Name);
        EXPECT_EQ(IniHalfQuotedNameRefusal("Sheet", Stored), "") << Stored;
        EXPECT_EQ(IsIniQuotedName(Stored) ? Stored.substr(1, Stored.size() - 2) : Stored, Name);
    }
}

// A Boolean setting takes 1/0, true/false, yes/no, on/off in any letter case and -1; nothing else.
TEST(IniFile, BooleanSettingsTakeTheirListedWordsAlone) {
    for (const char* Word : {"1", "0", "-1", "true", "FALSE", "Yes", "no", "ON", "off"})
        EXPECT_TRUE(IsIniBoolSetting(Word)) << Word;
    for (const char* Word : {"", "maybe", "y", "n", "2", "01", "+1", "1abc", "t", " 1"})
        EXPECT_FALSE(IsIniBoolSetting(Word)) << Word;
    EXPECT_EQ(IniBoolRefusal("UseSSH", "maybe"),
              "UseSSH=maybe is neither true nor false: write 1 or 0, true or false, yes or no, on "
              "or off (in any letter case)");
}

// A path copied from a shell keeps its quotes: one pair around the whole is taken off, and only
// such a pair.
TEST(ExpandSettingPath, TakesOffOnePairOfQuotesAroundThePath) {
    const struct {
        std::string Given, Meant;
    } Cases[] = {{"\"/tmp/a b.csv\"", "/tmp/a b.csv"},
                 {"'/tmp/a.csv'", "/tmp/a.csv"},
                 {"\"\"/tmp/a.csv\"\"", "\"/tmp/a.csv\""},
                 {"/tmp/\"a\".csv", "/tmp/\"a\".csv"},
                 {"\"\"", ""},
                 // Inside quotes as in the shell: "~" a letter, "$NAME" only in double ones.
                 {"\"~/a.csv\"", "~/a.csv"},
                 {"'~/a.csv'", "~/a.csv"},
                 {"'$HOME/a.csv'", "$HOME/a.csv"},
                 {"\"${HOME}/a.csv\"", std::string(std::getenv("HOME")) + "/a.csv"}};
    for (const auto& Case : Cases) {
        std::string Path = Case.Given;
        EXPECT_EQ(ExpandSettingPath("DestFile", Path), "") << Case.Given;
        EXPECT_EQ(Path, Case.Meant) << Case.Given;
    }
    // A quote at one end alone is half a pair: refused naming the key, as a shell refuses it.
    for (const std::string Given : {"\"/tmp/a.csv'", "\"/tmp/a.csv", "/tmp/a.csv'", "\""}) {
        std::string Path = Given;
        EXPECT_EQ(ExpandSettingPath("DestFile", Path),
                  "DestFile=" + Given +
                      " has a quote at one end but not at the other: give the path between a "
                      "pair of quotes, or without quotes");
    }
}

// A path written as a path key reads back as it stands, whatever letters its names hold.
TEST(IniFile, APathWrittenReadsBackAsItStands) {
    TempDir Dir;
    const std::string File = Dir.File("paths.ini");
    for (const std::string Path :
         {"/tmp/a.csv", "~/a.csv", "/tmp/$x.csv", "'a'", "\"a", "b'", "/tmp/a b.csv", ""}) {
        SCOPED_TRACE(Path);
        {
            IniFile Ini(File);
            Ini.WritePath("S", "DestFile", Path);
            Ini.UpdateFile();
        }
        EXPECT_EQ(IniFile(File).ReadPath("S", "DestFile", "missing"), Path);
    }
}

// A file rewritten in place with the same size within one tick of the clock keeps its size and
// times: the next reader sees the new bytes, not the parse kept of the old ones. Each rewrite
// also puts the old modification time back, as a copy that keeps times does.
TEST(IniFile, ARewriteOfTheSameSizeWithinOneTickIsReadAgain) {
    TempDir Dir;
    const std::string File = Dir.File("same-size.ini");
    WriteFile(File, "[S]\nA=0\n");
    struct stat First {};
    ASSERT_EQ(::stat(File.c_str(), &First), 0);
    ASSERT_EQ(IniFile(File).ReadString("S", "A", ""), "0");
    for (int Round = 1; Round <= 200; ++Round) {
        const std::string Value = std::to_string(Round % 10);
        WriteFile(File, "[S]\nA=" + Value + "\n");
        const timespec Times[2] = {First.st_atim, First.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), Times, 0), 0);
        ASSERT_EQ(IniFile(File).ReadString("S", "A", ""), Value) << "rewrite " << Round;
    }
}

// The same for a file read in many pieces and of no whole number of words: a change in its last
// byte, or in a byte past the first piece, is seen.
TEST(IniFile, ARewriteOfABigFileOfTheSameSizeWithinOneTickIsReadAgain) {
    TempDir Dir;
    const std::string File = Dir.File("big.ini");
    const std::string Filler = "[S]\nF=" + std::string(200003, 'x') + "\n";
    WriteFile(File, Filler + "A=0\nB=0\n");
    struct stat First {};
    ASSERT_EQ(::stat(File.c_str(), &First), 0);
    ASSERT_EQ(IniFile(File).ReadString("S", "B", ""), "0");
    const timespec Times[2] = {First.st_atim, First.st_mtim};
    for (const auto& [A, B] : {std::pair{"0", "1"}, std::pair{"1", "1"}, std::pair{"1", "2"}}) {
        WriteFile(File, Filler + "A=" + A + "\nB=" + B + "\n");
        ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), Times, 0), 0);
        IniFile Ini(File);
        EXPECT_EQ(Ini.ReadString("S", "A", ""), A);
        EXPECT_EQ(Ini.ReadString("S", "B", ""), B);
    }
    std::string Changed = Filler + "A=1\nB=2\n";
    Changed[70000] = 'y';
    WriteFile(File, Changed);
    ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), Times, 0), 0);
    EXPECT_EQ(IniFile(File).ReadString("S", "F", "").find('y'), 70000u - 6);
}

// A run trusts the stamp of a file it parsed itself; a same-size rewrite within one tick after
// the run, or a parse kept from another run, is still read again: the next run, or a window that
// stays open, sees the user's edit.
TEST(IniFile, AnEditAfterARunIsSeenByTheNextRunAndOutsideOne) {
    TempDir Dir;
    const std::string File = Dir.File("session.ini");
    WriteFile(File, "[S]\nA=0\n");
    struct stat First {};
    ASSERT_EQ(::stat(File.c_str(), &First), 0);
    const timespec Times[2] = {First.st_atim, First.st_mtim};
    const auto Rewrite = [&](const std::string& Value) {
        WriteFile(File, "[S]\nA=" + Value + "\n");
        ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), Times, 0), 0);
    };
    {
        const IniFileRunScope Run;
        EXPECT_EQ(IniFile(File).ReadString("S", "A", ""), "0");
        EXPECT_EQ(IniFile(File).ReadString("S", "A", ""), "0");
        // An edit that changes the file's size is seen within the run too.
        WriteFile(File, "[S]\nA=10\n");
        EXPECT_EQ(IniFile(File).ReadString("S", "A", ""), "10");
        Rewrite("1");
        EXPECT_EQ(IniFile(File).ReadString("S", "A", ""), "1");
    }
    // Between two runs.
    Rewrite("2");
    {
        const IniFileRunScope Run;
        EXPECT_EQ(IniFile(File).ReadString("S", "A", ""), "2");
    }
    // Outside any run, as in a window.
    Rewrite("3");
    EXPECT_EQ(IniFile(File).ReadString("S", "A", ""), "3");
    Rewrite("4");
    EXPECT_EQ(IniFile(File).ReadString("S", "A", ""), "4");
}

// A private draft is written in place (same file, nothing beside it); once its scope ends the file
// is replaced safely again, through a new file.
TEST(IniFile, AScratchFileIsWrittenInPlaceOnlyWhileItIsMarked) {
    TempDir Dir;
    const std::string Name = Dir.File("draft.ini");
    WriteFile(Name, "[S]\nK=old\n");
    const auto Inode = [&Name] {
        struct stat Info {};
        EXPECT_EQ(::stat(Name.c_str(), &Info), 0);
        return Info.st_ino;
    };
    const ino_t Before = Inode();
    {
        const ScratchIniFile Scratch(Name);
        IniFile Ini(Name);
        Ini.WriteString("S", "K", "new");
        Ini.UpdateFile();
        EXPECT_EQ(Inode(), Before);
        EXPECT_EQ(IniFile(Name).ReadString("S", "K", ""), "new");
    }
    IniFile Ini(Name);
    Ini.WriteString("S", "K", "later");
    Ini.UpdateFile();
    EXPECT_NE(Inode(), Before);
    EXPECT_EQ(IniFile(Name).ReadString("S", "K", ""), "later");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
}
