// Guards what every file source shares: the SourceFile/DataFile/SourceUrl keys, SameAs by file or
// address, the url/datafile parameters, and the download of a web source: a complete body only
// ever replaces the local file, a failure leaves no partial file, and the log shows the address
// without credentials or query.
#include "core/options/source/UFileSourceOptions.h"

#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "core/ports/UUIAgent.h"
#include "core/ports/UWebDownload.h"
#include "platform/base/Error.h"
#include "tests/core/SourceOptionsTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

using sourcetest::ScopedDownloader;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// Keeps every line logged while it is attached to a logger.
class LineCollector : public TLogAppender {
public:
    explicit LineCollector(const std::string& LoggerName) : Logger_(TLog::GetLogger(LoggerName)) {
        Logger_.AddAppender(this);
    }
    ~LineCollector() override { Logger_.RemoveAppender(this); }
    void Append(const std::string& Line) override { Lines.push_back(Line); }
    std::vector<std::string> Lines;

private:
    TLogger& Logger_;
};

/// Sets the windowed-run flag for the lifetime of the object.
class ScopedWindowedRun {
public:
    explicit ScopedWindowedRun(bool Value) : Previous_(IsWindowedRun()) { SetWindowedRun(Value); }
    ~ScopedWindowedRun() { SetWindowedRun(Previous_); }

private:
    bool Previous_;
};

std::set<std::string> FilesIn(const std::filesystem::path& Folder) {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Names.insert(Entry.path().filename().string());
    return Names;
}

class FileSourceOptionsTest : public ::testing::Test {
protected:
    TempDir Dir;
    std::string Session = Dir.File("task.ldr");
    std::string Local = Dir.File("orders.csv");
    std::string Remote = Dir.File("remote.csv");

    /// A session whose source is the web address Url, read into Local.
    void WriteUrlSession(const std::string& Url) {
        WriteFile(Session, "[Load]\r\nSourceFile=" + Local + "\r\nSourceUrl=" + Url + "\r\n");
    }
};

// --- Keys and comparison
// --------------------------------------------------------------------------

TEST_F(FileSourceOptionsTest, FileKeysRoundTripAndNameTheItem) {
    TFileSourceOptions Saved;
    Saved.SetFileName("/data/in/orders.2024.csv");
    Saved.AddSelectedColumn(1, "B");
    Saved.SaveToFile(Session, "Load");
    const std::string Text = ReadFile(Session);
    EXPECT_NE(Text.find("SourceFile=/data/in/orders.2024.csv\r\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("SourceUrl=\r\n"), std::string::npos) << Text;

    TFileSourceOptions Loaded;
    Loaded.LoadFromFile(Session, "Load");
    EXPECT_EQ(Loaded.FileName, "/data/in/orders.2024.csv");
    EXPECT_EQ(Loaded.ItemName, "orders.2024");
    EXPECT_EQ(Loaded.DataSetName, "orders.2024");
    EXPECT_EQ(Loaded.GetItemShortName(), "orders.2024.csv");
    EXPECT_TRUE(Loaded.SameAs(Saved));
}

TEST_F(FileSourceOptionsTest, OlderDataFileKeyIsReadWhenSourceFileIsEmpty) {
    WriteFile(Session, "[Load]\r\nSourceFile=\r\nDataFile=/old/a.txt\r\n");
    TFileSourceOptions Loaded;
    Loaded.LoadFromFile(Session, "Load");
    EXPECT_EQ(Loaded.FileName, "/old/a.txt");
    EXPECT_EQ(Loaded.ItemName, "a");
}

TEST_F(FileSourceOptionsTest, SameAsComparesTheAddressOrTheFileOnlyForOneItemSets) {
    TFileSourceOptions A;
    TFileSourceOptions B;
    A.FileName = "/d/a.csv";
    B.FileName = "/d/b.csv";
    EXPECT_FALSE(A.SameAs(B));
    // With an address the address decides, whatever the local copy is called.
    A.SourceUrl = B.SourceUrl = "https://example.org/a.csv";
    EXPECT_TRUE(A.SameAs(B));
    B.SourceUrl = "https://example.org/A.csv";
    EXPECT_FALSE(A.SameAs(B));
    // A many-item set compares its items itself.
    A.SetType = "SetTypeNTo1";
    EXPECT_TRUE(A.SameAs(B));
    A.AddSelectedColumn(0, "X");
    EXPECT_FALSE(A.SameAs(B));
}

TEST_F(FileSourceOptionsTest, ParametersUrlAndDataFileIgnoreLetterCase) {
    TFileSourceOptions Source;
    Source.FileName = "/d/a.csv";
    Source.SetParam("URL", "https://example.org/a.csv");
    Source.SetParam("other", "x");
    EXPECT_EQ(Source.SourceUrl, "https://example.org/a.csv");
    EXPECT_EQ(Source.GetParam("Url"), "https://example.org/a.csv");
    EXPECT_EQ(Source.GetParam("DataFile"), "/d/a.csv");
    EXPECT_EQ(Source.GetParam("other"), "");
    EXPECT_EQ(Source.GetSourceName(), "https://example.org/a.csv");
}

// --- Web sources
// ----------------------------------------------------------------------------------

TEST_F(FileSourceOptionsTest, RunWithoutWindowsDownloadsAtEveryLoad) {
    ScopedDownloader Downloads;
    WriteFile(Local, "old copy\n");
    WriteFile(Remote, "id\n1\n");
    WriteUrlSession("file://" + Remote);
    TFileSourceOptions Source;
    Source.LoadFromFile(Session, "Load");
    EXPECT_EQ(ReadFile(Local), "id\n1\n");
    ASSERT_EQ(Downloads.Downloads.size(), 1u);
    Source.SourceAccepted();
    EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"task.ldr", "orders.csv", "remote.csv"}))
        << "the temporary file is gone";
}

// Until the item accepts the download, the copy it replaced waits; an item that never accepts it
// (its checks refused the answer) leaves the copy as it was, or no file when there was none.
TEST_F(FileSourceOptionsTest, ADownloadNoItemAcceptedPutsTheLocalCopyBack) {
    ScopedDownloader Downloads;
    WriteFile(Remote, "id\n1\n");
    WriteUrlSession("file://" + Remote);
    for (const bool HadCopy : {true, false}) {
        SCOPED_TRACE(HadCopy ? "a local copy" : "no local copy");
        std::filesystem::remove(Local);
        if (HadCopy)
            WriteFile(Local, "old copy\n");
        {
            TFileSourceOptions Source;
            Source.LoadFromFile(Session, "Load");
            EXPECT_EQ(ReadFile(Local), "id\n1\n");
        }
        if (HadCopy)
            EXPECT_EQ(ReadFile(Local), "old copy\n");
        else
            EXPECT_FALSE(std::filesystem::exists(Local));
        std::set<std::string> Expected{"task.ldr", "remote.csv"};
        if (HadCopy)
            Expected.insert("orders.csv");
        EXPECT_EQ(FilesIn(Dir.Path()), Expected);
    }
}

// Pages and empty bodies are told by their content, whatever the server declared.
TEST(WebPageContentTest, AWebPageIsToldByItsFirstBytes) {
    const struct {
        const char* Start;
        bool IsPage;
    } Cases[] = {
        {"<!DOCTYPE html>\n<html>", true},
        {"\xEF\xBB\xBF  \r\n<!doctype HTML><p>", true},
        {"<html lang=\"en\">", true},
        {"<HTML>", true},
        {"<?xml version=\"1.0\"?>\n<!-- x -->\n<html xmlns=\"a\">", true},
        {"<head><title>x</title>", true},
        {"<body>", true},
        {"<htmlfile><row/></htmlfile>", false},
        {"<?xml version=\"1.0\"?><rows><row a=\"<html>\"/></rows>", false},
        {"id,name\n1,<html>\n", false},
        {"{\"error\":\"<html>\"}", false},
        {"", false},
        {"<!-- never closed <html>", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(StartsAsWebPage(Case.Start), Case.IsPage) << Case.Start;
}

// Only an address with its scheme is asked of the network: any other text would be taken for a
// host name, and the session's check refuses it by its key instead.
TEST_F(FileSourceOptionsTest, AnAddressWithoutItsSchemeIsNeverFetched) {
    const struct {
        std::string Url;
        bool Web;
    } Cases[] = {
        {"https://example.org/a.csv", true},
        {"HTTP://example.org/a.csv", true},
        {"svn+ssh://host/a.csv", true},
        {"file://" + Remote, true},
        {"12", false},
        {"example.org/a.csv", false},
        {"://example.org/a.csv", false},
        {"1http://example.org/a.csv", false},
        {"ht tp://example.org/a.csv", false},
        {std::string(size_t{1} << 20, 'Q'), false},
    };
    ScopedDownloader Downloads;
    WriteFile(Local, "local copy\n");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Url.substr(0, 40));
        EXPECT_EQ(IsWebAddress(Case.Url), Case.Web);
        if (Case.Web)
            continue;
        WriteUrlSession(Case.Url);
        TFileSourceOptions Source;
        Source.LoadFromFile(Session, "Load");
        EXPECT_EQ(Source.SourceUrl, Case.Url);
        EXPECT_TRUE(Downloads.Downloads.empty());
        EXPECT_EQ(ReadFile(Local), "local copy\n");
    }
}

TEST_F(FileSourceOptionsTest, WindowedRunReusesACompleteLocalCopyAndFetchesAMissingOne) {
    ScopedDownloader Downloads;
    ScopedWindowedRun Windowed(true);
    WriteFile(Remote, "id\n2\n");
    WriteUrlSession("file://" + Remote);

    TFileSourceOptions Missing;
    Missing.LoadFromFile(Session, "Load");
    EXPECT_EQ(ReadFile(Local), "id\n2\n");
    EXPECT_EQ(Downloads.Downloads.size(), 1u);

    WriteFile(Remote, "id\n3\n");
    TFileSourceOptions Present;
    Present.LoadFromFile(Session, "Load");
    EXPECT_EQ(ReadFile(Local), "id\n2\n");
    EXPECT_EQ(Downloads.Downloads.size(), 1u);
}

TEST_F(FileSourceOptionsTest, FailedDownloadKeepsTheLocalCopyAndLeavesNoPartialFile) {
    ScopedDownloader Downloads;
    WriteFile(Local, "complete copy\n");
    WriteUrlSession("file://" + Dir.File("missing.csv"));
    TFileSourceOptions Source;
    try {
        Source.LoadFromFile(Session, "Load");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Download exception: HTTP/1.1 404 Not Found: file://" + Dir.File("missing.csv"));
    }
    EXPECT_EQ(ReadFile(Local), "complete copy\n");
    EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"task.ldr", "orders.csv"}));

    // Without a local copy a failure leaves no file at all, so a windowed run does not take a
    // truncated body for a finished download next time.
    std::filesystem::remove(Local);
    EXPECT_THROW(Source.LoadFromFile(Session, "Load"), EKestrova);
    EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"task.ldr"}));
}

TEST_F(FileSourceOptionsTest, LogShowsTheAddressWithoutCredentialsOrQuery) {
    ScopedDownloader Downloads;
    LineCollector Log("cmdline");
    WriteFile(Remote, "id\n");
    WriteUrlSession("file://scott:tiger@" + Remote + "?token=s3cr3t#part");
    TFileSourceOptions Source;
    Source.LoadFromFile(Session, "Load");
    EXPECT_EQ(Log.Lines,
              (std::vector<std::string>{"[info]\tStart download", "[info]\tFrom file://" + Remote,
                                        "[info]\tTo " + Local, "[info]\tEnd download"}));
    EXPECT_EQ(ReadFile(Local), "id\n");
}

TEST_F(FileSourceOptionsTest, FailureMessageHidesCredentialsToo) {
    ScopedDownloader Downloads;
    LineCollector Log("cmdline");
    const std::string Missing = Dir.File("gone.csv");
    WriteUrlSession("file://scott:tiger@" + Missing + "?token=s3cr3t");
    TFileSourceOptions Source;
    try {
        Source.LoadFromFile(Session, "Load");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Download exception: HTTP/1.1 404 Not Found: file://" + Missing);
    }
    EXPECT_EQ(Log.Lines.back(), "[info]\tEnd download");
}

TEST_F(FileSourceOptionsTest, DownloadFailsClearlyWithoutDownloaderOrLocalFile) {
    const struct {
        const char* Name;
        bool RegisterDownloader;
        std::string SourceFile;
        std::string Expected;
    } Cases[] = {
        {"no downloader", false, Local, "Download exception: No web download is available"},
        // Nothing is fetched without a file to fetch into: the session refuses the empty key.
        {"no local file", true, "", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::optional<ScopedDownloader> Downloads;
        if (Case.RegisterDownloader)
            Downloads.emplace();
        WriteFile(Session, "[Load]\r\nSourceFile=" + Case.SourceFile +
                               "\r\nSourceUrl=https://example.org/a.csv\r\n");
        TFileSourceOptions Source;
        LineCollector Log("cmdline");
        try {
            Source.LoadFromFile(Session, "Load");
            EXPECT_EQ(Case.Expected, "") << "no error";
            EXPECT_TRUE(Log.Lines.empty()) << Log.Lines.front();
        } catch (const EKestrova& Error) {
            EXPECT_EQ(Error.what(), Case.Expected);
        }
    }
}

TEST(UrlForLog, DropsUserPasswordQueryAndFragment) {
    const struct {
        const char* Url;
        const char* Logged;
    } Cases[] = {
        {"https://example.org/data/a.csv", "https://example.org/data/a.csv"},
        {"https://scott:tiger@example.org:8443/a.csv?key=1&b=2", "https://example.org:8443/a.csv"},
        {"http://user@example.org/a.csv#top", "http://example.org/a.csv"},
        {"https://example.org?token=x", "https://example.org"},
        {"ftp://a:b@c@host/p", "ftp://host/p"},
        {"example.org/a.csv?x=1", "example.org/a.csv"},
        // An "@" in the path is no credential.
        {"https://example.org/users/@me.csv", "https://example.org/users/@me.csv"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(UrlForLog(Case.Url), Case.Logged) << Case.Url;
}

} // namespace
