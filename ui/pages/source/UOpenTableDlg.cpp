// The wizard page of a table source.
#include "ui/pages/source/UOpenTableDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/base/UPromptService.h"

#include "core/app/UApp.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/records/UDBReader.h"
#include "core/session/UConvertSession.h"
#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A list with no entry chosen gives an empty text, which ShowData and CheckInput take to mean that
// nothing was chosen.
std::string ComboText(const QComboBox& Box) {
    return Box.currentText().toStdString();
}

/// Selects the entry of that exact text; an entry is added for a name the list does not hold, so a
/// stored choice is shown (and saved again) as it was.
void SelectOrAdd(QComboBox& Box, const std::string& Name) {
    const QString Wanted = QString::fromStdString(Name);
    // Case counts, since a database can hold both "Orders" and "ORDERS": a stored "Orders" does
    // not settle for "ORDERS" but gets an entry of its own at the end.
    int Index = Box.findText(Wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (Index < 0) {
        Box.addItem(Wanted);
        Index = Box.count() - 1;
    }
    Box.setCurrentIndex(Index);
}

} // namespace

// Shared by the table and query pages. The caller sets the reader's statement beforehand; this
// opens the reader, fills the grid and closes it again. An ordinary error ends up in the label and
// does not reach the caller, so a failed preview does not stop the page from loading.
void ShowReaderPreview(QTableWidget& Grid, TDataReader& Reader, QLabel& ErrorLabel) {
    try {
        TBusyCursor Busy;
        Reader.Open();
        // Closes the reader when the block is left, also when filling the grid raises, and before
        // a handler below runs. It is made after Open, so a reader whose Open raised is not closed
        // here.
        struct TCloseReader {
            TDataReader& Reader;
            ~TCloseReader() { Reader.Close(); }
        } Closer{Reader};
        // The notices on the table and query pages name this number, so they have to change with
        // it.
        FillGridFromReader(Grid, Reader, 20);
    } catch (const EAbort&) {
        // Must stand before the general handler: an abort goes on to the caller and is not shown
        // as a database message.
        throw;
    } catch (const std::exception& Error) {
        // The database's own words stay on the page; the grid keeps what it showed before.
        TLog::GetLogger().Info(std::string("Preview failed: ") + Error.what());
        ErrorLabel.setText(QString::fromStdString(Error.what()));
        ErrorLabel.show();
        return;
    }
    // A preview that worked takes away the message of an earlier failure.
    ErrorLabel.clear();
    ErrorLabel.hide();
}

// Callers pass the result of a dynamic_cast straight in, so null here means a source of another
// kind. What ends the message: "table" gives "The source of this task is no table."
TDBReader& DBSourceReader(TSourceOptions* Options, const std::string& What) {
    if (!Options)
        throw EKestrova("The source of this task is no " + What + ".");
    auto* Reader = dynamic_cast<TDBReader*>(InnermostReader(Options->GetDataReader()));
    if (!Reader)
        throw EKestrova("The source of this task reads no " + What + ".");
    return *Reader;
}

void AddPreviewGrid(QVBoxLayout& Layout, QWidget* Parent, int ColumnWidth, QTableWidget*& Grid,
                    QLabel*& ErrorLabel) {
    Grid = NewPreviewGrid(Parent, "grdData", ColumnWidth);
    Layout.addWidget(Grid, 1);
    ErrorLabel = new QLabel(Parent);
    ErrorLabel->setObjectName("lblError");
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ErrorLabel->setStyleSheet("color: red");
    // A hidden widget takes no room in the layout, so the grid has the whole height until a
    // preview fails.
    ErrorLabel->hide();
    Layout.addWidget(ErrorLabel);
}

// Builds the controls and fills the schema and table lists from the source connection, before
// LoadPage has seen the task. LoadPage then takes the options and the reader and restores the
// stored choices on top of these lists. Choosing a schema refills the tables; choosing a table
// runs the preview.
TOpenTableDlg::TOpenTableDlg(QWidget* Parent) : TWizardDlg("OpenTableDlg", Parent) {
    auto* Work = WorkLayout();
    auto* Top = new QGridLayout;
    Work->addLayout(Top);
    lblSourceSchema = NewLabel("lblSourceSchema");
    lblSourceSchema->setText("Schema");
    cbbSourceSchema = new QComboBox(pnlWork);
    cbbSourceSchema->setObjectName("cbbSourceSchema");
    lblSourceTable = NewLabel("lblSourceTable");
    lblSourceTable->setText("Table");
    cbbSourceTable = new QComboBox(pnlWork);
    cbbSourceTable->setObjectName("cbbSourceTable");
    chkShowViews = new QCheckBox("Show Views", pnlWork);
    chkShowViews->setObjectName("chkShowViews");
    Top->addWidget(lblSourceSchema, 0, 0);
    Top->addWidget(cbbSourceSchema, 0, 1);
    Top->addWidget(chkShowViews, 0, 2);
    Top->addWidget(lblSourceTable, 1, 0);
    Top->addWidget(cbbSourceTable, 1, 1);
    Top->setColumnStretch(1, 1);
    Label1 = NewLabel("Label1");
    Label1->setText("Max show 20 records in this grid");
    Work->addWidget(Label1);
    AddPreviewGrid(*Work, pnlWork, 20, grdData, lblError);

    connect(cbbSourceSchema, &QComboBox::activated, this,
            Guarded([this] { cbbSourceSchemaChange(); }));
    connect(cbbSourceTable, &QComboBox::activated, this,
            Guarded([this] { cbbSourceTableChange(); }));

    // The lists are taken once: a later logon does not refresh them.
    TDBObjectFactory* Factory = TDBGlobalStore::GetSourceFactory();
    // Without a live connection FDictionary and FDBHelper are not set here: the lists stay empty,
    // and FillTables and ShowData return early.
    if (Factory && Factory->GetConnection() && Factory->GetConnection()->Connected()) {
        FDictionary = Factory->GetDictionary();
        FDBHelper = TDBObjectFactory::CreateDBHelper(Factory->GetDBType());
    }
    if (!FDictionary)
        return;
    if (FDictionary->SupportsSchema()) {
        FillSchemas();
    } else {
        // The hidden list also stays empty. Its text is then an empty schema name for FillTables
        // and SavePage, and CheckInput does not ask for a schema.
        lblSourceSchema->hide();
        cbbSourceSchema->hide();
    }
    FillTables();
}

TOpenTableDlg::~TOpenTableDlg() = default;

void TOpenTableDlg::FillSchemas() {
    cbbSourceSchema->clear();
    const TTextList Schemas = FDictionary->GetSchemas();
    for (const std::string& Schema : Schemas.Strings())
        cbbSourceSchema->addItem(QString::fromStdString(Schema));
    std::string Default = FDictionary->SelectedSchema;
    if (Default.empty())
        Default = FDictionary->GetCurrentSchema();
    // Adding to an empty combo box selects its first entry by itself. That choice is dropped, so a
    // default schema that is not in the list leaves none chosen instead of a wrong one.
    cbbSourceSchema->setCurrentIndex(-1);
    SelectSchema(Default);
}

// An empty name changes nothing, and a name the list does not hold is reported while the selection
// stays as it was. SelectOrAdd, used for stored choices, adds such a name instead.
void TOpenTableDlg::SelectSchema(const std::string& Name) {
    if (Name.empty())
        return;
    const int Index = cbbSourceSchema->findText(QString::fromStdString(Name),
                                                Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (Index >= 0)
        cbbSourceSchema->setCurrentIndex(Index);
    else
        GetPrompt().ShowMessage("Source DB Schema: \"" + Name + "\" not exists.");
}

void TOpenTableDlg::FillTables() {
    // Read before clear, which would empty it.
    const std::string Kept = ComboText(*cbbSourceTable);
    cbbSourceTable->clear();
    if (!FDictionary)
        return;
    const std::string Schema = ComboText(*cbbSourceSchema);
    TTextList Names = FDictionary->GetTables(Schema);
    if (chkShowViews->isChecked()) {
        const TTextList Views = FDictionary->GetViews(Schema);
        for (const std::string& View : Views.Strings())
            Names.Add(View);
    }
    for (const std::string& Name : Names.Strings())
        cbbSourceTable->addItem(QString::fromStdString(Name));
    // Keeps the chosen table if the new list has it. If "Orders" was chosen and the new schema has
    // no such table, findText gives -1, which also undoes the first entry's selection on adding,
    // and CheckInput will ask for a table.
    cbbSourceTable->setCurrentIndex(cbbSourceTable->findText(
        QString::fromStdString(Kept), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TOpenTableDlg::cbbSourceSchemaChange() {
    FillTables();
}

void TOpenTableDlg::cbbSourceTableChange() {
    ShowData();
}

void TOpenTableDlg::ShowData() {
    const std::string Table = ComboText(*cbbSourceTable);
    // Nothing to preview without a chosen table, before LoadPage has taken the reader, or when the
    // constructor found no connection.
    if (Table.empty() || !FReader || !FDBHelper)
        return;
    const std::string Schema = ComboText(*cbbSourceSchema);
    FReader->FSourceKind = "Table";
    FReader->FSchema = Schema;
    FReader->FTableName = Table;
    // Names from the catalogue are quoted whole, so any character they hold stays part of them.
    FReader->FSql = "select * from " + FDBHelper->QualifyName(Schema, Table);
    // The statement names the whole table; the limit on rows is kept by the preview, which stops
    // filling the grid at its own count.
    ShowReaderPreview(*grdData, *FReader, *lblError);
}

void TOpenTableDlg::LoadPage() {
    FOptions =
        dynamic_cast<TTableSourceOptions*>(&Session->GetSourceSetOptions().GetSourceOptions());
    FReader = &DBSourceReader(FOptions, "table");
    if (!FromSession)
        return;
    // Set before the tables are listed, because FillTables adds views only when this is checked,
    // and the stored name may be that of a view.
    chkShowViews->setChecked(FOptions->GetShowViews());
    // isHidden tells whether the constructor hid the list for a database without schemas.
    // isVisible would not do, as it is also false while the page itself is not shown.
    if (!cbbSourceSchema->isHidden() && !FOptions->GetSchema().empty())
        SelectOrAdd(*cbbSourceSchema, FOptions->GetSchema());
    // The stored schema's tables, so the stored table is among the entries.
    FillTables();
    // A stored table the list lacks, such as one dropped since or any table when there is no
    // connection, is added, so saving the page again does not lose it.
    if (!FOptions->GetTableName().empty())
        SelectOrAdd(*cbbSourceTable, FOptions->GetTableName());
    ShowData();
}

bool TOpenTableDlg::CheckInput() {
    // An empty schema list is let through, so a database without schemas is not asked for one;
    // with entries present, one of them has to be chosen.
    if (cbbSourceSchema->count() > 0 && ComboText(*cbbSourceSchema).empty()) {
        GetPrompt().ShowMessage("select a schema");
        SafeSetFocus(cbbSourceSchema);
        return false;
    }
    if (ComboText(*cbbSourceTable).empty()) {
        GetPrompt().ShowMessage("select a table");
        SafeSetFocus(cbbSourceTable);
        return false;
    }
    return true;
}

void TOpenTableDlg::SavePage() {
    // For a database without schemas this stores an empty name, which LoadPage skips when it
    // restores the choices.
    FOptions->SetSchema(ComboText(*cbbSourceSchema));
    FOptions->SetTableName(ComboText(*cbbSourceTable));
    FOptions->SetShowViews(chkShowViews->isChecked());
    FOptions->AfterLoad();
}
