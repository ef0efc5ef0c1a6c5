// Test-side stand-ins for the layers above the core that the many-item tasks reach (header-only):
// a folder scan with the file layer's rules, a comma-separated file source and file destination
// that really read and write files, a source database whose tables hold rows of their own, and a
// destination database side that keeps the rows written into its table.
#pragma once

#include "core/records/UDBReader.h"
#include "core/records/UDBWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/UFileWriterMakers.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "core/ports/USourceDBSide.h"
#include "core/ports/USourceReaderMakers.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "tables/USqlDialect.h"
#include "tables/UTableStruct.h"
#include "tests/core/DestTestFakes.h"
#include "tests/core/SourceOptionsTestFakes.h"
#include "tests/common/TestSupport.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace manyitemtest {

using Rows = std::vector<std::vector<std::string>>;

/// The text cut at every occurrence of Separator.
inline std::vector<std::string> Split(const std::string& Text, char Separator) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    for (;;) {
        const size_t Found = Text.find(Separator, Start);
        Parts.push_back(Text.substr(Start, Found - Start));
        if (Found == std::string::npos)
            return Parts;
        Start = Found + 1;
    }
}

/// The lines of a file without line ends.
inline std::vector<std::string> FileLines(const std::string& FileName) {
    std::vector<std::string> Lines;
    for (auto Line : Split(testsupport::ReadFile(FileName), '\n')) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty())
            Lines.push_back(Line);
    }
    return Lines;
}

/// Collects the lines of one logger while it lives.
class ScopedLogLines : public TLogAppender {
public:
    explicit ScopedLogLines(const std::string& LoggerName = "Global")
        : Logger_(TLog::GetLogger(LoggerName)) {
        Logger_.AddAppender(this);
    }
    ~ScopedLogLines() override { Logger_.RemoveAppender(this); }
    ScopedLogLines(const ScopedLogLines&) = delete;
    ScopedLogLines& operator=(const ScopedLogLines&) = delete;

    void Append(const std::string& Line) override { Lines.push_back(Line); }
    /// The lines that begin with Prefix ("[error]\t").
    std::vector<std::string> With(const std::string& Prefix) const {
        std::vector<std::string> Found;
        for (const auto& Line : Lines)
            if (Line.rfind(Prefix, 0) == 0)
                Found.push_back(Line.substr(Prefix.size()));
        return Found;
    }

    std::vector<std::string> Lines;

private:
    TLogger& Logger_;
};

// ---- Folder scan -------------------------------------------------------------------------------

/// The file layer's scan rules: a folder's matching files in name order, then (when asked) each
/// sub-folder's, depth first; names holding "DS_Store" skipped; a mask with an extension also
/// requires exactly that extension.
inline void ScanInto(const std::filesystem::path& Folder, const std::string& Mask, bool Recursive,
                     TFolderScanResult& Result) {
    std::vector<std::filesystem::path> Files;
    std::vector<std::filesystem::path> Folders;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error)) {
        if (Entry.is_directory())
            Folders.push_back(Entry.path());
        else if (Entry.is_regular_file())
            Files.push_back(Entry.path());
    }
    std::sort(Files.begin(), Files.end());
    std::sort(Folders.begin(), Folders.end());
    const std::string MaskExt = ExtractFileExt(Mask);
    for (const auto& File : Files) {
        const std::string Name = File.filename().string();
        if (Name.find("DS_Store") != std::string::npos)
            continue;
        if (Mask != "*.*" && fnmatch(Mask.c_str(), Name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        if (!MaskExt.empty() && MaskExt != ".*" && ExtractFileExt(Name) != MaskExt)
            continue;
        Result.Files.push_back(File.string());
        if (Result.FirstFile.empty() && std::filesystem::file_size(File) > 0)
            Result.FirstFile = File.string();
    }
    if (Recursive)
        for (const auto& Sub : Folders)
            ScanInto(Sub, Mask, Recursive, Result);
}

/// Registers the scan for its lifetime; Calls lists "folder|mask|recursive" per scan.
class ScopedFolderScan {
public:
    ScopedFolderScan() {
        Previous_ = SetFolderScanFunction(
            [this](const std::string& Folder, const std::string& Mask, bool Recursive) {
                Calls.push_back(Folder + "|" + Mask + "|" + (Recursive ? "1" : "0"));
                TFolderScanResult Result;
                ScanInto(Folder, Mask, Recursive, Result);
                return Result;
            });
    }
    ~ScopedFolderScan() { SetFolderScanFunction(std::move(Previous_)); }
    ScopedFolderScan(const ScopedFolderScan&) = delete;
    ScopedFolderScan& operator=(const ScopedFolderScan&) = delete;

    std::vector<std::string> Calls;

private:
    TFolderScanFunction Previous_;
};

// ---- Comma-separated files ---------------------------------------------------------------------

/// Reads a comma-separated file (no quoting) whose first line names the columns, with the
/// optional last column "FileName".
class CsvFileReader : public TDataReader, public TTxtReaderSettings {
public:
    void SetFileName(const std::string& Name) override { FileName_ = Name; }
    void SetFileNameAsColumn(bool Value) override { FileNameAsColumn_ = Value; }
    void SetFileNameWithoutExt(bool Value) override { WithoutExt_ = Value; }
    void SetEncodingName(const std::string&) override {}
    void SetStartRow(int64_t) override {}
    void SetMultiLine(bool) override {}
    void SetDelimiter(char) override {}
    void SetQuoteChar(char) override {}
    void SetHasHeader(bool) override {}
    void SetColumnCount(int) override {}

    void Open() override {
        if (!FileExists(FileName_))
            throw EKestrova("Can not find file: " + FileName_);
        std::vector<std::string> Lines = FileLines(FileName_);
        Names_ = Lines.empty() ? std::vector<std::string>() : Split(Lines.front(), ',');
        Rows_.clear();
        for (size_t Line = 1; Line < Lines.size(); ++Line)
            Rows_.push_back(Split(Lines[Line], ','));
        Next_ = 0;
    }
    void Close() override {}
    void GotoIndex(int64_t Index) override { Next_ = Index; }
    bool HasNext() override { return Next_ < static_cast<int64_t>(Rows_.size()); }
    void Next() override {
        Current_ = Next_++;
        FRecordIndex = Current_ + 1;
    }
    int GetColumnCount() override {
        return static_cast<int>(Names_.size()) + (FileNameAsColumn_ ? 1 : 0);
    }
    std::string GetColumnName(int Index) override {
        if (IsFileNameColumn(Index))
            return "FileName";
        return Names_.at(static_cast<size_t>(Index));
    }
    std::string GetValue(int Index) override {
        if (IsFileNameColumn(Index)) {
            const std::string Name = ExtractFileName(FileName_);
            return WithoutExt_ ? ChangeFileExt(Name, "") : Name;
        }
        return Rows_.at(static_cast<size_t>(Current_)).at(static_cast<size_t>(Index));
    }
    int64_t GetRecordCount() override { return static_cast<int64_t>(Rows_.size()); }
    std::string GetDesc() override { return "From CSV " + FileName_; }
    std::string GetBadFileName() override { return FileName_ + "_bad.csv"; }

private:
    bool IsFileNameColumn(int Index) const {
        return FileNameAsColumn_ && Index == static_cast<int>(Names_.size());
    }

    std::string FileName_;
    bool FileNameAsColumn_ = false;
    bool WithoutExt_ = false;
    std::vector<std::string> Names_;
    Rows Rows_;
    int64_t Next_ = 0;
    int64_t Current_ = -1;
};

/// Registers CsvFileReader as the text source for its lifetime.
class ScopedCsvReaders {
public:
    ScopedCsvReaders() {
        Previous_ = SetTxtReaderMaker([] {
            auto Reader = std::make_unique<CsvFileReader>();
            TTxtReaderSettings* Settings = Reader.get();
            return TMadeSourceReader<TTxtReaderSettings>{std::move(Reader), Settings};
        });
    }
    ~ScopedCsvReaders() { SetTxtReaderMaker(std::move(Previous_)); }
    ScopedCsvReaders(const ScopedCsvReaders&) = delete;
    ScopedCsvReaders& operator=(const ScopedCsvReaders&) = delete;

private:
    TTxtReaderMaker Previous_;
};

/// Writes comma-separated lines: a header of its columns, then one line per row. The file is
/// created at Open (an existing one is replaced, as the real destination does after its backup)
/// and completed at Close. With a column-index list, record column i goes to output column
/// Indexes[i] ("-1": not written).
class CsvFileWriter : public TDataWriter, public TTxtWriterSettings {
public:
    void SetFileName(const std::string& Name) override { FileName_ = Name; }
    void SetEncoding(const std::string&) override {}
    void SetDestOptions(TTableStruct* Struct) override {
        Columns_ = Struct->FSelectedFieldNames.Strings();
    }
    void SetColumnNames(const std::vector<std::string>& Names) override { Columns_ = Names; }
    void SetColumnIndexes(const std::vector<std::string>& Indexes) override { Indexes_ = Indexes; }
    void SetDelimiter(const std::string&) override {}
    void SetQuotedBy(const std::string&) override {}
    void SetHeader(bool Header) override { Header_ = Header; }
    void SetTrailing(bool) override {}
    void SetQuotedNumber(bool) override {}
    void SetReplaceCRLF(bool) override {}

    const std::vector<std::string>& GetColumnNames() override { return Columns_; }
    int GetColumnCount() override {
        return Indexes_.empty() ? static_cast<int>(Columns_.size())
                                : static_cast<int>(Indexes_.size());
    }
    void Open() override {
        Text_.clear();
        if (Header_)
            Text_ += Join(Columns_) + "\n";
    }
    void ClearValues() override { Row_.assign(Columns_.size(), ""); }
    void SetValue(int Index, const std::string& Value) override {
        size_t Target = static_cast<size_t>(Index);
        if (!Indexes_.empty()) {
            const int Mapped = std::stoi(Indexes_.at(static_cast<size_t>(Index)));
            if (Mapped < 0)
                return;
            Target = static_cast<size_t>(Mapped);
        }
        Row_.at(Target) = Value;
    }
    void Write() override { Text_ += Join(Row_) + "\n"; }
    void Close() override { testsupport::WriteFile(FileName_, Text_); }

private:
    static std::string Join(const std::vector<std::string>& Values) {
        std::string Line;
        for (size_t Index = 0; Index < Values.size(); ++Index)
            Line += (Index > 0 ? "," : "") + Values[Index];
        return Line;
    }

    std::string FileName_;
    bool Header_ = false;
    std::vector<std::string> Columns_;
    std::vector<std::string> Indexes_;
    std::vector<std::string> Row_;
    std::string Text_;
};

/// Registers CsvFileWriter as the text destination for its lifetime.
class ScopedCsvWriters {
public:
    ScopedCsvWriters() {
        TFileWriterMakers Makers;
        Makers.Txt = [] {
            auto Writer = std::make_unique<CsvFileWriter>();
            TMadeFileWriter<TTxtWriterSettings> Made;
            Made.Settings = Writer.get();
            Made.Writer = std::move(Writer);
            return Made;
        };
        Previous_ = SetFileWriterMakers(std::move(Makers));
    }
    ~ScopedCsvWriters() { SetFileWriterMakers(std::move(Previous_)); }
    ScopedCsvWriters(const ScopedCsvWriters&) = delete;
    ScopedCsvWriters& operator=(const ScopedCsvWriters&) = delete;

private:
    TFileWriterMakers Previous_;
};

// ---- Source database ---------------------------------------------------------------------------

/// A table of the source database: its columns and rows.
struct SourceTable {
    std::vector<std::string> Columns;
    Rows Data;
};

/// Reads the table named in its settings; a statement listing quoted column names reads those
/// columns in that order, "select * ..." every column.
class TableReader : public TDBReader {
public:
    explicit TableReader(const std::map<std::string, SourceTable>* Tables) : Tables_(Tables) {}

    void SetReadBuffer(int) override {}
    int GetReadBuffer() override { return 50; }
    void Open() override {
        // No schema is the logon's own, as on the server.
        const auto Found = Tables_->find((FSchema.empty() ? "SCOTT" : FSchema) + "." + FTableName);
        if (Found == Tables_->end())
            throw EKestrova("ORA-00942: table or view does not exist");
        const SourceTable& Table = Found->second;
        Picked_.clear();
        FColumnNames.clear();
        const size_t From = FSql.find(" from ");
        const std::string List = FSql.substr(7, From - 7);
        for (size_t Index = 0; Index < Table.Columns.size(); ++Index)
            if (List == "*") {
                Picked_.push_back(Index);
                FColumnNames.push_back(Table.Columns[Index]);
            }
        if (List != "*")
            for (auto Name : Split(List, ',')) {
                Name = Name.substr(1, Name.size() - 2);
                const auto Column = std::find(Table.Columns.begin(), Table.Columns.end(), Name);
                if (Column == Table.Columns.end())
                    throw EKestrova("ORA-00904: \"" + Name + "\": invalid identifier");
                Picked_.push_back(static_cast<size_t>(Column - Table.Columns.begin()));
                FColumnNames.push_back(Name);
            }
        Data_ = &Table.Data;
        FRecordCount = static_cast<int64_t>(Data_->size());
        Next_ = 0;
    }
    void Close() override {}
    void GotoIndex(int64_t Index) override { Next_ = Index; }
    bool HasNext() override { return Next_ < static_cast<int64_t>(Data_->size()); }
    void Next() override {
        Current_ = Next_++;
        FRecordIndex = Current_ + 1;
    }
    std::string GetColumnName(int Index) override {
        return FColumnNames.at(static_cast<size_t>(Index));
    }
    std::string GetValue(int Index) override {
        return Data_->at(static_cast<size_t>(Current_)).at(Picked_.at(static_cast<size_t>(Index)));
    }

private:
    const std::map<std::string, SourceTable>* Tables_;
    const Rows* Data_ = nullptr;
    std::vector<size_t> Picked_;
    int64_t Next_ = 0;
    int64_t Current_ = -1;
};

/// The logged-on source database of schema SCOTT with the tables the test adds; registered with
/// its dialect for its lifetime.
class TablesSourceDB : public TSourceDBSide {
public:
    TablesSourceDB() {
        PreviousSide_ = SetSourceDBSide(this);
        PreviousDialect_ = SetSqlDialectMaker(&sourcetest::MakeFakeDialect);
    }
    ~TablesSourceDB() override {
        SetSourceDBSide(PreviousSide_);
        SetSqlDialectMaker(PreviousDialect_);
    }
    TablesSourceDB(const TablesSourceDB&) = delete;
    TablesSourceDB& operator=(const TablesSourceDB&) = delete;

    /// Adds <Schema>.<Name> with string columns.
    void AddTable(const std::string& Name, std::vector<std::string> Columns, Rows Data,
                  const std::string& Schema = "SCOTT") {
        auto& Catalogue = Dictionary.Tables[Schema + "." + Name];
        Catalogue.clear();
        for (const auto& Column : Columns)
            Catalogue.push_back({Column, "VARCHAR2(40)", TFieldType::ftString});
        Tables[Schema + "." + Name] = SourceTable{std::move(Columns), std::move(Data)};
    }

    std::string GetDBType() const override { return "Oracle"; }
    std::string GetConnectionCaption() const override { return "SCOTT@127.0.0.1:1521:ORCL"; }
    std::unique_ptr<TDBReader> NewDBReader() override {
        return std::make_unique<TableReader>(&Tables);
    }
    TDBStructDictionary& GetStructDictionary() override { return Dictionary; }
    std::string GetCurrentSchema() override { return "SCOTT"; }
    std::vector<std::string> GetTables(const std::string& Schema) override {
        std::vector<std::string> Names;
        for (const auto& Entry : Tables)
            if (Entry.first.rfind(Schema + ".", 0) == 0)
                Names.push_back(Entry.first.substr(Schema.size() + 1));
        return Names;
    }
    std::vector<std::string> GetViews(const std::string&) override { return {}; }

    desttest::ScriptedDictionary Dictionary;
    std::map<std::string, SourceTable> Tables;

private:
    TSourceDBSide* PreviousSide_ = nullptr;
    TSqlDialectMaker PreviousDialect_ = nullptr;
};

// ---- Destination database ----------------------------------------------------------------------

/// Keeps every row written, in the table's column order.
class RowKeepingWriter : public TDBWriter {
public:
    explicit RowKeepingWriter(Rows* Written) : Written_(Written) {}
    void Write() override { Written_->push_back(FRowValues); }

private:
    Rows* Written_;
};

/// The logged-on destination database of schema SCOTT; registered for its lifetime. Its writers
/// keep the rows in Written.
class RowKeepingDestSide : public TDestDBSide {
public:
    RowKeepingDestSide() { Previous_ = SetDestDBSide(this); }
    ~RowKeepingDestSide() override { SetDestDBSide(Previous_); }
    RowKeepingDestSide(const RowKeepingDestSide&) = delete;
    RowKeepingDestSide& operator=(const RowKeepingDestSide&) = delete;

    /// Adds SCOTT.<Name> with string columns.
    void AddTable(const std::string& Name, const std::vector<std::string>& Columns) {
        auto& Catalogue = Dictionary.Tables["SCOTT." + Name];
        Catalogue.clear();
        for (const auto& Column : Columns)
            Catalogue.push_back({Column, "VARCHAR2(40)", TFieldType::ftString});
    }

    std::string GetDBType() const override { return "Oracle"; }
    std::string GetConnectionCaption() const override { return "SCOTT@127.0.0.1:1521:ORCL"; }
    std::unique_ptr<TDBWriter> NewDBWriter() override {
        return std::make_unique<RowKeepingWriter>(&Written);
    }
    TDBStructDictionary& GetStructDictionary() override { return Dictionary; }
    std::string GetCurrentSchema() override { return "SCOTT"; }

    desttest::ScriptedDictionary Dictionary;
    Rows Written;

private:
    TDestDBSide* Previous_ = nullptr;
};

} // namespace manyitemtest
