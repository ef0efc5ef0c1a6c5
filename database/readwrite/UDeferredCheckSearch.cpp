// The search, after a refused commit, for the rows that break a check the database makes only at
// the commit, with those checks still made there.
#include "database/readwrite/UDeferredCheckSearch.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <algorithm>
#include <map>

TDeferredCheckSearch::TDeferredCheckSearch(db::Connection& Connection, TRunRows Run,
                                           TRethrowFatal RethrowFatal)
    : FConnection(Connection), FRun(std::move(Run)), FRethrowFatal(std::move(RethrowFatal)) {}

void TDeferredCheckSearch::Exec(const char* Sql) {
    try {
        FConnection.ExecSQL(Sql);
    } catch (const EKestrova& Error) {
        FRethrowFatal(Error);
        throw;
    }
}

bool TDeferredCheckSearch::TryRows(const std::vector<int64_t>& Rows, std::string& Reason) {
    Exec("SAVEPOINT \"KESTROVA_ROWS\"");
    try {
        const int64_t Counted = FRun(Rows);
        // The checks of these rows are made now, against the rows taken before them; the rows of
        // the next part are checked when that part is whole.
        FConnection.ExecSQL("SET CONSTRAINTS ALL IMMEDIATE");
        FConnection.ExecSQL("SET CONSTRAINTS ALL DEFERRED");
        FCounted += Counted;
        return true;
    } catch (const std::exception& Error) {
        FRethrowFatal(Error);
        Reason = Error.what();
    }
    Exec("ROLLBACK TO SAVEPOINT \"KESTROVA_ROWS\"");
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
        Still.push_back(Part.front());
        return;
    }
    // The first half is settled before the second is tried: of two rows that exclude each other
    // (one value of a unique key) the earlier one is taken, as the source's order asks.
    const auto Middle = Part.begin() + static_cast<std::ptrdiff_t>(Part.size() / 2);
    TakeInOrder(std::vector<int64_t>(Part.begin(), Middle), Still, Taken, Reasons);
    TakeInOrder(std::vector<int64_t>(Middle, Part.end()), Still, Taken, Reasons);
}

std::vector<std::pair<int64_t, std::string>>
TDeferredCheckSearch::Search(const std::vector<int64_t>& Rows) {
    FCounted = 0;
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
        if (Left.size() == 1 || Whole) {
            TakeInOrder(Left, Still, Taken, Reasons);
        } else {
            const auto Middle = Left.begin() + static_cast<std::ptrdiff_t>(Left.size() / 2);
            TakeInOrder(std::vector<int64_t>(Left.begin(), Middle), Still, Taken, Reasons);
            TakeInOrder(std::vector<int64_t>(Middle, Left.end()), Still, Taken, Reasons);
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
        // Each row alone is refused and no row left out lets the others pass.
        for (const int64_t Row : Left)
            Refused.emplace_back(Row, Reasons[Row]);
        break;
    }
    std::sort(Refused.begin(), Refused.end());
    return Refused;
}
