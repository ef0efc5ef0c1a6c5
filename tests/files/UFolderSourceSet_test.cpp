// Guards a "Files To Table" task over the real file layer: the folder scanner registered as the
// folder choice's scan and the registered delimited-text source read a folder of CSV files (one in
// a sub-folder, a ".DS_Store" and a file the mask leaves out) into one table through the session
// executor, with the "FileName" column and columns in different orders aligned by name.
#include "files/UFolderScanner.h"
#include "files/text/UTxtSourceReader.h"

#include "core/records/UBadRowSink.h"
#include "core/session/UConvertSession.h"
#include "core/engine/UConvertSessionExecutor.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/ports/UUIAgent.h"
#include "files/base/UFileLineCountCache.h"
#include "tests/core/EngineTestFakes.h"
#include "tests/core/ManyItemTestFakes.h"
#include "tests/common/TestSupport.h"

#include "files/UFilesRegistration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testsupport::WriteFile;

namespace {

/// The file layer's scanner as the folder choice's scan, as start-up registers it.
class FolderSourceSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterItemSetModelMakers(Factory);
        PreviousScan = SetFolderScanFunction(&ScanFolderFiles);
        PreviousReader = SetTxtReaderMaker({});
        RegisterTxtReaderMaker();
        PreviousSink =
            SetBadRowSinkMaker([] { return std::make_unique<enginetest::RecordingBadSink>(); });
        PreviousAgent = SetUIAgent(&Agent);
        TFileLineCountCache::Clear();
    }
    void TearDown() override {
        SetUIAgent(PreviousAgent);
        SetBadRowSinkMaker(std::move(PreviousSink));
        SetTxtReaderMaker(std::move(PreviousReader));
        SetFolderScanFunction(std::move(PreviousScan));
    }

    testsupport::ScopedUserHome Home;
    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    TConsoleUIAgent Agent;
    manyitemtest::RowKeepingDestSide DestDB;
    TFolderScanFunction PreviousScan;
    TTxtReaderMaker PreviousReader;
    TBadRowSinkMaker PreviousSink;
    TUIAgent* PreviousAgent = nullptr;
};

TEST_F(FolderSourceSetTest, AFolderOfCsvFilesLoadsIntoOneTableAlignedByName) {
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In + "/sub");
    WriteFile(In + "/a.csv", "ID,NAME,CITY\r\n1,Ann,\"Oslo, NO\"\r\n2,Bob,Rome\r\n");
    WriteFile(In + "/b.csv", "NAME,CITY,ID\r\nCid,Nice,3\r\n");
    WriteFile(In + "/sub/c.csv", "CITY,ID,NAME\r\nLima,4,Dee\r\n");
    WriteFile(In + "/.DS_Store", std::string("Bud1\0\0", 6));
    WriteFile(In + "/notes.txt", "ID,NAME,CITY\r\n9,Never,Read\r\n");
    DestDB.AddTable("PEOPLE", {"ID", "NAME", "CITY", "SOURCE_FILE"});

    const std::string SessionFile = Dir.File("people.ldm");
    WriteFile(SessionFile, "[Load]\r\n"
                           "ConvertType=TxtSetToTable\r\n"
                           "SourceType=TxtSet\r\n"
                           "DestType=Table\r\n"
                           "DataFolder=" +
                               In +
                               "\r\n"
                               "Recursive=1\r\n"
                               "Filter=*.csv\r\n"
                               "FileNameAsColumn=1\r\n"
                               "SourceDelimiter=,\r\n"
                               "SourceQuotedBy=\"\r\n"
                               "SourceHeader=1\r\n"
                               "DestSchema=SCOTT\r\n"
                               "DestTable=PEOPLE\r\n"
                               "LoadType=0\r\n"
                               "DestFields=ID##|NAME##|CITY##|SOURCE_FILE##\r\n");
    auto Session = Factory.NewSession(SessionFile);
    ASSERT_EQ(Session->GetItemCount(), 3);

    TConvertSessionExecutor Executor;
    Executor.SetSession(Session.get());
    ASSERT_TRUE(Executor.Execute());
    const manyitemtest::Rows Expected = {{"1", "Ann", "Oslo, NO", "a.csv"},
                                         {"2", "Bob", "Rome", "a.csv"},
                                         {"3", "Cid", "Nice", "b.csv"},
                                         {"4", "Dee", "Lima", "sub/c.csv"}};
    EXPECT_EQ(DestDB.Written, Expected);
}

} // namespace
