// Guards filling a table structure from a database side, readable tables or not.
#include "tables/UDBTableStruct.h"

#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// A catalogue of one table, ORDERS in SALES; any other query cannot be opened.
class FakeDictionary : public TDBStructDictionary {
public:
    TTextList GetDBFieldTypes(const std::string& Schema, const std::string& TableName) override {
        return {"ID=NUMBER(10)", "BORN=DATE", "NOTE=CLOB"};
    }
    std::string GetSelectAllSql(const std::string& Schema, const std::string& TableName) override {
        return "select * from \"" + Schema + "\".\"" + TableName + "\"";
    }
    void FetchColumnEncodings(const std::string&, const std::string&,
                              TTextList& Encodings) override {
        ++EncodingCalls;
    }
    std::vector<TResultColumn> OpenQueryColumns(const std::string& Sql) override {
        Queries.push_back(Sql);
        const auto Found = Results.find(Sql);
        if (Found == Results.end())
            throw EKestrova("ORA-00942: table or view does not exist");
        return Found->second;
    }

    std::map<std::string, std::vector<TResultColumn>> Results = {
        {"select * from \"SALES\".\"ORDERS\" where 1=0",
         {{"ID", TFieldType::ftFloat},
          {"BORN", TFieldType::ftDateTime},
          {"NOTE", TFieldType::ftOraClob}}},
        {"select a.id, b.id from a, b",
         {{"ID", TFieldType::ftInteger}, {"ID", TFieldType::ftInteger}}},
    };
    std::vector<std::string> Queries;
    int EncodingCalls = 0;
};

class RecordingAppender : public TLogAppender {
public:
    void Append(const std::string& Line) override { Lines.push_back(Line); }
    std::vector<std::string> Lines;
};

class DBTableStructFixture : public ::testing::Test {
protected:
    DBTableStructFixture() : Structure(&Dictionary) { TLog::GetLogger().AddAppender(&Log); }
    ~DBTableStructFixture() override { TLog::GetLogger().RemoveAppender(&Log); }

    bool Logged(const std::string& Line) const {
        return std::find(Log.Lines.begin(), Log.Lines.end(), "[debug]\t" + Line) != Log.Lines.end();
    }

    FakeDictionary Dictionary;
    TDBTableStruct Structure;
    RecordingAppender Log;
};

} // namespace

TEST_F(DBTableStructFixture, FillStructReadsTypesNamesAndFieldTypesOfTheTable) {
    Structure.SetDBType("Oracle");
    Structure.FSchema = "SALES";
    Structure.FTableName = "ORDERS";
    Structure.FillStruct();

    EXPECT_EQ((std::vector<std::string>{"ID=NUMBER(10)", "BORN=DATE", "NOTE=CLOB"}),
              Structure.FFieldDBTypes.Strings());
    EXPECT_EQ((std::vector<std::string>{"ID", "BORN", "NOTE"}), Structure.FFieldNames.Strings());
    EXPECT_EQ(Structure.FFieldNames, Structure.FSelectedFieldNames);
    EXPECT_EQ((std::vector<std::string>{"ID=ftFloat", "BORN=ftDateTime", "NOTE=ftOraClob"}),
              Structure.GetFieldTypeNames().Strings());
    EXPECT_EQ(1, Dictionary.EncodingCalls);

    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, DBType: Oracle"));
    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, GetFieldDBTypes: SALES.ORDERS"));
    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: select * from "
                       "\"SALES\".\"ORDERS\" where 1=0"));
    EXPECT_TRUE(Logged("FFieldNames: ID\r\nBORN\r\nNOTE\r\n"));
    EXPECT_TRUE(Logged("FFieldTypeNames: ID=ftFloat\r\nBORN=ftDateTime\r\nNOTE=ftOraClob\r\n"));
    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, FetchColumnEncodings: "));
}

TEST_F(DBTableStructFixture, ATableThatCannotBeQueriedLeavesNoColumnsAndRaisesNothing) {
    Structure.FSelectedFieldNames = {"OLD"};
    Structure.FSchema = "SALES";
    Structure.FTableName = "MISSING";
    EXPECT_NO_THROW(Structure.FillStruct());
    EXPECT_TRUE(Structure.FFieldNames.IsEmpty());
    EXPECT_TRUE(Structure.FSelectedFieldNames.IsEmpty());
    EXPECT_EQ(0u, Structure.FFieldTypes.Count());
    EXPECT_TRUE(
        Logged("TDBTableStruct.FetchFieldNamesAndTypes ORA-00942: table or view does not exist"));
}

TEST_F(DBTableStructFixture, QueryColumnsOfOneNameRaiseTheDuplicateError) {
    try {
        Structure.FillStructBySql("select a.id, b.id from a, b");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("Duplicates not allowed: ID", Error.what());
    }
}
