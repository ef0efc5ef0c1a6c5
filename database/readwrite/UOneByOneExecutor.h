// The row-by-row write strategy: one prepared statement executed per row, committed every commit
// interval; also the replay of failed batches.
#pragma once

#include "database/readwrite/UDBWriteExecutor.h"

#include "platform/base/Error.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDBHelper;
class TSqlCreator;
namespace db {
class Param;
} // namespace db

/// Writes each row with the statement of the write mode (insert, update by the key column, or the
/// dialect's upsert), inside one transaction from Prepare to Finish when the dialect uses
/// transactions, committing every GetCommitCount rows (Oracle: 1,000). A failing row raises; the
/// rows before it stay in the open transaction (the statement is undone alone). With SetHoldRows
/// the rows go to the server together (see there) and a failing row is reported later. A commit
/// the database refuses (a key it checks only then) is not a loss: the rows since the last commit
/// are written again with each key checked at its row, and those that break one are reported by
/// TakeSettledRows with their own position and values.
///
/// Values are bound by the column's field type: "null", "(null)" and the column's null text bind
/// null; numbers are normalised with the builder's number kinds ("DB") and bind their plain text,
/// and a value that does not read as a number fails the row rather than binding null; dates bind
/// the builder's converted date text, and the no-date texts bind null; binary large objects bind
/// the bytes of the text, RAW columns the bytes of hexadecimal text.
class TOneByOneExecutor : public TDBWriteExecutor {
public:
    TOneByOneExecutor();
    ~TOneByOneExecutor() override;

    /// Keeps the query and makes the dialect of its connection's provider.
    void SetQuery(db::Query* Query) override;
    /// Steps: 1. decimal separator, date-value text, provider name; 2. the commit interval;
    /// 3. the Unicode flag; 4. a transaction left open is rolled back, the statement unprepared;
    /// 5. the statement text from the builder (GetWriteSql); 6. the statement prepared unless the
    /// table has large-object columns; 7. a transaction started; 8. each column's parameter and
    /// field type looked up once.
    void Prepare() override;
    /// Binds one value; an error raises "Column <column>: <message>".
    void SetValue(int Index, const std::string& Value) override;
    /// Binds the row and executes it; commits every commit interval. A failure raises the statement
    /// text, CR LF and the database's message.
    void Write(int64_t RowIndex) override;
    /// Writes the rows held back and commits what is open (the end of an item of a many-to-one
    /// run); the statement stays prepared for the next item's rows.
    void Flush() override;
    /// Commits, unprepares the statement, empties the date-value text.
    void Finish() override;
    /// Drops the rows held back, then rolls back what is open.
    void Abort() override;

    /// Lets Write hold rows back and send them together (set before Prepare). Only a prepared
    /// statement in a transaction holds rows. Each held row is still its own statement: a failing
    /// one is undone alone and reported by TakeSettledRows with the message Write would have
    /// raised; the rows are sent at the latest with the row of a commit point, so commits fall
    /// where they fall without holding. While the item's error limit is near, fewer rows are held
    /// than may still fail, so that the limit stops the item at the same row.
    void SetHoldRows(bool Hold) { FHoldRows = Hold; }
    bool DefersRowOutcomes() const override { return FHolding; }
    void SettleRows() override;
    int64_t TakeSettledRows(std::vector<TDeferredRowFailure>& Failures) override;
    /// At most this many keys of unmatched rows are named.
    static constexpr size_t MaxListedKeys = 5;
    /// At most this many rows are held.
    static constexpr int64_t MaxHeldRows = 1000;
    /// The values of the rows that wait for later rows (their parent, a covering credit) from
    /// commit to commit take at most this many bytes; a row past it is refused at its commit.
    static constexpr int64_t MaxCarriedBytes = int64_t{32} << 20;
    /// Whether the executor commits at its commit points and writes the rows of a commit the
    /// database refuses again (the default); without, only Finish commits and a refused commit
    /// raises, for a caller that runs the transaction (set before Prepare).
    void SetCommitPoints(bool CommitPoints) { FCommitPoints = CommitPoints; }
    /// Rows written since the last commit that it would store.
    int64_t GetUncommittedCount() const { return FExecutedSinceCommit; }
    /// An update whose rows did not each change one row: how many rows updated how many rows of
    /// the table, and the rows that matched none by their key (not counted as stored), with
    /// their first keys.
    std::string MatchReport() override;
    int64_t GetUnmatchedCount() const override { return FUnmatchedCount; }

private:
    /// An update's row that ran (bound in parameter element Element): counts the table rows it
    /// changed; when it changed none, the row as discarded when its key is in the table (a
    /// trigger discarded the change), else as unmatched (with its key among the first ones).
    /// False for a row that changed nothing.
    bool CountMatch(int64_t Changed, const std::vector<std::string>& Row, int64_t Element);
    /// Whether a row of the table holds the key bound in parameter element Element.
    bool KeyRowExists(int64_t Element);
    /// Whether an insert stored its row; one that stored nothing is counted as discarded.
    bool CountInsert(int64_t Changed);
    /// Upsert: adds the rows the row changed, and counts it when its key is empty (with
    /// CountsEmptyKey); a row that changed nothing (a trigger discarded it) is counted as
    /// discarded, and false.
    bool CountUpsert(int64_t Changed, const std::vector<std::string>& Row,
                     bool CountsEmptyKey = true);
    /// What an upsert did beyond one row each: a key of several rows, rows of no key; empty
    /// when each row changed one row.
    std::string UpsertReport();
    /// "<Operation> of the table T by its key K: N rows <Verb> M rows of the table".
    std::string KeyedCountsLine(const char* Operation, const char* Verb);
    /// Executes the bound row now; commits at a commit point. Raises like Write.
    void ExecuteBound(int64_t RowIndex);
    /// Sends the held rows, records their failures for TakeSettledRows and forgets them.
    void WriteHeldRows();
    /// Commits at a commit point; raises like Write.
    void CommitAt(int64_t RowIndex);
    /// Commits the open transaction. When the database refuses (a key it checks at the commit),
    /// the rows since the last commit are written again in a new transaction, each key checked
    /// at its row: the rows that break one are reported (TakeSettledRows, by their own position
    /// and values), the others committed. Raises the commit's error when that fails again.
    /// MayCarry: more rows may follow, and a row refused only by a check made at the commit
    /// (see WaitsForPartner) waits for them (WriteCarriedRows) instead of being refused, commit
    /// after commit while the waiting rows are no more than a commit's and stay within
    /// MaxCarriedBytes.
    void Commit(bool MayCarry = false);
    /// Writes the rows kept since the last commit again, each under its own savepoint.
    void RewriteRefusedRows(const std::string& Reason, bool MayCarry);
    /// Writes the rows a refused commit carried, first in the transaction just started.
    void WriteCarriedRows();
    /// Whether the rows since the last commit are kept for RewriteRefusedRows.
    bool KeepsRows() const { return FCommitPoints; }
    void DropHeldRows();
    /// The item's end for a failure that is no row's own: "Writing to the table T failed: ...".
    EItemAborted WriteFailed(const std::exception& Error) const;
    /// Called in the handler of Error, met while rows were written again: raises a lost
    /// connection or a stop as they are, anything else as WriteFailed.
    [[noreturn]] void RaiseRowsWrittenAgainFailure(const EKestrova& Error) const;
    bool UseTransaction() const;
    int CommitCount() const;
    void BindNumber(db::Param& Target, const std::string& Value, bool IntegerKind, int Index);

    char FDecimalSeparator = '.';
    /// The row's date values for the log: name=>"value" entries.
    std::string FDateValuesText;
    /// The connection's provider name in lower case.
    std::string FProviderName;
    /// The dialect of the provider; null when the provider has none (transactions and the commit
    /// interval then take the common defaults).
    std::unique_ptr<TDBHelper> FDBHelper;
    /// Per column: its parameter, field type and flags.
    std::vector<TExecutorColumn> FColumns;
    /// Rows executed without failure since the last commit: lost when the item fails.
    int64_t FExecutedSinceCommit = 0;
    /// Rows executed since the last commit that changed nothing, a trigger having discarded them.
    int64_t FDiscardedSinceCommit = 0;

    bool FHoldRows = false;
    bool FHolding = false;
    /// Held rows sit in parameter elements 1 .. FHeld; for the first rows of the item their
    /// date-value texts are kept, for the log.
    int64_t FHeld = 0;
    std::vector<std::string> FHeldDates;
    /// The record of each held row, whose notes a refusal drops.
    std::vector<int64_t> FHeldRecords;
    std::vector<db::Param*> FParams;
    /// Rows taken by Write whose outcome is known, and the failed ones among them, since the
    /// last TakeSettledRows.
    int64_t FSettled = 0;
    std::vector<TDeferredRowFailure> FDeferredFailures;

    bool FCommitPoints = true;
    /// A row stored since the last commit: where it came from and its values.
    struct TStoredRow {
        TRowPosition Position;
        std::vector<std::string> Values;
    };
    std::vector<TStoredRow> FSinceCommit;
    /// Rows a refused commit carried to the next one, not written yet; and how many of the first
    /// rows since the commit were carried (their refusal then stands).
    std::vector<TStoredRow> FCarried;
    int64_t FCarriedInSpan = 0;
    /// The record and row index of the last commit, and whether a row was refused since: a
    /// record passed over between them was refused as it was read.
    int64_t FCommitRecord = 0;
    int64_t FCommitRowIndex = -1;
    bool FRefusedSinceCommit = false;
    /// Whether rows refused since the last commit wait for it to reach the bad-row file.
    bool RefusalsWaitForCommit() const;
    /// Binds Rows into parameter elements 1 .. size, as the current row was bound.
    void BindRows(const std::vector<TStoredRow>& Rows);
    /// The held rows' positions and values, in element order.
    std::vector<TStoredRow> FHeldRows;

    /// An update counts what each row changed; the key column's place among the values (-1:
    /// none).
    bool FCountsMatches = false;
    /// Upsert: the rows each row changed are counted, and the rows of an empty key.
    bool FIsUpsert = false;
    int64_t FEmptyKeyCount = 0;
    int FKeyIndex = -1;
    /// Table rows changed by the rows since the last commit, and since Prepare (committed).
    int64_t FChangedSinceCommit = 0;
    int64_t FChangedCount = 0;
    /// Rows that matched no row of the table, and the first of their keys.
    int64_t FUnmatchedCount = 0;
    std::vector<std::string> FUnmatchedKeys;
};

// --- Value helpers shared with the batch executor ---

/// The text inside the first "(" and the next ")" when the text holds "("; else the text.
std::string TextInParentheses(const std::string& Text);
/// Upper- or lower-case hexadecimal digits, two per byte, as bytes; false when the text is no
/// hexadecimal text of whole bytes.
[[nodiscard]] bool HexTextToBytes(const std::string& Text, std::string& Bytes);
/// A number text normalised by the builder for binding, as a plain number with "." (the separator
/// of the process settings turned into "."). Raises EKestrova "'<value>' is not a valid number"
/// when the value does not read as a number.
std::string BindableNumberText(const std::string& Normalised, const std::string& Value,
                               char DecimalSeparator);
/// The batch binding of a number value of column Index by the full conversion: false when it binds
/// null (blank, "-", "--", "N/A", "NA"), else true with the bound text in Bound (a floating-point
/// column's special value as the server writes it, else the builder's "DB" number made bindable).
/// Refused values raise EKestrova. A number cell of a sheet (NumberCell) is read as the number
/// it holds, by no layout of the column's texts.
bool ConvertBoundNumber(TSqlCreator& Creator, int Index, const std::string& Value,
                        bool FloatingPoint, char DecimalSeparator, std::string& Bound,
                        bool NumberCell = false);
/// The common number's shortcut: true, with Value's own text without its blanks and control
/// characters in Bound, only where ConvertBoundNumber would bind exactly that text (a plain number
/// of the column's known kind); false leaves the value to ConvertBoundNumber.
bool PlainBoundNumber(const TSqlCreator& Creator, int Index, std::string_view Value,
                      char DecimalSeparator, std::string_view& Bound);
/// "true", "t", "yes", "y" (any case) or a number other than 0 read as true; anything else false.
bool TextAsBoolean(const std::string& Text);
/// The server's text of a value only floating-point columns hold ("NaN", "Infinity",
/// "-Infinity") for such a value as the program writes it or other tools do: NaN, Inf or Infinity
/// in any case, the infinities with a sign or none. Empty for any other text.
std::string FloatSpecialText(std::string_view Text);
