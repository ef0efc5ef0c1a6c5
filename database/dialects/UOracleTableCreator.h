// The Oracle table creator: Oracle's data types, 30-character names in upper case.
#pragma once

#include "database/dialects/UTableCreator.h"

/// Creates Oracle tables: the Oracle dialect, the Oracle type list (default "nvarchar2(255)"),
/// 30-character table, column and index names, upper-case valid names, and index names that carry
/// their table's name.
class TOracleTableCreator : public TTableCreator {
public:
    TOracleTableCreator();

    /// False: index names are per schema, so an index gets "_<table>".
    bool IndexNamesPerTable() const override;
    /// 30.
    int GetMaxTableNameLength() const override;
    /// 30.
    int GetMaxFieldNameLength() const override;
    int GetMaxColumnCount() const override;
    /// The name in upper case (ASCII letters).
    std::string NormalizeName(const std::string& Name) const override;

protected:
    void CreateDBHelper() override;
    void GetFieldTypes() override;
    void GetLobTypes() override;
};
