// Guards the database destination's checks before anything reaches the server: no columns, BFILE
// columns, and its description.
#include "database/readwrite/UOracleWriter.h"

#include "database/UDatabaseRegistration.h"
#include "platform/base/Error.h"
#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from a fresh Append target, SCOTT.EMP of type Oracle, without column names, and
// adds only what its case needs. OpenError hands that struct to a writer, opens it and returns the
// outcome as one text to compare.
class WriterChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDatabaseLayer();
        Struct.SetDBType("Oracle");
        Struct.FSchema = "SCOTT";
        Struct.FTableName = "EMP";
        Struct.FWriteMode = "Append";
    }

    // Only EKestrova becomes text; another exception type would escape and fail the test. "no
    // error" means that Open returned normally.
    std::string OpenError(TUniDBWriter& Writer) {
        Writer.SetTableStruct(&Struct);
        try {
            Writer.Open();
        } catch (const EKestrova& Error) {
            return Error.what();
        }
        return "no error";
    }

    TTableStruct Struct;
};

} // namespace

TEST_F(WriterChecksTest, NoColumnsRaisesFieldNamesIsNotInit) {
    TOracleWriter Writer;
    EXPECT_EQ(OpenError(Writer), "FieldNames is not init.");
}

TEST_F(WriterChecksTest, OracleDestinationWithABfileColumnStopsBeforeWriting) {
    Struct.FFieldNames = TTextList{"ID", "DOC"};
    // Both columns are selected, so the BFILE column DOC is part of the write.
    Struct.SetSelectedFieldNames(Struct.FFieldNames);
    Struct.FFieldDBTypes = TTextList{"ID=NUMBER", "DOC=BFILE"};
    TOracleWriter Writer;
    // No connection is set: the check must come before any statement.
    EXPECT_EQ(OpenError(Writer), "BFILE is not supported now.");
    // The refused Open leaves no executor behind, and a later Write must raise too.
    EXPECT_EQ(Writer.GetExecutor(), nullptr);
    EXPECT_THROW(Writer.Write(), EKestrova);
}

TEST_F(WriterChecksTest, DescriptionNamesTheQuotedQualifiedTable) {
    TOracleWriter Writer;
    Writer.SetTableStruct(&Struct);
    // The description needs no Open; schema and table are quoted separately around the dot.
    EXPECT_EQ(Writer.GetDesc(), "To Table: \"SCOTT\".\"EMP\"");
}
