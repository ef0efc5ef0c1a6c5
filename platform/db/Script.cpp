// Script splitting and execution.
#include "platform/db/Script.h"

#include "platform/db/OracleSql.h"
#include "platform/db/OracleSqlInternal.h"
#include "platform/db/Query.h"

#include "platform/base/StopRequest.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <unordered_map>

namespace db {

namespace {

bool IsSignificant(const SqlToken& Item) {
    return Item.Kind != SqlTokenKind::Space && Item.Kind != SqlTokenKind::Comment;
}

constexpr auto PassedOver = ClientCommandUse::PassedOver;
constexpr auto Refused = ClientCommandUse::Refused;

// These reasons are shared by several commands of the table below. Each is a clause that begins
// with "it", so that it can follow the command's name in a message.
const char* const OtherScript = "it runs another script file, which this program does not do: put "
                                "that script's statements into this one";
const char* const Buffer = "it edits or runs the script tool's statement buffer, which this "
                           "program does not keep";
const char* const Substitution =
    "it sets a substitution variable in a way this program does not carry out";
const char* const Program = "it runs a program of the computer, which this program does not do";
const char* const Logon =
    "it logs on or off, and a script runs whole on the one logon it was started with";
const char* const Server = "it manages the database server, which this program does not do";

} // namespace

// A row holds the whole word, the length of its shortest abbreviation, what is done with the
// command, and a text about it. Words are in upper case. No two rows may share a spelling, for
// FindClientCommand keeps the first one it meets: STARTUP needs all 7 letters, so START stays the
// command of its own row. The table is static because pointers to its rows are handed out.
const std::vector<ClientCommandWord>& ClientCommandWords() {
    static const std::vector<ClientCommandWord> Words = {
        {"@", 1, Refused, OtherScript},
        {"@@", 2, Refused, OtherScript},
        {"START", 3, Refused, OtherScript},
        {"EXIT", 4, ClientCommandUse::Run,
         "ends the script: the statements after it are not run; EXIT with anything but SUCCESS or "
         "COMMIT is refused"},
        {"QUIT", 4, ClientCommandUse::Run, "ends the script, as EXIT does"},
        {"WHENEVER", 8, Refused,
         "it sets what happens after an error, and this program always stops the script at the "
         "first failing statement"},
        {"CONNECT", 4, Refused, Logon},
        {"DISCONNECT", 4, Refused, Logon},
        {"PASSWORD", 5, Refused, "it changes a password, which this program does not do"},
        {"HOST", 2, Refused, Program},
        {"!", 1, Refused, Program},
        {"$", 1, Refused, Program},
        {"EXECUTE", 4, Refused,
         "it runs a procedure call: write it as BEGIN ... END; with a / line"},
        {"DEFINE", 3, Refused, Substitution},
        {"UNDEFINE", 5, Refused, Substitution},
        {"ACCEPT", 3, Refused, Substitution},
        {"VARIABLE", 3, Refused,
         "it declares a bind variable, and this program does not keep bind variables between "
         "statements"},
        {"COPY", 4, Refused, "it copies rows between databases, which this program does not do"},
        {"RUN", 1, Refused, Buffer},
        {"APPEND", 1, Refused, Buffer},
        {"CHANGE", 1, Refused, Buffer},
        {"DEL", 3, Refused, Buffer},
        {"INPUT", 1, Refused, Buffer},
        {"EDIT", 2, Refused, Buffer},
        {"GET", 3, Refused, Buffer},
        {"SAVE", 3, Refused, Buffer},
        {"STORE", 5, Refused, Buffer},
        {"STARTUP", 7, Refused, Server},
        {"SHUTDOWN", 8, Refused, Server},
        {"RECOVER", 7, Refused, Server},
        {"ARCHIVE", 7, Refused, Server},
        {"SET", 3, PassedOver, "a setting of the script tool's display or session"},
        {"PROMPT", 3, PassedOver, "a text shown"},
        {"REMARK", 3, PassedOver, "a remark"},
        {"SPOOL", 3, PassedOver, "a file of what the script tool shows"},
        {"SHOW", 3, PassedOver, "a setting shown"},
        {"DESCRIBE", 4, PassedOver, "a table's columns shown"},
        {"PAUSE", 3, PassedOver, "a wait for the Enter key"},
        {"PRINT", 3, PassedOver, "a variable shown"},
        {"LIST", 1, PassedOver, "the statement buffer shown"},
        {"COLUMN", 3, PassedOver, "a display format"},
        {"ATTRIBUTE", 4, PassedOver, "a display format"},
        {"TTITLE", 3, PassedOver, "a report title"},
        {"BTITLE", 3, PassedOver, "a report title"},
        {"REPHEADER", 4, PassedOver, "a report title"},
        {"REPFOOTER", 4, PassedOver, "a report title"},
        {"BREAK", 3, PassedOver, "a report layout"},
        {"COMPUTE", 4, PassedOver, "a report total"},
        {"CLEAR", 2, PassedOver, "display settings cleared"},
        {"TIMING", 4, PassedOver, "a timer shown"},
        {"HELP", 4, PassedOver, "help shown"},
        {"HISTORY", 4, PassedOver, "the command history shown"},
        {"XQUERY", 6, PassedOver, "a query shown, changing nothing"},
    };
    return Words;
}

// Looked up at the start of every statement: by hash, not along the table. Every spelling from
// the shortest abbreviation to the whole word is a key of its own.
const ClientCommandWord* FindClientCommand(std::string_view Word) {
    // Built at the first call and kept. The keys are views of the table's words, which live as
    // long as the program.
    static const std::unordered_map<std::string_view, const ClientCommandWord*> Index = [] {
        std::unordered_map<std::string_view, const ClientCommandWord*> Words;
        for (const ClientCommandWord& Entry : ClientCommandWords()) {
            const std::string_view Whole = Entry.Word;
            // EXECUTE with a shortest length of 4 gives the keys EXEC, EXECU, EXECUT and EXECUTE,
            // so EXE finds nothing. The min keeps a length beyond the word from skipping the word
            // altogether.
            for (size_t Length = std::min(Entry.Shortest, Whole.size()); Length <= Whole.size();
                 ++Length)
                Words.emplace(Whole.substr(0, Length), &Entry);
        }
        return Words;
    }();
    // The match is exact, so Word must be in upper case like the keys.
    const auto Found = Index.find(Word);
    return Found == Index.end() ? nullptr : Found->second;
}

namespace {

// How far the lexer moves between two looks at the stop signal: often enough to end a long split
// soon, seldom enough to cost little.
constexpr size_t StopCheckBytes = 64 * 1024;

// One pass over a script: the tokens are read one at a time, with a few looked at ahead, and
// every count (lines, "/" lines) goes on from where it stood.
class Splitter {
public:
    // The text and the options are referred to, not copied, so both must outlive the Splitter.
    Splitter(std::string_view Text, const ScriptSplitOptions& Options)
        : Text_(Text), Options_(Options), Lexer_(Text, /*Strict=*/false) {}

    // Hands the statements to Take in script order, one as soon as it is complete. When Take
    // returns false the pass ends there, and Work->Lines is not filled in.
    void Run(const std::function<bool(ScriptStatement&)>& Take) {
        while (const SqlToken* Head = Peek(0)) {
            if (IsSlashLine(*Head)) {
                // A script tool runs the statement it last read again at a "/" of its own.
                if (SqlTaken_ > 0 && Options_.RepeatLine)
                    Options_.RepeatLine(LineAt(Head->Offset));
                Pop();
                continue;
            }
            // Blanks, comments and stray semicolons between statements begin nothing.
            if (!IsSignificant(*Head) || IsSymbol(*Head, ";")) {
                Pop();
                continue;
            }
            ScriptStatement Statement;
            // Taken now because Head points into Ahead_ and is no longer valid once the token is
            // popped or the queue cleared.
            const size_t Start = Head->Offset;
            size_t End = Start;
            if (const ClientCommandWord* Command = ClientCommandAt(*Head)) {
                // The command takes the rest of its line, whatever it holds (a quote in a PROMPT
                // opens no literal): the tokens go on at the next line.
                const size_t LineEnd = CommandLineEnd_;
                End = LineEnd;
                // Tokens already read ahead were cut without regard to the command's line, so they
                // are dropped before the lexer is moved; otherwise they would be read as part of
                // the next statement.
                Ahead_.clear();
                Lexer_.SeekTo(LineEnd);
                Statement.ClientCommand = true;
                Statement.Command = Command;
            } else {
                // Decided before any token is popped. Within a block ";" ends an inner statement,
                // so only a "/" line or the script's end ends the whole.
                const bool Block = StartsPlSqlBlock();
                // Only the script's end ends a statement that no terminator ends.
                Statement.Unterminated = true;
                while (const SqlToken* Item = Peek(0)) {
                    if (IsSlashLine(*Item) || (!Block && IsSymbol(*Item, ";"))) {
                        Statement.Unterminated = false;
                        Pop();
                        break;
                    }
                    // Only the first such command of a statement is noted. It does not split the
                    // statement, whose text runs on to its terminator; the caller learns of it
                    // from CommandInside.
                    if (!Block && !Statement.CommandInside && Item->Offset > Start &&
                        IsSignificant(*Item) && StartsLine(Item->Offset))
                        if (const ClientCommandWord* Inside = CommandInsideAt(*Item)) {
                            Statement.CommandInside = Inside;
                            Statement.CommandLineInside = -1;
                            CommandInsideOffset_ = Item->Offset;
                        }
                    // End moves past words, symbols and block comments, but not past a "--"
                    // comment. One at the tail is thus left out of the text ("COMMIT -- done"
                    // gives "COMMIT"), while one in the middle stays, as a later token moves End
                    // beyond it.
                    if (IsSignificant(*Item) ||
                        (Item->Kind == SqlTokenKind::Comment && Item->Text.rfind("--", 0) != 0))
                        End = Item->Offset + Item->Text.size();
                    Pop();
                }
            }
            Statement.Text = std::string(Text_.substr(Start, End - Start));
            while (!Statement.Text.empty() &&
                   std::isspace(static_cast<unsigned char>(Statement.Text.back())))
                Statement.Text.pop_back();
            // A script tool command may be closed with a semicolon though it needs none: "EXIT;"
            // becomes "EXIT". The blanks are trimmed first so that the semicolon is the last
            // character.
            if (Statement.ClientCommand && !Statement.Text.empty() && Statement.Text.back() == ';')
                Statement.Text.pop_back();
            Statement.Offset = Start;
            // The statement's own line must be asked for before that of the command inside it.
            // LineAt does not go back, so in the other order Start would get the later line.
            Statement.Line = LineAt(Start);
            if (Statement.CommandInside)
                Statement.CommandLineInside = LineAt(CommandInsideOffset_);
            if (Statement.Text.empty())
                continue;
            // Counted before Take runs, so a stop seen later in the split reports this statement
            // as read.
            ++Taken_;
            if (!Statement.ClientCommand)
                ++SqlTaken_;
            if (!Take(Statement))
                return;
        }
        const int Last = LineAt(Text_.size());
        if (Options_.Work)
            Options_.Work->Lines = Text_.empty() ? 0 : Last - (Text_.back() == '\n' ? 1 : 0);
    }

private:
    // The token Index places ahead; null past the end.
    const SqlToken* Peek(size_t Index) {
        while (Ahead_.size() <= Index) {
            SqlToken Token;
            if (!Lexer_.Next(Token))
                return nullptr;
            Scanned(Token.Text.size());
            // An unclosed comment, quoted name or literal is refused as soon as it is read, before
            // it can become part of a statement. Without the option the token is taken as it
            // stands.
            if (Token.Unclosed && Options_.RefuseUnclosed)
                RefuseUnclosed(Token);
            Ahead_.push_back(std::move(Token));
            // NextCheck_ starts at 0, so the first token already brings a look at the signal. The
            // next look is due 64 KB beyond the position reached, not at a fixed grid, so a single
            // huge token causes one look and not many.
            if (Lexer_.Position() >= NextCheck_) {
                NextCheck_ = Lexer_.Position() + StopCheckBytes;
                CheckStop(Lexer_.Position());
            }
        }
        return &Ahead_[Index];
    }

    // Needs a token in the queue, so it is called after Peek(0) has returned one.
    void Pop() { Ahead_.pop_front(); }

    // Adds to a measure of the work done, not of the script's size: bytes looked at by the lexer,
    // the line count and the line checks are added each time.
    void Scanned(size_t Bytes) {
        if (Options_.Work)
            Options_.Work->BytesScanned += Bytes;
    }

    void CheckStop(size_t Reached) {
        // Progress is reported even when stops are not looked for.
        if (Options_.Progress)
            Options_.Progress(Reached);
        // The flag's own value is all that is read here, so relaxed ordering is enough.
        if (!Options_.SeeStop || ProcessStopSignal().load(std::memory_order_relaxed) == 0)
            return;
        // A stop seen at the first look (one asked as the script was opened) came before any
        // statement was read: no line of the script was reached.
        const int Line = LineAt(Reached);
        if (Taken_ == 0 && Line == 1)
            throw EStopRequested("The split of the script into statements was given up before "
                                 "its first statement: the run was asked to stop.");
        throw EStopRequested("The split of the script into statements was given up at line " +
                             std::to_string(Line) +
                             (Taken_ == 0 ? std::string(", within its first statement")
                                          : ", after " + std::to_string(Taken_) +
                                                (Taken_ == 1 ? " statement" : " statements")) +
                             ": the run was asked to stop.");
    }

    // Names what was left open, where it begins and how it would be closed. Anything that is
    // neither a comment nor a quoted name is reported as a text literal.
    [[noreturn]] void RefuseUnclosed(const SqlToken& Item) {
        const char* What = Item.Kind == SqlTokenKind::Comment      ? "the comment"
                           : Item.Kind == SqlTokenKind::QuotedName ? "the quoted name"
                                                                   : "the text literal";
        const char* Close = Item.Kind == SqlTokenKind::Comment      ? "*/"
                            : Item.Kind == SqlTokenKind::QuotedName ? "\""
                                                                    : "'";
        // The token's first line only: the rest of the script is in it.
        std::string Shown(Item.Text.substr(0, std::min(Item.Text.find('\n'), size_t{60})));
        // The dots are added only when something other than blanks was left out.
        if (Item.Text.find_first_not_of(" \t\r\n", Shown.size()) != std::string::npos)
            Shown += "...";
        throw EScriptUnclosed(std::string(What) + " that begins on line " +
                              std::to_string(LineAt(Item.Offset)) + " (" + Shown +
                              ") is never closed with " + Close +
                              ": the rest of the script would be taken into it.");
    }

    static bool IsSymbol(const SqlToken& Item, std::string_view Symbol) {
        return Item.Kind == SqlTokenKind::Symbol && Item.Text == Symbol;
    }

    // The offset returned is that of the line break itself, or the text's end on the last line.
    // The lexer therefore goes on at the break, and the next token starts a line.
    size_t LineEndFrom(size_t Offset) {
        const size_t End = Text_.find('\n', Offset);
        const size_t LineEnd = End == std::string_view::npos ? Text_.size() : End;
        Scanned(LineEnd - Offset);
        return LineEnd;
    }

    // The line of Offset, counted on from the last offset asked for (offsets only grow).
    int LineAt(size_t Offset) {
        if (Offset > LinePos_) {
            Scanned(Offset - LinePos_);
            Line_ += static_cast<int>(
                std::count(Text_.begin() + static_cast<std::ptrdiff_t>(LinePos_),
                           Text_.begin() + static_cast<std::ptrdiff_t>(Offset), '\n'));
            LinePos_ = Offset;
        }
        return Line_;
    }

    // A "/" alone on its line: only blanks between it and the line breaks around it. The blanks
    // looked at are those next to it, so every byte is looked at a bounded number of times.
    bool IsSlashLine(const SqlToken& Item) {
        // A division sign is a "/" too, so "A / B" must fail here, as must "/ -- run it". The "\r"
        // of a Windows line end counts as a blank, so "/\r\n" passes.
        if (!IsSymbol(Item, "/"))
            return false;
        size_t Pos = Item.Offset;
        while (Pos > 0 && Text_[Pos - 1] != '\n' &&
               std::isspace(static_cast<unsigned char>(Text_[Pos - 1]))) {
            Scanned(1);
            --Pos;
        }
        if (Pos > 0 && Text_[Pos - 1] != '\n')
            return false;
        for (Pos = Item.Offset + 1; Pos < Text_.size() && Text_[Pos] != '\n'; ++Pos) {
            Scanned(1);
            if (!std::isspace(static_cast<unsigned char>(Text_[Pos])))
                return false;
        }
        return true;
    }

    // The client command a statement starting with Head is, or null for SQL.
    // CommandLineEnd_ gets the end of its line.
    const ClientCommandWord* ClientCommandAt(const SqlToken& Head) {
        // Found by the first word alone; of the commands found, SET is the one that needs a second
        // look below.
        const ClientCommandWord* Command = CommandWordAt(Head);
        if (Command)
            CommandLineEnd_ = LineEndFrom(Head.Offset);
        if (!Command || Head.Kind != SqlTokenKind::Word || Head.Value != "SET")
            return Command;
        // SET TRANSACTION, SET ROLE and SET CONSTRAINTS are SQL; every other SET is a setting of
        // the script tool. Its next word is looked for on its own line only.
        SqlLexer Line(Text_.substr(0, CommandLineEnd_), /*Strict=*/false,
                      Head.Offset + Head.Text.size());
        for (SqlToken Next; Line.Next(Next);) {
            Scanned(Next.Text.size());
            if (!IsSignificant(Next))
                continue;
            // The first word or symbol after SET decides, comments aside: "SET ROLE X" is SQL and
            // gives null, "SET ECHO OFF" is a command. SET with nothing behind it on its line is a
            // command as well.
            const bool Sql = Next.Kind == SqlTokenKind::Word &&
                             (Next.Value == "TRANSACTION" || Next.Value == "ROLE" ||
                              Next.Value == "CONSTRAINTS" || Next.Value == "CONSTRAINT");
            return Sql ? nullptr : Command;
        }
        return Command;
    }

    const ClientCommandWord* CommandWordAt(const SqlToken& Head) const {
        if (Head.Kind == SqlTokenKind::Symbol) {
            // The second "@" is looked for in the text, as Head holds one character only.
            if (Head.Text == "@")
                return FindClientCommand(
                    Head.Offset + 1 < Text_.size() && Text_[Head.Offset + 1] == '@' ? "@@" : "@");
            if (Head.Text == "!" || Head.Text == "$")
                return FindClientCommand(Head.Text);
            return nullptr;
        }
        // Quoted names and literals are no commands, whatever they spell.
        if (Head.Kind != SqlTokenKind::Word)
            return nullptr;
        return FindClientCommand(Head.Value);
    }

    // Whether only blanks stand between the line's start and Offset (looked at once per token
    // that starts a line's words, so every byte a bounded number of times).
    bool StartsLine(size_t Offset) {
        size_t Pos = Offset;
        while (Pos > 0 && Text_[Pos - 1] != '\n' &&
               (Text_[Pos - 1] == ' ' || Text_[Pos - 1] == '\t' || Text_[Pos - 1] == '\r')) {
            Scanned(1);
            --Pos;
        }
        return Pos == 0 || Text_[Pos - 1] == '\n';
    }

    // A client command that a script tool takes at the start of a line even inside a statement
    // left without its ";": another script (@, @@), a program (!, $), or EXIT or QUIT alone on
    // its line. Other words (SET, START, a column named RUN) continue SQL as often.
    const ClientCommandWord* CommandInsideAt(const SqlToken& Item) {
        const ClientCommandWord* Command = CommandWordAt(Item);
        if (!Command)
            return nullptr;
        // The symbols that CommandWordAt accepts are "@", "!" and "$", and at a line's start they
        // are taken without looking at the rest of the line.
        if (Item.Kind == SqlTokenKind::Symbol)
            return Command;
        // EXIT and QUIT are the commands with this use. Commands that are refused or passed over
        // are left to the SQL, as their words may be names there.
        if (Command->Use != ClientCommandUse::Run)
            return nullptr;
        const size_t LineEnd = LineEndFrom(Item.Offset);
        const std::string_view Rest =
            Text_.substr(Item.Offset + Item.Text.size(), LineEnd - Item.Offset - Item.Text.size());
        // Blanks and semicolons may follow: "EXIT;" on its own line counts, while "EXIT_CODE," or
        // "EXIT, NAME" is read as part of the statement.
        return Rest.find_first_not_of(" \t\r;") == std::string_view::npos ? Command : nullptr;
    }

    // Whether the statement at the head is a PL/SQL block, by its first words.
    bool StartsPlSqlBlock() {
        std::vector<std::string> Words;
        // Five words are enough for "CREATE OR REPLACE EDITIONABLE PROCEDURE". Blanks and comments
        // are stepped over without counting, and the first symbol, literal or quoted name ends the
        // look. The tokens stay queued, so Run reads them again.
        for (size_t Index = 0; Words.size() < 5; ++Index) {
            const SqlToken* Item = Peek(Index);
            if (!Item)
                break;
            if (!IsSignificant(*Item))
                continue;
            if (Item->Kind != SqlTokenKind::Word)
                break;
            Words.push_back(Item->Value);
        }
        if (Words.empty())
            return false;
        if (Words[0] == "BEGIN" || Words[0] == "DECLARE")
            return true;
        if (Words[0] != "CREATE")
            return false;
        // The kind of object may stand at different places, with or without OR REPLACE, so all the
        // words gathered are compared.
        for (const std::string& Word : Words)
            if (Word == "PROCEDURE" || Word == "FUNCTION" || Word == "PACKAGE" ||
                Word == "TRIGGER" || Word == "TYPE")
                return true;
        return false;
    }

    std::string_view Text_;
    const ScriptSplitOptions& Options_;
    SqlLexer Lexer_;
    std::deque<SqlToken> Ahead_;
    size_t NextCheck_ = 0;
    size_t CommandLineEnd_ = 0;
    // The offset up to which line breaks are counted; Line_ is the line it is on.
    size_t LinePos_ = 0;
    int Line_ = 1;
    // Statements read so far (client commands too), and those of SQL.
    size_t Taken_ = 0;
    size_t SqlTaken_ = 0;
    // The place of the command noted in CommandInside, kept until the statement's own line has
    // been worked out.
    size_t CommandInsideOffset_ = 0;
};

} // namespace

std::vector<ScriptStatement> SplitSqlScript(std::string_view Text,
                                            const ScriptSplitOptions& Options) {
    std::vector<ScriptStatement> Statements;
    // Take never ends the pass here, so the whole script is read before the caller gets a
    // statement. If the split throws, the caller gets none.
    Splitter(Text, Options).Run([&](ScriptStatement& Statement) {
        Statements.push_back(std::move(Statement));
        return true;
    });
    return Statements;
}

void ForEachScriptStatement(std::string_view Text, const ScriptSplitOptions& Options,
                            const std::function<bool(ScriptStatement&)>& Take) {
    // Statements are handed over while the rest is still unread, so an unclosed token or a stop
    // further on can throw after earlier statements were already taken.
    Splitter(Text, Options).Run(Take);
}

Script::Script(Connection* Conn) {
    SetConnection(Conn);
}

Script::~Script() {
    if (Conn_)
        Conn_->Detach(this);
}

// The work query is not told here; ExecuteStatement gives it the new connection before it next
// runs something.
void Script::SetConnection(Connection* Conn) {
    if (Conn == Conn_)
        return;
    if (Conn_)
        Conn_->Detach(this);
    Conn_ = Conn;
    if (Conn_)
        Conn_->Attach(this);
}

void Script::SetSQL(std::string_view Text) {
    Text_.assign(Text);
    // The names come from the whole script, so one parameter serves all the statements that use
    // its name.
    Params_.Assign(FindBindNames(Text_));
}

// Goes by the parameters of the statement about to run, so the script's other parameters do not
// matter. Element 0 is copied; the script has no array execution.
void Script::CopyParams(Query& Target) {
    Params& Own = Target.GetParams();
    for (size_t Index = 0; Index < Own.Count(); ++Index) {
        Param& Item = Own[Index];
        const Param* Source = Params_.FindParam(Item.Name());
        // A variable that nothing set would run as NULL: the statement is refused instead.
        if (!Source || !Source->IsBound())
            throw UnboundVariableError(Item.Name(), Target.SQL());
        // Copied for a NULL as well, so that it keeps the type given to the script's parameter.
        Item.SetDataType(Source->DataType());
        const ParamValue& Value = Source->ValueAt(0);
        switch (Value.Kind) {
        case ParamValueKind::Null:
            Item.Clear();
            break;
        case ParamValueKind::Text:
            Item.SetAsString(Value.Text());
            break;
        case ParamValueKind::Bytes:
            Item.SetAsBytes(Value.Text());
            break;
        }
    }
}

void Script::Execute() {
    if (!Conn_)
        throw EDatabaseError("Script has no connection");
    // The split comes wholly before the first statement runs, so an error in it leaves the
    // database untouched.
    ExecuteStatements(SplitSqlScript(Text_));
}

// One query is created at first need and used again for later statements.
Query& Script::Work() {
    if (!Work_)
        Work_ = std::make_unique<Query>(Conn_);
    return *Work_;
}

void Script::ExecuteStatements(const std::vector<ScriptStatement>& Statements) {
    if (!Conn_)
        throw EDatabaseError("Script has no connection");
    // The total starts again here and not in ExecuteStatement, which adds to it; a caller that
    // runs statements one by one gets a running total.
    RowsAffected_ = 0;
    for (size_t Index = 0; Index < Statements.size(); ++Index)
        if (!ExecuteStatement(Statements[Index], static_cast<int>(Index)))
            return;
}

// Returns whether the script should go on: false comes from BeforeStatement or from an OnError
// that answers Abort. An error that nobody handles is thrown.
bool Script::ExecuteStatement(const ScriptStatement& Statement, int Index) {
    if (!Conn_)
        throw EDatabaseError("Script has no connection");
    // Client commands are passed over whatever their Use, without a call of BeforeStatement or
    // AfterExecute. They still take up an Index.
    if (Statement.ClientCommand)
        return true;
    if (BeforeStatement && !BeforeStatement(Statement, Index))
        return false;
    ScriptStatementResult Result;
    // Points at the caller's statement, so the result is good only while that lives.
    Result.Statement = &Statement;
    Result.Index = Index;
    Query& Plain = Work();
    try {
        // Within the try, so that a database error from the rewriting reaches OnError like one
        // from the server.
        const bool Rows = RewriteOracleSql(Statement.Text).ReturnsRows();
        // Rows go to the data set when there is one, and stay open in it for the caller. Otherwise
        // the statement runs on the work query and its rows are dropped.
        Query& Target = Rows && DataSet_ ? *DataSet_ : Plain;
        // Needed even when the text is the same as before: SetSQL would then leave the old result
        // open, and Execute on an open query does not run it again.
        Target.Close();
        Target.SetConnection(Conn_);
        Target.SetSQL(Statement.Text);
        // Must follow SetSQL, which finds the parameters that are filled here.
        CopyParams(Target);
        Target.Execute();
        Result.RowsAffected = Rows ? 0 : Target.RowsAffected();
        Result.DataSetOpen = Rows && DataSet_ && DataSet_->Active();
        if (&Target == &Plain)
            Plain.Close();
    } catch (EDatabaseError& Error) {
        // The error is caught by reference, so the rethrow below carries the statement and its
        // index to the caller, whether or not OnError is set.
        Error.Statement = Statement.Text;
        Error.StatementIndex = Index;
        ScriptErrorAction Action = OnError ? OnError(Error) : ScriptErrorAction::Fail;
        if (Action == ScriptErrorAction::Fail)
            throw;
        // Abort ends the script without an exception; any answer other than Fail and Abort goes on
        // with the next statement. Either way the failed statement adds no rows and AfterExecute
        // is not called for it.
        return Action != ScriptErrorAction::Abort;
    }
    RowsAffected_ += Result.RowsAffected;
    if (AfterExecute)
        AfterExecute(Result);
    return true;
}

std::string ScriptFailureText(const std::string& Error,
                              const std::vector<ScriptStatement>& Statements, int StatementIndex,
                              int FirstLine, bool Committed) {
    // An index that names no statement leaves the error text as it is.
    if (StatementIndex < 0 || StatementIndex >= static_cast<int>(Statements.size()))
        return Error;
    // Statements are counted as the server sees them: client commands (DEFINE) are not sent.
    int Number = 0;
    int Total = 0;
    for (size_t Index = 0; Index < Statements.size(); ++Index) {
        if (Statements[Index].ClientCommand)
            continue;
        ++Total;
        // With DEFINE, INSERT, UPDATE and a failure at index 2, the DEFINE is skipped and the
        // UPDATE becomes statement 2 of 2.
        if (static_cast<int>(Index) <= StatementIndex)
            Number = Total;
    }
    const ScriptStatement& Failed = Statements[static_cast<size_t>(StatementIndex)];
    return ScriptFailureText(Error, Failed.Text, Failed.Line + FirstLine - 1, Number, Total,
                             Committed);
}

std::string ScriptFailureText(const std::string& Error, std::string_view Statement, int Line,
                              int Number, int Total, bool Committed) {
    // Cut to 200 characters and put on one line, so a long statement does not bury the rest of the
    // message.
    std::string Shown(Statement.substr(0, 200));
    std::replace_if(
        Shown.begin(), Shown.end(), [](char Ch) { return Ch == '\r' || Ch == '\n'; }, ' ');
    if (Statement.size() > 200)
        Shown += "...";
    std::string Text = Error + "\nStatement " + std::to_string(Number) + " of " +
                       std::to_string(Total) + ", at line " + std::to_string(Line) +
                       ", failed: " + Shown + "\n";
    // Statement 3 of 5 with Committed gives "Statements 1 to 2 ran before it and are committed;
    // statements 4 to 5 were not run." The cases for 1 and 2 exist for the wording of none and of
    // a single statement.
    if (Number == 1)
        Text += "No statement ran before it";
    else if (Number == 2)
        Text += "Statement 1 ran before it";
    else
        Text += "Statements 1 to " + std::to_string(Number - 1) + " ran before it";
    // Without Committed nothing is said about it, so the reader is not told that the earlier work
    // is stored.
    if (Number > 1 && Committed)
        Text += (Number == 2 ? " and is" : " and are") + std::string(" committed");
    if (Number < Total)
        Text += "; " +
                (Number + 1 == Total ? "statement " + std::to_string(Total) + " was"
                                     : "statements " + std::to_string(Number + 1) + " to " +
                                           std::to_string(Total) + " were") +
                " not run.";
    else
        Text += "; it was the last.";
    return Text;
}

std::string TransactionControlKind(std::string_view Statement) {
    // Past the blanks and comments that lead the statement.
    for (;;) {
        const size_t Start = Statement.find_first_not_of(" \t\r\n");
        Statement.remove_prefix(Start == std::string_view::npos ? Statement.size() : Start);
        if (Statement.starts_with("--"))
            Statement.remove_prefix(std::min(Statement.size(), Statement.find('\n')));
        else if (const size_t End = Statement.find("*/"); Statement.starts_with("/*"))
            Statement.remove_prefix(End == std::string_view::npos ? Statement.size() : End + 2);
        else
            break;
    }
    std::string Words[2];
    size_t At = 0;
    // A word ends at the first character that is no letter, digit or "_", so "commit;" gives
    // COMMIT and an empty second word.
    for (std::string& Word : Words) {
        while (At < Statement.size() && std::isspace(static_cast<unsigned char>(Statement[At])))
            ++At;
        while (At < Statement.size() &&
               (std::isalnum(static_cast<unsigned char>(Statement[At])) || Statement[At] == '_'))
            Word += static_cast<char>(std::toupper(static_cast<unsigned char>(Statement[At++])));
    }
    const std::string& First = Words[0];
    const std::string& Second = Words[1];
    // The first word settles these: "ROLLBACK TO SAVEPOINT A" is a ROLLBACK.
    if (First == "COMMIT" || First == "ROLLBACK" || First == "SAVEPOINT")
        return First;
    if (First == "LOCK")
        return "LOCK TABLE";
    if (First != "SET")
        return {};
    if (Second == "TRANSACTION")
        return "SET TRANSACTION";
    if (Second == "CONSTRAINT" || Second == "CONSTRAINTS")
        return "SET CONSTRAINTS";
    // The script tool takes AUTOCOMMIT shortened to its first four letters.
    if (Second.size() >= 4 && std::string_view("AUTOCOMMIT").starts_with(Second))
        return "SET AUTOCOMMIT";
    // Empty means that the statement is no transaction control, which includes SET ROLE and other
    // settings.
    return {};
}

namespace {

// The next word of Text from At on, upper case; At moves past it.
std::string NextSettingWord(std::string_view Text, size_t& At) {
    // Words end at blanks only, so quotes and signs stay in them. A trailing ";" would too, so the
    // line should come without it, as the Splitter gives it. At the end of the text the word is
    // empty.
    while (At < Text.size() && std::isspace(static_cast<unsigned char>(Text[At])))
        ++At;
    std::string Word;
    while (At < Text.size() && !std::isspace(static_cast<unsigned char>(Text[At])))
        Word += static_cast<char>(std::toupper(static_cast<unsigned char>(Text[At++])));
    return Word;
}

// Whether Word spells Whole, shortened to no fewer than Shortest characters.
bool SpellsSetting(const std::string& Word, std::string_view Whole, size_t Shortest) {
    // For DEFINE with a shortest length of 3, DEF and DEFIN pass, DE and DEFINED do not.
    return Word.size() >= Shortest && Word.size() <= Whole.size() && Whole.starts_with(Word);
}

bool IsNameChar(char Byte) {
    return std::isalnum(static_cast<unsigned char>(Byte)) || Byte == '_';
}

} // namespace

// True means that the line is about substitution, even when its value is refused; Refusal then
// holds the reason and Settings is unchanged. False means another setting or a missing value, with
// Settings unchanged too.
bool ApplySubstitutionSetting(std::string_view SetLine, SubstitutionSettings& Settings,
                              std::string* Refusal) {
    if (Refusal)
        Refusal->clear();
    const auto Refuse = [&](std::string Why) {
        if (Refusal)
            *Refusal = std::move(Why);
        return true;
    };
    size_t At = 0;
    if (!SpellsSetting(NextSettingWord(SetLine, At), "SET", 3))
        return false;
    const std::string Name = NextSettingWord(SetLine, At);
    std::string Value = NextSettingWord(SetLine, At);
    // A single character may be given in quotes: '#' becomes #.
    if (Value.size() == 3 && (Value[0] == '\'' || Value[0] == '"') && Value[2] == Value[0])
        Value = Value.substr(1, 1);
    if (Value.empty())
        return false;
    if (SpellsSetting(Name, "DEFINE", 3)) {
        if (Value == "OFF")
            Settings.Prefix = 0;
        else if (Value == "ON")
            Settings.Prefix = '&';
        else if (Value.size() != 1)
            return Refuse("DEFINE takes ON, OFF or one character");
        // The prefix would begin every name that follows it, and no variable could be told.
        else if (std::isalnum(static_cast<unsigned char>(Value[0])))
            return Refuse("the substitution prefix cannot be a letter or a digit");
        else
            Settings.Prefix = Value[0];
        return true;
    }
    // The name must be written whole here, and the value can only switch substitution; it cannot
    // choose a character.
    if (Name == "SCAN") {
        if (Value != "OFF" && Value != "ON")
            return Refuse("SCAN takes ON or OFF");
        Settings.Prefix = Value == "ON" ? '&' : 0;
        return true;
    }
    return false;
}

std::vector<SubstitutionReference> SubstitutionReferences(std::string_view Statement,
                                                          const SubstitutionSettings& Settings) {
    std::vector<SubstitutionReference> Found;
    // Most text without the prefix is settled here without running the lexer.
    if (!Settings.Prefix || Statement.find(Settings.Prefix) == std::string_view::npos)
        return Found;
    // The tool replaces variables in literals and quoted names as well, so only comments are
    // passed over.
    SqlLexer Lexer(Statement, /*Strict=*/false);
    SqlToken Token;
    // A variable's name may run on into the tokens after its prefix ("&" "&" "who").
    size_t Next = 0;
    while (Lexer.Next(Token)) {
        if (Token.Kind == SqlTokenKind::Comment)
            continue;
        const size_t End = Token.Offset + Token.Text.size();
        // Starts beyond the name found last. In "&&who" the first "&" takes all five characters,
        // so the tokens for the second "&" and for "who" give no reference of their own.
        for (size_t At = std::max(Token.Offset, Next); At < End; ++At) {
            if (Statement[At] != Settings.Prefix)
                continue;
            size_t Name = At + 1;
            // A doubled prefix belongs to the same reference, and both characters are kept in its
            // text.
            if (Name < Statement.size() && Statement[Name] == Settings.Prefix)
                ++Name;
            size_t NameEnd = Name;
            // Read from the statement, not from the token, because the lexer may have split the
            // prefix from the name.
            while (NameEnd < Statement.size() && IsNameChar(Statement[NameEnd]))
                ++NameEnd;
            // A prefix with no name behind it, as in "A & B", is ordinary text.
            if (NameEnd == Name)
                continue;
            Found.push_back({At, std::string(Statement.substr(At, NameEnd - At))});
            Next = NameEnd;
            // The loop's own step then lands on the first character after the name, so "&a&b"
            // within one literal gives two references.
            At = NameEnd - 1;
        }
    }
    return Found;
}

} // namespace db
