// The wizard page that chooses the table a load writes into.
#include "ui/pages/dest/USetTableDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/pages/dest/USaveSetDlg.h"

#include "core/options/dest/UDestSchemaOptions.h"
#include "core/options/dest/UDestTableOptions.h"
#include "core/options/dest/UTableDestOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/session/UConvertItem.h"
#include "core/session/UConvertSession.h"
#include "core/session/ULoadDataFiles.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/create/UDestTableCreator.h"
#include "files/UFolderScanner.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/text/TextBasics.h"
#include "support/USysInfo.h"
#include "support/UTextList.h"
#include "tables/UDateFormatMatcher.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

namespace {

// Lets the user choose the target table, load type, update key and output (the database or an SQL
// script) and maps source columns to table fields. LoadPage takes the source and destination
// options from the session, and the other methods work on those pointers, so it must run first.
// TakeTable copies the chosen schema and table into the options and reads back the fields, on
// which the key list and the map are then built. A new task, a new choice or a refresh maps by
// name; a reopened task shows its stored map. SavePage writes the boxes and the grid back.
std::string Lower(std::string Text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // a plain char above 127 can have.
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

std::string BlanksToUnderscores(std::string Text) {
    std::replace(Text.begin(), Text.end(), ' ', '_');
    return Text;
}

std::string ComboValue(const QComboBox& Box) {
    return Box.currentText().toStdString();
}

} // namespace

// Turns a source column name into the form looked for among the table fields. Dots, colons and
// slashes become underscores, brackets vanish and blanks stay: "Sum.Net (EUR)" gives "Sum_Net
// EUR". AutoMapFields makes a second try with the blanks replaced as well, "Sum_Net_EUR".
std::string MakeMatchName(const std::string& Name) {
    std::string Made;
    for (const char C : Name) {
        if (C == '.' || C == ':' || C == '\\' || C == '/')
            Made += '_';
        else if (C == '(' || C == ')' || C == '[' || C == ']' || C == '{' || C == '}')
            continue;
        else
            Made += C;
    }
    return Made;
}

// Builds the controls, connects them and fills the schema or table list if a destination logon is
// already open. The session's options are not touched here; that starts with LoadPage. The signals
// used, activated and clicked, do not fire when code sets an index or a check mark, so the loading
// code calls the handlers it needs.
TSetTableDlg::TSetTableDlg(QWidget* Parent) : TWizardDlg("SetTableDlg", Parent) {
    auto* Work = WorkLayout();
    auto* Top = new QGridLayout;
    Work->addLayout(Top);
    auto Combo = [this](const char* Name) {
        auto* Box = new QComboBox(pnlWork);
        Box->setObjectName(Name);
        return Box;
    };
    lblDestSchema = new QLabel("Schema", pnlWork);
    lblDestSchema->setObjectName("lblDestSchema");
    cbbDestSchema = Combo("cbbDestSchema");
    cbbDestTable = Combo("cbbDestTable");
    btnNewTable = new QToolButton(pnlWork);
    btnNewTable->setObjectName("btnNewTable");
    btnNewTable->setText("+");
    btnNewTable->setToolTip("Create New Table");
    btnRefreshTables = new QToolButton(pnlWork);
    btnRefreshTables->setObjectName("btnRefreshTables");
    btnRefreshTables->setText("Refresh");
    btnRefreshTables->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnRefreshTables->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnRefreshTables->setToolTip("Refresh Tables");
    Top->addWidget(lblDestSchema, 0, 0);
    Top->addWidget(cbbDestSchema, 0, 1);
    Top->addWidget(new QLabel("Table", pnlWork), 0, 2);
    auto* TableRow = new QHBoxLayout;
    TableRow->addWidget(cbbDestTable, 1);
    TableRow->addWidget(btnNewTable);
    TableRow->addWidget(btnRefreshTables);
    Top->addLayout(TableRow, 0, 3);

    cbbLoadType = Combo("cbbLoadType");
    // These texts are stored as the load type and compared literally in cbbLoadTypeChange and
    // CheckInput, so a changed caption has to change there too.
    cbbLoadType->addItems({"Append", "Replace", "Update", "Upsert"});
    cbbLoadType->setCurrentIndex(0);
    lblUpdateKey = new QLabel("Update Key", pnlWork);
    lblUpdateKey->setObjectName("lblUpdateKey");
    cbbUpdateKey = Combo("cbbUpdateKey");
    lblUpdateKey->hide();
    cbbUpdateKey->hide();
    Top->addWidget(new QLabel("Load Type", pnlWork), 1, 0);
    Top->addWidget(cbbLoadType, 1, 1);
    Top->addWidget(lblUpdateKey, 1, 2);
    Top->addWidget(cbbUpdateKey, 1, 3);

    rbDatabaseTable = new QRadioButton("Database Table", pnlWork);
    rbDatabaseTable->setObjectName("rbDatabaseTable");
    rbSqlFile = new QRadioButton("SQL File", pnlWork);
    rbSqlFile->setObjectName("rbSqlFile");
    auto* SaveTo = new QButtonGroup(this);
    SaveTo->setObjectName("rgSaveTo");
    SaveTo->addButton(rbDatabaseTable);
    SaveTo->addButton(rbSqlFile);
    rbDatabaseTable->setChecked(true);
    Top->addWidget(new QLabel("Save To", pnlWork), 2, 0);
    auto* SaveRow = new QHBoxLayout;
    SaveRow->addWidget(rbDatabaseTable);
    SaveRow->addWidget(rbSqlFile);
    Top->addLayout(SaveRow, 2, 1);
    lblSqlFile = new QLabel("SQL File", pnlWork);
    auto* SqlFileRow = NewBrowseRow(pnlWork, "edtSqlFile", "btnSqlFile", edtSqlFile, btnSqlFile);
    btnSqlFile->setToolTip("Choose the SQL file");
    lblEncoding = new QLabel("Encoding", pnlWork);
    cbbEncoding = Combo("cbbEncoding");
    FillEncodingCombo(*cbbEncoding);
    // Matches the initial choice, Database Table; rgSaveToClick enables the same five controls for
    // the SQL file.
    for (QWidget* Control : std::initializer_list<QWidget*>{lblSqlFile, edtSqlFile, btnSqlFile,
                                                            lblEncoding, cbbEncoding})
        Control->setEnabled(false);
    Top->addWidget(lblSqlFile, 3, 0);
    Top->addLayout(SqlFileRow, 3, 1);
    Top->addWidget(lblEncoding, 3, 2);
    Top->addWidget(cbbEncoding, 3, 3);

    Work->addWidget(new QLabel("Columns Map", pnlWork));
    grdFieldMap = new QTableWidget(0, 5, pnlWork);
    grdFieldMap->setObjectName("grdFieldMap");
    grdFieldMap->setHorizontalHeaderLabels(
        {"Include", "Source Column", "Table Field", "Date Format", "NULLIF"});
    SetCheckColumn(*grdFieldMap, colInclude);
    grdFieldMap->setColumnWidth(colInclude, 60);
    grdFieldMap->setColumnWidth(colSource, 120);
    grdFieldMap->setColumnWidth(colField, 100);
    grdFieldMap->setColumnWidth(colDateFormat, 160);
    grdFieldMap->setColumnWidth(colNullIf, 80);
    grdFieldMap->verticalHeader()->setDefaultSectionSize(16);
    Work->addWidget(grdFieldMap, 1);
    QPushButton* SelectAll = nullptr;
    QPushButton* SelectNone = nullptr;
    Work->addLayout(NewSelectAllNoneRow(pnlWork, SelectAll, SelectNone));

    connect(cbbDestSchema, &QComboBox::activated, this, Guarded([this] { cbbDestSchemaChange(); }));
    connect(cbbDestTable, &QComboBox::activated, this, Guarded([this] { cbbDestTableChange(); }));
    connect(cbbLoadType, &QComboBox::activated, this, Guarded([this] { cbbLoadTypeChange(); }));
    connect(rbDatabaseTable, &QRadioButton::clicked, this, Guarded([this] { rgSaveToClick(); }));
    connect(rbSqlFile, &QRadioButton::clicked, this, Guarded([this] { rgSaveToClick(); }));
    connect(btnNewTable, &QToolButton::clicked, this, Guarded([this] { btnNewTableClick(); }));
    connect(btnRefreshTables, &QToolButton::clicked, this,
            Guarded([this] { btnRefreshTablesClick(); }));
    connect(SelectAll, &QPushButton::clicked, this,
            Guarded([this] { CheckAllGridRows(*grdFieldMap, colInclude); }));
    connect(SelectNone, &QPushButton::clicked, this,
            Guarded([this] { UncheckAllGridRows(*grdFieldMap, colInclude); }));

    // A hint, not a path: a greyed folder name read like a chosen file.
    edtSqlFile->setPlaceholderText("Choose a file for the SQL script (*.sql)");
    connect(btnSqlFile, &QToolButton::clicked, this, Guarded([this] { btnSqlFileClick(); }));
    // Without an open connection both lists stay empty. A database without schemas hides the
    // schema box, which then stays empty, and FillTables asks for the tables with an empty schema
    // name.
    if (TDBDictionary* Found = Dictionary()) {
        if (Found->SupportsSchema()) {
            FillSchemas();
        } else {
            lblDestSchema->hide();
            cbbDestSchema->hide();
            FillTables();
        }
    }
}

TSetTableDlg::~TSetTableDlg() = default;

// Gives nullptr unless a destination factory exists and its connection is open. It asks anew on
// each call, so callers must check the result each time and must not keep it across a change of
// logon.
TDBDictionary* TSetTableDlg::Dictionary() {
    TDBObjectFactory* Factory = TDBGlobalStore::GetDestFactory();
    if (!Factory || !Factory->GetConnection() || !Factory->GetConnection()->Connected())
        return nullptr;
    return Factory->GetDictionary();
}

// SelectSchema at the end also fills the table list, so no separate call is needed.
void TSetTableDlg::FillSchemas() {
    TDBDictionary* Found = Dictionary();
    if (!Found)
        return;
    cbbDestSchema->clear();
    const TTextList Schemas = Found->GetSchemas();
    for (const std::string& Schema : Schemas.Strings())
        cbbDestSchema->addItem(QString::fromStdString(Schema));
    SelectSchema(Found->GetCurrentSchema());
}

// Matches the whole name in any letter case. A name that is not in the list falls back to the
// first schema, while an empty one leaves the selection alone. The table list is refilled in each
// case, which drops the chosen table, so a table has to be selected after this call.
void TSetTableDlg::SelectSchema(const std::string& Name) {
    const int Index = cbbDestSchema->findText(QString::fromStdString(Name), Qt::MatchFixedString);
    if (Index >= 0)
        cbbDestSchema->setCurrentIndex(Index);
    else if (!Name.empty() && cbbDestSchema->count() > 0)
        cbbDestSchema->setCurrentIndex(0);
    FillTables();
}

// The list is cleared before the connection is checked, so a closed connection leaves no tables of
// an earlier logon behind.
void TSetTableDlg::FillTables() {
    cbbDestTable->clear();
    TDBDictionary* Found = Dictionary();
    if (!Found)
        return;
    const TTextList Tables = Found->GetTables(ComboValue(*cbbDestSchema));
    for (const std::string& Table : Tables.Strings())
        cbbDestTable->addItem(QString::fromStdString(Table));
    // Qt selects the first entry added to an empty box; without this reset a table would look
    // chosen that nobody picked.
    cbbDestTable->setCurrentIndex(-1);
}

// Ignores letter case and leaves the selection as it was when the name is missing, so a caller can
// try another spelling. It only moves the box: the fields, keys and map follow when the caller
// runs TakeTable or TableChanged.
bool TSetTableDlg::SelectTable(const std::string& Name) {
    const int Index = cbbDestTable->findText(QString::fromStdString(Name), Qt::MatchFixedString);
    if (Index < 0)
        return false;
    cbbDestTable->setCurrentIndex(Index);
    return true;
}

// Refilling leaves no table selected, so CheckInput holds the page until one is picked, and that
// pick rebuilds the keys and the map.
void TSetTableDlg::cbbDestSchemaChange() {
    FillTables();
}

void TSetTableDlg::cbbDestTableChange() {
    TableChanged();
}

// Only the visibility changes. A key chosen earlier stays in the hidden box and comes back when
// the user returns to Update or Upsert.
void TSetTableDlg::cbbLoadTypeChange() {
    const std::string Type = ComboValue(*cbbLoadType);
    const bool NeedsKey = Type == "Update" || Type == "Upsert";
    lblUpdateKey->setVisible(NeedsKey);
    cbbUpdateKey->setVisible(NeedsKey);
}

bool TSetTableDlg::IsSaveToSqlFile() const {
    return rbSqlFile->isChecked();
}

// LoadPage compares the stored text with "SQL File", so both places must use the same spelling.
std::string TSetTableDlg::SaveToText() const {
    return IsSaveToSqlFile() ? "SQL File" : "Database Table";
}

void TSetTableDlg::rgSaveToClick() {
    const bool Sql = IsSaveToSqlFile();
    for (QWidget* Control : std::initializer_list<QWidget*>{lblSqlFile, edtSqlFile, btnSqlFile,
                                                            lblEncoding, cbbEncoding})
        Control->setEnabled(Sql);
}

void TSetTableDlg::btnSqlFileClick() {
    TFileQuestion Question;
    Question.Caption = "SQL File";
    Question.Filter = "SQL files (*.sql)|*.sql";
    Question.DefaultExt = "sql";
    const std::string Current = edtSqlFile->text().toStdString();
    // The dialog opens beside the file already named, as "out/load.sql" gives "out", or in the
    // documents folder when the box is empty.
    Question.InitialFolder = Current.empty()
                                 ? GetUserDocumentsFolder()
                                 : std::filesystem::path(Current).parent_path().string();
    const std::string Chosen = AskSaveFileName(Question);
    // An empty answer means that no file was chosen, and the earlier name stays.
    if (!Chosen.empty())
        edtSqlFile->setText(QString::fromStdString(Chosen));
}

void TSetTableDlg::ShowSqlEncoding(const std::string& Stored) {
    // A task without a script keeps the list's first entry; a stored key shows as its name; a
    // character set the list lacks stays the task's.
    struct TRemember {
        TSetTableDlg& Page;
        // The destructor runs on both ways out, the early return included, so FSqlEncodingShown
        // holds the text finally shown. SavePage compares the box with it to see whether the user
        // changed the encoding.
        ~TRemember() { Page.FSqlEncodingShown = Page.cbbEncoding->currentText(); }
    } Remember{*this};
    if (Stored.empty())
        return;
    SelectEncodingText(*cbbEncoding, Stored);
    // SelectEncodingText leaves no selection for an unknown name, and only then is the stored text
    // added as an entry of its own.
    if (cbbEncoding->currentIndex() < 0) {
        cbbEncoding->addItem(QString::fromStdString(Stored));
        cbbEncoding->setCurrentIndex(cbbEncoding->count() - 1);
    }
}

// For a reopened task the order of steps counts. The schema comes first because selecting it
// refills the tables; the table comes next because LoadTableFromSession reads both boxes. The
// update key follows that call, which rebuilds the key list and clears its selection.
void TSetTableDlg::LoadPage() {
    FSourceOptions = &Session->GetSourceSetOptions().GetSourceOptions();
    FDestOptions = dynamic_cast<TTableDestOptions*>(&Session->GetDestSetOptions().GetDestOptions());
    if (!FDestOptions)
        throw EKestrova("The destination of this task is no database table.");
    // A new task has no stored choices to show, so it gets a table and a map proposed from the
    // item's name.
    if (!FromSession) {
        SelectDefaultTable();
        return;
    }
    SelectSchema(FDestOptions->DestSchemaOptions().DestSchema);
    const std::string Table = FDestOptions->DestTableOptions().DestTable;
    if (!SelectTable(Table) && !Table.empty()) {
        // A table the list lacks (dropped, or another logon) stays the task's choice.
        cbbDestTable->addItem(QString::fromStdString(Table));
        SelectTable(Table);
    }
    SelectComboText(*cbbLoadType, FDestOptions->GetLoadType());
    // Any stored text but exactly "SQL File", an empty one included, means the database table.
    if (FDestOptions->GetSaveTo() == "SQL File")
        rbSqlFile->setChecked(true);
    else
        rbDatabaseTable->setChecked(true);
    // setChecked does not emit clicked, so the script controls are enabled or disabled by hand.
    rgSaveToClick();
    edtSqlFile->setText(QString::fromStdString(FDestOptions->GetSaveToSqlFile()));
    ShowSqlEncoding(FDestOptions->GetSqlToSqlEncoding());
    LoadTableFromSession();
    const std::string Key = FDestOptions->GetUpdateKey();
    // SelectComboText selects nothing for a text the list lacks, so a stored key that is no longer
    // offered is added first; otherwise the next save would store an empty key.
    if (!Key.empty() && cbbUpdateKey->findText(QString::fromStdString(Key)) < 0)
        cbbUpdateKey->addItem(QString::fromStdString(Key));
    SelectComboText(*cbbUpdateKey, Key);
    // Comes after the load type is selected, so that the key box shows for a stored Update or
    // Upsert.
    cbbLoadTypeChange();
}

// Looks for a table named like the source item, first as it stands and then with underscores:
// "Order Lines" also finds ORDER_LINES. Without a match the map is still built; on a fresh page
// there are no table fields yet, so the source columns are listed unticked.
void TSetTableDlg::SelectDefaultTable() {
    const std::string Item = FSourceOptions->ItemName;
    if (SelectTable(Item) || SelectTable(BlanksToUnderscores(Item))) {
        TableChanged();
        return;
    }
    AutoMapFields();
}

// Makes the table shown in the boxes the current one. The names must be in the options before
// AfterLoad, since the columns are read from the options after it. FLowerTableFields is rebuilt in
// step with FTableFields: equal positions mean the same field, and the searches rely on that to
// get back to the real spelling.
void TSetTableDlg::TakeTable() {
    FSchema = ComboValue(*cbbDestSchema);
    FTable = ComboValue(*cbbDestTable);
    FDestOptions->DestSchemaOptions().DestSchema = FSchema;
    FDestOptions->DestTableOptions().DestTable = FTable;
    FDestOptions->AfterLoad();
    FTableFields = FDestOptions->GetColumnNames().Strings();
    FLowerTableFields.clear();
    for (const std::string& Field : FTableFields)
        FLowerTableFields.push_back(Lower(Field));
}

// For a table newly chosen: TakeTable comes first because the key list and the map read the fields
// it sets. The grid is mapped afresh by name, which replaces fields picked by hand.
void TSetTableDlg::TableChanged() {
    TakeTable();
    FillUpdateKeys();
    AutoMapFields();
}

// Differs from TableChanged only in the map, which is taken from the stored options and not
// matched anew.
void TSetTableDlg::LoadTableFromSession() {
    TakeTable();
    FillUpdateKeys();
    FillMapFromOptions();
}

// Offers what the dictionary reports as unique keys first, then the remaining fields. With the
// fields ID, NAME, CODE and the unique key CODE the list reads CODE, ID, NAME. Without a
// connection the fields alone are listed, and without a table nothing is.
void TSetTableDlg::FillUpdateKeys() {
    cbbUpdateKey->clear();
    if (FTable.empty())
        return;
    std::vector<std::string> Keys;
    if (TDBDictionary* Found = Dictionary())
        Keys = Found->GetUniqueKeys(FSchema, FTable).Strings();
    for (const std::string& Field : FTableFields)
        if (std::find(Keys.begin(), Keys.end(), Field) == Keys.end())
            Keys.push_back(Field);
    for (const std::string& Key : Keys)
        cbbUpdateKey->addItem(QString::fromStdString(Key));
    // No key is proposed, so the user has to pick one before CheckInput accepts an Update or
    // Upsert.
    cbbUpdateKey->setCurrentIndex(-1);
}

// Builds one grid row per source column and looks for its field in up to three steps, ignoring
// letter case: the name in Made at the same position, the name from MakeMatchName, and that name
// with underscores for blanks. Made may be empty or shorter than the column list; columns past its
// end start with the second step.
void TSetTableDlg::AutoMapFields(const std::vector<std::string>& Made) {
    SetPickList(*grdFieldMap, colField, FTableFields);
    // A new map offers the destination's date formats too, so a format can be picked by hand.
    SetMapGridDateFormats(*grdFieldMap, *FDestOptions, colDateFormat);
    const std::vector<std::string> Names = FSourceOptions->GetColumnNames();
    grdFieldMap->setRowCount(static_cast<int>(Names.size()));
    TDateFormatMatcher* Matcher = FDestOptions->GetDateFormatMatcher();
    for (size_t Index = 0; Index < Names.size(); ++Index) {
        const int Row = static_cast<int>(Index);
        SetCell(*grdFieldMap, Row, colSource, Names[Index]);
        // The source name is fixed because a row stands for the source column at the same
        // position.
        SetCellReadOnly(*grdFieldMap, Row, colSource);
        auto Found = FLowerTableFields.end();
        if (Index < Made.size())
            Found =
                std::find(FLowerTableFields.begin(), FLowerTableFields.end(), Lower(Made[Index]));
        const std::string MatchName = MakeMatchName(Names[Index]);
        if (Found == FLowerTableFields.end())
            Found = std::find(FLowerTableFields.begin(), FLowerTableFields.end(), Lower(MatchName));
        if (Found == FLowerTableFields.end())
            Found = std::find(FLowerTableFields.begin(), FLowerTableFields.end(),
                              Lower(BlanksToUnderscores(MatchName)));
        // A column without a field stays in the grid but unticked, so the user can still assign
        // one by hand.
        if (Found == FLowerTableFields.end()) {
            SetCell(*grdFieldMap, Row, colInclude, "0");
            SetCell(*grdFieldMap, Row, colField, "");
            SetCell(*grdFieldMap, Row, colDateFormat, "");
            continue;
        }
        // The search ran on the lowercase copy; its position gives the field in the table's own
        // spelling.
        const std::string& Field =
            FTableFields[static_cast<size_t>(Found - FLowerTableFields.begin())];
        SetCell(*grdFieldMap, Row, colInclude, "1");
        SetCell(*grdFieldMap, Row, colField, Field);
        // Row doubles as the index of the source column whose sample values are examined. Without
        // a matcher the format stays blank.
        SetCell(*grdFieldMap, Row, colDateFormat,
                Matcher ? Matcher->MatchColumnFormat(Field, Row, FSourceOptions->GetSampleRows())
                        : "");
    }
    FitGridColumns(*grdFieldMap);
}

// Shows the stored map and then completes it row by row: ticked rows whose field is no exact table
// column are resolved, and the NULLIF texts, which the grid filler is not given a column for, are
// added.
void TSetTableDlg::FillMapFromOptions() {
    SetPickList(*grdFieldMap, colField, FTableFields);
    FillMapGridByOptions(*grdFieldMap, *Session,
                         {colInclude, colSource, colField, colDateFormat, -1});
    std::vector<std::string> ReadByPlace;
    // The null texts come back with the map, so reopening a task keeps them.
    for (int Row = 0; Row < grdFieldMap->rowCount(); ++Row) {
        SetCellReadOnly(*grdFieldMap, Row, colSource);
        // A selected column the session gives no field (a hand-written task without DestFields)
        // goes to the table's column of its name, as the run takes it; a field in another letter
        // case is the table's column so spelt.
        const std::string Given = GetCell(*grdFieldMap, Row, colField);
        // Unticked rows and exact matches are left alone. For the rest a stored "custid" becomes
        // the table's "CustID", and an empty field is looked up by the source name.
        if (GetCell(*grdFieldMap, Row, colInclude) == "1" &&
            std::find(FTableFields.begin(), FTableFields.end(), Given) == FTableFields.end()) {
            const std::string MatchName =
                Given.empty() ? MakeMatchName(GetCell(*grdFieldMap, Row, colSource)) : Given;
            const auto Found =
                std::find(FLowerTableFields.begin(), FLowerTableFields.end(), Lower(MatchName));
            if (Found != FLowerTableFields.end()) {
                SetCell(*grdFieldMap, Row, colField,
                        FTableFields[static_cast<size_t>(Found - FLowerTableFields.begin())]);
            } else if (Given.empty() && FSourceOptions->IsColumnSelected(Row)) {
                // A name no table column has is read by its place, as the run reads it, and
                // said in the run's words.
                const auto Place = static_cast<size_t>(FSourceOptions->IndexOfSelectedColumn(Row));
                // Place counts from zero among the selected columns: 2 takes the third table
                // field. A place beyond the table's fields leaves the cell empty.
                if (Place < FTableFields.size()) {
                    SetCell(*grdFieldMap, Row, colField, FTableFields[Place]);
                    ReadByPlace.push_back(
                        ColumnReadByPlaceText(FSourceOptions->GetSourceName(),
                                              TrimControls(GetCell(*grdFieldMap, Row, colSource)),
                                              FDestOptions->GetItemName(), FTableFields[Place]));
                }
            }
        }
        std::string NullIf;
        // The destination keeps its fields by position among the selected columns, not by grid
        // row, so the row is translated first. An unselected column, or a position the destination
        // has no field for, shows an empty text.
        if (FSourceOptions->IsColumnSelected(Row)) {
            const int Position = FSourceOptions->IndexOfSelectedColumn(Row);
            if (Position < FDestOptions->GetFieldCount())
                NullIf = FDestOptions->GetFieldNullIf(Position);
        }
        SetCell(*grdFieldMap, Row, colNullIf, NullIf);
    }
    FitGridColumns(*grdFieldMap);
    // The notes are collected and shown as one message once the grid is complete, not one box per
    // column.
    if (!ReadByPlace.empty())
        GetPrompt().ShowMessage(TTextList(ReadByPlace).Join("\n"));
}

// Nothing on the page changes when the creator does not finish. Otherwise the table list is read
// again so that the new table can be selected. The steps of TableChanged are spelt out here
// because the map also needs the made column names, which tie a source column to its field even
// when the two names no longer match.
void TSetTableDlg::btnNewTableClick() {
    TDestTableCreator Creator;
    Creator.DestSchema = FSchema.empty() ? ComboValue(*cbbDestSchema) : FSchema;
    Creator.SetSourceOptions(FSourceOptions);
    if (!Creator.Execute())
        return;
    FillTables();
    SelectTable(Creator.GetTableName());
    TakeTable();
    FillUpdateKeys();
    AutoMapFields(Creator.GetMadeColumns());
}

void TSetTableDlg::btnRefreshTablesClick() {
    // FillTables clears the selection, so the name is kept aside. If the table is gone, the box
    // stays empty and TableChanged clears the key list and reads the fields for an empty name.
    const std::string Remembered = ComboValue(*cbbDestTable);
    FillTables();
    SelectTable(Remembered);
    TableChanged();
}

// The checks run from the top of the page down and stop at the first failure, which shows its
// message and moves the focus to the control concerned. The column map is checked last, once
// table, load type and output are settled.
bool TSetTableDlg::CheckInput() {
    auto Fail = [](const std::string& Message, QWidget* Control) {
        GetPrompt().ShowMessage(Message);
        SafeSetFocus(Control);
        return false;
    };
    // A table name of blanks counts as none. The check after it applies only while the box still
    // names FTable, because FTableFields describes that table and no other.
    if (QString::fromStdString(ComboValue(*cbbDestTable)).trimmed().isEmpty())
        return Fail("select a table", cbbDestTable);
    // A task's table that is gone (or another logon's) has no columns to map: said so by name
    // here, not later as a column the map cannot find.
    // The button is named as the page shows it: its text and its hint.
    if (!IsSaveToSqlFile() && ComboValue(*cbbDestTable) == FTable && FTableFields.empty())
        return Fail("The table " + FTable + " does not exist in the schema " + FSchema +
                        ", or this logon cannot load it: choose another table or make it with "
                        "the " +
                        btnNewTable->text().toStdString() + " button (" +
                        btnNewTable->toolTip().toStdString() + ").",
                    cbbDestTable);
    const std::string Type = ComboValue(*cbbLoadType);
    if (QString::fromStdString(Type).trimmed().isEmpty())
        return Fail("select load type", cbbLoadType);
    if ((Type == "Update" || Type == "Upsert") && ComboValue(*cbbUpdateKey).empty())
        return Fail("select update key", cbbUpdateKey);
    // Comes before the overwrite check, which needs a file name to compare with the files the task
    // reads.
    if (IsSaveToSqlFile() && edtSqlFile->text().isEmpty())
        return Fail("enter SQL file name", edtSqlFile);
    // The script must not replace the data the task reads: the check KestrovaCmd makes of the
    // saved session, on the session as built here.
    if (IsSaveToSqlFile() && Session)
        if (const std::string Problem =
                TLoadDataFiles::OfSession(*Session, &TFolderScanner::NameMatchesMask)
                    .WrittenOverProblem("SaveToSqlFile", edtSqlFile->text().toStdString());
            !Problem.empty())
            return Fail(Problem + ": choose another SQL file.", edtSqlFile);
    return CheckColumnMapGrid(*grdFieldMap, colInclude, colField);
}

// Stores the boxes as shown, the schema included, since changing the schema alone does not update
// the options. The key and the script path are stored even when the load type or the output does
// not use them, so they are back when the task is reopened.
void TSetTableDlg::SavePage() {
    FDestOptions->DestSchemaOptions().DestSchema = ComboValue(*cbbDestSchema);
    TDestTableOptions& Table = FDestOptions->DestTableOptions();
    Table.DestTable = ComboValue(*cbbDestTable);
    Table.LoadType = ComboValue(*cbbLoadType);
    Table.UpdateKey = ComboValue(*cbbUpdateKey);
    Table.SaveTo = SaveToText();
    Table.SaveToSqlFile = edtSqlFile->text().toStdString();
    // A reopened task keeps its stored text while the box shows what it was loaded with.
    if (!FromSession || cbbEncoding->currentText() != FSqlEncodingShown)
        Table.SqlToSqlEncoding = ComboValue(*cbbEncoding);
    // The NULLIF column is handed over separately from the other grid columns; FillMapFromOptions
    // reads those texts back by position.
    StoreMapGrid(*grdFieldMap, *FSourceOptions, *FDestOptions,
                 {colInclude, colSource, colField, colDateFormat, -1}, colNullIf);
}
