// Shared set-up of the database source and destination tests: a logged-on stand-in connection, a
// destination structure read from the catalogue, and one engine item run over fake option models.
#pragma once

#include "core/session/UConvertItem.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/engine/UGridDataConverter.h"
#include "database/UDatabaseRegistration.h"
#include "database/dialects/UOracleDBDictionary.h"
#include "tables/UDBTableStruct.h"
#include "tests/core/EngineTestFakes.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace dbrwtest {

/// What one engine run of an item reported.
struct RunResult {
    /// What Execute raised; empty when nothing.
    std::string Raised;
    int64_t TotalRows = 0;
    int64_t Succeeded = 0;
    int64_t ErrorCount = 0;
    std::vector<std::string> Errors;
    /// The item's closing counts when it ended early ("Rows read: ..."); empty otherwise.
    std::string Outcome;
};

/// A destination that writes each row as one line of comma-separated values, as they come (no
/// quoting): the reader's texts are what the tests look at.
class LineFileWriter : public TDataWriter {
public:
    explicit LineFileWriter(std::string FileName, std::vector<std::string> Columns)
        : FileName_(std::move(FileName)), Columns_(std::move(Columns)) {}

    int OpenCalls = 0;

    const std::vector<std::string>& GetColumnNames() override { return Columns_; }
    void Open() override {
        ++OpenCalls;
        Out_.open(FileName_, std::ios::binary | std::ios::trunc);
    }
    void Close() override { Out_.close(); }
    void ClearValues() override { Row_.assign(Columns_.size(), std::string()); }
    void SetValue(int Index, const std::string& Value) override {
        Row_.at(static_cast<size_t>(Index)) = Value;
    }
    void Write() override {
        for (size_t Index = 0; Index < Row_.size(); ++Index)
            Out_ << (Index > 0 ? "," : "") << Row_[Index];
        Out_ << "\n";
    }
    std::string GetDesc() override { return "To " + FileName_; }

private:
    std::string FileName_;
    std::vector<std::string> Columns_;
    std::vector<std::string> Row_;
    std::ofstream Out_;
};

/// A stand-in connection (dbtest::LoggedOnTest) with the database layer registered, the catalogue
/// of the connection, and an engine item over fake option models.
class EngineDbTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterDatabaseLayer();
        Dictionary.SetConnection(&Conn);
        Kind.DestType = "Table";
        Misc.ErrorsToAllow = 0;
    }

    void TearDown() override { SetNotCreateEmptyExportFileSetting(nullptr); }

    /// A destination structure of the table "{Name}" read from the catalogue, all columns selected.
    std::unique_ptr<TDBTableStruct> DestStruct(const std::string& Name,
                                               const std::string& WriteMode) {
        auto Struct = std::make_unique<TDBTableStruct>(&Dictionary);
        Struct->SetDBType("Oracle");
        Struct->FSchema = Db().User;
        Struct->FTableName = Sql("{" + Name + "}");
        Struct->FillStruct();
        Struct->FWriteMode = WriteMode;
        return Struct;
    }

    /// Runs one item from Reader to Writer through the record loop; Bad receives the rejected rows.
    RunResult Run(TDataReader& Reader, TDataWriter& Writer,
                  enginetest::RecordingBadSink** Bad = nullptr) {
        TConvertItem Item;
        auto Sink = std::make_unique<enginetest::RecordingBadSink>();
        if (Bad)
            *Bad = Sink.get();
        Item.SetBadFileCreator(std::move(Sink));
        Source.Reader = &Reader;
        Dest.Writer = &Writer;
        Item.SetOptions(false, Kind, Source, Dest, RowSelection, Misc);
        TGridDataConverter Converter;
        RunResult Result;
        Converter.GetStatus().OnError = [&Result](TConvertStatus& Status) {
            Result.Errors.push_back(Status.ErrorText);
        };
        Converter.SetConvertItem(&Item);
        try {
            Converter.Execute();
        } catch (const std::exception& Error) {
            Result.Raised = Error.what();
        }
        Result.TotalRows = Converter.GetStatus().TotalRows;
        Result.Succeeded = Converter.GetStatus().Succeeded;
        Result.ErrorCount = Converter.GetStatus().ErrorCount;
        Result.Outcome = Converter.GetOutcomeText();
        // The sink lives in the item, which goes now: keep what it recorded.
        if (Bad)
            *Bad = nullptr;
        if (auto* Kept = dynamic_cast<enginetest::RecordingBadSink*>(Item.GetBadFileCreator())) {
            BadRowIds = Kept->RowIds;
            BadTexts = Kept->Texts;
        }
        return Result;
    }

    /// The array sizes of the array executions of statements starting with Prefix (any case).
    std::vector<int64_t> ArraySizes(const std::string& Prefix) const {
        std::vector<int64_t> Sizes;
        for (const db::TraceEvent& Event : Trace)
            if (Event.EventKind == db::TraceEvent::Kind::ArrayExecute &&
                StartsWithNoCase(Event.Text, Prefix))
                Sizes.push_back(Event.ArraySize);
        return Sizes;
    }

    /// Single executions of statements starting with Prefix (any case).
    int SingleExecutions(const std::string& Prefix) const {
        int Count = 0;
        for (const db::TraceEvent& Event : Trace)
            if (Event.EventKind == db::TraceEvent::Kind::Execute &&
                StartsWithNoCase(Event.Text, Prefix))
                ++Count;
        return Count;
    }

    static bool StartsWithNoCase(const std::string& Text, const std::string& Prefix) {
        if (Text.size() < Prefix.size())
            return false;
        for (size_t Index = 0; Index < Prefix.size(); ++Index)
            if (std::tolower(static_cast<unsigned char>(Text[Index])) !=
                std::tolower(static_cast<unsigned char>(Prefix[Index])))
                return false;
        return true;
    }

    TOracleDBDictionary Dictionary;
    TConvertTypeOptions Kind;
    enginetest::FakeSourceOptions Source;
    enginetest::FakeDestOptions Dest;
    TConvertRowsSelectOptions RowSelection;
    TConvertMiscOptions Misc;
    std::vector<std::string> BadRowIds;
    std::vector<std::string> BadTexts;
};

} // namespace dbrwtest
