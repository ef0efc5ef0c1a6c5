// The destination page of a task that writes one workbook per source item, or one workbook of
// them all.
#include "ui/pages/dest/USaveExcelSetDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/pages/dest/USaveFileDlg.h"

#include "core/options/dest/UFileDestOptions.h"

#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/sets/UExcelDestSetContainOptions.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/USysInfo.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

namespace {
constexpr int XlsSheetRecords = 65536;
} // namespace

// Both destinations are built here, the base page's folder row and a workbook file row of this
// page's own; PrepareLoad later shows the one that suits the task.
TSaveExcelSetDlg::TSaveExcelSetDlg(QWidget* Parent)
    : TSaveSetDlg("SaveExcelSetDlg", "Data Folder:", nullptr, Parent) {
    lbl1 = NewPageLabel(pnlWork, "lbl1", "File Type:");
    auto* Types = new QWidget(pnlWork);
    auto* TypesLayout = new QHBoxLayout(Types);
    TypesLayout->setContentsMargins(0, 0, 0, 0);
    rbXls = new QRadioButton("Xls (Excel)", Types);
    rbXls->setObjectName("rbXls");
    rbXlsx = new QRadioButton("Xlsx (Excel 2007)", Types);
    rbXlsx->setObjectName("rbXlsx");
    TypesLayout->addWidget(rbXls);
    TypesLayout->addWidget(rbXlsx);
    rgFileType = new QButtonGroup(this);
    rgFileType->setObjectName("rgFileType");
    rgFileType->addButton(rbXls);
    rgFileType->addButton(rbXlsx);
    // The starting type has to agree with the range given to the row limit below, because checking
    // a button from code does not emit clicked and so would not run rgFileTypeClick.
    rbXls->setChecked(true);
    AddOwnRow(lbl1, Types);
    lblSheetRecords = NewPageLabel(pnlWork, "lblSheetRecords", "Records Per Sheet:");
    edtRecordsPerSheet = new QSpinBox(pnlWork);
    edtRecordsPerSheet->setObjectName("edtRecordsPerSheet");
    edtRecordsPerSheet->setToolTip("The rows of a sheet, its header row included");
    edtRecordsPerSheet->setRange(1, XlsSheetRecords);
    edtRecordsPerSheet->setValue(XlsSheetRecords);
    AddOwnRow(lblSheetRecords, edtRecordsPerSheet);
    lblDataFile = NewPageLabel(pnlWork, "lblDataFile", "Workbook File:");
    auto* FileRow = new QWidget(pnlWork);
    auto* FileLayout =
        NewBrowseRow(FileRow, "edtDataFile", "btnDataFile", edtDataFile, btnDataFile);
    FileLayout->setContentsMargins(0, 0, 0, 0);
    FileRow->setLayout(FileLayout);
    AddOwnRow(lblDataFile, FileRow);
    // The file row starts hidden. PrepareLoad finds it again as the parent widget of edtDataFile,
    // so the edit has to stay a direct child of that row.
    lblDataFile->hide();
    FileRow->hide();
    connect(btnDataFile, &QToolButton::clicked, this, Guarded([this] { btnDataFileClick(); }));
    connect(rbXls, &QRadioButton::clicked, this, Guarded([this] { rgFileTypeClick(); }));
    connect(rbXlsx, &QRadioButton::clicked, this, Guarded([this] { rgFileTypeClick(); }));
}

// Sets the row limit to the most the chosen format allows and discards any typed value, even when
// the button clicked was already the chosen one.
void TSaveExcelSetDlg::rgFileTypeClick() {
    const int Limit = rbXlsx->isChecked() ? MaxSheetRecordLimit : XlsSheetRecords;
    edtRecordsPerSheet->setMaximum(Limit);
    edtRecordsPerSheet->setValue(Limit);
}

// The button captions double as the stored file type: LoadOwnOptions compares them with the
// options and SaveOwnOptions writes them back. Changing a caption would stop saved tasks from
// matching their button. The result is empty when neither button is checked.
std::string TSaveExcelSetDlg::FileTypeText() const {
    if (rbXlsx->isChecked())
        return rbXlsx->text().toStdString();
    if (rbXls->isChecked())
        return rbXls->text().toStdString();
    return "";
}

// Gives the task's own options object rather than a copy, so assigning through the reference
// changes the task. A null pointer fails the cast too, and ends in the same exception as options
// of another kind.
TExcelDestSetContainOptions& TSaveExcelSetDlg::Container() const {
    auto* Found = dynamic_cast<TExcelDestSetContainOptions*>(FContainerOptions);
    if (!Found)
        throw EKestrova("The destination of this task writes no workbooks.");
    return *Found;
}

// Sets FOneWorkbook, which CheckInput and SaveOwnOptions rely on, so it has to run before them.
// Every store type other than OneTableOneFile counts as one workbook.
void TSaveExcelSetDlg::PrepareLoad() {
    // A task of one workbook for every table writes no folder: the page asks for that workbook.
    FOneWorkbook = Container().StoreType != TExcelDestSetContainOptions::OneTableOneFile;
    for (QWidget* Folder : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(edtDataFolder),
                            static_cast<QWidget*>(btnDataFolder)})
        Folder->setVisible(!FOneWorkbook);
    lblDataFile->setVisible(FOneWorkbook);
    edtDataFile->parentWidget()->setVisible(FOneWorkbook);
}

std::string TSaveExcelSetDlg::WorkbookFile() const {
    return edtDataFile->text().toStdString();
}

// The filter and default extension follow the file type chosen at that moment, which keeps the
// picked name in line with the later check. An empty answer leaves the present file name
// untouched.
void TSaveExcelSetDlg::btnDataFileClick() {
    TFileQuestion Question;
    Question.Caption = "Workbook File";
    Question.Filter =
        rbXlsx->isChecked() ? "Excel 2007 files (*.xlsx)|*.xlsx" : "Excel files (*.xls)|*.xls";
    Question.DefaultExt = rbXlsx->isChecked() ? "xlsx" : "xls";
    Question.InitialFolder = GetUserDocumentsFolder();
    const std::string Chosen = AskSaveFileName(Question);
    if (!Chosen.empty())
        edtDataFile->setText(QString::fromStdString(Chosen));
}

std::string TSaveExcelSetDlg::GetDestFolder() const {
    return Container().DestFolder;
}

void TSaveExcelSetDlg::SetDestFolder(const std::string& Folder) {
    Container().DestFolder = Folder;
}

void TSaveExcelSetDlg::LoadOwnOptions() {
    TExcelDestSetContainOptions& Options = Container();
    edtDataFile->setText(QString::fromStdString(Options.DestFile));
    for (QRadioButton* Button : {rbXls, rbXlsx})
        if (Button->text().toStdString() == Options.FileType) {
            Button->setChecked(true);
            // Called by hand because setChecked does not emit clicked. It has to come before the
            // stored row limit is set, since it changes the maximum and overwrites the value. A
            // stored type that matches neither caption leaves the choice and range as they were.
            rgFileTypeClick();
        }
    // 0 or less stands for the most rows the format holds, which the box shows as its maximum.
    edtRecordsPerSheet->setValue(Options.RecordLimit <= 0 ? edtRecordsPerSheet->maximum()
                                                          : Options.RecordLimit);
}

// The base page's check comes first; the rest applies to a single workbook and stops at the first
// problem, with a message and the focus on the control to correct.
bool TSaveExcelSetDlg::CheckInput() {
    if (!TSaveSetDlg::CheckInput())
        return false;
    // One workbook of all tables is written in the format chosen here whatever its name says,
    // by the rule the other save pages and the command line follow.
    if (!FOneWorkbook)
        return true;
    const std::string File = WorkbookFile();
    if (File.empty()) {
        GetPrompt().ShowMessage("Please input the workbook file that every table goes into.");
        SafeSetFocus(edtDataFile);
        return false;
    }
    if (const std::string Problem = DestFileFolderProblem(File); !Problem.empty()) {
        GetPrompt().ShowMessage(Problem);
        SafeSetFocus(edtDataFile);
        return false;
    }
    const std::string Chosen = FileTypeText();
    // An empty result means the file name and the chosen type agree. Otherwise it names the writer
    // that the file name points to.
    const std::string Named = OtherDestWriterOfFileName(File, "Excel", Chosen);
    if (Named.empty())
        return true;
    const std::string Name = "\"" + ExtractFileName(File) + "\"";
    // Two mismatches get different advice. When the result equals the kind of the file name, the
    // name belongs to another format altogether, and the user is asked for an Excel extension.
    // Otherwise both sides are Excel and only the version differs: with XlsFileType returned while
    // Xlsx is chosen, the text speaks of an Excel 97-2003 workbook and offers either switching the
    // type or renaming the file.
    const std::string Message =
        Named == DestKindOfFileName(File)
            ? "The workbook " + Name + " that every table goes into names the format " +
                  DestFormatWord(Named) + ", but the task writes Excel workbooks. Give its " +
                  "DestFile a name ending in " + DestFormatExtensions("Excel") + "."
            : "The workbook " + Name + " that every table goes into names " +
                  (Named == std::string(TExcelDestSetContainOptions::XlsFileType)
                       ? "an Excel 97-2003 workbook"
                       : "an Excel 2007 workbook") +
                  ", but the File Type chosen is " + Chosen + ". Choose " + Named +
                  ", or give its DestFile the extension of " + Chosen + ".";
    GetPrompt().ShowMessage(Message);
    // The focus goes to the type buttons, on the checked one, since the type can be changed there
    // without touching the file name.
    SafeSetFocus(rbXls->isChecked() ? rbXls : rbXlsx);
    return false;
}

// DestFile is written only for a single workbook, so a task that writes to a folder keeps whatever
// name it already held. A row limit loaded as 0 is saved as the number the box shows.
void TSaveExcelSetDlg::SaveOwnOptions() {
    TExcelDestSetContainOptions& Options = Container();
    Options.FileType = FileTypeText();
    Options.RecordLimit = edtRecordsPerSheet->value();
    if (FOneWorkbook)
        Options.DestFile = WorkbookFile();
}
