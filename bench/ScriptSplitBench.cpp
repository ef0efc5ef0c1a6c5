// Measures the split of an SQL script into statements, as sql=FILE runs one: scripts of 1 to 64 MB
// of inserts, and one long line of divisions; the time per byte must stay flat as the script grows
// (it was quadratic: 4 MB took 13 s, 60 MB 17 minutes).
#include "platform/db/Script.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Repeated(const std::string& Piece, size_t Bytes, const std::string& Before = "") {
    std::string Text = Before;
    Text.reserve(Bytes + Piece.size());
    while (Text.size() < Bytes)
        Text += Piece;
    return Text;
}

void BM_SplitInserts(benchmark::State& State) {
    const std::string Script = Repeated("insert into EMP values (1, 'Ann', date '2020-01-02');\n",
                                        static_cast<size_t>(State.range(0)) << 20);
    size_t Statements = 0;
    for (auto _ : State)
        Statements = db::SplitSqlScript(Script).size();
    State.counters["statements"] = static_cast<double>(Statements);
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Script.size()));
    State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_SplitInserts)
    ->RangeMultiplier(4)
    ->Range(1, 64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_SplitOneLineOfDivisions(benchmark::State& State) {
    const std::string Script =
        Repeated("1 / 2 / ", static_cast<size_t>(State.range(0)) << 20, "select ") + ";";
    for (auto _ : State)
        benchmark::DoNotOptimize(db::SplitSqlScript(Script));
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Script.size()));
    State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_SplitOneLineOfDivisions)
    ->RangeMultiplier(4)
    ->Range(1, 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
