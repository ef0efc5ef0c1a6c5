// The first page of a one-item wizard whose source is a web address.
#include "ui/pages/source/UOpenUrlDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UGUIProgressMonitor.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/UFileDownloader.h"
#include "files/base/UTxtFileUtils.h"
#include "files/sheet/UExcelWriter.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/USysInfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

/// Passes the downloader's reports to the page's progress monitor.
class TOpenUrlDlg::TListener : public TDownloadListener {
public:
    // Keeps only a reference, so the monitor must outlive this listener. The page's destructor
    // relies on the same order.
    explicit TListener(TGUIProgressMonitor& Monitor) : FMonitor(Monitor) {}
    void Reset() override {
        // Each download counts its own time.
        FMonitor.StartTick = ProgressTickCount();
        FMonitor.Clear();
        // Nor the total of the download before: this one's comes with its first count.
        FMonitor.SetTotal(0);
    }
    void SetTotal(int64_t Total) override { FMonitor.SetTotal(Total); }
    void Progress(int64_t Position) override { FMonitor.Progress(Position); }
    void SetPosition(int64_t Position) override {
        // The counts line ends on what arrived, whatever the client reported last.
        FMonitor.Progress(Position);
        FMonitor.Finish(Position);
    }
    void SetMessage(const std::string& Text) override { FMonitor.ShowMessage(Text); }

private:
    TGUIProgressMonitor& FMonitor;
};

// Works from the end of the address: the text after the last slash, cut at the first "?", then
// split into name and extension. With the kind "Txt", an address ending in "/files/data.csv?x=1"
// gives "data.csv?x=1", then "data.csv", and finally "data.txt". The result always holds a dot
// before its extension, which btnSaveToFileNameClick relies on.
std::string ProposedDownloadName(const std::string& Url, const std::string& SourceType) {
    const size_t Slash = Url.rfind('/');
    std::string Name = Slash == std::string::npos ? Url : Url.substr(Slash + 1);
    const size_t Query = Name.find('?');
    if (Query != std::string::npos)
        Name = Name.substr(0, Query);
    // Nothing is left when the address is empty or ends in a slash, or when "?" follows the last
    // slash directly. An empty address with the kind "Txt" thus proposes "a.txt".
    if (Name.empty())
        Name = "a";
    // The address's own extension, dot included, in lower case. Only the workbook test below uses
    // it; the other kinds drop it.
    std::string Own = ExtractFileExt(Name);
    std::transform(Own.begin(), Own.end(), Own.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    Name = ExtractFileNameNoExt(Name);
    std::string Ext = SourceType;
    // A workbook keeps its own kind: an XLSX package saved as ".xls" would be taken for the older
    // format.
    if (SourceType == "Excel")
        Ext = TExcelWriter::IsExcelFileName("a" + Own) ? Own.substr(1) : "xls";
    std::transform(Ext.begin(), Ext.end(), Ext.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Name + "." + Ext;
}

// Builds the controls, then the chain a download reports through: the downloader calls the
// listener, the listener passes the call to the monitor, and the monitor is bound to the bar and
// the three labels. The user's address gives a proposed file name, Download fetches into that
// file, and CheckDownloaded lets Next pass once the bar is full.
TOpenUrlDlg::TOpenUrlDlg(QWidget* Parent) : TWizardDlg("OpenUrlDlg", Parent) {
    auto* Grid = new QGridLayout;
    WorkLayout()->addLayout(Grid);
    edtUrl = new QLineEdit(pnlWork);
    edtUrl->setObjectName("edtUrl");
    // Makes the box and the button as well as the row: both members are set here and must not be
    // used before this call.
    auto* SaveToRow = NewBrowseRow(pnlWork, "edtSaveToFileName", "btnSaveToFileName",
                                   edtSaveToFileName, btnSaveToFileName);
    btnSaveToFileName->setToolTip("Choose the file the download is saved to");
    btnSaveFile = new QPushButton("Save File", pnlWork);
    btnSaveFile->setObjectName("btnSaveFile");
    btnStopSave = new QPushButton("Stop", pnlWork);
    btnStopSave->setObjectName("btnStopSave");
    btnStopSave->setToolTip("Stop Save");
    // Stop is enabled only while Download runs.
    btnStopSave->setEnabled(false);
    pgSaveFile = new QProgressBar(pnlWork);
    pgSaveFile->setObjectName("pgSaveFile");
    lblPercent = NewLabel("lblPercent");
    lblMessage = NewLabel("lblMessage", 40);
    lblNotify = NewLabel("lblNotify", 40);
    auto* Url = new QLabel("Url:", pnlWork);
    Url->setObjectName("lblUrl");
    auto* SaveTo = new QLabel("Save To: ", pnlWork);
    SaveTo->setObjectName("lblSaveTo");
    Grid->addWidget(Url, 0, 0);
    Grid->addWidget(edtUrl, 0, 1, 1, 2);
    Grid->addWidget(SaveTo, 1, 0);
    Grid->addLayout(SaveToRow, 1, 1, 1, 2);
    // The bars and labels that span the rows would widen the label column too; only the
    // value columns take the room.
    Grid->setColumnStretch(1, 1);
    Grid->setColumnStretch(2, 1);
    Grid->addWidget(btnSaveFile, 2, 1);
    Grid->addWidget(btnStopSave, 2, 2);
    Grid->addWidget(pgSaveFile, 3, 0, 1, 3);
    Grid->addWidget(lblPercent, 4, 0, 1, 3);
    Grid->addWidget(lblMessage, 5, 0, 1, 3);
    Grid->addWidget(lblNotify, 6, 0, 1, 3);
    WorkLayout()->addStretch(1);

    // The order matters: the listener takes a reference to the monitor, and the downloader gets a
    // bare pointer to the listener while the page keeps ownership of both.
    ProgressMonitor = std::make_unique<TGUIProgressMonitor>();
    ProgressMonitor->Bind(pgSaveFile, lblMessage, lblNotify, lblPercent);
    ProgressMonitor->UnitText = "bytes";
    Listener = std::make_unique<TListener>(*ProgressMonitor);
    Downloader = std::make_unique<TFileDownloader>();
    Downloader->SetListener(Listener.get());

    // textEdited comes only from the user's typing, not from setText, so LoadPage has to call
    // edtUrlChange itself.
    connect(edtUrl, &QLineEdit::textEdited, this, Guarded([this] { edtUrlChange(); }));
    connect(btnSaveFile, &QPushButton::clicked, this, Guarded([this] { btnSaveFileClick(); }));
    connect(btnStopSave, &QPushButton::clicked, this, Guarded([this] { btnStopSaveClick(); }));
    connect(btnSaveToFileName, &QToolButton::clicked, this,
            Guarded([this] { btnSaveToFileNameClick(); }));
}

// Takes the dialog's filter from the extension ProposedDownloadName would give the present
// address, so the dialog and the proposal agree on the kind of file.
void TOpenUrlDlg::btnSaveToFileNameClick() {
    std::string Ext = ProposedDownloadName(edtUrl->text().toStdString(), SourceType);
    // Leaves what follows the last dot, so "data.txt" becomes "txt" and the filter below starts
    // with "TXT files (*.txt)|*.txt".
    Ext.erase(0, Ext.rfind('.') + 1);
    TFileQuestion Question;
    Question.Caption = "Save To";
    Question.Filter = QString::fromStdString(Ext).toUpper().toStdString() + " files (*." + Ext +
                      ")|*." + Ext + "|All files (*.*)|*.*";
    Question.DefaultExt = Ext;
    const std::string Current = edtSaveToFileName->text().toStdString();
    // An empty box starts the dialog in the product's data folder. A bare file name has no parent
    // path, so the initial folder is then left empty.
    Question.InitialFolder = Current.empty()
                                 ? ProductDataFolder("Kestrova")
                                 : std::filesystem::path(Current).parent_path().string();
    const std::string Chosen = AskSaveFileName(Question);
    // An empty answer leaves the name in the box as it was.
    if (!Chosen.empty())
        edtSaveToFileName->setText(QString::fromStdString(Chosen));
}

// Takes the chain down from its user to what it uses, so that no part is left pointing at one
// already gone. The bar and labels still exist here, because the base class deletes child widgets
// later.
TOpenUrlDlg::~TOpenUrlDlg() {
    Downloader.reset();
    Listener.reset();
    ProgressMonitor.reset();
}

// Puts a new proposal in the save box at each edit of the address, replacing the name there, even
// one picked in the dialog. Folder and name are simply joined, so the folder has to end in a
// separator.
void TOpenUrlDlg::edtUrlChange() {
    edtSaveToFileName->setText(
        QString::fromStdString(ProductDataFolder("Kestrova") +
                               ProposedDownloadName(edtUrl->text().toStdString(), SourceType)));
}

// Stops at the first empty box, so the user sees one message and the focus is on the box it speaks
// of. Text of blanks alone counts as empty.
bool TOpenUrlDlg::CheckUrlInput() {
    if (edtUrl->text().trimmed().isEmpty()) {
        GetPrompt().ShowMessage("Please enter URL.");
        SafeSetFocus(edtUrl);
        return false;
    }
    if (edtSaveToFileName->text().trimmed().isEmpty()) {
        GetPrompt().ShowMessage("Please enter \"Save To\" filename.");
        SafeSetFocus(edtSaveToFileName);
        return false;
    }
    return true;
}

bool TOpenUrlDlg::CheckInput() {
    return CheckDownloaded();
}

// Tests from the cheapest to the most telling: the boxes, the file on disk, then the progress bar.
// A file left from an earlier download passes the second test but not the third.
bool TOpenUrlDlg::CheckDownloaded() {
    if (!CheckUrlInput())
        return false;
    const std::string Name = edtSaveToFileName->text().toStdString();
    if (!FileExists(Name)) {
        // Next comes before the download more often than a file goes missing after it.
        GetPrompt().ShowMessage("The file " + Name +
                                " is not downloaded yet. Please click \"Save File\" to download "
                                "it first.");
        SafeSetFocus(edtSaveToFileName);
        return false;
    }
    // The bar is the page's only record of completion. A value of 40 with a maximum of 100 is
    // refused by the first test; 0 of 0 would pass it, so a maximum of zero or less is refused
    // separately.
    if (pgSaveFile->value() < pgSaveFile->maximum() || pgSaveFile->maximum() <= 0) {
        GetPrompt().ShowMessage("Download not complete, please try again.");
        SafeSetFocus(edtSaveToFileName);
        return false;
    }
    return true;
}

void TOpenUrlDlg::btnSaveFileClick() {
    if (CheckUrlInput())
        Download();
}

// Only asks the downloader to stop. The buttons and the cursor come back when the call in Download
// ends.
void TOpenUrlDlg::btnStopSaveClick() {
    Downloader->Stop();
}

void TOpenUrlDlg::Download() {
    btnSaveFile->setEnabled(false);
    btnStopSave->setEnabled(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Undoes the three changes above on every way out of the function. Override cursors are
    // stacked in Qt, so each one set needs exactly one restore, or the wait cursor would stay.
    struct TRestore {
        TOpenUrlDlg* Page;
        ~TRestore() {
            Page->btnSaveFile->setEnabled(true);
            Page->btnStopSave->setEnabled(false);
            QApplication::restoreOverrideCursor();
        }
    } Restore{this};
    try {
        Downloader->Download(edtUrl->text().toStdString(), edtSaveToFileName->text().toStdString());
    } catch (const std::exception& Error) {
        // The failure stays on the page, and the bar shows the download as incomplete.
        ProgressMonitor->ShowMessage(Error.what());
        pgSaveFile->setValue(pgSaveFile->minimum());
    }
}

// Finds the options on each call, even when the controls are not to be filled, because SavePage
// writes through this pointer without testing it.
void TOpenUrlDlg::LoadPage() {
    SourceOptions =
        dynamic_cast<TFileSourceOptions*>(&Session->GetSourceSetOptions().GetSourceOptions());
    if (!SourceOptions)
        throw EKestrova("The source of this task is no file.");
    if (!FromSession)
        return;
    edtUrl->setText(QString::fromStdString(SourceOptions->SourceUrl));
    // Proposes a name first; a stored address then brings back the stored file name over it. In
    // the other order the proposal would replace the user's own choice.
    edtUrlChange();
    if (!SourceOptions->SourceUrl.empty())
        edtSaveToFileName->setText(QString::fromStdString(SourceOptions->GetFileName()));
}

void TOpenUrlDlg::SavePage() {
    SourceOptions->SourceUrl = edtUrl->text().toStdString();
    SourceOptions->SetFileName(edtSaveToFileName->text().toStdString());
}
