// What the run page's View shows.
#include "ui/sql/UDestDataViewer.h"

#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UTableDestOptions.h"
#include "database/UDBDictionary.h"
#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "files/UTxtFileUtils.h"
#include "platform/base/Error.h"
#include "platform/db/Query.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

static TFileOpener& Opener() {
    static TFileOpener Registered;
    return Registered;
}

TFileOpener SetFileOpener(TFileOpener NewOpener) {
    return std::exchange(Opener(), std::move(NewOpener));
}

bool OpenFileWithDesktop(const std::string& FileName) {
    if (Opener())
        return Opener()(FileName);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(FileName)));
}

void ShowTextFile(const std::string& FileName, const std::string& Encoding, int Lines,
                  const std::string& Caption) {
    QDialog Viewer;
    Viewer.setObjectName("TextViewerForm");
    Viewer.setWindowTitle(QString::fromStdString(Caption));
    Viewer.resize(640, 480);
    auto* Layout = new QVBoxLayout(&Viewer);
    auto* Memo = new QPlainTextEdit(&Viewer);
    Memo->setObjectName("memText");
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Layout->addWidget(Memo);
    Memo->setPlainText(QString::fromStdString(ReadFirstLinesText(FileName, Encoding, Lines)));
    GetPrompt().ExecDialog(Viewer);
}

static bool IsSpreadsheetFileName(const std::string& FileName) {
    const size_t Dot = FileName.rfind('.');
    if (Dot == std::string::npos)
        return false;
    const std::string Ext = FileName.substr(Dot);
    return Ext == ".xls" || Ext == ".xlsx" || Ext == ".xlsb" || Ext == ".xlsm";
}

void TFileDestDataViewer::View(TDestOptions& Options) {
    auto& File = dynamic_cast<TFileDestOptions&>(Options);
    const std::string Name = File.GetDestFile();
    if (IsSpreadsheetFileName(Name)) {
        if (!OpenFileWithDesktop(Name))
            GetPrompt().ShowMessage("No application opens the file " + Name + ".");
        return;
    }
    ShowTextFile(Name, File.GetEncoding(), 1000, Name);
}

void TTableDestDataViewer::View(TDestOptions& Options) {
    auto& Table = dynamic_cast<TTableDestOptions&>(Options);
    if (Table.IsSaveToSqlFile()) {
        ShowTextFile(Table.GetSaveToSqlFile(), Table.GetSqlToSqlEncoding(), 1000,
                     Table.GetSaveToSqlFile());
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
    auto* Top = new QHBoxLayout;
    txtCount = new QLabel(this);
    txtCount->setObjectName("txtCount");
    Top->addStretch(1);
    Top->addWidget(txtCount);
    Layout->addLayout(Top);
    grdData = new QTableWidget(this);
    grdData->setObjectName("grdData");
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Layout->addWidget(grdData, 1);
    auto* Bottom = new QHBoxLayout;
    auto* Close = new QPushButton("Close", this);
    Close->setObjectName("btnClose");
    Bottom->addStretch(1);
    Bottom->addWidget(Close);
    Layout->addLayout(Bottom);
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(grdData->verticalScrollBar(), &QScrollBar::valueChanged, this,
            Guarded([this](int Value) {
                if (Value >= grdData->verticalScrollBar()->maximum())
                    FetchMore();
            }));
}

TViewDataForm::~TViewDataForm() = default;

void TViewDataForm::Bind(TDBObjectFactory* Factory) {
    FDBFactory = Factory;
}

void TViewDataForm::OpenQuery(const std::string& Sql) {
    FState->Query = std::make_unique<db::Query>(FDBFactory->GetConnection());
    db::Query& Query = *FState->Query;
    Query.SetSQL(Sql);
    Query.SetFetchRows(50);
    Query.Open();
    txtCount->clear();
    const TDBHelper* Helper = FDBFactory->GetDictionary()->GetDBHelper();
    if (Helper && Helper->SupportsQueryRecCount(FDBFactory->GetConnection(), Sql))
        txtCount->setText(QString::number(Query.RecordCount()) + " Records");
    QStringList Names;
    for (const std::string& Name : Query.FieldNames())
        Names << QString::fromStdString(Name);
    grdData->setColumnCount(static_cast<int>(Names.size()));
    grdData->setHorizontalHeaderLabels(Names);
    grdData->setRowCount(0);
    FetchMore();
    for (int Column = 0; Column < grdData->columnCount(); ++Column)
        grdData->setColumnWidth(Column, std::min(grdData->columnWidth(Column), 300));
}

bool TViewDataForm::FetchMore() {
    if (!FState->Query)
        return false;
    db::Query& Query = *FState->Query;
    int Fetched = 0;
    while (Fetched < 50 && !Query.Eof()) {
        const int Row = grdData->rowCount();
        grdData->insertRow(Row);
        for (int Column = 0; Column < Query.FieldCount(); ++Column)
            grdData->setItem(Row, Column,
                             new QTableWidgetItem(QString::fromStdString(
                                 Query.ValueIsNull(Column) ? "" : Query.ValueText(Column))));
        Query.Next();
        ++Fetched;
    }
    return !Query.Eof();
}

bool TViewDataForm::ShowQuery(const std::string& Sql) {
    OpenQuery(Sql);
    grdData->resizeColumnsToContents();
    for (int Column = 0; Column < grdData->columnCount(); ++Column)
        grdData->setColumnWidth(Column, std::min(grdData->columnWidth(Column), 300));
    GetPrompt().ExecDialog(*this);
    FState->Query->Close();
    return true;
}
