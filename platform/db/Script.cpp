// Script splitting and execution.
#include "platform/db/Script.h"

#include "platform/db/OracleSql.h"
#include "platform/db/OracleSqlInternal.h"
#include "platform/db/Query.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace db {

namespace {

bool IsSignificant(const SqlToken& Item) {
    return Item.Kind != SqlTokenKind::Space && Item.Kind != SqlTokenKind::Comment;
}

// SQL*Plus commands that a script may hold; they are not SQL.
bool IsClientCommand(const std::vector<SqlToken>& Tokens, size_t First) {
    static const std::set<std::string> Commands = {
        "DEFINE", "UNDEFINE",   "PROMPT", "REM",      "REMARK",   "SPOOL", "WHENEVER",
        "EXIT",   "QUIT",       "SHOW",   "DESCRIBE", "DESC",     "PAUSE", "ACCEPT",
        "COLUMN", "TTITLE",     "BTITLE", "BREAK",    "COMPUTE",  "CLEAR", "CONNECT",
        "CONN",   "DISCONNECT", "HOST",   "PRINT",    "VARIABLE", "VAR"};
    const SqlToken& Head = Tokens[First];
    if (Head.Kind == SqlTokenKind::Symbol && Head.Text == "@")
        return true;
    if (Head.Kind != SqlTokenKind::Word)
        return false;
    if (Commands.count(Head.Value))
        return true;
    if (Head.Value != "SET")
        return false;
    // SET TRANSACTION, SET ROLE and SET CONSTRAINTS are SQL; every other SET is an SQL*Plus
    // setting.
    for (size_t Next = First + 1; Next < Tokens.size(); ++Next) {
        if (!IsSignificant(Tokens[Next]))
            continue;
        return !(Tokens[Next].Kind == SqlTokenKind::Word &&
                 (Tokens[Next].Value == "TRANSACTION" || Tokens[Next].Value == "ROLE" ||
                  Tokens[Next].Value == "CONSTRAINTS" || Tokens[Next].Value == "CONSTRAINT"));
    }
    return true;
}

bool StartsPlSqlBlock(const std::vector<SqlToken>& Tokens, size_t First) {
    std::vector<std::string> Words;
    for (size_t Pos = First; Pos < Tokens.size() && Words.size() < 5; ++Pos) {
        if (!IsSignificant(Tokens[Pos]))
            continue;
        if (Tokens[Pos].Kind != SqlTokenKind::Word)
            break;
        Words.push_back(Tokens[Pos].Value);
    }
    if (Words.empty())
        return false;
    if (Words[0] == "BEGIN" || Words[0] == "DECLARE")
        return true;
    if (Words[0] != "CREATE")
        return false;
    for (const std::string& Word : Words)
        if (Word == "PROCEDURE" || Word == "FUNCTION" || Word == "PACKAGE" || Word == "TRIGGER" ||
            Word == "TYPE")
            return true;
    return false;
}

// A "/" alone on its line.
bool IsSlashLine(std::string_view Text, const SqlToken& Item) {
    if (Item.Kind != SqlTokenKind::Symbol || Item.Text != "/")
        return false;
    size_t LineStart = Text.rfind('\n', Item.Offset == 0 ? 0 : Item.Offset - 1);
    LineStart = (LineStart == std::string_view::npos || Item.Offset == 0) ? 0 : LineStart + 1;
    for (size_t Pos = LineStart; Pos < Item.Offset; ++Pos)
        if (!std::isspace(static_cast<unsigned char>(Text[Pos])))
            return false;
    for (size_t Pos = Item.Offset + 1; Pos < Text.size() && Text[Pos] != '\n'; ++Pos)
        if (!std::isspace(static_cast<unsigned char>(Text[Pos])))
            return false;
    return true;
}

int LineOf(std::string_view Text, size_t Offset) {
    return 1 + static_cast<int>(std::count(
                   Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Offset), '\n'));
}

} // namespace

std::vector<ScriptStatement> SplitSqlScript(std::string_view Text) {
    std::vector<SqlToken> Tokens = TokenizeOracleSql(Text, /*Strict=*/false);
    std::vector<ScriptStatement> Statements;
    size_t Pos = 0;
    while (Pos < Tokens.size()) {
        while (Pos < Tokens.size() && !IsSignificant(Tokens[Pos]))
            ++Pos;
        if (Pos >= Tokens.size())
            break;
        if (Tokens[Pos].Kind == SqlTokenKind::Symbol && Tokens[Pos].Text == ";") {
            ++Pos;
            continue;
        }
        if (IsSlashLine(Text, Tokens[Pos])) {
            ++Pos;
            continue;
        }
        const size_t First = Pos;
        const size_t Start = Tokens[First].Offset;
        size_t End = Start;
        ScriptStatement Statement;
        if (IsClientCommand(Tokens, First)) {
            // The command takes the rest of its line.
            size_t LineEnd = Text.find('\n', Start);
            End = LineEnd == std::string_view::npos ? Text.size() : LineEnd;
            while (Pos < Tokens.size() && Tokens[Pos].Offset < End)
                ++Pos;
            Statement.ClientCommand = true;
        } else {
            const bool Block = StartsPlSqlBlock(Tokens, First);
            for (; Pos < Tokens.size(); ++Pos) {
                const SqlToken& Item = Tokens[Pos];
                if (IsSlashLine(Text, Item) ||
                    (!Block && Item.Kind == SqlTokenKind::Symbol && Item.Text == ";")) {
                    ++Pos;
                    break;
                }
                if (IsSignificant(Item))
                    End = Item.Offset + Item.Text.size();
                else if (Item.Kind == SqlTokenKind::Comment && Item.Text.rfind("--", 0) != 0)
                    End = Item.Offset + Item.Text.size();
            }
        }
        Statement.Text = std::string(Text.substr(Start, End - Start));
        while (!Statement.Text.empty() &&
               std::isspace(static_cast<unsigned char>(Statement.Text.back())))
            Statement.Text.pop_back();
        if (Statement.ClientCommand && !Statement.Text.empty() && Statement.Text.back() == ';')
            Statement.Text.pop_back();
        Statement.Offset = Start;
        Statement.Line = LineOf(Text, Start);
        if (!Statement.Text.empty())
            Statements.push_back(std::move(Statement));
    }
    return Statements;
}

Script::Script(Connection* Conn) {
    SetConnection(Conn);
}

Script::~Script() {
    if (Conn_)
        Conn_->Detach(this);
}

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
    Params_.Assign(FindBindNames(Text_));
}

void Script::CopyParams(Query& Target) {
    Params& Own = Target.GetParams();
    for (size_t Index = 0; Index < Own.Count(); ++Index) {
        Param& Item = Own[Index];
        const Param* Source = Params_.FindParam(Item.Name());
        // A variable that nothing set would run as NULL: the statement is refused instead.
        if (!Source || !Source->IsBound())
            throw UnboundVariableError(Item.Name(), Target.SQL());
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
    RowsAffected_ = 0;
    const std::vector<ScriptStatement> Statements = SplitSqlScript(Text_);
    Query Work(Conn_);
    for (size_t Index = 0; Index < Statements.size(); ++Index) {
        const ScriptStatement& Statement = Statements[Index];
        if (Statement.ClientCommand)
            continue;
        ScriptStatementResult Result;
        Result.Statement = &Statement;
        Result.Index = static_cast<int>(Index);
        try {
            const bool Rows = RewriteOracleSql(Statement.Text).ReturnsRows();
            Query& Target = Rows && DataSet_ ? *DataSet_ : Work;
            Target.Close();
            Target.SetConnection(Conn_);
            Target.SetSQL(Statement.Text);
            CopyParams(Target);
            Target.Execute();
            Result.RowsAffected = Rows ? 0 : Target.RowsAffected();
            Result.DataSetOpen = Rows && DataSet_ && DataSet_->Active();
            if (&Target == &Work)
                Work.Close();
        } catch (EDatabaseError& Error) {
            Error.Statement = Statement.Text;
            Error.StatementIndex = static_cast<int>(Index);
            ScriptErrorAction Action = OnError ? OnError(Error) : ScriptErrorAction::Fail;
            if (Action == ScriptErrorAction::Fail)
                throw;
            if (Action == ScriptErrorAction::Abort)
                return;
            continue;
        }
        RowsAffected_ += Result.RowsAffected;
        if (AfterExecute)
            AfterExecute(Result);
    }
}

std::string ScriptFailureText(const std::string& Error,
                              const std::vector<ScriptStatement>& Statements, int StatementIndex,
                              int FirstLine, bool Committed) {
    if (StatementIndex < 0 || StatementIndex >= static_cast<int>(Statements.size()))
        return Error;
    // Statements are counted as the server sees them: client commands (DEFINE) are not sent.
    int Number = 0;
    int Total = 0;
    for (size_t Index = 0; Index < Statements.size(); ++Index) {
        if (Statements[Index].ClientCommand)
            continue;
        ++Total;
        if (static_cast<int>(Index) <= StatementIndex)
            Number = Total;
    }
    const ScriptStatement& Failed = Statements[static_cast<size_t>(StatementIndex)];
    std::string Shown = Failed.Text;
    std::replace_if(
        Shown.begin(), Shown.end(), [](char Ch) { return Ch == '\r' || Ch == '\n'; }, ' ');
    if (Shown.size() > 200)
        Shown = Shown.substr(0, 200) + "...";
    std::string Text = Error + "\nStatement " + std::to_string(Number) + " of " +
                       std::to_string(Total) + ", at line " +
                       std::to_string(Failed.Line + FirstLine - 1) + ", failed: " + Shown + "\n";
    if (Number == 1)
        Text += "No statement ran before it";
    else if (Number == 2)
        Text += "Statement 1 ran before it";
    else
        Text += "Statements 1 to " + std::to_string(Number - 1) + " ran before it";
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

} // namespace db
