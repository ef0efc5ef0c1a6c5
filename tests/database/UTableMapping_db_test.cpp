// Guards the target page's new-table action against the stand-in: a table source mapped and created
// anew.
#include "database/create/UDestTableCreator.h"

#include "core/ports/USourceDBSide.h"
#include "core/options/source/UTableSourceOptions.h"
#include "database/create/UCreateTableDialog.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "database/dialects/UTableCreator.h"
#include "tables/UTableInfo.h"
#include "tests/database/TextLines.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// Does what the real dialog does on OK: builds the statements from the description it was given
/// (under the name typed into it) and runs them through the creator's executor.
class TCreatingDialog : public TCreateTableDialog {
public:
    TCreatingDialog(TTableInfo* Shown, std::string* NewName) : Shown_(Shown), NewName_(NewName) {}
    void SetTableCreator(TTableCreator* Creator) override { Creator_ = Creator; }
    void InitSchemas(TDBDictionary*) override {}
    void SetTableName(const std::string& Name) override { Name_ = Name; }
    void SetSourceFields(const TTextList&) override {}
    void LoadSourceFields() override {}
    void LoadTableInfo(const TTableInfo& Info) override {
        *Shown_ = Info;
        Name_ = Info.TableName;
    }
    bool ShowModal() override {
        TTableInfo Typed = *Shown_;
        Typed.TableName = *NewName_;
        Name_ = Typed.TableName;
        Creator_->SetTableInfo(&Typed);
        Creator_->BuildSql();
        return Creator_->Execute(Creator_->GetSql());
    }
    std::string GetTableName() const override { return Name_; }

private:
    TTableInfo* Shown_;
    std::string* NewName_;
    TTableCreator* Creator_ = nullptr;
    std::string Name_;
};

class DestTableCreatorTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterDatabaseLayer();
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        ASSERT_TRUE(Factory->GetDBLogon()->CmdLogon(
            TTextList{"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
                      "oracle_database=" + Db().ServerText()}));
        Side = NewSourceDBSide(*Factory);
        PreviousSide = SetSourceDBSide(Side.get());
        TDBGlobalStore::SetSourceFactory(Factory.get());
        TDBGlobalStore::SetDestFactory(Factory.get());
        PreviousMaker = SetCreateTableDialogMaker(
            [this] { return std::make_unique<TCreatingDialog>(&Shown, &NewName); });
    }
    void TearDown() override {
        if (Factory) {
            SetCreateTableDialogMaker(PreviousMaker);
            SetSourceDBSide(PreviousSide);
            TDBGlobalStore::SetSourceFactory(nullptr);
            TDBGlobalStore::SetDestFactory(nullptr);
        }
    }

    /// The new-table action on the table Source of the user's schema, the table made under the
    /// name Dest; whether it was made under that name.
    bool MakeTableAfter(const std::string& Source, const std::string& Dest) {
        TTableSourceOptions Options;
        Options.SetSchema(Db().User);
        Options.SetTableName(Sql("{" + Source + "}"));
        TDestTableCreator Action;
        Action.DestSchema = Db().User;
        Action.SetSourceOptions(&Options);
        NewName = Sql("{" + Dest + "}");
        return Action.Execute() && Action.GetTableName() == NewName;
    }

    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TSourceDBSide> Side;
    TSourceDBSide* PreviousSide = nullptr;
    TCreateTableDialogMaker PreviousMaker;
    TTableInfo Shown;
    std::string NewName;
};

} // namespace

TEST_F(DestTableCreatorTest, TableSourceIsMappedAndCreatedUnderTheNewName) {
    DropTable("SRC");
    DropTable("DST");
    Exec(
        "create table {SRC} (ID number(10) primary key, NAME varchar2(40) default 'none' not null, "
        "NOTE clob, AMOUNT number(12,2))");
    Exec("create index {SRC}_NAME on {SRC} (NAME)");

    ASSERT_TRUE(MakeTableAfter("SRC", "DST"));

    // The dialog was shown the source's description under the destination's schema and name.
    EXPECT_EQ(Shown.Schema, Db().User);
    EXPECT_EQ(Shown.TableName, Sql("{SRC}"));
    EXPECT_EQ(Lines(Shown.FieldNames), (std::vector<std::string>{"ID", "NAME", "NOTE", "AMOUNT"}));
    EXPECT_EQ(Shown.FieldTypes.Value("NAME"), "varchar2(40)");
    EXPECT_EQ(Shown.FieldTypes.Value("NOTE"), "clob");
    EXPECT_EQ(Shown.DefaultValues.Value("NAME"), "none");
    EXPECT_EQ(Shown.PrimaryKeys.Value("ID"), "-1");

    // The new table has the source's columns, key and defaults.
    const auto Created = Factory->GetDictionary()->GetTableInfo(Db().User, Sql("{DST}"));
    EXPECT_EQ(Lines(Created->FieldNames), Lines(Shown.FieldNames));
    EXPECT_EQ(Lines(Created->FieldTypes), Lines(Shown.FieldTypes));
    EXPECT_EQ(Lines(Created->PrimaryKeys), Lines(Shown.PrimaryKeys));
    EXPECT_EQ(Created->DefaultValues.Value("NAME"), "none");
    EXPECT_EQ(Created->NotNulls.Value("NAME"), "-1");
    Exec("drop table {SRC} purge");
    Exec("drop table {DST} purge");
}

// A new table made after a table of zone columns has zone columns too: a copy into it keeps each
// value's zone.
TEST_F(DestTableCreatorTest, ZoneColumnsAreMadeAsZoneColumns) {
    DropTable("ZSRC");
    DropTable("ZDST");
    Exec("create table {ZSRC} (ID number(10), Z timestamp(6) with time zone, L timestamp(6) with "
         "local time zone, T timestamp(3))");

    ASSERT_TRUE(MakeTableAfter("ZSRC", "ZDST"));
    const auto Created = Factory->GetDictionary()->GetTableInfo(Db().User, Sql("{ZDST}"));
    EXPECT_EQ(Lines(Created->FieldTypes), Lines(Shown.FieldTypes));
    EXPECT_EQ(Created->FieldTypes.Value("Z"), "timestamp(6) with time zone");
    EXPECT_EQ(Created->FieldTypes.Value("L"), "timestamp(6) with local time zone");
    Exec("drop table {ZSRC} purge");
    Exec("drop table {ZDST} purge");
}
