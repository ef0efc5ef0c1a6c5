// The first page of a many-table task: a schema and the tables of it that the task unloads.
#include "ui/pages/source/USelectSourceDBSchemaDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "support/UTextList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// Lets the user pick a schema and tick the tables, and on request the views, that a many-table
// task unloads. The constructor reads the schemas and fills the grid from the dictionary of the
// connected source; LoadPage then fills it again with the task's stored choice ticked. Each change
// of schema or of the views box lists the names afresh. The grid itself holds the selection:
// SetRows writes "1" or "0" into the include column, and TickedTables reads it back for CheckInput
// and SavePage.
TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(QWidget* Parent)
    : TWizardDlg("SelectSourceDBSchemaDlg", Parent) {
    auto* Work = WorkLayout();
    auto* Top = new QGridLayout;
    Work->addLayout(Top);
    lblSourceSchema = new QLabel("Schema", pnlWork);
    lblSourceSchema->setObjectName("lblSourceSchema");
    cbbSourceSchema = new QComboBox(pnlWork);
    cbbSourceSchema->setObjectName("cbbSourceSchema");
    cbbSourceSchema->setMinimumWidth(200);
    chkShowViews = new QCheckBox("Show Views", pnlWork);
    chkShowViews->setObjectName("chkShowViews");
    Top->addWidget(lblSourceSchema, 0, 0);
    Top->addWidget(cbbSourceSchema, 0, 1);
    Top->addWidget(chkShowViews, 0, 2);
    Top->setColumnStretch(3, 1);

    grdTableList = new QTableWidget(0, 2, pnlWork);
    grdTableList->setObjectName("grdTableList");
    grdTableList->setHorizontalHeaderItem(colInclude, new QTableWidgetItem("Include"));
    grdTableList->setHorizontalHeaderItem(colTable, new QTableWidgetItem("Table"));
    SetCheckColumn(*grdTableList, colInclude);
    grdTableList->setColumnWidth(colInclude, 60);
    grdTableList->setColumnWidth(colTable, 200);
    grdTableList->verticalHeader()->setDefaultSectionSize(18);
    Work->addWidget(grdTableList, 1);

    Work->addLayout(NewSelectAllNoneRow(pnlWork, btnSelectAll, btnSelectNone));

    // Both activated and clicked come from the user only, not from setCurrentIndex or setChecked.
    // LoadPage can therefore set the controls without a refill that would tick every row.
    connect(cbbSourceSchema, &QComboBox::activated, this,
            Guarded([this] { cbbSourceSchemaChange(); }));
    connect(chkShowViews, &QCheckBox::clicked, this, Guarded([this] { chkShowViewsChange(); }));
    connect(btnSelectAll, &QPushButton::clicked, this, Guarded([this] { btnSelectAllClick(); }));
    connect(btnSelectNone, &QPushButton::clicked, this, Guarded([this] { btnSelectNoneClick(); }));

    // The catalogue and its lists are taken once, when the page is made.
    FDictionary = Dictionary();
    // Three cases: with schemas the box is filled, without them it is hidden and stays empty, and
    // with no dictionary it stays visible but empty.
    if (FDictionary && FDictionary->SupportsSchema()) {
        const TTextList Schemas = FDictionary->GetSchemas();
        for (const std::string& Schema : Schemas.Strings())
            cbbSourceSchema->addItem(QString::fromStdString(Schema));
        // A schema already selected in the dictionary goes before the connection's current one.
        const std::string Default = FDictionary->SelectedSchema.empty()
                                        ? FDictionary->GetCurrentSchema()
                                        : FDictionary->SelectedSchema;
        const int Index = cbbSourceSchema->findText(QString::fromStdString(Default));
        // A default the list lacks is reported and the box keeps the entry it had; an empty
        // default passes without a message.
        if (Index >= 0)
            cbbSourceSchema->setCurrentIndex(Index);
        else if (!Default.empty())
            GetPrompt().ShowMessage("Source DB Schema: \"" + Default + "\" not exists.");
    } else if (FDictionary) {
        lblSourceSchema->hide();
        cbbSourceSchema->hide();
    }
    FillTableList();
}

TSelectSourceDBSchemaDlg::~TSelectSourceDBSchemaDlg() = default;

// Null unless the source has a factory with an open connection. The constructor keeps the result
// in FDictionary, so a connection made later does not reach this page, and each user of that
// member tests it for null.
TDBDictionary* TSelectSourceDBSchemaDlg::Dictionary() const {
    TDBObjectFactory* Factory = TDBGlobalStore::GetSourceFactory();
    if (!Factory || !Factory->GetConnection() || !Factory->GetConnection()->Connected())
        return nullptr;
    return Factory->GetDictionary();
}

// Asks the dictionary anew at each call, with the schema and the views box as they stand. Tables
// come first and views after them, in the dictionary's order. Without a dictionary the list is
// empty.
std::vector<std::string> TSelectSourceDBSchemaDlg::ListedNames() {
    std::vector<std::string> Names;
    if (!FDictionary)
        return Names;
    // Empty when the source has no schemas, as the hidden box was never filled.
    const std::string Schema = cbbSourceSchema->currentText().toStdString();
    Names = FDictionary->GetTables(Schema).Strings();
    if (chkShowViews->isChecked()) {
        const TTextList Views = FDictionary->GetViews(Schema);
        for (const std::string& View : Views.Strings())
            Names.push_back(View);
    }
    return Names;
}

// A null Ticked ticks every row, while an empty list ticks none, so the two must not be confused.
void TSelectSourceDBSchemaDlg::SetRows(const std::vector<std::string>& Names,
                                       const std::vector<std::string>* Ticked) {
    grdTableList->clearContents();
    grdTableList->setRowCount(static_cast<int>(Names.size()));
    for (int Row = 0; Row < static_cast<int>(Names.size()); ++Row) {
        const std::string& Name = Names[static_cast<size_t>(Row)];
        bool Tick = true;
        if (Ticked) {
            Tick = false;
            // Case is ignored, so a stored "ORDERS" ticks a listed "Orders". The row shows the
            // listed spelling, and that is the one saved later.
            for (const std::string& Item : *Ticked)
                if (SameTextIgnoringCase(Item, Name))
                    Tick = true;
        }
        // TickedTables compares with this same "1", so the two must change together.
        SetCell(*grdTableList, Row, colInclude, Tick ? "1" : "0");
        SetCell(*grdTableList, Row, colTable, Name);
        // The name is read back from this cell on saving, so the user must not be able to edit it.
        SetCellReadOnly(*grdTableList, Row, colTable);
    }
    FitGridColumns(*grdTableList);
}

// Ticks every listed name: ticks the user set or cleared before a change of schema or of the views
// box are not kept.
void TSelectSourceDBSchemaDlg::FillTableList() {
    const std::vector<std::string> Names = ListedNames();
    grdTableList->horizontalHeaderItem(colTable)->setText(chkShowViews->isChecked() ? "Table/View"
                                                                                    : "Table");
    SetRows(Names, nullptr);
}

// Needs FChoice, so it may run only after LoadPage has set it. Stored names missing from the list
// get no row.
void TSelectSourceDBSchemaDlg::FillTableListFromChoice() {
    const std::vector<std::string> Names = ListedNames();
    SetRows(Names, &FChoice->GetItems());
}

// Chooses the task's schema without filling the grid, which the caller does afterwards.
void TSelectSourceDBSchemaDlg::SelectSchema(const std::string& Schema) {
    if (!FDictionary || !FDictionary->SupportsSchema())
        return;
    int Index = cbbSourceSchema->findText(QString::fromStdString(Schema));
    if (Index < 0 && !Schema.empty()) {
        // A schema the list lacks (another logon, or dropped) stays the task's choice.
        cbbSourceSchema->addItem(QString::fromStdString(Schema));
        Index = cbbSourceSchema->count() - 1;
    }
    // An empty schema not found in the list gives -1, which leaves the box with no choice;
    // CheckInput then asks for one if the box has entries.
    cbbSourceSchema->setCurrentIndex(Index);
}

void TSelectSourceDBSchemaDlg::cbbSourceSchemaChange() {
    FillTableList();
}

void TSelectSourceDBSchemaDlg::chkShowViewsChange() {
    FillTableList();
}

void TSelectSourceDBSchemaDlg::btnSelectAllClick() {
    CheckAllGridRows(*grdTableList, colInclude);
}

void TSelectSourceDBSchemaDlg::btnSelectNoneClick() {
    UncheckAllGridRows(*grdTableList, colInclude);
}

// Finds the three option objects before looking at FromSession, because SavePage uses them
// unchecked even when the page was not filled from the session.
void TSelectSourceDBSchemaDlg::LoadPage() {
    FSetOptions = dynamic_cast<TNItemSourceSetOptions*>(&Session->GetSourceSetOptions());
    FChoice = FSetOptions ? dynamic_cast<TSchemaChoiceOptions*>(&FSetOptions->GetChoiceOptions())
                          : nullptr;
    FSourceOptions =
        dynamic_cast<TTableSourceOptions*>(&Session->GetSourceSetOptions().GetSourceOptions());
    if (!FSetOptions || !FChoice || !FSourceOptions)
        throw EKestrova("The source of this task is no set of database tables.");
    if (!FromSession)
        return;
    // The schema and the views box must be set before the list is filled, since ListedNames reads
    // both controls.
    SelectSchema(FChoice->GetSchema());
    chkShowViews->setChecked(FChoice->GetShowViews());
    FillTableListFromChoice();
}

// Gives the ticked names in grid order, as shown in the table column.
std::vector<std::string> TSelectSourceDBSchemaDlg::TickedTables() const {
    std::vector<std::string> Names;
    for (int Row = 0; Row < grdTableList->rowCount(); ++Row)
        if (GetCell(*grdTableList, Row, colInclude) == "1")
            Names.push_back(GetCell(*grdTableList, Row, colTable));
    return Names;
}

bool TSelectSourceDBSchemaDlg::CheckInput() {
    // The entry count keeps sources without schemas from being stopped here: their box is empty,
    // and the user has nothing to choose from.
    if (cbbSourceSchema->count() > 0 && cbbSourceSchema->currentText().isEmpty()) {
        GetPrompt().ShowMessage("choice or input schema name");
        SafeSetFocus(cbbSourceSchema);
        return false;
    }
    // At least one table is required, and SavePage relies on that when it takes the first item.
    if (TickedTables().empty()) {
        GetPrompt().ShowMessage("please select tables");
        SafeSetFocus(grdTableList);
        return false;
    }
    return true;
}

// Fills the choice first and then copies the schema, the views setting and the first item from it
// into the table's options, so both describe the same selection. Each AfterLoad follows the
// setters of its own object.
void TSelectSourceDBSchemaDlg::SavePage() {
    FChoice->SetSchema(cbbSourceSchema->currentText().toStdString());
    FChoice->SetShowViews(chkShowViews->isChecked());
    FChoice->SetSelectedItems(TickedTables());
    FSetOptions->AfterLoad();
    FSourceOptions->SetSchema(FChoice->GetSchema());
    // The table's options are saved after the choice under the same key: they must agree, or the
    // task file loses the box.
    FSourceOptions->SetShowViews(FChoice->GetShowViews());
    FSourceOptions->SetTableName(FChoice->GetFirstItem());
    FSourceOptions->AfterLoad();
}
