// The destination page of a task that writes one workbook per source item.
#include "ui/pages/dest/USaveExcelSetDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/options/dest/UFileDestOptions.h"

#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/sets/UExcelDestSetContainOptions.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace {
constexpr int XlsSheetRecords = 65536;
} // namespace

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
    rbXls->setChecked(true);
    AddOwnRow(lbl1, Types);
    lblSheetRecords = NewPageLabel(pnlWork, "lblSheetRecords", "Records Per Sheet:");
    edtRecordsPerSheet = new QSpinBox(pnlWork);
    edtRecordsPerSheet->setObjectName("edtRecordsPerSheet");
    edtRecordsPerSheet->setToolTip("The rows of a sheet, its header row included");
    edtRecordsPerSheet->setRange(1, XlsSheetRecords);
    edtRecordsPerSheet->setValue(XlsSheetRecords);
    AddOwnRow(lblSheetRecords, edtRecordsPerSheet);
    connect(rbXls, &QRadioButton::clicked, this, Guarded([this] { rgFileTypeClick(); }));
    connect(rbXlsx, &QRadioButton::clicked, this, Guarded([this] { rgFileTypeClick(); }));
}

void TSaveExcelSetDlg::rgFileTypeClick() {
    const int Limit = rbXlsx->isChecked() ? MaxSheetRecordLimit : XlsSheetRecords;
    edtRecordsPerSheet->setMaximum(Limit);
    edtRecordsPerSheet->setValue(Limit);
}

std::string TSaveExcelSetDlg::FileTypeText() const {
    if (rbXlsx->isChecked())
        return rbXlsx->text().toStdString();
    if (rbXls->isChecked())
        return rbXls->text().toStdString();
    return "";
}

TExcelDestSetContainOptions& TSaveExcelSetDlg::Container() const {
    auto* Found = dynamic_cast<TExcelDestSetContainOptions*>(FContainerOptions);
    if (!Found)
        throw EKestrova("The destination of this task writes no workbooks.");
    return *Found;
}

std::string TSaveExcelSetDlg::GetDestFolder() const {
    return Container().DestFolder;
}

void TSaveExcelSetDlg::SetDestFolder(const std::string& Folder) {
    Container().DestFolder = Folder;
}

void TSaveExcelSetDlg::LoadOwnOptions() {
    TExcelDestSetContainOptions& Options = Container();
    for (QRadioButton* Button : {rbXls, rbXlsx})
        if (Button->text().toStdString() == Options.FileType) {
            Button->setChecked(true);
            rgFileTypeClick();
        }
    // 0 or less stands for the most rows the format holds, which the box shows as its maximum.
    edtRecordsPerSheet->setValue(Options.RecordLimit <= 0 ? edtRecordsPerSheet->maximum()
                                                          : Options.RecordLimit);
}

bool TSaveExcelSetDlg::CheckInput() {
    if (!TSaveSetDlg::CheckInput())
        return false;
    // One workbook of all tables is written in the format chosen here whatever its name says,
    // by the rule the other save pages and the command line follow.
    const std::string File = Container().GetSharedDestFile();
    const std::string Chosen = FileTypeText();
    const std::string Named = OtherDestWriterOfFileName(File, "Excel", Chosen);
    if (Named.empty())
        return true;
    const std::string Name = "\"" + ExtractFileName(File) + "\"";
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
    SafeSetFocus(rbXls->isChecked() ? rbXls : rbXlsx);
    return false;
}

void TSaveExcelSetDlg::SaveOwnOptions() {
    TExcelDestSetContainOptions& Options = Container();
    Options.FileType = FileTypeText();
    Options.RecordLimit = edtRecordsPerSheet->value();
}
