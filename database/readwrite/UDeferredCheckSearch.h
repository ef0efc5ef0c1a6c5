// The search, after a refused commit, for the rows that break a check the database makes only at
// the commit, with those checks still made there.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace db {
class Connection;
} // namespace db

/// A deferred check exists to let rows meet it together: a row that refers to a later one, a debit
/// that a later credit covers, two rows that swap the values of a unique key. Writing the rows
/// again with every check made at its row would refuse them all. Here the checks stay deferred: the
/// rows go to the server in parts, each part under a savepoint and checked with the rows taken
/// before it ("SET CONSTRAINTS ALL IMMEDIATE", then deferred again); a part that passes is taken,
/// one that fails is halved, its first half settled before its second (so that of two rows of one
/// key the earlier is taken); the rows that fail alone are tried again after each round that took a
/// row, and a few rows left are also tried without one part of them. A row tried again comes before
/// rows taken since: what a round so takes is kept only once all the rows taken, written again in
/// the source's order at the round's end, pass (else the round is made again, each such part so
/// written as it is taken), so that each row meets the rows before it as the file's order has it (a
/// later value of a key stays the later one). A row that first failed for want of a later row and
/// then for another reason may have lost to a later row taken meanwhile (one value of a unique
/// key): it is tried without the later rows that stand in its way, which are looked into again
/// after it. A row is refused when it fails alone and no part left out lets the others pass. Only
/// the checks the tables declare deferred wait for the end of a part; the others are made at each
/// statement, as the database makes them. What the transaction then holds passes every check.
class TDeferredCheckSearch {
public:
    /// Runs the rows (the caller's indexes, in order) in the open transaction and gives what the
    /// caller counts of them (the rows the server says it stored); throws what the server said.
    using TRunRows = std::function<int64_t(const std::vector<int64_t>& Rows)>;
    /// Rethrows an error that ends the search (a lost connection, a stop); returns otherwise. A
    /// server's failure that no row caused (memory, locks) ends it as well, as EItemAborted.
    using TRethrowFatal = std::function<void(const std::exception& Error)>;

    TDeferredCheckSearch(db::Connection& Connection, TRunRows Run, TRethrowFatal RethrowFatal);

    /// Rows: the rows whose commit was refused, in order, none of them in the open transaction.
    /// Returns the rows refused with the server's reason, in row order; the transaction holds the
    /// others, checked, for the caller to commit.
    std::vector<std::pair<int64_t, std::string>> Search(const std::vector<int64_t>& Rows);
    /// What the runs of the rows the transaction holds counted.
    int64_t GetCounted() const { return FCounted; }

    /// Rows left at most for the tries that leave a part out.
    static constexpr size_t MaxRowsLeftOut = 64;

private:
    /// Runs the rows after those the transaction holds, under a savepoint, and checks them with
    /// those; false with the server's reason (the rows undone) when it refuses.
    bool RunChecked(const std::vector<int64_t>& Rows, std::string& Reason, int64_t& Counted);
    /// Takes Rows (in order) when the database takes them with the rows taken, all in the
    /// source's order; false with the server's reason, the rows taken as they were, otherwise.
    bool TryRows(const std::vector<int64_t>& Rows, std::string& Reason);
    /// Tries Part; one that fails is split, its first half settled before its second, down to
    /// single rows, which go to Still with their reasons. Taken: some row was taken.
    void TakeInOrder(const std::vector<int64_t>& Part, std::vector<int64_t>& Still, bool& Taken,
                     std::map<int64_t, std::string>& Reasons);
    /// Undoes every row taken and takes Rows (in order) alone; false, with no row taken, when
    /// the database refuses them.
    bool TryAfresh(const std::vector<int64_t>& Rows, std::string& Reason);
    /// Takes again rows the database took before; throws should it refuse them now.
    void Retake(const std::vector<int64_t>& Rows);
    /// Takes Row (of Left) in place of the later rows taken that stand in its way, which go back
    /// to Left; false, with the rows taken as they were, when none does.
    bool Displace(int64_t Row, std::vector<int64_t>& Left);
    void Exec(const std::string& Sql);
    /// The caller's RethrowFatal; then ends the item on a server's failure that no row caused
    /// (a shortage, a cancel the run did not ask for, a transaction the server failed).
    void RethrowFatal(const std::exception& Error);
    /// Ends the item for the failure of one of the search's own statements (Sql), which no row
    /// caused.
    [[noreturn]] void ControlFailed(const std::string& Sql, const std::exception& Error);
    /// Throws a cancel (ORA-01013) once the run was asked to stop.
    static void CheckStop();

    db::Connection& FConnection;
    TRunRows FRun;
    TRethrowFatal FRethrowFatal;
    int64_t FCounted = 0;
    /// Makes the checks declared deferrable but made at once so again, after each part's checks
    /// are made and the others deferred again.
    std::string FImmediateSql;
    /// The rows taken, in the source's order (as the transaction holds them unless FUnordered).
    std::vector<int64_t> FTaken;
    /// Whether a row taken may wait for the round's end to be written again in order (FLate),
    /// and whether one did (FUnordered); FExact once such a round failed that writing.
    bool FLate = false;
    bool FUnordered = false;
    bool FExact = false;
    /// The server's code of the reason each row was first refused alone.
    std::map<int64_t, std::string> FFirstCodes;
};
