// Guards the types proposed for a new table made after a file, against the stand-in: each column's
// type fits every row of the file (up to the proposal's bound), not only its first rows, so the
// built KestrovaCmd then loads every row of the file into the table made from the proposal, each
// value as the file writes it (checked with psql).
#include "tests/app/SessionCmdFixture.h"

#include "core/options/source/UTxtSourceOptions.h"
#include "database/create/UCreateTableDialog.h"
#include "database/create/UDestTableCreator.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::WriteFile;

namespace {

/// Makes the table from the columns it is given ("name=type"), as the dialog's OK does, and keeps
/// what it was told.
class TMakingDialog : public TCreateTableDialog {
public:
    struct TShown {
        std::vector<std::string> Columns;
        int64_t RowsRead = -1;
        bool WholeSource = false;
    };
    TMakingDialog(TShown* Shown, std::function<void(const std::string&)> Make)
        : FShown(Shown), FMake(std::move(Make)) {}
    void SetTableCreator(TTableCreator*) override {}
    void InitSchemas(TDBDictionary*) override {}
    void SetTableName(const std::string&) override {}
    void SetSourceFields(const TTextList& Fields) override {
        for (int64_t Index = 0; Index < static_cast<int64_t>(Fields.Count()); ++Index)
            FShown->Columns.push_back(Fields.Name(Index) + " " + Fields.ValueFromIndex(Index));
    }
    void LoadSourceFields() override {}
    void SetRowsRead(int64_t Rows, bool WholeSource) override {
        FShown->RowsRead = Rows;
        FShown->WholeSource = WholeSource;
    }
    void LoadTableInfo(const TTableInfo&) override {}
    bool ShowModal() override {
        std::string List;
        for (const std::string& Column : FShown->Columns)
            List += (List.empty() ? "" : ", ") + Column;
        FMake(List);
        return true;
    }
    std::string GetTableName() const override { return {}; }

private:
    TShown* FShown;
    std::function<void(const std::string&)> FMake;
};

class NewTableProposalTest : public sessioncmd::SessionCmdTest {
protected:
    /// The new-table action on the CSV file with the session's target logon: the table NT made
    /// from the proposal; what the dialog was shown.
    TMakingDialog::TShown MakeTableAfter(const std::string& Csv, const std::string& Session) {
        TMakingDialog::TShown Shown;
        onetask::LoggedOnSide Target(Session, "TargetDB");
        const TCreateTableDialogMaker Previous = SetCreateTableDialogMaker([&] {
            return std::make_unique<TMakingDialog>(&Shown, [this](const std::string& Columns) {
                Exec("create table {NT} (" + Columns + ")");
            });
        });
        TTxtSourceOptions Source;
        Source.SetFileName(Csv);
        Source.SetEncodingName("utf8");
        Source.SetDelimiter(',');
        Source.SetQuotedBy('"');
        Source.SetHeader(true);
        Source.AfterLoad();
        TDestTableCreator Action;
        Action.DestSchema = Db().User;
        Action.SetSourceOptions(&Source);
        EXPECT_TRUE(Action.Execute());
        SetCreateTableDialogMaker(Previous);
        return Shown;
    }

    /// The load of the CSV file into NT, every column by name; the columns of DetectedNames with
    /// the date format "Auto Detect".
    std::string LoadSession(const std::string& Csv, const std::vector<std::string>& Names,
                            const std::vector<std::string>& DetectedNames = {}) {
        std::string Fields;
        for (const std::string& Name : Names)
            Fields +=
                (Fields.empty() ? "" : "|") + Name + "##" +
                (std::find(DetectedNames.begin(), DetectedNames.end(), Name) != DetectedNames.end()
                     ? "Auto Detect"
                     : "") +
                "#";
        const std::string Text =
            "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nSourceEncodingName=utf8\n"
            "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\nDestType=Table\n"
            "SourceStoreType=File\nSourceFile=" +
            Csv + "\nDestSchema=" + Db().User + "\nDestTable=" + Sql("{NT}") +
            "\nLoadType=0\nSaveTo=Database Table\nDestFields=" + Fields + "\nErrorsToAllow=0\n";
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session, Text);
        AddLogonSections(Session);
        return Session;
    }
};

} // namespace

// Rows 11 and 12 hold what the first ten do not show: codes with a leading zero or "+", a version
// text and a note longer than a short text column takes. The proposal reads them, the table made
// from it takes them, and the load stores each as written.
TEST_F(NewTableProposalTest, TypesFitRowsPastTheFirstTenAndTheLoadKeepsThem) {
    const std::vector<std::string> Names = {"ID",   "ZIP",    "PHONE", "VERSION",
                                            "NOTE", "AMOUNT", "HIRED"};
    std::string Text = "ID,ZIP,PHONE,VERSION,NOTE,AMOUNT,HIRED\n";
    for (int Row = 1; Row <= 10; ++Row)
        Text += std::to_string(Row) + "," + std::to_string(10100 + Row) + "," +
                std::to_string(15550100 + Row) + "," + std::to_string(Row) + ",short," +
                std::to_string(Row) + ".5,2024-01-" + (Row < 10 ? "0" : "") + std::to_string(Row) +
                "\n";
    const std::string Note(300, 'n');
    Text += "11,00123,+15550011,1.2.3," + Note + ",-0.25,13/01/2024\n";
    Text += "12,01234,+15550012,24.1.15,x,1e3,2024-01-14 10:30:00\n";
    const std::string Csv = Dir.File("codes.csv");
    WriteFile(Csv, Text);
    const std::string Session = LoadSession(Csv, Names);
    DropTable("NT");

    const TMakingDialog::TShown Shown = MakeTableAfter(Csv, Session);
    EXPECT_EQ(Shown.RowsRead, 12);
    EXPECT_TRUE(Shown.WholeSource);
    ASSERT_EQ(Shown.Columns.size(), Names.size());
    // psql names each column's type as the server made it (names are kept in upper case).
    const std::string Table = "\"" + Sql("{NT}") + "\"";
    const std::string Types = StandinPsql(
        Db(), "select lower(column_name) || ':' || udt_name from information_schema.columns "
              "where table_name = '" +
                  Sql("{NT}") + "' order by ordinal_position");
    EXPECT_EQ(Types, "id:numeric\nzip:varchar2\nphone:varchar2\nversion:varchar2\nnote:text\n"
                     "amount:numeric\nhired:varchar2")
        << testing::PrintToString(Shown.Columns);

    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), 0) << Log;
    EXPECT_EQ(StandinPsql(Db(), "select \"ID\", \"ZIP\", \"PHONE\", \"VERSION\", "
                                "length(\"NOTE\"), \"AMOUNT\", \"HIRED\" from " +
                                    Table + " where \"ID\" >= 10 order by 1"),
              "10|10110|15550110|10|5|10.5|2024-01-10\n"
              "11|00123|+15550011|1.2.3|300|-0.25|13/01/2024\n"
              "12|01234|+15550012|24.1.15|1|1000|2024-01-14 10:30:00")
        << Log;
    EXPECT_EQ(StandinPsql(Db(), "select count(*) from " + Table), "12");
}

// The proposal reads up to its bound and says so: a file one row longer than the bound is read
// to the bound, one of exactly the bound is read whole.
TEST_F(NewTableProposalTest, TheProposalStopsAtItsBoundAndSaysWhetherItReadTheWholeFile) {
    for (const int64_t Rows :
         {TSourceOptions::ProposalRowLimit, TSourceOptions::ProposalRowLimit + 1}) {
        SCOPED_TRACE(Rows);
        std::string Text = "ID,ZIP\n";
        Text.reserve(static_cast<size_t>(Rows) * 14);
        for (int64_t Row = 1; Row <= Rows; ++Row)
            Text += std::to_string(Row) + "," +
                    (Row > TSourceOptions::ProposalRowLimit ? "00123" : "10115") + "\n";
        const std::string Csv = Dir.File("long.csv");
        WriteFile(Csv, Text);
        TTxtSourceOptions Source;
        Source.SetFileName(Csv);
        Source.SetEncodingName("utf8");
        Source.SetDelimiter(',');
        Source.SetQuotedBy('"');
        Source.SetHeader(true);
        Source.AfterLoad();
        Source.InitTableStructFromSample();
        EXPECT_EQ(Source.ProposalRowCount, TSourceOptions::ProposalRowLimit);
        EXPECT_EQ(Source.ProposalReadWholeSource, Rows == TSourceOptions::ProposalRowLimit);
        EXPECT_EQ(Source.GetFieldTypeList().Strings(),
                  (std::vector<std::string>{"ID=ftInteger", "ZIP=ftInteger"}));
    }
}

// The proposal and the load read the same rows. Twelve whole seconds and then a fraction make a
// timestamp column, which Auto Detect then fills from every row; times of day alone and integers
// of more digits than a number column keeps make text columns, which keep them as written.
TEST_F(NewTableProposalTest, TheLoadDetectsDatesFromTheRowsTheProposalRead) {
    const std::vector<std::string> Names = {"ID", "TS", "T", "BIG"};
    std::string Text = "ID,TS,T,BIG\n";
    std::string Expected;
    for (int Row = 1; Row <= 13; ++Row) {
        const std::string Day = (Row < 10 ? "0" : "") + std::to_string(Row);
        const std::string Stamp = "2024-01-" + Day + " 10:00:00" + (Row == 13 ? ".250" : "");
        const std::string Time = "0" + std::to_string(Row % 10) + ":03:00";
        // 38 digits, then 39 to 42.
        const std::string Big = std::string(Row < 9 ? 38 : 30 + Row, '9');
        Text += std::to_string(Row) + "," + Stamp + "," + Time + "," + Big + "\n";
        Expected += (Row > 1 ? "\n" : "") + std::to_string(Row) + "|2024-01-" + Day + " 10:00:00." +
                    (Row == 13 ? "250" : "000") + "|" + Time + "|" + Big;
    }
    const std::string Csv = Dir.File("stamps.csv");
    WriteFile(Csv, Text);
    const std::string Session = LoadSession(Csv, Names, {"TS"});
    DropTable("NT");

    const TMakingDialog::TShown Shown = MakeTableAfter(Csv, Session);
    ASSERT_EQ(Shown.Columns.size(), Names.size());
    const std::string Types = StandinPsql(
        Db(), "select lower(column_name) || ':' || udt_name from information_schema.columns "
              "where table_name = '" +
                  Sql("{NT}") + "' order by ordinal_position");
    EXPECT_EQ(Types, "id:numeric\nts:timestamp\nt:varchar2\nbig:varchar2")
        << testing::PrintToString(Shown.Columns);

    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), 0) << Log;
    EXPECT_EQ(StandinPsql(Db(), "select \"ID\", to_char(\"TS\", 'YYYY-MM-DD HH24:MI:SS.FF3'), "
                                "\"T\", \"BIG\" from \"" +
                                    Sql("{NT}") + "\" order by 1"),
              Expected)
        << Log;
}
