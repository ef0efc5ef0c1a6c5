// The record source of RDF files: the statements of the file's cached triple table, or one record
// per subject.
#include "files/rdf/URdfReader.h"

#include "files/rdf/URdfFileStruct.h"
#include "files/rdf/URdfFileStructCache.h"
#include "platform/base/Error.h"

#include <algorithm>
#include <memory>

static bool IsRelational(const std::string& Mode) {
    return Mode == "Relational";
}

TRdfReader::TRdfReader() {
    TDataReader::SetHasHeader(true);
}

TRdfReader::~TRdfReader() = default;

void TRdfReader::SetFileName(const std::string& FileName) {
    TFileReader::SetFileName(FileName);
}

void TRdfReader::SetFileNameAsColumn(bool Value) {
    TFileReader::SetFileNameAsColumn(Value);
}

void TRdfReader::SetFileNameWithoutExt(bool Value) {
    TFileReader::SetFileNameWithoutExt(Value);
}

void TRdfReader::SetFileNameFolder(const std::string& Folder) {
    TFileReader::SetFileNameFolder(Folder);
}

void TRdfReader::Open() {
    // The struct of an earlier open may have been replaced in the cache since: not touched again.
    FFileStruct = nullptr;
    // A huge term's room goes before the file is read again.
    std::vector<std::string>().swap(FValues);
    FLent.clear();
    FFault.clear();
    DescribeFile();
    // Both the struct and the column names follow one reading of the mode; read by subject, a
    // predicate names a column and is refused past a name's limit as it is read.
    const bool Relational = IsRelational(FDataMode);
    FFileStruct = &TRdfFileStructCache::GetRdfFileStruct(
        FFileName, Relational ? static_cast<size_t>(MaxColumnNameBytes) : 0);
    FFileStruct->SetDataMode(Relational ? "Relational" : "S-P-O");
    if (Relational) {
        FFileStruct->SetRdfClass(FRdfClass);
        FColumnNames = FFileStruct->GetColumnTitles();
    } else {
        FColumnNames = FFileStruct->GetColumns();
    }
    FRecordCount = FFileStruct->GetRecordCount();
    FFileStruct->Open();
    FRecordIndex = 0;
    FFileStruct->FillValues(FValues, FLent);
}

void TRdfReader::Close() {
    if (FFileStruct)
        FFileStruct->Close();
}

bool TRdfReader::IsRecordCountEstimated() {
    return FFileStruct && FFileStruct->IsStreaming();
}

void TRdfReader::GotoIndex(int64_t Index) {
    if (!IsRecordCountEstimated() && Index >= FRecordCount)
        throw EKestrova("Index out range. Index: " + std::to_string(Index) +
                        ", Total: " + std::to_string(FRecordCount));
    FRecordIndex = Index;
    if (!FFileStruct)
        return;
    // A streamed file is read again from its start: a huge term's room goes first.
    std::vector<std::string>().swap(FValues);
    FLent.clear();
    FFileStruct->GotoIndex(Index);
    FFileStruct->FillValues(FValues, FLent);
}

bool TRdfReader::HasNext() {
    if (!FFileStruct)
        return false;
    // The next chunk takes the place of the rows a lent term lies in: the record keeps a copy.
    const bool AnyLent = std::any_of(FLent.begin(), FLent.end(),
                                     [](std::string_view Term) { return Term.data() != nullptr; });
    if (AnyLent && FFileStruct->NextLoadsChunk()) {
        for (size_t Index = 0; Index < FLent.size() && Index < FValues.size(); ++Index)
            if (FLent[Index].data())
                FValues[Index].assign(FLent[Index]);
        FLent.clear();
    }
    return FFileStruct->HasNext();
}

void TRdfReader::Next() {
    if (!HasNext())
        return;
    FFileStruct->FillValues(FValues, FLent);
    FFault = FFileStruct->CurrentFault();
    ++FRecordIndex;
    FFileStruct->MoveNext();
}

std::string TRdfReader::GetReadNotice() {
    if (!FFileStruct)
        return {};
    std::string Notice;
    if (const int64_t Skipped = FFileStruct->GetSkippedCount(); Skipped > 0)
        Notice = std::to_string(Skipped) + (Skipped == 1 ? " statement" : " statements") + " of " +
                 FFileName + " could not be read and " + (Skipped == 1 ? "was" : "were") +
                 " skipped (first: " + FFileStruct->GetFirstFault() + ").";
    const std::vector<std::string> Warnings = FFileStruct->GetWarnings();
    if (!Warnings.empty())
        Notice += std::string(Notice.empty() ? "" : " ") + std::to_string(Warnings.size()) +
                  " statements of " + FFileName +
                  " were read with a complaint (first: " + Warnings.front() + ").";
    for (const std::string& Note : FFileStruct->GetFileNotes())
        Notice +=
            std::string(Notice.empty() ? "" : " ") + "Warning: in " + FFileName + ", " + Note + ".";
    // Whatever syntax wrote them, the statements' rows leave these out alike; the item's line
    // counts them.
    if (!IsRelational(FDataMode) && FFileStruct->HasTaggedLiterals())
        Notice += std::string(Notice.empty() ? "" : " ") + "Warning: in " + FFileName +
                  ", the statements are read without the datatypes and language tags of their "
                  "literals (the columns subject, predicate and object hold none of them).";
    // Nothing is lost (a graph holds a statement once, as other readers of RDF do), but the file
    // held more statements than the rows show.
    if (const int64_t Repeated = FFileStruct->GetRepeatedStatements(); Repeated > 0)
        Notice += std::string(Notice.empty() ? "" : " ") + "In " + FFileName + ", " +
                  std::to_string(Repeated) +
                  (Repeated == 1 ? " statement repeats" : " statements repeat") +
                  " one written before it (the same subject, predicate and object) and " +
                  (Repeated == 1 ? "was" : "were") +
                  " passed over: a graph holds a statement once.";
    // Read by subject, the rows hold less again: the item's line counts what they left out.
    if (IsRelational(FDataMode) && FFileStruct->GetLeftOut().Count() > 0)
        Notice += std::string(Notice.empty() ? "" : " ") + "Warning: in " + FFileName +
                  ", the records are read one per subject, without the datatypes and language "
                  "tags of literals and the names of graphs, and the several values of a "
                  "predicate share one cell joined with \",\".";
    return Notice;
}

const TLeftOutValues& TRdfReader::GetLeftOutValues() const {
    if (!FFileStruct)
        return FLeftOut;
    if (!FGraphNotRead || FFileStruct->GetGraphNames().Count() == 0)
        return FFileStruct->GetLeftOut();
    // A graph's name is a value of its statements: a load that takes no graph_name loses it.
    FLeftOutWithGraphs = FFileStruct->GetLeftOut();
    FLeftOutWithGraphs.AddAll(FFileStruct->GetGraphNames());
    return FLeftOutWithGraphs;
}

void TRdfReader::SetColumnCharLimits(const std::vector<int64_t>& Limits) {
    constexpr size_t GraphColumn = 3;
    FGraphNotRead = !IsRelational(FDataMode) && FColumnNames.size() > GraphColumn &&
                    FColumnNames[GraphColumn] == "graph_name" && Limits.size() > GraphColumn &&
                    Limits[GraphColumn] == NotReadColumn;
}

std::string TRdfReader::ColumnValueNoFileName(int Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= FValues.size())
        return {};
    if (static_cast<size_t>(Index) < FLent.size() && FLent[static_cast<size_t>(Index)].data())
        return std::string(FLent[static_cast<size_t>(Index)]);
    return FValues[static_cast<size_t>(Index)];
}

std::string_view TRdfReader::FilteredValueView(int Index, std::string& Scratch) {
    if (Index >= 0 && static_cast<size_t>(Index) < FColumnNames.size() &&
        static_cast<size_t>(Index) < FValues.size()) {
        if (static_cast<size_t>(Index) < FLent.size() && FLent[static_cast<size_t>(Index)].data())
            return FLent[static_cast<size_t>(Index)];
        return FValues[static_cast<size_t>(Index)];
    }
    return TFileReader::FilteredValueView(Index, Scratch);
}

void RegisterRdfReaderMaker() {
    SetRdfReaderMaker([] {
        auto Reader = std::make_unique<TRdfReader>();
        TRdfReaderSettings* Settings = Reader.get();
        return TMadeSourceReader<TRdfReaderSettings>{std::move(Reader), Settings};
    });
}
