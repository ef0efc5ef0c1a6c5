// An in-memory record source for tests of readers, decorators and the engine (header-only).
#pragma once

#include "core/records/UDataReader.h"

#include <string>
#include <vector>

namespace testsupport {

/// Rows held in memory. GotoIndex positions before a row; Next makes it current and sets the
/// record index to its 1-based number. The record count can be overridden (-1, an estimate).
class FakeDataReader : public TDataReader {
public:
    FakeDataReader(std::vector<std::string> ColumnNames, std::vector<std::vector<std::string>> Rows)
        : ColumnNames_(std::move(ColumnNames)), Rows_(std::move(Rows)),
          RecordCount_(static_cast<int64_t>(Rows_.size())) {}

    /// Rows 1..Count with one column "N" holding the row number.
    static FakeDataReader Numbered(int Count) {
        std::vector<std::vector<std::string>> Rows;
        for (int Row = 1; Row <= Count; ++Row)
            Rows.push_back({std::to_string(Row)});
        return FakeDataReader({"N"}, std::move(Rows));
    }

    void Open() override {
        ++OpenCalls;
        Next_ = 0;
    }
    void Close() override { ++CloseCalls; }
    void GotoIndex(int64_t Index) override {
        LastGotoIndex = Index;
        Next_ = Index;
    }
    bool HasNext() override { return Next_ >= 0 && Next_ < static_cast<int64_t>(Rows_.size()); }
    void Next() override {
        Current_ = Next_++;
        FRecordIndex = Current_ + 1;
    }
    std::string GetColumnName(int Index) override {
        return ColumnNames_.at(static_cast<size_t>(Index));
    }
    std::string GetValue(int Index) override {
        return Rows_.at(static_cast<size_t>(Current_)).at(static_cast<size_t>(Index));
    }
    std::string FilteredValue(int Index) override { return FilteredPrefix + GetValue(Index); }
    int64_t GetRecordCount() override { return RecordCount_; }
    int GetColumnCount() override { return static_cast<int>(ColumnNames_.size()); }
    bool IsRecordCountEstimated() override { return Estimated; }
    std::string GetDesc() override { return "Fake rows"; }
    std::string GetBadFileName() override { return "/tmp/fake_bad.csv"; }

    /// Overrides the reported record count.
    void SetRecordCount(int64_t Count) { RecordCount_ = Count; }
    /// Sets the current record index directly.
    void SetRecordIndex(int64_t Index) { FRecordIndex = Index; }

    /// Prefix FilteredValue adds, so tests can tell it from GetValue.
    std::string FilteredPrefix;
    bool Estimated = false;
    int OpenCalls = 0;
    int CloseCalls = 0;
    int64_t LastGotoIndex = -1;

private:
    std::vector<std::string> ColumnNames_;
    std::vector<std::vector<std::string>> Rows_;
    int64_t RecordCount_;
    int64_t Next_ = 0;
    int64_t Current_ = -1;
};

} // namespace testsupport
