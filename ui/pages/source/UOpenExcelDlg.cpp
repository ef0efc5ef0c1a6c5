// The wizard page of a spreadsheet source.
#include "ui/pages/source/UOpenExcelDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/base/UPromptService.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UExcelSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/sheet/UExcelReader.h"
#include "files/base/UTxtFileUtils.h"
#include "platform/base/Error.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/Paths.h"
#include "support/UConf.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

TOpenExcelDlg::TOpenExcelDlg(QWidget* Parent) : TWizardDlg("OpenExcelDlg", Parent) {
    FFilter = "Excel files (*.xls,*.xlsx,*.xlsb,*.xlsm)|*.xls;*.xlsx;*.xlsb;*.xlsm";
    FLastFolder = ReadLastOpenFolder();
    auto* Work = WorkLayout();
    auto* Top = new QGridLayout;
    Work->addLayout(Top);
    FFileRow =
        AddDataFileRow(*pnlWork, *Top, "Open an Excel file", [this] { edtDataFileChange(); });
    lblDataFile = FFileRow.Label;
    edtDataFile = FFileRow.Edit;
    btnDataFile = FFileRow.Button;

    lblSheet = new QLabel("Sheet", pnlWork);
    lblSheet->setObjectName("lblSheet");
    cbbSheet = new TDropDownFitComboBox(pnlWork);
    cbbSheet->setObjectName("cbbSheet");
    KeepTypedText(*cbbSheet);
    cbbSheet->setInsertPolicy(QComboBox::NoInsert);
    chkHeader = new QCheckBox("Fieldname in Header", pnlWork);
    chkHeader->setObjectName("chkHeader");
    lblRows = new QLabel(pnlWork);
    lblRows->setObjectName("lblRows");
    Top->addWidget(lblSheet, 1, 0);
    Top->addWidget(cbbSheet, 1, 1);
    Top->addWidget(chkHeader, 1, 2);
    Top->addWidget(lblRows, 1, 3);

    grdSheet = NewPreviewGrid(pnlWork, "grdSheet", 20);
    Work->addWidget(grdSheet, 1);

    connect(btnDataFile, &QToolButton::clicked, this, Guarded([this] { btnDataFileClick(); }));
    connect(cbbSheet, &QComboBox::activated, this, Guarded([this] { cbbSheetChange(); }));
    // A typed name is taken when the user leaves the box, not at every key: a half-typed name
    // names no sheet.
    connect(cbbSheet->lineEdit(), &QLineEdit::editingFinished, this, Guarded([this] {
                if (cbbSheet->lineEdit()->isModified()) {
                    cbbSheet->lineEdit()->setModified(false);
                    cbbSheetChange();
                }
            }));
    connect(chkHeader, &QCheckBox::clicked, this, Guarded([this] { chkHeaderChange(); }));
}

TOpenExcelDlg::~TOpenExcelDlg() = default;

// The first entry reads every sheet; a sheet called All is shown as a session names it, quoted, so
// that the two entries tell apart. Each sheet's entry holds its name.
static const QString EverySheetEntry = QStringLiteral("All");

static QString SheetEntryText(const QString& Name) {
    return Name.compare(EverySheetEntry, Qt::CaseInsensitive) == 0 ? "'" + Name + "'" : Name;
}

std::string TOpenExcelDlg::FileName() const {
    return edtDataFile->text().toStdString();
}

bool TOpenExcelDlg::ChoosesAllSheets() const {
    const QString Text = cbbSheet->currentText();
    if (Text.compare("All", Qt::CaseInsensitive) != 0 || FNamesMissingAll)
        return false;
    const int Index = cbbSheet->currentIndex();
    return Index <= 0 || cbbSheet->itemText(Index) != Text;
}

std::string TOpenExcelDlg::SheetSetting() const {
    const int Index = cbbSheet->currentIndex();
    const QString Text = cbbSheet->currentText();
    if (Index > 0 && cbbSheet->itemText(Index) == Text)
        return cbbSheet->itemData(Index).toString().toStdString();
    // A typed name is read as a session's Sheet is: "All" in quotes is the sheet called All.
    const std::string Typed = Text.toStdString();
    return IsIniQuotedName(Typed) ? Typed.substr(1, Typed.size() - 2) : Typed;
}

void TOpenExcelDlg::LoadPage() {
    LockDataFileUnlessFirst(FFileRow, IsFirst);
    FOptions = &SourceOptionsAs<TExcelSourceOptions>(
        *Session, "The source of this task is no spreadsheet file.");
    FReader = dynamic_cast<TExcelReader*>(InnermostReader(FOptions->GetDataReader()));
    if (!FReader)
        throw EKestrova("The source of this task reads no spreadsheet file.");
    const std::string DataFile = FOptions->GetFileName();
    if (DataFile.empty())
        return;
    {
        TUpdating Guard(FUpdating);
        edtDataFile->setText(QString::fromStdString(DataFile));
    }
    edtDataFileChange();
    if (FromSession) {
        {
            TUpdating Guard(FUpdating);
            // Every sheet is the list's first entry; a sheet called "All" is its own entry.
            const QString Sheet = QString::fromStdString(FOptions->GetSheet());
            const bool AllWord = Sheet.compare("All", Qt::CaseInsensitive) == 0;
            int Named = -1;
            for (int Index = 1; AllWord && Named < 0 && Index < cbbSheet->count(); ++Index)
                if (cbbSheet->itemData(Index).toString().compare(Sheet, Qt::CaseInsensitive) == 0)
                    Named = Index;
            if (FOptions->ReadsAllSheets() && cbbSheet->count() > 0)
                cbbSheet->setCurrentIndex(0);
            else if (Named > 0)
                cbbSheet->setCurrentIndex(Named);
            else
                cbbSheet->setCurrentText(Sheet);
            // The name shown is the missing sheet's, which the preview and the run say, as the
            // command line does; never the word for every sheet.
            FNamesMissingAll = AllWord && !FOptions->ReadsAllSheets() && Named < 0;
            chkHeader->setChecked(FOptions->Header);
        }
        // The stored sheet and header, not the first sheet's guess, are what the run reads.
        ShowPreview();
    }
}

void TOpenExcelDlg::btnDataFileClick() {
    TFileQuestion Question;
    Question.Caption = "Open an Excel file";
    Question.Filter = FFilter;
    Question.InitialFolder = FLastFolder;
    if (AskDataFile(*edtDataFile, Question, FUpdating))
        edtDataFileChange();
}

void TOpenExcelDlg::edtDataFileChange() {
    if (FUpdating)
        return;
    const std::string File = FileName();
    if (QString::fromStdString(File).trimmed().isEmpty())
        return;
    // A missing file has no size to log: the user is told in words instead.
    if (!DataFileIsThere(File, "Excel File: "))
        return;
    {
        TBusyCursor Busy;
        // What the page showed of an earlier workbook does not stay beside the new one.
        {
            TUpdating Guard(FUpdating);
            cbbSheet->clear();
        }
        FNamesMissingAll = false;
        lblRows->clear();
        grdSheet->clear();
        grdSheet->setRowCount(0);
        grdSheet->setColumnCount(0);
        FReader->LoadFile(File);
        const std::vector<std::string>& Names = FReader->GetSheetNames();
        if (!Names.empty()) {
            {
                TUpdating Guard(FUpdating);
                cbbSheet->addItem(EverySheetEntry);
                for (const std::string& Name : Names) {
                    const QString Sheet = QString::fromStdString(Name);
                    cbbSheet->addItem(SheetEntryText(Sheet), Sheet);
                }
                cbbSheet->setCurrentIndex(1);
            }
            ShowSheet();
        }
    }
    FLastFolder = RememberDataFileFolder(File);
}

void TOpenExcelDlg::cbbSheetChange() {
    if (FUpdating)
        return;
    FNamesMissingAll = false;
    ShowSheet();
}

void TOpenExcelDlg::ShowSheet() {
    lblRows->clear();
    grdSheet->clear();
    TBusyCursor Busy;
    FReader->SelectSheet(SheetSetting(),
                         /*Named=*/!ChoosesAllSheets());
    const bool Guess = FReader->GuessHasHeader();
    {
        TUpdating Guard(FUpdating);
        chkHeader->setChecked(Guess);
    }
    ShowPreview();
}

void TOpenExcelDlg::chkHeaderChange() {
    if (FUpdating)
        return;
    TBusyCursor Busy;
    ShowPreview();
}

void TOpenExcelDlg::ShowPreview() {
    if (cbbSheet->count() == 0 || !FReader)
        return;
    // The session's own reader, so the run reads what the preview showed.
    FReader->SetFileName(FileName());
    FReader->SetSheetName(SheetSetting());
    FReader->SetSheetNamed(!ChoosesAllSheets());
    FReader->SetHasHeader(chkHeader->isChecked());
    TBusyCursor Busy;
    FReader->Open();
    struct TCloseReader {
        TExcelReader* Reader;
        ~TCloseReader() { Reader->Close(); }
    } Closer{FReader};
    lblRows->setText(QString::number(FReader->GetRecordCount()) + " Rows");
    FillGridFromReader(*grdSheet, *FReader, 10);
}

bool TOpenExcelDlg::CheckInput() {
    if (!CheckDataFileInput(*edtDataFile, "Excel File: "))
        return false;
    // A name typed with a quote at one end alone is refused as the session's key refuses it.
    const int Index = cbbSheet->currentIndex();
    const QString Text = cbbSheet->currentText();
    if (Index > 0 && cbbSheet->itemText(Index) == Text)
        return true;
    if (const std::string Refusal = IniHalfQuotedNameRefusal("Sheet", Text.toStdString());
        !Refusal.empty()) {
        GetPrompt().ShowMessage(Refusal);
        SafeSetFocus(cbbSheet);
        return false;
    }
    return true;
}

void TOpenExcelDlg::SavePage() {
    FOptions->SetFileName(FileName());
    FOptions->SetSheet(SheetSetting(), /*IsName=*/!ChoosesAllSheets());
    FOptions->SetHeader(chkHeader->isChecked());
    FOptions->AfterLoad();
}
