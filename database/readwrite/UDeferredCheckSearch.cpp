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

std::vector<std::pair<int64_t, std::string>>
TDeferredCheckSearch::Search(const std::vector<int64_t>& Rows) {
    FCounted = 0;
    std::vector<std::pair<int64_t, std::string>> Refused;
    // The rows not taken yet; together with those taken they fail.
    std::vector<int64_t> Left = Rows;
    // Why each row tried alone was refused.
    std::map<int64_t, std::string> Reasons;
    size_t Parts = 2;
    while (!Left.empty()) {
        Parts = std::min(Parts, Left.size());
        std::vector<std::vector<int64_t>> Split(Parts);
        for (size_t Index = 0; Index < Left.size(); ++Index)
            Split[Index * Parts / Left.size()].push_back(Left[Index]);
        // A part that passes with the rows taken is taken: a row that needs a later one (its
        // parent, a credit) passes once that one is.
        bool Taken = false;
        std::vector<int64_t> Still;
        for (const std::vector<int64_t>& Part : Split) {
            std::string Reason;
            if (TryRows(Part, Reason)) {
                Taken = true;
                continue;
            }
            if (Part.size() == 1)
                Reasons[Part.front()] = Reason;
            Still.insert(Still.end(), Part.begin(), Part.end());
        }
        Left = std::move(Still);
        if (Taken) {
            Parts = 2;
            continue;
        }
        // Rows that pass only together (two that swap the values of a unique key) are found by
        // leaving a part out: what stays is taken, the bad rows are in the part. Each such try
        // writes nearly all the rows left, so it is made only for a few.
        if (Left.size() <= MaxRowsLeftOut && Parts > 1) {
            bool Kept = false;
            for (size_t Out = 0; Out < Split.size() && !Kept; ++Out) {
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
            if (Kept) {
                Parts = 2;
                continue;
            }
        }
        if (Parts >= Left.size()) {
            // Each row alone is refused and no row left out lets the others pass.
            for (const int64_t Row : Left)
                Refused.emplace_back(Row, Reasons[Row]);
            break;
        }
        Parts = std::min(Parts * 2, Left.size());
    }
    std::sort(Refused.begin(), Refused.end());
    return Refused;
}
