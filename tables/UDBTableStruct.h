// A table structure filled from a live table or query of one database side.
#pragma once

#include "tables/UTableStruct.h"
#include "support/UTextList.h"

#include "platform/base/FieldType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// One result column of a query: its name and dataset field type.
struct TResultColumn {
    std::string Name;
    TFieldType FieldType = TFieldType::ftUnknown;
};

/// What a table structure reads of a database side: the catalogue and the result columns of a
/// query. The database layer implements it over the side's object factory (its dictionary and
/// connection).
class TDBStructDictionary {
public:
    virtual ~TDBStructDictionary() = default;

    /// Column name=type text of a table, in column order, as the catalogue reports them.
    virtual TTextList GetDBFieldTypes(const std::string& Schema, const std::string& TableName) = 0;
    /// Column name=type as it is declared, with its size where it has one (VARCHAR2(40),
    /// NUMBER(10,2)): what a saved field map writes, so that the file keeps the sizes. The
    /// catalogue's types where the side tells no more.
    virtual TTextList GetDeclaredFieldTypes(const std::string& Schema,
                                            const std::string& TableName) {
        return GetDBFieldTypes(Schema, TableName);
    }
    /// "select * from " + the schema-qualified, quoted table name of the side's SQL dialect.
    virtual std::string GetSelectAllSql(const std::string& Schema,
                                        const std::string& TableName) = 0;
    /// Fills column name -> text encoding of a table (the Oracle dictionary adds nothing).
    virtual void FetchColumnEncodings(const std::string& Schema, const std::string& TableName,
                                      TTextList& Encodings) = 0;
    /// Opens the query on the side's connection, fetching one row at a time, and gives its result
    /// columns in order. Throws EKestrova when the query cannot be opened.
    virtual std::vector<TResultColumn> OpenQueryColumns(const std::string& Sql) = 0;
    /// Fills column name -> the most characters a value of the column can hold, for character
    /// columns of a declared size; nothing in the base (no limit is known).
    virtual void FetchColumnCharLimits(const std::string& /*Schema*/,
                                       const std::string& /*TableName*/, TTextList& /*Limits*/) {}
    /// GetDBFieldTypes and FetchColumnCharLimits together, where the side reads both in one look
    /// at its catalogue (a table structure needs both each time it is filled).
    virtual void FetchFieldTypesAndCharLimits(const std::string& Schema,
                                              const std::string& TableName, TTextList& Types,
                                              TTextList& Limits) {
        Types = GetDBFieldTypes(Schema, TableName);
        FetchColumnCharLimits(Schema, TableName, Limits);
    }
    /// FetchFieldTypesAndCharLimits, and the declared types (GetDeclaredFieldTypes) where the same
    /// look at the catalogue gives them; Declared is left without them where it does not.
    virtual void FetchColumnDescriptions(const std::string& Schema, const std::string& TableName,
                                         TTextList& Types, TTextList& Limits,
                                         std::optional<TTextList>& Declared) {
        FetchFieldTypesAndCharLimits(Schema, TableName, Types, Limits);
        Declared.reset();
    }
    /// A count that grows with each statement the program sends (db::StatementsSent); none where
    /// the side cannot tell. A table described at one count is still so described at the same.
    virtual std::optional<uint64_t> StatementsSent() const { return std::nullopt; }

    /// The declared types of Schema.TableName as a table structure of this side read them last
    /// (RememberDeclaredFieldTypes), while the statement count is still the one they were read
    /// at: a session read again to see whether it changed, and its save, describe the table once.
    std::optional<TTextList> DeclaredFieldTypesAsRead(const std::string& Schema,
                                                      const std::string& TableName) const {
        const std::optional<uint64_t> Sent = StatementsSent();
        if (!Sent || !FDeclaredAsRead || FDeclaredAsRead->StatementsSent != *Sent ||
            FDeclaredAsRead->Schema != Schema || FDeclaredAsRead->TableName != TableName)
            return std::nullopt;
        return FDeclaredAsRead->Types;
    }
    void RememberDeclaredFieldTypes(const std::string& Schema, const std::string& TableName,
                                    uint64_t Sent, const TTextList& Types) {
        FDeclaredAsRead = TDeclaredAsRead{Schema, TableName, Sent, Types};
    }

private:
    struct TDeclaredAsRead {
        std::string Schema, TableName;
        uint64_t StatementsSent = 0;
        TTextList Types;
    };
    std::optional<TDeclaredAsRead> FDeclaredAsRead;
};

/// Why the result columns ColumnNames of the query Sql cannot be told apart by name, naming each
/// repeated name with its places and the way out; empty when every name is its own. Oracle runs
/// such a query, but each value is found by its column's name from the first page on.
std::string RepeatedColumnNamesProblem(const std::string& Sql,
                                       const std::vector<std::string>& ColumnNames);

/// A table structure that reads its columns from the database side it is given.
class TDBTableStruct : public TTableStruct {
public:
    /// Dictionary of the side to read; not owned; must outlive the structure.
    explicit TDBTableStruct(TDBStructDictionary* Dictionary) : FDictionary(Dictionary) {}

    /// Reads the column types, names and field types of the table FSchema.FTableName, logging each
    /// step at debug level. A catalogue error passes to the caller; a table that cannot be queried
    /// leaves the names empty. MayReuse: the description this read last of the same table stands
    /// when the program has sent no statement since (a load's run after its session's reading).
    void FillStruct(bool MayReuse = false);
    /// Names and field types of the result columns of a query: FFieldNames, FSelectedFieldNames and
    /// FFieldTypes are rebuilt. A query that cannot be opened is logged at debug level and leaves
    /// them empty. Two result columns of one name raise RepeatedColumnNamesProblem.
    void FetchFieldNamesAndTypes(const std::string& Sql);
    /// The same as FetchFieldNamesAndTypes; query sources use it.
    void FillStructBySql(const std::string& Sql);

    TDBStructDictionary* GetDictionary() const { return FDictionary; }

    /// The declared column types of FSchema.FTableName (GetDeclaredFieldTypes): those a FillStruct
    /// of this side read with the columns of this table when no statement was sent since, else
    /// read now. A catalogue error passes to the caller.
    TTextList GetDeclaredFieldTypes() const;

protected:
    /// The side's dictionary; not owned.
    TDBStructDictionary* FDictionary;

private:
    /// What FillStruct read last, and the statement count when it had read it.
    struct TDescription {
        std::string Schema, TableName;
        uint64_t StatementsSent = 0;
        TTextList FieldDBTypes, FieldCharLimits, FieldNames, SelectedFieldNames, ColumnEncodings;
        TFieldTypeDictionary FieldTypes;
    };
    std::optional<TDescription> FLastDescription;
};
