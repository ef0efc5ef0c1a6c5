// The alter-table dialog and the schema tree's command that opens it.
#include "ui/schema/UEditTableDlg.h"

#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/USqlExecutor.h"
#include "database/dialects/UTableCreator.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "tables/UTableInfo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

// Reuses the widgets the shared design form has built: its OK button becomes Apply, and a Close
// button joins the same row.
TEditTableDlg::TEditTableDlg(QWidget* Parent)
    : TTableDesignForm("EditTableDlg", "Edit Table", true, Parent) {
    OKBtn->setText("Apply");
    // With both flags off, Enter pressed in an edit does not start Apply.
    OKBtn->setDefault(false);
    OKBtn->setAutoDefault(false);
    CloseBtn = new QPushButton("Close", pnlButtons);
    CloseBtn->setObjectName("CloseBtn");
    pnlButtons->layout()->addWidget(CloseBtn);
    // The script is for reading only: OKBtnClick runs statements built from the grids, not this
    // text.
    synSql->setReadOnly(true);

    connect(CloseBtn, &QPushButton::clicked, this, Guarded([this] { CloseBtnClick(); }));
}

// Defined here, where the classes held by the unique_ptr members are complete; the header only
// declares them.
TEditTableDlg::~TEditTableDlg() = default;

// Has to run before LoadTable, which reads through the dictionary and the table creator set here.
// The helper and the creator are made for the factory's database kind and belong to the dialog.
void TEditTableDlg::SetFactory(TDBObjectFactory* Factory) {
    FFactory = Factory;
    FSqlExecutor = Factory->GetSqlExecutor();
    FDBHelper = TDBObjectFactory::CreateDBHelper(Factory->GetDBType());
    FTableCreator = TDBObjectFactory::CreateTableCreator(Factory->GetDBType());
    // Tested before the first use, so a kind that lacks either one ends with a message and not at
    // a null pointer.
    if (!FDBHelper || !FTableCreator)
        throw EKestrova("Tables of kind \"" + Factory->GetDBType() + "\" cannot be altered.");
    edtTableName->setReadOnly(!FDBHelper->CanRenameTable());
    FDictionary = Factory->GetDictionary();
    InitSchemas(FDictionary);
    ConfigureFromCreator(*FTableCreator);
}

// Fills the grids and FDesign from one reading of the dictionary, so that the identifiers in the
// rows match the kept state. Edits made before are dropped.
void TEditTableDlg::LoadTable(const std::string& Schema, const std::string& Table) {
    if (!FDictionary)
        throw EKestrova("The alter-table dialog has no database to read the table from.");
    std::unique_ptr<TTableInfo> Info = FDictionary->GetTableInfo(Schema, Table);
    // The names the dictionary reports win; the ones asked for stand in where it reports none.
    SelectSchema(Info->Schema.empty() ? Schema : Info->Schema);
    edtTableName->setText(
        QString::fromStdString(Info->TableName.empty() ? Table : Info->TableName));
    TDesignGrids Grids;
    FDesign.Load(Table, *Info, *FTableCreator, Grids);
    WriteGrids(Grids);
    if (!Info->FieldNames.IsEmpty())
        ShowBothPages();
}

// Reads the widgets on each call. Without a dictionary the current schema is empty, so a chosen
// schema counts as another user's and is put before the table name.
void TEditTableDlg::BuildScript(TTextList& Lines) const {
    const std::string Schema = cbbSchema->currentText().toStdString();
    const std::string Current = FDictionary ? FDictionary->GetCurrentSchema() : std::string();
    FDesign.BuildScript(Schema, Current, edtTableName->text().toStdString(), ReadGrids(),
                        *FTableCreator, *FDBHelper, Lines);
}

// --- Handlers ---

bool TEditTableDlg::Validate() {
    // The key may span any columns: ticking and unticking boxes changes it.
    const TDesignGrids Grids = ReadGrids();
    // The && stops at the first failed check, so one message is shown at most. CheckScript adds
    // what only an alteration can get wrong: a new index on a column that is renamed or dropped.
    return ShowCheck(
               ValidateTableDesign(edtTableName->text().toStdString(), Grids, *FTableCreator)) &&
           ShowCheck(FDesign.CheckScript(Grids, *FTableCreator));
}

// False means that a check failed and was reported; a change the database kind cannot make leaves
// by the exception.
bool TEditTableDlg::ShowScript() {
    if (!Validate())
        return false;
    TTextList Lines;
    try {
        BuildScript(Lines);
    } catch (const EKestrova&) {
        // What was built before the refused change is shown; the error goes to the window.
        ShowSqlView(Lines.Join("\n"));
        throw;
    }
    ShowSqlView(Lines.Join("\n"));
    return true;
}

void TEditTableDlg::cbbChangeViewChange() {
    // Entry 0 is the design view; any other entry shows the script, and a failed check falls back
    // to the design.
    if (cbbChangeView->currentIndex() == 0 || !ShowScript())
        ShowDesignView();
}

// Nothing reaches the database before the checks have passed, the script is on view and the user
// has confirmed. Statements that ran before a failure are not undone here, so ShowFailure has to
// sort out what is left.
void TEditTableDlg::OKBtnClick() {
    FChanged = false;
    ShowDesignView();
    if (!Validate())
        return;
    if (!ShowScript())
        return;
    if (!GetPrompt().Confirm("Modify Table?"))
        return;
    // Statement by statement, so that a failure can say what ran.
    const std::string Schema = cbbSchema->currentText().toStdString();
    // One snapshot serves both BuildSteps and ShowFailure: the steps hold row numbers that fit
    // these rows only.
    const TDesignGrids Grids = ReadGrids();
    std::vector<TAlterStep> Steps;
    FDesign.BuildSteps(Schema, FDictionary ? FDictionary->GetCurrentSchema() : std::string(),
                       edtTableName->text().toStdString(), Grids, *FTableCreator, *FDBHelper,
                       Steps);
    // Declared outside the try because the catch needs it: it is the count of statements that ran
    // and also the index of the one that failed.
    size_t Ran = 0;
    try {
        for (; Ran < Steps.size(); ++Ran)
            FSqlExecutor->Execute(Steps[Ran].Sql);
    } catch (const std::exception& Error) {
        TLog::GetLogger().Error(synSql->toPlainText().toStdString());
        TLog::GetLogger().Error(Error.what());
        // A partial run counts as a change: with Ran at 1, the first statement has already altered
        // the table.
        FChanged = Ran > 0;
        ShowFailure(Steps, Ran, Error.what(), Grids);
        return;
    }
    FChanged = true;
    GetPrompt().ShowMessage("Modify Successful.");
    ShowDesignView();
    // Read under the new name, as the old one is gone after a rename. The reading also empties the
    // drop lists, so a second Apply does not repeat this one.
    LoadTable(Schema, FDesign.NewTableName(edtTableName->text().toStdString(), *FTableCreator));
}

// Grids is taken by value because Reload rewrites it into the rows still to be applied.
void TEditTableDlg::ShowFailure(const std::vector<TAlterStep>& Steps, size_t Ran,
                                const std::string& Error, TDesignGrids Grids) {
    // With Ran at 2 of 5 steps, the text says that statement 3 of 5 failed, lists steps 0 and 1 as
    // run and steps 2 to 4 as not run.
    std::string Message = Error + "\n\nStatement " + std::to_string(Ran + 1) + " of " +
                          std::to_string(Steps.size()) + " failed.";
    if (Ran == 0) {
        Message += " Nothing was changed.";
    } else {
        Message += " These ran and changed the table:";
        for (size_t Index = 0; Index < Ran; ++Index)
            Message += "\n  " + Steps[Index].Sql;
    }
    Message += "\nThese did not run:";
    for (size_t Index = Ran; Index < Steps.size(); ++Index)
        Message += "\n  " + Steps[Index].Sql;
    // The table as it is now, with what is left of the edits over it: Apply runs only that.
    const std::string Schema = cbbSchema->currentText().toStdString();
    // The table has its new name only if the rename is among the first Ran steps; the reading
    // below needs the name that holds now.
    bool Renamed = false;
    for (size_t Index = 0; Index < Ran; ++Index)
        Renamed = Renamed || Steps[Index].Kind == TAlterStep::TKind::RenameTable;
    const std::string Table =
        Renamed ? FDesign.NewTableName(edtTableName->text().toStdString(), *FTableCreator)
                : FDesign.GetOldTableName();
    // This reading can fail as well, for instance on a lost connection; it is caught so that the
    // report on the first failure still appears.
    try {
        std::unique_ptr<TTableInfo> Info = FDictionary->GetTableInfo(Schema, Table);
        FDesign.Reload(Table, *Info, *FTableCreator, Steps, Ran, Grids);
        WriteGrids(Grids);
        Message += "\n\nThe table's definition was read again: Apply runs only what did not run.";
    } catch (const std::exception& ReadError) {
        Message += "\n\nThe table's definition could not be read again (" +
                   std::string(ReadError.what()) + "): press Cancel to load it before Apply.";
    }
    ShowDesignView();
    GetPrompt().ShowError(Message);
}

// The name is that of the last load, so a new name typed but not applied is dropped with the other
// edits.
void TEditTableDlg::CancelBtnClick() {
    LoadTable(cbbSchema->currentText().toStdString(), FDesign.GetOldTableName());
}

void TEditTableDlg::CloseBtnClick() {
    accept();
}

void TEditTableDlg::btnInsertColumnClick() {
    // Where the kind cannot place a new column, ADD puts it after the others: the grid shows it
    // there.
    const int Row = FDBHelper && !FDBHelper->SupportsColumnPosition()
                        ? InsertRowAt(*grdColumns, grdColumns->rowCount())
                        : InsertRowBelowCursor(*grdColumns, !grdColumns->hasFocus());
    grdColumns->setCurrentCell(Row, gcName);
}

void TEditTableDlg::btnInsertIndexClick() {
    const int Row = InsertRowBelowCursor(*grdIndexes, !grdIndexes->hasFocus());
    grdIndexes->setCurrentCell(Row, gcIndexName);
}

// Removes the row from the grid and, for a loaded row, notes its identifier in FDesign; without
// that note the script would leave the column or index in the table.
void TEditTableDlg::DeleteRow(bool Columns) {
    QTableWidget& Grid = Columns ? *grdColumns : *grdIndexes;
    if (Grid.rowCount() == 0)
        return;
    const int Row = DeleteRowOf(Grid);
    if (Row < 0) {
        GetPrompt().ShowMessage(Columns ? "Please select the COLUMN you want to delete."
                                        : "Please select the INDEX you want to delete.");
        return;
    }
    // The kept state learns of the dropped row; the grid keeps the user's other edits.
    TDesignGrids Grids = ReadGrids();
    if (Columns)
        FDesign.DeleteColumnRow(Grids, static_cast<size_t>(Row));
    else
        FDesign.DeleteIndexRow(Grids, static_cast<size_t>(Row));
    // Removed last, because ReadGrids above must still find the row at this position. Grids itself
    // is a copy that is thrown away.
    Grid.removeRow(Row);
}

void TEditTableDlg::btnDeleteColumnClick() {
    DeleteRow(true);
}

void TEditTableDlg::btnDeleteIndexClick() {
    DeleteRow(false);
}

// --- The schema tree's command ---

TTableStructEditor::TTableStructEditor() : FDialog(std::make_unique<TEditTableDlg>()) {}
TTableStructEditor::~TTableStructEditor() = default;

// One dialog object serves every call, so the factory and the table are set again before it is
// shown.
bool TTableStructEditor::EditTable(const std::string& Schema, const std::string& Table) {
    if (!Factory)
        throw EKestrova("No database object factory is set.");
    FDialog->SetFactory(Factory);
    FDialog->LoadTable(Schema, Table);
    GetPrompt().ExecDialog(*FDialog);
    return FDialog->IsChanged();
}
