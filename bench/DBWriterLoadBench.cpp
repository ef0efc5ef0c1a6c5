// Loads one CSV file of 1,000,000 rows of 6 columns into a stand-in table through the engine (the
// delimited-text source, the record loop and the Oracle destination) with the write methods
// "batch_operate" and "one_by_one", and with psql's \copy of the same file. Prints rows/s, the
// ratios to \copy and the engine's CPU seconds. Usage: bench_db_writer_load [--rows=N]
// [--skip-one-by-one] [--dotted-dates] (the date as dd.mm.yyyy and the timestamp with a fraction
// of six digits, the dates a dot and a fraction send through more checks). Uses the stand-in
// named by $KESTROVA_STANDIN_DB_ENV (the test fixture's env file) or starts a private one with
// scripts/standin-db and stops it at the end.
#include "core/records/UBadRowSink.h"
#include "core/session/UConvertItem.h"
#include "core/model/UConvertItemSides.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UDestOptions.h"
#include "core/engine/UGridDataConverter.h"
#include "core/options/source/USourceOptions.h"
#include "database/UDatabaseRegistration.h"
#include "database/dialects/UOracleDBDictionary.h"
#include "database/readwrite/UOracleWriter.h"
#include "files/text/UTxtReader.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "bench/BenchStandin.h"
#include "tables/UDBTableStruct.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace benchstandin;

namespace {

// The rows of the command-line benchmark (bench/kestrova_cmd_bench.sh): number, text, decimal, a
// date as yyyy-mm-dd, a timestamp as yyyy-mm-dd hh24:mi:ss, text. Dotted: the date as dd.mm.yyyy
// and the timestamp with six digits of fraction.
void WriteCsv(const std::string& FileName, int64_t Rows, bool Dotted) {
    std::ofstream Out(FileName, std::ios::binary);
    Out << "ID,NAME,AMOUNT,BORN,CREATED,NOTE\n";
    char Dates[80];
    for (int64_t Row = 1; Row <= Rows; ++Row) {
        const int Year = static_cast<int>(1950 + Row % 60);
        const int Month = static_cast<int>(1 + Row % 12);
        const int Day = static_cast<int>(1 + Row % 28);
        const int Stamp[] = {static_cast<int>(2000 + Row % 25), static_cast<int>(1 + Row % 12),
                             static_cast<int>(1 + Row % 28),    static_cast<int>(Row % 24),
                             static_cast<int>(Row % 60),        static_cast<int>(Row * 7 % 60)};
        if (Dotted)
            std::snprintf(Dates, sizeof(Dates), "%02d.%02d.%04d,%04d-%02d-%02d %02d:%02d:%02d.%06d",
                          Day, Month, Year, Stamp[0], Stamp[1], Stamp[2], Stamp[3], Stamp[4],
                          Stamp[5], static_cast<int>(1 + Row * 7919 % 999999));
        else
            std::snprintf(Dates, sizeof(Dates), "%04d-%02d-%02d,%04d-%02d-%02d %02d:%02d:%02d",
                          Year, Month, Day, Stamp[0], Stamp[1], Stamp[2], Stamp[3], Stamp[4],
                          Stamp[5]);
        char Amount[32];
        std::snprintf(Amount, sizeof(Amount), "%lld.%02lld", static_cast<long long>(Row % 100000),
                      static_cast<long long>(Row % 100));
        Out << Row << ",customer " << Row << ',' << Amount << ',' << Dates << ",Grüße aus Zürich #"
            << Row << '\n';
    }
}

void RecreateWideTable(db::Connection& Conn, const std::string& Name) {
    benchstandin::RecreateTable(Conn, Name,
                                "ID number(10) not null, NAME varchar2(40), AMOUNT number(12,2), "
                                "BORN date, CREATED timestamp, NOTE nvarchar2(60)");
}

// ---- The engine item over minimal option models -------------------------------------------------

class BenchSourceOptions : public TSourceOptions {
public:
    TDataReader* Reader = nullptr;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return &Other == this; }
    std::string GetSourceName() const override { return "bench.csv"; }
    std::string GetItemShortName() const override { return "bench"; }
    // The reader is set up by hand: nothing to prepare.
    void PrepareConvert() override {}
    TDataReader* GetDataReader() override { return Reader; }
};

class BenchDestOptions : public TDestOptions {
public:
    TDataWriter* Writer = nullptr;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& Other) const override { return &Other == this; }
    std::string GetItemDesc() const override { return "bench table"; }
    std::string GetItemName() const override { return "bench"; }
    void PrepareConvert() override {}
    TDataWriter* GetDataWriter() override { return Writer; }
};

/// Counts rejected rows; nothing is expected to be rejected.
class CountingBadSink : public TBadRowSink {
public:
    int64_t Rows = 0;
    void Init(TDataReader&) override {}
    void Reset() override { Rows = 0; }
    void WriteRow() override { ++Rows; }
    void WriteRowValues(const TRowPosition&, const std::vector<std::string>&) override { ++Rows; }
    void AppendText(const std::string& Text, const std::vector<TRowPosition>&) override {
        Rows += Text.empty() ? 0 : 1;
    }
    void Finish() override {}
    bool HasRows() const override { return Rows > 0; }
    std::string GetFileName() const override { return "bench_bad.csv"; }
};

double CpuSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

/// Loads the file into Table through the engine with a writer of the given kind; returns seconds
/// and, in Cpu, the CPU seconds of this process (the server's are not in them).
double LoadThroughEngine(db::Connection& Conn, const std::string& File, const std::string& Table,
                         bool OneByOne, bool Dotted, int64_t& Written, std::string& Method,
                         double& Cpu) {
    RecreateWideTable(Conn, Table);
    TOracleDBDictionary Dictionary;
    Dictionary.SetConnection(&Conn);
    TDBTableStruct Struct(&Dictionary);
    Struct.SetDBType("Oracle");
    Struct.FSchema = TheServer.User;
    Struct.FTableName = Table;
    Struct.FillStruct();
    Struct.FWriteMode = "Append";
    Struct.FDateFormats = Dotted ? TTextList{"BORN=DD.MM.YYYY", "CREATED=YYYY-MM-DD HH24:MI:SS.FF"}
                                 : TTextList{"BORN=YYYY-MM-DD", "CREATED=YYYY-MM-DD HH24:MI:SS"};

    // The generic destination always writes row by row; the Oracle one chooses array DML here.
    std::unique_ptr<TUniDBWriter> Writer =
        OneByOne ? std::make_unique<TUniDBWriter>() : std::make_unique<TOracleWriter>();
    Writer->SetConnection(&Conn);
    Writer->SetTableStruct(&Struct);

    TTxtReader Reader;
    Reader.SetFileName(File);
    Reader.SetDelimiter(',').SetQuoteChar('"');
    Reader.SetEncodingName("UTF-8");
    Reader.SetHasHeader(true);

    TConvertTypeOptions Kind;
    Kind.DestType = "Table";
    BenchSourceOptions Source;
    Source.Reader = &Reader;
    BenchDestOptions Dest;
    Dest.Writer = Writer.get();
    TConvertRowsSelectOptions RowSelection;
    TConvertMiscOptions Misc;
    Misc.ErrorsToAllow = 0;
    TConvertItem Item;
    Item.SetBadFileCreator(std::make_unique<CountingBadSink>());
    Item.SetOptions(false, Kind, Source, Dest, RowSelection, Misc);
    TGridDataConverter Converter;
    Converter.SetConvertItem(&Item);

    const auto Start = std::chrono::steady_clock::now();
    const double CpuStart = CpuSeconds();
    Converter.Execute();
    Cpu = CpuSeconds() - CpuStart;
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Written = Converter.GetStatus().Succeeded;
    Method = Writer->GetWriteMethod();
    if (Converter.GetStatus().ErrorCount != 0)
        throw std::runtime_error("rows failed: " + Converter.GetStatus().ErrorText);
    return Seconds;
}

double PsqlCopy(db::Connection& Conn, const std::string& File) {
    RecreateWideTable(Conn, "BENCH_W_COPY");
    // The password reaches psql through its environment only.
    setenv("PGPASSWORD", TheServer.Password.c_str(), 1);
    // Day first reads dd.mm.yyyy; yyyy-mm-dd reads the same in any order.
    const std::string Command = "PGDATESTYLE='ISO, DMY' psql -q -X -v ON_ERROR_STOP=1 -h " +
                                Quote(TheServer.Host) + " -p " + Quote(TheServer.Port) + " -U " +
                                Quote(TheServer.User) + " -d " + Quote(TheServer.Sid) + " -c " +
                                Quote("\\copy \"" + TheServer.User + "\".\"BENCH_W_COPY\" from '" +
                                      File + "' with (format csv, header)");
    const auto Start = std::chrono::steady_clock::now();
    const int Status = Run(Command);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    unsetenv("PGPASSWORD");
    if (Status != 0)
        throw std::runtime_error("psql \\copy failed");
    return Seconds;
}

} // namespace

int main(int argc, char** argv) {
    int64_t Rows = 1000000;
    bool SkipOneByOne = false;
    bool Dotted = false;
    for (int Index = 1; Index < argc; ++Index) {
        if (std::strncmp(argv[Index], "--rows=", 7) == 0)
            Rows = std::atoll(argv[Index] + 7);
        else if (std::strcmp(argv[Index], "--skip-one-by-one") == 0)
            SkipOneByOne = true;
        else if (std::strcmp(argv[Index], "--dotted-dates") == 0)
            Dotted = true;
    }
    const std::string File =
        (fs::temp_directory_path() / ("kestrova-bench-writer-" + std::to_string(getpid()) + ".csv"))
            .string();
    std::map<std::string, double> RowsPerSecond;
    std::map<std::string, double> CpuOf;
    try {
        if (const char* Env = std::getenv("KESTROVA_STANDIN_DB_ENV"); Env && *Env)
            ReadEnvFile(Env);
        else
            StartOwnServer();
        RegisterDatabaseLayer();
        WriteCsv(File, Rows, Dotted);
        db::Connection Conn;
        Logon(Conn);

        const double Copy = PsqlCopy(Conn, File);
        RowsPerSecond["psql \\copy"] = static_cast<double>(Rows) / Copy;
        for (const bool OneByOne : {false, true}) {
            if (OneByOne && SkipOneByOne)
                continue;
            int64_t Written = 0;
            std::string Method;
            double Cpu = 0;
            const double Seconds =
                LoadThroughEngine(Conn, File, OneByOne ? "BENCH_W_SINGLE" : "BENCH_W_BATCH",
                                  OneByOne, Dotted, Written, Method, Cpu);
            if (Written != Rows)
                throw std::runtime_error(Method + " wrote " + std::to_string(Written) + " rows");
            RowsPerSecond["engine, " + Method] = static_cast<double>(Rows) / Seconds;
            CpuOf["engine, " + Method] = Cpu;
        }
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "bench_db_writer_load: %s\n", Error.what());
        fs::remove(File);
        StopOwnServer();
        return 1;
    }
    fs::remove(File);
    StopOwnServer();
    const double Copy = RowsPerSecond["psql \\copy"];
    std::printf("%lld CSV rows x 6 columns%s\n", static_cast<long long>(Rows),
                Dotted ? ", dd.mm.yyyy dates and timestamps with fractions" : "");
    for (const auto& [Method, Rate] : RowsPerSecond) {
        std::printf("%-28s %10.0f rows/s  (%.3f x psql \\copy)", Method.c_str(), Rate, Rate / Copy);
        if (const auto Cpu = CpuOf.find(Method); Cpu != CpuOf.end())
            std::printf("  %.2f CPU s", Cpu->second);
        std::printf("\n");
    }
    return 0;
}
