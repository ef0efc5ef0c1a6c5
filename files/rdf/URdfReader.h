// The record source of RDF files: the statements of the file's cached triple table, or one record
// per subject.
#pragma once

#include "files/base/UFileReader.h"

#include "core/ports/USourceReaderMakers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TRdfFileStruct;

/// Reads the records of an RDF file through its cached TRdfFileStruct: "S-P-O" gives one record
/// per statement (subject, predicate, object, and graph_name for N-Quads); "Relational" one record
/// per subject (of the class, when one is set) with a column per predicate. A large file read as
/// S-P-O streams chunk by chunk, and its record count is then an estimate.
class TRdfReader : public TFileReader, public TRdfReaderSettings {
public:
    TRdfReader();
    ~TRdfReader() override;

    // --- Settings ---
    void SetFileName(const std::string& FileName) override;
    void SetFileNameAsColumn(bool Value) override;
    void SetFileNameWithoutExt(bool Value) override;
    void SetFileNameFolder(const std::string& Folder) override;
    /// "Relational" for one record per subject; any other text reads statements.
    void SetDataMode(const std::string& Mode) override { FDataMode = Mode; }
    void SetClassType(const std::string& ClassIri) override { FRdfClass = ClassIri; }

    // --- Record source ---
    void Open() override;
    void Close() override;
    /// Raises "Index out range. Index: <n>, Total: <count>" at or past the record count unless the
    /// count is an estimate.
    void GotoIndex(int64_t Index) override;
    bool HasNext() override;
    void Next() override;
    int64_t GetRecordCount() override { return FRecordCount; }
    bool IsRecordCountEstimated() override;
    std::string ColumnValueNoFileName(int Index) override;
    /// The value as a view of the record's text (a huge term is not copied again); the file-name
    /// column as the base gives it.
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;
    /// A statement of the file that could not be read is a record rejected with the reason.
    std::string GetRecordFault() const override { return FFault; }
    /// How many statements could not be read, and the first reason.
    std::string GetReadNotice() override;
    /// What the view of the file leaves out: datatypes and language tags, in the relational
    /// view also graph names and the values joined to another in a cell.
    /// A load whose columns take no graph_name leaves out the graph names of the statements too.
    const TLeftOutValues& GetLeftOutValues() const override;
    /// Notes whether the load's columns take graph_name.
    void SetColumnCharLimits(const std::vector<int64_t>& Limits) override;

    /// The struct read by the last Open; none before.
    TRdfFileStruct* GetFileStruct() { return FFileStruct; }

private:
    std::string FDataMode = "S-P-O";
    std::string FRdfClass;
    int64_t FRecordCount = 0;
    TRdfFileStruct* FFileStruct = nullptr;
    std::vector<std::string> FValues;
    /// The current record's huge terms as the struct's table holds them (no data: in FValues).
    std::vector<std::string_view> FLent;
    std::string FFault;
    /// Whether the load's columns leave graph_name out, and what it then leaves out in all.
    bool FGraphNotRead = false;
    mutable TLeftOutValues FLeftOutWithGraphs;
};

/// Registers TRdfReader as the maker of RDF sources. Call once at start-up.
void RegisterRdfReaderMaker();
