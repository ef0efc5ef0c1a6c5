// The Redshift SQL dialect: PostgreSQL's texts, with backslashes kept out of text literals.
#include "database/dialects/URedshiftDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"

std::string TRedshiftDBHelper::ClassName() const {
    return "TRedshiftDBHelper";
}

std::string TRedshiftDBHelper::EscapeString(const std::string& Text) const {
    return dbtext::ReplaceAll(TDBHelper::EscapeString(Text), "\\", "' || chr(92) || '");
}
