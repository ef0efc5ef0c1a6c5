// The create-table dialog and the window that runs its SQL.
#include "ui/schema/UCreateTableDlg.h"

#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "database/dialects/UTableCreator.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Script.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "tables/UTableInfo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Turns the grid contents into a TTableInfo, lends it to the table creator, and lets that creator
// build and run the SQL. Both windows share one creator that neither owns, so SetTableCreator has
// to come before loading, naming or checking anything. OKBtnClick validates the grids, opens the
// execute form modally and then reads its result text to decide whether the dialog closes. The
// creator keeps the description only while a statement is built or run; each path, also a throwing
// one, takes it back before the description is freed.
static QString QCreate(const std::string& Text) {
    return QString::fromStdString(Text);
}

// --- Execute SQL ---

TTableCreateExecuteForm::TTableCreateExecuteForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("TableCreateExecuteForm");
    setWindowTitle("Execute SQL");
    resize(600, 400);
    auto* Layout = new QVBoxLayout(this);
    edtSql = new QPlainTextEdit(this);
    edtSql->setObjectName("edtSql");
    edtSql->setFont(QFont("Monospace"));
    Layout->addWidget(edtSql, 1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    BitBtn1 = new QPushButton("Execute", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    Buttons->addWidget(BitBtn1);
    Buttons->addWidget(BitBtn2);
    Layout->addLayout(Buttons);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
}

void TTableCreateExecuteForm::ShowSql() {
    // BuildSql works on the table description the creator holds at that moment, so the caller sets
    // it first and keeps it alive until the modal form has closed.
    if (!FTableCreator)
        throw EKestrova("The SQL window has no table creator.");
    FTableCreator->BuildSql();
    edtSql->setPlainText(QCreate(FTableCreator->GetSql()));
    GetPrompt().ExecDialog(*this);
}

void TTableCreateExecuteForm::BitBtn1Click() {
    // The text is read from the editor, not from the creator, so changes the user made to the
    // statements are what runs.
    const std::string Sql = edtSql->toPlainText().toStdString();
    bool Ran = false;
    try {
        Ran = FTableCreator->Execute(Sql);
    } catch (const db::EDatabaseError& Error) {
        const std::vector<db::ScriptStatement> Statements = db::SplitSqlScript(Sql);
        // The index counts from 0 in the split script. An error that points at no statement of
        // this text is passed on, because the index is used below to look up the statement's
        // offset.
        const int Index = Error.StatementIndex;
        if (Index < 0 || Index >= static_cast<int>(Statements.size()))
            throw;
        FResultText = "failed";
        // Outside a transaction of the user's, each statement that ran is committed.
        const auto* Executor = dynamic_cast<TUniSqlExecutor*>(FTableCreator->GetSqlExecutor());
        // Stays false when the executor is of another class, has no connection or is inside a
        // transaction, so the message claims committed statements only where that is known.
        const bool Committed =
            Executor && Executor->GetConnection() && !Executor->GetConnection()->InTransaction();
        const std::string Message =
            db::ScriptFailureText(Error.what(), Statements, Index, /*FirstLine=*/1, Committed);
        // What ran is in the database: Execute again runs only the rest, once it is mended.
        if (Index > 0)
            edtSql->setPlainText(
                QCreate(Sql.substr(Statements[static_cast<size_t>(Index)].Offset)));
        // The form stays open after the error box. With three statements and Index 1, the editor
        // now starts at the second one; with Index 0 nothing ran and the text is left whole.
        GetPrompt().ShowError(Message);
        return;
    }
    if (Ran) {
        FResultText = "created";
        accept();
        return;
    }
    FResultText = "failed";
}

void TTableCreateExecuteForm::BitBtn2Click() {
    FResultText = "canceled";
    reject();
}

// --- Create Table ---

TCreateTableDlg::TCreateTableDlg(QWidget* Parent)
    : TTableDesignForm("CreateTableDlg", "Create Table", false, Parent) {
    lblFieldTypeMode = new QLabel("Field Type ", pnlDesign);
    lblFieldTypeMode->setObjectName("lblFieldTypeMode");
    cbbFieldTypeMode = new QComboBox(pnlDesign);
    cbbFieldTypeMode->setObjectName("cbbFieldTypeMode");
    cbbFieldTypeMode->addItem("Auto Detect");
    TopLayout->addWidget(lblFieldTypeMode, 1, 0);
    TopLayout->addWidget(cbbFieldTypeMode, 1, 1);
    lblRowsRead = new QLabel(pnlDesign);
    lblRowsRead->setObjectName("lblRowsRead");
    lblRowsRead->setVisible(false);
    TopLayout->addWidget(lblRowsRead, 1, 2, 1, 2);
    OKBtn->setDefault(true);
    // Created once as a child of this dialog, so Qt deletes it, and used again for every OK.
    FExecuteForm = new TTableCreateExecuteForm(this);

    // The activated signal comes only from a choice by the user. The setCurrentIndex(0) calls made
    // while loading therefore do not overwrite the data types just written to the grid.
    connect(cbbFieldTypeMode, &QComboBox::activated, this,
            Guarded([this](int) { cbbFieldTypeModeChange(); }));
}

TTableCreator& TCreateTableDlg::Creator() const {
    if (!FTableCreator)
        throw EKestrova("The create-table dialog has no table creator.");
    return *FTableCreator;
}

// The creator must not be null and must stay alive while the dialog uses it. The type list is
// rebuilt because the modes depend on the creator; "Auto Detect" stays first, and the loaders rely
// on it being index 0.
void TCreateTableDlg::SetTableCreator(TTableCreator* Creator) {
    FTableCreator = Creator;
    ConfigureFromCreator(*Creator);
    cbbFieldTypeMode->clear();
    cbbFieldTypeMode->addItem("Auto Detect");
    for (const std::string& Mode : Creator->FieldTypeModes())
        cbbFieldTypeMode->addItem(QCreate(Mode));
    cbbFieldTypeMode->setCurrentIndex(0);
    FExecuteForm->SetTableCreator(Creator);
}

void TCreateTableDlg::InitSchemas(TDBDictionary* Dictionary) {
    TTableDesignForm::InitSchemas(Dictionary);
}

void TCreateTableDlg::SetTableName(const std::string& Name) {
    // The creator may change the name to one it accepts, so GetTableName can return something
    // other than what was passed in.
    edtTableName->setText(QCreate(Creator().GetValidTableName(Name)));
}

std::string TCreateTableDlg::GetTableName() const {
    return edtTableName->text().toStdString();
}

// A count as people read it: 100,000.
static std::string GroupedCount(int64_t Count) {
    // Commas go in from the right, so an insertion never shifts a position still to come: 1234567
    // becomes 1234,567 at position 4, then 1,234,567 at position 1. The signed position matters
    // for short numbers: two digits give -1 and the loop does not start, where an unsigned value
    // would wrap around.
    std::string Digits = std::to_string(Count);
    for (auto Pos = static_cast<int64_t>(Digits.size()) - 3; Pos > 0; Pos -= 3)
        Digits.insert(static_cast<size_t>(Pos), ",");
    return Digits;
}

void TCreateTableDlg::SetRowsRead(int64_t Rows, bool WholeSource) {
    const std::string Noun = Rows == 1 ? " row" : " rows";
    const std::string Text =
        WholeSource
            ? "Types proposed from all " + GroupedCount(Rows) + Noun + " of the source"
            : "Types proposed from the first " + GroupedCount(Rows) + Noun + " of the source";
    lblRowsRead->setText(QCreate(Text));
    lblRowsRead->setVisible(true);
}

void TCreateTableDlg::LoadSourceFields() {
    // Uses the list from SetSourceFields. The grids are written before the empty check, so an
    // empty list still clears what an earlier load left there.
    TDesignGrids Grids;
    Grids.Columns = ColumnRowsFromList(FSourceFields, Creator(), FDetectedTypes);
    WriteGrids(Grids);
    if (FSourceFields.IsEmpty())
        return;
    cbbFieldTypeMode->setCurrentIndex(0);
    ShowBothPages();
}

void TCreateTableDlg::LoadTableInfo(const TTableInfo& Info) {
    SelectSchema(Info.Schema);
    SetTableName(Info.TableName);
    TDesignGrids Grids;
    // A description without fields empties both grids, so no columns or indexes of a table shown
    // earlier remain under the new name.
    if (Info.FieldNames.IsEmpty()) {
        WriteGrids(Grids);
        return;
    }
    Grids.Columns = ColumnRowsFromInfo(Info, Creator(), FDetectedTypes);
    cbbFieldTypeMode->setCurrentIndex(0);
    Grids.Indexes = IndexRowsFromInfo(Info, Creator());
    WriteGrids(Grids);
    ShowBothPages();
}

bool TCreateTableDlg::ShowModal() {
    // Only a successful OKBtnClick sets this again, so closing the dialog in another way returns
    // false.
    FCreated = false;
    GetPrompt().ExecDialog(*this);
    return FCreated;
}

void TCreateTableDlg::SetViewOnly() {
    // Nothing here switches editing back on, so an instance set this way stays read-only. The flag
    // also makes OKBtnClick close without checking or creating.
    FViewOnly = true;
    cbbSchema->setEnabled(false);
    edtTableName->setEnabled(false);
    cbbFieldTypeMode->setEnabled(false);
    for (QWidget* Button : {btnInsertColumn, btnDeleteColumn, btnInsertIndex, btnDeleteIndex})
        Button->hide();
    CancelBtn->hide();
    for (QTableWidget* Grid : {grdColumns, grdIndexes})
        Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

std::unique_ptr<TTableInfo> TCreateTableDlg::BuildTableInfo() const {
    return GridsToTableInfo(cbbSchema->currentText().toStdString(), GetTableName(), ReadGrids(),
                            Creator());
}

// --- Handlers ---

void TCreateTableDlg::OKBtnClick() {
    if (FViewOnly) {
        accept();
        return;
    }
    FCreated = false;
    if (!ShowCheck(ValidateTableDesign(GetTableName(), ReadGrids(), Creator())))
        return;
    std::unique_ptr<TTableInfo> Info = BuildTableInfo();
    // The creator gets a bare pointer while Info keeps ownership. It is reset on both the normal
    // and the throwing path, otherwise the creator would point at a freed description after this
    // method ends.
    Creator().SetTableInfo(Info.get());
    try {
        FExecuteForm->ShowSql();
    } catch (...) {
        Creator().SetTableInfo(nullptr);
        throw;
    }
    Creator().SetTableInfo(nullptr);
    const std::string Name = TrimControls(GetTableName());
    // After "canceled" no branch applies and the dialog stays open with its grids for another try.
    // "failed" arrives when the form was closed by its frame or Escape after a failed run, since
    // its Cancel button would have replaced the text.
    const std::string& Result = FExecuteForm->ResultText();
    if (Result == "created") {
        GetPrompt().ShowMessage("Table " + Name + " created.");
        FCreated = true;
        accept();
    } else if (Result == "failed") {
        GetPrompt().ShowMessage("Table " + Name + " create failed.");
    }
}

void TCreateTableDlg::CancelBtnClick() {
    FCreated = false;
    reject();
}

void TCreateTableDlg::cbbChangeViewChange() {
    if (cbbChangeView->currentIndex() == 0) {
        ShowDesignView();
        return;
    }
    std::unique_ptr<TTableInfo> Info = BuildTableInfo();
    Creator().SetTableInfo(Info.get());
    try {
        Creator().BuildSql();
    } catch (...) {
        Creator().SetTableInfo(nullptr);
        throw;
    }
    // The text is copied out before the description is taken back. The design is not validated
    // here, so the SQL view can be opened on an unfinished table.
    const std::string Sql = Creator().GetSql();
    Creator().SetTableInfo(nullptr);
    ShowSqlView(Sql);
}

void TCreateTableDlg::cbbFieldTypeModeChange() {
    const std::string Mode = cbbFieldTypeMode->currentText().toStdString();
    // Sets the type of every row, also types edited by hand. Auto Detect looks up the name now in
    // the grid, so a renamed column no longer matches the entry stored when the grid was filled.
    // setItem takes ownership of the new item and deletes the old one.
    for (int Row = 0; Row < grdColumns->rowCount(); ++Row) {
        const QTableWidgetItem* Name = grdColumns->item(Row, gcName);
        const std::string Type =
            Mode == "Auto Detect"
                ? FDetectedTypes.Value(Name ? Name->text().toStdString() : std::string())
                : Mode;
        grdColumns->setItem(Row, gcDataType, new QTableWidgetItem(QCreate(Type)));
    }
}

void TCreateTableDlg::btnInsertColumnClick() {
    InsertRowBelowCursor(*grdColumns);
}

void TCreateTableDlg::btnInsertIndexClick() {
    InsertRowBelowCursor(*grdIndexes);
}

void TCreateTableDlg::DeleteGridRow(QTableWidget& Grid, const char* What) {
    if (Grid.rowCount() == 0)
        return;
    const int Row = DeleteRowOf(Grid);
    // A negative row means there is nothing to delete, and the user is asked to select one. An
    // empty grid returned earlier without a message.
    if (Row < 0) {
        GetPrompt().ShowMessage(std::string("Please select the ") + What + " you want to delete.");
        return;
    }
    Grid.removeRow(Row);
}

void TCreateTableDlg::btnDeleteColumnClick() {
    DeleteGridRow(*grdColumns, "COLUMN");
}

void TCreateTableDlg::btnDeleteIndexClick() {
    DeleteGridRow(*grdIndexes, "INDEX");
}
