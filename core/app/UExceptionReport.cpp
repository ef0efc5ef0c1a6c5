// The error report: which errors were logged since the last report, how a message is shown, and the
// form post to the maker's error-report page.
#include "core/app/UExceptionReport.h"

#include "core/app/UApp.h"
#include "core/app/UUpdateChecker.h"
#include "core/ports/UWebDownload.h"
#include "platform/base/Error.h"
#include "platform/http/HttpClient.h"
#include "support/UConf.h"
#include "support/UDebugHelper.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "support/UStrUtils.h"
#include "support/USysInfo.h"

#include <algorithm>
#include <iostream>
#include <string_view>

// --- Exception statistics ---

static std::unique_ptr<TMemoryLogAppender>& ErrorLog() {
    static std::unique_ptr<TMemoryLogAppender> Log;
    return Log;
}

void TExceptionStat::Init() {
    if (ErrorLog())
        return;
    ErrorLog() = std::make_unique<TMemoryLogAppender>();
    ErrorLog()->Level = LogLevelError;
    ErrorLog()->Capacity = 1024;
    TLog::GetLogger().AddAppender(ErrorLog().get());
}

void TExceptionStat::Done() {
    if (!ErrorLog())
        return;
    TLog::GetLogger().RemoveAppender(ErrorLog().get());
    ErrorLog().reset();
}

bool TExceptionStat::HasErrors() {
    return ErrorLog() && !ErrorLog()->GetText().empty();
}

void TExceptionStat::Clear() {
    if (ErrorLog())
        ErrorLog()->Clear();
}

// --- Masking ---

// The white space of a report's text: blank, tab, line and page breaks.
static bool IsReportSpace(char C) {
    return C == ' ' || (C >= '\t' && C <= '\r');
}

static bool IsAsciiLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// Whether Text holds Word at At, in any case of its ASCII letters.
static bool HasWordAt(const std::string& Text, size_t At, std::string_view Word) {
    if (Text.size() - At < Word.size())
        return false;
    for (size_t K = 0; K < Word.size(); ++K) {
        char C = Text[At + K];
        if (C >= 'a' && C <= 'z')
            C = char(C - 'a' + 'A');
        if (C != Word[K])
            return false;
    }
    return true;
}

// Where the password after IDENTIFIED BY at At ends (a quoted one with its quotes, or up to a
// blank or ; , )), or npos when At starts no such clause.
static size_t IdentifiedPasswordEnd(const std::string& Text, size_t At, size_t& Start) {
    if (!HasWordAt(Text, At, "IDENTIFIED"))
        return std::string::npos;
    size_t K = At + 10;
    const size_t Blanks = K;
    while (K < Text.size() && IsReportSpace(Text[K]))
        ++K;
    if (K == Blanks || !HasWordAt(Text, K, "BY"))
        return std::string::npos;
    K += 2;
    const size_t MoreBlanks = K;
    while (K < Text.size() && IsReportSpace(Text[K]))
        ++K;
    if (K == MoreBlanks || K == Text.size())
        return std::string::npos;
    Start = K;
    if (Text[K] == '"') {
        const size_t Close = Text.find('"', K + 1);
        if (Close != std::string::npos)
            return Close + 1;
    }
    auto Ends = [](char C) { return IsReportSpace(C) || C == ';' || C == ',' || C == ')'; };
    if (Ends(Text[K]))
        return std::string::npos;
    while (K < Text.size() && !Ends(Text[K]))
        ++K;
    return K;
}

// Where the address with a scheme (letters://...) at At ends, or npos when At starts none.
static size_t AddressEnd(const std::string& Text, size_t At, size_t& SchemeEnd) {
    size_t K = At + 1;
    while (K < Text.size() && (IsAsciiLetter(Text[K]) || (Text[K] >= '0' && Text[K] <= '9') ||
                               Text[K] == '+' || Text[K] == '.' || Text[K] == '-'))
        ++K;
    SchemeEnd = K;
    if (Text.compare(K, 3, "://") != 0)
        return std::string::npos;
    K += 3;
    const size_t Rest = K;
    while (K < Text.size() && !IsReportSpace(Text[K]) && Text[K] != '"' && Text[K] != '\'' &&
           Text[K] != '<' && Text[K] != '>')
        ++K;
    return K == Rest ? std::string::npos : K;
}

std::string MaskReportText(const std::string& Text) {
    // A password given with IDENTIFIED BY is replaced by stars.
    std::string Masked;
    size_t Last = 0;
    for (size_t K = 0; K < Text.size();) {
        size_t Start = 0;
        const size_t End = IdentifiedPasswordEnd(Text, K, Start);
        if (End == std::string::npos) {
            ++K;
            continue;
        }
        Masked.append(Text, Last, Start - Last);
        Masked += "***";
        Last = K = End;
    }
    Masked.append(Text, Last);
    // An address loses what the log never shows of it (its user, password and query).
    std::string Out;
    Last = 0;
    for (size_t K = 0; K < Masked.size();) {
        if (!IsAsciiLetter(Masked[K])) {
            ++K;
            continue;
        }
        size_t SchemeEnd = 0;
        const size_t End = AddressEnd(Masked, K, SchemeEnd);
        if (End == std::string::npos) {
            // No later start within the same scheme's letters ends differently.
            K = SchemeEnd;
            continue;
        }
        Out.append(Masked, Last, K - Last);
        Out += UrlForLog(Masked.substr(K, End - K));
        Last = K = End;
    }
    Out.append(Masked, Last);
    return Out;
}

// --- The report ---

TExceptionReport::TExceptionReport(TExceptionReportPresenter& Presenter) : FPresenter(Presenter) {}

void TExceptionReport::SetScreenshot(const std::string& FileName) {
    FScreenshotFile = FileName;
    IncludeScreenshot = !FileName.empty();
}

void TExceptionReport::SetField(const std::string& Name, const std::string& Value) {
    auto It = std::find_if(FFields.begin(), FFields.end(),
                           [&Name](const TField& Field) { return Field.first == Name; });
    if (Value.empty()) {
        if (It != FFields.end())
            FFields.erase(It);
        return;
    }
    if (It != FFields.end())
        It->second = Value;
    else
        FFields.emplace_back(Name, Value);
}

void TExceptionReport::Prepare() {
    FHelpLink.clear();
    if (FMessage.rfind("Assertion failure", 0) == 0) {
        FShownText = "Assertion failure";
    } else if (FMessage.rfind("Access violation", 0) == 0) {
        FShownText = "Memory Error";
    } else if (FMessage.find("DbPack") != std::string::npos) {
        FShownText = "Database Error";
    } else if (FMessage.find("Cannot load client library") != std::string::npos &&
               FMessage.find("libmongoc") != std::string::npos) {
        FShownText = FMessage + "\r\n\r\nYou need to install the MongoDB C Driver.";
        FHelpLink =
            "https://www.mongodb.com/docs/languages/c/c-driver/current/install-from-source/";
    } else {
        FShownText = FMessage;
    }
    const std::string SystemInfo =
        TApp::HasInstance() ? TApp::GetInstance().GetSystemInfo() : GetOSVersionText();
    SetField("app_name", "Kestrova");
    SetField("os_version", GetAppArchitecture());
    SetField("app_version", KestrovaFullVersion);
    SetField("info", "Exception: " + FMessage + "\r\n\r\nSystem Info: " + SystemInfo + "\r\n");
    SetField("msg", FMessage);
}

void TExceptionReport::Send() {
    SetField("screenshot", IncludeScreenshot && !FScreenshotFile.empty() ? FScreenshotFile : "");
    if (IncludeLog) {
        SetField("log", TDebugHelper::GetLog());
        TDebugHelper::ClearLog();
    } else {
        SetField("log", "");
    }
    std::vector<HttpClient::FormField> Plain;
    std::string FileField;
    std::string FileName;
    for (const TField& Field : FFields) {
        if (AsciiLower(Field.first).find("screenshot") != std::string::npos) {
            FileField = Field.first;
            FileName = Field.second;
        } else {
            Plain.emplace_back(Field.first, MaskReportText(Field.second));
        }
    }
    try {
        HttpClient Client;
        // A report must not hold the program up: the whole post is bounded, not each read.
        Client.SetTimeouts(ReportSeconds, ReportSeconds);
        Client.SetTotalTimeout(ReportSeconds);
        // The answer is never more than a short acknowledgement.
        Client.SetMaxBodyBytes(MaxReportReplyBytes);
        const std::string Url = MakerPageUrl("report_exception.php");
        FReply = FileField.empty() ? Client.PostForm(Url, Plain)
                                   : Client.PostMultipart(Url, Plain, FileField, FileName);
        FSent = true;
    } catch (const EKestrova& Error) {
        FFailure = Error.what();
        TLog::GetLogger().Log(LogLevelWarn, std::string("Error report failed: ") + Error.what());
        FPresenter.ShowMessage(Error.what());
    }
}

void TExceptionReport::ShowReport(const std::string& Message,
                                  TExceptionReportPresenter& Presenter) {
    std::string Screenshot;
    try {
        Screenshot = EnsureProductDataFolder() + "screenshot.jpg";
    } catch (const EInOutError&) {
        // No folder for the picture: the report goes without one.
    }
    if (!Screenshot.empty() && !Presenter.CaptureScreenshot(Screenshot))
        Screenshot.clear();
    TExceptionReport Report(Presenter);
    Report.SetMessage(Message);
    Report.SetScreenshot(Screenshot);
    Report.Prepare();
    Presenter.ShowReport(Report);
    if (Report.IsSent())
        Presenter.ShowMessage("Thanks for your report.");
}

void TExceptionReport::ReportIfErrors(const std::string& Message,
                                      TExceptionReportPresenter& Presenter) {
    if (!TExceptionStat::HasErrors())
        return;
    ShowReport(Message, Presenter);
    TExceptionStat::Clear();
}

// --- Without windows ---

void TConsoleExceptionReportPresenter::ShowReport(TExceptionReport& Report) {
    std::cerr << Report.GetShownText() << std::endl;
    if (!IsCmdLineErrorReportEnabled())
        return;
    Report.Send();
    // The run's own log says what became of its report.
    if (!Report.IsSent())
        TLog::GetLogger("cmdline").Log(LogLevelWarn, "Error report failed: " + Report.GetFailure());
}

void TConsoleExceptionReportPresenter::ShowMessage(const std::string& Text) {
    std::cerr << Text << std::endl;
}

bool IsCmdLineErrorReportEnabled() {
    return ReadConfOnOff("CmdLineErrorReport");
}
