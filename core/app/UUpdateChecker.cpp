// The daily question to the maker's web site whether a newer version exists, and the texts of the
// notice that answers it.
#include "core/app/UUpdateChecker.h"

#include "core/ports/UWebDownload.h"
#include "platform/base/Error.h"
#include "platform/http/HttpClient.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/FormatSettings.h"
#include "support/UConf.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/USettingsFile.h"
#include "support/USysInfo.h"
#include "platform/text/TextBasics.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>

// The maker's site when conf.ini names none.
static const char* const DefaultWebSite = "https://www.kestrova.example/";

std::string MakerPageUrl(const std::string& Page) {
    std::string Site = ReadConf("WebSite");
    if (Site.empty())
        Site = DefaultWebSite;
    if (Site.back() != '/')
        Site += '/';
    return Site + Page;
}

static std::string QueryEscape(const std::string& Text) {
    static const char* const Hex = "0123456789ABCDEF";
    std::string Out;
    for (const unsigned char C : Text) {
        if (std::isalnum(C) || C == '-' || C == '.' || C == '_' || C == '~') {
            Out += static_cast<char>(C);
        } else {
            Out += '%';
            Out += Hex[C >> 4];
            Out += Hex[C & 15];
        }
    }
    return Out;
}

/// Today's local date as "yyyymmdd".
static std::string TodayText() {
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Buffer[16];
    std::strftime(Buffer, sizeof Buffer, "%Y%m%d", &Local);
    return Buffer;
}

/// A whole number of the date text, or the conversion error of the stored date.
static int DatePart(const std::string& Stored, size_t Start, size_t Length) {
    const std::string Part = Stored.substr(std::min(Start, Stored.size()), Length);
    if (Part.empty() || Part.find_first_not_of("0123456789") != std::string::npos)
        throw EKestrova("'" + EscapeBytesForMessage(Part) + "' is not a valid integer value");
    return std::stoi(Part);
}

/// The date a damaged CheckUpdateDate is replaced by: a valid day that makes a check due.
static const char* const OverdueDate = "20000101";

TUpdateChecker& TUpdateChecker::GetInstance() {
    static TUpdateChecker Instance;
    return Instance;
}

void TUpdateChecker::Reset() {
    *this = TUpdateChecker();
}

void TUpdateChecker::AutoCheck() {
    if (ShouldCheck())
        Check();
}

void TUpdateChecker::ReadNotNotify() {
    const std::string Text = ReadConf("NotNotifyUpdate");
    // A set-aside conf.ini is no first start: the program asks the web site only when told to.
    if (Text.empty() && !IsSettingsFileSetAside(ConfFileName())) {
        WriteConf("NotNotifyUpdate", "False");
        FNotNotify = false;
        FFirstCheck = true;
        return;
    }
    FNotNotify = ReadConfOnOff("NotNotifyUpdate");
}

bool TUpdateChecker::ShouldCheck() {
    FStoredDateProblem.clear();
    ReadNotNotify();
    if (FFirstCheck)
        return true;
    if (FNotNotify)
        return false;
    const std::string Stored = ReadConf("CheckUpdateDate");
    if (Stored.empty())
        return false;
    // A hand-edited or damaged date would otherwise fail every start and never be written again:
    // the check is made now, and its answer stores the day in its place.
    // It is replaced at once by a day long past, so a check stays due and the warning is given
    // once, even when this check gets no answer.
    const auto Damaged = [&] {
        FStoredDateProblem = IniSettingForMessage("CheckUpdateDate", Stored) +
                             " in section [App] of " + ConfFileName() +
                             " is no date (yyyymmdd): it is replaced by " + OverdueDate +
                             ", the update is checked now, and the day of the check is stored "
                             "in its place";
        try {
            WriteConf("CheckUpdateDate", OverdueDate);
        } catch (const EKestrova& Error) {
            FStoredDateProblem += " (" + std::string(Error.what()) + ")";
        }
        return true;
    };
    std::tm Date{};
    if (Stored.size() != 8 || Stored.find_first_not_of("0123456789") != std::string::npos)
        return Damaged();
    Date.tm_mday = DatePart(Stored, 6, 2);
    Date.tm_mon = DatePart(Stored, 4, 2) - 1;
    Date.tm_year = DatePart(Stored, 0, 4) - 1900;
    Date.tm_isdst = -1;
    const std::tm Asked = Date;
    const std::time_t Midnight = std::mktime(&Date);
    if (Midnight == -1 || Date.tm_mday != Asked.tm_mday || Date.tm_mon != Asked.tm_mon ||
        Date.tm_year != Asked.tm_year)
        return Damaged();
    const auto Now = std::chrono::system_clock::now();
    const double Days =
        std::chrono::duration<double>(Now - std::chrono::system_clock::from_time_t(Midnight))
            .count() /
        86400.0;
    return std::fabs(Days) > 1.0;
}

std::string TUpdateChecker::VersionCheckUrl() {
    return MakerPageUrl("versioncheck.php") + "?product=" + QueryEscape("Kestrova") +
           "&os=" + QueryEscape(GetAppArchitecture()) +
           "&version=" + QueryEscape(KestrovaFullVersion);
}

TUpdateReply FetchUpdateReply(const std::string& Url) {
    TUpdateReply Reply;
    try {
        Reply.Text = WebGetText(Url);
    } catch (const HttpError& Error) {
        // Without a whole answer (no connection, a timeout, even one mid-body) the next start
        // asks again; a server that answered otherwise than with a short success is taken as no
        // news for a day.
        if (Error.Status() == 0 || Error.Incomplete())
            Reply.NoAnswer = Error.what();
        else
            Reply.Failure = Error.what();
    } catch (const std::exception& Error) {
        Reply.NoAnswer = Error.what();
    }
    return Reply;
}

void TUpdateChecker::Check() {
    TakeReply(FetchUpdateReply(VersionCheckUrl()));
}

void TUpdateChecker::TakeReply(const TUpdateReply& Answer) {
    FCurrentVersion = KestrovaVersion;
    FFailure.clear();
    if (!Answer.NoAnswer.empty())
        throw EKestrova(Answer.NoAnswer);
    FFailure = Answer.Failure;
    const std::string& Reply = Answer.Text;
    size_t Start = 0;
    size_t End = Reply.size();
    while (Start < End && static_cast<unsigned char>(Reply[Start]) <= ' ')
        ++Start;
    while (End > Start && static_cast<unsigned char>(Reply[End - 1]) <= ' ')
        --End;
    FLatestVersion = Reply.substr(Start, End - Start);
    const std::optional<double> Number = ParseDouble(FLatestVersion);
    FHasUpdate = Number && *Number != 0 && FLatestVersion != FCurrentVersion;
    WriteConf("CheckUpdateDate", TodayText());
}

void TConsoleUpdateNoticePresenter::ShowNotice(const TUpdateNoticeTexts& Texts) {
    std::cerr << Texts.Header << "\n" << Texts.Notify << Texts.Link << std::endl;
}

void TConsoleUpdateNoticePresenter::ShowError(const std::string& Text) {
    std::cerr << Text << std::endl;
}

TUpdateNoticeTexts UpdateTexts(const TUpdateChecker& Checker, const std::string& Caption) {
    return {Caption, "Updates are available for Kestrova, version " + Checker.GetLatestVersion(),
            "Please download and install latest version from ", MakerPageUrl("")};
}

TUpdateNoticeTexts LatestTexts(const TUpdateChecker& Checker, const std::string& Caption) {
    return {Caption,
            "This is the latest version (" + Checker.GetCurrentVersion() + ") of " + "Kestrova",
            "You can see update news on this page: ",
            MakerPageUrl("update_news.php") + "?product=Kestrova"};
}

bool NotifyUpdate(TUpdateNoticePresenter& Presenter, TLogger& Log) {
    TUpdateChecker& Checker = TUpdateChecker::GetInstance();
    try {
        const bool Due = Checker.ShouldCheck();
        if (!Checker.GetStoredDateProblem().empty())
            Log.Log(LogLevelWarn, Checker.GetStoredDateProblem());
        if (!Due)
            return false;
    } catch (const EKestrova& Error) {
        Log.Log(LogLevelWarn, std::string("Update check failed: ") + Error.what());
        return false;
    }
    return NotifyOfUpdateReply(Presenter, Log, FetchUpdateReply(TUpdateChecker::VersionCheckUrl()));
}

bool NotifyOfUpdateReply(TUpdateNoticePresenter& Presenter, TLogger& Log,
                         const TUpdateReply& Reply) {
    TUpdateChecker& Checker = TUpdateChecker::GetInstance();
    try {
        Checker.TakeReply(Reply);
    } catch (const EKestrova& Error) {
        // An unreachable web site must not keep the program from starting.
        Log.Log(LogLevelWarn, std::string("Update check failed: ") + Error.what());
        return false;
    }
    if (!Checker.GetFailure().empty())
        Log.Log(LogLevelWarn, "Update check failed: " + Checker.GetFailure());
    if (!Checker.HasUpdate())
        return false;
    Presenter.ShowNotice(UpdateTexts(Checker, "Upgrade Notify"));
    return true;
}

bool NotifyUpdate(TUpdateNoticePresenter& Presenter) {
    return NotifyUpdate(Presenter, TLog::GetLogger());
}

void CheckUpdate(TUpdateNoticePresenter& Presenter) {
    TUpdateChecker& Checker = TUpdateChecker::GetInstance();
    try {
        Checker.Check();
    } catch (const EKestrova& Error) {
        TLog::GetLogger().Log(LogLevelWarn, std::string("Update check failed: ") + Error.what());
        Presenter.ShowError(Error.what());
        return;
    }
    if (!Checker.GetFailure().empty())
        TLog::GetLogger().Log(LogLevelWarn, "Update check failed: " + Checker.GetFailure());
    Presenter.ShowNotice(Checker.HasUpdate() ? UpdateTexts(Checker, "Check Update")
                                             : LatestTexts(Checker, "Check Update"));
}

void WriteNotNotifyUpdate(bool Ticked) {
    WriteConf("NotNotifyUpdate", Ticked ? "-1" : "0");
}

bool IsCmdLineUpdateCheckEnabled() {
    return ReadConfOnOff("CmdLineCheckUpdate");
}
