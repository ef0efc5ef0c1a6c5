// What the destination pages of a task that writes one file per source item share.
#include "ui/pages/dest/USaveSetDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/sets/UDestFolderOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/sets/UFolderContainOptions.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/base/UEncodingList.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/USysInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <filesystem>
#include <system_error>

// findText gives -1 for an unknown text, and that index clears the selection.
void SelectComboText(QComboBox& Box, const std::string& Text) {
    Box.setCurrentIndex(Box.findText(QString::fromStdString(Text)));
}

// Tries the name as given, then the display name of it as a key, then the result of
// EncodingNameToKey. If none is in the list, the box ends with no selection; unlike the page for a
// single file, nothing is added to the list.
void SelectEncodingText(QComboBox& Box, const std::string& Name) {
    int Index = Box.findText(QString::fromStdString(Name));
    if (Index < 0 && !Name.empty()) {
        // A key ("utf8", "CP1250") or an older name shows as the list's name of it.
        std::string Shown = EncodingDisplayName(Name);
        if (Shown.empty())
            Shown = EncodingNameToKey(Name);
        Index = Box.findText(QString::fromStdString(Shown));
    }
    Box.setCurrentIndex(Index);
}

TSaveSetDlg::TSaveSetDlg(const std::string& FormName, const char* FolderCaption,
                         const char* EncodingCaption, QWidget* Parent)
    : TWizardDlg(FormName, Parent) {
    auto* Work = WorkLayout();
    auto* Folder = new QHBoxLayout;
    Label3 = NewPageLabel(pnlWork, "Label3", FolderCaption);
    Folder->addWidget(Label3);
    Folder->addLayout(
        NewBrowseRow(pnlWork, "edtDataFolder", "btnDataFolder", edtDataFolder, btnDataFolder), 1);
    // LoadPage replaces this folder only for a task from a file, so a new task starts with it.
    // CheckInput creates this one folder when it is missing.
    edtDataFolder->setText(QString::fromStdString(TDestFolderOptions::DefaultDestFolder()));
    Work->addLayout(Folder);

    // The rows of the derived pages go into this grid, between the folder and the map, however
    // late they are added. The second column takes the spare width.
    FOwnLayout = new QGridLayout;
    FOwnLayout->setColumnStretch(1, 1);
    Work->addLayout(FOwnLayout);
    if (EncodingCaption) {
        lblEncoding = NewPageLabel(pnlWork, "lblEncoding", EncodingCaption);
        cbbEncoding = NewEncodingCombo(pnlWork);
        AddOwnRow(lblEncoding, cbbEncoding);
    }

    cbMapColumns = new QCheckBox("Map Columns For Similar Files", pnlWork);
    cbMapColumns->setObjectName("cbMapColumns");
    Work->addWidget(cbMapColumns);
    grdFields = new QTableWidget(0, 6, pnlWork);
    grdFields->setObjectName("grdFields");
    grdFields->setHorizontalHeaderLabels(
        {"Include", "Source Column", "Destination Column", "Date Format", "Is Numeric", "NullIf"});
    SetCheckColumn(*grdFields, colInclude);
    SetCheckColumn(*grdFields, colNumeric);
    grdFields->verticalHeader()->setDefaultSectionSize(16);
    Work->addWidget(grdFields, 1);
    Work->addLayout(NewSelectAllNoneRow(pnlWork, btnSelectAll, btnSelectNone));
    Work->addStretch(0);
    // The map starts out of sight, matching the unchecked box; from then on cbMapColumnsClick
    // keeps the three controls in step with it.
    grdFields->hide();
    btnSelectAll->hide();
    btnSelectNone->hide();

    // clicked is emitted for the user's clicks but not for setChecked, so LoadPage has to call the
    // handler itself.
    connect(cbMapColumns, &QCheckBox::clicked, this, Guarded([this] { cbMapColumnsClick(); }));
    connect(btnDataFolder, &QToolButton::clicked, this, Guarded([this] { btnDataFolderClick(); }));
    connect(btnSelectAll, &QPushButton::clicked, this,
            Guarded([this] { CheckAllGridRows(*grdFields, colInclude); }));
    connect(btnSelectNone, &QPushButton::clicked, this,
            Guarded([this] { UncheckAllGridRows(*grdFields, colInclude); }));
}

TSaveSetDlg::~TSaveSetDlg() = default;

// A row without a label leaves its first cell empty but still uses up a row, so controls stay
// aligned in the second column.
void TSaveSetDlg::AddOwnRow(QLabel* Label, QWidget* Control) {
    if (Label)
        FOwnLayout->addWidget(Label, FOwnRows, 0);
    FOwnLayout->addWidget(Control, FOwnRows, 1);
    ++FOwnRows;
}

void TSaveSetDlg::cbMapColumnsClick() {
    const bool Shown = cbMapColumns->isChecked();
    grdFields->setVisible(Shown);
    btnSelectAll->setVisible(Shown);
    btnSelectNone->setVisible(Shown);
}

// The dialog opens at the folder shown now. Cancelling, or accepting without a selection, leaves
// the edit unchanged.
void TSaveSetDlg::btnDataFolderClick() {
    QFileDialog Dialog(this, "Data Folder", edtDataFolder->text());
    Dialog.setObjectName("FolderDialog");
    Dialog.setFileMode(QFileDialog::Directory);
    Dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (GetPrompt().ExecDialog(Dialog) != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return;
    edtDataFolder->setText(Dialog.selectedFiles().front());
}

// Collects the session's objects that the other methods work on; the page does not own them. It
// must run before anything reads or stores the task's settings.
void TSaveSetDlg::TakeOptions() {
    FSourceOptions = &Session->GetSourceSetOptions().GetSourceOptions();
    auto* DestSet = dynamic_cast<TNItemDestSetOptions*>(&Session->GetDestSetOptions());
    if (!DestSet)
        throw EKestrova("The destination of this task is no set of files.");
    FContainerOptions = &DestSet->GetContainOptions();
    // This may be null without an error, since a container need not be a folder. Each use
    // therefore tests it, and a page with another container overrides GetDestFolder and
    // SetDestFolder.
    FFolderContainer = dynamic_cast<TFolderContainOptions*>(FContainerOptions);
    FDestOptions = dynamic_cast<TFileDestOptions*>(&DestSet->GetDestOptions());
    if (!FDestOptions)
        throw EKestrova("The destination of this task is no set of files.");
}

// Derived pages reach the format's settings through this and narrow the type themselves. The
// reference leads into the container, so changes made through it are changes to the task.
TFileExportOptions& TSaveSetDlg::ContainerExportOptions() const {
    if (!FFolderContainer)
        throw EKestrova("The destination of this task is no folder of files.");
    return *FFolderContainer->ExportOptions;
}

std::string TSaveSetDlg::GetDestFolder() const {
    if (!FFolderContainer)
        throw EKestrova("The destination of this task is no folder of files.");
    return FFolderContainer->GetDestFolder();
}

// Throws rather than ignoring the folder, so a page whose container is of another kind cannot lose
// it silently.
void TSaveSetDlg::SetDestFolder(const std::string& Folder) {
    if (!FFolderContainer)
        throw EKestrova("The destination of this task is no folder of files.");
    FFolderContainer->SetDestFolder(Folder);
}

// PrepareLoad runs after the options are taken and before the folder is read, so a derived page
// can settle there which kind of destination it shows.
void TSaveSetDlg::LoadPage() {
    TakeOptions();
    PrepareLoad();
    const TMapGridColumns Cols{colInclude, colSource, colDest, colDateFormat, colNumeric};
    // A new task skips this block and keeps the values that the controls were built with.
    if (FromSession) {
        edtDataFolder->setText(QString::fromStdString(GetDestFolder()));
        if (cbbEncoding && FFolderContainer)
            SelectEncodingText(*cbbEncoding, FFolderContainer->GetEncoding());
        LoadOwnOptions();
        cbMapColumns->setChecked(FSourceOptions->MapColumns);
    }
    // A stored map is shown as stored; without one the grid offers every column of the item.
    if (FromSession && FSourceOptions->MapColumns)
        FillMapFromOptions();
    else
        FillMapGridBySource(*grdFields, *Session, Cols);
    for (int Row = 0; Row < grdFields->rowCount(); ++Row)
        SetCellReadOnly(*grdFields, Row, colSource);
    FitGridColumns(*grdFields);
    // Needed on every path: setChecked emits no clicked signal, and without this call a stored map
    // would stay hidden.
    cbMapColumnsClick();
}

// Row numbers of the grid are column numbers of the source item. The null texts and the missing
// output names are filled in here, after the shared helper has built the rows.
void TSaveSetDlg::FillMapFromOptions() {
    FillMapGridByOptions(*grdFields, *Session,
                         {colInclude, colSource, colDest, colDateFormat, colNumeric});
    for (int Row = 0; Row < grdFields->rowCount(); ++Row) {
        std::string NullIf;
        if (FSourceOptions->IsColumnSelected(Row)) {
            // Output fields are counted over the selected columns only. With columns 0 and 2
            // selected, row 2 has position 1 and takes the null text of field 1.
            const int Position = FSourceOptions->IndexOfSelectedColumn(Row);
            // There may be fewer output fields than selected columns; the null text then stays
            // empty instead of being read past the end.
            if (Position < FDestOptions->GetFieldCount())
                NullIf = FDestOptions->GetFieldNullIf(Position);
            // A task file keeps the chosen columns but not their output names: those columns
            // are written under their own names, so the page shows those.
            if (GetCell(*grdFields, Row, colDest).empty())
                SetCell(*grdFields, Row, colDest, GetCell(*grdFields, Row, colSource));
        }
        // Written for unselected rows too, so that no earlier text remains in them.
        SetCell(*grdFields, Row, colNullIf, NullIf);
    }
}

// Checks the folder first and the map last, stopping at the first problem. It can also change the
// disk, because a missing default folder is created here.
bool TSaveSetDlg::CheckInput() {
    const std::string Folder = edtDataFolder->text().toStdString();
    auto Fail = [this](const std::string& Message) {
        GetPrompt().ShowMessage(Message);
        SafeSetFocus(edtDataFolder);
        return false;
    };
    // A page that writes no folder skips the folder checks, whose edit may hold anything, but its
    // map is still checked when it is in use.
    if (!UsesDestFolder())
        return !cbMapColumns->isChecked() || CheckColumnMapGrid(*grdFields, colInclude, colDest);
    if (Folder.empty())
        return Fail("Please choice data file folder.");
    if (!DirectoryExists(Folder)) {
        // The folder the page offers at first is made for the user; another is told plainly.
        if (Folder != TDestFolderOptions::DefaultDestFolder())
            return Fail("The folder \"" + Folder +
                        "\" does not exist: choose a folder, or make it first.");
        std::error_code Error;
        // Makes missing parent folders as well. The error code keeps a failure from throwing, so
        // its reason can be shown to the user.
        std::filesystem::create_directories(Folder, Error);
        if (Error)
            return Fail("The folder \"" + Folder +
                        "\" does not exist and cannot be made: " + Error.message() + ".");
    }
    // A map that is switched off is not stored by SavePage, so mistakes in the hidden grid must
    // not hold the user up.
    if (!cbMapColumns->isChecked())
        return true;
    return CheckColumnMapGrid(*grdFields, colInclude, colDest);
}

// The folder goes through the virtual SetDestFolder, so a derived page decides where it is kept.
// The encoding is stored only when the page has a list and the container is a folder.
void TSaveSetDlg::SavePage() {
    SetDestFolder(edtDataFolder->text().toStdString());
    if (cbbEncoding && FFolderContainer)
        FFolderContainer->SetEncoding(cbbEncoding->currentText().toStdString());
    SaveOwnOptions();
    FSourceOptions->MapColumns = cbMapColumns->isChecked();
    // With the map off, columns stored earlier stay in the options; the cleared MapColumns flag
    // makes LoadPage offer the item's columns instead of them.
    if (FSourceOptions->MapColumns)
        StoreMap();
}

// Rebuilds the selected source columns and the output fields together. Both lists are cleared
// first and grow in the same loop, because FillMapFromOptions pairs them by position.
void TSaveSetDlg::StoreMap() {
    FSourceOptions->ClearSelectedColumns();
    FDestOptions->ClearFields();
    for (int Row = 0; Row < grdFields->rowCount(); ++Row) {
        if (GetCell(*grdFields, Row, colInclude) == "0")
            continue;
        // The row number is stored as the source column's index. With three rows and row 1 left
        // out, source columns 0 and 2 are stored, with their output fields at positions 0 and 1.
        FSourceOptions->AddSelectedColumn(Row, GetCell(*grdFields, Row, colSource));
        TDestItemInfo Field;
        Field.FieldName = GetCell(*grdFields, Row, colDest);
        Field.DateFormat = GetCell(*grdFields, Row, colDateFormat);
        Field.NullIf = GetCell(*grdFields, Row, colNullIf);
        // Only "1", the mark of a checked cell, makes the field numeric; an empty cell does not.
        Field.IsNumeric = GetCell(*grdFields, Row, colNumeric) == "1";
        FDestOptions->AddField(Field);
    }
}
