// The wizard page that names a spreadsheet output file.
#include "ui/pages/dest/USaveExcelDlg.h"

#include "ui/wizard/UFieldsMapper.h"

#include "core/options/dest/UExcelExportOptions.h"
#include "files/sheet/UExcelWriter.h"
#include "files/base/UTxtFileUtils.h"
#include "platform/text/FileWriteCheck.h"
#include "platform/text/Paths.h"
#include "spreadsheet/model/Workbook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

namespace {

/// The most rows a sheet of the old format holds.
constexpr int XlsSheetRows = 65536;
constexpr int MaxSheetNameLength = 31;
// The check in CheckExportInput counts only the columns marked for inclusion, and its message
// spells this number out as text, so the two have to change together.
constexpr int MaxXlsColumns = 256;

} // namespace

// FWorkbook starts as an empty workbook and is replaced on each read, so it is never null. The row
// limit starts at the old format's figure, in step with the default extension "xls".
TSaveExcelDlg::TSaveExcelDlg(QWidget* Parent)
    : TSaveFileDlg({.FormName = "SaveExcelDlg",
                    .FileCaption = "Filename",
                    .MapCaption = false,
                    .NullIfTitle = "NULLIF",
                    .NumberRows = true,
                    .SaveDialog = true,
                    .Filter = "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx",
                    .DefaultExt = "xls"},
                   Parent),
      FWorkbook(std::make_unique<TsWorkbook>()) {
    chkNewFile = new QCheckBox("Replace Existing File", pnlWork);
    chkNewFile->setObjectName("chkNewFile");
    chkNewFile->setChecked(true);
    lblSheet = NewLabel("lblSheet");
    lblSheet->setText("Sheet Name");
    cbbSheetName = NewCombo("cbbSheetName", {}, true);
    lblSheetRecords = NewLabel("lblSheetRecords");
    lblSheetRecords->setText("Records Per Sheet");
    edtRecordsPerSheet = new QSpinBox(pnlWork);
    edtRecordsPerSheet->setObjectName("edtRecordsPerSheet");
    edtRecordsPerSheet->setToolTip("The rows of a sheet, its header row included");
    edtRecordsPerSheet->setRange(1, XlsSheetRows);
    edtRecordsPerSheet->setValue(XlsSheetRows);
    AddOption(lblSheet, cbbSheetName);
    AddOption(lblSheetRecords, edtRecordsPerSheet);
    // The check box carries its own caption, so it takes the label's place and an empty widget
    // fills the field's place.
    AddOption(chkNewFile, new QWidget(pnlWork));
}

// Defined here because the header only forward-declares TsWorkbook, and unique_ptr needs the
// complete type to delete it.
TSaveExcelDlg::~TSaveExcelDlg() = default;

void TSaveExcelDlg::edtDataFileChange() {
    const std::string File = DataFile();
    const int Rows = TExcelWriter::IsXlsxKindFileName(File) ? MaxSheetRecordLimit : XlsSheetRows;
    edtRecordsPerSheet->setMaximum(Rows);
    // Raising the maximum leaves the spin box's value alone, so the value is set as well. A limit
    // typed earlier is therefore lost whenever the file name changes.
    edtRecordsPerSheet->setValue(Rows);
    if (!FileExists(File))
        return;
    // Clearing and refilling the list changes the current text, so the name is kept aside and put
    // back at the end. A typed "Sales" survives even when the file holds only "Sheet1".
    const QString Remembered = cbbSheetName->currentText();
    cbbSheetName->clear();
    FWorkbook = std::make_unique<TsWorkbook>();
    FWorkbook->ReadFromFile(File);
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index)
        cbbSheetName->addItem(
            QString::fromStdString(FWorkbook->GetWorksheetByIndex(Index)->Name()));
    cbbSheetName->setCurrentText(Remembered);
}

// The item's name becomes the proposed sheet name without being shortened; one of 40 characters is
// refused later by CheckExportInput.
void TSaveExcelDlg::SetDefaultExportOptions(const std::string& ItemName) {
    cbbSheetName->setCurrentText(QString::fromStdString(ItemName));
}

void TSaveExcelDlg::LoadExportOptions() {
    auto& Options = ExportOptionsAs<TExcelExportOptions>();
    chkNewFile->setChecked(Options.ReplaceExistFile);
    cbbSheetName->setCurrentText(QString::fromStdString(Options.SheetName));
    // 0 or less stands for the most rows the format holds, which the box shows as its maximum.
    edtRecordsPerSheet->setValue(Options.RecordLimit <= 0 ? edtRecordsPerSheet->maximum()
                                                          : Options.RecordLimit);
}

// The limit is stored as the box shows it, so a task loaded with 0 for an .xls file is saved with
// 65536.
void TSaveExcelDlg::SaveExportOptions() {
    auto& Options = ExportOptionsAs<TExcelExportOptions>();
    Options.ReplaceExistFile = chkNewFile->isChecked();
    Options.SheetName = ComboText(*cbbSheetName);
    Options.RecordLimit = edtRecordsPerSheet->value();
}

// The first problem found ends the check, with the file tested before the sheet name and the
// columns.
bool TSaveExcelDlg::CheckExportInput() {
    const std::string File = DataFile();
    if (const std::string Problem = FileWriteProblem(File); !Problem.empty())
        return Fail(CannotWriteFileText(File, Problem), edtDataFile);
    const QString Sheet = cbbSheetName->currentText();
    if (Sheet.isEmpty())
        return Fail("Choice or input sheet name", cbbSheetName);
    // Length is counted in whole code points, so a character that QString holds as two units
    // counts once.
    if (Sheet.toUcs4().size() > MaxSheetNameLength)
        return Fail("Sheet name max length is " + std::to_string(MaxSheetNameLength), cbbSheetName);
    // Only the old format has this column limit here: 256 included rows of the map pass and 257
    // are refused, while excluded rows do not count.
    if (TExcelWriter::IsXlsFileName(File)) {
        int Included = 0;
        for (int Row = 0; Row < grdFieldMap->rowCount(); ++Row)
            if (GetCell(*grdFieldMap, Row, colInclude) == "1")
                ++Included;
        if (Included > MaxXlsColumns)
            return Fail("Field count is more then XLS file max column count 256, please try XLSX "
                        "(Excel 2007) format.",
                        edtDataFile);
    }
    return true;
}
