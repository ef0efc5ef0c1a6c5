// The forwarding base of reader decorators: every operation goes to an inner reader.
#pragma once

#include "core/records/UDataReader.h"

/// Passes the reader operations to an inner reader (not owned) unchanged; Reopen and OpenFirst
/// reach the inner reader through its Open; IsRecordCountEstimated keeps the base's false.
class TFilterDataReader : public TDataReader {
public:
    explicit TFilterDataReader(TDataReader* InnerReader);

    int64_t GetRecordIndex() const override;
    std::string GetPositionText() const override;
    TRowPosition GetRowPosition() const override;
    bool HasHeader() const override;
    /// "FilterDataReader class " + class name + CR LF + " " + the inner reader's GetDescription.
    std::string GetDescription() override;
    void Open() override;
    void Close() override;
    void GotoIndex(int64_t Index) override;
    bool HasNext() override;
    void Next() override;
    std::string GetColumnName(int Index) override;
    std::string GetValue(int Index) override;
    std::string FilteredValue(int Index) override;
    std::string_view GetValueView(int Index, std::string& Scratch) override;
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;
    std::string GetRecordFault() const override;
    bool MarksNulls() const override { return FInnerReader->MarksNulls(); }
    bool IsNullValue(int Index) const override { return FInnerReader->IsNullValue(Index); }
    bool MarksNumberValues() const override { return FInnerReader->MarksNumberValues(); }
    bool NumbersAreSerialDays() const override { return FInnerReader->NumbersAreSerialDays(); }
    bool IsNumberValue(int Index) override { return FInnerReader->IsNumberValue(Index); }
    bool IsDateValue(int Index) override { return FInnerReader->IsDateValue(Index); }
    std::string GetReadNotice() override;
    const TLeftOutValues& GetLeftOutValues() const override;
    bool GivesStandIns() const override { return FInnerReader->GivesStandIns(); }
    std::string_view StandInReason(int Index, int64_t& Values) override {
        return FInnerReader->StandInReason(Index, Values);
    }
    /// The inner reader's record as it read it: a rejected record goes to the bad-row file whole.
    std::vector<std::string> GetRecordValues() override;
    bool KeepsRecordBytes() override { return FInnerReader->KeepsRecordBytes(); }
    std::string GetHeadBytes() override { return FInnerReader->GetHeadBytes(); }
    bool PutRecordBytes(const TRowPosition& Position,
                        const std::function<void(std::string_view)>& Put) override {
        return FInnerReader->PutRecordBytes(Position, Put);
    }
    void SetColumnCharLimits(const std::vector<int64_t>& Limits) override;
    void SetShownTextColumns(const std::vector<bool>& Columns) override;
    void SetSampleValues(bool Sample) override;
    int64_t GetRecordCount() override;
    int GetColumnCount() override;
    std::string GetDesc() override;
    std::string GetBadFileName() override;

    TDataReader* GetInnerReader() const { return FInnerReader; }

protected:
    /// The decorated reader; not owned.
    TDataReader* FInnerReader;
};
