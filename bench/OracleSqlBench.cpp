// Measures the Oracle SQL rewriter on deeply nested subqueries and on long FROM lists of
// subqueries: the time per level must stay flat as the depth grows (it was quadratic).
#include "platform/db/OracleSql.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string NestedSubqueries(int64_t Levels) {
    std::string Sql;
    for (int64_t Level = 0; Level < Levels; ++Level)
        Sql += "SELECT * FROM (";
    Sql += "SELECT * FROM t WHERE ROWNUM <= 1";
    for (int64_t Level = 0; Level < Levels; ++Level)
        Sql += ") WHERE ROWNUM <= 2";
    return Sql;
}

std::string SiblingSubqueries(int64_t Count) {
    std::string Sql = "SELECT * FROM t";
    for (int64_t Index = 0; Index < Count; ++Index)
        Sql += ", (SELECT 1 FROM u)";
    return Sql;
}

void BM_RewriteNestedSubqueries(benchmark::State& State) {
    const std::string Sql = NestedSubqueries(State.range(0));
    for (auto _ : State)
        benchmark::DoNotOptimize(db::RewriteOracleSql(Sql));
    State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_RewriteNestedSubqueries)
    ->RangeMultiplier(4)
    ->Range(1250, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_RewriteSiblingSubqueries(benchmark::State& State) {
    const std::string Sql = SiblingSubqueries(State.range(0));
    for (auto _ : State)
        benchmark::DoNotOptimize(db::RewriteOracleSql(Sql));
    State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_RewriteSiblingSubqueries)
    ->RangeMultiplier(4)
    ->Range(1250, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
