// An SQL page of the main window's page area.
#include "ui/sql/USqlForm.h"

#include "ui/sql/UDefinedValuesParser.h"
#include "ui/sql/UFieldEditor.h"
#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/URawText.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/sql/USqlCodeEditor.h"
#include "ui/sql/USqlResultModel.h"
#include "ui/sql/USqlRunner.h"
#include "ui/base/UTextViewerForm.h"

#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UUniDBDictionary.h"
#include "files/base/UEncodingList.h"
#include "files/base/UTxtFileUtils.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/OracleErrors.h"
#include "platform/db/Query.h"
#include "platform/db/Script.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMRUListFileStore.h"
#include "support/UStrUtils.h"
#include "support/USysInfo.h"
#include "tables/UTableInfo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* SqlFileFilter = "Sql file (*.sql)|*.sql";

/// The result grid, with its open cell editor handed to the model or dropped on request.
class TSqlGridView : public QTableView {
public:
    explicit TSqlGridView(QWidget* Parent) : QTableView(Parent) {
        // Rows read while the view scrolls move the row numbers' offset without the rows'
        // pixels following: both are painted afresh, so neither carries an old picture along.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RepaintRows(); });
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { RepaintRows(); });
        // A slider let go at the bottom goes to the last row, as the Last button does, not to
        // the last row read so far.
        // Rows read on the way lengthen the bar under the slider: where the user last moved it
        // counts, not its value after the read.
        connect(verticalScrollBar(), &QScrollBar::sliderMoved, this,
                [this](int Value) { FSliderAtTheEnd = Value >= verticalScrollBar()->maximum(); });
        connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
            const bool AtTheEnd = std::exchange(FSliderAtTheEnd, false);
            if (AtTheEnd && FetchToTheEnd())
                scrollToBottom();
        });
    }

    /// What the copy and paste keys of the platform do (Ctrl+C, Ctrl+Insert; Ctrl+V,
    /// Shift+Insert): the same as the grid menu's Copy and Paste.
    std::function<void()> OnCopy;
    std::function<void()> OnPaste;

    /// The cell editor's text goes to the model and the editor closes.
    void CommitEdit() { EndEdit(true); }
    /// The editor closes and the model keeps its value.
    void CancelEdit() { EndEdit(false); }

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        // The view's own copy would take the cell's shown text, which a long value cuts short.
        if (Event->matches(QKeySequence::Copy) && OnCopy) {
            Event->accept();
            OnCopy();
            return;
        }
        if (Event->matches(QKeySequence::Paste) && OnPaste) {
            Event->accept();
            OnPaste();
            return;
        }
        QTableView::keyPressEvent(Event);
    }

    QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override {
        // Ctrl+End goes to the last row of the result, reading the rest first.
        if (Action == MoveEnd && (Modifiers & Qt::ControlModifier))
            FetchToTheEnd();
        return QTableView::moveCursor(Action, Modifiers);
    }

private:
    bool FSliderAtTheEnd = false;

    void RepaintRows() {
        viewport()->update();
        verticalHeader()->viewport()->update();
    }

    /// Reads the rest of the result; true when rows were added. A failed read keeps the rows read
    /// and is reported by the model.
    bool FetchToTheEnd() {
        if (!model())
            return false;
        const int Before = model()->rowCount();
        while (model()->canFetchMore(QModelIndex()))
            model()->fetchMore(QModelIndex());
        return model()->rowCount() > Before;
    }

    void EndEdit(bool Commit) {
        if (state() != EditingState)
            return;
        // The one editor there is: a visible child of the viewport.
        for (QWidget* Editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!Editor->isVisible())
                continue;
            if (Commit)
                commitData(Editor);
            closeEditor(Editor, Commit ? QAbstractItemDelegate::SubmitModelCache
                                       : QAbstractItemDelegate::RevertModelCache);
            return;
        }
    }
};

/// The input box of a prompted parameter (objectName "SetValueDlg").
class TSetValueDlg : public QDialog {
public:
    TSetValueDlg(const std::string& Name, QWidget* Parent) : QDialog(Parent) {
        setObjectName("SetValueDlg");
        setWindowTitle("Set Value");
        auto* Layout = new QVBoxLayout(this);
        auto* Prompt = new QLabel(QString::fromStdString("Enter value for \"" + Name + "\""), this);
        Prompt->setObjectName("lblPrompt");
        Layout->addWidget(Prompt);
        edtValue = new QLineEdit(this);
        edtValue->setObjectName("edtValue");
        Layout->addWidget(edtValue);
        auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        Buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
        Buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
        connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        Layout->addWidget(Buttons);
    }
    QLineEdit* edtValue;
};

/// The typed value; false when the user called the question off.
bool PromptValue(const std::string& Name, QWidget* Parent, std::string& Value) {
    TSetValueDlg Dialog(Name, Parent);
    if (GetPrompt().ExecDialog(Dialog) != QDialog::Accepted)
        return false;
    Value = Dialog.edtValue->text().toStdString();
    return true;
}

/// The question of the encoding of an SQL file that is not valid in the one found for it
/// (objectName "SqlEncodingDlg"): the encodings of the list, the text as each one reads it, and OK
/// only for one that reads every byte.
class TSqlEncodingDlg : public QDialog {
public:
    TSqlEncodingDlg(const std::string& FileName, const std::string& Found, int64_t BadByte,
                    QWidget* Parent)
        : QDialog(Parent), FFileName(FileName) {
        setObjectName("SqlEncodingDlg");
        setWindowTitle("Open Sql File");
        resize(560, 360);
        auto* Layout = new QVBoxLayout(this);
        auto* Prompt =
            new QLabel(QString::fromStdString("The file \"" + FileName + "\" is not valid " +
                                              Found + " text (byte " + std::to_string(BadByte) +
                                              "). Choose the encoding it is written in:"),
                       this);
        Prompt->setObjectName("lblPrompt");
        Prompt->setWordWrap(true);
        Layout->addWidget(Prompt);
        cbbEncoding = new QComboBox(this);
        cbbEncoding->setObjectName("cbbEncoding");
        std::vector<std::string> Names;
        AddEncodingNames(Names);
        for (const std::string& Name : Names)
            cbbEncoding->addItem(QString::fromStdString(Name));
        Layout->addWidget(cbbEncoding);
        memPreview = new QPlainTextEdit(this);
        memPreview->setObjectName("memPreview");
        memPreview->setReadOnly(true);
        Layout->addWidget(memPreview, 1);
        auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        btnOK = Buttons->button(QDialogButtonBox::Ok);
        btnOK->setObjectName("btnOK");
        Buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
        connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        Layout->addWidget(Buttons);
        connect(cbbEncoding, &QComboBox::currentIndexChanged, this, [this] { Preview(); });
        // The program's single-byte code page reads any Western text.
        cbbEncoding->setCurrentIndex(std::max(0, cbbEncoding->findText("ANSI")));
        Preview();
    }

    std::string Encoding() const { return cbbEncoding->currentText().toStdString(); }
    /// The file's text in the chosen encoding (empty when it does not read).
    const std::string& Text() const { return FText; }

    QComboBox* cbbEncoding;
    QPlainTextEdit* memPreview;
    QPushButton* btnOK;

private:
    void Preview() {
        int64_t BadByte = -1;
        const bool Read = ReadTextFileExactly(FFileName, Encoding(), FText, BadByte);
        memPreview->setPlainText(Read ? QString::fromStdString(FText)
                                      : QString::fromStdString("Not valid " + Encoding() +
                                                               " text (byte " +
                                                               std::to_string(BadByte) + ")."));
        btnOK->setEnabled(Read);
    }

    std::string FFileName;
    std::string FText;
};

/// The elapsed seconds as a general number text ("0.25", "12").
std::string GeneralSeconds(double Seconds) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.15g", Seconds);
    return Text;
}

/// A failure of counting the rows: the run is repeated without the count. Carried from the worker
/// thread to the window's thread, which asks the parameters again.
struct TRecCountFailed {};

} // namespace

std::string UpdateTableOf(const std::string& Sql) {
    const size_t Size = Sql.size();
    size_t K = 0;
    auto IsSpace = [](char C) { return C == ' ' || (C >= '\t' && C <= '\r'); };
    // Blanks at K: whether there were any.
    auto SkipSpace = [&] {
        const size_t Start = K;
        while (K < Size && IsSpace(Sql[K]))
            ++K;
        return K > Start;
    };
    // The key word at K in any case.
    auto Word = [&](std::string_view Text) {
        if (Size - K < Text.size())
            return false;
        for (size_t At = 0; At < Text.size(); ++At)
            if ((Sql[K + At] | 0x20) != Text[At])
                return false;
        K += Text.size();
        return true;
    };
    // A name, whole: plain (a letter or _, then letters, digits, _ $ #) or in double quotes
    // ("SCOTT"."PEOPLE", as the schema tree writes it).
    auto Name = [&] {
        auto IsAlpha = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
        if (K < Size && Sql[K] == '"') {
            const size_t Close = Sql.find('"', K + 1);
            if (Close == std::string::npos || Close == K + 1)
                return false;
            K = Close + 1;
            return true;
        }
        if (K == Size || !(IsAlpha(Sql[K]) || Sql[K] == '_'))
            return false;
        for (++K; K < Size; ++K)
            if (!IsAlpha(Sql[K]) && !(Sql[K] >= '0' && Sql[K] <= '9') && Sql[K] != '_' &&
                Sql[K] != '$' && Sql[K] != '#')
                break;
        return true;
    };
    // select * | name [, name ...] from table [where ... | order by ...] [;]
    SkipSpace();
    if (!Word("select") || !SkipSpace())
        return "";
    if (K < Size && Sql[K] == '*') {
        ++K;
    } else {
        if (!Name())
            return "";
        for (;;) {
            const size_t Before = K;
            SkipSpace();
            if (K == Size || Sql[K] != ',') {
                K = Before;
                break;
            }
            ++K;
            SkipSpace();
            if (!Name())
                return "";
        }
    }
    if (!SkipSpace() || !Word("from") || !SkipSpace())
        return "";
    const size_t TableStart = K;
    if (!Name())
        return "";
    if (K < Size && Sql[K] == '.') {
        ++K;
        if (!Name())
            return "";
    }
    const std::string Table = Sql.substr(TableStart, K - TableStart);
    SkipSpace();
    const size_t Clause = K;
    if (Word("where") || (Word("order") && SkipSpace() && Word("by"))) {
        if (K < Size && IsSpace(Sql[K]))
            return Table;
    }
    K = Clause;
    if (K < Size && Sql[K] == ';')
        ++K;
    SkipSpace();
    return K == Size ? Table : "";
}

// --- TSqlMruList ---------------------------------------------------------------------------------

std::string TSqlMruList::ListFileName() {
    return ProductDataFolder("Kestrova") + "sql_file_list.txt";
}

void TSqlMruList::Add(const std::string& FileName) {
    EnsureProductDataFolder();
    TMRUListFileStore Store(ListFileName(), 10);
    for (int64_t Index = Store.GetCount() - 1; Index >= 0; --Index)
        if (Store.GetLine(Index) == FileName)
            Store.Delete(Index);
    Store.Add(FileName);
}

// --- Building ------------------------------------------------------------------------------------

TSqlForm::TSqlForm(QWidget* Parent) : QWidget(Parent) {
    setObjectName("SqlForm");
    setWindowTitle("Query");
    qrySql = std::make_unique<db::Query>();
    // The grid keeps the rows it has read; the query need not keep them too.
    qrySql->Options.UniDirectional = true;
    qrySql->SetFetchRows(TSqlResultModel::FetchPageRows);
    scrSql = std::make_unique<db::Script>();
    scrSql->SetDataSet(qrySql.get());
    Runner = new TSqlRunner(this);
    FStarted = std::make_unique<QElapsedTimer>();
    BuildControls();
    StringEditor = std::make_unique<TStringEditor>(this);
    DateEditor = std::make_unique<TDateEditor>(this);
    BlobEditor = std::make_unique<TBlobEditor>(this);
}

TSqlForm::~TSqlForm() {
    // The runner (a child) stops and joins the worker when it is destroyed, but the query and the
    // script the worker uses go first: end the run here.
    if (Runner->IsRunning()) {
        std::string Ignored;
        (void)Runner->Stop(Ignored);
        delete Runner;
    }
    ResultModel->Detach();
}

void TSqlForm::BuildControls() {
    auto NewAction = [this](const char* Name, const char* Caption, const char* Hint) {
        auto* Action = new QAction(Caption, this);
        Action->setObjectName(Name);
        Action->setToolTip(Hint);
        addAction(Action);
        return Action;
    };
    actRunSql = NewAction("actRunSql", "Run", "Execute");
    actRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    actRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actClear = NewAction("actClear", "Clear", "Clear Text");
    actPause = NewAction("actPause", "Stop Execute", "Stop the running statement");
    actPause->setEnabled(false);
    connect(actRunSql, &QAction::triggered, this, Guarded([this] { actRunSqlExecute(); }));
    connect(actClear, &QAction::triggered, this, Guarded([this] { actClearExecute(); }));
    connect(actPause, &QAction::triggered, this, Guarded([this] { actPauseExecute(); }));

    auto* Outer = new QHBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->setSpacing(0);
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setOrientation(Qt::Vertical);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    actRunSql->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    actClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    actPause->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    auto NewButton = [this](const char* Name, const char* Caption, const char* Hint,
                            QStyle::StandardPixmap Icon) {
        auto* Button = new QToolButton(ToolBar2);
        Button->setObjectName(Name);
        Button->setText(Caption);
        Button->setToolTip(Hint);
        Button->setIcon(style()->standardIcon(Icon));
        Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        ToolBar2->addWidget(Button);
        return Button;
    };
    tbLoad = NewButton("tbLoad", "Open", "Open Sql File", QStyle::SP_DialogOpenButton);
    tbSave = NewButton("tbSave", "Save", "Save Sql", QStyle::SP_DialogSaveButton);
    connect(tbLoad, &QToolButton::clicked, this, Guarded([this] { tbLoadClick(); }));
    connect(tbSave, &QToolButton::clicked, this, Guarded([this] { tbSaveClick(); }));
    tbClear = NewButton("tbClear", "", "", QStyle::SP_DialogResetButton);
    tbClear->setDefaultAction(actClear);
    tbRun = NewButton("tbRun", "", "", QStyle::SP_MediaPlay);
    tbRun->setDefaultAction(actRunSql);
    tbBreak = NewButton("tbBreak", "", "", QStyle::SP_MediaStop);
    tbBreak->setDefaultAction(actPause);
    Outer->addWidget(ToolBar2);

    auto* Main = new QWidget(this);
    auto* Layout = new QVBoxLayout(Main);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    auto* Splitter1 = new QSplitter(Qt::Vertical, Main);
    Splitter1->setObjectName("Splitter1");
    edtSql = new TSqlCodeEditor(Splitter1);
    edtSql->setObjectName("edtSql");
    edtSql->setContextMenuPolicy(Qt::DefaultContextMenu);
    SqlEdit = edtSql;
    Splitter1->addWidget(edtSql);

    pnlArea = new QStackedWidget(Splitter1);
    pnlGrid = new QWidget(pnlArea);
    pnlGrid->setObjectName("pnlGrid");
    auto* GridLayout = new QVBoxLayout(pnlGrid);
    GridLayout->setContentsMargins(0, 0, 0, 0);
    ResultModel = new TSqlResultModel(this);
    SqlGrid = new TSqlGridView(pnlGrid);
    SqlGrid->setObjectName("SqlGrid");
    SqlGrid->setModel(ResultModel);
    SqlGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Only the rows of one table are editable (the model says which); an edit is written at once.
    SqlGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(ResultModel, &TSqlResultModel::RowEdited, this,
            Guarded([this] { ApplyGridUpdates(); }));
    // Shown after the view's call that read the page has returned.
    connect(ResultModel, &TSqlResultModel::FetchFailed, this, Guarded([this](const QString& Error) {
                SetStatusText(std::to_string(ResultModel->rowCount()) +
                              " record(s) read; the rest could not be read.");
                GetPrompt().ShowError("The next rows could not be read: " + Error.toStdString());
            }),
            Qt::QueuedConnection);
    SqlGrid->horizontalHeader()->setSectionsMovable(true);
    KeepColumnsFittedToRowsInView(*SqlGrid);
    SqlGrid->verticalHeader()->setDefaultSectionSize(SqlGrid->fontMetrics().height() + 6);
    SqlGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SqlGrid, &QTableView::clicked, this,
            Guarded([this](const QModelIndex& Index) { SqlGridCellClick(Index); }));
    auto* pmGrid = new QMenu(this);
    pmGrid->setObjectName("pmGrid");
    QAction* EditCell = pmGrid->addAction("Edit Cell");
    EditCell->setObjectName("mniEditCell");
    connect(EditCell, &QAction::triggered, this, Guarded([this] { mniEditCellClick(); }));
    QAction* Font1 = pmGrid->addAction("Font");
    Font1->setObjectName("Font1");
    connect(Font1, &QAction::triggered, this, Guarded([this] { Font1Click(); }));
    QAction* Copy = pmGrid->addAction("Copy");
    Copy->setObjectName("mniCopy");
    connect(Copy, &QAction::triggered, this, Guarded([this] { mniCopyClick(); }));
    static_cast<TSqlGridView*>(SqlGrid)->OnCopy = Guarded([this] { mniCopyClick(); });
    static_cast<TSqlGridView*>(SqlGrid)->OnPaste = Guarded([this] { mniPasteClick(); });
    QAction* Paste = pmGrid->addAction("Paste");
    Paste->setObjectName("mniPaste");
    connect(Paste, &QAction::triggered, this, Guarded([this] { mniPasteClick(); }));
    connect(pmGrid, &QMenu::aboutToShow, this, [this, Paste] {
        const QModelIndex Index = SqlGrid->currentIndex();
        // A column of an editable result that takes no paste (bytes) keeps the entry, which says
        // why: greyed, it said nothing.
        Paste->setEnabled(Index.isValid() && ResultModel->IsEditable());
    });
    connect(SqlGrid, &QWidget::customContextMenuRequested, this, [this, pmGrid](const QPoint& At) {
        pmGrid->popup(SqlGrid->viewport()->mapToGlobal(At));
    });
    BuildNavigator();
    GridLayout->addWidget(ToolBar1);
    GridLayout->addWidget(SqlGrid);
    pnlArea->addWidget(pnlGrid);

    pnlInfo = new QWidget(pnlArea);
    pnlInfo->setObjectName("pnlInfo");
    auto* InfoLayout = new QVBoxLayout(pnlInfo);
    InfoLayout->setContentsMargins(0, 0, 0, 0);
    memInfo = new QPlainTextEdit(pnlInfo);
    memInfo->setObjectName("memInfo");
    memInfo->setReadOnly(true);
    InfoLayout->addWidget(memInfo);
    pnlArea->addWidget(pnlInfo);
    Splitter1->addWidget(pnlArea);
    Splitter1->setSizes({150, 400});
    Splitter1->setStretchFactor(1, 1);
    Layout->addWidget(Splitter1, 1);
    SqlStatusBar = new QStatusBar(Main);
    SqlStatusBar->setObjectName("SqlStatusBar");
    SqlStatusBar->setSizeGripEnabled(false);
    Layout->addWidget(SqlStatusBar);
    Outer->addWidget(Main, 1);
    ShowInfo();
}

void TSqlForm::SetDBObjectFactory(TDBObjectFactory* Factory) {
    FFactory = Factory;
    db::Connection* Connection = Factory ? Factory->GetConnection() : nullptr;
    qrySql->SetConnection(Connection);
    scrSql->SetConnection(Connection);
    qrySql->SpecificOptions["FetchAll"] = "False";
}

// --- Text ----------------------------------------------------------------------------------------

bool TSqlForm::LoadFromFile(const std::string& FileName) {
    // A device or a FIFO would be read without end, or would hold the window for ever.
    if (const std::string Problem = WholeReadFileProblem(FileName); !Problem.empty())
        throw EInOutError("The SQL file " + FileName + " " + Problem + ".");
    std::string Encoding = DetectFileEncoding(FileName);
    if (Encoding.empty())
        Encoding = "UTF-8";
    std::string Text;
    int64_t BadByte = -1;
    // A byte no character of the encoding stands for would be lost on the way to the editor and
    // to the server: the user says what the file is written in.
    if (!ReadTextFileExactly(FileName, Encoding, Text, BadByte)) {
        // A page made to read the file before its tab exists asks over the window in front.
        TSqlEncodingDlg Dialog(FileName, Encoding, BadByte,
                               isVisible() ? this : QApplication::activeWindow());
        if (GetPrompt().ExecDialog(Dialog) != QDialog::Accepted)
            return false;
        Encoding = Dialog.Encoding();
        if (!ReadTextFileExactly(FileName, Encoding, Text, BadByte))
            throw EInOutError("The SQL file " + FileName + " is not valid " + Encoding +
                              " text (byte " + std::to_string(BadByte) + ").");
    }
    const size_t Break = Text.find('\n');
    FCrLf = Break != std::string::npos && Break > 0 && Text[Break - 1] == '\r';
    FFileEncoding = Encoding;
    const std::string Mark = ByteOrderMarkEncoding(FileName);
    FByteOrderMark =
        !Mark.empty() && NormalizeEncodingName(Mark) == NormalizeEncodingName(Encoding);
    SetSql(Text);
    return true;
}

void TSqlForm::TakeFileFormat(const TSqlForm& Other) {
    FFileEncoding = Other.FFileEncoding;
    FCrLf = Other.FCrLf;
    FByteOrderMark = Other.FByteOrderMark;
}

std::string TSqlForm::GetCaption() const {
    // The page lies in a stack of the tab widget.
    for (QWidget* Up = parentWidget(); Up; Up = Up->parentWidget())
        if (auto* Tabs = qobject_cast<QTabWidget*>(Up))
            if (const int Index = Tabs->indexOf(const_cast<TSqlForm*>(this)); Index >= 0)
                return CaptionText(Tabs->tabText(Index));
    return windowTitle().toStdString();
}

void TSqlForm::SetSql(const std::string& Sql) {
    SetRawText(*edtSql, QString::fromStdString(Sql));
    edtSql->document()->setModified(false);
}

bool TSqlForm::IsSqlChanged() const {
    return edtSql->document()->isModified() && !edtSql->toPlainText().isEmpty();
}

std::string TSqlForm::GetSql() const {
    return RawText(*edtSql->document(), LineEnd()).toStdString();
}

QString TSqlForm::LineEnd() const {
    return FCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

std::string TSqlForm::GetSqlText() const {
    const QTextCursor Cursor = edtSql->textCursor();
    // The statements run with LF line ends, whatever the file has; every other character is
    // sent as it stands (a no-break space too).
    QString Text = Cursor.hasSelection() ? RawSelectedText(Cursor) : RawText(*edtSql->document());
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QChar::ParagraphSeparator, u'\n');
    return Text.toStdString();
}

void TSqlForm::actClearExecute() {
    edtSql->clear();
}

void TSqlForm::tbLoadClick() {
    // The text the file replaces is asked about as when the page closes.
    if (IsSqlChanged()) {
        switch (GetPrompt().AskYesNo("Save", "Save changes to \"" + GetCaption() + "\"?", true)) {
        case TYesNoAnswer::Yes:
            if (!SaveSql())
                return;
            break;
        case TYesNoAnswer::No:
            break;
        case TYesNoAnswer::Cancel:
            return;
        }
    }
    const std::string FileName =
        GetPrompt().AskOpenFileName({"Open Sql File", SqlFileFilter, "sql", ""});
    if (FileName.empty())
        return;
    if (!LoadFromFile(FileName))
        return;
    SqlMruList.Add(FileName);
}

void TSqlForm::tbSaveClick() {
    SaveSql();
}

bool TSqlForm::SaveSql() {
    if (edtSql->toPlainText().isEmpty())
        return false;
    const std::string FileName = AskSaveFileName({"Save Sql", SqlFileFilter, "sql", ""});
    if (FileName.empty())
        return false;
    // Each line keeps the end it was read with; typed lines end as the file's first line does.
    const std::string Text = GetSql();
    std::string Encoding = FFileEncoding;
    std::string Bytes;
    {
        TTextEncoder Encoder(Encoding);
        Bytes = Encoder.Encode(Text);
        if (Encoder.ReplacedCount() > 0) {
            // A "?" in place of a character would change the script: only UTF-8 holds them all.
            const TYesNoAnswer Answer = GetPrompt().AskYesNo(
                "Save",
                "The text holds " + std::to_string(Encoder.ReplacedCount()) +
                    " character(s) that " + Encoding + " cannot hold, the first at line " +
                    std::to_string(Encoder.FirstReplacedLine()) + ", column " +
                    std::to_string(Encoder.FirstReplacedColumn()) + ". Save the file as UTF-8?",
                false);
            if (Answer != TYesNoAnswer::Yes)
                return false;
            Encoding = "UTF-8";
            Bytes = Text;
        }
    }
    const bool Mark = FByteOrderMark && Encoding == FFileEncoding;
    WriteTextFile((Mark ? std::string(ByteOrderMark(Encoding)) : std::string()) + Bytes, FileName);
    FFileEncoding = Encoding;
    FByteOrderMark = Mark;
    edtSql->document()->setModified(false);
    SqlMruList.Add(FileName);
    GetPrompt().ShowMessage("Sql File \"" + FileName + "\" Saved");
    return true;
}

// --- Panels --------------------------------------------------------------------------------------

void TSqlForm::ShowGrid() {
    pnlArea->setCurrentWidget(pnlGrid);
}

void TSqlForm::ShowInfo() {
    pnlArea->setCurrentWidget(pnlInfo);
}

bool TSqlForm::IsGridShown() const {
    return pnlArea->currentWidget() == pnlGrid;
}

void TSqlForm::AddInfo(const std::string& Line) {
    memInfo->appendPlainText(QString::fromStdString(Line));
}

void TSqlForm::SetInfoRed(bool Red) {
    QPalette Colors = memInfo->palette();
    Colors.setColor(QPalette::Text, Red ? QColor(Qt::red) : QColor(Qt::black));
    memInfo->setPalette(Colors);
}

bool TSqlForm::IsInfoRed() const {
    return memInfo->palette().color(QPalette::Text) == QColor(Qt::red);
}

std::string TSqlForm::GetInfoText() const {
    return memInfo->toPlainText().toStdString();
}

void TSqlForm::SetStatusText(const std::string& Text) {
    SqlStatusBar->showMessage(QString::fromStdString(Text));
}

std::string TSqlForm::GetStatusText() const {
    return SqlStatusBar->currentMessage().toStdString();
}

// --- Running -------------------------------------------------------------------------------------

bool TSqlForm::IsRunning() const {
    return Runner->IsRunning();
}

void TSqlForm::WaitForRun() {
    Runner->WaitForFinished();
}

void TSqlForm::SetRunning(bool Running) {
    actRunSql->setEnabled(!Running);
    actClear->setEnabled(!Running);
    actPause->setEnabled(Running);
    tbLoad->setEnabled(!Running);
    edtSql->setReadOnly(Running);
    edtSql->viewport()->setCursor(Running ? Qt::BusyCursor : Qt::IBeamCursor);
    UpdateNavigator();
}

void TSqlForm::RunQuery() {
    actRunSqlExecute();
}

bool TSqlForm::IsRecCountError(const std::string& Message) const {
    const std::string Text = TrimControls(Message);
    return qrySql->Options.QueryRecCount &&
           (Text.rfind("23", 0) == 0 ||
            Text.rfind("Cannot access field 'count(*)' as type Integer", 0) == 0);
}

void TSqlForm::actRunSqlExecute() {
    if (IsRunning())
        return;
    if (!FFactory || !FFactory->GetConnection())
        throw EKestrova("The SQL page has no database to run on.");
    Elapsed = 0;
    Affected = 0;
    FStarted->start();
    SetStatusText("");
    memInfo->setPlainText("Executing...");
    SetInfoRed(false);
    ShowInfo();
    auto* Dictionary = dynamic_cast<TUniDBDictionary*>(FFactory->GetDictionary());
    qrySql->Options.QueryRecCount = Dictionary && Dictionary->SupportsQueryRecCount(GetSqlText());
    RunSql();
}

void TSqlForm::RunSql() {
    std::string Text = GetSqlText();
    TLog::GetLogger().Debug(Text);
    SetInfoRed(false);
    ShowInfo();
    // Substitution variables, then the parameters asked one by one.
    TDefinedValuesParser Parser(Text);
    Parser.ReadDefines();
    Parser.ReplaceVariables();
    scrSql->SetSQL(Text);
    db::Params& Values = scrSql->GetParams();
    for (size_t Index = 0; Index < Values.Count(); ++Index) {
        std::string Value;
        if (!PromptValue(Values[Index].Name(), this, Value))
            return EndRunUnsent("The run was cancelled at the value of \"" + Values[Index].Name() +
                                "\": nothing was sent to the database.");
        Values[Index].SetAsString(Value);
    }

    // A script's lines are counted in the editor, from the selection's first line when a
    // selection runs.
    const QTextCursor Cursor = edtSql->textCursor();
    FFirstLine = Cursor.hasSelection()
                     ? edtSql->document()->findBlock(Cursor.selectionStart()).blockNumber() + 1
                     : 1;
    FStatements = db::SplitSqlScript(Text);
    FScriptFailed = false;
    // Each statement is committed as it runs: a COMMIT or ROLLBACK of the user's would do
    // nothing, and "insert ...; rollback;" would keep the row. Nothing runs, and the user is told.
    for (const db::ScriptStatement& Statement : FStatements) {
        const std::string Control =
            Statement.ClientCommand ? std::string() : db::TransactionControlKind(Statement.Text);
        if (Control.empty())
            continue;
        EndRunUnsent(Control + " at line " + std::to_string(FFirstLine + Statement.Line - 1) +
                     " is not run: the SQL window commits each statement as it runs, so there "
                     "is no transaction for it to end or to mark. Nothing was sent to the "
                     "database; remove the statement and run again.");
        SetInfoRed(true);
        return;
    }
    // A client command that would change which statements run or what they do is not skipped
    // without a word; DEFINE is carried out by the window itself, written whole as its reader
    // reads it.
    for (const db::ScriptStatement& Statement : FStatements) {
        if (!Statement.Command || Statement.Command->Use != db::ClientCommandUse::Refused ||
            (std::string_view(Statement.Command->Word) == "DEFINE" &&
             AsciiUpper(Statement.Text.substr(0, 7)).rfind("DEFINE", 0) == 0 &&
             (Statement.Text.size() == 6 ||
              !std::isalpha(static_cast<unsigned char>(Statement.Text[6])))))
            continue;
        EndRunUnsent(std::string(Statement.Command->Word) + " at line " +
                     std::to_string(FFirstLine + Statement.Line - 1) +
                     " is not run: " + Statement.Command->Why +
                     ". Nothing was sent to the database; remove the line and run again.");
        SetInfoRed(true);
        return;
    }
    const auto SqlStatements = std::count_if(
        FStatements.begin(), FStatements.end(),
        [](const db::ScriptStatement& Statement) { return !Statement.ClientCommand; });
    const std::string Lowered = AsciiLower(TrimControls(Text));
    // A text of several statements is a script, whatever its first one is.
    const bool IsQuery =
        (Lowered.rfind("select", 0) == 0 || Lowered.rfind("pragma", 0) == 0) && SqlStatements <= 1;
    // The grid lets go of the rows before the query reads new ones on the worker.
    ResultModel->Detach();
    qrySql->Close();
    std::function<void()> Job;
    if (IsQuery) {
        if (Lowered.rfind("pragma", 0) == 0 || AsciiLower(Text).find(" pivot") != std::string::npos)
            qrySql->Options.QueryRecCount = false;
        qrySql->SetSQL(Text);
        FQueryText = Text;
        db::Params& QueryValues = qrySql->GetParams();
        for (size_t Index = 0; Index < QueryValues.Count(); ++Index)
            if (const db::Param* Given = Values.FindParam(QueryValues[Index].Name()))
                QueryValues[Index].SetAsString(Given->AsString());
        Job = OpenQueryJob();
    } else {
        FQueryText.clear();
        FAffected = 0;
        scrSql->AfterExecute = [this](const db::ScriptStatementResult& Result) {
            if (!Result.DataSetOpen && Result.RowsAffected > 0) {
                const int64_t Total = FAffected += Result.RowsAffected;
                if (Total % 1000 == 0)
                    Runner->Post([this, Total] {
                        memInfo->setPlainText(QString::fromStdString(
                            "Executing... " + std::to_string(Total) + " Affected"));
                    });
            }
            // A stop that came between two statements ends the script here.
            if (Runner->StopRequested())
                throw db::MakeOracleError("ORA-01013",
                                          "user requested cancel of current operation");
        };
        scrSql->OnError = [this](const db::EDatabaseError& Error) {
            // Outside a transaction of the user's each statement that ran is committed.
            const std::string Message = ScriptFailureText(
                Error.what(), Error.StatementIndex, !scrSql->GetConnection()->InTransaction());
            FScriptFailed = true;
            Runner->Post([this, Message] {
                AddInfo(Message);
                AddInfo("");
                SetInfoRed(true);
            });
            return db::ScriptErrorAction::Abort;
        };
        Job = [this] { scrSql->Execute(); };
    }
    StartJob(std::move(Job), IsQuery);
}

void TSqlForm::EndRunUnsent(const std::string& Reason) {
    Elapsed = static_cast<double>(FStarted->elapsed());
    memInfo->setPlainText(QString::fromStdString(Reason));
    SetInfoRed(false);
    ShowInfo();
    SetStatusText("Cancelled.");
    emit RunFinished();
}

std::string TSqlForm::ScriptFailureText(const std::string& Error, int StatementIndex,
                                        bool Committed) const {
    return db::ScriptFailureText(Error, FStatements, StatementIndex, FFirstLine, Committed);
}

std::function<void()> TSqlForm::OpenQueryJob() {
    return [this] {
        try {
            qrySql->Open();
        } catch (const db::EDatabaseError& Error) {
            if (TrimControls(Error.what()) == "Invalid expression") {
                qrySql->Open();
                return;
            }
            if (IsRecCountError(Error.what()))
                throw TRecCountFailed();
            throw;
        }
    };
}

/// Whether the failure says that the session is gone: the window does not log on again by
/// itself, since a transaction the server dropped would go unseen.
static bool SaysConnectionLost(const EKestrova& Failure) {
    const auto* Lost = dynamic_cast<const db::EDatabaseError*>(&Failure);
    const std::string_view Text = Failure.what();
    return (Lost && Lost->IsConnectionLost()) || Text.starts_with("ORA-03113") ||
           Text.starts_with("ORA-03114");
}

static constexpr const char* ConnectionLostText =
    "The connection to the database is lost: no statement runs until you choose Log Off, then "
    "Log On. What was not committed is rolled back.";

void TSqlForm::StartJob(std::function<void()> Job, bool IsQuery) {
    SetRunning(true);
    // Connected once per run, so that a lost connection ends the run rather than the question.
    disconnect(Runner, &TSqlRunner::Finished, this, nullptr);
    connect(Runner, &TSqlRunner::Finished, this,
            Guarded([this, IsQuery](std::exception_ptr Error) { RunEnded(Error, IsQuery); }));
    try {
        Runner->Start(*FFactory->GetConnection(), std::move(Job));
    } catch (const EKestrova& Error) {
        SetRunning(false);
        AddInfo(Error.what());
        if (SaysConnectionLost(Error))
            AddInfo(ConnectionLostText);
        SetInfoRed(true);
        emit RunFinished();
    }
}

void TSqlForm::RunEnded(std::exception_ptr Error, bool IsQuery) {
    SetRunning(false);
    const std::optional<std::pair<int, int>> KeepCell = std::exchange(FKeepCell, std::nullopt);
    if (!IsQuery) {
        Affected = FAffected;
        ReconnectIfDBF(FFactory->GetConnection());
    }
    if (Error) {
        try {
            std::rethrow_exception(Error);
        } catch (const TRecCountFailed&) {
            qrySql->Options.QueryRecCount = false;
            RunSql();
            return;
        } catch (const EKestrova& Failure) {
            AddInfo(Failure.what());
            if (SaysConnectionLost(Failure))
                AddInfo(ConnectionLostText);
            SetInfoRed(true);
            ShowInfo();
        }
    }
    // The "Executing..." line goes; what the run added stays.
    QTextCursor First(memInfo->document()->firstBlock());
    First.select(QTextCursor::BlockUnderCursor);
    First.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    First.removeSelectedText();
    Elapsed = static_cast<double>(FStarted->elapsed());
    // A failed script shows its message, not the rows a statement before the failure opened.
    if (FScriptFailed && !IsQuery)
        qrySql->Close();
    if (qrySql->Active()) {
        ShowGrid();
        ResultModel->SetUpdateTable(UpdateTableOf(FQueryText));
        ResultModel->Attach(qrySql.get());
        ResultModel->SetNumericDisplayFormats();
        FitColumnsToRowsInView(*SqlGrid);
        // The first row is current, as the grid's reading starts there; the view is not asked to
        // scroll, so it reads no rows ahead.
        if (ResultModel->rowCount() > 0 && ResultModel->columnCount() > 0) {
            const bool Scrolls = SqlGrid->hasAutoScroll();
            SqlGrid->setAutoScroll(false);
            SqlGrid->selectionModel()->setCurrentIndex(ResultModel->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
            SqlGrid->setAutoScroll(Scrolls);
        }
        if (KeepCell) {
            const auto [Row, Column] = *KeepCell;
            while (ResultModel->rowCount() <= Row && ResultModel->canFetchMore(QModelIndex()))
                ResultModel->fetchMore(QModelIndex());
            if (Row < ResultModel->rowCount() && Column < ResultModel->columnCount()) {
                SqlGrid->setCurrentIndex(ResultModel->index(Row, Column));
                SqlGrid->scrollTo(ResultModel->index(Row, Column));
            }
        }
        UpdateNavigator();
        std::string Status;
        if (qrySql->Options.QueryRecCount)
            Status = std::to_string(qrySql->RecordCount()) + " record(s), ";
        // The rows of a script's last query; what its other statements changed is told too.
        if (!IsQuery && Affected > 0)
            Status += std::to_string(Affected) + " Affected, ";
        char Seconds[32];
        std::snprintf(Seconds, sizeof Seconds, "%.3f second(s)", Elapsed / 1000);
        SetStatusText(Status + Seconds);
    } else {
        ShowInfo();
        AddInfo(std::to_string(Affected) + " Affected");
        AddInfo(GeneralSeconds(Elapsed / 1000) + " seconds. ");
    }
    emit RunFinished();
}

void TSqlForm::ReportSaved() {
    const std::vector<std::string>& Differences = ResultModel->GetStoredDifferences();
    if (Differences.empty()) {
        SetStatusText("Changes saved.");
        return;
    }
    // The grid shows the row as stored; what was typed is said once.
    SetStatusText("Changes saved; the database stored other values than typed.");
    std::string Text = "The changes were saved, but the database stored other values than "
                       "typed:";
    for (const std::string& Difference : Differences)
        Text += "\r\n" + Difference;
    GetPrompt().ShowMessage(Text);
}

void TSqlForm::ApplyGridUpdates() {
    const std::vector<std::string> Failures = ResultModel->ApplyUpdates(*FFactory->GetConnection());
    if (Failures.empty()) {
        ReportSaved();
        return;
    }
    // Nothing of the edit was written: the grid shows the rows as they are in the database.
    ResultModel->CancelUpdates();
    std::string Text = "The changes were not saved:";
    for (const std::string& Failure : Failures)
        Text += "\r\n" + Failure;
    SetStatusText("The changes were not saved.");
    GetPrompt().ShowError(Text);
    // The row read no longer matches the database: the query is read again, so that the grid
    // shows what the database now holds, at the same cell. A new row not posted yet is kept.
    if (ResultModel->FoundRowChangedSinceRead() && ResultModel->GetInsertedRow() < 0 &&
        !FQueryText.empty() && !IsRunning()) {
        const QModelIndex Current = SqlGrid->currentIndex();
        FKeepCell = Current.isValid() ? std::make_pair(Current.row(), Current.column())
                                      : std::make_pair(0, 0);
        RefreshQuery();
    }
}

// --- The grid's data navigator -------------------------------------------------------------------

void TSqlForm::BuildNavigator() {
    ToolBar1 = new QToolBar(pnlGrid);
    ToolBar1->setObjectName("ToolBar1");
    dbnvgr1 = new QWidget(ToolBar1);
    dbnvgr1->setObjectName("dbnvgr1");
    auto* Row = new QHBoxLayout(dbnvgr1);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);
    struct TButton {
        TNavigateButton Kind;
        const char* Name;
        const char* Caption;
        const char* Hint;
        QStyle::StandardPixmap Icon;
    };
    static const TButton Buttons[] = {
        {TNavigateButton::First, "btnFirst", "|<", "First record", QStyle::SP_MediaSkipBackward},
        {TNavigateButton::Prior, "btnPrior", "<", "Prior record", QStyle::SP_MediaSeekBackward},
        {TNavigateButton::Next, "btnNext", ">", "Next record", QStyle::SP_MediaSeekForward},
        {TNavigateButton::Last, "btnLast", ">|", "Last record", QStyle::SP_MediaSkipForward},
        {TNavigateButton::Insert, "btnInsert", "+", "Insert record",
         QStyle::SP_FileDialogNewFolder},
        {TNavigateButton::Delete, "btnDelete", "-", "Delete record", QStyle::SP_TrashIcon},
        {TNavigateButton::Edit, "btnEdit", "^", "Edit record", QStyle::SP_FileDialogDetailedView},
        {TNavigateButton::Post, "btnPost", "\u2713", "Post edit", QStyle::SP_DialogApplyButton},
        {TNavigateButton::Cancel, "btnCancel", "x", "Cancel edit", QStyle::SP_DialogCancelButton},
        {TNavigateButton::Refresh, "btnRefresh", "\u21bb", "Refresh data",
         QStyle::SP_BrowserReload},
    };
    for (const TButton& Item : Buttons) {
        auto* Button = new QToolButton(dbnvgr1);
        Button->setObjectName(Item.Name);
        Button->setText(QString::fromUtf8(Item.Caption));
        Button->setIcon(style()->standardIcon(Item.Icon));
        Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        Button->setToolTip(Item.Hint);
        Row->addWidget(Button);
        FNavigator[static_cast<int>(Item.Kind)] = Button;
        const TNavigateButton Kind = Item.Kind;
        connect(Button, &QToolButton::clicked, this, Guarded([this, Kind] { dbnvgr1Click(Kind); }));
    }
    ToolBar1->addWidget(dbnvgr1);
    auto Update = [this] { UpdateNavigator(); };
    connect(ResultModel, &QAbstractItemModel::modelReset, this, Update);
    connect(ResultModel, &QAbstractItemModel::rowsInserted, this, Update);
    connect(ResultModel, &QAbstractItemModel::rowsRemoved, this, Update);
    connect(SqlGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, Update);
    UpdateNavigator();
}

QToolButton* TSqlForm::NavigatorButton(TNavigateButton Button) const {
    return FNavigator[static_cast<int>(Button)];
}

void TSqlForm::UpdateNavigator() {
    const int Rows = ResultModel->rowCount();
    const int Row = SqlGrid->currentIndex().isValid() ? SqlGrid->currentIndex().row() : -1;
    const bool Open = ResultModel->GetDataSet() != nullptr && !IsRunning();
    const bool Editable = Open && ResultModel->IsEditable();
    const bool More = Row + 1 < Rows || ResultModel->canFetchMore(QModelIndex());
    auto Enable = [this](TNavigateButton Button, bool On) {
        NavigatorButton(Button)->setEnabled(On);
    };
    Enable(TNavigateButton::First, Open && Row > 0);
    Enable(TNavigateButton::Prior, Open && Row > 0);
    Enable(TNavigateButton::Next, Open && More);
    Enable(TNavigateButton::Last, Open && More);
    Enable(TNavigateButton::Insert, Editable);
    Enable(TNavigateButton::Delete, Editable && Row >= 0);
    Enable(TNavigateButton::Edit, Editable && Row >= 0);
    Enable(TNavigateButton::Post, Editable);
    Enable(TNavigateButton::Cancel, Editable);
    Enable(TNavigateButton::Refresh, Open && !FQueryText.empty());
}

void TSqlForm::MoveToRow(int Row) {
    if (Row < 0 || Row >= ResultModel->rowCount() || ResultModel->columnCount() == 0) {
        UpdateNavigator();
        return;
    }
    const int Column = SqlGrid->currentIndex().isValid() ? SqlGrid->currentIndex().column() : 0;
    const QModelIndex Index = ResultModel->index(Row, Column);
    SqlGrid->setCurrentIndex(Index);
    SqlGrid->scrollTo(Index);
    UpdateNavigator();
}

bool TSqlForm::PostRow() {
    // An edited existing row is written as soon as the editor hands its text over.
    static_cast<TSqlGridView*>(SqlGrid)->CommitEdit();
    if (ResultModel->GetInsertedRow() < 0)
        return true;
    const int Row = ResultModel->GetInsertedRow();
    const std::string Reason = ResultModel->PostInsert(*FFactory->GetConnection());
    if (Reason.empty()) {
        ReportSaved();
        return true;
    }
    SetStatusText("The changes were not saved.");
    GetPrompt().ShowError("The changes were not saved:\r\nRow " + std::to_string(Row + 1) + ": " +
                          Reason);
    MoveToRow(Row);
    return false;
}

bool TSqlForm::HoldsNewRow() {
    static_cast<TSqlGridView*>(SqlGrid)->CommitEdit();
    return ResultModel->GetInsertedRow() >= 0;
}

void TSqlForm::CancelRow() {
    static_cast<TSqlGridView*>(SqlGrid)->CancelEdit();
    const QModelIndex Current = SqlGrid->currentIndex();
    const int Column = Current.isValid() ? Current.column() : 0;
    int Row = Current.isValid() ? Current.row() : 0;
    if (ResultModel->GetInsertedRow() >= 0) {
        if (ResultModel->GetInsertedRow() < Row)
            --Row;
        ResultModel->CancelInsert();
    }
    ResultModel->CancelUpdates();
    Row = std::min(Row, ResultModel->rowCount() - 1);
    if (Row >= 0)
        SqlGrid->setCurrentIndex(ResultModel->index(Row, Column));
    UpdateNavigator();
}

void TSqlForm::DeleteCurrentRow() {
    const QModelIndex Current = SqlGrid->currentIndex();
    if (!Current.isValid() || !GetPrompt().Confirm("Delete record?"))
        return;
    const int Row = Current.row();
    const std::string Reason = ResultModel->DeleteRow(*FFactory->GetConnection(), Row);
    if (!Reason.empty()) {
        SetStatusText("The record was not deleted.");
        GetPrompt().ShowError("The record was not deleted:\r\nRow " + std::to_string(Row + 1) +
                              ": " + Reason);
        return;
    }
    SetStatusText("Changes saved.");
    MoveToRow(std::min(Row, ResultModel->rowCount() - 1));
}

void TSqlForm::RefreshQuery() {
    if (FQueryText.empty() || IsRunning())
        return;
    CancelRow();
    Elapsed = 0;
    FStarted->start();
    SetStatusText("");
    memInfo->setPlainText("Executing...");
    SetInfoRed(false);
    ShowInfo();
    // The query runs again as it stands, with the parameter values it was given.
    ResultModel->Detach();
    qrySql->Close();
    StartJob(OpenQueryJob(), /*IsQuery=*/true);
}

void TSqlForm::dbnvgr1Click(TNavigateButton Button) {
    if (!NavigatorButton(Button)->isEnabled())
        return;
    const QModelIndex Current = SqlGrid->currentIndex();
    const int Row = Current.isValid() ? Current.row() : -1;
    switch (Button) {
    case TNavigateButton::First:
    case TNavigateButton::Prior:
    case TNavigateButton::Next:
    case TNavigateButton::Last: {
        // Leaving a new row writes it first, as leaving any edited row does.
        const bool WasNew = Row >= 0 && Row == ResultModel->GetInsertedRow();
        if (WasNew && !PostRow())
            return;
        int Target = 0;
        if (Button == TNavigateButton::Prior)
            Target = Row - 1;
        else if (Button == TNavigateButton::Next)
            Target = Row + 1;
        else if (Button == TNavigateButton::Last)
            Target = INT32_MAX;
        if (Target >= ResultModel->rowCount()) {
            ResultModel->FetchUpTo(Target == INT32_MAX ? INT64_MAX : Target + 1);
            Target = std::min(Target, ResultModel->rowCount() - 1);
        }
        MoveToRow(Target);
        break;
    }
    case TNavigateButton::Insert: {
        if (!PostRow())
            return;
        const int At = ResultModel->InsertRow(std::max(Row, 0));
        if (At < 0)
            return;
        MoveToRow(At);
        SqlGrid->edit(SqlGrid->currentIndex());
        break;
    }
    case TNavigateButton::Delete:
        DeleteCurrentRow();
        break;
    case TNavigateButton::Edit:
        if (Current.isValid())
            SqlGrid->edit(Current);
        break;
    case TNavigateButton::Post:
        PostRow();
        break;
    case TNavigateButton::Cancel:
        CancelRow();
        break;
    case TNavigateButton::Refresh:
        RefreshQuery();
        break;
    }
}

void TSqlForm::actPauseExecute() {
    std::string Error;
    if (!Runner->Stop(Error))
        SetStatusText(Error);
}

// --- Grid and cell viewers -----------------------------------------------------------------------

void TSqlForm::Font1Click() {
    QFontDialog Dialog(SqlGrid->font(), this);
    Dialog.setObjectName("GridFontDialog");
    if (GetPrompt().ExecDialog(Dialog) == QDialog::Accepted)
        SqlGrid->setFont(Dialog.selectedFont());
}

void TSqlForm::SqlGridCellClick(const QModelIndex& Index) {
    if (!Index.isValid())
        return;
    const TFieldType Type = ResultModel->FieldType(Index.column());
    if (IsTextLobFieldType(Type))
        EditWithStringEditor(Index.column());
    else if (Type == TFieldType::ftVarBytes || Type == TFieldType::ftBytes)
        ShowBytesAsHex(Index.row(), Index.column());
    else if (IsBinaryFieldType(Type))
        EditWithBlobEditor(Index.column());
}

namespace {

/// A value among several copied cells, as spreadsheets read tab-separated text: quoted (quotes
/// doubled) when it holds a tab, a line end or a quote.
QString CopiedCellText(const QString& Value) {
    if (!Value.contains(QLatin1Char('\t')) && !Value.contains(QLatin1Char('\n')) &&
        !Value.contains(QLatin1Char('\r')) && !Value.contains(QLatin1Char('"')))
        return Value;
    QString Quoted = Value;
    Quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + Quoted + QLatin1Char('"');
}

/// Marks a clipboard that holds one whole value copied by this grid: its text is pasted as it is,
/// tabs and line breaks included.
const char* const OneCellMimeType = "application/x-kestrova-one-cell";

/// The cells of a clipboard text, a line a row and a tab between the columns, a value with a tab,
/// a line break or a quote in double quotes, as this grid and spreadsheets write them.
std::vector<std::vector<QString>> ClipboardCells(const QString& Text) {
    std::vector<std::vector<QString>> Rows(1);
    qsizetype At = 0;
    const qsizetype Size = Text.size();
    const auto IsSeparator = [&](qsizetype Pos) {
        return Pos >= Size || Text[Pos] == QLatin1Char('\t') || Text[Pos] == QLatin1Char('\n') ||
               (Text[Pos] == QLatin1Char('\r') && Pos + 1 < Size &&
                Text[Pos + 1] == QLatin1Char('\n'));
    };
    while (true) {
        QString Value;
        bool Quoted = false;
        if (At < Size && Text[At] == QLatin1Char('"')) {
            QString Inner;
            qsizetype Pos = At + 1;
            while (Pos < Size) {
                if (Text[Pos] == QLatin1Char('"')) {
                    if (Pos + 1 < Size && Text[Pos + 1] == QLatin1Char('"')) {
                        Inner += QLatin1Char('"');
                        Pos += 2;
                        continue;
                    }
                    break;
                }
                Inner += Text[Pos++];
            }
            // Quotes count only round a whole value; otherwise they are part of the text.
            if (Pos < Size && IsSeparator(Pos + 1)) {
                Value = Inner;
                At = Pos + 1;
                Quoted = true;
            }
        }
        if (!Quoted) {
            const qsizetype Start = At;
            while (!IsSeparator(At))
                ++At;
            Value = Text.mid(Start, At - Start);
        }
        Rows.back().push_back(Value);
        if (At >= Size)
            break;
        if (Text[At] == QLatin1Char('\t')) {
            ++At;
        } else {
            At += Text[At] == QLatin1Char('\r') ? 2 : 1;
            Rows.emplace_back();
        }
    }
    return Rows;
}

} // namespace

void TSqlForm::mniCopyClick() {
    QModelIndexList Cells = SqlGrid->selectionModel()->selectedIndexes();
    if (Cells.size() <= 1) {
        Cells.clear();
        if (SqlGrid->currentIndex().isValid())
            Cells.push_back(SqlGrid->currentIndex());
    }
    if (Cells.isEmpty())
        return;
    // A binary value's text is twice its size, held twice on its way to the clipboard.
    for (const QModelIndex& Cell : Cells) {
        const TFieldType Type = ResultModel->FieldType(Cell.column());
        const size_t Size = ResultModel->Value(Cell.row(), Cell.column()).size();
        if ((IsBinaryFieldType(Type) || Type == TFieldType::ftVarBytes) && Size > CopyBinaryLimit) {
            SetStatusText(
                "Nothing was copied: the value of " + ResultModel->FieldName(Cell.column()) +
                " in row " + std::to_string(Cell.row() + 1) + " has " + std::to_string(Size) +
                " bytes, more than can be copied (" + std::to_string(CopyBinaryLimit) + ").");
            return;
        }
    }
    if (Cells.size() == 1) {
        auto* Data = new QMimeData;
        Data->setText(ResultModel->CopyText(Cells.front()));
        Data->setData(OneCellMimeType, QByteArray());
        QApplication::clipboard()->setMimeData(Data);
        return;
    }
    // Several cells: a line a row and a tab between the columns, in the order the grid shows
    // them; a cell in that block but not selected is empty.
    std::vector<int> Rows;
    std::vector<int> Columns;
    for (const QModelIndex& Cell : Cells) {
        Rows.push_back(Cell.row());
        Columns.push_back(Cell.column());
    }
    const auto Unique = [](std::vector<int>& Items, const auto& Less) {
        std::sort(Items.begin(), Items.end(), Less);
        Items.erase(std::unique(Items.begin(), Items.end()), Items.end());
    };
    Unique(Rows, std::less<int>());
    const QHeaderView& Header = *SqlGrid->horizontalHeader();
    Unique(Columns, [&](int Left, int Right) {
        return Header.visualIndex(Left) < Header.visualIndex(Right);
    });
    QString Text;
    for (const int Row : Rows) {
        for (size_t Column = 0; Column < Columns.size(); ++Column) {
            if (Column > 0)
                Text += QLatin1Char('\t');
            const QModelIndex Cell = ResultModel->index(Row, Columns[Column]);
            if (SqlGrid->selectionModel()->isSelected(Cell))
                Text += CopiedCellText(ResultModel->CopyText(Cell));
        }
        Text += QLatin1Char('\n');
    }
    QApplication::clipboard()->setText(Text);
}

void TSqlForm::mniPasteClick() {
    const QModelIndex Index = SqlGrid->currentIndex();
    if (!Index.isValid())
        return;
    if (!(ResultModel->flags(Index) & Qt::ItemIsEditable)) {
        // Say why: a pasted text would be stored as the text's bytes, not as the bytes it shows.
        const TFieldType Type = ResultModel->FieldType(Index.column());
        const bool Bytes = IsBinaryFieldType(Type) || Type == TFieldType::ftVarBytes;
        SetStatusText(!ResultModel->IsEditable()
                          ? std::string("Nothing was pasted: this result cannot be edited.")
                          : "Nothing was pasted: the column " +
                                ResultModel->FieldName(Index.column()) +
                                (Bytes ? " holds bytes, which are not edited as text in the grid."
                                       : " cannot be edited in the grid."));
        return;
    }
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    QString Text = Data ? Data->text() : QString();
    if (!Data || !Data->hasFormat(OneCellMimeType)) {
        // Text from elsewhere or a block copied here: each row ends in a line break, as
        // spreadsheets put one cell too ("abc\n"); a text without that end is one value whole.
        const bool RowEnded = Text.endsWith(QLatin1Char('\n'));
        const QString Body = Text.left(Text.size() - (Text.endsWith(QLatin1String("\r\n")) ? 2
                                                      : RowEnded                           ? 1
                                                                                           : 0));
        const std::vector<std::vector<QString>> Cells = ClipboardCells(Body);
        size_t Columns = 0;
        for (const std::vector<QString>& Row : Cells)
            Columns = std::max(Columns, Row.size());
        if (Columns > 1 || (RowEnded && Cells.size() > 1)) {
            const auto Count = [](size_t N, const char* Word) {
                return std::to_string(N) + " " + Word + (N == 1 ? "" : "s");
            };
            SetStatusText("Nothing was pasted: the clipboard holds several cells (" +
                          Count(Cells.size(), "row") + ", " + Count(Columns, "column") +
                          "); paste one value into a cell.");
            return;
        }
        if (RowEnded)
            Text = Cells.front().front();
    }
    // The value becomes the cell's and is written like a typed one.
    ResultModel->setData(Index, Text, Qt::EditRole);
}

void TSqlForm::mniEditCellClick() {
    const QModelIndex Index = SqlGrid->currentIndex();
    if (!Index.isValid())
        return;
    const TFieldType Type = ResultModel->FieldType(Index.column());
    if (IsNumericFieldType(Type) || IsStringFieldType(Type) || IsTextLobFieldType(Type))
        EditWithStringEditor(Index.column());
    else if (IsDateTimeFieldType(Type) || Type == TFieldType::ftTimeStamp)
        EditWithDateEditor(Index.column());
    else if (IsBinaryFieldType(Type))
        EditWithBlobEditor(Index.column());
}

void TSqlForm::ShowBytesAsHex(int Row, int Column) {
    TTextViewerForm Viewer(this);
    Viewer.SetCaption(ResultModel->FieldName(Column));
    Viewer.ShowText(StrToHex(ResultModel->Value(Row, Column)));
}

namespace {

/// Runs the editor on the field at the grid's current row; the grid follows the row the editor
/// ended on. The field is editable when CanEdit and the model lets the column be written. The
/// editor's binding is cleared afterwards, also when it fails.
void RunFieldEditor(TFieldEditor& Editor, TSqlResultModel& Model, QTableView& Grid, int Column,
                    bool CanEdit) {
    Editor.SetDataField(Model.FieldName(Column));
    Editor.SetDataSource(&Model);
    Editor.SetReadOnly(!CanEdit || !Model.IsColumnEditable(Column));
    Editor.SetRow(Grid.currentIndex().isValid() ? Grid.currentIndex().row() : 0);
    Grid.setEnabled(false);
    struct TRestore {
        TFieldEditor& Editor;
        QTableView& Grid;
        ~TRestore() {
            Grid.setEnabled(true);
            Editor.SetDataSource(nullptr);
            Editor.SetDataField("");
        }
    } Restore{Editor, Grid};
    Editor.Execute();
    Grid.setCurrentIndex(Model.index(Editor.GetRow(), Column));
}

} // namespace

void TSqlForm::EditWithStringEditor(int Column) {
    RunFieldEditor(*StringEditor, *ResultModel, *SqlGrid, Column, /*CanEdit=*/true);
}

void TSqlForm::EditWithDateEditor(int Column) {
    RunFieldEditor(*DateEditor, *ResultModel, *SqlGrid, Column, /*CanEdit=*/true);
}

void TSqlForm::EditWithBlobEditor(int Column) {
    RunFieldEditor(*BlobEditor, *ResultModel, *SqlGrid, Column, /*CanEdit=*/false);
}
