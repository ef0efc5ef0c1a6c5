// The first page of a many-file task: folder, mask, sub-folders, file-name column, moving.
#include "ui/pages/source/UOpenFolderDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/UFolderScanner.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// Builds the folder page's controls and carries the folder choice between them and the session's
// options. LoadPage looks up the two option objects and must run before SavePage, which writes
// through the pointers it stored. The scanner is shared by the preview, by the loading of a stored
// task and by CheckInput. CheckInput scans again when the last scan found nothing or no longer
// fits the controls, so a page that passes has found at least one file.
TOpenFolderDlg::TOpenFolderDlg(QWidget* Parent)
    : TWizardDlg("OpenFolderDlg", Parent), FScanner(std::make_unique<TFolderScanner>()) {
    auto* Work = WorkLayout();
    auto* Grid = new QGridLayout;
    Work->addLayout(Grid);

    lbl1 = new QLabel("Data Folder", pnlWork);
    lbl1->setObjectName("lbl1");
    Grid->addWidget(lbl1, 0, 0);
    Grid->addLayout(
        NewBrowseRow(pnlWork, "edtDataFolder", "btnDataFolder", edtDataFolder, btnDataFolder), 0, 1,
        1, 2);

    lbl5 = new QLabel("Filter", pnlWork);
    lbl5->setObjectName("lbl5");
    cbbFilter = new QComboBox(pnlWork);
    cbbFilter->setObjectName("cbbFilter");
    KeepTypedText(*cbbFilter);
    cbbFilter->addItems({"*.*", "*.txt", "*.csv", "*.tsv", "*.dat"});
    cbbFilter->setCurrentIndex(0);
    chkRecursive = new QCheckBox("Recursive Folders", pnlWork);
    chkRecursive->setObjectName("chkRecursive");
    Grid->addWidget(lbl5, 1, 0);
    Grid->addWidget(cbbFilter, 1, 1);
    Grid->addWidget(chkRecursive, 1, 2);

    btnPreview = new QPushButton("Preview", pnlWork);
    btnPreview->setObjectName("btnPreview");
    Grid->addWidget(btnPreview, 2, 1, Qt::AlignLeft);
    lblFileCount = new QLabel("Files:", pnlWork);
    lblFileCount->setObjectName("lblFileCount");
    lblFirstFile = new QLabel("First File:", pnlWork);
    lblFirstFile->setObjectName("lblFirstFile");
    lblFirstFile->setWordWrap(true);
    Grid->addWidget(lblFileCount, 3, 1, 1, 2);
    Grid->addWidget(lblFirstFile, 4, 1, 1, 2);

    chkFileNameAsColumn = new QCheckBox("FileName As Column", pnlWork);
    chkFileNameAsColumn->setObjectName("chkFileNameAsColumn");
    chkWithoutExt = new QCheckBox("Without File Ext", pnlWork);
    chkWithoutExt->setObjectName("chkWithoutExt");
    // Starts disabled to match the unchecked box beside it; from then on chkFileNameAsColumnChange
    // keeps the two in step.
    chkWithoutExt->setEnabled(false);
    Grid->addWidget(chkFileNameAsColumn, 5, 1);
    Grid->addWidget(chkWithoutExt, 5, 2);

    chkMoveFiles = new QCheckBox("After Converting, move successful files", pnlWork);
    chkMoveFiles->setObjectName("chkMoveFiles");
    Grid->addWidget(chkMoveFiles, 6, 1, 1, 2);
    lblMoveToFolder = new QLabel("To Folder", pnlWork);
    lblMoveToFolder->setObjectName("lblMoveToFolder");
    Grid->addWidget(lblMoveToFolder, 7, 0);
    Grid->addLayout(NewBrowseRow(pnlWork, "edtMoveToFolder", "btnMoveToFolder", edtMoveToFolder,
                                 btnMoveToFolder),
                    7, 1, 1, 2);
    // The toggled signal comes with a change of the check box, not with its first state, so the
    // disabled state that goes with an unchecked box is set by hand here.
    edtMoveToFolder->setEnabled(false);
    btnMoveToFolder->setEnabled(false);
    Grid->setColumnStretch(1, 1);
    Work->addStretch(1);

    connect(btnDataFolder, &QToolButton::clicked, this,
            Guarded([this] { ChooseFolder(*edtDataFolder); }));
    connect(btnMoveToFolder, &QToolButton::clicked, this,
            Guarded([this] { ChooseFolder(*edtMoveToFolder); }));
    connect(btnPreview, &QPushButton::clicked, this, Guarded([this] { btnPreviewClick(); }));
    connect(chkFileNameAsColumn, &QCheckBox::toggled, this,
            Guarded([this] { chkFileNameAsColumnChange(); }));
    connect(chkMoveFiles, &QCheckBox::toggled, this, Guarded([this] { chkMoveFilesChange(); }));
}

TOpenFolderDlg::~TOpenFolderDlg() = default;

// Empty parts of the list are dropped: "*.txt;;*.csv" gives two entries, with "*.txt" shown.
void TOpenFolderDlg::SetFileFilter(const std::string& List) {
    cbbFilter->clear();
    for (const QString& Mask : QString::fromStdString(List).split(';', Qt::SkipEmptyParts))
        cbbFilter->addItem(Mask);
    // A list without a mask leaves the box without entries, and there is then no first item to
    // show.
    if (cbbFilter->count() > 0) {
        cbbFilter->setCurrentIndex(0);
        cbbFilter->setCurrentText(cbbFilter->itemText(0));
    }
}

std::string TOpenFolderDlg::DataFolder() const {
    return edtDataFolder->text().toStdString();
}

std::string TOpenFolderDlg::MoveToFolder() const {
    return edtMoveToFolder->text().toStdString();
}

std::string TOpenFolderDlg::Filter() const {
    return cbbFilter->currentText().toStdString();
}

void TOpenFolderDlg::ChooseFolder(QLineEdit& Edit) {
    const QString Chosen =
        QFileDialog::getExistingDirectory(this, QString(), Edit.text(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and the folder already in the field is kept.
    if (!Chosen.isEmpty())
        Edit.setText(Chosen);
}

// Disabling the box does not uncheck it: SavePage still stores its check mark while the file-name
// column is off.
void TOpenFolderDlg::chkFileNameAsColumnChange() {
    chkWithoutExt->setEnabled(chkFileNameAsColumn->isChecked());
}

// The folder text stays in the field while moving is off, and SavePage stores it along with the
// unchecked flag.
void TOpenFolderDlg::chkMoveFilesChange() {
    const bool Move = chkMoveFiles->isChecked();
    edtMoveToFolder->setEnabled(Move);
    btnMoveToFolder->setEnabled(Move);
}

void TOpenFolderDlg::LoadPage() {
    // A pointer cast gives null for another kind of set, so both lookups can fail quietly and are
    // judged together below.
    auto* SetOptions = dynamic_cast<TNItemSourceSetOptions*>(&Session->GetSourceSetOptions());
    FChoice =
        SetOptions ? dynamic_cast<TFolderChoiceOptions*>(&SetOptions->GetChoiceOptions()) : nullptr;
    FSourceOptions =
        dynamic_cast<TFileSourceOptions*>(&Session->GetSourceSetOptions().GetSourceOptions());
    if (!FChoice || !FSourceOptions)
        throw EKestrova("The source of this task is no folder of files.");
    // A new task keeps the constructor's defaults, but the option pointers are already set by now,
    // as SavePage needs them.
    if (!FromSession)
        return;
    edtDataFolder->setText(QString::fromStdString(FChoice->DataFolder));
    cbbFilter->setCurrentText(QString::fromStdString(FChoice->Filter));
    chkRecursive->setChecked(FChoice->Recursive);
    chkFileNameAsColumn->setChecked(FChoice->FileNameAsColumn);
    chkWithoutExt->setChecked(FChoice->WithoutFileExt);
    chkMoveFiles->setChecked(FChoice->MoveFiles);
    edtMoveToFolder->setText(QString::fromStdString(FChoice->MoveToFolder));
    // setChecked emits toggled when the state really changes. A stored value equal to the one
    // shown runs no handler, so the dependent controls are brought in line explicitly.
    chkFileNameAsColumnChange();
    chkMoveFilesChange();
    ShowFolderFiles();
}

void TOpenFolderDlg::ScanFolder() {
    TBusyCursor Busy;
    FScanner->Clear();
    // The folder is given with its trailing delimiter, and ScanMatchesControls compares in the
    // same form, so typing or leaving out that delimiter does not count as another folder.
    FScanner->SetFolder(IncludeTrailingPathDelimiter(DataFolder()));
    FScanner->SetFileMask(Filter());
    FScanner->SetIncludeSubFolders(chkRecursive->isChecked());
    FScanner->Scan();
    // Until a first scan has returned, ScanMatchesControls answers false, whatever settings the
    // scanner starts with.
    FScanned = true;
}

// A difference in any of the three settings makes the result stale; the price of a false answer is
// one more scan in CheckInput.
bool TOpenFolderDlg::ScanMatchesControls() const {
    return FScanned && FScanner->Folder() == IncludeTrailingPathDelimiter(DataFolder()) &&
           FScanner->FileMask() == Filter() &&
           FScanner->IncludeSubFolders() == chkRecursive->isChecked();
}

void TOpenFolderDlg::btnPreviewClick() {
    ShowFolderFiles();
}

void TOpenFolderDlg::ShowFolderFiles() {
    const std::string Folder = DataFolder();
    if (!DirectoryExists(Folder)) {
        GetPrompt().ShowMessage("Folder " + Folder + " not exits.");
        return;
    }
    // Scans even when the settings are unchanged, so that Preview picks up files added or removed
    // since the last scan.
    ScanFolder();
    lblFileCount->setText(
        QString::fromStdString("Files : " + std::to_string(FScanner->FileCount())));
    lblFirstFile->setText(QString::fromStdString("First File : " + FScanner->FirstFile()));
    if (FScanner->FileCount() == 0)
        GetPrompt().ShowMessage("No " + Filter() + " file in this folder.");
}

// The tests run from the cheap ones to the scan, and the first that fails tells the user and keeps
// the page from being accepted.
bool TOpenFolderDlg::CheckInput() {
    const std::string Folder = DataFolder();
    if (Folder.empty()) {
        GetPrompt().ShowMessage("Please select data folder.");
        SafeSetFocus(edtDataFolder);
        return false;
    }
    if (!DirectoryExists(Folder)) {
        GetPrompt().ShowMessage("Folder " + Folder + " not exits.");
        return false;
    }
    // The target folder matters when files are to be moved; otherwise an empty or missing one does
    // not hold the user up.
    if (chkMoveFiles->isChecked()) {
        const std::string MoveTo = MoveToFolder();
        // The tests below form one chain, so the user sees a single message: an empty name is
        // reported before a missing folder, and that before a folder equal to the source.
        std::string Problem;
        if (MoveTo.empty())
            Problem = "Please select Move To Folder.";
        else if (!DirectoryExists(MoveTo))
            Problem = "The Move To Folder \"" + MoveTo + "\" not exists.";
        else if (MoveTo == Folder)
            Problem = "The Move To Folder can not same to Data Folder.";
        if (!Problem.empty()) {
            GetPrompt().ShowMessage(Problem);
            SafeSetFocus(edtMoveToFolder);
            return false;
        }
    }
    // A preview made before the folder, mask or recursion changed says nothing about the files
    // the task will read.
    if (FScanner->FileCount() == 0 || !ScanMatchesControls())
        ScanFolder();
    // The count now belongs to the settings shown. An empty result was scanned again even with
    // matching settings, so files added after an empty preview are found.
    if (FScanner->FileCount() == 0) {
        GetPrompt().ShowMessage("No " + Filter() + " files in " + Folder);
        SafeSetFocus(edtDataFolder);
        return false;
    }
    return true;
}

void TOpenFolderDlg::SavePage() {
    FChoice->DataFolder = DataFolder();
    FChoice->Filter = Filter();
    FChoice->Recursive = chkRecursive->isChecked();
    FChoice->FileNameAsColumn = chkFileNameAsColumn->isChecked();
    FChoice->WithoutFileExt = chkWithoutExt->isChecked();
    FChoice->MoveFiles = chkMoveFiles->isChecked();
    FChoice->MoveToFolder = MoveToFolder();
    // Runs once all the fields are written and before GetFirstItem is asked, so the first item
    // comes from the new settings.
    FChoice->AfterLoad();
    // The file source holds its own copy of the two file-name settings, which has to agree with
    // the folder choice.
    FSourceOptions->FileNameAsColumn = FChoice->FileNameAsColumn;
    FSourceOptions->FileNameWithoutExt = FChoice->WithoutFileExt;
    // The source options take a single file name, and the first item of the choice supplies it.
    FSourceOptions->SetFileName(FChoice->GetFirstItem());
}
