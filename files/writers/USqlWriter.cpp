// The SQL-script destination: one statement per row, for the database kind the task chose.
#include "files/writers/USqlWriter.h"

#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "tables/USqlCreator.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/ini/IniKeyReads.h"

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
    // Source column i fills the destination column its position names (the column of the same
    // name when many tables share one script), else destination column i.
    TFieldTypeDictionary Types;
    TTextList Names;
    TTextList National;
    const TTextList& SourceNames = SourceTableStruct->FSelectedFieldNames;
    const TTextList& DestNames = FDestOptions->FSelectedFieldNames;
    FFedColumns.assign(DestNames.Count(), false);
    FColumnTypes.assign(DestNames.Count(), TFieldType::ftUnknown);
    for (int64_t Index = 0; Index < static_cast<int64_t>(SourceNames.Count()); ++Index) {
        int64_t Position = Index;
        if (!FColumnPositions.empty())
            Position = static_cast<size_t>(Index) < FColumnPositions.size()
                           ? FColumnPositions[static_cast<size_t>(Index)]
                           : -1;
        if (Position < 0 || Position >= static_cast<int64_t>(DestNames.Count()))
            continue;
        FFedColumns[static_cast<size_t>(Position)] = true;
        const std::string& DestName = DestNames[Position];
        // A column the source declares national holds Unicode text in any database.
        const std::string DBType =
            AsciiLower(SourceTableStruct->FFieldDBTypes.Value(SourceNames[Index]));
        if (DBType.starts_with("nvarchar") || DBType.starts_with("nchar") ||
            DBType.starts_with("nclob") || DBType == "ntext")
            National.Add(DestName);
        // An Oracle interval is written as its database reads one back whole: the text alone
        // would be read with its sign on the first field only.
        const std::string Kind = FDestOptions->GetDBType();
        const std::string UpperType = AsciiUpper(DBType);
        if ((UpperType.starts_with("INTERVAL DAY(") || UpperType.starts_with("INTERVAL YEAR(")) &&
            (Kind == "Oracle" || Kind == "PostgreSQL") &&
            FDestOptions->FFieldDBTypes.Value(DestName).empty())
            FDestOptions->FFieldDBTypes.SetValue(DestName, UpperType);
        TFieldType Type = TFieldType::ftUnknown;
        if (!SourceTableStruct->FFieldTypes.TryGetValue(SourceNames[Index], Type))
            continue;
        // The server's time stamps with a zone come as time stamps; their type names the zone.
        if (Type == TFieldType::ftTimeStamp &&
            AsciiUpper(DBType).find("TIME ZONE") != std::string::npos)
            Type = TFieldType::ftTimeStampOffset;
        FColumnTypes[static_cast<size_t>(Position)] = Type;
        Types.AddOrSetValue(DestName, Type);
        Names.Add(DestName);
    }
    FSqlCreator->SetNumericFieldsFromTypes(Types, Names);
    FSqlCreator->SetNationalFieldsFromTypes(National);
    FTypedSource = SourceTableStruct->FFieldTypes.Count() > 0;
    // A table's zero days are the dates it holds; a file's stand for no date, as a load reads them.
    FSqlCreator->SetZeroDatesAreDates(FTypedSource);
    if (FTypedSource)
        TakeDateColumnsFromTypes();
}

/// The fraction digits a script's timestamp literal is written with: as many as the database's
/// own timestamps hold.
static int ScriptFractionDigits(const std::string& DBKind) {
    if (DBKind == "Oracle")
        return 9;
    if (DBKind == "SQL Server" || DBKind == "Azure SQL")
        return 7;
    return 6;
}

void TSqlWriter::TakeDateColumnsFromTypes() {
    TTextList& Formats = FDestOptions->FDateFormats;
    const TTextList& DestNames = FDestOptions->FSelectedFieldNames;
    const std::string Kind = FDestOptions->GetDBType();
    const std::string Fraction =
        "." + std::string(static_cast<size_t>(ScriptFractionDigits(Kind)), 'f');
    for (int64_t Position = 0; Position < static_cast<int64_t>(DestNames.Count()); ++Position) {
        const std::string& Name = DestNames[Position];
        const TFieldType Type = FColumnTypes[static_cast<size_t>(Position)];
        const int64_t At = Formats.IndexOfName(Name);
        const std::string Given = At >= 0 ? Formats.ValueFromIndex(At) : std::string();
        // The text the source shows is written as it stands.
        if (IsShownTextFormat(Given)) {
            FColumnTypes[static_cast<size_t>(Position)] = TFieldType::ftString;
            continue;
        }
        if (!IsDateTimeOrTimeStampFieldType(Type)) {
            // A value of another type is written by its own type, whatever the map gives the
            // column's name.
            if (At >= 0)
                Formats.Delete(At);
            continue;
        }
        // The script inserts the value the source holds: its literal shows every part of it, in
        // the one format the literal's own conversion names.
        std::string Full = Type == TFieldType::ftTime   ? "hh24:mi:ss"
                           : Type == TFieldType::ftDate ? "yyyy-mm-dd"
                                                        : "yyyy-mm-dd hh24:mi:ss";
        if (Type == TFieldType::ftTimeStamp || Type == TFieldType::ftTimeStampOffset)
            Full += Fraction;
        if (Type == TFieldType::ftTimeStampOffset)
            Full += " TZR";
        if (!TrimControls(Given).empty() && !IsAutoDetect(Given) &&
            !SameTextIgnoringCase(Given, Full) && FToldFormats.IndexOf(Name) < 0) {
            FToldFormats.Add(Name);
            TLog::GetLogger().Log(
                LogLevelInfo, "The SQL script \"" + FFileName + "\" inserts the values of the " +
                                  "date column " + Name + " whole: its date format " + Given +
                                  " does not shorten them, as the values are not texts but "
                                  "the dates the table holds.");
        }
        Formats.SetValue(Name, Full);
    }
}

bool TSqlWriter::NeedReadSourceSample() {
    return !FLoadsDateFormats || (FDestOptions && FDestOptions->HasAutoDetectDateFormat());
}

void TSqlWriter::ReadSourceSample(const TSampleRows& SampleRows) {
    // A load's script binds its dates as the load does: by the formats the load was given, the
    // Auto Detect ones detected as the load detects them (a format dropped for a detected one
    // wrote the texts bare, which the script's run then refused).
    if (FDestOptions && FLoadsDateFormats) {
        if (!FTypedSource)
            FDestOptions->ReadSourceSample(SampleRows);
        return;
    }
    // A source that gives its columns' types has said which are dates and numbers.
    if (FDestOptions && !FTypedSource)
        FSqlCreator->ReadSourceSample(SampleRows);
}

void TSqlWriter::SetSampleNumberColumns(const std::vector<bool>& Columns) {
    if (FDestOptions && FLoadsDateFormats)
        FDestOptions->FSampleNumberColumns = Columns;
}

std::vector<int64_t> TSqlWriter::GetDetectedColumns() {
    if (!FDestOptions || !FLoadsDateFormats)
        return {};
    return FDestOptions->AutoDetectColumnIndexes();
}

void TSqlWriter::SetColumnValues(std::vector<TColumnValues> Columns) {
    if (FDestOptions && FLoadsDateFormats)
        FDestOptions->FColumnValues = std::move(Columns);
}

void TSqlWriter::StartNextSource() {
    // Another table: its own types decide each column's literal.
    FStatementTemplate = FSqlCreator->GetWriteSql() + StatementEnd;
}

void TSqlWriter::WriteClearStatement() {
    const bool Replace = AsciiLower(FSqlCreator->GetWriteMode()) == "replace";
    if (Replace)
        WriteText(FSqlCreator->GetDeleteSql() + StatementEnd);
    // Whoever runs the script should learn from the log what it does to the table.
    const TTableStruct* Table = FSqlCreator->GetTableStruct();
    TLog::GetLogger().Info(
        "The SQL script \"" + FFileName + "\" for " +
        (Table ? IniTextForMessage(Table->GetDBType()) : std::string("its database")) +
        " is written in " +
        (GetEncoding().empty() ? std::string("UTF-8") : "the encoding " + GetEncoding()) +
        "; it writes the rows into table " +
        IniTextForMessage(FSqlCreator->GetQualifiedTableName()) + " in write mode " +
        FSqlCreator->GetWriteMode() +
        (Replace ? ", and first deletes every row the table holds." : "."));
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
        // SQL*Plus would take each "&" in a text for a substitution variable and prompt for it.
        if (const TTableStruct* Table = FSqlCreator->GetTableStruct();
            Table && Table->GetDBType() == "Oracle")
            WriteText("SET DEFINE OFF\r\n");
        WriteClearStatement();
        FStatementTemplate = FSqlCreator->GetWriteSql() + StatementEnd;
    } catch (const EKestrova& Error) {
        // No script at all rather than one without its statements; the previous file stays.
        Abort();
        const TTableStruct* Table = FSqlCreator->GetTableStruct();
        throw EKestrova("Cannot write the SQL script \"" + FFileName + "\"" +
                        (Table ? " of table " + IniTextForMessage(Table->FTableName) + " for " +
                                     IniTextForMessage(Table->GetDBType()) + " in write mode " +
                                     Table->FWriteMode
                               : std::string()) +
                        ": " + QuotedRunsForMessage(Error.what()));
    }
    ClearValues();
}

void TSqlWriter::Write() {
    BeginRow();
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
    FSqlCreator->BeginScriptRow();
    for (int64_t Index = 0; Index < Count; ++Index) {
        const auto At = static_cast<size_t>(Index);
        if (Streamed[At])
            continue;
        std::string Viewed;
        const std::string* Value = At < FIsView.size() && FIsView[At]
                                       ? &(Viewed = std::string(FValueViews[At]))
                                       : &FValues[At];
        // A column the table of these rows does not have stays empty.
        if (At < FFedColumns.size() && !FFedColumns[At])
            Value = &(Viewed = "null");
        else if (At < FColumnTypes.size() && IsDateTimeOrTimeStampFieldType(FColumnTypes[At]))
            Value = &(Viewed = FullDateText(*Value, FColumnTypes[At]));
        for (std::string& Part : Parts)
            Part = FSqlCreator->ReplaceParamWithValue(Part, Index, *Value);
    }
    for (size_t Part = 0; Part < Parts.size(); ++Part) {
        if (Part > 0)
            WriteLiteral(Between[Part - 1]);
        WriteText(Parts[Part]);
    }
    FSqlCreator->ConfirmScriptRow();
}

std::string TSqlWriter::GetAlteredValuesText() {
    // A zero date written as null leaves out the date the file gave: the item fails in part.
    std::string Text = TFlatFileWriter::GetAlteredValuesText();
    const std::string Zero = FSqlCreator->ScriptZeroDatesText();
    if (Zero.empty())
        return Text;
    return Text + (Text.empty() ? "" : " ") + Zero;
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

std::string TSqlWriter::FullDateText(const std::string& Value, TFieldType Type) const {
    // A source's date texts: [-]yyyy-mm-dd[ hh:mi:ss[.fraction]][zone offset], or a time alone.
    const size_t Sign = !Value.empty() && Value[0] == '-' ? 1 : 0;
    const auto Digits = [&Value](size_t From, size_t Count) {
        if (From + Count > Value.size())
            return false;
        for (size_t Pos = From; Pos < From + Count; ++Pos)
            if (Value[Pos] < '0' || Value[Pos] > '9')
                return false;
        return true;
    };
    if (Type == TFieldType::ftTime || !Digits(Sign, 4) || Value.size() < Sign + 10 ||
        Value[Sign + 4] != '-' || !Digits(Sign + 5, 2) || Value[Sign + 7] != '-' ||
        !Digits(Sign + 8, 2))
        return Value;
    std::string Text = Value.substr(0, Sign + 10);
    size_t Pos = Sign + 10;
    // A date alone, at midnight; a time of day it does not show fails the row.
    if (Type == TFieldType::ftDate)
        return Pos == Value.size() || Value.compare(Pos, std::string::npos, " 00:00:00") == 0
                   ? Text
                   : Value;
    if (Pos == Value.size()) {
        Text += " 00:00:00";
    } else if (Value[Pos] == ' ' && Digits(Pos + 1, 2) && Value.size() >= Pos + 9 &&
               Value[Pos + 3] == ':' && Digits(Pos + 4, 2) && Value[Pos + 6] == ':' &&
               Digits(Pos + 7, 2)) {
        Text += Value.substr(Pos, 9);
        Pos += 9;
    } else {
        return Value;
    }
    if (Type != TFieldType::ftTimeStamp && Type != TFieldType::ftTimeStampOffset)
        return Pos == Value.size() ? Text : Value;
    std::string Fraction;
    if (Pos < Value.size() && Value[Pos] == '.') {
        size_t End = Pos + 1;
        while (End < Value.size() && Value[End] >= '0' && Value[End] <= '9')
            ++End;
        Fraction = Value.substr(Pos + 1, End - Pos - 1);
        Pos = End;
    }
    const auto Wanted = static_cast<size_t>(ScriptFractionDigits(FDestOptions->GetDBType()));
    // Digits beyond the literal's are kept when they are not zeros: the row is refused for them.
    while (Fraction.size() > Wanted && Fraction.back() == '0')
        Fraction.pop_back();
    Fraction.resize(std::max(Fraction.size(), Wanted), '0');
    Text += "." + Fraction;
    if (Type != TFieldType::ftTimeStampOffset)
        return Pos == Value.size() ? Text : Value;
    // The zone as +hh:mm.
    if (Pos < Value.size() && Value[Pos] == ' ')
        ++Pos;
    if (Pos >= Value.size() || (Value[Pos] != '+' && Value[Pos] != '-') || !Digits(Pos + 1, 2))
        return Value;
    std::string Zone = Value.substr(Pos, 3);
    Pos += 3;
    if (Pos < Value.size() && Value[Pos] == ':')
        ++Pos;
    if (Pos == Value.size()) {
        Zone += ":00";
    } else if (Digits(Pos, 2) && Pos + 2 == Value.size()) {
        Zone += ":" + Value.substr(Pos, 2);
    } else {
        return Value;
    }
    return Text + " " + Zone;
}
