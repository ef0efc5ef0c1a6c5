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
#include <regex>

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

std::string MaskReportText(const std::string& Text) {
    static const std::regex Identified(R"((IDENTIFIED\s+BY\s+)("[^"]*"|[^\s;,)]+))",
                                       std::regex::icase);
    std::string Masked = std::regex_replace(Text, Identified, "$1***");
    static const std::regex Address(R"([A-Za-z][A-Za-z0-9+.-]*://[^\s"'<>]+)");
    std::string Out;
    auto Begin = std::sregex_iterator(Masked.begin(), Masked.end(), Address);
    size_t Last = 0;
    for (auto It = Begin; It != std::sregex_iterator(); ++It) {
        Out.append(Masked, Last, It->position() - Last);
        Out += UrlForLog(It->str());
        Last = It->position() + It->length();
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
    return StrToBoolDef(ReadConf("CmdLineErrorReport"), false);
}
