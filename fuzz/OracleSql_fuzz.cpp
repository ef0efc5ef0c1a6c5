// Fuzz target: Oracle SQL as users write it: the lexer, the rewriter into the server's dialect,
// the bind scanner, the script splitter and the secret redaction of traces.
#include "platform/db/OracleSql.h"

#include "fuzz/FuzzSupport.h"
#include "platform/db/DbError.h"
#include "platform/db/Script.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Sql(reinterpret_cast<const char*>(Data), Size);
    db::RedactSecrets(Sql);
    try {
        db::FindBindNames(Sql);
    } catch (const db::EDatabaseError&) {
    }
    try {
        for (const db::ScriptStatement& Statement : db::SplitSqlScript(Sql))
            if (Statement.Offset > Sql.size())
                fuzzsupport::Fail("a statement beyond the script");
    } catch (const db::EDatabaseError&) {
    }
    try {
        const db::OracleStatement Statement = db::RewriteOracleSql(Sql);
        for (const std::string& Name : Statement.ParamNames)
            if (Name.empty())
                fuzzsupport::Fail("an empty bind name");
    } catch (const db::EDatabaseError&) {
        // Unterminated literals, unsupported forms.
    }
    return 0;
}
