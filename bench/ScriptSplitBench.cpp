// Measures the split of an SQL script into statements, as sql=FILE runs one: each shape the
// split's tests use, from 1 to 64 MB; the time per byte must stay flat as the script grows (it was
// quadratic: 4 MB took 13 s, 60 MB 17 minutes).
#include "platform/db/Script.h"
#include "tests/common/ScriptShapes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void SplitShape(benchmark::State& State, const scriptshapes::ScriptShape& Shape) {
    const std::string Script = Shape.Make(static_cast<size_t>(State.range(0)) << 20);
    size_t Statements = 0;
    // Statement by statement, none kept, as the run reads a script.
    for (auto _ : State) {
        Statements = 0;
        db::ForEachScriptStatement(Script, {}, [&](db::ScriptStatement&) {
            ++Statements;
            return true;
        });
    }
    State.counters["statements"] = static_cast<double>(Statements);
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Script.size()));
    State.SetComplexityN(State.range(0));
}

} // namespace

int main(int argc, char** argv) {
    // A shape added for the tests is measured too.
    for (const scriptshapes::ScriptShape& Shape : scriptshapes::ScriptShapes())
        benchmark::RegisterBenchmark((std::string("BM_Split") + Shape.Name).c_str(), SplitShape,
                                     Shape)
            ->RangeMultiplier(4)
            ->Range(1, 64)
            ->Unit(benchmark::kMillisecond)
            ->Complexity();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
