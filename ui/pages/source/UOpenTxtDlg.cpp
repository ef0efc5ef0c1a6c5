// The wizard page of a delimited-text source.
#include "ui/pages/source/UOpenTxtDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UTxtSourceOptions.h"
#include "core/records/UDBReader.h"
#include "core/records/UFilterDataReader.h"
#include "core/session/UConvertSession.h"
#include "files/base/UEncodingList.h"
#include "files/base/UTxtFileUtils.h"
#include "files/text/UTxtReadParser.h"
#include "files/text/UTxtReader.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/UConf.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace {

// The width of the bare text in the grid's font, without the margins a cell adds around it.
int TextWidth(const QTableWidget& Grid, const std::string& Text) {
    return QFontMetrics(Grid.font()).horizontalAdvance(QString::fromStdString(Text));
}

} // namespace

// The appended "good" is only padding: its width keeps the name off the column's edges. The width
// is set outright, so this may also narrow a column, unlike the fitting to values that follows it.
void FitHeaderColumnWidth(QTableWidget& Grid, int Column, const std::string& Text) {
    Grid.setColumnWidth(Column,
                        std::max(TextWidth(Grid, Text + "good"), GridHeadingWidth(Grid, Column)));
}

// Called once per cell, so a column grows to its widest value so far. A column found wider than
// 300, by a long heading for example, is set back to 300 and this value is not measured.
void FitValueColumnWidth(QTableWidget& Grid, int Column, const std::string& Text) {
    if (Grid.columnWidth(Column) > 300) {
        Grid.setColumnWidth(Column, 300);
        return;
    }
    // The cell's margins count: a column as wide as the bare text shows it cut short.
    const int Need = GridCellTextWidth(Grid, QString::fromStdString(Text));
    // Columns only grow here. The "ok" adds a little slack, and taking the larger of the two keeps
    // the result from falling below Need when the margins are wider than those two letters.
    if (Need > Grid.columnWidth(Column))
        Grid.setColumnWidth(Column, std::max(Need, TextWidth(Grid, Text + "ok")));
}

// The item has no owner until the caller hands it to a grid with setItem. Only the editable flag
// is removed, so the cell can still be selected and copied from.
QTableWidgetItem* ReadOnlyItem(const std::string& Text) {
    auto* Item = new QTableWidgetItem(QString::fromStdString(Text));
    Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
    return Item;
}

// Peels off filter after filter until a reader that is no filter remains. A null reader, given or
// found inside a filter, ends the loop too and is returned as null, so callers must test the
// result.
TDataReader* InnermostReader(TDataReader* Reader) {
    while (auto* Filter = dynamic_cast<TFilterDataReader*>(Reader))
        Reader = Filter->GetInnerReader();
    return Reader;
}

// Fills row 0 of the layout: the caption in column 0, the edit and its button across columns 1 to
// 3. The button is not connected here; the page does that itself.
TDataFileRow AddDataFileRow(QWidget& Work, QGridLayout& Layout, const char* Caption,
                            std::function<void()> Changed) {
    TDataFileRow Row;
    Row.Label = new QLabel(Caption, &Work);
    Row.Label->setObjectName("lblDataFile");
    auto* Line = NewBrowseRow(&Work, "edtDataFile", "btnDataFile", Row.Edit, Row.Button);
    Layout.addWidget(Row.Label, 0, 0);
    Layout.addLayout(Line, 0, 1, 1, 3);
    // Only the user's own edits run the handler; the page's own changes run it explicitly.
    QLineEdit* Edit = Row.Edit;
    // Qt marks the edit as modified when the user types and clears the mark on setText. The mark
    // is cleared before Changed runs, so a message box that takes the focus away, and thereby ends
    // the editing once more, does not run the handler a second time.
    auto Finish = [Edit, Changed = std::move(Changed)] {
        if (Edit->isModified()) {
            Edit->setModified(false);
            Changed();
        }
    };
    QObject::connect(Edit, &QLineEdit::editingFinished, &Work, Guarded(Finish));
    // Enter and editingFinished share the edit's modified mark: whichever comes first clears it,
    // and the other then does nothing.
    FinishOnEnter(*Edit, Finish);
    return Row;
}

// Read-only is more than a look: CheckDataFileInput takes it as the sign that this page need not
// check the file name.
void LockDataFileUnlessFirst(const TDataFileRow& Row, bool IsFirst) {
    Row.Edit->setReadOnly(!IsFirst);
    Row.Button->setEnabled(IsFirst);
}

// An empty answer leaves the edit as it was and returns false. Updating is set only around setText
// and is released on return, so the caller can run its change handler right afterwards without
// that handler turning back.
bool AskDataFile(QLineEdit& Edit, const TFileQuestion& Question, bool& Updating) {
    const std::string Chosen = GetPrompt().AskOpenFileName(Question);
    if (Chosen.empty())
        return false;
    TUpdating Guard(Updating);
    Edit.setText(QString::fromStdString(Chosen));
    return true;
}

std::string MissingDataFileMessage(const std::string& File, const std::string& MissingPrefix) {
    // A folder typed where a file belongs is there: saying it is missing misleads.
    if (DirectoryExists(File))
        return MissingPrefix + "\"" + File + "\" is a folder, not a file.";
    return MissingPrefix + "\"" + File + "\" not exists.";
}

// Meant for a name that is not empty: edtDataFileChange sorts out an empty box first, so clearing
// the box brings up no message.
bool DataFileIsThere(const std::string& File, const std::string& MissingPrefix) {
    if (!FileExists(File)) {
        GetPrompt().ShowMessage(MissingDataFileMessage(File, MissingPrefix));
        return false;
    }
    TLog::GetLogger().Debug("Open File: " + File + ", FileSize: " + GetFileSizeText(File));
    return true;
}

// ColumnWidth is only the starting width; FitHeaderColumnWidth and FitValueColumnWidth change it
// column by column once there is data.
QTableWidget* NewPreviewGrid(QWidget* Parent, const char* Name, int ColumnWidth) {
    // Empty until a file is read: no rows or columns to show headings for.
    auto* Grid = new QTableWidget(0, 0, Parent);
    Grid->setObjectName(Name);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setDefaultSectionSize(16);
    Grid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    return Grid;
}

// A box locked by LockDataFileUnlessFirst passes unchecked. For an empty box the focus goes back
// to it after the message.
bool CheckDataFileInput(QLineEdit& Edit, const std::string& MissingPrefix) {
    if (Edit.isReadOnly())
        return true;
    const std::string File = Edit.text().toStdString();
    if (File.empty()) {
        GetPrompt().ShowMessage("Please select data file.");
        SafeSetFocus(&Edit);
        return false;
    }
    if (!FileExists(File)) {
        GetPrompt().ShowMessage(MissingDataFileMessage(File, MissingPrefix));
        return false;
    }
    return true;
}

// The reader must be open already, and closing it stays with the caller. Rows are set up from the
// record count, filled as far as the reader really goes, then trimmed to the number filled.
void FillGridFromReader(QTableWidget& Grid, TDataReader& Reader, int MaxRows) {
    // A source counted as it is read (-1: a query) fills up to MaxRows, to its end at most.
    const int64_t Count = Reader.GetRecordCount();
    // The minimum is taken in 64 bits before the cast, so a huge count cannot overflow an int:
    // with MaxRows 10, a count of 5000000000 gives 10, 3 gives 3 and -1 gives 10.
    const int Rows =
        Count < 0 ? MaxRows
                  : static_cast<int>(std::max<int64_t>(std::min<int64_t>(MaxRows, Count), 0));
    const int Columns = Reader.GetColumnCount();
    // clear() drops the old cells and headings but keeps the grid's size, so both counts are set
    // anew after it.
    Grid.clear();
    Grid.setColumnCount(Columns);
    Grid.setRowCount(Rows);
    for (int Column = 0; Column < Columns; ++Column) {
        const std::string Name = Reader.HasHeader() ? Reader.GetColumnName(Column) : "";
        // The item is set even when the name is empty: without an item Qt would show the column's
        // number as its heading.
        Grid.setHorizontalHeaderItem(Column, new QTableWidgetItem(QString::fromStdString(Name)));
        if (!Name.empty())
            FitHeaderColumnWidth(Grid, Column, Name);
    }
    // A NULL of a database is an empty cell, as in the SQL window, not the reader's text for it.
    const auto* Database = dynamic_cast<const TDBReader*>(&Reader);
    int Filled = 0;
    // The record count may be an estimate (or wrong for a file that changed): stop where the
    // source ends instead of reading past it.
    for (int Row = 0; Row < Rows && Reader.HasNext(); ++Row) {
        // Next moves to the record that IsNullValue and GetValue then read, so it has to come
        // before the cells are filled.
        Reader.Next();
        Grid.setVerticalHeaderItem(Row, new QTableWidgetItem(QString::number(Row + 1)));
        for (int Column = 0; Column < Columns; ++Column) {
            // Database is null for any other kind of reader, and the test then stops before
            // IsNullValue and takes the value's text.
            std::string Value =
                Database && Database->IsNullValue(Column) ? std::string() : Reader.GetValue(Column);
            if (Value.size() > 60) {
                // Cut before a whole letter, never inside one.
                size_t Cut = 60;
                // The limit counts UTF-8 bytes, not letters. Value[60] exists because the size is
                // over 60. If a two-byte letter sits at bytes 59 and 60, byte 60 is a continuation
                // byte, so Cut steps back to 59 and the whole letter is dropped.
                while (Cut > 0 && (static_cast<unsigned char>(Value[Cut]) & 0xC0) == 0x80)
                    --Cut;
                Value.resize(Cut);
                Value += " ... ";
            }
            Grid.setItem(Row, Column, ReadOnlyItem(Value));
            // The width is fitted to the shortened text, so a very long value does not stretch the
            // column to its full length.
            FitValueColumnWidth(Grid, Column, Value);
        }
        ++Filled;
    }
    // Takes away rows set up but never reached: a query with count -1 and 4 records gets 10 rows
    // first and keeps 4.
    Grid.setRowCount(Filled);
}

// The signals of the settings controls are connected at the very end, so the starting values given
// while building run no handler. That matters because the handlers parse and preview a file.
TOpenTxtDlg::TOpenTxtDlg(QWidget* Parent)
    : TWizardDlg("OpenTxtDlg", Parent), FParser(std::make_unique<TTxtReadParser>()) {
    FFilter = "Text files (*.txt;*.csv;*.tsv)|*.txt;*.csv;*.tsv|Txt files (*.txt)|*.txt|Csv files "
              "(*.csv)|*.csv|Tsv files (*.tsv)|*.tsv|All files (*.*)|*.*";
    FLastFolder = ReadLastOpenFolder();
    auto* Work = WorkLayout();
    auto* Top = new QGridLayout;
    Work->addLayout(Top);
    auto Named = [](QWidget* Widget, const char* Name) {
        Widget->setObjectName(Name);
        return Widget;
    };
    FFileRow = AddDataFileRow(*pnlWork, *Top, "Open a File", [this] { edtDataFileChange(); });
    lblDataFile = FFileRow.Label;
    edtDataFile = FFileRow.Edit;
    btnDataFile = FFileRow.Button;

    cbbEncoding = new QComboBox(pnlWork);
    Named(cbbEncoding, "cbbEncoding");
    FillSourceEncodingCombo(*cbbEncoding);
    lblFileSize = new QLabel("File Size:", pnlWork);
    lblFileSize->setObjectName("lblFileSize");
    edtStartRow = new QSpinBox(pnlWork);
    Named(edtStartRow, "edtStartRow");
    // Only row 1 can be chosen until ShowFileHead raises the maximum to the number of lines it
    // shows.
    edtStartRow->setRange(1, 1);
    edtStartRow->setValue(1);
    Top->addWidget(new QLabel("Encoding", pnlWork), 1, 0);
    Top->addWidget(cbbEncoding, 1, 1);
    Top->addWidget(new QLabel("Start At Row", pnlWork), 1, 2);
    Top->addWidget(edtStartRow, 1, 3);
    Top->addWidget(lblFileSize, 2, 0, 1, 2);
    Top->addWidget(new QLabel("Show Top 100 Rows ", pnlWork), 2, 2, 1, 2);

    memFileData = new QPlainTextEdit(pnlWork);
    Named(memFileData, "memFileData");
    memFileData->setReadOnly(true);
    memFileData->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for the ten lines it shows, none of them cut, beside a horizontal scroll bar.
    memFileData->setMinimumHeight(10 * memFileData->fontMetrics().lineSpacing() +
                                  2 * memFileData->frameWidth() +
                                  2 * static_cast<int>(memFileData->document()->documentMargin()) +
                                  memFileData->horizontalScrollBar()->sizeHint().height() + 2);
    Work->addWidget(memFileData, 1);

    auto* Settings = new QGridLayout;
    Work->addLayout(Settings);
    cbbDelimiter = new QComboBox(pnlWork);
    Named(cbbDelimiter, "cbbDelimiter");
    KeepTypedText(*cbbDelimiter);
    cbbDelimiter->addItems({",", "|", "#", "TAB", "WHITESPACE"});
    cbbDelimiter->setCurrentIndex(0);
    cbbQuote = new QComboBox(pnlWork);
    Named(cbbQuote, "cbbQuote");
    KeepTypedText(*cbbQuote);
    cbbQuote->addItems({"\"", "'"});
    // A quote is a single character. The box may also be empty, which is how a quote character of
    // 0 is shown.
    cbbQuote->lineEdit()->setMaxLength(1);
    cbbQuote->setCurrentIndex(0);
    SetListRowsToBoxHeight(*cbbQuote);
    chkMultiLine = new QCheckBox("Has Multi-Line Record", pnlWork);
    Named(chkMultiLine, "chkMultiLine");
    edtFieldCount = new QSpinBox(pnlWork);
    Named(edtFieldCount, "edtFieldCount");
    // 0 is the value before a count is known; DetectSettings replaces it only with a count above
    // 0. The box can be edited only while chkMultiLine is checked.
    edtFieldCount->setRange(0, MaxSourceColumnCount);
    edtFieldCount->setEnabled(false);
    chkHeader = new QCheckBox("Field Name In File Header", pnlWork);
    Named(chkHeader, "chkHeader");
    Settings->addWidget(new QLabel("Delimiter", pnlWork), 0, 0);
    Settings->addWidget(cbbDelimiter, 0, 1);
    Settings->addWidget(new QLabel("Quoted By", pnlWork), 0, 2);
    Settings->addWidget(cbbQuote, 0, 3);
    Settings->addWidget(chkHeader, 0, 4);
    Settings->addWidget(chkMultiLine, 1, 0, 1, 2);
    Settings->addWidget(new QLabel("Column Count", pnlWork), 1, 2);
    Settings->addWidget(edtFieldCount, 1, 3);

    grdSheet = NewPreviewGrid(pnlWork, "grdSheet", 20);
    Work->addWidget(grdSheet, 2);

    // Only the user's own choices run the handlers; the page's own changes run them explicitly
    // where the steps ask for it.
    connect(btnDataFile, &QToolButton::clicked, this, Guarded([this] { btnDataFileClick(); }));
    connect(cbbEncoding, &QComboBox::activated, this, Guarded([this] { cbbEncodingChange(); }));
    // Unlike activated, clicked and textEdited, valueChanged also fires when the code sets the
    // value. For the two spin boxes it is therefore the FUpdating test in the handlers that tells
    // the page's changes from the user's.
    connect(edtStartRow, &QSpinBox::valueChanged, this, Guarded([this] { edtStartRowChange(); }));
    connect(cbbDelimiter, &QComboBox::activated, this, Guarded([this] { cbbDelimiterChange(); }));
    // textEdited reports each keystroke in the box's editor, but not a text set with
    // setCurrentText.
    connect(cbbDelimiter->lineEdit(), &QLineEdit::textEdited, this,
            Guarded([this] { cbbDelimiterChange(); }));
    connect(cbbQuote, &QComboBox::activated, this, Guarded([this] { cbbQuoteChange(); }));
    connect(cbbQuote->lineEdit(), &QLineEdit::textEdited, this,
            Guarded([this] { cbbQuoteChange(); }));
    connect(chkMultiLine, &QCheckBox::clicked, this, Guarded([this] { chkMultiLineChange(); }));
    connect(edtFieldCount, &QSpinBox::valueChanged, this,
            Guarded([this] { edtFieldCountChange(); }));
    connect(chkHeader, &QCheckBox::clicked, this, Guarded([this] { chkHeaderChange(); }));
}

TOpenTxtDlg::~TOpenTxtDlg() = default;

// Has to run before LoadPage for its delimiter to become the page's default, since LoadPage takes
// FDefaultDelimiter from the box. "Txt" leaves the delimiter alone, and an unknown kind changes
// nothing.
void TOpenTxtDlg::SetFileType(const std::string& Kind) {
    if (Kind == "Txt") {
        FDefaultExt = "txt";
        FFilter = "Text file (*.txt)|*.txt|All files (*.*)|*.*";
    } else if (Kind == "Csv") {
        TUpdating Guard(FUpdating);
        cbbDelimiter->setCurrentText(",");
        FDefaultExt = "csv";
        FFilter = "CSV file (*.csv)|*.csv|All files (*.*)|*.*";
    } else if (Kind == "Tsv") {
        TUpdating Guard(FUpdating);
        cbbDelimiter->setCurrentText("TAB");
        FDefaultExt = "tsv";
        FFilter = "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*";
    }
}

std::string TOpenTxtDlg::FileName() const {
    return edtDataFile->text().toStdString();
}

// Ties the page to the session's options and reader, then shows the file. Without a file name it
// stops with both pointers set and the controls at their defaults, ready for the user to pick a
// file. With FromSession the stored settings are laid over what detection found.
void TOpenTxtDlg::LoadPage() {
    LockDataFileUnlessFirst(FFileRow, IsFirst);
    FOptions =
        &SourceOptionsAs<TTxtSourceOptions>(*Session, "The source of this task is no text file.");
    // The options may hand out the reader wrapped in filters. The page needs the text reader
    // itself, because ShowPreview sets the parse settings directly on it.
    FReader = dynamic_cast<TTxtReader*>(InnermostReader(FOptions->GetDataReader()));
    if (!FReader)
        throw EKestrova("The source of this task reads no text file.");
    // Taken before any detection writes to the box; ResetParseOptions goes back to this delimiter
    // for each new file or encoding.
    FDefaultDelimiter = cbbDelimiter->currentText().toStdString();
    const std::string DataFile = FOptions->GetFileName();
    if (DataFile.empty())
        return;
    {
        TUpdating Guard(FUpdating);
        edtDataFile->setText(QString::fromStdString(DataFile));
    }
    // Called outside the guard above, as it returns at once while FUpdating is set. It resets the
    // settings, detects the encoding and shows a first preview.
    edtDataFileChange();
    if (FromSession) {
        // Each stored setting goes through its own change handler, in this order, so the
        // detector pins what the task file says.
        // Without an encoding (Auto Detect, the key's default) the run reads the file in the
        // encoding its bytes tell, which the box already shows.
        FStoredEncoding = FOptions->GetEncodingName();
        if (!ShowsDetectedEncoding(*FStoredEncoding)) {
            TUpdating Guard(FUpdating);
            cbbEncoding->setCurrentIndex(
                cbbEncoding->findText(QString::fromStdString(EncodingNameToKey(*FStoredEncoding))));
        }
        // Must come before the stored settings are applied: it resets the start row, delimiter,
        // quote, header, multi-line and column count, and would wipe them.
        cbbEncodingChange();
        // Apply changes the control with FUpdating set, so a spin box's signal does not run the
        // handler too early. The inner block ends the guard before Handler runs, which would
        // otherwise return without doing anything. Handler thus runs exactly once, even when the
        // value did not change.
        auto Set = [this](auto&& Apply, auto&& Handler) {
            {
                TUpdating Guard(FUpdating);
                Apply();
            }
            Handler();
        };
        // Rows count from 1, so a stored 0 becomes 1.
        Set([&] { edtStartRow->setValue(std::max(FOptions->GetStartRow(), 1)); },
            [&] { edtStartRowChange(); });
        Set(
            [&] {
                cbbDelimiter->setCurrentText(
                    QString::fromStdString(DelimiterToName(FOptions->GetDelimiter())));
            },
            [&] { cbbDelimiterChange(); });
        Set(
            [&] {
                const char Quote = FOptions->GetQuotedBy();
                cbbQuote->setCurrentText(Quote ? QString(QChar(Quote)) : QString());
            },
            [&] { cbbQuoteChange(); });
        Set([&] { chkHeader->setChecked(FOptions->HasHeader()); }, [&] { chkHeaderChange(); });
        Set([&] { chkMultiLine->setChecked(FOptions->GetMultiLine()); },
            [&] { chkMultiLineChange(); });
        // The column count goes last because each handler before it runs DetectSettings, which may
        // write a detected count into this box.
        Set([&] { edtFieldCount->setValue(FOptions->GetColumnCount()); },
            [&] { edtFieldCountChange(); });
        // From here on a newly picked file starts with the task's delimiter instead of the one the
        // page opened with.
        FDefaultDelimiter = cbbDelimiter->currentText().toStdString();
    }
    ShowFileHead();
    DetectSettings();
    ShowPreview();
}

// AskDataFile sets the name under the guard, so the change handler is called here by hand, and
// only when a file was chosen.
void TOpenTxtDlg::btnDataFileClick() {
    TFileQuestion Question;
    Question.Caption = "Open a File";
    Question.Filter = FFilter;
    Question.DefaultExt = FDefaultExt;
    Question.InitialFolder = FLastFolder;
    if (AskDataFile(*edtDataFile, Question, FUpdating))
        edtDataFileChange();
}

// The old settings are reset before SelectEncoding, because detection starts from what the
// controls show. For an empty or missing name nothing is reset and the previous preview stays. The
// folder is remembered last, so not when showing the file raises an error.
void TOpenTxtDlg::edtDataFileChange() {
    if (FUpdating)
        return;
    const std::string File = FileName();
    // A mistyped name is the user's to mend: a message, as the other source pages give.
    if (File.empty() || !DataFileIsThere(File, "File: "))
        return;
    ResetForNewFile();
    SelectEncoding(DetectFileEncoding(File));
    FLastFolder = RememberDataFileFolder(File);
}

// The first encoding entry only holds the place until SelectEncoding puts in the detected one.
void TOpenTxtDlg::ResetForNewFile() {
    {
        TUpdating Guard(FUpdating);
        cbbEncoding->setCurrentIndex(0);
    }
    ResetParseOptions();
}

// One guard covers all the changes: otherwise a spin box's signal would start detection and
// preview with some controls reset and others still old. The encoding is left alone, as
// cbbEncodingChange calls this after the user has chosen one.
void TOpenTxtDlg::ResetParseOptions() {
    TUpdating Guard(FUpdating);
    edtStartRow->setValue(1);
    chkHeader->setChecked(false);
    chkMultiLine->setChecked(false);
    edtFieldCount->setEnabled(false);
    cbbDelimiter->setCurrentText(QString::fromStdString(FDefaultDelimiter));
    cbbQuote->setCurrentIndex(0);
    edtFieldCount->setValue(0);
}

// The order matters: ShowFileHead reads the text in the new encoding and sets the limit of the
// start row, DetectSettings writes its findings into the controls, and ShowPreview reads those
// controls. Name has to match an entry's text; findText otherwise gives -1, which selects none.
void TOpenTxtDlg::SelectEncoding(const std::string& Name) {
    {
        TUpdating Guard(FUpdating);
        cbbEncoding->setCurrentIndex(cbbEncoding->findText(QString::fromStdString(Name)));
    }
    ShowFileHead();
    DetectSettings();
    ShowPreview();
}

// Settings found under another encoding may not fit the newly decoded text, so detection starts
// over from the defaults.
void TOpenTxtDlg::cbbEncodingChange() {
    if (FUpdating)
        return;
    ResetParseOptions();
    SelectEncoding(cbbEncoding->currentText().toStdString());
}

// The shared handler of the start row, delimiter, quote, column count and header; its FUpdating
// test guards them all. The file's head is not read again, since neither file nor encoding
// changed.
void TOpenTxtDlg::edtStartRowChange() {
    if (FUpdating)
        return;
    DetectSettings();
    ShowPreview();
}

void TOpenTxtDlg::cbbDelimiterChange() {
    edtStartRowChange();
}

void TOpenTxtDlg::cbbQuoteChange() {
    edtStartRowChange();
}

void TOpenTxtDlg::edtFieldCountChange() {
    edtStartRowChange();
}

void TOpenTxtDlg::chkHeaderChange() {
    edtStartRowChange();
}

void TOpenTxtDlg::chkMultiLineChange() {
    if (FUpdating)
        return;
    DetectSettings();
    ShowPreview();
    // Set after detection, which may itself have switched the check box, so the count box follows
    // the final state and not the click.
    edtFieldCount->setEnabled(chkMultiLine->isChecked());
}

// The old text is cleared first, so a missing file leaves an empty box and a start row limited to
// 1.
void TOpenTxtDlg::ShowFileHead() {
    memFileData->clear();
    const std::string File = FileName();
    if (!File.empty() && FileExists(File)) {
        TBusyCursor Busy;
        std::vector<std::string> Lines;
        ReadFirstLines(File, 10, Lines, cbbEncoding->currentText().toStdString());
        std::string Text;
        for (const std::string& Line : Lines)
            Text += Line + "\n";
        // The last line break goes so that the document has one block per line: three lines joined
        // as "a\nb\nc" make 3 blocks, while a break at the end would make 4 and allow a start row
        // too many.
        if (!Text.empty())
            Text.pop_back();
        memFileData->setPlainText(QString::fromStdString(Text));
    }
    memFileData->moveCursor(QTextCursor::Start);
    // Lowering the maximum can pull the start row down with it and so fire valueChanged; the guard
    // keeps that from starting a detection in the middle of this step.
    TUpdating Guard(FUpdating);
    edtStartRow->setMaximum(std::max(
        memFileData->document()->isEmpty() ? 1 : memFileData->document()->blockCount(), 1));
}

// Detection, preview and saving all take their settings from here, so the three work from the same
// reading of the controls. A new setting belongs here as well as in ShowPreview and SavePage.
TTxtParseParams TOpenTxtDlg::ControlParams() const {
    TTxtParseParams Params;
    Params.FileName = FileName();
    Params.Encoding = cbbEncoding->currentText().toStdString();
    Params.StartRow = edtStartRow->value();
    Params.MultiLine = chkMultiLine->isChecked();
    Params.Header = chkHeader->isChecked();
    Params.Delimiter = DelimiterFromName(cbbDelimiter->currentText().toStdString());
    Params.Quote = QuoteCharFromText(cbbQuote->currentText().toStdString());
    Params.ColumnCount = edtFieldCount->value();
    return Params;
}

// Parses with the controls' settings as the starting point and writes the findings back into the
// same controls. When the parser cannot decide about the header, the user's yes leads to a second
// parse, whose findings then count.
void TOpenTxtDlg::DetectSettings() {
    const TTxtParseParams Params = ControlParams();
    {
        TBusyCursor Busy;
        FParser->Parse(Params);
    }
    // The guess cannot tell names from a first record of texts: the user says, once a file.
    const std::string Asked =
        Params.FileName + '\n' + Params.Encoding + '\n' + std::to_string(Params.StartRow);
    // The question is tied to file, encoding and start row: another delimiter does not bring it up
    // again, another start row does. It is noted before the user answers, so a no is remembered
    // too. Only the latest combination is kept, so returning to an earlier one asks again.
    if (FParser->GetHeaderUndecided() && Asked != FHeaderAskedFor) {
        FHeaderAskedFor = Asked;
        const TYesNoAnswer Answer =
            GetPrompt().AskYesNo("Header",
                                 "Is the first line of \"" + Params.FileName +
                                     "\" the column names?\n\n" + FParser->GetFirstLine(),
                                 false);
        if (Answer == TYesNoAnswer::Yes) {
            // The second parse starts from what the first one found, with only the header forced
            // on. A count that was not detected leaves the one from the controls in place.
            TTxtParseParams Named = Params;
            Named.Header = true;
            Named.Delimiter = FParser->GetDetectedDelimiter();
            Named.Quote = FParser->GetDetectedQuote();
            Named.MultiLine = FParser->GetDetectedMultiLine();
            if (FParser->GetDetectedColumnCount() > 0)
                Named.ColumnCount = FParser->GetDetectedColumnCount();
            TBusyCursor Busy;
            FParser->Parse(Named);
        }
    }
    // Without the guard, writing the column count would fire valueChanged and come back into this
    // method through edtFieldCountChange.
    TUpdating Guard(FUpdating);
    chkHeader->setChecked(FParser->GetDetectedHeader());
    chkMultiLine->setChecked(FParser->GetDetectedMultiLine());
    edtFieldCount->setEnabled(chkMultiLine->isChecked());
    cbbDelimiter->setCurrentText(
        QString::fromStdString(DelimiterToName(FParser->GetDetectedDelimiter())));
    const char Quote = FParser->GetDetectedQuote();
    cbbQuote->setCurrentText(Quote ? QString(QChar(Quote)) : QString());
    // A count of 0 means none was found; the box then keeps its value.
    if (FParser->GetDetectedColumnCount() > 0)
        edtFieldCount->setValue(FParser->GetDetectedColumnCount());
}

// Does nothing until LoadPage has set FReader, or while the file name is blank. All settings are
// put on the reader before Open, which starts the reading.
void TOpenTxtDlg::ShowPreview() {
    const std::string File = FileName();
    if (QString::fromStdString(File).trimmed().isEmpty() || !FReader)
        return;
    // The session's own reader, so the run reads what the preview showed.
    const TTxtParseParams Params = ControlParams();
    FReader->SetFileName(File);
    FReader->SetEncodingName(Params.Encoding);
    FReader->SetStartRow(Params.StartRow);
    FReader->SetDelimiter(Params.Delimiter);
    FReader->SetQuoteChar(Params.Quote);
    FReader->SetHasHeader(Params.Header);
    FReader->SetMultiLine(Params.MultiLine);
    FReader->SetColumnCount(Params.ColumnCount);
    TBusyCursor Busy;
    FReader->Open();
    // Declared after Open, so Close runs only for a reader that did open, and also when filling
    // the grid raises an error. The session's reader is thus not left open by the preview.
    struct TCloseReader {
        TTxtReader* Reader;
        ~TCloseReader() { Reader->Close(); }
    } Closer{FReader};
    lblFileSize->setText(QString::fromStdString("File Size: " + GetFileSizeText(File)));
    FillGridFromReader(*grdSheet, *FReader, 10);
}

bool TOpenTxtDlg::CheckInput() {
    return CheckDataFileInput(*edtDataFile, "File: ");
}

// Needs a LoadPage that succeeded, as FOptions is used without a test. The encoding is not stored
// straight from the box: KeptEncodingSetting also gets the name the task had stored, which
// LoadPage fills in only for FromSession.
void TOpenTxtDlg::SavePage() {
    const TTxtParseParams Params = ControlParams();
    FOptions->SetFileName(Params.FileName);
    FOptions->SetEncodingName(
        KeptEncodingSetting(FStoredEncoding, Params.Encoding, Params.FileName));
    FOptions->SetStartRow(static_cast<int32_t>(Params.StartRow));
    FOptions->SetDelimiter(Params.Delimiter);
    FOptions->SetQuotedBy(Params.Quote);
    FOptions->SetHeader(Params.Header);
    FOptions->SetMultiLine(Params.MultiLine);
    FOptions->SetColumnCount(Params.ColumnCount);
    // Runs last, once all settings of the page are in the options.
    FOptions->AfterLoad();
}
