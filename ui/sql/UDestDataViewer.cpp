// What the run page's View shows.
#include "ui/sql/UDestDataViewer.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/sql/USqlResultModel.h"
#include "ui/base/UTextViewerForm.h"

#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UTableDestOptions.h"
#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "files/base/UTxtFileUtils.h"
#include "platform/base/Error.h"
#include "platform/db/Query.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

// Shows the output that destination options describe: spreadsheet files go to an opener, other
// files and SQL scripts to the text viewer, and tables to a dialog with a grid over a select-all
// query. For a table the dialog is bound to a factory, then OpenQuery builds and opens the query
// and attaches it to the model, which fetches further rows as the user navigates. The form owns
// the query and the model only points to it, so the model is detached before the query is
// replaced, closed or destroyed.
static TFileOpener& Opener() {
    static TFileOpener Registered;
    return Registered;
}

// Returns the previous opener so that a caller can put it back. Setting an empty one makes
// OpenFileWithDesktop use the desktop service again.
TFileOpener SetFileOpener(TFileOpener NewOpener) {
    return std::exchange(Opener(), std::move(NewOpener));
}

bool OpenFileWithDesktop(const std::string& FileName) {
    if (Opener())
        return Opener()(FileName);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(FileName)));
}

static bool IsSpreadsheetFileName(const std::string& FileName) {
    // The last dot decides, so a.b.xlsx counts as .xlsx. A dot in a folder name, as in x.d/file,
    // leaves an ending that matches none of the four.
    const size_t Dot = FileName.rfind('.');
    if (Dot == std::string::npos)
        return false;
    const std::string Ext = FileName.substr(Dot);
    return Ext == ".xls" || Ext == ".xlsx" || Ext == ".xlsb" || Ext == ".xlsm";
}

void TFileDestDataViewer::View(TDestOptions& Options) {
    // The reference cast throws std::bad_cast when the options are not those of a file.
    auto& File = dynamic_cast<TFileDestOptions&>(Options);
    const std::string Name = File.GetDestFile();
    if (IsSpreadsheetFileName(Name)) {
        if (!OpenFileWithDesktop(Name))
            GetPrompt().ShowMessage("No application opens the file " + Name + ".");
        return;
    }
    TTextViewerForm::ShowFile(Name, File.GetEncoding(), 1000);
}

void TTableDestDataViewer::View(TDestOptions& Options) {
    auto& Table = dynamic_cast<TTableDestOptions&>(Options);
    // With this option the script file is shown, and no destination database is needed.
    if (Table.IsSaveToSqlFile()) {
        TTextViewerForm::ShowFile(Table.GetSaveToSqlFile(), Table.GetSqlToSqlEncoding(), 1000);
        return;
    }
    TDBObjectFactory* Factory = TDBGlobalStore::GetDestFactory();
    if (!Factory)
        throw EKestrova("No destination database is available");
    const std::string Sql =
        Factory->GetDictionary()->GetSelectAllSql(Table.GetDestSchema(), Table.GetDestTable());
    TViewDataForm Form;
    Form.setWindowTitle(QString::fromStdString("Table " + Table.GetDestTable()));
    Form.Bind(Factory);
    Form.ShowQuery(Sql);
}

struct TViewDataForm::TState {
    std::unique_ptr<db::Query> Query;
};

TViewDataForm::TViewDataForm(QWidget* Parent)
    : QDialog(Parent), FState(std::make_unique<TState>()) {
    setObjectName("ViewDataForm");
    setWindowTitle("View Data");
    resize(625, 447);
    auto* Layout = new QVBoxLayout(this);
    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* Top = new QHBoxLayout(Panel1);
    Top->setContentsMargins(0, 0, 0, 0);
    Model = new TSqlResultModel(this);
    grdData = new QTableView(this);
    grdData->setObjectName("grdData");
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdData->setSelectionMode(QAbstractItemView::SingleSelection);
    grdData->setModel(Model);
    // A value wider than its column is cut with "...", never broken onto a second line that the
    // row has no room for.
    grdData->setWordWrap(false);
    // The widths follow the rows in view (after Last they are other rows than the first block).
    grdData->verticalHeader()->setResizeContentsPrecision(0);
    KeepColumnsFittedToRowsInView(*grdData);
    // Must follow setModel: that call gives the grid a new selection model, and the navigator
    // connects to it.
    BuildNavigator(Panel1);
    txtCount = new QLabel(Panel1);
    txtCount->setObjectName("txtCount");
    Top->addWidget(dbnvgr1);
    Top->addStretch(1);
    Top->addWidget(txtCount);
    Layout->addWidget(Panel1);
    Layout->addWidget(grdData, 1);
    auto* Bottom = new QHBoxLayout;
    auto* Close = new QPushButton("Close", this);
    Close->setObjectName("btnClose");
    Bottom->addStretch(1);
    Bottom->addWidget(Close);
    Layout->addLayout(Bottom);
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
}

// The members, and the query with them, are destroyed before QWidget deletes its child model, so
// the model would otherwise be left with a dangling pointer.
TViewDataForm::~TViewDataForm() {
    // The model reads from the query; it lets go of it first.
    Model->Detach();
}

void TViewDataForm::BuildNavigator(QWidget* Panel) {
    dbnvgr1 = new QWidget(Panel);
    dbnvgr1->setObjectName("dbnvgr1");
    auto* Row = new QHBoxLayout(dbnvgr1);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);
    struct TButton {
        const char* Name;
        QStyle::StandardPixmap Icon;
        const char* Hint;
    };
    // The names serve as object names, as keys for NavigatorButton and as commands in Navigate; a
    // renamed button has to change in all three places.
    static const TButton Buttons[] = {
        {"btnFirst", QStyle::SP_MediaSkipBackward, "First record"},
        {"btnPrior", QStyle::SP_MediaSeekBackward, "Prior record"},
        {"btnNext", QStyle::SP_MediaSeekForward, "Next record"},
        {"btnLast", QStyle::SP_MediaSkipForward, "Last record"},
        {"btnRefresh", QStyle::SP_BrowserReload, "Refresh data"},
    };
    for (const TButton& Item : Buttons) {
        auto* Button = new QToolButton(dbnvgr1);
        Button->setObjectName(Item.Name);
        Button->setIcon(style()->standardIcon(Item.Icon));
        Button->setToolTip(Item.Hint);
        Button->setAccessibleName(Item.Hint);
        Row->addWidget(Button);
        const std::string Name = Item.Name;
        // Navigate throws when a fetch failed, and Qt does not support exceptions that leave a
        // slot.
        connect(Button, &QToolButton::clicked, this, Guarded([this, Name] { Navigate(Name); }));
    }
    auto Update = [this] { UpdateNavigator(); };
    connect(Model, &QAbstractItemModel::modelReset, this, Update);
    connect(Model, &QAbstractItemModel::rowsInserted, this, Update);
    connect(grdData->selectionModel(), &QItemSelectionModel::currentChanged, this, Update);
    UpdateNavigator();
}

// Gives null for an unknown name, and UpdateNavigator uses the result unchecked.
QToolButton* TViewDataForm::NavigatorButton(const char* Name) const {
    return dbnvgr1->findChild<QToolButton*>(Name);
}

void TViewDataForm::UpdateNavigator() {
    const int Rows = Model->rowCount();
    // Without a current cell Row is -1, so First and Prior are off while Next is on as soon as one
    // row is loaded.
    const int Row = grdData->currentIndex().isValid() ? grdData->currentIndex().row() : -1;
    const bool Open = Model->GetDataSet() != nullptr;
    // On row 49 of 50 loaded rows the first test fails, but Next and Last stay enabled while the
    // model can still fetch.
    const bool More = Row + 1 < Rows || Model->canFetchMore(QModelIndex());
    NavigatorButton("btnFirst")->setEnabled(Open && Row > 0);
    NavigatorButton("btnPrior")->setEnabled(Open && Row > 0);
    NavigatorButton("btnNext")->setEnabled(Open && More);
    NavigatorButton("btnLast")->setEnabled(Open && More);
    NavigatorButton("btnRefresh")->setEnabled(Open && !FSql.empty());
}

// A row out of range leaves the current cell where it is, so callers may pass Row - 1 or Row + 1
// unchecked. The buttons are updated in either case.
void TViewDataForm::MoveTo(int Row) {
    if (Row >= 0 && Row < Model->rowCount() && Model->columnCount() > 0) {
        // Keeps the user's column while moving between rows.
        const int Column = grdData->currentIndex().isValid() ? grdData->currentIndex().column() : 0;
        const QModelIndex Index = Model->index(Row, Column);
        grdData->setCurrentIndex(Index);
        grdData->scrollTo(Index);
    }
    UpdateNavigator();
}

void TViewDataForm::Navigate(const std::string& Button) {
    const int Row = grdData->currentIndex().isValid() ? grdData->currentIndex().row() : -1;
    if (Button == "btnFirst") {
        MoveTo(0);
    } else if (Button == "btnPrior") {
        MoveTo(Row - 1);
    } else if (Button == "btnNext") {
        // On the last loaded row the next block is fetched first, otherwise MoveTo would refuse
        // the new row.
        if (Row + 1 >= Model->rowCount())
            FetchMore();
        MoveTo(Row + 1);
    } else if (Button == "btnLast") {
        // The last record is known only after the remaining rows are read, which can take long for
        // a large table.
        Model->FetchUpTo(INT64_MAX);
        MoveTo(Model->rowCount() - 1);
    } else if (Button == "btnRefresh") {
        // Passes FSql by reference to a method that assigns it to FSql; the self-assignment leaves
        // the text as it was.
        OpenQuery(FSql);
    }
    // Checked after the move, so rows that did arrive are already shown when the error is raised.
    if (!Model->GetFetchError().empty())
        throw EKestrova(Model->GetFetchError());
}

// Has to be called before ShowQuery, since OpenQuery takes the connection and the dictionary from
// this factory.
void TViewDataForm::Bind(TDBObjectFactory* Factory) {
    FDBFactory = Factory;
}

void TViewDataForm::OpenQuery(const std::string& Sql) {
    // Assigning the new query below destroys the old one, which the model may still be reading.
    Model->Detach();
    FSql = Sql;
    FState->Query = std::make_unique<db::Query>(FDBFactory->GetConnection());
    db::Query& Query = *FState->Query;
    Query.SetSQL(Sql);
    Query.SetFetchRows(50);
    // Fixed-width texts keep their blanks, as stored.
    Query.Options.TrimFixedChar = false;
    // The count is taken when the query opens; without it only the rows read so far are known.
    const TDBHelper* Helper = FDBFactory->GetDictionary()->GetDBHelper();
    // Without a helper, or when it declines this statement, no count is requested and txtCount
    // stays empty.
    Query.Options.QueryRecCount =
        Helper && Helper->SupportsQueryRecCount(FDBFactory->GetConnection(), Sql);
    Query.Open();
    txtCount->clear();
    if (Query.Options.QueryRecCount)
        txtCount->setText(QString::number(Query.RecordCount()) + " Records");
    Model->Attach(&Query);
    Model->SetNumericDisplayFormats();
    FitColumnsToRowsInView(*grdData);
    // For an empty result no cell becomes current, but the call still updates the buttons.
    MoveTo(0);
}

// Tells whether more rows remain after the fetch, not whether rows arrived: the final block adds
// rows and still gives false.
bool TViewDataForm::FetchMore() {
    if (!Model->canFetchMore(QModelIndex()))
        return false;
    Model->fetchMore(QModelIndex());
    return Model->canFetchMore(QModelIndex());
}

bool TViewDataForm::ShowQuery(const std::string& Sql) {
    OpenQuery(Sql);
    GetPrompt().ExecDialog(*this);
    // Let go before Close, so that the model does not read from a closed query.
    Model->Detach();
    FState->Query->Close();
    return true;
}
