// Scripted record sources, destinations, bad-row files, option models and a pinned clock for the
// tests of the conversion item, the record loop and the session executor (header-only).
#pragma once

#include "core/records/UBadRowSink.h"
#include "core/model/UConvertItemSides.h"
#include "core/engine/UConvertStatus.h"
#include "core/records/UDataReader.h"
#include "core/records/UDataWriter.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/source/USourceOptions.h"
#include "platform/base/Error.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace enginetest {

/// Rows in memory; column 0 of row n (1-based) holds its id "r<n>". FilteredValue raises at the
/// chosen rows; the record count can be set apart from the rows (estimates, -1).
class ScriptedReader : public TDataReader {
public:
    ScriptedReader(int64_t RowCount, int ColumnCount = 2) : ColumnCount_(ColumnCount) {
        for (int64_t Row = 1; Row <= RowCount; ++Row) {
            std::vector<std::string> Values{"r" + std::to_string(Row)};
            for (int Column = 1; Column < ColumnCount; ++Column)
                Values.push_back("v" + std::to_string(Row) + "." + std::to_string(Column));
            Rows.push_back(std::move(Values));
        }
        RecordCount = RowCount;
    }

    std::vector<std::vector<std::string>> Rows;
    /// What GetRecordCount reports.
    int64_t RecordCount = 0;
    bool Estimated = false;
    /// Rows (1-based) whose FilteredValue of column 1 raises.
    std::set<int64_t> ReadFailRows;
    std::string BadFileName = "/nowhere/src_bad.csv";
    int OpenCalls = 0;
    int CloseCalls = 0;
    std::vector<int64_t> GotoCalls;
    int64_t NextCalls = 0;

    void Open() override {
        ++OpenCalls;
        Next_ = 0;
    }
    void Close() override { ++CloseCalls; }
    void GotoIndex(int64_t Index) override {
        GotoCalls.push_back(Index);
        Next_ = Index;
    }
    bool HasNext() override { return Next_ < static_cast<int64_t>(Rows.size()); }
    void Next() override {
        ++NextCalls;
        Current_ = Next_++;
        FRecordIndex = Current_ + 1;
    }
    std::string GetColumnName(int Index) override { return "C" + std::to_string(Index); }
    std::string GetValue(int Index) override {
        return Rows.at(static_cast<size_t>(Current_)).at(static_cast<size_t>(Index));
    }
    std::string FilteredValue(int Index) override {
        if (Index == 1 && ReadFailRows.count(Current_ + 1))
            throw EKestrova("cannot read r" + std::to_string(Current_ + 1));
        return GetValue(Index);
    }
    int64_t GetRecordCount() override { return RecordCount; }
    int GetColumnCount() override { return ColumnCount_; }
    bool IsRecordCountEstimated() override { return Estimated; }
    std::string GetDesc() override { return "From scripted rows"; }
    std::string GetBadFileName() override { return BadFileName; }

    /// The ids of the rows taken with Next, in order.
    std::vector<std::string> IdsOf(int64_t From, int64_t To) const {
        std::vector<std::string> Ids;
        for (int64_t Row = From; Row <= To; ++Row)
            Ids.push_back("r" + std::to_string(Row));
        return Ids;
    }

private:
    int ColumnCount_;
    int64_t Next_ = 0;
    int64_t Current_ = -1;
};

/// A destination that keeps the rows it wrote. One by one, SetValue and Write raise at the chosen
/// rows (told by the id in column 0). As a batch writer it collects BatchSize rows and writes them
/// in Write when the batch is full, or in FlushBatch; rows of BatchFailRows then fail, the others
/// are written, and the write raises when any failed.
class ScriptedWriter : public TDataWriter {
public:
    explicit ScriptedWriter(int ColumnCount = 2) {
        for (int Column = 0; Column < ColumnCount; ++Column)
            Names_.push_back("D" + std::to_string(Column));
    }

    std::set<std::string> SetFailRows;
    std::set<std::string> WriteFailRows;
    std::set<std::string> BatchFailRows;
    /// 0 writes one by one.
    int BatchSize = 0;
    /// Makes the next FlushBatch raise without naming failed rows (a lost connection).
    bool FlushBreaks = false;
    std::vector<std::vector<std::string>> Written;
    int OpenCalls = 0;
    int CloseCalls = 0;
    int FlushCalls = 0;
    int FlushBatchCalls = 0;
    std::string Desc = "To scripted table";
    /// Whether the writer asks for the source's sample rows.
    bool WantsSample = false;
    int SampleCalls = 0;
    int InitByStructCalls = 0;
    /// Runs when the writer is closed (a test moves its clock there).
    std::function<void()> OnClose;

    const std::vector<std::string>& GetColumnNames() override { return Names_; }
    void Open() override { ++OpenCalls; }
    void Close() override {
        ++CloseCalls;
        if (OnClose)
            OnClose();
    }
    void InitBySourceTableStruct(TTableStruct*) override { ++InitByStructCalls; }
    bool NeedReadSourceSample() override { return WantsSample; }
    void ReadSourceSample(const TSampleRows&) override { ++SampleCalls; }
    void Flush() override { ++FlushCalls; }
    void ClearValues() override { Row_.assign(Names_.size(), ""); }
    void SetValue(int Index, const std::string& Value) override {
        if (Index == 0 && SetFailRows.count(Value))
            throw EKestrova("cannot set " + Value);
        Row_.at(static_cast<size_t>(Index)) = Value;
    }
    void Write() override {
        if (BatchSize <= 0) {
            if (WriteFailRows.count(Row_[0]))
                throw EKestrova("cannot write " + Row_[0]);
            Written.push_back(Row_);
            return;
        }
        Batch_.push_back(Row_);
        if (static_cast<int>(Batch_.size()) >= BatchSize)
            WriteBatch();
    }
    bool IsBatchWrite() override { return BatchSize > 0; }
    const std::string& GetBatchFailedRows() override { return FailedRows_; }
    std::string GetBatchErrorText() override { return ErrorText_; }
    int64_t GetBatchErrorCount() override { return ErrorCount_; }
    void FlushBatch() override {
        ++FlushBatchCalls;
        if (FlushBreaks) {
            Batch_.clear();
            ErrorCount_ = 0;
            throw EKestrova("connection lost");
        }
        WriteBatch();
    }
    std::string GetDesc() override { return Desc; }

private:
    void WriteBatch() {
        ErrorCount_ = 0;
        FailedRows_.clear();
        ErrorText_.clear();
        for (const auto& Row : Batch_) {
            if (BatchFailRows.count(Row[0])) {
                ++ErrorCount_;
                FailedRows_ += "\"" + Row[0] + "\"\r\n";
                ErrorText_ += "ORA-00001: unique constraint violated " + Row[0] + "\r\n";
                continue;
            }
            Written.push_back(Row);
        }
        Batch_.clear();
        if (ErrorCount_ > 0)
            throw EKestrova("ORA-24381: error(s) in array DML");
    }

    std::vector<std::string> Names_;
    std::vector<std::string> Row_;
    std::vector<std::vector<std::string>> Batch_;
    int64_t ErrorCount_ = 0;
    std::string FailedRows_;
    std::string ErrorText_;
};

/// Records what the loop hands to the bad-row file: each WriteRow as the source's current row id.
class RecordingBadSink : public TBadRowSink {
public:
    TDataReader* Reader = nullptr;
    std::vector<std::string> RowIds;
    std::vector<std::string> Texts;
    int InitCalls = 0;
    int ResetCalls = 0;
    int FinishCalls = 0;

    void Init(TDataReader& Source) override {
        ++InitCalls;
        Reader = &Source;
    }
    void Reset() override {
        ++ResetCalls;
        HasRows_ = false;
    }
    void WriteRow() override {
        RowIds.push_back(Reader->GetValue(0));
        HasRows_ = true;
    }
    void WriteRowValues(const TRowPosition&, const std::vector<std::string>& Values) override {
        RowIds.push_back(Values.empty() ? std::string() : Values[0]);
        HasRows_ = true;
    }
    void AppendText(const std::string& Text, const std::vector<TRowPosition>&) override {
        Texts.push_back(Text);
        HasRows_ = true;
    }
    /// When set, Finish fails with this text, as a full disk fails the file's last write.
    std::string FinishError;

    void Finish() override {
        ++FinishCalls;
        if (!FinishError.empty())
            throw EInOutError(FinishError);
    }
    bool HasRows() const override { return HasRows_; }
    std::string GetFileName() const override { return "/product/src_bad.csv"; }

private:
    bool HasRows_ = false;
};

/// Source options that hand out a reader they do not own.
class FakeSourceOptions : public TSourceOptions {
public:
    TDataReader* Reader = nullptr;
    std::string Name = "src.csv";
    std::vector<std::string> Columns{"C0", "C1"};
    TSampleRows Sample{{"r1", "v1.1"}};
    int PrepareCalls = 0;
    /// Raise in PrepareConvert (a missing file).
    bool PrepareFails = false;

    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    std::string GetSourceName() const override { return Name; }
    std::string GetItemShortName() const override { return Name; }

    void PrepareConvert() override {
        ++PrepareCalls;
        if (PrepareFails)
            throw EInOutError("Cannot open file \"" + Name + "\".");
    }
    TDataReader* GetDataReader() override { return Reader; }
    const TSampleRows& GetSampleRows() const override { return Sample; }
    std::vector<std::string> GetColumnNames() const override { return Columns; }
    std::vector<std::string> GetSelectedColumnNames() const override { return Columns; }
    int GetSelectedColumnCount() const override { return static_cast<int>(Columns.size()); }
    int GetOriginColumnCount() const override { return static_cast<int>(Columns.size()) + 1; }
};

/// Destination options that hand out a writer they do not own.
class FakeDestOptions : public TDestOptions {
public:
    TDataWriter* Writer = nullptr;
    std::string Name = "DEST";
    bool NTo1 = false;
    bool FirstItem = true;
    bool LastItem = true;
    bool Convert = true;
    int PrepareCalls = 0;
    std::vector<std::vector<std::string>> AdjustCalls;

    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return IsSameClass(Other); }
    std::string GetItemDesc() const override { return Name; }
    std::string GetItemName() const override { return Name; }

    void PrepareConvert() override { ++PrepareCalls; }
    void AdjustForNTo1(const std::vector<std::string>& Names) override {
        AdjustCalls.push_back(Names);
    }
    TDataWriter* GetDataWriter() override { return Writer; }
    bool IsNTo1() const override { return NTo1; }
    bool IsFirstItem() const override { return FirstItem; }
    bool IsLastItem() const override { return LastItem; }
    bool NeedConvert() const override { return Convert; }
};

/// A tick clock the test moves by hand.
struct PinnedClock {
    double Now = 1000000;
    TTickClock Clock() {
        return [this] { return Now; };
    }
};

} // namespace enginetest
