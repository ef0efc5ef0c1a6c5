// The Oracle table creator: Oracle's data types, 30-character names in upper case.
#include "database/dialects/UOracleTableCreator.h"

#include "platform/text/TextBasics.h"
#include "database/dialects/UOracleDBHelper.h"

TOracleTableCreator::TOracleTableCreator() {
    Initialize();
}

bool TOracleTableCreator::IndexNamesPerTable() const {
    return false;
}

int TOracleTableCreator::GetMaxTableNameLength() const {
    return 30;
}

int TOracleTableCreator::GetMaxFieldNameLength() const {
    return 30;
}

std::string TOracleTableCreator::NormalizeName(const std::string& Name) const {
    return AsciiUpper(Name);
}

void TOracleTableCreator::CreateDBHelper() {
    FDBHelper = std::make_unique<TOracleDBHelper>();
}

void TOracleTableCreator::GetFieldTypes() {
    FFieldTypes = TTextList{"binary_double",
                            "binary_float",
                            "blob",
                            "clob",
                            "char(255)",
                            "date",
                            "long",
                            "long raw",
                            "nclob",
                            "number",
                            "nvarchar2(255)",
                            "raw(2000)",
                            "timestamp",
                            "timestamp with local time zone",
                            "timestamp with time zone",
                            "varchar2(255)"};
    FDefaultFieldType = "nvarchar2(255)";
}

void TOracleTableCreator::GetLobTypes() {
    FLobTypes = TTextList{"blob", "clob", "long", "long raw", "nclob"};
}
