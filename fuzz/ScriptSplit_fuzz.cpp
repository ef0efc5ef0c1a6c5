// Fuzz target: SQL scripts as the command line runs them: the one-pass split into statements and
// client commands, checked against what the text itself says.
#include "platform/db/Script.h"

#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    db::ScriptSplitWork Work;
    db::ScriptSplitOptions Options;
    Options.Work = &Work;
    size_t LastProgress = 0;
    Options.Progress = [&](size_t Reached) {
        if (Reached < LastProgress || Reached > Size)
            fuzzsupport::Fail("the split went back or beyond the text");
        LastProgress = Reached;
    };
    const std::vector<db::ScriptStatement> Statements = db::SplitSqlScript(Text, Options);
    size_t After = 0;
    for (const db::ScriptStatement& Statement : Statements) {
        if (Statement.Text.empty())
            fuzzsupport::Fail("an empty statement");
        if (Statement.Offset < After || Statement.Offset + Statement.Text.size() > Size)
            fuzzsupport::Fail("a statement out of order or beyond the script");
        // A statement is the text where it stands, its terminator left out.
        if (Text.compare(Statement.Offset, Statement.Text.size(), Statement.Text) != 0)
            fuzzsupport::Fail("a statement that is not the script's text");
        const auto Line =
            1 + std::count(Text.begin(),
                           Text.begin() + static_cast<std::ptrdiff_t>(Statement.Offset), '\n');
        if (Statement.Line != Line)
            fuzzsupport::Fail("a statement on the wrong line");
        if (Statement.ClientCommand != (Statement.Command != nullptr))
            fuzzsupport::Fail("a client command without its word");
        if (Statement.ClientCommand && Statement.Text.find('\n') != std::string::npos)
            fuzzsupport::Fail("a client command beyond its line");
        // A SET line changes the substitution settings or leaves them; a variable found is
        // the text at its place, a prefix and a name.
        db::SubstitutionSettings Settings;
        if (Statement.ClientCommand)
            db::ApplySubstitutionSetting(Statement.Text, Settings);
        size_t Previous = 0;
        for (const db::SubstitutionReference& Variable :
             db::SubstitutionReferences(Statement.Text, Settings)) {
            if (Variable.Offset < Previous || Variable.Written.size() < 2 ||
                Statement.Text.compare(Variable.Offset, Variable.Written.size(),
                                       Variable.Written) != 0 ||
                Variable.Written.front() != Settings.Prefix)
                fuzzsupport::Fail("a substitution variable that is not the statement's text");
            Previous = Variable.Offset + Variable.Written.size();
        }
        After = Statement.Offset + Statement.Text.size();
    }
    // One pass: each byte looked at a bounded number of times.
    if (Work.BytesScanned > 5 * static_cast<uint64_t>(Size) + 16)
        fuzzsupport::Fail("the split looked at the text more than five times");
    if (Work.Lines !=
        (Size == 0 ? 0
                   : std::count(Text.begin(), Text.end(), '\n') + (Text.back() == '\n' ? 0 : 1)))
        fuzzsupport::Fail("the split counted the lines wrong");
    // Refusing an unclosed comment, literal or quoted name changes nothing else: a script it
    // takes splits the same, and a refusal names a line of the script.
    Options.Progress = {};
    Options.Work = nullptr;
    Options.RefuseUnclosed = true;
    try {
        if (db::SplitSqlScript(Text, Options).size() != Statements.size())
            fuzzsupport::Fail("refusing unclosed tokens split a script it took otherwise");
    } catch (const db::EScriptUnclosed& Error) {
        const std::string Message = Error.what();
        const size_t At = Message.find("begins on line ");
        if (At == std::string::npos)
            fuzzsupport::Fail("a refusal without its line");
        else if (std::stoll(Message.substr(At + 15)) >
                 1 + std::count(Text.begin(), Text.end(), '\n'))
            fuzzsupport::Fail("a refusal naming a line beyond the script");
    }
    return 0;
}
