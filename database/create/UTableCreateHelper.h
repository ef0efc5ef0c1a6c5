// The suggested table name and column list that a new table starts from.
#pragma once

#include "support/UTextList.h"

#include <cstdint>
#include <memory>
#include <string>

class TFieldTypeColumnMap;

/// What the create-table command fills its dialog with: a suggested name and the columns, either
/// as "name=destination type" lines or as plain names.
class TTableCreateHelper {
public:
    TTableCreateHelper();
    ~TTableCreateHelper();
    TTableCreateHelper(const TTableCreateHelper&) = delete;
    TTableCreateHelper& operator=(const TTableCreateHelper&) = delete;

    std::string TableName;
    /// "column=destination type", in column order.
    TTextList FieldTypes;
    /// Plain column names, used when FieldTypes is empty.
    TTextList FieldNames;
    /// The source rows the types were proposed from (-1: not from rows), and whether they were
    /// every row the source has.
    int64_t RowsRead = -1;
    bool ReadWholeSource = false;

    /// FieldTypes from "column=ftXxx" lines (a source's field types): each type name becomes the
    /// destination kind's column type, then the kind's dialect adjusts the list. Each line is kept,
    /// also when two columns share a name (the dialog makes names unique).
    void SetSourceFields(const TTextList& FieldTypeNames, const std::string& DestDBType);

private:
    std::unique_ptr<TFieldTypeColumnMap> FColumnMap;
};
