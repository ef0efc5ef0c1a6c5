// Hostile shapes of input through the built KestrovaCmd, one case per shape and reader that meets
// it: content outside the cells of a workbook, a huge attribute on a cell, huge column names, many
// big cells in one row, many shared texts, a huge shared text, a cell at exactly its limit and one
// byte over. Each runs within 512 MB of address space and ends by itself with a refusal that names
// the limit (or loads what it may); run again and stopped by SIGTERM while it reads the shape, it
// ends soon with the refusal or the stop line, and the table stays empty.
#include "tests/app/RunFaultsFixture.h"
#include "tests/common/BuildTreeCache.h"
#include "tests/common/FileLock.h"

#include "core/records/UDataReader.h"
#include "spreadsheet/model/Workbook.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace runfaults;

namespace {

struct TShape {
    /// The shape as the script knows it, and the file's extension.
    const char* Name;
    const char* Ext;
    /// The source kind of the session: Csv, Json or Excel.
    const char* Kind;
    /// The exit status of a run left alone, and a text its log holds (the refusal).
    int Exit;
    std::string Expected;
    /// What the table holds after a run left alone: "ID:length(V)" of each row.
    const char* Rows;
};

void PrintTo(const TShape& Shape, std::ostream* Out) {
    *Out << Shape.Name;
}

std::string ShapeName(const testing::TestParamInfo<TShape>& Info) {
    std::string Name;
    for (const char C : std::string(Info.param.Name))
        Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
    return Name;
}

const std::string CellPastLimit = " holds more than " + std::to_string(MaxCellTextBytes) +
                                  " bytes, the most a cell's value read may have";

const TShape Shapes[] = {
    {"xlsx-comment", "xlsx", "Excel", 0, "", "2:6,3:5"},
    {"xlsx-attribute", "xlsx", "Excel", ExitRunFailed,
     "a tag takes more than " + std::to_string(MaxXmlTagBytes) +
         " bytes, the most a tag of a workbook part may take",
     ""},
    {"xlsx-name", "xlsx", "Excel", ExitRunFailed, ColumnNameTooLongReason(2), ""},
    {"xls-name", "xls", "Excel", ExitRunFailed, ColumnNameTooLongReason(2), ""},
    {"csv-name", "csv", "Csv", ExitRunFailed, ColumnNameTooLongReason(2), ""},
    {"json-name", "json", "Json", ExitRunFailed,
     "The name of a member is longer than " + std::to_string(MaxColumnNameBytes) +
         " bytes in UTF-8, the most a column name may have",
     ""},
    {"xlsx-wide-row", "xlsx", "Excel", ExitRunFailed,
     "sheet \"Sheet1\", row 2 holds more than " + std::to_string(MaxRowTextBytes) +
         " bytes in its cells, the most a row's values read may have in all",
     ""},
    {"xlsx-many-shared", "xlsx", "Excel", ExitRunFailed,
     "KiB of it, at least 32768); the read stopped there.", ""},
    {"xlsx-huge-shared", "xlsx", "Excel", ExitRunFailed,
     "shared text 0 (xl/sharedStrings.xml) takes more than " + std::to_string(MaxCellTextBytes) +
         " bytes, the most a cell's value read may have",
     ""},
    {"json-escapes", "json", "Json", 0, "", "2:52428800"},
    {"xlsx-cell-at-limit", "xlsx", "Excel", 0, "", "2:134217728"},
    {"xlsx-cell-past-limit", "xlsx", "Excel", ExitRunFailed,
     "sheet \"Sheet1\", cell B2" + CellPastLimit, ""},
};

class CellShapesDbTest : public RunFaultsDbTest, public testing::WithParamInterface<TShape> {
protected:
    /// Writes the shape's file at Source. A workbook packs a gigabyte into a few megabytes but
    /// takes seconds to pack (the XLS one a start of LibreOffice): it is written once for both
    /// tests of its shape, kept in the build tree under the name of the shape and the script's
    /// own checksum, and copied from there. A text file of hundreds of megabytes is written anew.
    void WriteShape(const TShape& Shape, const std::string& Source) {
        const std::string Script = std::string(KESTROVA_TEST_DATA) + "/hostile_shapes.py";
        const auto Generate = [&](const std::string& Path) {
            int Code = -1;
            const std::string Output = RunCommand("/usr/bin/python3 " + Quote(Script) + " " +
                                                      Shape.Name + " " + Quote(Path) + " 2>&1",
                                                  &Code);
            EXPECT_EQ(Code, 0) << Output;
            return Code == 0;
        };
        const std::string Ext = Shape.Ext;
        if (Ext != "xlsx" && Ext != "xls") {
            Generate(Source);
            return;
        }
        const std::filesystem::path Folder = testsupport::BuildTreeFolder("tests-hostile-shapes");
        const std::string Kept = (Folder / (std::string(Shape.Name) + "-" +
                                            testsupport::ContentKey(ReadFile(Script)) + "." + Ext))
                                     .string();
        const testsupport::TFileLock Lock(Kept + ".lock");
        ASSERT_TRUE(Lock.Held()) << Kept;
        if (!std::filesystem::exists(Kept)) {
            if (!Generate(Source))
                return;
            std::filesystem::copy_file(Source, Kept + ".new",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::rename(Kept + ".new", Kept);
            return;
        }
        std::filesystem::copy_file(Kept, Source, std::filesystem::copy_options::overwrite_existing);
    }

    /// Writes the shape's file and the session that loads it into BIG; gives the file.
    std::string WriteShapeAndItsLoad() {
        DropTable("BIG");
        Exec("create table {BIG} (ID NUMBER(10), V CLOB)");
        const TShape& Shape = GetParam();
        const std::string Source = Dir.File(std::string("shape.") + Shape.Ext);
        if (std::string(Shape.Ext) == "xls" && !testsupport::HaveProgram("soffice")) {
            ADD_FAILURE() << "LibreOffice (soffice) writes the workbook of this shape";
            return Source;
        }
        WriteShape(Shape, Source);
        const std::string Kind = Shape.Kind;
        std::string Session = "[Load]\nConvertType=" + Kind + "ToTable\nSourceType=" + Kind +
                              "\nDestType=Table\nSourceStoreType=File\nSourceFile=" + Source + "\n";
        if (Kind == "Csv")
            Session += "SourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                       "SourceHeader=1\n";
        else if (Kind == "Json")
            Session += "SourceEncodingName=Auto Detect\nDataItem=[]\nSublevel=1\nRecordOn=\n";
        else
            Session += "Sheet=Sheet1\nHeader=1\n";
        Session += "DestSchema=" + Db().User + "\nDestTable=" + Sql("{BIG}") +
                   "\nLoadType=0\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|V#CLOB##\n"
                   "ErrorsToAllow=0\n";
        WriteFile(Dir.File("shape.ldr"), Session);
        return Source;
    }

    /// "ID:length(V)" of each row of BIG; empty when none.
    std::string Rows() {
        const std::string Rows =
            Value("select string_agg(ID || ':' || length(V), ',' order by ID) from {BIG}");
        return Rows == "<null>" ? std::string() : Rows;
    }

    std::string LogText() const {
        return std::filesystem::exists(Log) ? ReadFile(Log) : std::string("<no log>");
    }

    /// Whether the run is reading the shape: it has read the file's bytes up to it (a source read
    /// a block at a time), or, for a workbook unpacked from its mapping, spent a second of CPU
    /// time (its start takes a small part of that; every shape takes many times more).
    static bool ReadingTheShape(pid_t Child, const std::string& Kind) {
        if (Kind != "Excel") {
            std::ifstream Io("/proc/" + std::to_string(Child) + "/io");
            std::string Key;
            long long Count = 0;
            while (Io >> Key >> Count)
                if (Key == "rchar:")
                    return Count > (16ll << 20);
            return false;
        }
        return CpuTime(Child) >= std::chrono::seconds(1);
    }

    /// What one run of the shape's load gave.
    struct TRun {
        /// False when the shape could not be written (the test has failed).
        bool Ran = false;
        int Exit = -1;
        std::string Log;
        std::string Source;
        /// A stopped run: whether it was reading the shape when the signal went (else it ended
        /// first by itself), and how long it took to end after the signal.
        bool Inside = false;
        std::chrono::steady_clock::duration Taken{};
    };

    /// Writes the shape and runs its load within 512 MB: left alone, or, with Stop, sent SIGTERM
    /// once it reads the shape. The file is removed afterwards.
    TRun RunTheShape(bool Stop) {
        TRun Run;
        Run.Source = WriteShapeAndItsLoad();
        if (HasFailure())
            return Run;
        Run.Ran = true;
        std::filesystem::remove(Log);
        const pid_t Child = Start(Args("shape.ldr"), Within512MB());
        if (!Stop) {
            Run.Exit = StopAndWait(Child, 0, Run.Taken, std::chrono::seconds(600));
        } else {
            // Until the run reads the shape, or ends first by itself (its status kept).
            int Status = 0;
            bool Ended = false;
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            while (!Run.Inside && !Ended && std::chrono::steady_clock::now() < Deadline) {
                Run.Inside = ReadingTheShape(Child, GetParam().Kind);
                Ended = !Run.Inside && waitpid(Child, &Status, WNOHANG) == Child;
                if (!Run.Inside && !Ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            Run.Exit = Ended ? (WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status))
                             : StopAndWait(Child, Run.Inside ? SIGTERM : SIGKILL, Run.Taken,
                                           std::chrono::seconds(120));
        }
        Run.Log = LogText();
        std::filesystem::remove(Run.Source);
        return Run;
    }
};

/// Issue: a workbook with a 1 GiB comment between two rows took 2 GB, one with a 1 GiB attribute
/// on a cell's start tag ran for minutes, a CSV header or JSON key of 300 MB loaded at 1.5 and
/// 3 GB, a row of six 100 MiB cells took 1.3 GB, 200M empty shared texts 1.5 GB, a cell using a
/// 300 MiB shared text loaded where the same text inline is refused, and a cell of exactly the
/// limit was refused. Now each run left alone ends within 512 MB: content outside cells is passed
/// over, and a tag, a name, a row's cells, the shared texts' count and one shared text are
/// refused at a limit the log names, where a cell at exactly its limit loads.
TEST_P(CellShapesDbTest, EndsWithin512MBWithTheRefusalThatNamesTheLimit) {
    const TShape& Shape = GetParam();
    const TRun Run = RunTheShape(false);
    if (!Run.Ran)
        return;
    const std::string& Text = Run.Log;
    EXPECT_EQ(Run.Exit, Shape.Exit) << Text.substr(0, 4000);
    if (!Shape.Expected.empty()) {
        EXPECT_NE(Text.find(Shape.Expected), std::string::npos) << Text.substr(0, 4000);
    }
    if (Shape.Exit != 0) {
        EXPECT_NE(Text.find(Run.Source), std::string::npos) << Text.substr(0, 4000);
    }
    EXPECT_EQ(Rows(), Shape.Rows) << Text.substr(0, 4000);
}

/// Issue: SIGTERM during one such record was honoured 65 to 175 s late, or not at all. Now a stop
/// sent while the run reads the shape ends it soon: with the stop line and its counts, or with the
/// refusal when the limit was met first; the table stays empty.
TEST_P(CellShapesDbTest, AStopWhileTheShapeIsReadEndsTheRunSoon) {
    const TShape& Shape = GetParam();
    const TRun Run = RunTheShape(true);
    if (!Run.Ran)
        return;
    const std::string& Text = Run.Log;
    EXPECT_NE(Run.Exit, -1) << "the run did not end\n" << Text.substr(0, 4000);
    const bool Stopped = Text.find("Stopped by SIGTERM") != std::string::npos;
    const bool Refused = !Shape.Expected.empty() && Text.find(Shape.Expected) != std::string::npos;
    RecordProperty("Outcome", Stopped      ? "stopped"
                              : Refused    ? "refused"
                              : Run.Inside ? "ended"
                                           : "ended before the stop");
    if (Run.Inside && Run.Exit != 0) {
        EXPECT_TRUE(Stopped || Refused) << Text.substr(0, 4000);
        // Generous: the stop is looked at a piece of a few hundred kilobytes at a time.
        EXPECT_LT(Run.Taken, std::chrono::seconds(20)) << Text.substr(0, 4000);
        EXPECT_EQ(Run.Exit, Stopped ? ExitItemsFailed : Shape.Exit) << Text.substr(0, 4000);
        EXPECT_EQ(Rows(), "") << Text.substr(0, 4000);
        if (Stopped) {
            EXPECT_TRUE(CountsIn(Text).Found) << Text.substr(0, 4000);
        }
    } else {
        // The run ended by itself before the test saw it in the shape: as left alone.
        EXPECT_EQ(Run.Exit, Shape.Exit) << Text.substr(0, 4000);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReaderThatMeetsTheShape, CellShapesDbTest, testing::ValuesIn(Shapes),
                         ShapeName);

} // namespace
