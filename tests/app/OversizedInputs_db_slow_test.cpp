// Oversized inputs run through the built KestrovaCmd within 512 MB of address space: records of
// millions of columns in every text-tree source kind. Each case ends with a clear error that
// names the column and the limit, and the table stays empty.
#include "tests/app/RunFaultsFixture.h"

#include "core/records/UDataReader.h"

#include <cstdio>

using namespace runfaults;

namespace {

class OversizedInputsDbTest : public RunFaultsDbTest {
protected:
    /// The run's shell prefix: at most 512 MB of address space, one malloc arena (the others'
    /// reservations are address space that holds no memory).
    static std::string Within512MB() {
        return "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v 524288; ";
    }

    /// Runs the session within 512 MB; gives the exit status, the log in *LogText.
    int RunWithin512MB(const std::string& Session, std::string* LogText) {
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args(Session), Within512MB()));
        *LogText = std::filesystem::exists(Log) ? ReadFile(Log) : "<no log>";
        return Exit;
    }

    std::string TreeSession(const std::string& Kind, const std::string& Source,
                            const std::string& Table, const std::string& DataItem) const {
        return "[Load]\nConvertType=" + Kind + "ToTable\nSourceType=" + Kind +
               "\nDestType=Table\nSourceStoreType=File\nSourceFile=" + Source +
               "\nSourceEncodingName=Auto Detect\nDataItem=" + DataItem +
               "\nSublevel=1\nRecordOn=\nDestSchema=" + Db().User +
               "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n";
    }
};

/// Writes Count pieces made by Piece(i), joined by Between, between Before and After.
void WriteJoined(const std::string& File, const std::string& Before, long Count,
                 const std::function<std::string(long)>& Piece, const std::string& Between,
                 const std::string& After) {
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    std::string Chunk = Before;
    for (long Index = 0; Index < Count; ++Index) {
        if (Index > 0)
            Chunk += Between;
        Chunk += Piece(Index);
        if (Chunk.size() >= (1u << 20)) {
            std::fwrite(Chunk.data(), 1, Chunk.size(), Out);
            Chunk.clear();
        }
    }
    Chunk += After;
    std::fwrite(Chunk.data(), 1, Chunk.size(), Out);
    ASSERT_EQ(std::fclose(Out), 0);
}

/// Issue: a CSV of two lines of 10,000,000 fields took 2.5 GB and minutes before failing on the
/// destination's width; a JSON record of 1M keys and an XML record of 1M child names took over
/// 500 MB. Now a record wider than the columns a record may have is refused as it is read: the
/// file's header (or discovered columns) fails the run, a data line that wide is a bad row; all
/// within 512 MB, each naming the first column past the limit and the limit.
TEST_F(OversizedInputsDbTest, RecordsWiderThanTheColumnLimitAreRefusedWithin512MB) {
    const std::string PastLimit = "column " + std::to_string(MaxRecordColumnCount + 1) +
                                  " is past " + std::to_string(MaxRecordColumnCount) +
                                  ", the most columns a record may have";
    struct TCase {
        const char* Name;
        const char* File;
        std::function<void(const std::string&)> Write;
        std::function<std::string(const std::string&)> Session;
        int Exit;
    };
    const auto Number = [](long Index) { return std::to_string(Index); };
    const TCase Cases[] = {
        {"CSV header of 10M columns", "wide.csv",
         [&](const std::string& File) {
             WriteJoined(
                 File, "", 10000000, [](long I) { return "c" + std::to_string(I); }, ",",
                 "\n1,a\n");
         },
         [&](const std::string& File) { return LoadSession(File, "WIDE", 0); }, ExitRunFailed},
        {"CSV data line of 10M values", "wideline.csv",
         [&](const std::string& File) {
             WriteJoined(File, "ID,NAME\n", 10000000, Number, ",", "\n");
         },
         [&](const std::string& File) { return LoadSession(File, "WIDE", 0); }, ExitItemsFailed},
        {"JSON record of 1M keys", "wide.json",
         [&](const std::string& File) {
             WriteJoined(
                 File, "[{", 1000000, [](long I) { return "\"k" + std::to_string(I) + "\":1"; },
                 ",", "}]\n");
         },
         [&](const std::string& File) { return TreeSession("Json", File, "WIDE", "[]"); },
         ExitRunFailed},
        {"XML record of 100,000 child names", "wide.xml",
         [&](const std::string& File) {
             WriteJoined(
                 File, "<ROWS><ROW>", 100000,
                 [](long I) {
                     const std::string N = std::to_string(I);
                     return "<c" + N + ">1</c" + N + ">";
                 },
                 "", "</ROW></ROWS>\n");
         },
         [&](const std::string& File) { return TreeSession("Xml", File, "WIDE", "<ROWS>|<ROW>"); },
         ExitRunFailed},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("WIDE");
        const std::string Source = Dir.File(Case.File);
        Case.Write(Source);
        WriteFile(Dir.File("w.ldr"), Case.Session(Source));
        std::string LogText;
        const int Exit = RunWithin512MB("w.ldr", &LogText);
        std::filesystem::remove(Source);
        EXPECT_EQ(Exit, Case.Exit) << LogText.substr(0, 4000);
        EXPECT_NE(LogText.find(PastLimit), std::string::npos) << LogText.substr(0, 4000);
        EXPECT_NE(LogText.find(Source), std::string::npos) << LogText.substr(0, 4000);
        EXPECT_EQ(CountRows("WIDE"), 0);
    }
}

} // namespace
