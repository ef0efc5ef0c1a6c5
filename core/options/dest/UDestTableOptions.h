// The table of a table destination: its name, how rows are written, and the SQL-script
// alternative.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <array>
#include <cstdint>
#include <string>

/// Keys DestTable (older name Table), LoadType (0 "Append", 1 "Replace", 2 "Update", 3
/// "Upsert"), UpdateKey (written only with 2 and 3), SaveTo, SaveToSql (read only),
/// SaveToSqlFile, SqlToSqlEncoding.
class TDestTableOptions : public TDataConvertModel {
public:
    /// The load types; the stored LoadType numbers are their positions.
    static constexpr std::array<const char*, 4> LoadTypeNames = {"Append", "Replace", "Update",
                                                                 "Upsert"};

    /// A copy of the schema options' DestSchema, set by the owner; never saved.
    std::string Schema;
    /// Destination table name.
    std::string DestTable;
    /// "Append", "Replace", "Update" or "Upsert"; empty in a new object (saved as "Replace").
    std::string LoadType;
    /// The key column of update and upsert.
    std::string UpdateKey;
    /// "Database Table" or "SQL File".
    std::string SaveTo = "Database Table";
    /// Path of the SQL script written instead of the table.
    std::string SaveToSqlFile;
    /// Encoding key of that script.
    std::string SqlToSqlEncoding;

    /// Writes the keys; an empty LoadType first becomes "Replace" (here too); a load type other
    /// than the four names writes neither LoadType nor UpdateKey.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// Reads the keys; a LoadType number other than 0 to 3 leaves the load type as it was;
    /// SaveToSql=1 turns SaveTo into "SQL File"; the two SaveTo words are taken in any case and
    /// with or without their blank.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// DestTable, LoadType, UpdateKey, SaveTo and SaveToSqlFile equal exactly; SqlToSqlEncoding
    /// names the same encoding.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// LoadType 0 to 3 (the number as read from the file), and a number; SaveTo one of its two
    /// words, and a script name with "SQL File".
    [[nodiscard]] std::string Validate() const override;
    /// What is wrong with SaveTo, SaveToSql and SaveToSqlFile as the last LoadFromFile read them
    /// (a script asked for without its file, naming the key); empty when nothing.
    const std::string& SaveToProblem() const { return FSaveToError; }

private:
    /// What is wrong with the LoadType text of the last LoadFromFile; empty when nothing.
    std::string FLoadTypeError;
    /// The LoadType number of the last LoadFromFile (0 before any), kept for Validate.
    int64_t FLoadTypeNumber = 0;
    /// What is wrong with SaveTo and SaveToSqlFile of the last LoadFromFile; empty when nothing.
    std::string FSaveToError;
    /// Set by LoadFromFile when the session names no table.
    std::string FTableError;
};
