// The search, after a refused commit, for the rows that break a check the database makes only at
// the commit, with those checks still made there.
#include "database/readwrite/UDeferredCheckSearch.h"

#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/OracleErrors.h"

#include <algorithm>
#include <map>

namespace {

/// The server's error code of a reason ("ORA-00001"), or the reason when it has none.
std::string CodeOf(const std::string& Reason) {
    const size_t At = Reason.find("ORA-");
    return At == std::string::npos ? Reason : Reason.substr(At, 9);
}

std::vector<int64_t> Sorted(std::vector<int64_t> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

/// Whether the server failed for want of a resource or by a fault of its own (memory, locks,
/// disk, a crash, a deadlock): no row's values did it, so no row may be refused for it. A limit
/// that a value can pass (54000, an index row too big) is a row's.
bool IsServerShortage(const std::exception& Error) {
    const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
    if (!DbError || DbError->SqlState.size() != 5 || DbError->IsCancelled())
        return false;
    const std::string& State = DbError->SqlState;
    const std::string Class = State.substr(0, 2);
    return Class == "53" || (Class == "54" && State != "54000") || State == "55P03" ||
           Class == "57" || Class == "58" || Class == "XX" || State == "40001" || State == "40P01";
}

} // namespace

void TDeferredCheckSearch::RethrowFatal(const std::exception& Error) {
    // A cancel the run did not ask for (a statement time-out, a cancel from another session)
    // says nothing of the rows, nor does a transaction the server already took as failed.
    const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
    const bool Unasked = DbError && DbError->IsCancelled() && ProcessStopSignal().load() == 0;
    if (!Unasked)
        FRethrowFatal(Error);
    if (IsServerShortage(Error))
        throw EItemAborted(std::string("The server failed while the rows of a refused commit "
                                       "were looked into, for no fault of a row; none of them is "
                                       "loaded: ") +
                           Error.what());
    if (Unasked || (DbError && DbError->SqlState == "25P02"))
        throw EItemAborted(std::string("The server cancelled a statement while the rows of a "
                                       "refused commit were looked into (a statement time-out, "
                                       "or a cancel from another session), for no fault of a "
                                       "row; none of them is loaded: ") +
                           Error.what());
}

void TDeferredCheckSearch::ControlFailed(const std::string& Sql, const std::exception& Error) {
    RethrowFatal(Error);
    // The search's own statements name no row: their failure ends the item, never a row.
    throw EItemAborted("The statement " + Sql +
                       " failed while the rows of a refused commit were looked into, for no "
                       "fault of a row; none of them is loaded: " +
                       Error.what());
}

void TDeferredCheckSearch::CheckStop() {
    // The search may write each row many times: a stop ends it between parts, as it cuts a
    // statement under way.
    if (ProcessStopSignal().load() != 0)
        throw db::MakeOracleError("ORA-01013", "user requested cancel of current operation",
                                  "the run was asked to stop");
}

TDeferredCheckSearch::TDeferredCheckSearch(db::Connection& Connection, TRunRows Run,
                                           TRethrowFatal RethrowFatal)
    : FConnection(Connection), FRun(std::move(Run)), FRethrowFatal(std::move(RethrowFatal)) {}

void TDeferredCheckSearch::Exec(const std::string& Sql) {
    try {
        FConnection.ExecSQL(Sql);
    } catch (const EKestrova& Error) {
        ControlFailed(Sql, Error);
    }
}

bool TDeferredCheckSearch::RunChecked(const std::vector<int64_t>& Rows, std::string& Reason,
                                      int64_t& Counted) {
    CheckStop();
    Exec("SAVEPOINT \"KESTROVA_ROWS\"");
    try {
        Counted = FRun(Rows);
        // The checks of these rows are made now, against the rows before them; the rows of the
        // next part are checked when that part is whole. Only the checks the tables declare
        // deferred wait again: the others are made at each statement, as at the refused commit.
        FConnection.ExecSQL("SET CONSTRAINTS ALL IMMEDIATE");
    } catch (const std::exception& Error) {
        RethrowFatal(Error);
        Reason = Error.what();
        Exec("ROLLBACK TO SAVEPOINT \"KESTROVA_ROWS\"");
        return false;
    }
    Exec("SET CONSTRAINTS ALL DEFERRED");
    if (!FImmediateSql.empty())
        Exec(FImmediateSql);
    // The next part's savepoint, of the same name, ends this one: one at most is open under the
    // search's, however many parts the search writes.
    return true;
}

bool TDeferredCheckSearch::TryRows(const std::vector<int64_t>& Rows, std::string& Reason) {
    int64_t Counted = 0;
    if (FTaken.empty() || Rows.front() > FTaken.back()) {
        // After every row taken: the transaction holds them in the source's order.
        if (!RunChecked(Rows, Reason, Counted))
            return false;
        FTaken.insert(FTaken.end(), Rows.begin(), Rows.end());
        FCounted += Counted;
        return true;
    }
    // Rows that come before some taken ones. Written after them they may pass where the file's
    // order would refuse them (a debit whose credit the order lacks) or end as no row of the file
    // leaves them (an earlier value of a key written over a later one): what fails here is
    // refused, and what passes is taken only once every row taken and these, written again in the
    // source's order, pass too: now, or at the round's end (FLate).
    if (!RunChecked(Rows, Reason, Counted))
        return false;
    std::vector<int64_t> Merged = FTaken;
    Merged.insert(Merged.end(), Rows.begin(), Rows.end());
    if (FLate) {
        FTaken = Sorted(std::move(Merged));
        FCounted += Counted;
        FUnordered = true;
        return true;
    }
    const std::vector<int64_t> Before = FTaken;
    if (TryAfresh(Sorted(std::move(Merged)), Reason))
        return true;
    Retake(Before);
    return false;
}

void TDeferredCheckSearch::TakeInOrder(const std::vector<int64_t>& Part,
                                       std::vector<int64_t>& Still, bool& Taken,
                                       std::map<int64_t, std::string>& Reasons) {
    std::string Reason;
    if (TryRows(Part, Reason)) {
        Taken = true;
        return;
    }
    if (Part.size() == 1) {
        Reasons[Part.front()] = Reason;
        FFirstCodes.emplace(Part.front(), CodeOf(Reason));
        Still.push_back(Part.front());
        return;
    }
    // The first half is settled before the second is tried: of two rows that exclude each other
    // (one value of a unique key) the earlier one is taken, as the source's order asks.
    const auto Middle = Part.begin() + static_cast<std::ptrdiff_t>(Part.size() / 2);
    TakeInOrder(std::vector<int64_t>(Part.begin(), Middle), Still, Taken, Reasons);
    TakeInOrder(std::vector<int64_t>(Middle, Part.end()), Still, Taken, Reasons);
}

bool TDeferredCheckSearch::TryAfresh(const std::vector<int64_t>& Rows, std::string& Reason) {
    Exec("ROLLBACK TO SAVEPOINT \"KESTROVA_SEARCH\"");
    FTaken.clear();
    FCounted = 0;
    int64_t Counted = 0;
    if (!RunChecked(Rows, Reason, Counted))
        return false;
    FTaken = Rows;
    FCounted = Counted;
    return true;
}

void TDeferredCheckSearch::Retake(const std::vector<int64_t>& Rows) {
    std::string Reason;
    if (!TryAfresh(Rows, Reason))
        throw EItemAborted("The rows the database took while the rows of a refused commit were "
                           "looked into were refused when written again, for no fault of a row; "
                           "none of them is loaded: " +
                           Reason);
}

bool TDeferredCheckSearch::Displace(int64_t Row, std::vector<int64_t>& Left) {
    const std::vector<int64_t> Taken = FTaken;
    std::vector<int64_t> Later;
    for (const int64_t Other : Taken)
        if (Other > Row)
            Later.push_back(Other);
    if (Later.empty())
        return false;
    // Row with the rows taken but Out, in the source's order.
    const auto Without = [&](const std::vector<int64_t>& Out) {
        std::vector<int64_t> Rows{Row};
        for (const int64_t Other : Taken)
            if (!std::binary_search(Out.begin(), Out.end(), Other))
                Rows.push_back(Other);
        return Sorted(std::move(Rows));
    };
    // Narrowed to the later rows that must give way, the later half first; Row may need some of
    // the later rows (its parent), which stay.
    std::vector<int64_t> Out = Later;
    std::string Reason;
    bool Holds = false;
    while (Out.size() > 1) {
        const auto Middle = Out.begin() + static_cast<std::ptrdiff_t>(Out.size() / 2);
        std::vector<int64_t> First(Out.begin(), Middle);
        std::vector<int64_t> Second(Middle, Out.end());
        if (TryAfresh(Without(Second), Reason)) {
            Out = std::move(Second);
        } else if (TryAfresh(Without(First), Reason)) {
            Out = std::move(First);
        } else {
            Holds = false;
            break;
        }
        Holds = true;
    }
    if (!Holds)
        Holds = TryAfresh(Without(Out), Reason);
    if (Holds) {
        // The rows that gave way are looked into again, after Row.
        Left.erase(std::find(Left.begin(), Left.end(), Row));
        Left.insert(Left.end(), Out.begin(), Out.end());
        Left = Sorted(std::move(Left));
        return true;
    }
    // The rows taken before are taken again, as they were.
    Retake(Taken);
    return false;
}

std::vector<std::pair<int64_t, std::string>>
TDeferredCheckSearch::Search(const std::vector<int64_t>& Rows) {
    FCounted = 0;
    FTaken.clear();
    FFirstCodes.clear();
    FExact = false;
    try {
        FImmediateSql = FConnection.ImmediateDeclaredChecksSql();
    } catch (const EKestrova& Error) {
        ControlFailed("that reads the checks the tables declare", Error);
    }
    Exec("SAVEPOINT \"KESTROVA_SEARCH\"");
    // The rows are first written as the tables declare their checks.
    if (!FImmediateSql.empty())
        Exec(FImmediateSql);
    std::vector<std::pair<int64_t, std::string>> Refused;
    // The rows not taken yet; together with those taken they fail.
    std::vector<int64_t> Left = Rows;
    // Why each row tried alone was refused.
    std::map<int64_t, std::string> Reasons;
    bool Whole = false;
    while (!Left.empty()) {
        // The rows were tried together before (the refused commit, or the round before).
        std::vector<int64_t> Still;
        bool Taken = false;
        // The round takes rows before taken ones as they pass after them; once it ends, every
        // row taken is written again in the source's order, once. Should that fail, the round
        // is made again with each such part so written as it is taken, as is every later one.
        const std::vector<int64_t> TakenBefore = FTaken;
        const std::map<int64_t, std::string> CodesBefore = FFirstCodes;
        for (bool Again = true; Again;) {
            Again = false;
            FUnordered = false;
            FLate = !FExact;
            if (Left.size() == 1 || Whole) {
                TakeInOrder(Left, Still, Taken, Reasons);
            } else {
                const auto Middle = Left.begin() + static_cast<std::ptrdiff_t>(Left.size() / 2);
                TakeInOrder(std::vector<int64_t>(Left.begin(), Middle), Still, Taken, Reasons);
                TakeInOrder(std::vector<int64_t>(Middle, Left.end()), Still, Taken, Reasons);
            }
            FLate = false;
            std::string Reason;
            if (FUnordered && !TryAfresh(std::vector<int64_t>(FTaken), Reason)) {
                FExact = Again = true;
                Retake(TakenBefore);
                FFirstCodes = CodesBefore;
                Still.clear();
                Taken = false;
            }
        }
        Whole = true;
        Left = std::move(Still);
        // A row that needs a later one (its parent, a credit) passes once that one is taken.
        if (Taken)
            continue;
        // Rows that pass only together (two that swap the values of a unique key) are found by
        // leaving a part out, the last parts first so that the earlier rows stay: what stays is
        // taken, the bad rows are in the part. Each such try writes nearly all the rows left, so
        // it is made only for a few.
        bool Kept = false;
        for (size_t Parts = 2; Left.size() <= MaxRowsLeftOut && Parts <= Left.size() && !Kept;
             Parts = Parts == Left.size() ? Parts + 1 : std::min(Parts * 2, Left.size())) {
            std::vector<std::vector<int64_t>> Split(Parts);
            for (size_t Index = 0; Index < Left.size(); ++Index)
                Split[Index * Parts / Left.size()].push_back(Left[Index]);
            for (size_t Out = Split.size(); Out-- > 0 && !Kept;) {
                std::vector<int64_t> Others;
                for (size_t Index = 0; Index < Split.size(); ++Index)
                    if (Index != Out)
                        Others.insert(Others.end(), Split[Index].begin(), Split[Index].end());
                std::string Reason;
                if (TryRows(Others, Reason)) {
                    Left = Split[Out];
                    Kept = true;
                }
            }
        }
        if (Kept)
            continue;
        // A row that first waited for a later one (its parent) and now meets another reason may
        // have lost to a later row taken meanwhile (one value of a unique key): the earlier row
        // is taken and the later one looked into again, as the source's order asks.
        for (const int64_t Row : std::vector<int64_t>(Left))
            if (CodeOf(Reasons[Row]) != FFirstCodes[Row] && Displace(Row, Left)) {
                Kept = true;
                break;
            }
        if (Kept)
            continue;
        // Each row alone is refused and no row left out lets the others pass.
        for (const int64_t Row : Left)
            Refused.emplace_back(Row, Reasons[Row]);
        break;
    }
    std::sort(Refused.begin(), Refused.end());
    return Refused;
}
