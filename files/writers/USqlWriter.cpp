// The SQL-script destination: one statement per row, for the database kind the task chose.
#include "files/writers/USqlWriter.h"

#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "tables/USqlCreator.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"

#include <algorithm>

static const char* const StatementEnd = ";\r\n";

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableInfo(TTableStruct* TableStruct) {
    FDestOptions = TableStruct;
    FSqlCreator->SetTableStruct(TableStruct);
    if (TableStruct)
        FColumnNames = TableStruct->FSelectedFieldNames.Strings();
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct* SourceTableStruct) {
    TFileWriter::InitBySourceTableStruct(SourceTableStruct);
    if (!SourceTableStruct || !FDestOptions)
        return;
    // Without a field list every source column is written, in order, under its own name.
    if (FDestOptions->FSelectedFieldNames.IsEmpty()) {
        FDestOptions->SetSelectedFieldNames(SourceTableStruct->FSelectedFieldNames);
        FColumnNames = FDestOptions->FSelectedFieldNames.Strings();
    }
    // Destination column i takes source column i's value, whatever either is named.
    TFieldTypeDictionary Types;
    TTextList Names;
    TTextList National;
    const TTextList& SourceNames = SourceTableStruct->FSelectedFieldNames;
    const TTextList& DestNames = FDestOptions->FSelectedFieldNames;
    const auto Count = static_cast<int64_t>(std::min(SourceNames.Count(), DestNames.Count()));
    for (int64_t Index = 0; Index < Count; ++Index) {
        // A column the source declares national holds Unicode text in any database.
        const std::string DBType =
            AsciiLower(SourceTableStruct->FFieldDBTypes.Value(SourceNames[Index]));
        if (DBType.starts_with("nvarchar") || DBType.starts_with("nchar") ||
            DBType.starts_with("nclob") || DBType == "ntext")
            National.Add(DestNames[Index]);
        TFieldType Type = TFieldType::ftUnknown;
        if (!SourceTableStruct->FFieldTypes.TryGetValue(SourceNames[Index], Type))
            continue;
        Types.AddOrSetValue(DestNames[Index], Type);
        Names.Add(DestNames[Index]);
    }
    FSqlCreator->SetNumericFieldsFromTypes(Types, Names);
    FSqlCreator->SetNationalFieldsFromTypes(National);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& SampleRows) {
    if (FDestOptions)
        FSqlCreator->ReadSourceSample(SampleRows);
}

void TSqlWriter::StartNextSource() {
    FSqlCreator->ResetNumberFormats();
}

void TSqlWriter::WriteClearStatement() {
    if (AsciiLower(FSqlCreator->GetWriteMode()) == "replace")
        WriteText(FSqlCreator->GetDeleteSql() + StatementEnd);
}

void TSqlWriter::Open() {
    // Refused before the file is touched: no dialect can be guessed for the statements.
    if (const TTableStruct* Table = FSqlCreator->GetTableStruct();
        Table && Table->GetDBType().empty())
        throw EKestrova("Cannot write the SQL script \"" + FFileName +
                        "\": the session gives no DestDBType, the kind of database it is for "
                        "(such as Oracle, MySQL or SQLite).");
    OpenFile();
    try {
        WriteClearStatement();
        FStatementTemplate = FSqlCreator->GetWriteSql() + StatementEnd;
    } catch (const EKestrova& Error) {
        // No script at all rather than one without its statements; the previous file stays.
        Abort();
        const TTableStruct* Table = FSqlCreator->GetTableStruct();
        throw EKestrova("Cannot write the SQL script \"" + FFileName + "\"" +
                        (Table ? " of table " + Table->FTableName + " for " + Table->GetDBType() +
                                     " in write mode " + Table->FWriteMode
                               : std::string()) +
                        ": " + Error.what());
    }
    ClearValues();
}

void TSqlWriter::Write() {
    const auto Count = static_cast<int64_t>(
        std::min(FValues.size(), FDestOptions ? FDestOptions->FSelectedFieldNames.Count() : 0));
    // The statement in parts; between two parts goes the literal of a large text value, written a
    // block at a time from the value itself: it is never copied into the statement.
    std::vector<std::string> Parts{FStatementTemplate};
    std::vector<int64_t> Between;
    std::vector<bool> Streamed(static_cast<size_t>(Count), false);
    for (int64_t Index = 0; Index < Count; ++Index) {
        const auto At = static_cast<size_t>(Index);
        if (At >= FIsView.size() || !FIsView[At] ||
            !FSqlCreator->IsTextLiteral(Index, FValueViews[At]))
            continue;
        Streamed[At] = true;
        std::vector<std::string> Cut;
        std::vector<int64_t> CutBetween;
        for (size_t Part = 0; Part < Parts.size(); ++Part) {
            if (Part > 0)
                CutBetween.push_back(Between[Part - 1]);
            std::vector<std::string> Pieces =
                FSqlCreator->SplitAtParam(Parts[Part], Index, FValueViews[At]);
            for (size_t Piece = 0; Piece < Pieces.size(); ++Piece) {
                if (Piece > 0)
                    CutBetween.push_back(Index);
                Cut.push_back(std::move(Pieces[Piece]));
            }
        }
        Parts = std::move(Cut);
        Between = std::move(CutBetween);
    }
    // Every other value is pasted into each part; a value that fails fails the row before any of
    // it is written.
    for (int64_t Index = 0; Index < Count; ++Index) {
        const auto At = static_cast<size_t>(Index);
        if (Streamed[At])
            continue;
        std::string Viewed;
        const std::string& Value = At < FIsView.size() && FIsView[At]
                                       ? (Viewed = std::string(FValueViews[At]))
                                       : FValues[At];
        for (std::string& Part : Parts)
            Part = FSqlCreator->ReplaceParamWithValue(Part, Index, Value);
    }
    for (size_t Part = 0; Part < Parts.size(); ++Part) {
        if (Part > 0)
            WriteLiteral(Between[Part - 1]);
        WriteText(Parts[Part]);
    }
}

void TSqlWriter::WriteLiteral(int64_t Index) {
    constexpr size_t BlockBytes = size_t{1} << 20;
    std::string Block;
    FSqlCreator->PutTextLiteral(Index, FValueViews[static_cast<size_t>(Index)],
                                [this, &Block](std::string_view Piece) {
                                    Block += Piece;
                                    if (Block.size() >= BlockBytes) {
                                        WriteText(Block);
                                        Block.clear();
                                    }
                                });
    WriteText(Block);
}
