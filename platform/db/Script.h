// Scripts: a text of several statements run in turn, with per-statement results and error handling.
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Params.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Query;

/// What a run does with a client command of a script (a line of the script tool's own, not SQL).
enum class ClientCommandUse {
    /// Changes nothing in the data (a display setting, a prompt, a spool file): passed over.
    PassedOver,
    /// Carried out by the run itself (EXIT ends the script).
    Run,
    /// Would change which statements run or what they do (another script, another logon, a
    /// program, substituted values, an error rule): a script holding it is refused.
    Refused,
};

/// One client command, as written at the start of a statement: its whole word or any start of it
/// at least Shortest characters long ("HO", "HOS" and "HOST" are HOST).
struct ClientCommandWord {
    /// Upper case, whole: "@", "@@", "SET", "EXIT", "EXECUTE".
    const char* Word;
    /// The length of its shortest abbreviation; the word's own length where it has none.
    size_t Shortest;
    ClientCommandUse Use;
    /// Why a refused command is refused, or what a carried-out one does.
    const char* Why;
};

/// The word, for test output.
inline void PrintTo(const ClientCommandWord& Command, std::ostream* Out) {
    *Out << Command.Word;
}

/// Every client command the splitter knows. SET is a client command unless SQL's SET
/// TRANSACTION, SET ROLE or SET CONSTRAINT(S).
const std::vector<ClientCommandWord>& ClientCommandWords();

/// The client command Word (upper case) spells, whole or abbreviated; null for none.
const ClientCommandWord* FindClientCommand(std::string_view Word);

/// One statement of a script.
struct ScriptStatement {
    /// The statement without its terminator.
    std::string Text;
    /// Byte offset of the statement in the script and its 1-based line.
    size_t Offset = 0;
    int Line = 1;
    /// A client command of SQL*Plus scripts (DEFINE, SET ECHO, PROMPT, REM, SPOOL, EXIT...): not
    /// sent.
    bool ClientCommand = false;
    /// For a client command: its entry of ClientCommandWords.
    const ClientCommandWord* Command = nullptr;
    /// For SQL: ended by the script's end, with no ";" (or "/" line, for a PL/SQL block) of its
    /// own.
    bool Unterminated = false;
    /// For SQL that is no PL/SQL block: the first line inside it that a script tool reads as its
    /// own command ("@child.sql", "!ls", "exit" alone), a ";" missing before it; 0 for none.
    int CommandLineInside = 0;
    /// That line's command, from ClientCommandWords.
    const ClientCommandWord* CommandInside = nullptr;
};

/// What a split cost, counted as it goes (for checks that it stays linear in the text).
struct ScriptSplitWork {
    /// Bytes looked at: by the tokenizer (once each, again only for a client command's own line),
    /// by line counting and by the test of "/" lines.
    uint64_t BytesScanned = 0;
    /// Lines of the text.
    int64_t Lines = 0;
};

/// How to split.
struct ScriptSplitOptions {
    /// Gives the split up with EStopRequested (naming the line reached) once the process was asked
    /// to stop; checked every 64 KiB.
    bool SeeStop = false;
    /// Called every 64 KiB with the byte reached, before the stop is looked at.
    std::function<void(size_t)> Progress;
    /// Filled when given.
    ScriptSplitWork* Work = nullptr;
    /// Called with the line of each "/" line that ends no statement but follows one (a ";" ended
    /// it already): a script tool runs the statement again there.
    std::function<void(int)> RepeatLine;
    /// Refuses the whole script with EScriptUnclosed when a comment, literal or quoted name runs
    /// to its end without its close: what follows it would not run, and no statement may run
    /// before that is known. Without it the rest of the text is that token.
    bool RefuseUnclosed = false;
};

/// A script refused by its split: a comment, literal or quoted name never closed. The message
/// names the line it begins on.
class EScriptUnclosed : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// Splits a script into statements: ";" ends a statement, and so does a line holding only "/";
/// a PL/SQL block (BEGIN, DECLARE, CREATE PROCEDURE...) ends only at such a "/" line or the end.
/// Terminators inside literals, quoted names and comments don't count. SQL*Plus commands take their
/// line, whatever it holds. Empty statements are left out. One pass: time and memory grow with the
/// text, not faster.
std::vector<ScriptStatement> SplitSqlScript(std::string_view Text,
                                            const ScriptSplitOptions& Options = {});

/// Splits as SplitSqlScript does, handing each statement to Take as it is found instead of keeping
/// them: memory stays that of one statement, whatever the script holds. Take answers false to end
/// the split there.
void ForEachScriptStatement(std::string_view Text, const ScriptSplitOptions& Options,
                            const std::function<bool(ScriptStatement&)>& Take);

/// The message of statement StatementIndex of Statements that failed with Error: its number
/// among the statements sent (client commands are not), its line (FirstLine being the line of
/// the text's first), its text (up to 200 bytes, on one line), the statements that ran before it
/// (and, when Committed, that they are committed) and those not run. Just Error for an index
/// outside the list.
std::string ScriptFailureText(const std::string& Error,
                              const std::vector<ScriptStatement>& Statements, int StatementIndex,
                              int FirstLine, bool Committed);

/// The same for a statement of Text (its first 200 bytes shown) at Line, Number of Total among
/// the statements sent.
std::string ScriptFailureText(const std::string& Error, std::string_view Text, int Line, int Number,
                              int Total, bool Committed);

/// The statement's kind when it ends, marks or changes the transaction it runs in: "COMMIT",
/// "ROLLBACK", "SAVEPOINT", "SET TRANSACTION", "SET CONSTRAINTS", "LOCK TABLE" or "SET AUTOCOMMIT"
/// (its words in any case, past the comments that lead it); empty for any other statement. A run
/// that commits each statement as it runs refuses these: they would change nothing.
std::string TransactionControlKind(std::string_view Statement);

/// How a script tool replaces substitution variables ("&name", "&&name") before it sends a
/// statement, as its SET DEFINE and SET SCAN lines leave it. (An escape character set with SET
/// ESCAPE is taken off by the tool, so an escaped variable is stored otherwise too.)
struct SubstitutionSettings {
    /// The character that begins a variable; 0 while substitution is off (SET DEFINE OFF).
    char Prefix = '&';
};

/// Applies the client command line SetLine ("SET DEFINE OFF", "set def ^", "SET SCAN ON") to
/// Settings; false, Settings as they were, for a line that sets something else. DEFINE takes ON,
/// OFF or one character other than a letter, digit or blank; SCAN takes ON or OFF. Any other value
/// a script tool refuses, keeping the prefix it had: Settings are kept and Refusal, when given,
/// says why (empty otherwise).
bool ApplySubstitutionSetting(std::string_view SetLine, SubstitutionSettings& Settings,
                              std::string* Refusal = nullptr);

/// A substitution variable of a statement, as a script tool would replace it.
struct SubstitutionReference {
    /// Byte offset of its prefix in the statement.
    size_t Offset = 0;
    /// As written: "&name" or "&&name".
    std::string Written;
};

/// Every substitution variable of Statement (a prefix followed by a letter, digit or "_") under
/// Settings, outside comments: in literals and quoted names too, where the script tool replaces
/// them as well. None while substitution is off.
std::vector<SubstitutionReference> SubstitutionReferences(std::string_view Statement,
                                                          const SubstitutionSettings& Settings);

/// What happened to one statement, for the after-execute hook.
struct ScriptStatementResult {
    const ScriptStatement* Statement = nullptr;
    /// Position among the script's statements (0-based, client commands included).
    int Index = 0;
    int64_t RowsAffected = 0;
    /// The statement returned rows and left them open in the data set.
    bool DataSetOpen = false;
};

/// What the error hook asks the script to do.
enum class ScriptErrorAction {
    /// Raise the error from Execute (the default without a hook).
    Fail,
    /// Stop quietly: Execute returns; the statements before stay executed.
    Abort,
    /// Go on with the next statement.
    Continue,
};

/// Runs a script's statements in turn on a connection. Parameters (":name") of every statement are
/// the script's; a statement binds the ones it names. A statement that returns rows opens them in
/// the data set (when one is set; the last such statement's rows stay open); without a data set its
/// rows are discarded.
class Script : private ConnectionClient {
public:
    explicit Script(Connection* Conn = nullptr);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    void SetConnection(Connection* Conn);
    Connection* GetConnection() const { return Conn_; }
    void SetSQL(std::string_view Text);
    const std::string& SQL() const { return Text_; }
    Params& GetParams() { return Params_; }
    /// The query that receives row-returning statements; not owned.
    void SetDataSet(Query* Target) { DataSet_ = Target; }
    Query* DataSet() const { return DataSet_; }

    /// Called after each statement that ran (not after client commands or failures).
    std::function<void(const ScriptStatementResult&)> AfterExecute;
    /// Called when a statement fails; the error carries the statement (Statement, StatementIndex).
    std::function<ScriptErrorAction(const EDatabaseError&)> OnError;
    /// Called before each statement that is sent, with its index; false stops the script there
    /// (the run returns, the statements before stay executed).
    std::function<bool(const ScriptStatement&, int)> BeforeStatement;

    /// Runs every statement. Throws the failing statement's EDatabaseError (its Statement and
    /// StatementIndex filled) unless the error hook answers Abort or Continue.
    void Execute();
    /// Runs Statements, the script's text already split, as Execute does.
    void ExecuteStatements(const std::vector<ScriptStatement>& Statements);
    /// Runs one statement, Index its place in the script (for the hooks and the error), as
    /// ExecuteStatements runs each; a client command is passed over. False when the script ends
    /// there: BeforeStatement said so, or the error hook answered Abort.
    bool ExecuteStatement(const ScriptStatement& Statement, int Index);
    /// Rows affected by all statements of the last Execute.
    int64_t RowsAffected() const { return RowsAffected_; }

private:
    void ConnectionClosing() override {}
    void ConnectionDestroyed() override { Conn_ = nullptr; }
    void CopyParams(Query& Target);
    Query& Work();

    Connection* Conn_ = nullptr;
    std::string Text_;
    Params Params_;
    Query* DataSet_ = nullptr;
    int64_t RowsAffected_ = 0;
    /// Runs the statements that return no rows into the data set.
    std::unique_ptr<Query> Work_;
};

} // namespace db
