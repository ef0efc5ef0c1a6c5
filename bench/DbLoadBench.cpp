// Loads 1,000,000 rows of 5 columns into the stand-in server three ways: array DML in batches of
// 1,000 (as the batch writer does), one prepared insert per row with a commit every 1,000 rows (as
// the row-by-row writer does), and psql's \copy of the same rows from a CSV file. Prints rows/s and
// ratios. Usage: bench_db_load [--rows=N] [Google Benchmark flags]. Uses the stand-in named by
// $KESTROVA_STANDIN_DB_ENV (the test fixture's env file) or starts a private one with
// scripts/standin-db.
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "bench/BenchStandin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace benchstandin;

namespace {

// Each benchmark logs on, recreates its own table, loads rows numbered 1 to Rows whose text comes
// from the same NameOf, AmountOf, BornOf and NoteOf helpers, and hands its measured seconds to
// Report. Report passes the time to Google Benchmark and also keeps the rate in RowsPerSecond,
// from which main prints the closing table. Rows and RowsPerSecond are shared by the whole run, so
// main must set Rows before a benchmark starts and read the rates after the last one ends.
int64_t Rows = 1000000;
// Keyed by the label given to Report. main looks up "psql \copy" by that exact text, so the label
// there and in PsqlCopy must stay the same.
std::map<std::string, double> RowsPerSecond;

// Row values, the same for every method.
std::string NameOf(int64_t Id) {
    return "customer " + std::to_string(Id);
}
// The part after the point is not zero-padded: Id 5 gives "5.5" and Id 123456 gives "23456.56".
std::string AmountOf(int64_t Id) {
    return std::to_string(Id % 100000) + "." + std::to_string(Id % 100);
}
// The day stops at 28, so the date is valid in every month. Id 1000000 gives 1950 + 40, 1 + 4 and
// 1 + 8, that is "1990-05-09".
std::string BornOf(int64_t Id) {
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%04d-%02d-%02d", static_cast<int>(1950 + Id % 60),
                  static_cast<int>(1 + Id % 12), static_cast<int>(1 + Id % 28));
    return Text;
}
// Holds non-ASCII letters but, like the other values, no comma, quote or line break, which lets
// PsqlCopy write its CSV fields unquoted.
std::string NoteOf(int64_t Id) {
    return "Grüße aus Zürich #" + std::to_string(Id);
}

// The system's load statements convert dates with to_date; the plain form shows the cost of that
// call.
const char* const PlainDateInsertSql =
    "insert into \"SCOTT\".\"%s\" (\"ID\",\"NAME\",\"AMOUNT\",\"BORN\",\"NOTE\") "
    "values (:p_ID_0,:p_NAME_0,:p_AMOUNT_0,:p_BORN_0,:p_NOTE_0)";
// The date mask must match the text BornOf builds. Both statements use the same parameter names,
// so ArrayDml can fill either one with the same code.
const char* const InsertSql =
    "insert into \"SCOTT\".\"%s\" (\"ID\",\"NAME\",\"AMOUNT\",\"BORN\",\"NOTE\") \r\n  values "
    "(:p_ID_0,:p_NAME_0,:p_AMOUNT_0,to_date(:p_BORN_0,'YYYY-MM-DD'),:p_NOTE_0) ";

// The chosen statement serves as the format string, so Table is its only substitution and any
// other percent sign added to the SQL would have to be doubled.
std::string InsertFor(const char* Table, bool PlainDate = false) {
    char Text[512];
    std::snprintf(Text, sizeof(Text), PlainDate ? PlainDateInsertSql : InsertSql, Table);
    return Text;
}

// Seconds becomes the iteration's time because the benchmarks are registered with UseManualTime. A
// second report under the same label replaces the first rate.
void Report(benchmark::State& State, const char* Method, double Seconds) {
    State.SetIterationTime(Seconds);
    State.counters["rows/s"] = static_cast<double>(Rows) / Seconds;
    RowsPerSecond[Method] = static_cast<double>(Rows) / Seconds;
}

void ArrayDml(benchmark::State& State, bool PlainDate) {
    db::Connection Conn;
    Logon(Conn);
    for (auto _ : State) {
        RecreateTable(Conn, "BENCH_ARRAY");
        db::Query Insert(&Conn);
        Insert.SetSQL(InsertFor("BENCH_ARRAY", PlainDate));
        const int64_t Batch = 1000;
        Insert.GetParams().SetArraySize(Batch);
        db::Param& Id = Insert.ParamByName("p_ID_0");
        db::Param& Name = Insert.ParamByName("p_NAME_0");
        db::Param& Amount = Insert.ParamByName("p_AMOUNT_0");
        db::Param& Born = Insert.ParamByName("p_BORN_0");
        db::Param& Note = Insert.ParamByName("p_NOTE_0");
        // The clock starts after the table and the parameters are ready, but the loop below still
        // counts the building of the values.
        auto Start = std::chrono::steady_clock::now();
        for (int64_t First = 0; First < Rows; First += Batch) {
            // The last batch may be short: with 2,500 rows, First = 2000 leaves a Count of 500.
            // Execute gets Count, since the elements past it still hold the previous batch's
            // values.
            const int64_t Count = std::min(Batch, Rows - First);
            for (int64_t Element = 0; Element < Count; ++Element) {
                const int64_t Row = First + Element + 1;
                Id.SetIntegerAt(Element, Row);
                Name.SetStringAt(Element, NameOf(Row));
                Amount.SetStringAt(Element, AmountOf(Row));
                Born.SetStringAt(Element, BornOf(Row));
                Note.SetStringAt(Element, NoteOf(Row));
            }
            Conn.StartTransaction();
            Insert.Execute(Count);
            Conn.Commit();
        }
        Report(State, PlainDate ? "array DML, dates without to_date" : "array DML",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
}

void RowByRow(benchmark::State& State) {
    db::Connection Conn;
    Logon(Conn);
    for (auto _ : State) {
        RecreateTable(Conn, "BENCH_SINGLE");
        db::Query Insert(&Conn);
        Insert.SetSQL(InsertFor("BENCH_SINGLE"));
        // Prepared ahead of the clock, so the timed loop only sets values and executes.
        Insert.Prepare();
        db::Param& Id = Insert.ParamByName("p_ID_0");
        db::Param& Name = Insert.ParamByName("p_NAME_0");
        db::Param& Amount = Insert.ParamByName("p_AMOUNT_0");
        db::Param& Born = Insert.ParamByName("p_BORN_0");
        db::Param& Note = Insert.ParamByName("p_NOTE_0");
        auto Start = std::chrono::steady_clock::now();
        Conn.StartTransaction();
        for (int64_t Row = 1; Row <= Rows; ++Row) {
            Id.SetAsInteger(Row);
            Name.SetAsString(NameOf(Row));
            Amount.SetAsString(AmountOf(Row));
            Born.SetAsString(BornOf(Row));
            Note.SetAsString(NoteOf(Row));
            Insert.Execute();
            // A new transaction must follow each commit for the next rows. With 2,500 rows this
            // commits at 1000 and 2000, and the commit after the loop stores the last 500.
            if (Row % 1000 == 0) {
                Conn.Commit();
                Conn.StartTransaction();
            }
        }
        Conn.Commit();
        Report(State, "row by row",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
}

void PsqlCopy(benchmark::State& State) {
    db::Connection Conn;
    Logon(Conn);
    const std::string File =
        (fs::temp_directory_path() / ("kestrova-bench-" + std::to_string(getpid()) + ".csv"))
            .string();
    {
        // The enclosing block closes the stream, so the whole file is written out before psql
        // reads it. This happens ahead of the clock: unlike the two insert methods, psql's time
        // excludes building the values.
        std::ofstream Out(File, std::ios::binary);
        for (int64_t Row = 1; Row <= Rows; ++Row)
            Out << Row << ',' << NameOf(Row) << ',' << AmountOf(Row) << ',' << BornOf(Row) << ','
                << NoteOf(Row) << '\n';
    }
    for (auto _ : State) {
        RecreateTable(Conn, "BENCH_COPY");
        // The password reaches psql through its environment only.
        setenv("PGPASSWORD", TheServer.Password.c_str(), 1);
        // ON_ERROR_STOP makes psql exit with a non-zero status when the copy fails, which the
        // Status check relies on; -X keeps a user's psqlrc from changing the run.
        const std::string Command =
            "psql -q -X -v ON_ERROR_STOP=1 -h " + Quote(TheServer.Host) + " -p " +
            Quote(TheServer.Port) + " -U " + Quote(TheServer.User) + " -d " + Quote(TheServer.Sid) +
            " -c " + Quote("\\copy \"SCOTT\".\"BENCH_COPY\" from '" + File + "' with (format csv)");
        // The time covers the whole psql process, including its start and logon, whereas the
        // insert methods log on before their clocks start.
        auto Start = std::chrono::steady_clock::now();
        int Status = Run(Command);
        double Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        unsetenv("PGPASSWORD");
        if (Status != 0)
            State.SkipWithError("psql \\copy failed");
        Report(State, "psql \\copy", Seconds);
    }
    fs::remove(File);
}

} // namespace

int main(int argc, char** argv) {
    // Takes --rows out of argv before Google Benchmark parses the rest. The later arguments move
    // down one place, and Index steps back so that the one now in this slot is examined too.
    for (int Index = 1; Index < argc; ++Index) {
        if (std::strncmp(argv[Index], "--rows=", 7) == 0) {
            Rows = std::atoll(argv[Index] + 7);
            for (int Next = Index; Next + 1 < argc; ++Next)
                argv[Next] = argv[Next + 1];
            --argc;
            --Index;
        }
    }
    benchmark::Initialize(&argc, argv);
    try {
        // A variable that is set but empty counts as unset.
        if (const char* Env = std::getenv("KESTROVA_STANDIN_DB_ENV"); Env && *Env)
            ReadEnvFile(Env);
        else
            StartOwnServer();
        // One iteration is a complete load, so the library must not repeat it to reach a minimum
        // time. Manual time keeps the logon and table creation out of the result.
        benchmark::RegisterBenchmark("load/array_dml", ArrayDml, /*PlainDate=*/false)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("load/array_dml_plain_date", ArrayDml, /*PlainDate=*/true)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("load/row_by_row", RowByRow)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("load/psql_copy", PsqlCopy)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "bench_db_load: %s\n", Error.what());
        StopOwnServer();
        return 1;
    }
    StopOwnServer();
    auto Found = RowsPerSecond.find("psql \\copy");
    // Stays 0 when a benchmark filter left the psql run out; the ratios are then omitted.
    // Otherwise 200,000 rows/s against psql's 800,000 prints 0.250.
    const double Copy = Found == RowsPerSecond.end() ? 0 : Found->second;
    std::printf("\n%lld rows x 5 columns\n", static_cast<long long>(Rows));
    for (const auto& [Method, Rate] : RowsPerSecond) {
        std::printf("%-34s %10.0f rows/s", Method.c_str(), Rate);
        if (Copy > 0)
            std::printf("  (%.3f x psql \\copy)", Rate / Copy);
        std::printf("\n");
    }
    return 0;
}
