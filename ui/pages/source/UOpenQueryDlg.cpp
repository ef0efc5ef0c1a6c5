// The wizard page of a query source.
#include "ui/pages/source/UOpenQueryDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/pages/source/UOpenTableDlg.h"
#include "ui/base/UPromptService.h"
#include "ui/sql/USqlCodeEditor.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UQuerySourceOptions.h"
#include "core/records/UDBReader.h"
#include "core/session/UConvertSession.h"
#include "tables/UDBTableStruct.h"
#include "platform/base/Error.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace {

/// Every CR LF and bare CR as LF: the editor keeps one kind of line end.
QString WithLineFeeds(const std::string& Text) {
    QString Result = QString::fromStdString(Text);
    // The pair is replaced first: were the bare CRs turned before it, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    Result.replace("\r\n", "\n");
    Result.replace('\r', '\n');
    return Result;
}

} // namespace

// Builds the controls and touches no database. FOptions and FReader stay null until LoadPage takes
// them from the session, so LoadPage has to run before SavePage, which uses FOptions unchecked.
// ShowData copes with a null reader by doing nothing.
TOpenQueryDlg::TOpenQueryDlg(QWidget* Parent) : TWizardDlg("OpenQueryDlg", Parent) {
    auto* Work = WorkLayout();
    lblQuery = NewLabel("lblQuery");
    lblQuery->setText("Query");
    Work->addWidget(lblQuery);
    edtSql = new TSqlCodeEditor(pnlWork);
    edtSql->setObjectName("edtSql");
    QFont Fixed("Courier New");
    Fixed.setStyleHint(QFont::TypeWriter);
    Fixed.setFixedPitch(true);
    edtSql->setFont(Fixed);
    Work->addWidget(edtSql, 1);
    auto* Row = new QHBoxLayout;
    btnGetFields = new QPushButton("Show Data", pnlWork);
    btnGetFields->setObjectName("btnGetFields");
    lblNotice = NewLabel("lblNotice");
    lblNotice->setText("Max show 20 records in this grid");
    Row->addWidget(btnGetFields);
    Row->addWidget(lblNotice, 1);
    Work->addLayout(Row);
    AddPreviewGrid(*Work, pnlWork, 16, grdData, lblError);

    pmQuery = new QMenu(this);
    pmQuery->setObjectName("pmQuery");
    auto NewAction = [this](const char* Name, const char* Caption, QKeySequence Keys) {
        auto* Action = new QAction(Caption, this);
        Action->setObjectName(Name);
        Action->setShortcut(Keys);
        // A shortcut of this context applies while a widget holding the action, or a child of it,
        // has the focus. The actions are added here to the menu alone, so their keys do not
        // compete with the editor's own.
        Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        pmQuery->addAction(Action);
        return Action;
    };
    actCut = NewAction("actCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X));
    actCopy = NewAction("actCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    actPaste = NewAction("actPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    actSelectAll = NewAction("actSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(actCut, &QAction::triggered, edtSql, &QPlainTextEdit::cut);
    connect(actCopy, &QAction::triggered, edtSql, &QPlainTextEdit::copy);
    connect(actPaste, &QAction::triggered, edtSql, &QPlainTextEdit::paste);
    connect(actSelectAll, &QAction::triggered, edtSql, &QPlainTextEdit::selectAll);
    edtSql->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup wants a screen position and returns at once, without waiting for a choice; the chosen
    // action reaches the editor through the connections above.
    connect(edtSql, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { pmQuery->popup(edtSql->mapToGlobal(At)); });

    connect(btnGetFields, &QPushButton::clicked, this, Guarded([this] { btnGetFieldsClick(); }));
}

TOpenQueryDlg::~TOpenQueryDlg() = default;

std::string TOpenQueryDlg::QueryText() const {
    // Lines end in CR LF, as a query read back from a task file does.
    QString Text = edtSql->toPlainText();
    // toPlainText parts lines with a bare LF, so no CR is doubled: "select 1\nfrom t" gives
    // "select 1\r\nfrom t". This undoes WithLineFeeds, and a CR LF query that is loaded and saved
    // untouched keeps its line ends.
    Text.replace('\n', "\r\n");
    return Text.toStdString();
}

void TOpenQueryDlg::LoadPage() {
    FOptions =
        dynamic_cast<TQuerySourceOptions*>(&Session->GetSourceSetOptions().GetSourceOptions());
    // The cast above gives null for a source of another kind; DBSourceReader turns that into a
    // raise, so the lines below can use FOptions unchecked.
    FReader = &DBSourceReader(FOptions, "query");
    if (!FromSession)
        return;
    edtSql->setPlainText(WithLineFeeds(FOptions->GetQuery()));
    ShowData();
}

// Also called by ShowData, so an empty editor brings up this message on a preview as well as on
// leaving the page.
bool TOpenQueryDlg::CheckInput() {
    if (edtSql->toPlainText().isEmpty()) {
        GetPrompt().ShowMessage("please input SQL");
        SafeSetFocus(edtSql);
        return false;
    }
    return true;
}

void TOpenQueryDlg::btnGetFieldsClick() {
    ShowData();
}

void TOpenQueryDlg::ShowData() {
    if (!CheckInput() || !FReader)
        return;
    // The preview runs the statement exactly as the run will (trimmed, without a final ";").
    const std::string Kept = FOptions->GetQuery();
    // GetStatement works from the query held in the options, so they borrow the editor's text for
    // one call and then get the kept text back. A preview thus leaves the task's query as it was;
    // SavePage is what stores the new one.
    FOptions->SetQuery(QueryText());
    FReader->FSql = FOptions->GetStatement();
    FOptions->SetQuery(Kept);
    ShowReaderPreview(*grdData, *FReader, *lblError);
}

void TOpenQueryDlg::SavePage() {
    // The text is stored before the column check below, because GetStatement and GetColumnNames
    // are asked of the options and have to answer for the query now in the editor.
    FOptions->SetQuery(QueryText());
    FOptions->AfterLoad();
    // Every page after this one finds a value by its column's name: a name given twice is refused
    // here, in the words of a run, and the page stays.
    if (const std::string Problem =
            RepeatedColumnNamesProblem(FOptions->GetStatement(), FOptions->GetColumnNames());
        !Problem.empty())
        throw EKestrova(Problem);
}
