// The row-by-row write strategy: one prepared statement executed per row, committed every commit
// interval; also the replay of failed batches.
#include "database/readwrite/UOneByOneExecutor.h"

#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UDBTextInternal.h"
#include "database/readwrite/UDeferredCheckSearch.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "support/UTextList.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/base/StopRequest.h"
#include "platform/text/TextBasics.h"
#include "tables/UNumberFormatParser.h"
#include "tables/USqlCreator.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"

#include <algorithm>
#include <charconv>
#include <utility>

// ---- Value helpers ------------------------------------------------------------------------------

std::string TextInParentheses(const std::string& Text) {
    const size_t Open = Text.find('(');
    if (Open == std::string::npos)
        return Text;
    const size_t Close = Text.find(')', Open + 1);
    return Text.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
}

static int HexDigitValue(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

bool HexTextToBytes(const std::string& Text, std::string& Bytes) {
    if (Text.size() % 2 != 0)
        return false;
    Bytes.clear();
    Bytes.reserve(Text.size() / 2);
    for (size_t Pos = 0; Pos < Text.size(); Pos += 2) {
        const int High = HexDigitValue(Text[Pos]);
        const int Low = HexDigitValue(Text[Pos + 1]);
        if (High < 0 || Low < 0)
            return false;
        Bytes.push_back(static_cast<char>(High * 16 + Low));
    }
    return true;
}

std::string BindableNumberText(const std::string& Normalised, const std::string& Value,
                               char DecimalSeparator) {
    std::string Text = TrimControls(Normalised);
    if (DecimalSeparator != '.')
        Text = dbtext::ReplaceAll(Text, std::string(1, DecimalSeparator), ".");
    // Binding null here would lose the value without a word: the row fails instead.
    if (!dbtext::IsNumberLiteral(Text))
        throw EKestrova(QuotedValueForMessage(Value) + " is not a valid number");
    return Text;
}

bool ConvertBoundNumber(TSqlCreator& Creator, int Index, const std::string& Value,
                        bool FloatingPoint, char DecimalSeparator, std::string& Bound,
                        bool NumberCell) {
    TSqlCreator::RefuseOverlongNumber(Value);
    const std::string Trimmed = TrimControls(Value);
    if (!HasRealValueText(Trimmed))
        return false;
    if (std::string Special = FloatingPoint ? FloatSpecialText(Trimmed) : ""; !Special.empty()) {
        Bound = std::move(Special);
        return true;
    }
    const std::string Normalised =
        NumberCell ? Creator.ParseNumberCell(Index, Trimmed, "DB")
                   : Creator.ParseNumber(Index, NumberInParentheses(Trimmed), "DB");
    Bound = BindableNumberText(Normalised, Value, DecimalSeparator);
    return true;
}

bool PlainBoundNumber(const TSqlCreator& Creator, int Index, std::string_view Value,
                      char DecimalSeparator, std::string_view& Bound) {
    const std::string_view Trimmed = TrimControlsView(Value);
    if (Trimmed.size() > TSqlCreator::LongestNumberText)
        return false;
    // A plain number is no blank, no "-" or N/A, no special value and holds no parenthesis; the
    // bindable text turns only the process separator into ".".
    if (DecimalSeparator != '.' && Trimmed.find(DecimalSeparator) != std::string_view::npos)
        return false;
    if (!Creator.ParsesAsWritten(Index, Trimmed))
        return false;
    Bound = Trimmed;
    return true;
}

static bool TryReadInt64(const std::string& Text, int64_t& Value) {
    const char* First = Text.data();
    const char* Last = Text.data() + Text.size();
    if (First != Last && *First == '+')
        ++First;
    const auto Result = std::from_chars(First, Last, Value);
    return Result.ec == std::errc() && Result.ptr == Last && First != Last;
}

bool TextAsBoolean(const std::string& Text) {
    const std::string Lower = AsciiLower(TrimControls(Text));
    if (Lower == "true" || Lower == "t" || Lower == "yes" || Lower == "y")
        return true;
    if (!dbtext::IsNumberLiteral(Lower))
        return false;
    for (const char C : Lower)
        if (C >= '1' && C <= '9')
            return true;
    return false;
}

std::string FloatSpecialText(std::string_view Text) {
    if (SameAsciiText(Text, "nan"))
        return "NaN";
    const bool Negative = !Text.empty() && Text.front() == '-';
    if (!Text.empty() && (Text.front() == '-' || Text.front() == '+'))
        Text.remove_prefix(1);
    if (SameAsciiText(Text, "inf") || SameAsciiText(Text, "infinity"))
        return Negative ? "-Infinity" : "Infinity";
    return {};
}

// ---- Executor -----------------------------------------------------------------------------------

TOneByOneExecutor::TOneByOneExecutor() = default;

TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(db::Query* Query) {
    TDBWriteExecutor::SetQuery(Query);
    db::Connection* Connection = Query ? Query->GetConnection() : nullptr;
    FDBHelper =
        TDBObjectFactory::CreateDBHelper(Connection ? Connection->ProviderName() : std::string());
}

bool TOneByOneExecutor::UseTransaction() const {
    return FDBHelper ? FDBHelper->UseTransaction() : true;
}

int TOneByOneExecutor::CommitCount() const {
    const int Count = FDBHelper ? FDBHelper->GetCommitCount() : 1000;
    return Count > 0 ? Count : 1000;
}

void TOneByOneExecutor::Prepare() {
    if (!FQuery || !FQuery->GetConnection())
        throw EKestrova("The row writer has no query with a connection.");
    db::Connection& Connection = *FQuery->GetConnection();
    TSqlCreator& Creator = SqlCreator();

    FDecimalSeparator = GetSystemDecimalSeparator();
    FDateValuesText.clear();
    FProviderName = AsciiLower(Connection.ProviderName());
    FBatchSize = CommitCount();
    FStoredCount = 0;
    FAnnouncedRecord = -1;
    FAnnouncedStored = -1;
    FExecutedSinceCommit = 0;
    FDiscardedSinceCommit = 0;
    FChangedSinceCommit = 0;
    FChangedCount = 0;
    FUnmatchedCount = 0;
    FUnmatchedKeys.clear();
    FCountsMatches = AsciiLower(Creator.GetWriteMode()) == "update";
    FIsUpsert = AsciiLower(Creator.GetWriteMode()) == "upsert";
    FEmptyKeyCount = 0;
    FKeyIndex = -1;
    if ((FCountsMatches || FIsUpsert) && FColumnNames && Creator.GetTableStruct())
        for (size_t Index = 0; Index < FColumnNames->size(); ++Index)
            if (SameTextIgnoringCase((*FColumnNames)[Index], Creator.GetTableStruct()->FKeyField))
                FKeyIndex = static_cast<int>(Index);
    ReadUnicodeFlag();
    if (UseTransaction() && Connection.InTransaction())
        Connection.Rollback();
    if (FQuery->Prepared())
        FQuery->Unprepare();
    FQuery->Options.AutoPrepare = false;
    FQuery->SetSQL(Creator.GetWriteSql());
    if (!Creator.HasLobFields())
        FQuery->Prepare();
    if (UseTransaction())
        Connection.StartTransaction();
    DropHeldRows();
    FSinceCommit.clear();
    FCarried.clear();
    FCarriedInSpan = 0;
    FReleaseLimit = -1;
    FCommitRecord = 0;
    FCommitRowIndex = -1;
    FRefusedSinceCommit = false;
    FSettled = 0;
    FDeferredFailures.clear();
    FHolding = FHoldRows && FQuery->Prepared() && UseTransaction();
    FParams.clear();
    if (FHolding) {
        FQuery->GetParams().SetArraySize(MaxHeldRows + 1);
        for (size_t Index = 0; Index < FQuery->GetParams().Count(); ++Index)
            FParams.push_back(&FQuery->GetParams()[Index]);
    }

    const size_t Count = FColumnNames ? FColumnNames->size() : Values().size();
    FColumns.clear();
    FColumns.reserve(Count);
    for (size_t Index = 0; Index < Count; ++Index) {
        const auto Column = static_cast<int64_t>(Index);
        FColumns.push_back(
            DescribeColumn(Column, FQuery->ParamByName(Creator.GetParamName(Column))));
    }
}

void TOneByOneExecutor::BindNumber(db::Param& Target, const std::string& Value, bool IntegerKind,
                                   int Index) {
    TSqlCreator::RefuseOverlongNumber(Value);
    const std::string Trimmed = TrimControls(Value);
    if (!HasRealValue(Trimmed)) {
        Target.Clear();
        return;
    }
    if (FColumns[static_cast<size_t>(Index)].FloatingPoint)
        if (const std::string Special = FloatSpecialText(Trimmed); !Special.empty()) {
            Target.SetAsString(Special);
            return;
        }
    const std::string Normalised = TrimControls(
        IsNumberCell(Index) ? SqlCreator().ParseNumberCell(Index, Trimmed, "DB")
                            : SqlCreator().ParseNumber(Index, NumberInParentheses(Trimmed), "DB"));
    int64_t Whole = 0;
    if (IntegerKind && Normalised.size() <= 9 && TryReadInt64(Normalised, Whole)) {
        Target.SetAsInteger(Whole);
        return;
    }
    // A long or fractional value goes as its number text; the server fits it to the column.
    Target.SetAsString(BindableNumberText(Normalised, Value, FDecimalSeparator));
}

void TOneByOneExecutor::SetValue(int Index, const std::string& Value) {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumns.size())
        throw EKestrova("Column " + std::to_string(Index + 1) + " is not a column of the table (" +
                        std::to_string(FColumns.size()) + " columns).");
    const TExecutorColumn& Column = FColumns[static_cast<size_t>(Index)];
    db::Param& Target = *Column.Param;
    const TFieldType Type = Column.FieldType;
    const std::string& Name = Column.Name;
    TSqlCreator& Creator = SqlCreator();
    // Texts and large objects are bound as references to the row's value, which stays as it is
    // until the statement ran (a held row's element is a copy), so a huge value is not copied.
    try {
        Target.Clear();
        Target.SetDataType(Type);
        if (CountsAsNull(Index, Column, Value))
            return;
        const bool National = FUnicode || Column.National;
        if (Value.empty() && IsTextLobFieldType(Type) && FProviderName != "sql server" &&
            FProviderName != "dbf") {
            Target.SetAsString(Value);
            return;
        }
        if (IsLobFieldType(Type)) {
            if (FProviderName == "dbf") {
                if (!Value.empty())
                    Target.SetAsString(Value);
                return;
            }
            if (IsTextLobFieldType(Type)) {
                if (National && Type == TFieldType::ftOraClob)
                    Target.SetDataType(TFieldType::ftWideMemo);
                Target.SetMemoViewAt(0, Value);
                return;
            }
            // A RAW or BLOB value arrives as the hexadecimal text that every source gives for it
            // (database sources, and the files the program writes).
            std::string Bytes;
            if (!HexTextToBytes(TrimControls(Value), Bytes))
                throw EKestrova(QuotedValueForMessage(Value) + " is not a valid hexadecimal value");
            Target.SetAsBytes(Bytes);
            return;
        }
        if (Type == TFieldType::ftBoolean) {
            const std::string Upper = AsciiUpper(Value);
            if (Value.empty() || Upper == "N/A")
                return;
            Target.SetAsBoolean(TextAsBoolean(Value));
            return;
        }
        if (IsIntegerKind(Type) || IsFloatKind(Type)) {
            BindNumber(Target, Value, IsIntegerKind(Type), Index);
            return;
        }
        if (IsDateTimeOrTimeStampFieldType(Type)) {
            const std::string Trimmed = TrimControls(Value);
            FDateValuesText += Name + "=>\"" + Trimmed + "\"    ";
            if (TSqlCreator::IsValidDateText(Trimmed)) {
                Creator.CountZeroDate(Name, Trimmed);
                return;
            }
            std::string Date;
            if (IsDateCell(Index))
                Creator.ConvertDateCell(Name, Trimmed, Date);
            else if (IsSerialDayCell(Index))
                Creator.ConvertNumberCellDate(Name, Trimmed, Date);
            else
                Creator.ConvertDateText(Name, Trimmed, Date);
            // A serial that counts a zero date is no date, as the zero date written out is.
            if (Date != Trimmed && TSqlCreator::IsZeroDateText(Date)) {
                Creator.CountZeroDate(Name, Date);
                return;
            }
            Target.SetAsString(Date);
            return;
        }
        if (FProviderName == "sql server" && Utf8CharCount(Value) > 4000) {
            Target.SetAsString(dbtext::Utf8Left(Value, 4000));
            return;
        }
        Target.SetStringViewAt(0, Value);
    } catch (const std::exception& Error) {
        throw EKestrova("Column " + Name + ": " + Error.what());
    }
}

void TOneByOneExecutor::Write(int64_t RowIndex) {
    FRowIndex = RowIndex;
    ClearFailure();
    SqlCreator().BeginRowNotes(CurrentRecord());
    try {
        // A value that cannot be bound is the row's own fault: its message names the column, and
        // the statement would add nothing.
        CopyCurrentValues();
    } catch (const EKestrova&) {
        FRefusedSinceCommit = true;
        FDateValuesText.clear();
        SqlCreator().DropRowNotes(CurrentRecord());
        // The rows before it are settled first, so that failures are reported in row order.
        WriteHeldRows();
        throw;
    }
    BeforeFirstRow();
    int64_t Limit = FHolding ? MaxHeldRows : 0;
    // Fewer rows are held than may still fail: the error limit then stops the item at the row
    // it stops at without holding.
    if (FFailureBudget >= 0)
        Limit = std::min(Limit, FFailureBudget - 1);
    if (FHeld == 0 && Limit <= 1) {
        try {
            ExecuteBound(RowIndex);
        } catch (const EKestrova&) {
            FRefusedSinceCommit = true;
            // Refused or not run: the row holds no value.
            SqlCreator().DropRowNotes(CurrentRecord());
            throw;
        }
        if (FHolding)
            ++FSettled;
        return;
    }
    ++FHeld;
    for (db::Param* Item : FParams)
        Item->CopyElement(0, FHeld);
    if (KeepsRows())
        FHeldRows.push_back({CurrentPosition(), TakeValues()});
    FHeldDates.push_back(RowIndex <= 20 ? FDateValuesText : std::string());
    FHeldRecords.push_back(CurrentRecord());
    FDateValuesText.clear();
    const bool CommitPoint = (RowIndex + 1) % FBatchSize == 0;
    if (FHeld < Limit && !CommitPoint)
        return;
    const int64_t FailedBefore = static_cast<int64_t>(FDeferredFailures.size());
    WriteHeldRows();
    // As without holding, a commit point whose own row failed commits nothing.
    if (!CommitPoint || (static_cast<int64_t>(FDeferredFailures.size()) > FailedBefore &&
                         FDeferredFailures.back().Offset == FSettled - 1))
        return;
    try {
        CommitAt(RowIndex);
    } catch (const EItemAborted&) {
        throw;
    } catch (const EKestrova& Error) {
        // A stop that cut the commit refused no row: the stop ends the item.
        if (IsCancel(Error))
            throw;
        // As without holding: the row of the commit point carries the commit's failure.
        FDeferredFailures.push_back({FSettled - 1, Error.what()});
    }
}

void TOneByOneExecutor::CommitAt(int64_t RowIndex) {
    if (!FCommitPoints || !UseTransaction() || (RowIndex + 1) % FBatchSize != 0)
        return;
    db::Connection& Connection = *FQuery->GetConnection();
    try {
        Commit(true);
    } catch (const EItemAborted&) {
        throw;
    } catch (const EKestrova&) {
        // The rows after it go on in a transaction of their own.
        if (!Connection.InTransaction())
            Connection.StartTransaction();
        throw;
    }
    Connection.StartTransaction();
    WriteCarriedRows();
}

void TOneByOneExecutor::Commit(bool MayCarry) {
    db::Connection& Connection = *FQuery->GetConnection();
    // The current row is the last one written: the rows up to it are in the table or refused once
    // the commit holds (the replay of a batch's rows logs its own lines).
    const int64_t Record = CurrentRecord();
    // A commit of nothing new (the last rows' commit point, then the end of the item) is not
    // announced again.
    const bool Announce =
        FCommitPoints && !CommitAnnounced(FStoredCount + FExecutedSinceCommit, Record);
    // A commit that failed undid the rows since the last one: they are not loaded, unless the
    // connection went with the commit's answer.
    const auto Undone = [this](const std::exception& Error) {
        if (const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
            DbError && DbError->CommitOutcomeUnknown) {
            FUncertainCount += FExecutedSinceCommit;
            FSinceCommit.clear();
        }
        FExecutedSinceCommit = 0;
        FDiscardedSinceCommit = 0;
        FChangedSinceCommit = 0;
    };
    int64_t Through = Record;
    try {
        CheckTransactionHeld(Connection);
        // The checks the commit makes are made before the rows refused up to it are released:
        // a row the commit's search refuses (or carries) must take its place among them in the
        // bad-row file, in the source's order. A refusal here undoes the rows, as the commit's
        // would.
        if (KeepsRows() && !FSinceCommit.empty() && RefusalsWaitForCommit()) {
            try {
                Connection.ExecSQL("SET CONSTRAINTS ALL IMMEDIATE");
            } catch (const EKestrova& Refusal) {
                RethrowIfConnectionLost(Refusal);
                throw;
            }
        }
        if (Announce)
            LogCommitting(FStoredCount + FExecutedSinceCommit, Record);
        Connection.Commit();
    } catch (const EKestrova& Error) {
        Undone(Error);
        // A check made before the commit that failed leaves the rows in the open transaction:
        // they are undone, as the commit's refusal undoes them, whatever comes next.
        if (Connection.Connected() && Connection.InTransaction())
            Connection.Rollback();
        // A stop that cut the commit is no refusal of its rows: they are not written again.
        if (IsCancel(Error) || !KeepsRows())
            FSinceCommit.clear();
        // Nor is a cancel the run did not ask for (a statement time-out, a cancel from another
        // session): the item ends, its rows since the last commit not loaded.
        if (IsCancel(Error) && ProcessStopSignal().load() == 0)
            throw EItemAborted("The server cancelled the commit of the rows up to record " +
                               std::to_string(Record) +
                               " (a statement time-out, or a cancel from another session), for "
                               "no fault of a row; the rows since the last commit are not "
                               "loaded: " +
                               Error.what());
        if (FSinceCommit.empty())
            FCarriedInSpan = 0;
        RethrowIfConnectionLost(Error);
        if (!KeepsRows())
            throw;
        if (FSinceCommit.empty())
            throw EKestrova(std::string(Error.what()) + "\r\n" + FQuery->SQL());
        RewriteRefusedRows(Error.what(), MayCarry);
        // Every row up to the one before the first carried row is in the table or refused once
        // this commit holds; the rows refused after it wait for the carried rows' commit, so
        // that the bad-row file keeps the source's order.
        if (!FCarried.empty())
            Through = std::min(Record, FCarried.front().Position.Record - 1);
        FReleaseLimit = FCarried.empty() ? -1 : FCarried.front().Position.Record - 1;
        NoteCarried(Record, FCarried.empty() ? -1 : FCarried.front().Position.Record,
                    static_cast<int64_t>(FCarried.size()));
        try {
            if (Announce)
                LogCommitting(FStoredCount + FExecutedSinceCommit, Through);
            Connection.Commit();
        } catch (const EKestrova& Again) {
            Undone(Again);
            FSinceCommit.clear();
            FCarriedInSpan = 0;
            // The carried rows go with the rows of their commit: not loaded.
            FCarried.clear();
            FReleaseLimit = -1;
            RethrowIfConnectionLost(Again);
            // Not a row's fault: the rows are not loaded.
            throw EKestrova(std::string(Again.what()) + "\r\n" + FQuery->SQL());
        }
    }
    FStoredCount += std::exchange(FExecutedSinceCommit, 0);
    FDiscardedCount += std::exchange(FDiscardedSinceCommit, 0);
    FChangedCount += std::exchange(FChangedSinceCommit, 0);
    FSinceCommit.clear();
    // The rows carried into this commit are loaded or refused with it.
    FCarriedInSpan = 0;
    FCommitRecord = Record;
    FCommitRowIndex = FRowIndex;
    FRefusedSinceCommit = false;
    if (FCarried.empty())
        FReleaseLimit = -1;
    if (Announce)
        LogCommitted(Through);
}

bool TOneByOneExecutor::RefusalsWaitForCommit() const {
    return FRefusedSinceCommit || FCarriedInSpan > 0 ||
           CurrentRecord() - FCommitRecord != FRowIndex - FCommitRowIndex;
}

void TOneByOneExecutor::BindRows(const std::vector<TStoredRow>& Rows) {
    db::Params& Params = FQuery->GetParams();
    const auto Count = static_cast<int64_t>(Rows.size());
    if (Params.ArraySize() < Count + 1)
        Params.SetArraySize(Count + 1);
    const std::vector<std::string>* Current = FValues;
    struct Restore {
        const std::vector<std::string>*& Values;
        const std::vector<std::string>* Kept;
        ~Restore() { Values = Kept; }
    } Done{FValues, Current};
    for (int64_t Row = 0; Row < Count; ++Row) {
        FValues = &Rows[static_cast<size_t>(Row)].Values;
        CopyValues();
        for (size_t Index = 0; Index < Params.Count(); ++Index)
            Params[Index].CopyElement(0, Row + 1);
    }
    FDateValuesText.clear();
}

void TOneByOneExecutor::WriteCarriedRows() {
    if (FCarried.empty())
        return;
    const std::vector<TStoredRow> Rows = std::exchange(FCarried, {});
    const auto Count = static_cast<int64_t>(Rows.size());
    std::vector<db::RowFailure> Failures;
    try {
        BindRows(Rows);
        FQuery->ExecuteEach(Count, 1, -1, Failures);
    } catch (const EKestrova& Error) {
        RaiseRowsWrittenAgainFailure(Error);
    }
    std::vector<bool> Failed(static_cast<size_t>(Count), false);
    for (const db::RowFailure& Failure : Failures) {
        const auto Item = static_cast<size_t>(Failure.Element - 1);
        Failed[Item] = true;
        std::string Message;
        try {
            std::rethrow_exception(Failure.Error);
        } catch (const std::exception& Error) {
            Message = Error.what();
        }
        SqlCreator().DropRowNotes(Rows[Item].Position.Record);
        TDeferredRowFailure Late;
        Late.Offset = -1;
        Late.Message = Message + "\r\n" + FQuery->SQL();
        Late.OwnRow = true;
        Late.Position = Rows[Item].Position;
        Late.Values = Rows[Item].Values;
        FDeferredFailures.push_back(std::move(Late));
    }
    const std::vector<int64_t> Each = FQuery->EachRowsAffected();
    for (int64_t Row = 0; Row < Count; ++Row) {
        const auto Item = static_cast<size_t>(Row);
        if (Failed[Item])
            continue;
        const int64_t Changed = Item < Each.size() ? Each[Item] : 1;
        if (FIsUpsert        ? !CountUpsert(Changed, Rows[Item].Values, false)
            : FCountsMatches ? !CountMatch(Changed, Rows[Item].Values, Row + 1)
                             : !CountInsert(Changed))
            continue;
        ++FExecutedSinceCommit;
        FSinceCommit.push_back(Rows[Item]);
    }
    // Their refusal at the next commit stands.
    FCarriedInSpan = static_cast<int64_t>(FSinceCommit.size());
}

void TOneByOneExecutor::RewriteRefusedRows(const std::string& Reason, bool MayCarry) {
    db::Connection& Connection = *FQuery->GetConnection();
    const std::vector<TStoredRow> Rows = std::exchange(FSinceCommit, {});
    const auto Count = static_cast<int64_t>(Rows.size());
    TLog::GetLogger().Debug("The database refused the commit of " + std::to_string(Count) +
                            " rows; they are written again, each check made where the table "
                            "makes it: " +
                            Reason);
    const auto Fatal = [this](const std::exception& Error) {
        RethrowIfConnectionLost(Error);
        const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
        if (DbError && DbError->IsCancelled() && ProcessStopSignal().load() != 0)
            throw;
    };
    // What each row changed of the table when it last ran (-1: it did not run).
    std::vector<int64_t> Changed(static_cast<size_t>(Count), -1);
    std::vector<db::RowFailure> Failures;
    std::vector<int64_t> Taken;
    std::vector<std::pair<int64_t, std::string>> Refused;
    try {
        if (!Connection.InTransaction())
            Connection.StartTransaction();
        // The rows bound as before, each into an element of its own.
        BindRows(Rows);
        // The checks stay where the table makes them: deferred ones let rows meet them together
        // (two rows that swap the values of a unique key).
        FQuery->ExecuteEach(Count, 1, -1, Failures);
        const std::vector<int64_t>& Each = FQuery->EachRowsAffected();
        for (size_t Row = 0; Row < Each.size() && Row < Changed.size(); ++Row)
            Changed[Row] = Each[Row];
        std::vector<bool> Failed(static_cast<size_t>(Count), false);
        for (const db::RowFailure& Failure : Failures)
            Failed[static_cast<size_t>(Failure.Element - 1)] = true;
        for (int64_t Row = 0; Row < Count; ++Row)
            if (!Failed[static_cast<size_t>(Row)])
                Taken.push_back(Row);
        // The checks made now: a refusal is looked into with them deferred again.
        bool Pass = true;
        // A savepoint that cannot be set is no row's fault: the item ends below.
        Connection.ExecSQL("SAVEPOINT \"KESTROVA_ROWS\"");
        try {
            Connection.ExecSQL("SET CONSTRAINTS ALL IMMEDIATE");
        } catch (const EKestrova& Error) {
            Fatal(Error);
            Pass = false;
        }
        if (!Pass) {
            Connection.Rollback();
            Connection.StartTransaction();
            std::fill(Changed.begin(), Changed.end(), -1);
            const auto Run = [&](const std::vector<int64_t>& Part) -> int64_t {
                for (size_t Start = 0; Start < Part.size();) {
                    size_t End = Start + 1;
                    while (End < Part.size() && Part[End] == Part[End - 1] + 1)
                        ++End;
                    std::vector<db::RowFailure> Failed;
                    FQuery->ExecuteEach(static_cast<int64_t>(End - Start), Part[Start] + 1, 1,
                                        Failed);
                    if (!Failed.empty())
                        std::rethrow_exception(Failed.front().Error);
                    const std::vector<int64_t>& Each = FQuery->EachRowsAffected();
                    for (size_t Item = 0; Item < Each.size() && Start + Item < End; ++Item)
                        Changed[static_cast<size_t>(Part[Start + Item])] = Each[Item];
                    Start = End;
                }
                return 0;
            };
            TDeferredCheckSearch Search(Connection, Run, Fatal);
            Refused = Search.Search(Taken);
        }
    } catch (const EKestrova& Error) {
        RaiseRowsWrittenAgainFailure(Error);
    }
    std::vector<std::pair<int64_t, std::string>> Reasons;
    for (const db::RowFailure& Failure : Failures) {
        std::string Message;
        try {
            std::rethrow_exception(Failure.Error);
        } catch (const std::exception& Error) {
            Message = Error.what();
        }
        Reasons.emplace_back(Failure.Element - 1, std::move(Message));
    }
    std::vector<bool> Kept(static_cast<size_t>(Count), false);
    for (const int64_t Row : Taken)
        Kept[static_cast<size_t>(Row)] = true;
    // A row whose partner may come in the rows after it (a parent, a covering credit) is judged
    // again with the next commit's rows, and again while it waits, as long as the waiting rows
    // are no more than a commit's rows and their values stay within MaxCarriedBytes: each
    // refused commit looks into every waiting row again. A key taken twice is no such row.
    std::string CarriedReason;
    std::vector<std::pair<int64_t, std::string>> Standing;
    int64_t CarriedBytes = 0;
    for (auto& Refusal : Refused) {
        Kept[static_cast<size_t>(Refusal.first)] = false;
        if (MayCarry && WaitsForPartner(Refusal.second)) {
            const TStoredRow& Row = Rows[static_cast<size_t>(Refusal.first)];
            int64_t Bytes = 0;
            for (const std::string& Value : Row.Values)
                Bytes += static_cast<int64_t>(Value.size());
            if (CarriedBytes + Bytes <= MaxCarriedBytes &&
                static_cast<int64_t>(FCarried.size()) < CommitCount()) {
                CarriedBytes += Bytes;
                if (FCarried.empty())
                    CarriedReason = Refusal.second;
                FCarried.push_back(Row);
                continue;
            }
        }
        Standing.push_back(std::move(Refusal));
    }
    // Rows read after these may still hold what a row that could wait no more needs: such a row
    // is refused for that, not as a bad row.
    if (MayCarry)
        NoteWaitedTooLong(Standing,
                          [&](int64_t Index) { return Rows[static_cast<size_t>(Index)].Position; });
    for (auto& Refusal : Standing)
        Reasons.push_back(std::move(Refusal));
    if (!FCarried.empty())
        TLog::GetLogger().Info(
            std::to_string(FCarried.size()) + " rows from record " +
            std::to_string(FCarried.front().Position.Record) + " to record " +
            std::to_string(CurrentRecord()) +
            " break a check the database makes at the commit; they are written again with the "
            "rows read after them, which may hold what they need, and are not loaded until that "
            "commit: " +
            CarriedReason);
    std::sort(Reasons.begin(), Reasons.end(),
              [](const auto& Left, const auto& Right) { return Left.first < Right.first; });
    for (auto& [Index, Message] : Reasons) {
        const TStoredRow& Row = Rows[static_cast<size_t>(Index)];
        SqlCreator().DropRowNotes(Row.Position.Record);
        TDeferredRowFailure Late;
        Late.Offset = -1;
        Late.Message = Message + "\r\n" + FQuery->SQL();
        Late.OwnRow = true;
        Late.Position = Row.Position;
        Late.Values = Row.Values;
        FDeferredFailures.push_back(std::move(Late));
    }
    // Written again, the rows change what they change now.
    FExecutedSinceCommit = 0;
    FDiscardedSinceCommit = 0;
    FChangedSinceCommit = 0;
    for (int64_t Row = 0; Row < Count; ++Row) {
        const auto Item = static_cast<size_t>(Row);
        if (!Kept[Item])
            continue;
        ++FExecutedSinceCommit;
        if (Changed[Item] < 0)
            continue;
        if (FIsUpsert        ? !CountUpsert(Changed[Item], Rows[Item].Values, false)
            : FCountsMatches ? !CountMatch(Changed[Item], Rows[Item].Values, Row + 1)
                             : !CountInsert(Changed[Item]))
            --FExecutedSinceCommit;
    }
}

void TOneByOneExecutor::ExecuteBound(int64_t RowIndex) {
    try {
        FQuery->Execute();
        // A row that changed nothing is not stored, nor written again after a refused commit.
        const bool Kept = FIsUpsert        ? CountUpsert(FQuery->RowsAffected(), Values())
                          : FCountsMatches ? CountMatch(FQuery->RowsAffected(), Values(), 0)
                                           : CountInsert(FQuery->RowsAffected());
        if (Kept) {
            ++FExecutedSinceCommit;
            if (!UseTransaction()) {
                FStoredCount += std::exchange(FExecutedSinceCommit, 0);
                FDiscardedCount += std::exchange(FDiscardedSinceCommit, 0);
                FChangedCount += std::exchange(FChangedSinceCommit, 0);
            } else if (KeepsRows())
                FSinceCommit.push_back({CurrentPosition(), TakeValues()});
        }
    } catch (const EKestrova& Error) {
        if (RowIndex <= 20 && !FDateValuesText.empty())
            // The record loop reports the row; its date values help to see a format mismatch.
            TLog::GetLogger().Debug("Date values of the failed row: " + FDateValuesText);
        FDateValuesText.clear();
        RethrowIfConnectionLost(Error);
        // A table dropped under the run fails every row alike: the item ends with one message.
        if (const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
            DbError && DbError->IsTableMissing())
            throw WriteFailed(Error);
        // The reason first: the row's line in the log carries it.
        throw EKestrova(std::string(Error.what()) + "\r\n" + FQuery->SQL());
    }
    FDateValuesText.clear();
    CommitAt(RowIndex);
}

void TOneByOneExecutor::RaiseRowsWrittenAgainFailure(const EKestrova& Error) const {
    RethrowIfConnectionLost(Error);
    // A stop that cut the statement ends the item as a stop: the error being handled, as it is.
    const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
    if (DbError && DbError->IsCancelled() && ProcessStopSignal().load() != 0)
        throw;
    throw WriteFailed(Error);
}

EItemAborted TOneByOneExecutor::WriteFailed(const std::exception& Error) const {
    return EItemAborted("Writing to the table " + SqlCreator().GetQualifiedTableName() +
                        " failed: " + Error.what());
}

void TOneByOneExecutor::WriteHeldRows() {
    if (FHeld == 0)
        return;
    const int64_t Held = FHeld;
    std::vector<db::RowFailure> Failures;
    int64_t Ran = 0;
    try {
        Ran = FQuery->ExecuteEach(Held, 1, FFailureBudget, Failures);
    } catch (const EKestrova& Error) {
        // Without the connection the held rows are lost with the open transaction; the item ends.
        RethrowIfConnectionLost(Error);
        // Not a row's fault and no row's outcome known: the item ends, the held rows not loaded.
        DropHeldRows();
        throw WriteFailed(Error);
    }
    for (const db::RowFailure& Failure : Failures) {
        const auto Row = static_cast<size_t>(Failure.Element - 1);
        std::string Message;
        try {
            std::rethrow_exception(Failure.Error);
        } catch (const db::EDatabaseError& Error) {
            // A table dropped under the run fails every row alike: the item ends with one message.
            if (Error.IsTableMissing()) {
                DropHeldRows();
                throw WriteFailed(Error);
            }
            Message = Error.what();
        } catch (const std::exception& Error) {
            Message = Error.what();
        }
        if (!FHeldDates[Row].empty())
            TLog::GetLogger().Debug("Date values of the failed row: " + FHeldDates[Row]);
        // Before a commit takes the rows held with it: the refused one holds no value.
        SqlCreator().DropRowNotes(FHeldRecords[Row]);
        FDeferredFailures.push_back(
            {FSettled + static_cast<int64_t>(Row), Message + "\r\n" + FQuery->SQL()});
    }
    FExecutedSinceCommit += Ran - static_cast<int64_t>(Failures.size());
    if (!Failures.empty())
        FRefusedSinceCommit = true;
    const bool RowsKept = KeepsRows() && static_cast<int64_t>(FHeldRows.size()) == Held;
    // A row that changed nothing is not stored, nor written again after a refused commit.
    std::vector<bool> Skip(static_cast<size_t>(Held), false);
    for (const db::RowFailure& Failure : Failures)
        Skip[static_cast<size_t>(Failure.Element - 1)] = true;
    if (FIsUpsert) {
        const std::vector<int64_t>& Changed = FQuery->EachRowsAffected();
        static const std::vector<std::string> NoValues;
        for (int64_t Row = 0; Row < Ran && static_cast<size_t>(Row) < Changed.size(); ++Row) {
            const auto Item = static_cast<size_t>(Row);
            if (Skip[Item] || Changed[Item] < 0)
                continue;
            if (!CountUpsert(Changed[Item], RowsKept ? FHeldRows[Item].Values : NoValues)) {
                Skip[Item] = true;
                --FExecutedSinceCommit;
            }
        }
    }
    if (FCountsMatches) {
        const std::vector<int64_t>& Changed = FQuery->EachRowsAffected();
        static const std::vector<std::string> NoValues;
        for (int64_t Row = 0; Row < Ran && static_cast<size_t>(Row) < Changed.size(); ++Row) {
            const auto Item = static_cast<size_t>(Row);
            if (Skip[Item] || Changed[Item] < 0)
                continue;
            if (!CountMatch(Changed[Item], RowsKept ? FHeldRows[Item].Values : NoValues, Row + 1)) {
                Skip[Item] = true;
                --FExecutedSinceCommit;
            }
        }
    }
    if (RowsKept)
        for (int64_t Row = 0; Row < Ran; ++Row)
            if (!Skip[static_cast<size_t>(Row)])
                FSinceCommit.push_back(std::move(FHeldRows[static_cast<size_t>(Row)]));
    FSettled += Held;
    DropHeldRows();
}

void TOneByOneExecutor::DropHeldRows() {
    FHeld = 0;
    FHeldDates.clear();
    FHeldRecords.clear();
    FHeldRows.clear();
}

void TOneByOneExecutor::SettleRows() {
    WriteHeldRows();
}

int64_t TOneByOneExecutor::TakeSettledRows(std::vector<TDeferredRowFailure>& Failures) {
    Failures = std::exchange(FDeferredFailures, {});
    return std::exchange(FSettled, 0);
}

void TOneByOneExecutor::Abort() {
    // The held rows never reached the server.
    DropHeldRows();
    FSinceCommit.clear();
    FCarried.clear();
    FCarriedInSpan = 0;
    TDBWriteExecutor::Abort();
}

void TOneByOneExecutor::Flush() {
    ClearFailure();
    if (!FQuery)
        return;
    WriteHeldRows();
    // A caller that runs the transaction commits it itself.
    if (!FCommitPoints || !UseTransaction() || !FQuery->GetConnection())
        return;
    Commit();
    FQuery->GetConnection()->StartTransaction();
}

void TOneByOneExecutor::Finish() {
    FDateValuesText.clear();
    if (!FQuery)
        return;
    // The destination settles its rows before it finishes; rows still held are written, not
    // dropped.
    WriteHeldRows();
    if (UseTransaction() && FQuery->GetConnection())
        Commit();
    FStoredCount += std::exchange(FExecutedSinceCommit, 0);
    FDiscardedCount += std::exchange(FDiscardedSinceCommit, 0);
    FChangedCount += std::exchange(FChangedSinceCommit, 0);
    if (FQuery->Prepared())
        FQuery->Unprepare();
}

bool TOneByOneExecutor::CountMatch(int64_t Changed, const std::vector<std::string>& Row,
                                   int64_t Element) {
    if (Changed != 0) {
        FChangedSinceCommit += Changed;
        return true;
    }
    // The key matched a row whose change a trigger of the table discarded: the row is written
    // and not kept, as a row a trigger discards from an insert.
    if (KeyRowExists(Element)) {
        ++FDiscardedSinceCommit;
        return false;
    }
    ++FUnmatchedCount;
    if (FUnmatchedKeys.size() < MaxListedKeys && FKeyIndex >= 0 &&
        static_cast<size_t>(FKeyIndex) < Row.size())
        FUnmatchedKeys.push_back(Row[static_cast<size_t>(FKeyIndex)]);
    return false;
}

bool TOneByOneExecutor::CountInsert(int64_t Changed) {
    // An insert the server says stored nothing: a trigger of the table discarded the row.
    if (Changed == 0) {
        ++FDiscardedSinceCommit;
        return false;
    }
    return true;
}

bool TOneByOneExecutor::CountUpsert(int64_t Changed, const std::vector<std::string>& Row,
                                    bool CountsEmptyKey) {
    // The server says what the statement changed: nothing, when a trigger discarded the row.
    if (Changed == 0) {
        ++FDiscardedSinceCommit;
        return false;
    }
    if (Changed > 0)
        FChangedSinceCommit += Changed;
    // No row matches an empty key: the row is added, however many rows have no key already.
    if (CountsEmptyKey && FKeyIndex >= 0 && static_cast<size_t>(FKeyIndex) < Row.size() &&
        Row[static_cast<size_t>(FKeyIndex)].empty())
        ++FEmptyKeyCount;
    return true;
}

bool TOneByOneExecutor::KeyRowExists(int64_t Element) {
    if (FKeyIndex < 0 || !FQuery)
        return false;
    // The update's own condition on the key, its value bound as the update bound it.
    const std::string& Update = FQuery->SQL();
    const size_t Where = Update.rfind("where ");
    if (Where == std::string::npos)
        return false;
    const std::string& Name = SqlCreator().GetParamName(FKeyIndex);
    try {
        const db::Param& Source = FQuery->ParamByName(Name);
        db::Query Check(FQuery->GetConnection());
        Check.SetSQL("select count(*) from " + SqlCreator().GetQualifiedTableName() + " " +
                     Update.substr(Where));
        db::Param& Target = Check.ParamByName(Name);
        Target.SetDataType(Source.DataType());
        if (Source.IsNullAt(Element))
            Target.Clear();
        else if (db::IsBinaryParamType(Source.DataType()))
            Target.SetAsBytes(Source.ValueAt(Element).Text());
        else
            Target.SetAsString(Source.ValueAt(Element).Text());
        Check.Open();
        return Check.Fields(0).AsString() != "0";
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        // Not known: the row is told as one that matched no row, as before.
        TLog::GetLogger().Debug(std::string("Whether the key matched a row is not known: ") +
                                Error.what());
        return false;
    }
}

std::string TOneByOneExecutor::KeyedCountsLine(const char* Operation, const char* Verb) {
    TSqlCreator& Creator = SqlCreator();
    const std::string Key = Creator.GetTableStruct() ? Creator.GetTableStruct()->FKeyField : "";
    return std::string(Operation) + " of the table " + Creator.GetQualifiedTableName() +
           " by its key " + Key + ": " + std::to_string(FStoredCount) + " rows " + Verb + " " +
           std::to_string(FChangedCount) + " rows of the table";
}

std::string TOneByOneExecutor::UpsertReport() {
    if (FEmptyKeyCount == 0 && FChangedCount <= FStoredCount)
        return {};
    std::string Text = KeyedCountsLine("Upsert", "changed");
    if (FChangedCount > FStoredCount)
        Text += " (a key that several rows of the table hold updated each of them)";
    if (FEmptyKeyCount > 0)
        Text += "; " + std::to_string(FEmptyKeyCount) +
                " rows had no key value, matched no row and were added as new rows";
    return Text + ".";
}

std::string TOneByOneExecutor::MatchReport() {
    if (FIsUpsert)
        return UpsertReport();
    // Each row changed one row: the item's count says it all.
    if (!FCountsMatches || (FUnmatchedCount == 0 && FChangedCount == FStoredCount))
        return {};
    std::string Text = KeyedCountsLine("Update", "updated");
    if (FUnmatchedCount == 0)
        return Text + ".";
    Text += "; " + std::to_string(FUnmatchedCount) +
            " rows matched no row of the table and changed nothing (not loaded), keys ";
    for (size_t Index = 0; Index < FUnmatchedKeys.size(); ++Index)
        Text += (Index > 0 ? ", \"" : "\"") + FUnmatchedKeys[Index] + "\"";
    if (FUnmatchedCount > static_cast<int64_t>(FUnmatchedKeys.size()))
        Text += ", ...";
    return Text + ".";
}
