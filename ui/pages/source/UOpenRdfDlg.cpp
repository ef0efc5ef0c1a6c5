// The wizard page of an RDF source.
#include "ui/pages/source/UOpenRdfDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/base/UPromptService.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/URdfSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/base/UEncodingList.h"
#include "files/base/UFileLineCountCache.h"
#include "files/rdf/URdfFileStruct.h"
#include "files/rdf/URdfFileStructCache.h"
#include "files/rdf/URdfReader.h"
#include "files/base/UTxtFileUtils.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/UConf.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdint>

namespace {

// These texts are the button captions, the values SavePage stores and the modes given to the
// struct. LoadPage compares the stored mode with RelationalView, so rewording one would make tasks
// saved earlier open in the other view.
const char* const SpoView = "S-P-O";
const char* const RelationalView = "Relational";

/// Longer values are cut to this many characters in the preview.
constexpr size_t MaxPreviewValue = 600;

void ShrinkGrid(QTableWidget& Grid) {
    // clear drops the items and headings but keeps the grid's size, so the counts are set as well;
    // what remains is one empty cell.
    Grid.clear();
    Grid.setRowCount(1);
    Grid.setColumnCount(1);
}

} // namespace

void FillGridFromRows(QTableWidget& Grid, const std::vector<std::string>& ColumnNames,
                      const std::vector<std::vector<std::string>>& Rows, int MaxRows) {
    const int Columns = static_cast<int>(ColumnNames.size());
    // The row count is capped at INT32_MAX before the cast, so a huge size cannot turn negative,
    // and the outer max makes a negative MaxRows mean no rows. With 250 rows, MaxRows 20 gives 20
    // and MaxRows -1 gives 0.
    const int Count =
        std::max(0, std::min(MaxRows, static_cast<int>(std::min<size_t>(Rows.size(), INT32_MAX))));
    Grid.clear();
    Grid.setColumnCount(Columns);
    Grid.setRowCount(Count);
    for (int Column = 0; Column < Columns; ++Column) {
        Grid.setHorizontalHeaderItem(
            Column, new QTableWidgetItem(QString::fromStdString(ColumnNames[Column])));
        FitHeaderColumnWidth(Grid, Column, ColumnNames[Column]);
    }
    for (int Row = 0; Row < Count; ++Row) {
        Grid.setVerticalHeaderItem(Row, new QTableWidgetItem(QString::number(Row + 1)));
        const std::vector<std::string>& Values = Rows[Row];
        // A row never fills more cells than the grid has columns.
        const int Filled = std::min(Columns, static_cast<int>(Values.size()));
        // With three columns, a row of five values fills three cells and drops two, while a row of
        // two values leaves its last cell without an item.
        for (int Column = 0; Column < Filled; ++Column) {
            // A copy is cut, so the caller's rows stay whole, and the column width below is fitted
            // to the text as shown.
            std::string Value = Values[Column];
            if (Value.size() > MaxPreviewValue)
                Value.resize(MaxPreviewValue);
            Grid.setItem(Row, Column, ReadOnlyItem(Value));
            FitValueColumnWidth(Grid, Column, Value);
        }
    }
}

// Builds the controls in the S-P-O view, with the class list hidden. From then on a new file runs
// edtDataFileChange, which loads the struct, and a new view or class runs ApplyDataView or
// ShowRelational; these end in ShowPage, which fills the grid. FUpdating is raised while code
// changes the controls, and ApplyDataView and cbbRdfClassTypeChange do nothing during that time.
TOpenRdfDlg::TOpenRdfDlg(QWidget* Parent) : TWizardDlg("OpenRdfDlg", Parent) {
    FFilter = "RDF files (*.ttl;*n3,*.ntriples;*.nt;*.nq;*.rdf;*.owl;*.jsonld;*.json)|*.ttl;*.n3;"
              "*.ntriples;*.nt;*.nq;*.rdf;*.owl;*.jsonld;*.json|All files (*.*)|*.*";
    FLastFolder = ReadLastOpenFolder();
    auto* Work = WorkLayout();
    auto* Top = new QGridLayout;
    Work->addLayout(Top);
    FFileRow = AddDataFileRow(*pnlWork, *Top, "Open an RDF file", [this] { edtDataFileChange(); });
    lblDataFile = FFileRow.Label;
    edtDataFile = FFileRow.Edit;
    btnDataFile = FFileRow.Button;

    lblDataViewAs = new QLabel("Data View As", pnlWork);
    lblDataViewAs->setObjectName("lblDataViewAs");
    rgDataViewAs = new QGroupBox(pnlWork);
    rgDataViewAs->setObjectName("rgDataViewAs");
    auto* Views = new QHBoxLayout(rgDataViewAs);
    rbSPO = new QRadioButton(SpoView, rgDataViewAs);
    rbSPO->setObjectName("rbSPO");
    rbRelational = new QRadioButton(RelationalView, rgDataViewAs);
    rbRelational->setObjectName("rbRelational");
    Views->addWidget(rbSPO);
    Views->addWidget(rbRelational);
    FViewGroup = new QButtonGroup(this);
    FViewGroup->addButton(rbSPO, 0);
    FViewGroup->addButton(rbRelational, 1);
    rbSPO->setChecked(true);
    lblRdfClassType = new QLabel("RDF Class Type", pnlWork);
    lblRdfClassType->setObjectName("lblRdfClassType");
    cbbRdfClassType = new TDropDownFitComboBox(pnlWork);
    cbbRdfClassType->setObjectName("cbbRdfClassType");
    lblRdfClassType->hide();
    cbbRdfClassType->hide();
    Top->addWidget(lblDataViewAs, 1, 0);
    Top->addWidget(rgDataViewAs, 1, 1);
    Top->addWidget(lblRdfClassType, 1, 2);
    Top->addWidget(cbbRdfClassType, 1, 3);

    memFileContent = new QPlainTextEdit(pnlWork);
    memFileContent->setObjectName("memFileContent");
    memFileContent->setReadOnly(true);
    memFileContent->setLineWrapMode(QPlainTextEdit::NoWrap);
    Work->addWidget(memFileContent, 1);

    grdData = NewPreviewGrid(pnlWork, "grdData", 16);
    Work->addWidget(grdData, 1);

    connect(btnDataFile, &QToolButton::clicked, this, Guarded([this] { btnDataFileClick(); }));
    // idClicked and the combo's activated signal come from the user's actions, not from setChecked
    // or setCurrentIndex. Code that changes the view or class therefore has to refresh the preview
    // itself, as LoadPage does.
    connect(FViewGroup, &QButtonGroup::idClicked, this, Guarded([this] { rgDataViewAsClick(); }));
    connect(cbbRdfClassType, &QComboBox::activated, this,
            Guarded([this] { cbbRdfClassTypeChange(); }));
}

TOpenRdfDlg::~TOpenRdfDlg() = default;

std::string TOpenRdfDlg::FileName() const {
    return edtDataFile->text().toStdString();
}

std::string TOpenRdfDlg::DataViewText() const {
    return rbRelational->isChecked() ? RelationalView : SpoView;
}

void TOpenRdfDlg::LoadPage() {
    LockDataFileUnlessFirst(FFileRow, IsFirst);
    FOptions =
        &SourceOptionsAs<TRdfSourceOptions>(*Session, "The source of this task is no RDF file.");
    FReader = dynamic_cast<TRdfReader*>(InnermostReader(FOptions->GetDataReader()));
    if (!FReader)
        throw EKestrova("The source of this task reads no RDF file.");
    const std::string DataFile = FOptions->GetFileName();
    // A task without a file keeps the page as the constructor left it.
    if (DataFile.empty())
        return;
    {
        TUpdating Guard(FUpdating);
        edtDataFile->setText(QString::fromStdString(DataFile));
    }
    // The steps run once here, after the guard's block has ended: with FUpdating still raised,
    // ApplyDataView would return without showing a preview.
    edtDataFileChange();
    // The file-change steps put the page back to S-P-O, so a stored relational view can be
    // restored only after them.
    if (FromSession && FOptions->RdfDataMode == RelationalView) {
        {
            TUpdating Guard(FUpdating);
            rbRelational->setChecked(true);
        }
        // Chooses the first class and previews it. If the file could not be loaded there is no
        // struct, so this does nothing, and the empty class list makes the search below give -1.
        ApplyDataView();
        // The stored class, not the first of the list, is what the run reads.
        const int Stored =
            cbbRdfClassType->findText(QString::fromStdString(FOptions->RdfClassType));
        // If the stored class is third in the list, the index goes from 0 to 2 and the preview is
        // read again. A stored class the file does not have gives -1, and the first class stays
        // chosen.
        if (Stored >= 0 && Stored != cbbRdfClassType->currentIndex()) {
            cbbRdfClassType->setCurrentIndex(Stored);
            ShowRelational();
        }
    }
}

void TOpenRdfDlg::btnDataFileClick() {
    TFileQuestion Question;
    Question.Caption = "Open an RDF file";
    Question.Filter = FFilter;
    Question.InitialFolder = FLastFolder;
    if (AskDataFile(*edtDataFile, Question, FUpdating))
        edtDataFileChange();
}

// Runs before the new file is looked at, so a file that is missing leaves no grid or classes of
// the earlier one. With FStructFile empty, FileStruct gives null and the view handlers do nothing.
void TOpenRdfDlg::ResetView() {
    TUpdating Guard(FUpdating);
    FStructFile.clear();
    rbSPO->setChecked(true);
    cbbRdfClassType->clear();
    ShrinkGrid(*grdData);
}

void TOpenRdfDlg::edtDataFileChange() {
    const std::string File = FileName();
    // A blank name is no change of file: the page keeps what it shows.
    if (QString::fromStdString(File).trimmed().isEmpty())
        return;
    ResetView();
    if (!DataFileIsThere(File, "Rdf File: "))
        return;
    {
        TBusyCursor Busy;
        // A file whose loading fails leaves no struct of an earlier file behind.
        FStructFile.clear();
        TRdfFileStruct& Struct = TRdfFileStructCache::GetRdfFileStruct(File);
        // Set only after the struct was obtained. If that call raises, the name stays empty and
        // the page counts as having no file.
        FStructFile = File;
        // Has to be settled before ApplyDataView, since ShowPage uses it both to open the page and
        // to cap the grid.
        FPreviewRows = Struct.GetFormat() == "jsonld" ? 100 : 20;
        ShowFileContent();
        {
            TUpdating Guard(FUpdating);
            for (const std::string& Class : Struct.GetClasses())
                cbbRdfClassType->addItem(QString::fromStdString(Class));
            // No class is chosen until the relational view asks for one.
            cbbRdfClassType->setCurrentIndex(-1);
            rbSPO->setChecked(true);
        }
        // For a file that is not small the user cannot leave the S-P-O view set above. LoadPage
        // can still restore a stored relational view, as checking a button from code works in a
        // disabled group.
        rgDataViewAs->setEnabled(Struct.IsSmallFile());
        ApplyDataView();
    }
    // Reached only when the file was there and loaded without a raise, so a mistyped name does not
    // change the folder the next file dialog starts in.
    FLastFolder = RememberDataFileFolder(File);
}

void TOpenRdfDlg::ShowFileContent() {
    const std::string File = FileName();
    const TCountLineResult Lines = TFileLineCountCache::GetCachedLineCount(File);
    memFileContent->setPlainText(
        QString::fromStdString(GetFilePreviewText(File, DetectFileEncoding(File), Lines.Count)));
    memFileContent->moveCursor(QTextCursor::Start);
}

void TOpenRdfDlg::rgDataViewAsClick() {
    if (QString::fromStdString(FileName()).trimmed().isEmpty())
        return;
    ApplyDataView();
}

void TOpenRdfDlg::cbbRdfClassTypeChange() {
    if (FUpdating)
        return;
    ShowRelational();
}

// Brings the struct and the grid in line with the checked button. The mode is set on the struct
// before a page is opened, because the columns and rows ShowPage fetches belong to that mode.
void TOpenRdfDlg::ApplyDataView() {
    if (FUpdating)
        return;
    TRdfFileStruct* Struct = FileStruct();
    if (!Struct)
        return;
    const std::string View = DataViewText();
    Struct->SetDataMode(View);
    if (View == SpoView) {
        lblRdfClassType->hide();
        cbbRdfClassType->hide();
        ShowPage(*Struct);
        return;
    }
    lblRdfClassType->show();
    cbbRdfClassType->show();
    // A loaded file starts with no class chosen, so the first is taken here. This happens at each
    // switch to the relational view: a class picked earlier gives way to the first one. A file
    // without classes skips this, and ShowRelational goes on with the combo's current text.
    if (cbbRdfClassType->count() > 0) {
        TUpdating Guard(FUpdating);
        cbbRdfClassType->setCurrentIndex(0);
    }
    ShowRelational();
}

void TOpenRdfDlg::ShowRelational() {
    // The grid is emptied first, so rows of the previous class do not stay under the new one when
    // reading fails.
    ShrinkGrid(*grdData);
    TBusyCursor Busy;
    TRdfFileStruct* Struct = FileStruct();
    if (!Struct)
        return;
    // The run's reader may have left the shared struct in another view.
    if (Struct->GetDataMode() != RelationalView)
        Struct->SetDataMode(RelationalView);
    // The class has to be set before ShowPage opens the page, so that titles and rows are those of
    // the chosen class.
    Struct->SetRdfClass(cbbRdfClassType->currentText().toStdString());
    ShowPage(*Struct);
}

TRdfFileStruct* TOpenRdfDlg::FileStruct() {
    if (FStructFile.empty())
        return nullptr;
    return &TRdfFileStructCache::GetRdfFileStruct(FStructFile);
}

void TOpenRdfDlg::ShowPage(TRdfFileStruct& Struct) {
    // The page is opened first, as the titles and rows on the next line are taken from it. The
    // same limit is given to both calls, so the grid has room for all the rows asked for.
    Struct.OpenPage(FPreviewRows);
    FillGridFromRows(*grdData, Struct.GetColumnTitles(), Struct.GetPageRows(), FPreviewRows);
}

bool TOpenRdfDlg::CheckInput() {
    return CheckDataFileInput(*edtDataFile, "File: ");
}

void TOpenRdfDlg::SavePage() {
    FOptions->SetFileName(FileName());
    FOptions->RdfDataMode = DataViewText();
    // The class is stored in the S-P-O view too, where its list is hidden. LoadPage looks at it
    // only when the stored mode is relational.
    FOptions->SetRdfClassType(cbbRdfClassType->currentText().toStdString());
    FOptions->AfterLoad();
}
