// The base of the strategies by which the database destination puts rows into its table: the row
// being written, the statement object, and the list of row errors.
#include "database/readwrite/UDBWriteExecutor.h"

#include "platform/text/TextBasics.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tables/USqlCreator.h"
#include "core/records/UDBWriter.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"

#include <algorithm>
#include <utility>

TDBWriteExecutor::~TDBWriteExecutor() = default;

void TDBWriteExecutor::Flush() {}

void TDBWriteExecutor::SetQuery(db::Query* Query) {
    FQuery = Query;
}

void TDBWriteExecutor::Abort() {
    db::Connection* Connection = FQuery ? FQuery->GetConnection() : nullptr;
    if (Connection && Connection->Connected() && Connection->InTransaction())
        Connection->Rollback();
}

void TDBWriteExecutor::RethrowIfConnectionLost(const std::exception& Error) const {
    const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
    // A statement cancelled (a stop of the run) failed no row: the item ends as it is.
    if (DbError && DbError->IsCancelled())
        throw;
    if (!DbError || !DbError->IsConnectionLost())
        return;
    std::string Table;
    try {
        Table = " " + SqlCreator().GetQualifiedTableName();
    } catch (const EKestrova&) {
    }
    // The driver's first line says what happened; the lines after it (the server's words, the
    // driver's guesses) go to the debug log, so that the item's one message stays one line.
    const std::string Text = Error.what();
    const size_t LineEnd = Text.find_first_of("\r\n");
    if (LineEnd != std::string::npos)
        TLog::GetLogger().Debug("The connection was lost: " + Text);
    throw EConnectionLost("The connection to the database was lost while writing to the table" +
                          Table + ": " + Text.substr(0, LineEnd));
}

std::string TDBWriteExecutor::GetErrorText() const {
    std::string Text;
    for (const std::string& Entry : FErrorList) {
        if (!Text.empty())
            Text += "\r\n";
        Text += Entry;
    }
    return Text;
}

void TDBWriteExecutor::ReadUnicodeFlag() {
    db::Connection* Connection = FQuery ? FQuery->GetConnection() : nullptr;
    FUnicode = false;
    if (!Connection || !Connection->HasSpecificOption("UseUnicode"))
        return;
    const std::string Value = AsciiLower(TrimControls(Connection->SpecificOption("UseUnicode")));
    FUnicode = Value == "true" || Value == "1" || Value == "-1" || Value == "yes";
}

const std::vector<std::string>& TDBWriteExecutor::Values() const {
    if (!FValues)
        throw EKestrova("The write executor has no values list.");
    return *FValues;
}

std::vector<std::string> TDBWriteExecutor::TakeValues() {
    if (!FMovableValues)
        return Values();
    std::vector<std::string> Taken(FMovableValues->size());
    for (size_t Index = 0; Index < Taken.size(); ++Index)
        Taken[Index].swap((*FMovableValues)[Index]);
    return Taken;
}

TSqlCreator& TDBWriteExecutor::SqlCreator() const {
    if (!FSqlCreator)
        throw EKestrova("The write executor has no statement builder.");
    return *FSqlCreator;
}

std::string TDBWriteExecutor::ColumnName(int Index) const {
    if (!FColumnNames || Index < 0 || static_cast<size_t>(Index) >= FColumnNames->size())
        return std::to_string(Index);
    return (*FColumnNames)[static_cast<size_t>(Index)];
}

TExecutorColumn TDBWriteExecutor::DescribeColumn(int64_t Index, db::Param& Param) const {
    TSqlCreator& Creator = SqlCreator();
    TExecutorColumn Column;
    Column.Param = &Param;
    Column.FieldType = Creator.GetFieldType(Index);
    Column.Name = ColumnName(static_cast<int>(Index));
    const TTableStruct* Struct = Creator.GetTableStruct();
    Column.HasNullText = Struct && Struct->FNullTexts.IndexOfName(Column.Name) >= 0;
    Column.National = Creator.IsNationalCharField(Column.Name);
    if (Struct) {
        const std::string DBType = AsciiLower(Struct->FFieldDBTypes.Value(Column.Name));
        Column.FloatingPoint = DBType == "binary_double" || DBType == "binary_float";
    }
    return Column;
}

bool TDBWriteExecutor::IsNullValue(const TExecutorColumn& Column, const std::string& Value) const {
    return !IsNotNullText(Value) ||
           (Column.HasNullText && FSqlCreator->IsNullText(Column.Name, Value));
}

bool TDBWriteExecutor::CountsAsNull(int Index, const TExecutorColumn& Column,
                                    const std::string& Value) {
    if (!IsNullValue(Column, Value))
        return false;
    if (Value.empty() || !FBindsCurrentRow || NumberCellKind(Index) == TDBWriter::SourceNullCell)
        return true;
    // Held with the row: a row the server refuses holds no NULL of it.
    if (FSqlCreator)
        FSqlCreator->NoteNullText(Column.Name);
    return true;
}

std::string
TDBWriteExecutor::NullTextsReport(const std::vector<std::pair<std::string, int64_t>>& Counts) {
    if (Counts.empty())
        return {};
    int64_t Total = 0;
    std::string Columns;
    for (const auto& [Name, Count] : Counts) {
        Total += Count;
        Columns += (Columns.empty() ? "" : ", ") + Name + " " + std::to_string(Count);
    }
    // Not a loss: these texts stand for NULL by rule. Said, so that a text "null" meant as
    // a word is seen.
    return std::to_string(Total) + " texts were written as NULL (per column: " + Columns +
           "): the texts null and (null), and a column's null text in any case, stand for NULL.";
}

void TDBWriteExecutor::CopyValues() {
    const std::vector<std::string>& Row = Values();
    for (size_t Index = 0; Index < Row.size(); ++Index)
        SetValue(static_cast<int>(Index), Row[Index]);
}

void TDBWriteExecutor::CopyCurrentValues() {
    FBindsCurrentRow = true;
    try {
        CopyValues();
    } catch (...) {
        FBindsCurrentRow = false;
        throw;
    }
    FBindsCurrentRow = false;
}

void TDBWriteExecutor::StartSource(const std::string& Desc) {
    static const std::string FilePrefix = "From File: ";
    FSourceName = Desc.starts_with(FilePrefix) ? "the file " + Desc.substr(FilePrefix.size()) : "";
    FStoredBeforeSource = FStoredCount;
    if (FSqlCreator)
        FSqlCreator->NextNoteSource();
    FAnnouncedRecord = -1;
    FAnnouncedStored = -1;
    FCarry = {};
}

std::string TDBWriteExecutor::CarriedText(bool Its) const {
    if (FCarry.Count <= 0)
        return "";
    // The commit holds rows after the carried ones too: a resume from the record before them
    // would load those again.
    const std::string Word = Its ? "its record " : "record ";
    return FCarry.Count == 1
               ? ", but for the row of " + Word + std::to_string(FCarry.From) +
                     ", which waits for the next commit"
               : ", but for the " + std::to_string(FCarry.Count) + " rows from " + Word +
                     std::to_string(FCarry.From) + " on that wait for the next commit";
}

int64_t TDBWriteExecutor::CommitReach(int64_t Record) const {
    return FCarry.Count > 0 ? std::max(Record, FCarry.Last) : Record;
}

void TDBWriteExecutor::LogCommitting(int64_t StoredAfter, int64_t Record) const {
    if (FBeforeCommit)
        FBeforeCommit(FReleaseLimit >= 0 ? std::min(Record, FReleaseLimit) : Record, false);
    std::string Text = "Committing rows up to record " + std::to_string(CommitReach(Record));
    if (!FSourceName.empty())
        Text += " of " + FSourceName + CarriedText(true) + ": " +
                std::to_string(StoredAfter - FStoredBeforeSource) + " rows of it,";
    else
        Text += CarriedText(false) + ":";
    TLog::GetLogger().Info(Text + " " + std::to_string(StoredAfter) + " rows in all.");
}

void TDBWriteExecutor::LogCommitted(int64_t Record) {
    // The rows refused up to it (those a commit waited for, a carried row's) reach the bad-row
    // file before the line says they are settled: a run killed after it leaves none out.
    if (FBeforeCommit)
        FBeforeCommit(Record, true);
    // The rows up to it are stored: what their values were noted for holds.
    if (FSqlCreator)
        FSqlCreator->ConfirmRowNotes(Record);
    FAnnouncedRecord = Record;
    FAnnouncedStored = FStoredCount;
    // What the table holds of the item, should the run be killed before its end: a rerun can skip
    // the rows up to that record.
    std::string Text = "Committed: " + std::to_string(FStoredCount) + " rows in all";
    if (!FSourceName.empty())
        Text += "; " + std::to_string(FStoredCount - FStoredBeforeSource) + " rows of " +
                FSourceName + ", up to its record " + std::to_string(CommitReach(Record)) +
                CarriedText(true) + ".";
    else
        Text += ", up to record " + std::to_string(CommitReach(Record)) + CarriedText(false) + ".";
    FCarry = {};
    TLog::GetLogger().Info(Text);
}

bool TDBWriteExecutor::WaitsForPartner(const std::string& Reason) {
    // A key's value taken twice is settled by the source's order: the later row is refused.
    return Reason.find("ORA-00001") == std::string::npos;
}

void TDBWriteExecutor::NoteWaitedTooLong(std::vector<std::pair<int64_t, std::string>>& Refused,
                                         const std::function<TRowPosition(int64_t)>& PositionOf) {
    int64_t Count = 0;
    TRowPosition First;
    for (auto& [Row, Reason] : Refused) {
        if (!WaitsForPartner(Reason))
            continue;
        if (Count++ == 0)
            First = PositionOf(Row);
        // The server's reason stays first, as every refusal's does.
        const size_t LineEnd = std::min(Reason.find_first_of("\r\n"), Reason.size());
        Reason.insert(LineEnd, " (refused at a commit before what the row needs, its parent or "
                               "a covering row, may have come: a load waits for it only so far; "
                               "load it again once the rest is in)");
    }
    if (Count > 0)
        TLog::GetLogger().Log(
            LogLevelWarn,
            std::to_string(Count) + " rows from " + RowPositionText(First) +
                " on break a check the database makes at the commit and waited for later rows "
                "as far as a load waits (in batches the next commit's rows; row by row while a "
                "commit's rows at most wait, in 32 MiB of values); they are refused, though what "
                "they need "
                "may come further on: load the bad-row file again once the rest is in.");
}

bool TDBWriteExecutor::IsCancel(const std::exception& Error) {
    const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
    return DbError && DbError->IsCancelled();
}

void TDBWriteExecutor::CheckTransactionHeld(db::Connection& Connection) {
    if (Connection.InTransaction())
        return;
    throw db::EDatabaseError("ORA-03113: end-of-file on communication channel (the session that "
                             "wrote the rows ended before their commit)",
                             "ORA-03113");
}

TRowPosition TDBWriteExecutor::CurrentPosition() const {
    // Record 0: the destination was not told where its rows come from.
    if (FRowPosition && FRowPosition->Record > 0)
        return *FRowPosition;
    return {-1, FRowIndex + 1};
}

void TDBWriteExecutor::AddError(const TRowPosition& Position, const std::string& Message,
                                const std::vector<std::string>& Values) {
    if (FListedErrorCount > MaxListedErrors)
        return;
    ++FListedErrorCount;
    if (FListedErrorCount > MaxListedErrors) {
        FErrorList.push_back("Write Error Count>50");
        return;
    }
    std::string Entry = "At: " + RowPositionText(Position) + ", " + Message;
    // A value too large for its column is named in the message itself.
    if (Message.find("ORA-12899") == std::string::npos) {
        Entry += "\r\n";
        // Enough of the row to find it: the bad-row file keeps it whole, and a huge value is not
        // held once more here.
        constexpr size_t Shown = 8192;
        const size_t Start = Entry.size();
        size_t Size = 0;
        PutFailedRowLine(Values, [&](std::string_view Piece) {
            Size += Piece.size();
            if (Entry.size() - Start < Shown + 2)
                Entry.append(Piece.substr(0, Shown + 2 - (Entry.size() - Start)));
        });
        // Without the line's CR LF.
        Size -= 2;
        if (Size <= Shown) {
            Entry.resize(Start + Size);
        } else {
            size_t Cut = Shown;
            while (Cut > 0 && (static_cast<unsigned char>(Entry[Start + Cut]) & 0xC0) == 0x80)
                --Cut;
            Entry.resize(Start + Cut);
            Entry += "... (a row of " + std::to_string(Size) +
                     " bytes; the bad-row file keeps it whole)";
        }
    }
    FErrorList.push_back(std::move(Entry));
}

void TDBWriteExecutor::ClearFailure() {
    FFailedCount = 0;
    FErrorList.clear();
    FFailedRows.clear();
    FFailedPositions.clear();
}

int64_t TDBWriteExecutor::TakeFailedRows(std::vector<std::vector<std::string>>& Rows,
                                         std::vector<TRowPosition>& Positions) {
    Rows = std::exchange(FFailedRows, {});
    Positions = std::exchange(FFailedPositions, {});
    return static_cast<int64_t>(Positions.size());
}

std::string TDBWriteExecutor::GetFailedRowsText() const {
    std::string Text;
    for (const std::vector<std::string>& Row : FFailedRows)
        AppendFailedRowLine(Text, Row);
    return Text;
}

void TDBWriteExecutor::PutFailedRow(size_t Index,
                                    const std::function<void(std::string_view)>& Put) const {
    if (Index < FFailedRows.size())
        PutFailedRowLine(FFailedRows[Index], Put);
}

void TDBWriteExecutor::AddFailedRow(const TRowPosition& Position, std::vector<std::string> Row,
                                    const std::string& Message) {
    ++FFailedCount;
    FFailedPositions.push_back(Position);
    // The row holds no value in the table: nothing noted of its values went in.
    if (FSqlCreator)
        FSqlCreator->DropRowNotes(Position.Record);
    // The values are kept as they are, their line made as it is written: a huge value is not
    // held once more for it.
    FFailedRows.push_back(std::move(Row));
    const std::vector<std::string>& Kept = FFailedRows.back();
    // The server's date refusals name neither the column nor the value: they are named here, in
    // the words of the task's own columns and formats.
    // A refusal that names its column itself (an interval past the column's leading digits) is
    // kept as it is.
    if (FSqlCreator && Message.find("ORA-018") != std::string::npos &&
        Message.find("(column ") == std::string::npos) [[unlikely]] {
        if (std::string Named = FSqlCreator->DateRefusalText(Kept); !Named.empty()) {
            AddError(Position, Named + ": " + Message, Kept);
            return;
        }
    }
    if (FSqlCreator && Message.find("ORA-01426") != std::string::npos) [[unlikely]] {
        if (std::string Named = FSqlCreator->NumberRefusalText(Kept); !Named.empty()) {
            AddError(Position, Named + ": " + Message, Kept);
            return;
        }
    }
    AddError(Position, Message, Kept);
}

std::string FailedRowLine(const std::vector<std::string>& Values) {
    std::string Line;
    AppendFailedRowLine(Line, Values);
    return Line;
}

void AppendFailedRowLine(std::string& Line, const std::vector<std::string>& Values) {
    // Sized before it is written: a huge value is copied once, not through each doubling of the
    // line with the old copy beside the new.
    size_t Size = Line.size() + 2;
    for (const std::string& Value : Values)
        Size += Value.size() + 3 + static_cast<size_t>(std::count(Value.begin(), Value.end(), '"'));
    Line.reserve(Size);
    PutFailedRowLine(Values, [&Line](std::string_view Piece) { Line.append(Piece); });
}

void PutFailedRowLine(const std::vector<std::string>& Values,
                      const std::function<void(std::string_view)>& Put) {
    for (size_t Index = 0; Index < Values.size(); ++Index) {
        Put(Index > 0 ? ",\"" : "\"");
        // Inner quotes doubled, so the bad-row file reads back value for value.
        std::string_view Rest(Values[Index]);
        for (size_t Quote = Rest.find('"'); Quote != std::string_view::npos;
             Quote = Rest.find('"')) {
            Put(Rest.substr(0, Quote + 1));
            Put("\"");
            Rest.remove_prefix(Quote + 1);
        }
        if (!Rest.empty())
            Put(Rest);
        Put("\"");
    }
    Put("\r\n");
}

bool TDBWriteExecutor::IsIntegerKind(TFieldType Type) {
    return Type == TFieldType::ftSmallint || Type == TFieldType::ftInteger ||
           Type == TFieldType::ftWord || Type == TFieldType::ftAutoInc;
}

bool TDBWriteExecutor::IsFloatKind(TFieldType Type) {
    return Type == TFieldType::ftFloat || Type == TFieldType::ftCurrency ||
           Type == TFieldType::ftBCD || Type == TFieldType::ftLargeint;
}
