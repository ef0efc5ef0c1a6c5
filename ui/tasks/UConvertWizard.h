// The task wizards: one window over one conversion session, whose pages (made by the session object
// factory) are shown one at a time inside the window's single event loop. Three shapes: one item
// into one item, a set into one item, a set into a set.
#pragma once

#include "ui/wizard/UWizardProtocol.h"

#include <memory>
#include <string>
#include <vector>

class QDialog;
class QStackedWidget;
class TConvertSession;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TOpenUrlDlg;
class TWizardDlg;

/// A wizard over one session; made by TConvertWizardFactory::NewWizard, run once.
class TConvertWizard {
public:
    /// Makes the session of the kind and the pages (errors of the page makers pass on and nothing
    /// is shown). The options stay the caller's.
    explicit TConvertWizard(TConvertTypeOptions& Options);
    virtual ~TConvertWizard();
    TConvertWizard(const TConvertWizard&) = delete;
    TConvertWizard& operator=(const TConvertWizard&) = delete;

    /// A new task: the first page, then the window's event loop until the wizard closes.
    void Execute();
    /// The task of the file: loaded first (its errors pass on before any page shows).
    void ExecuteSessionFile(const std::string& FileName);
    /// The command line's refusal of the task file by its keys, in its words; empty when it
    /// takes them.
    std::string CommandLineRefusal(const std::string& FileName) const;

    void PageNext(TWizardDlg& Sender);
    void PageBack(TWizardDlg& Sender);
    void PageClose(TWizardDlg& Sender);

    TConvertSession& GetSession() const { return *Session; }
    const std::vector<std::string>& GetStepNames() const { return StepNames; }
    int PageCount() const { return static_cast<int>(Pages.size()); }
    TWizardDlg& GetPage(int Index) const { return *Pages[static_cast<size_t>(Index)]; }
    /// The visible page; nullptr when the wizard is not running.
    TWizardDlg* CurrentPage() const;
    /// The window that holds the pages ("ConvertWizard").
    QDialog& GetWindow() const { return *Window; }
    bool IsFromSession() const { return FromSession; }
    /// Closes every wizard that runs, as its own window's close does (a finished one asks
    /// whether to save its task); false when one stays open.
    static bool CloseRunningWizards();

protected:
    /// Called by the most derived constructor: step names, pages, wiring.
    void Build();
    virtual void CreatePages() = 0;
    virtual void AddStepNames() = 0;
    /// Takes a page the factory made; raises when it is no wizard page.
    TWizardDlg* AddPage(std::unique_ptr<class TUIPart> Part);

    TConvertTypeOptions& ConvertTypeOptions;
    std::unique_ptr<TConvertSession> Session;
    TConvertSessionObjectFactory& Factory;
    std::vector<std::string> StepNames;
    std::vector<std::unique_ptr<TWizardDlg>> Pages;
    bool FromSession = false;

private:
    void ConnectPages();
    /// Every change of a setting control on the page tells the flow: a task opened from its file
    /// and closed with no setting changed is not asked about.
    void WatchSettings(TWizardDlg& Page);
    void Run(bool FromSessionFile);

    std::unique_ptr<QDialog> Window;
    QStackedWidget* FStack = nullptr;
    TWizardFlow FFlow;
};

class T1To1Wizard : public TConvertWizard {
public:
    explicit T1To1Wizard(TConvertTypeOptions& Options);

    TOpenUrlDlg* OpenUrlDlg = nullptr;
    TWizardDlg* OpenSourceDlg = nullptr;
    TWizardDlg* SetTargetDlg = nullptr;
    TWizardDlg* SummaryDlg = nullptr;
    TWizardDlg* OutputDlg = nullptr;

protected:
    void CreatePages() override;
    void AddStepNames() override;
    bool IsUrl() const;
};

/// What the two shapes over a set of source items share: the set page, the page that configures
/// the reading of one file when the items are files, and the last two pages.
class TSetWizard : public TConvertWizard {
public:
    using TConvertWizard::TConvertWizard;

    bool HasConfigSource = false;
    TWizardDlg* SourceSetDlg = nullptr;
    TWizardDlg* OpenSourceDlg = nullptr;
    TWizardDlg* SummaryDlg = nullptr;
    TWizardDlg* OutputDlg = nullptr;

protected:
    /// "Open Source Set", "Config Source" when the items are files, the target steps, "Summary"
    /// and "Convert Data".
    void AddSetStepNames(const std::vector<std::string>& TargetSteps);
    void CreateSourcePages();
    void CreateLastPages();
};

class TNTo1Wizard : public TSetWizard {
public:
    explicit TNTo1Wizard(TConvertTypeOptions& Options);

    TWizardDlg* SetTargetDlg = nullptr;

protected:
    void CreatePages() override;
    void AddStepNames() override;
};

class TNToNWizard : public TSetWizard {
public:
    explicit TNToNWizard(TConvertTypeOptions& Options);

    TWizardDlg* DestSetDlg = nullptr;
    TWizardDlg* ItemMapDlg = nullptr;

protected:
    void CreatePages() override;
    void AddStepNames() override;
};

/// Whether a set's items each get a page that configures the reading of one file.
bool HasConfigSourcePage(const TConvertTypeOptions& Options);

/// Registers the window versions of the session object factory's page and viewer makers, once
/// per factory.
void RegisterWizardPageMakers(TConvertSessionObjectFactory& Factory);
