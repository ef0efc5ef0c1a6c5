// The summary pages just before the run.
#include "ui/pages/task/USummaryDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/wizard/UFieldsMapper.h"

#include "core/session/ULoadDataFiles.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "support/USysInfo.h"

#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

/// What a person may type into the row and error boxes.
constexpr int MaxCount = 100;

/// Shows a stored count; a larger one from a task file widens that box so that it is kept as
/// it was, not cut to the typing limit.
void ShowCount(QSpinBox& Box, int64_t Value) {
    // The clamp works on 64 bits before the cast, so a huge value cannot wrap to a negative int.
    // Negative values show as 0, and anything above 2147483647 shows as that number.
    const int Shown =
        static_cast<int>(std::clamp<int64_t>(Value, 0, std::numeric_limits<int32_t>::max()));
    // The maximum must be set before the value, since a spin box cuts a value to its current
    // range. A stored 5000 gives a maximum of 5000 and shows 5000; a stored 40 leaves the maximum
    // at 100.
    Box.setMaximum(std::max(MaxCount, Shown));
    Box.setValue(Shown);
}

} // namespace

// Builds the controls both summary pages share. The preview grid is made only when WithPreview is
// true, so only TPreviewSummaryDlg, which passes true, may touch grdPreview. Without it the
// summary text takes the free height instead of a fixed one.
TSummaryDlg::TSummaryDlg(const std::string& FormName, bool WithPreview, QWidget* Parent)
    : TWizardDlg(FormName, Parent) {
    auto* Work = WorkLayout();
    Work->addWidget(new QLabel("Summary", pnlWork));
    memSummary = new QPlainTextEdit(pnlWork);
    memSummary->setObjectName("memSummary");
    memSummary->setReadOnly(true);
    if (WithPreview) {
        memSummary->setFixedHeight(91);
        Work->addWidget(memSummary);
        Work->addWidget(new QLabel("Preview", pnlWork));
        grdPreview = new QTableWidget(pnlWork);
        grdPreview->setObjectName("grdPreview");
        grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grdPreview->verticalHeader()->setDefaultSectionSize(16);
        Work->addWidget(grdPreview, 1);
    } else {
        Work->addWidget(memSummary, 1);
    }
    auto* Settings = new QGridLayout;
    Work->addLayout(Settings);
    auto Spin = [this](const char* Name) {
        auto* Box = new QSpinBox(pnlWork);
        Box->setObjectName(Name);
        // This is the typing limit only; ShowCount may raise the maximum later for a larger stored
        // count.
        Box->setRange(0, MaxCount);
        Box->setValue(0);
        return Box;
    };
    cbbConvertRows = new QComboBox(pnlWork);
    cbbConvertRows->setObjectName("cbbConvertRows");
    cbbConvertRows->addItems({"All", "Part"});
    cbbConvertRows->setCurrentIndex(0);
    edtConvertRows = Spin("edtConvertRows");
    // Hidden by hand to match the "All" selected above: the change handler is connected only at
    // the end of the constructor and has not run yet.
    edtConvertRows->hide();
    edtSkipRows = Spin("edtSkipRows");
    edtErrorsToAllow = Spin("edtErrorsToAllow");
    auto* LogFileRow = NewBrowseRow(pnlWork, "edtLogFile", "btnLogFile", edtLogFile, btnLogFile);
    btnLogFile->setToolTip("Choose the log file");
    // The default name carries the day the page is built, so 5 March 2024 gives 20240305.log. A
    // new task keeps it, as LoadPage replaces the text only for a reopened one.
    edtLogFile->setText(
        QString::fromStdString(ProductDataFolder("Kestrova") +
                               QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log"));
    Settings->addWidget(new QLabel("Convert Rows", pnlWork), 0, 0);
    Settings->addWidget(cbbConvertRows, 0, 1);
    Settings->addWidget(edtConvertRows, 0, 2);
    Settings->addWidget(new QLabel("Skip Rows", pnlWork), 1, 0);
    Settings->addWidget(edtSkipRows, 1, 1);
    Settings->addWidget(new QLabel("Errors to allow", pnlWork), 1, 2);
    Settings->addWidget(edtErrorsToAllow, 1, 3);
    Settings->addWidget(new QLabel("Log File", pnlWork), 2, 0);
    Settings->addLayout(LogFileRow, 2, 1, 1, 3);
    connect(cbbConvertRows, &QComboBox::currentTextChanged, this,
            Guarded([this] { cbbConvertRowsChange(); }));
    connect(btnLogFile, &QToolButton::clicked, this, Guarded([this] { btnLogFileClick(); }));
}

void TSummaryDlg::btnLogFileClick() {
    TFileQuestion Question;
    Question.Caption = "Log File";
    Question.Filter = "Log files (*.log)|*.log|All Files (*.*)|*.*";
    Question.DefaultExt = "log";
    Question.InitialFolder = GetUserDocumentsFolder();
    const std::string Chosen = AskSaveFileName(Question);
    // An empty answer leaves the box as it was. A chosen name stays in the box until SavePage
    // copies it to the options.
    if (!Chosen.empty())
        edtLogFile->setText(QString::fromStdString(Chosen));
}

// Hiding the box does not clear its number: going back to "Part" shows it again, while SavePage
// stores 0 as long as "All" is selected.
void TSummaryDlg::cbbConvertRowsChange() {
    edtConvertRows->setVisible(cbbConvertRows->currentText() == "Part");
}

/// The source columns the map leaves out, said at the end: a long list of ticks hides the few
/// that were not set. Empty when every column goes.
static std::string ColumnsLeftOutText(const TSourceOptions& Source) {
    // Without a column map, or with no column selected, there is no choice to report and the
    // summary gets no extra line.
    if (!Source.MapColumns || Source.SelectedColumnCount() == 0)
        return "";
    std::vector<std::string> Left;
    // A file name column is passed over even when it is not ticked, so it adds nothing to the
    // count or the list.
    for (int Index = 0; Index < Source.OriginColumnCount(); ++Index)
        if (!Source.IsColumnSelected(Index) && !IsFileNameColumn(Source, Source.ColumnNames[Index]))
            Left.push_back(Source.ColumnNames[Index]);
    if (Left.empty())
        return "";
    // The text names at most ten columns and counts the rest: 13 left out of 40 gives "13 of 40",
    // ten names, then " and 3 more". The size test before the subtraction keeps the unsigned
    // result from wrapping.
    constexpr size_t Named = 10;
    std::string Text = "Source columns not loaded (not ticked): " + std::to_string(Left.size()) +
                       " of " + std::to_string(Source.OriginColumnCount()) + ": ";
    for (size_t Index = 0; Index < Left.size() && Index < Named; ++Index)
        Text += (Index == 0 ? "" : ", ") + Left[Index];
    if (Left.size() > Named)
        Text += " and " + std::to_string(Left.size() - Named) + " more";
    return Text + ".";
}

// The whole text is built anew and replaces what the box held, so a second call does not add the
// left-out columns twice.
void TSummaryDlg::ShowSummary() {
    std::string Text = Session->GetDescription();
    const std::string Left = ColumnsLeftOutText(Session->GetSourceSetOptions().GetSourceOptions());
    if (!Left.empty())
        Text += "\r\n" + Left;
    memSummary->setPlainText(QString::fromStdString(Text));
}

// Takes the option pointers that SavePage writes through, so it must run before SavePage. For a
// new task it stops after the summary and leaves the settings as the controls hold them.
void TSummaryDlg::LoadPage() {
    FRowsSelectOptions = &Session->GetRowsSelectOptions();
    FMiscOptions = &Session->GetMiscOptions();
    ShowSummary();
    if (!FromSession)
        return;
    // A session without LoadRowsType converts every row: the box shows that, not nothing.
    const std::string Type = FRowsSelectOptions->LoadRowsType;
    // MatchFixedString without a case flag ignores case, so a stored "part" selects "Part".
    cbbConvertRows->setCurrentIndex(
        Type.empty()
            ? 0
            : cbbConvertRows->findText(QString::fromStdString(Type), Qt::MatchFixedString));
    // Called directly because the combo box sends no signal when its text stays the same; the
    // count box then matches the selection in either case.
    cbbConvertRowsChange();
    ShowCount(*edtConvertRows, FRowsSelectOptions->LoadRows);
    ShowCount(*edtSkipRows, FRowsSelectOptions->SkipRows);
    ShowCount(*edtErrorsToAllow, FMiscOptions->ErrorsToAllow);
    edtLogFile->setText(QString::fromStdString(FMiscOptions->LogFile));
}

// Refuses a log file that is also a data file of the run, since the log and the data would then
// share one file. The first clash found shows its message and puts the focus on the log file box.
bool TSummaryDlg::CheckInput() {
    // An empty log file (a task file without LogFile) writes no log, as the command line runs it:
    // it is no file the run reads or writes.
    const std::string LogFile = edtLogFile->text().toStdString();
    // A source that is not a file gives null here, and the source test is passed over.
    auto* Source =
        dynamic_cast<TFileSourceOptions*>(&Session->GetSourceSetOptions().GetSourceOptions());
    if (Source && IsSameFileName(Source->GetFileName(), LogFile)) {
        GetPrompt().ShowMessage("Log file can not same as source data file.");
        SafeSetFocus(edtLogFile);
        return false;
    }
    // A destination that is not a file gives null and drops out of the test below, but the file
    // shared by the whole set is still compared.
    auto* Dest = dynamic_cast<TFileDestOptions*>(&Session->GetDestSetOptions().GetDestOptions());
    // One workbook of all tables is written by every item.
    auto* DestSet = dynamic_cast<TNItemDestSetOptions*>(&Session->GetDestSetOptions());
    const std::string Shared = DestSet ? DestSet->GetContainOptions().GetSharedDestFile() : "";
    if ((Dest && IsSameFileName(Dest->GetDestFile(), LogFile)) || IsSameFileName(Shared, LogFile)) {
        GetPrompt().ShowMessage("Log file can not same as dest data file.");
        SafeSetFocus(edtLogFile);
        return false;
    }
    return true;
}

// Needs the pointers set by LoadPage. A new task on "All" stores the word "All"; a reopened one
// whose type was empty and whose box still shows the first entry keeps it empty.
void TSummaryDlg::SavePage() {
    // "All" shown for a reopened task's missing key stays missing: the two mean the same.
    if (!FromSession || !FRowsSelectOptions->LoadRowsType.empty() ||
        cbbConvertRows->currentIndex() != 0)
        FRowsSelectOptions->LoadRowsType = cbbConvertRows->currentText().toStdString();
    // The number box may still hold a count from before the user went back to "All": "Part" with
    // 50 stores 50, "All" with the same 50 stores 0.
    FRowsSelectOptions->LoadRows =
        cbbConvertRows->currentText() != "All" ? edtConvertRows->value() : 0;
    FRowsSelectOptions->SkipRows = edtSkipRows->value();
    FMiscOptions->ErrorsToAllow = edtErrorsToAllow->value();
    FMiscOptions->LogFile = edtLogFile->text().toStdString();
}

// Passing false leaves out the preview grid; the base class's LoadPage, CheckInput and SavePage
// serve this page unchanged.
TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* Parent)
    : TSummaryDlg("SimpleSummaryDlg", false, Parent) {}

// Passing true makes the base build grdPreview, which the methods below use without testing for
// null.
TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* Parent)
    : TSummaryDlg("PreviewSummaryDlg", true, Parent) {}

// The order counts: SetupPreviewGrid sets the row and column counts that the two fill steps index
// by, and the base LoadPage then loads the stored settings of a reopened task.
void TPreviewSummaryDlg::LoadPage() {
    FRowsSelectOptions = &Session->GetRowsSelectOptions();
    FMiscOptions = &Session->GetMiscOptions();
    ShowSummary();
    SetupPreviewGrid();
    FillPreviewHeader();
    FillPreviewRows();
    TSummaryDlg::LoadPage();
}

void TPreviewSummaryDlg::SetupPreviewGrid() {
    TSourceOptions& Source = Session->GetSourceSetOptions().GetSourceOptions();
    // Clearing drops the cells and headings but keeps the table's size, so both counts are set
    // again from the current sample.
    grdPreview->clear();
    grdPreview->setColumnCount(static_cast<int>(Source.GetColumnNames().size()));
    grdPreview->setRowCount(static_cast<int>(Source.GetSampleRows().size()));
    // FillPreviewHeader may have hidden columns on an earlier visit; all are shown again, so that
    // a column ticked since then comes back.
    for (int Column = 0; Column < grdPreview->columnCount(); ++Column)
        grdPreview->setColumnHidden(Column, false);
    if (grdPreview->columnCount() > 0)
        grdPreview->setColumnWidth(0, 64);
}

void TPreviewSummaryDlg::FillPreviewHeader() {
    TSourceOptions& Source = Session->GetSourceSetOptions().GetSourceOptions();
    TDestOptions& Dest = Session->GetDestSetOptions().GetDestOptions();
    const int Columns = static_cast<int>(Source.GetColumnNames().size());
    const int Fields = Dest.GetFieldCount();
    auto Heading = [&](int Column, const std::string& Text) {
        grdPreview->setHorizontalHeaderItem(Column,
                                            new QTableWidgetItem(QString::fromStdString(Text)));
    };
    // Blank headings come first, because a column without a heading item would show its number
    // instead. With no destination fields the headings stay blank and every column stays visible.
    for (int Column = 0; Column < Columns; ++Column)
        Heading(Column, "");
    if (Columns == 0 || Fields == 0)
        return;
    for (int Column = 0; Column < Columns; ++Column) {
        // Headings are destination field names, looked up by the column's place among the selected
        // ones. If three columns give 0, -1 and 1 and there are two fields, columns 0 and 2 take
        // fields 0 and 1, and column 1 is hidden because 2 differs from 3. With as many fields as
        // columns, an unmatched column stays visible under a blank heading.
        const int Position = Source.IndexOfSelectedColumn(Column);
        if (Position >= 0 && Position < Fields) {
            Heading(Column, Dest.GetFieldName(Position));
            FitPreviewColumn(Column, Dest.GetFieldName(Position));
            // The heading has margins of its own.
            if (grdPreview->columnWidth(Column) <
                std::min(GridHeadingWidth(*grdPreview, Column), 300))
                grdPreview->setColumnWidth(Column, GridHeadingWidth(*grdPreview, Column));
        } else if (Fields != Columns) {
            // A column the task does not convert is hidden.
            grdPreview->setColumnHidden(Column, true);
        }
    }
}

void TPreviewSummaryDlg::FillPreviewRows() {
    TSourceOptions& Source = Session->GetSourceSetOptions().GetSourceOptions();
    const TSampleRows& Rows = Source.GetSampleRows();
    const int Columns = static_cast<int>(Source.GetColumnNames().size());
    if (Columns == 0)
        return;
    // SetupPreviewGrid took the row count from these same sample rows, so each grid row has its
    // sample.
    for (int Row = 0; Row < grdPreview->rowCount(); ++Row) {
        grdPreview->setVerticalHeaderItem(Row, new QTableWidgetItem(QString::number(Row + 1)));
        const TSampleRow& Sample = Rows[static_cast<size_t>(Row)];
        for (int Column = 0; Column < Columns; ++Column) {
            // The cell stays empty for an unselected column and for a sample row shorter than the
            // header: three values in a five-column grid leave columns 3 and 4 blank.
            if (!Source.IsColumnSelected(Column) || Column >= static_cast<int>(Sample.size()))
                continue;
            const std::string& Value = Sample[static_cast<size_t>(Column)];
            // The grid takes ownership of the new item and deletes the one it replaces.
            grdPreview->setItem(Row, Column, new QTableWidgetItem(QString::fromStdString(Value)));
            FitPreviewColumn(Column, Value);
        }
    }
}

void TPreviewSummaryDlg::FitPreviewColumn(int Column, const std::string& Text) {
    // An index outside the grid is ignored, so callers need no range test of their own.
    if (Column < 0 || Column >= grdPreview->columnCount())
        return;
    const QFontMetrics Metrics(grdPreview->font());
    const int Width = grdPreview->columnWidth(Column);
    // The cell's margins count: a column as wide as the bare text shows it cut short.
    const int Need = GridCellTextWidth(*grdPreview, QString::fromStdString(Text));
    // Up to 300 pixels a column only grows: at 64 wide, a text needing 120 makes it at least 120,
    // and a later text needing 50 leaves it alone. The added "ok" is measured with the text to
    // give about two letters of spare room, and the larger of the two widths is used.
    if (Width <= 300 && Width < Need)
        grdPreview->setColumnWidth(
            Column, std::max(Need, Metrics.horizontalAdvance(QString::fromStdString(Text + "ok"))));
    else if (Width > 300)
        grdPreview->setColumnWidth(Column, 300);
}
