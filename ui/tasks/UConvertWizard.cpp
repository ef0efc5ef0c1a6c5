// The task wizards: one window, one event loop, the pages shown one at a time.
#include "ui/tasks/UConvertWizard.h"

#include "ui/sql/UDestDataViewer.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/pages/task/UItemMapDlg.h"
#include "ui/pages/source/UOpenExcelDlg.h"
#include "ui/pages/source/UOpenFolderDlg.h"
#include "ui/pages/source/UOpenJsonDlg.h"
#include "ui/pages/source/UOpenQueryDlg.h"
#include "ui/pages/source/UOpenRdfDlg.h"
#include "ui/pages/source/UOpenTableDlg.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/pages/source/UOpenUrlDlg.h"
#include "ui/pages/source/UOpenXmlDlg.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/base/UPromptService.h"
#include "ui/pages/dest/USaveExcelDlg.h"
#include "ui/pages/dest/USaveExcelSetDlg.h"
#include "ui/pages/dest/USaveFileSetDlg.h"
#include "ui/pages/dest/USaveHtmlDlg.h"
#include "ui/pages/dest/USaveJsonDlg.h"
#include "ui/pages/dest/USaveJsonSetDlg.h"
#include "ui/pages/dest/USaveSqlDlg.h"
#include "ui/pages/dest/USaveSqlSetDlg.h"
#include "ui/pages/dest/USaveTxtDlg.h"
#include "ui/pages/dest/USaveTxtSetDlg.h"
#include "ui/pages/dest/USaveXmlDlg.h"
#include "ui/pages/dest/USaveXmlSetDlg.h"
#include "ui/pages/source/USelectSourceDBSchemaDlg.h"
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/task/USummaryDlg.h"
#include "ui/wizard/UWizardDlg.h"

#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/model/UDataConvertModel.h"
#include "core/session/UConvertSession.h"
#include "core/ports/UUIAgent.h"
#include "core/options/source/UQuerySourceOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

/// The wizard's window: closing it through its frame or Esc goes through the page protocol, so a
/// page with a run under way can stop it first.
class TWizardWindow : public QDialog {
public:
    std::function<void()> OnCloseRequest;

    void reject() override {
        if (OnCloseRequest && !FEnding) {
            OnCloseRequest();
            return;
        }
        QDialog::reject();
    }
    void End() {
        FEnding = true;
        QDialog::done(QDialog::Rejected);
    }

protected:
    void closeEvent(QCloseEvent* Event) override {
        if (FEnding || !OnCloseRequest) {
            QDialog::closeEvent(Event);
            return;
        }
        Event->ignore();
        RunGuarded(OnCloseRequest);
    }

private:
    bool FEnding = false;
};

/// The wizards whose window is open, the innermost last.
std::vector<TConvertWizard*>& RunningWizards() {
    static std::vector<TConvertWizard*> Running;
    return Running;
}

} // namespace

bool HasConfigSourcePage(const TConvertTypeOptions& Options) {
    return TConvertSessionObjectFactory::IsFileKind(GetSetItemKind(Options.SourceType));
}

TConvertWizard::TConvertWizard(TConvertTypeOptions& Options)
    : ConvertTypeOptions(Options), Factory(GetConvertSessionObjectFactory()) {
    CurrentConvertTypeOptions = &Options;
    RegisterWizardPageMakers(Factory);
    Session = Factory.NewSession(TConvertTypeOptions::CreateCopy(Options));
}

TConvertWizard::~TConvertWizard() {
    // The pages live in the window's stack; they go first, then the window, then the session.
    for (auto& Page : Pages)
        if (Page)
            Page->setParent(nullptr);
    Pages.clear();
    Window.reset();
}

void TConvertWizard::Build() {
    AddStepNames();
    CreatePages();
    if (Pages.size() != StepNames.size())
        throw EKestrova("The wizard's steps and pages do not match.");
    auto* Made = new TWizardWindow;
    Window.reset(Made);
    Window->setObjectName("ConvertWizard");
    Window->resize(720 + 160, 540);
    auto* Layout = new QVBoxLayout(Window.get());
    Layout->setContentsMargins(0, 0, 0, 0);
    FStack = new QStackedWidget(Window.get());
    Layout->addWidget(FStack);
    for (auto& Page : Pages)
        FStack->addWidget(Page.get());
    Made->OnCloseRequest = [this] { FFlow.Close(); };
    FFlow.ShowPage = [this](int Index) {
        TWizardDlg& Page = GetPage(Index);
        FStack->setCurrentWidget(&Page);
        Window->setWindowTitle(Page.windowTitle());
        Page.EnterPage();
    };
    FFlow.Finished = [Made] { Made->End(); };
    ConnectPages();
}

TWizardDlg* TConvertWizard::AddPage(std::unique_ptr<TUIPart> Part) {
    auto* Page = dynamic_cast<TWizardDlg*>(Part.get());
    if (!Page)
        throw EKestrova("The factory made no wizard page.");
    Part.release();
    Pages.emplace_back(Page);
    return Page;
}

void TConvertWizard::WatchSettings(TWizardDlg& Page) {
    // The run page's boxes tell about the run; they hold no setting of the task.
    if (dynamic_cast<TOutputDlg*>(&Page))
        return;
    const auto Changed = [this] { FFlow.SettingChanged(); };
    QWidget* Work = Page.pnlWork;
    // The line edits inside spin boxes and editable lists included.
    for (auto* Edit : Work->findChildren<QLineEdit*>())
        QObject::connect(Edit, &QLineEdit::textChanged, Work, Changed);
    for (auto* Box : Work->findChildren<QComboBox*>())
        QObject::connect(Box, &QComboBox::currentIndexChanged, Work, Changed);
    for (auto* Button : Work->findChildren<QAbstractButton*>())
        if (Button->isCheckable())
            QObject::connect(Button, &QAbstractButton::toggled, Work, Changed);
    for (auto* Spin : Work->findChildren<QSpinBox*>())
        QObject::connect(Spin, &QSpinBox::valueChanged, Work, Changed);
    for (auto* Text : Work->findChildren<QPlainTextEdit*>())
        if (!Text->isReadOnly())
            QObject::connect(Text, &QPlainTextEdit::textChanged, Work, Changed);
    for (auto* Text : Work->findChildren<QTextEdit*>())
        if (!Text->isReadOnly())
            QObject::connect(Text, &QTextEdit::textChanged, Work, Changed);
    for (auto* Grid : Work->findChildren<QTableWidget*>())
        QObject::connect(Grid, &QTableWidget::itemChanged, Work, Changed);
    for (auto* Tree : Work->findChildren<QTreeWidget*>()) {
        QObject::connect(Tree, &QTreeWidget::currentItemChanged, Work, Changed);
        QObject::connect(Tree, &QTreeWidget::itemChanged, Work, Changed);
    }
    for (auto* List : Work->findChildren<QListWidget*>()) {
        QObject::connect(List, &QListWidget::currentRowChanged, Work, Changed);
        QObject::connect(List, &QListWidget::itemChanged, Work, Changed);
    }
}

void TConvertWizard::ConnectPages() {
    for (size_t Index = 0; Index < Pages.size(); ++Index) {
        TWizardDlg& Page = *Pages[Index];
        WatchSettings(Page);
        Page.OnNext = [this](TWizardDlg& Sender) { PageNext(Sender); };
        Page.OnBack = [this](TWizardDlg& Sender) { PageBack(Sender); };
        Page.OnClose = [this](TWizardDlg& Sender) { PageClose(Sender); };
        Page.Session = Session.get();
        Page.SetSteps(StepNames, static_cast<int>(Index));
        FFlow.AddStep(&Page);
    }
}

TWizardDlg* TConvertWizard::CurrentPage() const {
    const int Index = FFlow.Current();
    return Index < 0 ? nullptr : Pages[static_cast<size_t>(Index)].get();
}

void TConvertWizard::PageNext(TWizardDlg& Sender) {
    FFlow.Next(Sender);
}

void TConvertWizard::PageBack(TWizardDlg& Sender) {
    FFlow.Back(Sender);
}

void TConvertWizard::PageClose(TWizardDlg&) {
    FFlow.Close();
}

void TConvertWizard::Run(bool FromSessionFile) {
    FromSession = FromSessionFile;
    FFlow.Start(FromSessionFile);
    // Centred on the window it was opened from, and kept on that window's screen.
    if (QWidget* Over = QApplication::activeWindow(); Over && Over != Window.get()) {
        QRect Frame(QPoint(0, 0), Window->size());
        Frame.moveCenter(Over->frameGeometry().center());
        if (const QScreen* Screen = Over->screen()) {
            const QRect Room = Screen->availableGeometry();
            Frame.moveLeft(std::clamp(Frame.left(), Room.left(),
                                      std::max(Room.left(), Room.right() - Frame.width())));
            Frame.moveTop(std::clamp(Frame.top(), Room.top(),
                                     std::max(Room.top(), Room.bottom() - Frame.height())));
        }
        Window->move(Frame.topLeft());
    }
    RunningWizards().push_back(this);
    struct TUnregister {
        TConvertWizard* Wizard;
        ~TUnregister() { std::erase(RunningWizards(), Wizard); }
    } Unregister{this};
    GetPrompt().ExecDialog(*Window);
    // A window ended by the toolkit (the scripted prompt, for one) still ends the protocol. The
    // window is gone: no page is on screen to ask about saving and stay open.
    if (FFlow.IsRunning()) {
        if (TWizardDlg* Page = CurrentPage())
            Page->Current = false;
        FFlow.Close();
    }
}

bool TConvertWizard::CloseRunningWizards() {
    // A copy: a wizard that ends leaves the list once its window's loop has returned.
    const std::vector<TConvertWizard*> Running = RunningWizards();
    for (auto Wizard = Running.rbegin(); Wizard != Running.rend(); ++Wizard) {
        (*Wizard)->Window->close();
        if ((*Wizard)->FFlow.IsRunning())
            return false;
    }
    return true;
}

void TConvertWizard::Execute() {
    Run(false);
}

std::string TConvertWizard::CommandLineRefusal(const std::string& FileName) const {
    const bool IsQuery = dynamic_cast<const TQuerySourceOptions*>(
                             &Session->GetSourceSetOptions().GetSourceOptions()) != nullptr;
    std::optional<TSourceOptions::TOpeningHold> Hold;
    if (IsQuery)
        Hold.emplace();
    // Read as the command line reads it, and as the window does (which lets a table or file that
    // is not there pass, for the user to mend on its page).
    const auto Refusal = [&](bool Windowed) {
        const bool Was = IsWindowedRun();
        SetWindowedRun(Windowed);
        std::string Error;
        try {
            Error = Factory.NewSession(FileName)->Validate();
        } catch (const std::exception& Refused) {
            Error = Refused.what();
        }
        SetWindowedRun(Was);
        return Error;
    };
    static const std::string KeysWords = "Invalid setting in session file ";
    // The command line's reading fetches a web source anew: the window's own reading, which
    // reuses the local copy, judges such a task's keys, so opening it fetches nothing more.
    // A run going on in another wizard reads the windowed flag too: it is not switched under it,
    // and the window's own reading judges the keys meanwhile.
    const bool AnyRunning =
        std::any_of(RunningWizards().begin(), RunningWizards().end(),
                    [](const TConvertWizard* Wizard) { return Wizard->FFlow.IsRunning(); });
    if (const std::string Section = TConvertTypeOptions::GetSessionSection(FileName);
        AnyRunning ||
        (!Section.empty() && !IniFile(FileName).ReadString(Section, "SourceUrl", "").empty())) {
        const std::string Windowed = Refusal(true);
        return Windowed.starts_with(KeysWords) ? Windowed : std::string();
    }
    const std::string ByKeys = Refusal(false);
    if (!ByKeys.starts_with(KeysWords))
        return "";
    return Refusal(true).empty() ? std::string() : ByKeys;
}

void TConvertWizard::ExecuteSessionFile(const std::string& FileName) {
    TLog::GetLogger().Debug("Load session file: " + FileName);
    // A task the command line refuses by its keys is refused here too, in the same words: a key
    // left out takes the same default in both or is refused in both. The check is the command
    // line's own, made on a copy read from the same file as KestrovaCmd reads it: the check
    // selects each item as a run would, which fills the destination's field list, and the task
    // the window shows and saves stays as read. A source or table that is not there is no fault
    // of the keys: the window opens such a task for the user to mend. A query is not run for the
    // copy (it may write; the window runs it once as it opens).
    if (const std::string Refusal = CommandLineRefusal(FileName); !Refusal.empty())
        throw EKestrova(Refusal);
    Session->LoadFromFile(FileName);
    Run(true);
}

T1To1Wizard::T1To1Wizard(TConvertTypeOptions& Options) : TConvertWizard(Options) {
    Build();
}

bool T1To1Wizard::IsUrl() const {
    return ConvertTypeOptions.SourceStoreType == "Url";
}

void T1To1Wizard::AddStepNames() {
    if (IsUrl())
        StepNames = {"Open Url", "Config Source"};
    else
        StepNames = {"Open Source"};
    StepNames.insert(StepNames.end(), {"Set Target", "Summary", "Convert Data"});
}

void T1To1Wizard::CreatePages() {
    if (IsUrl()) {
        auto Url = std::make_unique<TOpenUrlDlg>();
        Url->SourceType = ConvertTypeOptions.SourceType;
        Url->HideBackButton();
        OpenUrlDlg = Url.get();
        AddPage(std::move(Url));
    }
    OpenSourceDlg = AddPage(Factory.NewOpenSourceDlg(ConvertTypeOptions));
    if (!IsUrl())
        OpenSourceDlg->HideBackButton();
    SetTargetDlg = AddPage(Factory.NewSetTargetDlg(ConvertTypeOptions));
    SummaryDlg = AddPage(Factory.NewSummaryDlg(ConvertTypeOptions));
    OutputDlg = AddPage(Factory.NewOutputDlg(ConvertTypeOptions));
}

void TSetWizard::AddSetStepNames(const std::vector<std::string>& TargetSteps) {
    // Decided afresh here and in CreateSourcePages, so steps and pages always agree.
    HasConfigSource = HasConfigSourcePage(ConvertTypeOptions);
    StepNames = {"Open Source Set"};
    if (HasConfigSource)
        StepNames.push_back("Config Source");
    StepNames.insert(StepNames.end(), TargetSteps.begin(), TargetSteps.end());
    StepNames.insert(StepNames.end(), {"Summary", "Convert Data"});
}

void TSetWizard::CreateSourcePages() {
    HasConfigSource = HasConfigSourcePage(ConvertTypeOptions);
    SourceSetDlg = AddPage(Factory.NewSourceSetDlg(ConvertTypeOptions));
    SourceSetDlg->HideBackButton();
    if (HasConfigSource)
        OpenSourceDlg = AddPage(Factory.NewOpenSourceDlg(ConvertTypeOptions));
}

void TSetWizard::CreateLastPages() {
    SummaryDlg = AddPage(Factory.NewSummaryDlg(ConvertTypeOptions));
    OutputDlg = AddPage(Factory.NewOutputDlg(ConvertTypeOptions));
}

TNTo1Wizard::TNTo1Wizard(TConvertTypeOptions& Options) : TSetWizard(Options) {
    Build();
}

void TNTo1Wizard::AddStepNames() {
    AddSetStepNames({"Set Target"});
}

void TNTo1Wizard::CreatePages() {
    CreateSourcePages();
    SetTargetDlg = AddPage(Factory.NewSetTargetDlg(ConvertTypeOptions));
    CreateLastPages();
}

TNToNWizard::TNToNWizard(TConvertTypeOptions& Options) : TSetWizard(Options) {
    Build();
}

void TNToNWizard::AddStepNames() {
    AddSetStepNames({"Set Target Set", "Map Items"});
}

void TNToNWizard::CreatePages() {
    CreateSourcePages();
    DestSetDlg = AddPage(Factory.NewDestSetDlg(ConvertTypeOptions));
    ItemMapDlg = AddPage(Factory.NewItemMapDlg(ConvertTypeOptions));
    CreateLastPages();
}

void RegisterWizardPageMakers(TConvertSessionObjectFactory& Factory) {
    TFactoryRegistry<TUIPart>& Makers = Factory.UIPartMakers();
    if (Makers.IsRegistered("TOpenTxtDlg"))
        return;
    Makers.Register("TOpenTxtDlg", [](const TFactoryMakeArgs& Args) -> std::unique_ptr<TUIPart> {
        auto Page = std::make_unique<TOpenTxtDlg>();
        Page->SetFileType(Args.Setting);
        return Page;
    });
    Makers.Register("TSetTableDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSetTableDlg>();
    });
    Makers.Register("TPreviewSummaryDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TPreviewSummaryDlg>();
    });
    Makers.Register("TSimpleSummaryDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSimpleSummaryDlg>();
    });
    Makers.Register("TOutputDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOutputDlg>();
    });
    Makers.Register("TOutputAllDlg", [](const TFactoryMakeArgs& Args) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOutputAllDlg>(Args.Options ? *Args.Options
                                                            : *CurrentConvertTypeOptions);
    });
    Makers.Register("TFileDestDataViewer", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TFileDestDataViewer>();
    });
    Makers.Register("TTableDestDataViewer",
                    [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
                        return std::make_unique<TTableDestDataViewer>();
                    });
    Makers.Register("TSelectSourceDBSchemaDlg",
                    [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
                        return std::make_unique<TSelectSourceDBSchemaDlg>();
                    });
    Makers.Register("TOpenFolderDlg", [](const TFactoryMakeArgs& Args) -> std::unique_ptr<TUIPart> {
        auto Page = std::make_unique<TOpenFolderDlg>();
        Page->SetFileFilter(Args.Setting);
        return Page;
    });
    Makers.Register("TSaveTxtSetDlg", [](const TFactoryMakeArgs& Args) -> std::unique_ptr<TUIPart> {
        auto Page = std::make_unique<TSaveTxtSetDlg>();
        Page->SetFileType(Args.Setting);
        return Page;
    });
    Makers.Register("TSaveExcelSetDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveExcelSetDlg>();
    });
    Makers.Register("TSaveXmlSetDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveXmlSetDlg>();
    });
    Makers.Register("TSaveJsonSetDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveJsonSetDlg>();
    });
    Makers.Register("TSaveFileSetDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveFileSetDlg>();
    });
    Makers.Register("TSaveSqlSetDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveSqlSetDlg>();
    });
    Makers.Register("TItemMapDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TItemMapDlg>();
    });
    Makers.Register("TOpenExcelDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOpenExcelDlg>();
    });
    Makers.Register("TOpenRdfDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOpenRdfDlg>();
    });
    Makers.Register("TOpenTableDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOpenTableDlg>();
    });
    Makers.Register("TOpenQueryDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOpenQueryDlg>();
    });
    Makers.Register("TOpenXmlDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOpenXmlDlg>();
    });
    Makers.Register("TOpenJsonDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TOpenJsonDlg>();
    });
    Makers.Register("TSaveTxtDlg", [](const TFactoryMakeArgs& Args) -> std::unique_ptr<TUIPart> {
        auto Page = std::make_unique<TSaveTxtDlg>();
        Page->SetFileType(Args.Setting);
        return Page;
    });
    Makers.Register("TSaveExcelDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveExcelDlg>();
    });
    Makers.Register("TSaveXmlDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveXmlDlg>();
    });
    Makers.Register("TSaveJsonDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveJsonDlg>();
    });
    Makers.Register("TSaveHtmlDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveHtmlDlg>();
    });
    Makers.Register("TSaveSqlDlg", [](const TFactoryMakeArgs&) -> std::unique_ptr<TUIPart> {
        return std::make_unique<TSaveSqlDlg>();
    });
}
