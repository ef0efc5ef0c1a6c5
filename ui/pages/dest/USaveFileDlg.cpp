// What the pages that name the output file of a one-item task share.
#include "ui/pages/dest/USaveFileDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"

#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/base/UEncodingList.h"
#include "support/USysInfo.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace {

/// The item name as a part of a file name: a separator in it (a table named "a/b", say) would put
/// the file into another folder.
std::string FileNamePart(std::string Name) {
    // Each separator is replaced one for one, so "a/b\c" becomes "a_b_c" and distinct parts of the
    // name stay readable.
    for (char& C : Name)
        if (C == '/' || C == '\\')
            C = '_';
    // These two names hold no separator and so pass the loop unchanged, yet on their own they mean
    // a directory.
    if (Name == "." || Name == "..")
        Name = "_";
    return Name;
}

} // namespace

// The slash test comes first, so "out/" is refused even when no such folder exists yet. Otherwise
// the disk decides. The overload with an error code does not throw, and a path that cannot be
// examined counts as no folder, so the answer is then empty.
std::string DestFileFolderProblem(const std::string& FileName) {
    std::error_code Ignored;
    if (!FileName.ends_with('/') && !std::filesystem::is_directory(FileName, Ignored))
        return "";
    return "\"" + FileName + "\" is a folder, not a file: give the name of the file to write.";
}

// The checks run from the narrowest to the general one, and the first that applies supplies the
// message: a workbook kind that cannot be written, then the wrong workbook format, then a name
// belonging to another format altogether. An empty result means that the name is accepted.
std::string FileNameFormatProblem(const std::string& FileName, const std::string& DestKind,
                                  const std::string& ExcelFileType) {
    if (DestFormatFamily(DestKind) == "Excel")
        if (const std::string Problem = UnwrittenDestFileProblem(FileName); !Problem.empty())
            return "The file name \"" + ExtractFileName(FileName) +
                   "\" cannot be written: " + Problem +
                   ". Give the file a name ending in one of these.";
    // ExcelFileType matters only for workbooks; CheckInput passes an empty text for the other
    // kinds.
    const std::string Named = OtherDestWriterOfFileName(FileName, DestKind, ExcelFileType);
    if (Named.empty())
        return "";
    // A difference here means that the clash is between the two workbook formats and not between
    // two kinds of file, so the advice has to differ too.
    if (Named != DestKindOfFileName(FileName)) {
        // The task's own workbook format, kept from its session file, which the page shows not.
        const bool Xls = Named == "Xls (Excel)";
        // With Named equal to "Xls (Excel)" the text says that the name means an Excel 97-2003
        // workbook while the task writes Excel 2007 ones, and it suggests .xlsx. For the other
        // format each of these choices is reversed.
        return "The file name \"" + ExtractFileName(FileName) + "\" names " +
               (Xls ? "an Excel 97-2003 workbook" : "an Excel 2007 workbook") +
               ", but the task writes " +
               (Xls ? "Excel 2007 workbooks" : "Excel 97-2003 workbooks") + " (its FileType is " +
               ExcelFileType + "). Give the file a name ending in " + (Xls ? ".xlsx" : ".xls") +
               ", or start a new task to write " +
               (Xls ? "an Excel 97-2003 workbook." : "an Excel 2007 workbook.");
    }
    return "The file name \"" + ExtractFileName(FileName) + "\" names the format " +
           DestFormatWord(Named) + ", but the format chosen is " + DestFormatWord(DestKind) +
           ". Give the file a name ending in " + DestFormatExtensions(DestKind) +
           ", or start the task again choosing " + DestFormatWord(Named) + ".";
}

// A fixed list that lacks the text gets index -1, which clears the selection instead of leaving
// the former entry standing as if it were the task's. An editable box keeps the unknown text, so
// ComboText gives it back unchanged.
void SetComboText(QComboBox& Box, const std::string& Text) {
    const int Index = Box.findText(QString::fromStdString(Text));
    if (Index >= 0 || !Box.isEditable())
        Box.setCurrentIndex(Index);
    else
        Box.setCurrentText(QString::fromStdString(Text));
}

std::string ComboText(const QComboBox& Box) {
    return Box.currentText().toStdString();
}

// Builds the shared frame from top to bottom: file row, options grid, map and selection buttons. A
// derived constructor runs after this one and adds its own controls through AddOption, so they
// land in the grid above the map.
TSaveFileDlg::TSaveFileDlg(const TSaveFilePageLook& Look, QWidget* Parent)
    : TWizardDlg(Look.FormName, Parent), FFilter(Look.Filter), FDefaultExt(Look.DefaultExt),
      FSaveDialog(Look.SaveDialog) {
    auto* Work = WorkLayout();
    FOptions = new QGridLayout;
    Work->addLayout(FOptions);
    Label3 = NewLabel("Label3");
    Label3->setText(Look.FileCaption);
    auto* FileRow = NewBrowseRow(pnlWork, "edtDataFile", "btnDataFile", edtDataFile, btnDataFile);
    FOptions->addWidget(Label3, 0, 0);
    FOptions->addLayout(FileRow, 0, 1, 1, 3);
    // The file name takes the whole first row.
    FOptionCount = 4;
    // Without a caption both encoding members stay null, which LoadPage and SavePage test before
    // they touch the list.
    if (Look.EncodingCaption) {
        lblEncoding = NewLabel("lblEncoding");
        lblEncoding->setText(Look.EncodingCaption);
        cbbEncoding = NewEncodingCombo(pnlWork);
        AddOption(lblEncoding, cbbEncoding);
    }

    lbl4 = NewLabel("lbl4");
    lbl4->setText("Columns Map");
    lbl4->setVisible(Look.MapCaption);
    Work->addWidget(lbl4);
    grdFieldMap = new QTableWidget(0, 5, pnlWork);
    grdFieldMap->setObjectName("grdFieldMap");
    grdFieldMap->setHorizontalHeaderLabels(
        {"Include", "Source Column", "Destination Column", "Date Format", Look.NullIfTitle});
    SetCheckColumn(*grdFieldMap, colInclude);
    // The column is hidden but still exists, because SavePage hands its index to StoreMapGrid.
    grdFieldMap->setColumnHidden(colNullIf, true);
    grdFieldMap->setColumnWidth(colInclude, 60);
    grdFieldMap->setColumnWidth(colSource, 140);
    grdFieldMap->setColumnWidth(colDest, 140);
    grdFieldMap->setColumnWidth(colDateFormat, 160);
    grdFieldMap->verticalHeader()->setDefaultSectionSize(16);
    grdFieldMap->verticalHeader()->setVisible(Look.NumberRows);
    Work->addWidget(grdFieldMap, 1);
    Work->addLayout(NewSelectAllNoneRow(pnlWork, btnSelectAll, btnSelectNone));

    edtDataFile->setPlaceholderText(QString::fromStdString(GetUserDocumentsFolder()));
    connect(btnDataFile, &QToolButton::clicked, this, Guarded([this] { btnDataFileClick(); }));
    // textEdited is emitted for the user's typing but not for setText, which is why SetDataFile
    // calls DataFileChanged itself. Connecting textChanged here would report those changes twice.
    connect(edtDataFile, &QLineEdit::textEdited, this, Guarded([this] { DataFileChanged(); }));
    connect(btnSelectAll, &QPushButton::clicked, this,
            Guarded([this] { CheckAllGridRows(*grdFieldMap, colInclude); }));
    connect(btnSelectNone, &QPushButton::clicked, this,
            Guarded([this] { UncheckAllGridRows(*grdFieldMap, colInclude); }));
}

TSaveFileDlg::~TSaveFileDlg() = default;

// FOptionCount counts grid cells, four to a row, and not options. It starts at 4 because the file
// name fills row 0: the first pair goes to row 1, columns 0 and 1, the second (count 6) to row 1,
// columns 2 and 3, and the third (count 8) to row 2.
void TSaveFileDlg::AddOption(QWidget* Label, QWidget* Control) {
    const int Row = FOptionCount / 4;
    const int Column = FOptionCount % 4;
    FOptions->addWidget(Label, Row, Column);
    FOptions->addWidget(Control, Row, Column + 1);
    FOptionCount += 2;
}

QComboBox* TSaveFileDlg::NewCombo(const char* Name, const QStringList& Items, bool Editable) {
    return NewPageCombo(pnlWork, Name, Items, Editable);
}

std::string TSaveFileDlg::DataFile() const {
    return edtDataFile->text().toStdString();
}

// Every change made by code should go through here, so that a page overriding DataFileChanged
// hears of it.
void TSaveFileDlg::SetDataFile(const std::string& FileName) {
    edtDataFile->setText(QString::fromStdString(FileName));
    DataFileChanged();
}

// The result is false in every case, so a check can show its message and leave with a single
// return statement.
bool TSaveFileDlg::Fail(const std::string& Message, QWidget* Control) {
    GetPrompt().ShowMessage(Message);
    SafeSetFocus(Control);
    return false;
}

// Browsing starts in the Documents folder whatever the edit holds. An empty answer means that
// nothing was chosen and leaves the present name alone.
void TSaveFileDlg::btnDataFileClick() {
    TFileQuestion Question;
    Question.Filter = FFilter;
    Question.DefaultExt = FDefaultExt;
    Question.InitialFolder = GetUserDocumentsFolder();
    const std::string Chosen =
        FSaveDialog ? AskSaveFileName(Question) : GetPrompt().AskOpenFileName(Question);
    if (!Chosen.empty())
        SetDataFile(Chosen);
}

// The three option pointers refer to objects of the session, which the page does not own.
// CheckInput and SavePage use them without a test, so this must have run before either of them.
void TSaveFileDlg::LoadPage() {
    FSourceOptions = &Session->GetSourceSetOptions().GetSourceOptions();
    FDestOptions = dynamic_cast<TFileDestOptions*>(&Session->GetDestSetOptions().GetDestOptions());
    // Refused before any control is filled, since the rest of the page relies on this pointer.
    if (!FDestOptions)
        throw EKestrova("The destination of this task is no file.");
    FExportOptions = &FDestOptions->ExportOptions();
    BeforeLoad();
    // A new task takes its values from SetDefaults alone; the stored options are not read into the
    // controls.
    if (!FromSession) {
        SetDefaults();
        return;
    }
    // This calls DataFileChanged before LoadExportOptions has run, so an override must not count
    // on the format's controls showing the task's values yet.
    SetDataFile(FDestOptions->GetDestFile());
    if (cbbEncoding)
        ShowEncoding(FDestOptions->GetEncoding());
    LoadExportOptions();
    FillMapFromOptions();
}

// Turns the stored key into the name the list uses, and makes sure that the list has an entry to
// select.
void TSaveFileDlg::ShowEncoding(const std::string& Key) {
    // The options hold the key; the list shows (and the page stores) the display name.
    std::string Name = EncodingDisplayName(Key);
    // A key without a display name is shown as it is, so that loading and saving the page does not
    // lose it.
    if (Name.empty())
        Name = Key;
    // An encoding the list lacks (a character set written by hand into the task) stays the task's.
    if (!Name.empty() && cbbEncoding->findText(QString::fromStdString(Name)) < 0)
        cbbEncoding->addItem(QString::fromStdString(Name));
    SetComboText(*cbbEncoding, Name);
}

// Fills the page for a new task. FSourceOptions must be set already, because the file name and the
// format's defaults both come from the item's name.
void TSaveFileDlg::SetDefaults() {
    const std::string Item = FSourceOptions->ItemName;
    // The folder is joined without a separator, so this relies on its text ending in one. An item
    // "a/b" on the JSON page gives "a_b.json" in that folder.
    SetDataFile(GetUserDocumentsFolder() + FileNamePart(Item) + "." + FDefaultExt);
    // The format gets the item's name as it is, not the cleaned file name part, so an array name
    // may keep its slash.
    SetDefaultExportOptions(Item);
    // The last index is -1 because this grid has no column for numeric fields, unlike the grid of
    // the pages for sets.
    FillMapGridBySource(*grdFieldMap, *Session,
                        {colInclude, colSource, colDest, colDateFormat, -1});
    // Source names identify the item's columns; only the output side of the map is the user's to
    // edit.
    for (int Row = 0; Row < grdFieldMap->rowCount(); ++Row)
        SetCellReadOnly(*grdFieldMap, Row, colSource);
    FitGridColumns(*grdFieldMap);
}

// The counterpart of the map part of SetDefaults: the same grid and the same locked source column,
// but the rows are filled with the help of the stored options.
void TSaveFileDlg::FillMapFromOptions() {
    FillMapGridByOptions(*grdFieldMap, *Session,
                         {colInclude, colSource, colDest, colDateFormat, -1});
    for (int Row = 0; Row < grdFieldMap->rowCount(); ++Row)
        SetCellReadOnly(*grdFieldMap, Row, colSource);
    FitGridColumns(*grdFieldMap);
}

// Stops at the first failure, so the user sees one message at a time. The file name is checked
// before the format's settings, and the map comes last.
bool TSaveFileDlg::CheckInput() {
    if (DataFile().empty())
        return Fail("Please input data file name.", edtDataFile);
    if (const std::string Problem = DestFileFolderProblem(DataFile()); !Problem.empty())
        return Fail(Problem, edtDataFile);
    // The chosen format is written whatever the name says: a name of another format would
    // mislead every program that opens the file by its name.
    const auto* Excel = dynamic_cast<const TExcelExportOptions*>(FExportOptions);
    // The kind comes from the destination options and the workbook format from the export options;
    // the latter is empty when the cast above finds no Excel options.
    if (const std::string Problem = FileNameFormatProblem(DataFile(), FDestOptions->GetDestType(),
                                                          Excel ? Excel->FileType : "");
        !Problem.empty())
        return Fail(Problem, edtDataFile);
    if (!CheckExportInput())
        return false;
    return CheckColumnMapGrid(*grdFieldMap, colInclude, colDest);
}

// Writes straight into the session's options and checks nothing itself, so CheckInput has to come
// first. The values of a page without an encoding list leave the stored encoding untouched.
void TSaveFileDlg::SavePage() {
    FDestOptions->SetDestFile(DataFile());
    if (cbbEncoding)
        FDestOptions->SetEncoding(ComboText(*cbbEncoding));
    SaveExportOptions();
    StoreMapGrid(*grdFieldMap, *FSourceOptions, *FDestOptions,
                 {colInclude, colSource, colDest, colDateFormat, -1}, colNullIf);
}
