// An SQL page of the main window's page area: the SQL editor, a Run that opens the text as a query
// into the result grid or executes it as a script, a message panel, substitution variables and
// prompted parameters, .sql files, and the cell viewers of the grid.
//
// A run goes to a worker thread (TSqlRunner), so the window keeps answering while the server works
// and the Stop button can cancel the statement. Everything else runs on the window's thread.
#pragma once

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QElapsedTimer;
class QModelIndex;
class QPlainTextEdit;
class QStackedWidget;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class TBlobEditor;
class TDBObjectFactory;
class TDateEditor;
class TSqlCodeEditor;
class TSqlResultModel;
class TSqlRunner;
class TStringEditor;

namespace db {
class Query;
class Script;
struct ScriptStatement;
} // namespace db

/// The recent SQL files: sql_file_list.txt in the product folder, at most 10 per extension.
class TSqlMruList {
public:
    /// Puts the file first (once). Throws EInOutError when the list cannot be written.
    void Add(const std::string& FileName);
    static std::string ListFileName();
};

/// The table whose rows the query reads, when the rows can be written back: a SELECT of "*" or of
/// plain column names from one table (optionally with WHERE and ORDER BY); empty otherwise.
std::string UpdateTableOf(const std::string& Sql);

/// One SQL page, owned by its tab (objectName "SqlForm").
class TSqlForm : public QWidget {
    Q_OBJECT
public:
    explicit TSqlForm(QWidget* Parent = nullptr);
    /// Stops a running statement and waits for it, so that nothing runs on a page that is gone.
    ~TSqlForm() override;

    /// The side the page runs its SQL on (not owned).
    void SetDBObjectFactory(TDBObjectFactory* Factory);
    TDBObjectFactory* GetDBObjectFactory() const { return FFactory; }
    /// Puts the file's text into the editor, decoded in its encoding: the one its byte-order mark
    /// gives, else UTF-8; a file that is not valid in it asks which encoding it is written in.
    /// Save writes the text back in that encoding, with the file's line breaks. False when the
    /// user called the question off (the editor is unchanged); raises EInOutError naming the file
    /// when it cannot be read or is not valid in the chosen encoding.
    bool LoadFromFile(const std::string& FileName);
    /// The encoding Save writes (the display name of the encoding list).
    const std::string& GetFileEncoding() const { return FFileEncoding; }
    /// Takes the encoding and line breaks of the file the other page loaded.
    void TakeFileFormat(const TSqlForm& Other);
    void SetSql(const std::string& Sql);
    std::string GetSql() const;
    /// Whether the editor holds text changed since the page was opened, loaded or saved.
    bool IsSqlChanged() const;
    /// Whether the grid holds a new row not written yet; a cell editor still open hands its text
    /// over first.
    bool HoldsNewRow();
    /// Writes the new row; false when it was refused (the reason was shown and the row stays).
    bool PostNewRow() { return PostRow(); }
    /// Asks for the file and writes the editor's text to it in the page's encoding; true when it
    /// was saved. Text that the encoding cannot hold is saved as UTF-8 only when the user says so.
    bool SaveSql();
    /// The caption of the page's tab (the window title without a tab).
    std::string GetCaption() const;
    /// The text a run takes: the editor's selection when there is one, else all of it.
    std::string GetSqlText() const;
    /// Runs the editor's SQL (actRunSqlExecute).
    void RunQuery();

    // --- Handlers ---
    /// Starts a run; it ends in the message panel, or the grid with the first page of rows.
    void actRunSqlExecute();
    void actClearExecute();
    /// Asks the server to stop the running statement.
    void actPauseExecute();
    void tbLoadClick();
    void tbSaveClick();
    void Font1Click();
    /// Opens the viewer of the grid's current cell that suits its field: text for long texts
    /// (and any number, string or text field), date for dates, hexadecimal and picture for
    /// binary values.
    void mniEditCellClick();
    /// Copies the whole values of the selected cells (the current cell when none or one is
    /// selected), not their shown text: one cell as it is (binary values as hexadecimal text),
    /// several as tab-separated lines. A binary value over CopyBinaryLimit bytes is refused in the
    /// status bar. The grid's copy keys do the same.
    void mniCopyClick();
    static constexpr size_t CopyBinaryLimit = 16 * 1024 * 1024;
    /// The clipboard's whole text into the current cell, when the cell can be edited; else the
    /// status says why nothing was pasted. The grid's paste keys do the same.
    void mniPasteClick();
    /// A long-text cell opens the text viewer, a bytes cell its hexadecimal text, a binary large
    /// object the hexadecimal and picture viewer; other cells nothing.
    void SqlGridCellClick(const QModelIndex& Index);

    /// The grid's data navigator: the buttons of dbnvgr1.
    enum class TNavigateButton {
        First,
        Prior,
        Next,
        Last,
        Insert,
        Delete,
        Edit,
        Post,
        Cancel,
        Refresh
    };
    /// What the button does over the result: moves the current row (a new row is posted first;
    /// Next and Last read further rows as needed), puts a new row before the current one, deletes
    /// the current row after "Delete record?", starts editing the current cell, writes the cell
    /// being edited and the new row, drops them, or runs the query again.
    void dbnvgr1Click(TNavigateButton Button);
    QToolButton* NavigatorButton(TNavigateButton Button) const;

    // --- State, for the page manager and tests ---
    bool IsRunning() const;
    /// Lets window events run until the current run has ended.
    void WaitForRun();
    std::string GetInfoText() const;
    std::string GetStatusText() const;
    bool IsGridShown() const;
    /// Whether the message panel's text is red (an error).
    bool IsInfoRed() const;
    TSqlResultModel& GetResultModel() const { return *ResultModel; }
    TStringEditor& GetStringEditor() const { return *StringEditor; }
    TDateEditor& GetDateEditor() const { return *DateEditor; }
    TBlobEditor& GetBlobEditor() const { return *BlobEditor; }

    double Elapsed = 0;
    int64_t Affected = 0;

    QToolBar* ToolBar2;
    QToolButton* tbLoad;
    QToolButton* tbSave;
    QToolButton* tbClear;
    QToolButton* tbRun;
    QToolButton* tbBreak;
    QAction* actRunSql;
    QAction* actClear;
    QAction* actPause;
    TSqlCodeEditor* edtSql;
    /// The editor, under the name older code uses.
    QPlainTextEdit* SqlEdit;
    QStackedWidget* pnlArea;
    QWidget* pnlGrid;
    QToolBar* ToolBar1;
    QWidget* dbnvgr1;
    QTableView* SqlGrid;
    QWidget* pnlInfo;
    QPlainTextEdit* memInfo;
    QStatusBar* SqlStatusBar;
    TSqlResultModel* ResultModel;

signals:
    /// A run has ended (grid or message panel filled).
    void RunFinished();

private:
    void BuildControls();
    /// Steps of a run before the worker takes it: the text, its variables and parameters. A
    /// parameter question called off ends the run with nothing sent.
    void RunSql();
    /// Ends a run that sent nothing, with the reason in the message panel.
    void EndRunUnsent(const std::string& Reason);
    /// The message of a script statement that failed: which statement, at which line, what ran
    /// before it (and whether that is committed) and what was left.
    std::string ScriptFailureText(const std::string& Error, int StatementIndex,
                                  bool Committed) const;
    /// The worker's job that opens the query (a record-count failure is told apart).
    std::function<void()> OpenQueryJob();
    /// Hands the job to the worker; the run ends in RunEnded.
    void StartJob(std::function<void()> Job, bool IsQuery);
    void RunEnded(std::exception_ptr Error, bool IsQuery);
    void ShowGrid();
    void ShowInfo();
    void AddInfo(const std::string& Line);
    void SetInfoRed(bool Red);
    void SetStatusText(const std::string& Text);
    /// Whether the error comes from counting the rows before opening (the count is then left off).
    bool IsRecCountError(const std::string& Message) const;
    void SetRunning(bool Running);
    /// Writes the grid's edited row at once; failed rows are reported and put back.
    void ApplyGridUpdates();
    /// Tells that the grid's changes were saved, and each value the database stored otherwise
    /// than typed.
    void ReportSaved();
    /// The viewers at the grid's current row for the field.
    void EditWithStringEditor(int Column);
    void EditWithDateEditor(int Column);
    void EditWithBlobEditor(int Column);
    void ShowBytesAsHex(int Row, int Column);
    void BuildNavigator();
    /// Enables the navigator's buttons for the current row and the result.
    void UpdateNavigator();
    /// Makes the row current (keeping the column) and shows it.
    void MoveToRow(int Row);
    /// Writes the cell being edited, then the new row; false when the new row was refused.
    bool PostRow();
    /// Closes the cell editor without writing it and drops the new row and unwritten edits.
    void CancelRow();
    void DeleteCurrentRow();
    /// Opens the last query again with its parameters.
    void RefreshQuery();

    TDBObjectFactory* FFactory = nullptr;
    std::unique_ptr<db::Query> qrySql;
    std::unique_ptr<db::Script> scrSql;
    TSqlRunner* Runner;
    std::unique_ptr<QElapsedTimer> FStarted;
    std::atomic<int64_t> FAffected{0};
    std::unique_ptr<TStringEditor> StringEditor;
    std::unique_ptr<TDateEditor> DateEditor;
    std::unique_ptr<TBlobEditor> BlobEditor;
    TSqlMruList SqlMruList;
    std::string FQueryText;
    /// The cell made current again once the running refresh has read the rows.
    std::optional<std::pair<int, int>> FKeepCell;
    /// The statements of the script that runs, and the editor line its text starts at.
    std::vector<db::ScriptStatement> FStatements;
    int FFirstLine = 1;
    /// A statement of the running script failed.
    bool FScriptFailed = false;
    /// The encoding and line breaks of the loaded file, kept for Save.
    std::string FFileEncoding = "UTF-8";
    bool FCrLf = false;
    /// The end of a typed line: CR LF when the loaded file's first line had one.
    QString LineEnd() const;
    bool FByteOrderMark = false;
    QToolButton* FNavigator[10] = {};
};
