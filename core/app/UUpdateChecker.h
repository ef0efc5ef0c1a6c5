// The daily question to the maker's web site whether a newer version exists, and the texts of the
// notice that answers it; the notice window itself plugs in through a presenter.
#pragma once

#include <memory>
#include <string>

class TLogger;

/// The version sent with the request.
inline constexpr const char* KestrovaFullVersion = "7.4.3.221028";
/// The version shown to the user and compared with the web site's reply.
inline constexpr const char* KestrovaVersion = "7.4";

/// The address of a page of the maker's web site: conf.ini "WebSite" (section App) when set, else
/// the built-in site, followed by Page.
std::string MakerPageUrl(const std::string& Page);

/// The web site's answer to the version question, as it came: fetched on any thread, taken in by
/// TUpdateChecker::TakeReply on the thread that owns the settings.
struct TUpdateReply {
    /// The reply's body when it was a short success.
    std::string Text;
    /// Why an answer that came is taken as empty (a status other than 200, an answer too long).
    std::string Failure;
    /// Why no whole answer came (a refused connection, a timeout, even one mid-body); empty when
    /// one came.
    std::string NoAnswer;
};

/// Asks Url through the web text download. Never throws; touches no setting.
TUpdateReply FetchUpdateReply(const std::string& Url);

/// Asks the maker's web site for the latest version and remembers the answer. One per process.
class TUpdateChecker {
public:
    /// The one checker, made when first asked for.
    static TUpdateChecker& GetInstance();

    /// Check, when ShouldCheck says one is due.
    void AutoCheck();
    /// Reads NotNotifyUpdate (writing "False" when missing, which marks the first check), then:
    /// true on the first check; false when the user asked not to be reminded; else whether more
    /// than one day has passed since CheckUpdateDate. A CheckUpdateDate that is no "yyyymmdd" date
    /// makes a check due, so that its answer stores a good date in its place; why is kept in
    /// GetStoredDateProblem.
    bool ShouldCheck();
    /// What the last ShouldCheck found wrong with CheckUpdateDate, naming the key and the file;
    /// empty when nothing.
    const std::string& GetStoredDateProblem() const { return FStoredDateProblem; }
    /// Asks "versioncheck.php" (query product, os, version) through the web text download and sets
    /// HasUpdate: the trimmed reply is a non-zero number by the process's decimal separator and
    /// differs from "7.4" as text. Then stores today as CheckUpdateDate. An answer that is no
    /// short success (a status other than 200, a redirect, an answer past the download's cap) is
    /// taken as an empty reply, kept in GetFailure, and the date is stored. A request that got no
    /// answer (a refused connection, a timeout) raises the download's EKestrova before the date
    /// is stored, so the next start asks again.
    void Check();
    /// The second half of Check, for a reply fetched elsewhere.
    void TakeReply(const TUpdateReply& Reply);
    /// Why the last Check took the answer as empty; empty when it was a success.
    const std::string& GetFailure() const { return FFailure; }

    bool HasUpdate() const { return FHasUpdate; }
    bool IsNotNotify() const { return FNotNotify; }
    bool IsFirstCheck() const { return FFirstCheck; }
    const std::string& GetCurrentVersion() const { return FCurrentVersion; }
    const std::string& GetLatestVersion() const { return FLatestVersion; }
    /// The address Check asks, query included.
    static std::string VersionCheckUrl();
    /// Forgets every result (tests start from a fresh process state).
    void Reset();

private:
    void ReadNotNotify();

    bool FHasUpdate = false;
    bool FNotNotify = false;
    bool FFirstCheck = false;
    std::string FCurrentVersion;
    std::string FLatestVersion;
    std::string FFailure;
    std::string FStoredDateProblem;
};

/// What the notice shows: its caption, the two lines and the address of its link.
struct TUpdateNoticeTexts {
    std::string Caption;
    std::string Header;
    std::string Notify;
    std::string Link;
};

/// The notice window, or its stand-in: shows the texts modally. The windowed layer registers its
/// window; a run without windows uses the console presenter.
class TUpdateNoticePresenter {
public:
    virtual ~TUpdateNoticePresenter() = default;
    /// Shows the notice and returns when the user closed it.
    virtual void ShowNotice(const TUpdateNoticeTexts& Texts) = 0;
    /// Tells the user that a check the user asked for failed.
    virtual void ShowError(const std::string& Text) = 0;
};

/// Writes the notice's header and link, or the error, as lines to the standard error stream.
class TConsoleUpdateNoticePresenter : public TUpdateNoticePresenter {
public:
    void ShowNotice(const TUpdateNoticeTexts& Texts) override;
    void ShowError(const std::string& Text) override;
};

/// The texts of a notice that a newer version exists ("Updates are available for Kestrova,
/// version " and the latest version).
TUpdateNoticeTexts UpdateTexts(const TUpdateChecker& Checker, const std::string& Caption);
/// The texts of the answer that this is the latest version.
TUpdateNoticeTexts LatestTexts(const TUpdateChecker& Checker, const std::string& Caption);

/// The automatic check of a start: AutoCheck, and the notice "Upgrade Notify" only when a newer
/// version exists. A failure of the check never stops the start: it is logged as a warning on Log
/// (the default logger when not given) and nothing is shown. Gives whether a notice was shown.
bool NotifyUpdate(TUpdateNoticePresenter& Presenter, TLogger& Log);
bool NotifyUpdate(TUpdateNoticePresenter& Presenter);
/// The second half of NotifyUpdate, for a reply fetched elsewhere once ShouldCheck said a check
/// is due.
bool NotifyOfUpdateReply(TUpdateNoticePresenter& Presenter, TLogger& Log,
                         const TUpdateReply& Reply);
/// The check the user asked for: Check whatever the settings say, then the notice "Check Update"
/// with the update or the latest-version texts; a request without an answer is shown through
/// ShowError. Failures are logged as warnings.
void CheckUpdate(TUpdateNoticePresenter& Presenter);
/// The notice's "Do not remind me again": writes NotNotifyUpdate "-1" when ticked, "0" when
/// cleared.
void WriteNotNotifyUpdate(bool Ticked);

/// Whether a command-line run checks for updates: conf.ini "CmdLineCheckUpdate" (section App)
/// read as a boolean, false when missing.
bool IsCmdLineUpdateCheckEnabled();
