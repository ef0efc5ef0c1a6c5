// Guards the task wizard offscreen against the stand-in: a File To Table task built page by page
// (delimiter detection, a new table with a renamed column, a date format and a null text), saved,
// run with progress and stopped midway; task files reopened and saved unchanged; a close during a
// run, asked first and stopped as the Stop button stops it; the wizard shapes; and the preview
// filler at the end of a source.
#include "ui/tasks/UConvertWizard.h"

#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/sql/UDestDataViewer.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/task/USummaryDlg.h"

#include "core/engine/UConvertSessionExecutor.h"
#include "core/engine/UGridDataConverter.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/UUIAgent.h"
#include "core/ports/USourceDBSide.h"
#include "core/session/UConvertSession.h"
#include "database/create/UCreateTableDialog.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "database/dialects/UTableCreator.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "tables/UTableInfo.h"
#include "tests/common/FakeDataReader.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// Does what the create-table dialog does on OK, with the column "name" renamed by the user.
class TRenamingCreateDialog : public TCreateTableDialog {
public:
    TRenamingCreateDialog(std::string Schema, std::string Name, std::vector<std::string>* Shown)
        : FSchema(std::move(Schema)), FName(std::move(Name)), FShown(Shown) {}
    void SetTableCreator(TTableCreator* Creator) override { FCreator = Creator; }
    void InitSchemas(TDBDictionary*) override {}
    void SetTableName(const std::string&) override {}
    void SetSourceFields(const TTextList& Fields) override { FFields = Fields; }
    void LoadSourceFields() override {}
    void LoadTableInfo(const TTableInfo&) override {}
    bool ShowModal() override {
        TTableInfo Info;
        Info.Schema = FSchema;
        Info.TableName = FName;
        for (int64_t Index = 0; Index < static_cast<int64_t>(FFields.Count()); ++Index) {
            std::string Field = FFields.Name(Index);
            FShown->push_back(Field);
            Field = Field == "name" ? "FULL_NAME"
                                    : QString::fromStdString(Field).toUpper().toStdString();
            Info.FieldNames.Add(Field);
            Info.FieldTypes.Add(Field + "=" + FFields.ValueFromIndex(Index));
        }
        FCreator->SetTableInfo(&Info);
        FCreator->BuildSql();
        return FCreator->Execute(FCreator->GetSql());
    }
    std::string GetTableName() const override { return FName; }

private:
    std::string FSchema;
    std::string FName;
    std::vector<std::string>* FShown;
    TTableCreator* FCreator = nullptr;
    TTextList FFields;
};

/// While it lives, the wizard runs as the window does (its questions asked), not unattended.
struct TWindowedRun {
    TWindowedRun() { SetWindowedRun(true); }
    ~TWindowedRun() { SetWindowedRun(false); }
    TWindowedRun(const TWindowedRun&) = delete;
    TWindowedRun& operator=(const TWindowedRun&) = delete;
};

class ConvertWizardTest : public uitest::StandinWindowTest {
protected:
    ConvertWizardTest() : StandinWindowTest("wiz.", "WIZ_") {}
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (!IsLoggedOn())
            return;
        PreviousDialog = SetCreateTableDialogMaker([this] {
            return std::make_unique<TRenamingCreateDialog>(Db.User, Table, &ShownFields);
        });
        SaveTasksIntoSavedFile();
    }
    void TearDown() override {
        if (IsLoggedOn())
            SetCreateTableDialogMaker(PreviousDialog);
        StandinWindowTest::TearDown();
    }

    std::string Value(const std::string& Sql) {
        const auto Found = Rows(Sql);
        return Found.empty() ? "<no row>" : Found[0][0];
    }

    /// A semicolon-separated file with a header and Count rows.
    std::string WriteEmpFile(int Count, char Delimiter = ';') {
        const std::string D(1, Delimiter);
        std::string Text = "id" + D + "name" + D + "hired\r\n";
        for (int Row = 1; Row <= Count; ++Row)
            Text += std::to_string(Row) + D +
                    (Row % 7 == 0 ? "N/A" : "person " + std::to_string(Row)) + D + "2021-03-" +
                    (Row % 28 < 9 ? "0" : "") + std::to_string(Row % 28 + 1) + "\r\n";
        const std::string File = Dir.File("emp.csv");
        WriteFile(File, Text);
        return File;
    }

    /// Runs the wizard of the kind; Walk plays the user inside its window.
    void RunWizard(const std::string& ConvertType, const std::string& SessionFile,
                   const std::function<void(TConvertWizard&)>& Walk) {
        uitest::RunWizard(*Prompt, *uitest::FileTaskOptions(ConvertType), SessionFile, Walk);
    }

    template <class T> static T& Page(TConvertWizard& Wizard) {
        return uitest::CurrentPageAs<T>(Wizard);
    }
    static void Click(QWidget& Page, const char* Button) { uitest::ClickButton(Page, Button); }
    /// Lets the queued start of the run page happen; the run itself runs inside.
    static void LetTheRunPageStart() { QApplication::processEvents(); }

    TCreateTableDialogMaker PreviousDialog;
    std::vector<std::string> ShownFields;
};

using uitest::IniKeys;

/// A DestFields text with the database type of each field left out.
std::string WithoutDBTypes(const std::string& Fields) {
    QStringList Out;
    for (const QString& Field : QString::fromStdString(Fields).split('|')) {
        QStringList Parts = Field.split('#');
        if (Parts.size() > 1)
            Parts[1].clear();
        Out << Parts.join('#');
    }
    return Out.join('|').toStdString();
}

} // namespace

TEST_F(ConvertWizardTest, FileToTableIsBuiltSavedRunWithProgressAndStoppedMidway) {
    const std::string Data = WriteEmpFile(300);
    int64_t StopAt = 120;
    std::string Memo;
    RunWizard("TxtToTable", "", [&](TConvertWizard& Wizard) {
        EXPECT_EQ(Wizard.GetStepNames(), (std::vector<std::string>{"Open Source", "Set Target",
                                                                   "Summary", "Convert Data"}));
        // Source: the file is chosen; the page shows what it detected.
        auto& Source = Page<TOpenTxtDlg>(Wizard);
        EXPECT_FALSE(Source.btnBack->isVisible() && !Source.btnBack->isHidden());
        EXPECT_TRUE(Source.btnBack->isHidden());
        Source.edtDataFile->setText(QString::fromStdString(Data));
        Source.edtDataFile->setModified(true);
        emit Source.edtDataFile->editingFinished();
        EXPECT_EQ(Source.cbbDelimiter->currentText().toStdString(), ";");
        EXPECT_TRUE(Source.chkHeader->isChecked());
        EXPECT_EQ(Source.cbbEncoding->currentText().toStdString(), "UTF-8");
        ASSERT_EQ(Source.grdSheet->columnCount(), 3);
        EXPECT_EQ(Source.grdSheet->horizontalHeaderItem(1)->text().toStdString(), "name");
        EXPECT_EQ(Source.grdSheet->rowCount(), 10);
        EXPECT_EQ(Source.grdSheet->item(0, 1)->text().toStdString(), "person 1");
        EXPECT_TRUE(Source.memFileData->toPlainText().startsWith("id;name;hired"));
        EXPECT_EQ(Source.edtStartRow->maximum(), 10);
        Click(Source, "btnNext");

        // Target: a new table made from the source, its column "name" renamed to FULL_NAME.
        auto& Target = Page<TSetTableDlg>(Wizard);
        Target.btnNewTable->click();
        EXPECT_EQ(ShownFields, (std::vector<std::string>{"id", "name", "hired"}));
        EXPECT_EQ(Target.cbbDestTable->currentText().toStdString(), Table);
        QTableWidget& Map = *Target.grdFieldMap;
        ASSERT_EQ(Map.rowCount(), 3);
        EXPECT_EQ(GetCell(Map, 0, TSetTableDlg::colField), "ID");
        // The column made for "name" is taken, whatever the dialog renamed it to.
        EXPECT_EQ(GetCell(Map, 1, TSetTableDlg::colInclude), "1");
        EXPECT_EQ(GetCell(Map, 1, TSetTableDlg::colField), "FULL_NAME");
        EXPECT_EQ(GetPickList(Map, TSetTableDlg::colField),
                  (std::vector<std::string>{"ID", "FULL_NAME", "HIRED"}));
        SetCell(Map, 1, TSetTableDlg::colInclude, "1");
        SetCell(Map, 1, TSetTableDlg::colField, "FULL_NAME");
        SetCell(Map, 1, TSetTableDlg::colNullIf, "N/A");
        const std::vector<std::string> Formats = GetPickList(Map, TSetTableDlg::colDateFormat);
        const auto Format = std::find_if(Formats.begin(), Formats.end(), [](const std::string& F) {
            return QString::fromStdString(F).toLower() == "yyyy-mm-dd";
        });
        ASSERT_NE(Format, Formats.end()) << "the date formats are offered";
        SetCell(Map, 2, TSetTableDlg::colDateFormat, *Format);
        Click(Target, "btnNext");

        // Summary: the sample under the table's field names.
        auto& Summary = Page<TPreviewSummaryDlg>(Wizard);
        EXPECT_TRUE(Summary.memSummary->toPlainText().contains("To : "));
        EXPECT_EQ(Summary.grdPreview->horizontalHeaderItem(1)->text().toStdString(), "FULL_NAME");
        EXPECT_EQ(Summary.grdPreview->item(0, 1)->text().toStdString(), "person 1");
        Summary.cbbConvertRows->setCurrentText("Part");
        EXPECT_FALSE(Summary.edtConvertRows->isHidden());
        Summary.edtConvertRows->setValue(5);
        Summary.cbbConvertRows->setCurrentText("All");
        EXPECT_TRUE(Summary.edtConvertRows->isHidden());
        EXPECT_TRUE(Summary.edtLogFile->text().endsWith(QDate::currentDate().toString("yyyyMMdd") +
                                                        ".log"));
        Summary.edtLogFile->setText(QString::fromStdString(Data));
        Prompt->ExpectMessage("Log file can not same as source data file.");
        Click(Summary, "btnNext");
        EXPECT_EQ(Wizard.CurrentPage(), &Summary);
        Summary.edtLogFile->setText(QString::fromStdString(Dir.File("run.log")));
        Click(Summary, "btnNext");

        // Run page: save first, then run and stop midway.
        auto& Output = Page<TOutputDlg>(Wizard);
        EXPECT_TRUE(Output.btnNext->isHidden());
        EXPECT_FALSE(Output.btnView->isEnabled());
        Click(Output, "btnSaveConfig");
        int64_t Calls = 0;
        Output.GetExecutor().GetConverter().SetClock([&] {
            // Each record lets window events run; the user presses Stop once StopAt came.
            if (++Calls == StopAt)
                QTimer::singleShot(0, Output.btnStop, [&] { Output.btnStop->click(); });
            return static_cast<double>(Calls) * 2000.0;
        });
        Prompt->ExpectConfirm("Start Converting?", true);
        // A stop is shown as a stop: no box follows it.
        LetTheRunPageStart();
        EXPECT_GT(Output.pbConvert->value(), 0);
        EXPECT_FALSE(Output.lblMessage->text().isEmpty());
        EXPECT_TRUE(Output.btnView->isEnabled());
        EXPECT_FALSE(Output.btnStop->isEnabled());
        Memo = Output.memOutput->toPlainText().toStdString();
        // View shows the loaded table's rows.
        Prompt->ExpectDialog("ViewDataForm", [&](QDialog& Form) {
            EXPECT_EQ(Form.windowTitle().toStdString(), "Table " + Table);
            auto* Grid = Form.findChild<QTableView*>("grdData");
            EXPECT_GT(Grid->model()->rowCount(), 0);
            EXPECT_EQ(Grid->model()->columnCount(), 3);
            return QDialog::Accepted;
        });
        Click(Output, "btnView");
        Click(Output, "btnClose");
    });

    // The task file holds what the pages stored.
    IniFile Saved(SavedFile);
    EXPECT_EQ(Saved.ReadString("Load", "ConvertType", ""), "TxtToTable");
    EXPECT_EQ(Saved.ReadString("Load", "SourceDelimiter", ""), ";");
    EXPECT_EQ(Saved.ReadString("Load", "SelectedColumnNames", ""), "id|name|hired");
    EXPECT_EQ(Saved.ReadString("Load", "DestTable", ""), Table);
    const std::string Fields = Saved.ReadString("Load", "DestFields", "");
    EXPECT_NE(Fields.find("FULL_NAME#"), std::string::npos) << Fields;
    EXPECT_NE(Fields.find("##N/A"), std::string::npos) << Fields;
    EXPECT_NE(QString::fromStdString(Fields).toLower().indexOf("hired#date#yyyy-mm-dd#"), -1)
        << Fields;

    // Stopped midway: the rows so far are in the table and their count is shown.
    const int64_t Loaded = std::stoll(Value("select count(*) from " + Table));
    EXPECT_GT(Loaded, 0);
    EXPECT_LT(Loaded, 300);
    EXPECT_EQ(Value("select count(*) from " + Table + " where FULL_NAME is null"),
              std::to_string(Loaded / 7));
    EXPECT_EQ(Value("select to_char(HIRED, 'YYYY-MM-DD') from " + Table + " where ID = 1"),
              "2021-03-02");
    EXPECT_NE(Memo.find("Total Convert Records: " + std::to_string(Loaded)), std::string::npos)
        << Memo;
    EXPECT_NE(Memo.find("Stopped"), std::string::npos) << Memo;
}

TEST_F(ConvertWizardTest, AReopenedTaskPassedThroughUnchangedIsSavedAsItWas) {
    // The task files of this kind, pointed at a real file and a real table of the stand-in.
    Exec("create table " + Table + " (ID NUMBER(10) primary key, NAME VARCHAR2(40), HIRED DATE)");
    const std::string Data = WriteEmpFile(30, ',');
    struct Case {
        const char* Name;
        std::string Fixture;
        std::map<std::string, std::string> Replace;
    };
    const std::string Kinds = std::string(KESTROVA_TEST_DATA) + "/session_kinds/";
    const std::vector<Case> Cases = {
        {"the stored task as it is", Kinds + "txt_to_table.ldr", {}},
        // Counts above the old 100 of the number boxes come back unchanged.
        {"row limits and an error count far above 100",
         Kinds + "txt_to_table.ldr",
         {{"LoadRowsType", "Part"},
          {"LoadRows", "2147483647"},
          {"SkipRows", "250000"},
          {"ErrorsToAllow", "70000"}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string Original = Dir.File("original.ldr");
        WriteFile(Original, ReadFile(Item.Fixture));
        {
            IniFile Ini(Original);
            Ini.WriteString("Load", "SourceFile", Data);
            Ini.WriteString("Load", "DestSchema", Db.User);
            Ini.WriteString("Load", "DestTable", Table);
            for (const auto& [Key, Value] : Item.Replace)
                Ini.WriteString("Load", Key, Value);
            Ini.UpdateFile();
        }
        std::remove(SavedFile.c_str());
        RunWizard("TxtToTable", Original, [&](TConvertWizard& Wizard) {
            for (int Index = 0; Index + 1 < Wizard.PageCount(); ++Index) {
                ASSERT_EQ(Wizard.CurrentPage(), &Wizard.GetPage(Index));
                if (Index == 1) {
                    // The null text of NAME is shown again.
                    auto& Target = Page<TSetTableDlg>(Wizard);
                    EXPECT_EQ(GetCell(*Target.grdFieldMap, 1, TSetTableDlg::colNullIf), "N/A");
                    EXPECT_FALSE(Target.cbbUpdateKey->isHidden());
                    EXPECT_EQ(Target.cbbUpdateKey->itemText(0).toStdString(), "ID");
                }
                Click(*Wizard.CurrentPage(), "btnNext");
            }
            auto& Output = Page<TOutputDlg>(Wizard);
            Prompt->ExpectConfirm("Start Converting?", false);
            LetTheRunPageStart();
            EXPECT_FALSE(Output.btnStop->isEnabled());
            EXPECT_FALSE(Output.btnView->isEnabled());
            // Each forward entry asks again.
            Click(Output, "btnBack");
            Click(*Wizard.CurrentPage(), "btnNext");
            Prompt->ExpectConfirm("Start Converting?", false);
            LetTheRunPageStart();
            Click(Output, "btnSaveConfig");
            Click(Output, "btnClose");
        });
        std::map<std::string, std::string> Before = IniKeys(Original);
        std::map<std::string, std::string> After = IniKeys(SavedFile);
        // Each field's database type is written from the table as it is declared, sizes
        // included: the table's types win over the file's.
        EXPECT_EQ(After["Load/DestFields"],
                  "ID#NUMBER(10)##|NAME#VARCHAR2(40)##N/A|HIRED#DATE#yyyy-mm-dd#");
        Before["Load/DestFields"] = WithoutDBTypes(Before["Load/DestFields"]);
        After["Load/DestFields"] = WithoutDBTypes(After["Load/DestFields"]);
        // The text page stores the encoding as the name its list shows.
        EXPECT_EQ(After["Load/SourceEncodingName"], "UTF-8");
        Before.erase("Load/SourceEncodingName");
        After.erase("Load/SourceEncodingName");
        EXPECT_EQ(After, Before);
    }
}

// Issue 109: a hand-written load session that maps its columns by name (SelectedColumnNames,
// no Columns) opened with its map empty.
TEST_F(ConvertWizardTest, AHandWrittenTaskMappedByNameOpensWithItsMap) {
    Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(40), HIRED VARCHAR2(20))");
    const TWindowedRun Windowed;
    const std::string Session = Dir.File("byname.ldr");
    WriteFile(Session, "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                       "SourceFile=" +
                           WriteEmpFile(3, ',') +
                           "\nSourceDelimiter=,\nSourceHeader=1\nSelectedColumnNames=id|name\n"
                           "MapColumns=1\nDestSchema=" +
                           Db.User + "\nDestTable=" + Table + "\nLoadType=0\n");
    RunWizard("TxtToTable", Session, [&](TConvertWizard& Wizard) {
        Click(*Wizard.CurrentPage(), "btnNext");
        auto& Target = Page<TSetTableDlg>(Wizard);
        QTableWidget& Map = *Target.grdFieldMap;
        ASSERT_EQ(Map.rowCount(), 3);
        EXPECT_EQ(GetCell(Map, 0, TSetTableDlg::colInclude), "1");
        EXPECT_EQ(GetCell(Map, 0, TSetTableDlg::colField), "ID");
        EXPECT_EQ(GetCell(Map, 1, TSetTableDlg::colInclude), "1");
        EXPECT_EQ(GetCell(Map, 1, TSetTableDlg::colField), "NAME");
        EXPECT_EQ(GetCell(Map, 2, TSetTableDlg::colInclude), "0");
        Click(Target, "btnCancel");
    });
}

// Issue 109: a hand-written load session mapping every column in the file's own order
// (SelectedColumnNames and DestFields listing them all) opened with its map empty; with or
// without Columns it opens mapped as written.
TEST_F(ConvertWizardTest, AHandWrittenTaskMappingEveryColumnInFileOrderOpensWithItsMap) {
    Exec("create table " + Table + " (ID NUMBER(10), FULL_NAME VARCHAR2(40), HIRED VARCHAR2(20))");
    const TWindowedRun Windowed;
    for (const std::string Columns : {"", "Columns=1|2|3\n"}) {
        SCOPED_TRACE(Columns);
        const std::string Session = Dir.File("everycolumn.ldr");
        WriteFile(Session,
                  "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                  "SourceFile=" +
                      WriteEmpFile(3, ',') + "\nSourceDelimiter=,\nSourceHeader=1\n" + Columns +
                      "SelectedColumnNames=id|name|hired\nDestFields=ID###|FULL_NAME###|HIRED###\n"
                      "MapColumns=1\nDestSchema=" +
                      Db.User + "\nDestTable=" + Table + "\nLoadType=0\n");
        RunWizard("TxtToTable", Session, [&](TConvertWizard& Wizard) {
            Click(*Wizard.CurrentPage(), "btnNext");
            auto& Target = Page<TSetTableDlg>(Wizard);
            QTableWidget& Map = *Target.grdFieldMap;
            ASSERT_EQ(Map.rowCount(), 3);
            const char* Fields[] = {"ID", "FULL_NAME", "HIRED"};
            for (int Row = 0; Row < 3; ++Row) {
                EXPECT_EQ(GetCell(Map, Row, TSetTableDlg::colInclude), "1") << Row;
                EXPECT_EQ(GetCell(Map, Row, TSetTableDlg::colField), Fields[Row]) << Row;
            }
            // Without LoadRowsType the run converts every row, and the summary says so.
            Click(Target, "btnNext");
            auto& Summary = Page<TSummaryDlg>(Wizard);
            EXPECT_EQ(Summary.cbbConvertRows->currentText().toStdString(), "All");
            Click(Summary, "btnCancel");
        });
    }
}

// Issue 109: a selected column naming no table column made Next say "please config column #2"
// where the run reads it by its place with a warning: the page maps it as the run does and says
// the run's words, naming the column and the table.
TEST_F(ConvertWizardTest, ASelectedColumnNamingNoTableColumnIsMappedByItsPlaceAsTheRunDoes) {
    Exec("create table " + Table + " (ID NUMBER(10), FULL_NAME VARCHAR2(40), HIRED VARCHAR2(20))");
    const TWindowedRun Windowed;
    const std::string Source = WriteEmpFile(3, ',');
    const std::string Session = Dir.File("byplace.ldr");
    WriteFile(Session, "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                       "SourceFile=" +
                           Source +
                           "\nSourceDelimiter=,\nSourceHeader=1\nSelectedColumnNames=id|name\n"
                           "MapColumns=1\nDestSchema=" +
                           Db.User + "\nDestTable=" + Table + "\nLoadType=0\n");
    RunWizard("TxtToTable", Session, [&](TConvertWizard& Wizard) {
        Prompt->ExpectMessage("The source " + Source +
                              " has a column \"name\" that names no column of the destination " +
                              Table +
                              "; the task selects no column (Columns=), so it is read by its "
                              "place, into FULL_NAME. Select the source's columns to map it "
                              "otherwise.");
        Click(*Wizard.CurrentPage(), "btnNext");
        auto& Target = Page<TSetTableDlg>(Wizard);
        QTableWidget& Map = *Target.grdFieldMap;
        ASSERT_EQ(Map.rowCount(), 3);
        EXPECT_EQ(GetCell(Map, 0, TSetTableDlg::colField), "ID");
        EXPECT_EQ(GetCell(Map, 1, TSetTableDlg::colInclude), "1");
        EXPECT_EQ(GetCell(Map, 1, TSetTableDlg::colField), "FULL_NAME");
        EXPECT_EQ(GetCell(Map, 2, TSetTableDlg::colInclude), "0");
        Click(Target, "btnNext");
        EXPECT_NE(Wizard.CurrentPage(), &Target) << "Next goes on, as the run does";
        Click(*Wizard.CurrentPage(), "btnCancel");
    });
}

// A task whose table is gone opened the wizard, and Next on the target page said only "Item not
// found: D" (a column of the map): it names the table and the schema now, and stays.
TEST_F(ConvertWizardTest, ATaskWhoseTableIsGoneSaysSoOnTheTargetPage) {
    const std::string Gone = Table + "_GONE";
    // The window opens such a task (the user may pick or make the table on its page).
    const TWindowedRun Windowed;
    const std::string Original = Dir.File("gone.ldr");
    WriteFile(Original,
              ReadFile(std::string(KESTROVA_TEST_DATA) + "/session_kinds/txt_to_table.ldr"));
    {
        IniFile Ini(Original);
        Ini.WriteString("Load", "SourceFile", WriteEmpFile(3, ','));
        Ini.WriteString("Load", "DestSchema", Db.User);
        Ini.WriteString("Load", "DestTable", Gone);
        Ini.UpdateFile();
    }
    RunWizard("TxtToTable", Original, [&](TConvertWizard& Wizard) {
        Click(*Wizard.CurrentPage(), "btnNext");
        auto& Target = Page<TSetTableDlg>(Wizard);
        // The message names the button the page shows.
        const auto* NewTable = Target.findChild<QToolButton*>("btnNewTable");
        ASSERT_NE(NewTable, nullptr);
        EXPECT_EQ(NewTable->text().toStdString() + " " + NewTable->toolTip().toStdString(),
                  "+ Create New Table");
        Prompt->ExpectMessage("The table " + Gone + " does not exist in the schema " + Db.User +
                              ", or this logon cannot load it: choose another table or make it "
                              "with the + button (Create New Table).");
        Click(Target, "btnNext");
        EXPECT_EQ(Wizard.CurrentPage(), &Target);
        Click(Target, "btnCancel");
    });
}

TEST_F(ConvertWizardTest, ClosingTheWindowDuringARunAsksAndStopsItAndClosesAfterwards) {
    WriteEmpFile(300);
    Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(40), HIRED VARCHAR2(20))");
    const std::string Task = Dir.File("task.ldr");
    WriteFile(Task, "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                    "SourceStoreType=File\nColumns=1|2|3\nSelectedColumnNames=id|name|hired\n"
                    "MapColumns=1\nSourceFile=" +
                        Dir.File("emp.csv") +
                        "\nSourceEncodingName=UTF-8\nTxtStartRow=1\nSourceDelimiter=;\n"
                        "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                        Db.User + "\nDestTable=" + Table +
                        "\nLoadType=0\nSaveTo=Database Table\n"
                        "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#VARCHAR2(20)##\n"
                        "LoadRowsType=All\nErrorsToAllow=0\n");
    bool GoingOnAfterCancel = false;
    bool ClosedDuringRun = false;
    std::string Memo;
    RunWizard("TxtToTable", Task, [&](TConvertWizard& Wizard) {
        for (int Index = 0; Index < 3; ++Index)
            Click(*Wizard.CurrentPage(), "btnNext");
        auto& Output = Page<TOutputDlg>(Wizard);
        QDialog& Window = Wizard.GetWindow();
        int64_t Calls = 0;
        Output.GetExecutor().GetConverter().SetClock([&] {
            ++Calls;
            // Closed twice during the run: Cancel lets it go on, OK stops it.
            if (Calls == 50)
                QTimer::singleShot(0, &Window, [&] {
                    Window.reject();
                    GoingOnAfterCancel = Wizard.CurrentPage() == &Output && Output.IsRunning();
                });
            if (Calls == 100)
                QTimer::singleShot(0, &Window, [&] {
                    Window.reject();
                    ClosedDuringRun = Wizard.CurrentPage() != nullptr && Output.IsRunning();
                });
            return static_cast<double>(Calls) * 2000.0;
        });
        Prompt->ExpectConfirm("Start Converting?", true);
        Prompt->ExpectConfirm("A task is running. Stop it and close?", false);
        Prompt->ExpectConfirm("A task is running. Stop it and close?", true);
        // The user's own stop opens no error box.
        LetTheRunPageStart();
        // The close comes once the run has returned.
        QApplication::processEvents();
        Memo = Output.memOutput->toPlainText().toStdString();
    });
    EXPECT_TRUE(GoingOnAfterCancel) << "Cancel of the question did not let the run go on";
    EXPECT_TRUE(ClosedDuringRun) << "Esc during the run left the wizard open until it stopped";
    const int64_t Loaded = std::stoll(Value("select count(*) from " + Table));
    EXPECT_GT(Loaded, 0);
    EXPECT_LT(Loaded, 300);
    // As after the Stop button: the page says it stopped and what it loaded.
    EXPECT_NE(Memo.find("Stopped"), std::string::npos) << Memo;
    EXPECT_NE(Memo.find("Total Convert Records: " + std::to_string(Loaded)), std::string::npos)
        << Memo;
}

TEST_F(ConvertWizardTest, ShapesAndStepsFollowTheKind) {
    auto Url = TConvertTypeOptions::CreateByConvertType("CsvToTable");
    Url->SourceStoreType = "Url";
    auto Wizard = TConvertWizardFactory::NewWizard(*Url);
    EXPECT_NE(dynamic_cast<T1To1Wizard*>(Wizard.get()), nullptr);
    EXPECT_EQ(Wizard->GetStepNames(),
              (std::vector<std::string>{"Open Url", "Config Source", "Set Target", "Summary",
                                        "Convert Data"}));
    EXPECT_EQ(Wizard->GetPage(1).windowTitle().toStdString(), "Config Source");
    EXPECT_TRUE(Wizard->GetPage(0).btnBack->isHidden());
    EXPECT_FALSE(Wizard->GetPage(1).btnBack->isHidden());
    auto* Text = dynamic_cast<TOpenTxtDlg*>(&Wizard->GetPage(1));
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->cbbDelimiter->currentText().toStdString(), ",");

    auto Tsv = TConvertTypeOptions::CreateByConvertType("TsvToTable");
    auto Local = TConvertWizardFactory::NewWizard(*Tsv);
    EXPECT_EQ(Local->PageCount(), 4);
    EXPECT_EQ(
        dynamic_cast<TOpenTxtDlg&>(Local->GetPage(0)).cbbDelimiter->currentText().toStdString(),
        "TAB");

    auto Single = TConvertTypeOptions::CreateByConvertType("TableToTxtSet");
    try {
        TConvertWizardFactory::NewWizard(*Single);
        ADD_FAILURE() << "a single item into a set has no wizard";
    } catch (const std::exception& Error) {
        EXPECT_STREQ(Error.what(), "NewWizard Error");
    }
}

TEST_F(ConvertWizardTest, TheTargetPageChecksItsInputBeforeNext) {
    Exec("create table " + Table + " (ID NUMBER(10) primary key, NAME VARCHAR2(40))");
    WriteEmpFile(3, ',');
    RunWizard("CsvToTable", "", [&](TConvertWizard& Wizard) {
        auto& Source = Page<TOpenTxtDlg>(Wizard);
        Source.edtDataFile->setText(QString::fromStdString(Dir.File("emp.csv")));
        Source.edtDataFile->setModified(true);
        emit Source.edtDataFile->editingFinished();
        Click(Source, "btnNext");
        auto& Target = Page<TSetTableDlg>(Wizard);
        Prompt->ExpectMessage("select a table");
        Click(Target, "btnNext");
        Target.cbbDestTable->setCurrentIndex(
            Target.cbbDestTable->findText(QString::fromStdString(Table)));
        Target.cbbDestTableChange();
        Target.cbbLoadType->setCurrentText("Upsert");
        Target.cbbLoadTypeChange();
        EXPECT_FALSE(Target.cbbUpdateKey->isHidden());
        Prompt->ExpectMessage("select update key");
        Click(Target, "btnNext");
        Target.cbbUpdateKey->setCurrentIndex(0);
        QTableWidget& Map = *Target.grdFieldMap;
        SetCell(Map, 1, TSetTableDlg::colField, "ID");
        Prompt->ExpectMessage("column #2 should not same as column #1 please change it.");
        Click(Target, "btnNext");
        EXPECT_EQ(Map.currentRow(), 1);
        UncheckAllGridRows(Map, TSetTableDlg::colInclude);
        Prompt->ExpectMessage("please select columns.");
        Click(Target, "btnNext");
        EXPECT_EQ(Wizard.CurrentPage(), &Target);
        Click(Target, "btnCancel");
    });
}

// Source columns left unticked on the target page went unmentioned on the summary.
TEST_F(ConvertWizardTest, TheSummarySaysWhichSourceColumnsAreNotLoaded) {
    std::string Names = "c0";
    std::string Figures = "0";
    std::string Columns = "C0 NUMBER(10)";
    for (int Column = 1; Column < 15; ++Column) {
        Names += ",c" + std::to_string(Column);
        Figures += "," + std::to_string(Column);
        Columns += ", C" + std::to_string(Column) + " NUMBER(10)";
    }
    Exec("create table " + Table + " (" + Columns + ")");
    WriteFile(Dir.File("wide.csv"), Names + "\r\n" + Figures + "\r\n");
    RunWizard("CsvToTable", "", [&](TConvertWizard& Wizard) {
        auto& Source = Page<TOpenTxtDlg>(Wizard);
        Source.edtDataFile->setText(QString::fromStdString(Dir.File("wide.csv")));
        Source.edtDataFile->setModified(true);
        emit Source.edtDataFile->editingFinished();
        Click(Source, "btnNext");
        auto& Target = Page<TSetTableDlg>(Wizard);
        Target.cbbDestTable->setCurrentIndex(
            Target.cbbDestTable->findText(QString::fromStdString(Table)));
        Target.cbbDestTableChange();
        QTableWidget& Map = *Target.grdFieldMap;
        ASSERT_EQ(Map.rowCount(), 15);
        for (int Row = 3; Row < 15; ++Row)
            SetCell(Map, Row, TSetTableDlg::colInclude, "0");
        Click(Target, "btnNext");
        auto& Summary = Page<TPreviewSummaryDlg>(Wizard);
        EXPECT_TRUE(Summary.memSummary->toPlainText().endsWith(
            "Source columns not loaded (not ticked): 12 of 15: c3, c4, c5, c6, c7, c8, c9, c10, "
            "c11, c12 and 2 more."))
            << Summary.memSummary->toPlainText().toStdString();
        // All ticked again: nothing to say.
        Click(Summary, "btnBack");
        CheckAllGridRows(Map, TSetTableDlg::colInclude);
        Click(Target, "btnNext");
        EXPECT_FALSE(Summary.memSummary->toPlainText().contains("not loaded"))
            << Summary.memSummary->toPlainText().toStdString();
        Click(Summary, "btnCancel");
    });
}

TEST_F(ConvertWizardTest, FilesAreViewedAsTextOrThroughTheDesktop) {
    std::unique_ptr<TDestOptions> Dest = SessionFactory.NewDestOptions("Csv");
    auto& File = dynamic_cast<TFileDestOptions&>(*Dest);
    std::string Text;
    for (int Line = 1; Line <= 1200; ++Line)
        Text += "line " + std::to_string(Line) + "\r\n";
    WriteFile(Dir.File("out.csv"), Text);
    File.SetDestFile(Dir.File("out.csv"));
    File.SetEncoding("UTF-8");
    TFileDestDataViewer Viewer;
    Prompt->ExpectDialog("TextViewerForm", [](QDialog& Form) {
        const QString Shown = Form.findChild<QPlainTextEdit*>("memLog")->toPlainText();
        EXPECT_TRUE(Shown.startsWith("line 1\n") || Shown.startsWith("line 1\r\n"));
        EXPECT_TRUE(Shown.contains("line 1000"));
        EXPECT_FALSE(Shown.contains("line 1001"));
        return QDialog::Accepted;
    });
    Viewer.View(File);
    std::vector<std::string> Opened;
    const TFileOpener Previous = SetFileOpener([&](const std::string& Name) {
        Opened.push_back(Name);
        return true;
    });
    File.SetDestFile(Dir.File("out.xlsx"));
    Viewer.View(File);
    SetFileOpener(Previous);
    EXPECT_EQ(Opened, std::vector<std::string>{Dir.File("out.xlsx")});
}

TEST(FillGridFromReaderTest, StopsAtTheEndOfTheSourceWhateverTheCountSays) {
    uitest::Application();
    testsupport::FakeDataReader Reader({"a", "b"}, {{"1", std::string(70, 'x')}, {"2", "short"}});
    Reader.SetRecordCount(50);
    Reader.SetHasHeader(true);
    Reader.Open();
    QTableWidget Grid;
    FillGridFromReader(Grid, Reader, 10);
    ASSERT_EQ(Grid.rowCount(), 2);
    EXPECT_EQ(Grid.item(0, 1)->text().toStdString(), std::string(60, 'x') + " ... ");
    EXPECT_EQ(Grid.verticalHeaderItem(1)->text().toStdString(), "2");
    EXPECT_EQ(Grid.horizontalHeaderItem(0)->text().toStdString(), "a");
}

// Issue 109: a workbook-set task with DestFolder and no StoreType opened in the window on the
// one-workbook page while KestrovaCmd refused it. For every kind a task file can hold (an unload
// of every file format), a task as the window saves a new one with its places filled in, and the
// same with each of its keys left out in turn: the window opens what KestrovaCmd's check lets run
// and refuses what it refuses by its keys, in the same words (a source that is not there is left
// for the user to mend in the window).
class EveryKindKeyLeftOutTest : public uitest::StandinWindowTest,
                                public testing::WithParamInterface<std::string> {
protected:
    EveryKindKeyLeftOutTest() : StandinWindowTest("keyout.", "KLO_") {}
};

TEST_P(EveryKindKeyLeftOutTest, TheWindowOpensWhatTheCommandLineRunsAndRefusesWhatItRefuses) {
    if (!IsLoggedOn())
        return;
    Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(20))");
    Exec("insert into " + Table + " values (1, 'Ann')");
    TempDir Dir;
    // A source file of the kind's format, alone in its folder (a set reads the folder).
    const std::string Kind = GetParam();
    const std::string Format = Kind.substr(0, Kind.find("To"));
    const std::string Reads =
        Format.ends_with("Set") ? Format.substr(0, Format.size() - 3) : Format;
    std::filesystem::create_directories(Dir.File("in"));
    std::string Source = Dir.File("in/in.csv");
    if (Reads == "Excel") {
        Source = Dir.File("in/in.xlsx");
        int Exit = -1;
        testsupport::RunCommand(
            "/usr/bin/python3 -c 'import openpyxl, sys; b = openpyxl.Workbook(); "
            "b.active.append([\"ID\", \"NAME\"]); b.active.append([1, \"Ann\"]); "
            "b.save(sys.argv[1])' " +
                testsupport::ShellQuoted(Source),
            &Exit);
        ASSERT_EQ(Exit, 0) << "openpyxl";
    } else if (Reads == "Json") {
        Source = Dir.File("in/in.json");
        WriteFile(Source, "[{\"ID\": 1, \"NAME\": \"Ann\"}]\n");
    } else if (Reads == "Xml") {
        Source = Dir.File("in/in.xml");
        WriteFile(Source, "<items><item><ID>1</ID><NAME>Ann</NAME></item></items>\n");
    } else if (Reads == "Rdf") {
        Source = Dir.File("in/in.nt");
        WriteFile(Source, "<http://example.org/1> <http://example.org/name> \"Ann\" .\n");
    } else {
        WriteFile(Source, "ID,NAME\n1,Ann\n");
    }
    std::filesystem::create_directories(Dir.File("out"));
    // The places a user fills in before saving; every other key keeps the value the window
    // gives a new task.
    std::map<std::string, std::string> Places = {
        {"SourceFile", Source},          {"DataFolder", Dir.File("in")},
        {"SourceDelimiter", ","},        {"SourceSchema", Db.User},
        {"SourceTable", Table},          {"SelectedItems", Table},
        {"DestSchema", Db.User},         {"DestTable", Table},
        {"DestFolder", Dir.File("out")}, {"Sql", "select * from " + Table}};
    if (Reads == "Xml")
        Places["DataItem"] = "<items>|<item>";
    // An unload names its file format in DestType: each one the code writes.
    std::vector<std::string> DestTypes = {""};
    if (Kind.ends_with("ToSelectFile") || Kind.ends_with("ToSelectFileSet")) {
        DestTypes.clear();
        for (const std::string& Set : TKestrovaSessionObjectFactory::FileSetDestTypes())
            DestTypes.push_back(Kind.ends_with("Set") ? Set : Set.substr(0, Set.size() - 3));
    }
    int Opens = 0, Refusals = 0;
    for (const std::string& DestType : DestTypes) {
        const std::unique_ptr<TConvertTypeOptions> Options =
            TConvertTypeOptions::CreateByConvertType(Kind);
        if (!DestType.empty())
            Options->DestType = DestType;
        if (!DestType.empty() && !DestType.ends_with("Set")) {
            static const std::map<std::string, std::string> Exts = {
                {"Excel", "xlsx"}, {"Json", "json"}, {"Xml", "xml"}, {"Html", "html"},
                {"Sql", "sql"},    {"Txt", "txt"},   {"Tsv", "tsv"}, {"Csv", "csv"}};
            Places["DestFile"] = Dir.File("out/out." + Exts.at(DestType));
        }
        const std::string Ext = "." + GetKindSessionFileSetting(Kind).Ext;
        const std::string Base = Dir.File("base" + Ext);
        std::filesystem::remove(Base);
        SessionFactory.NewSession(TConvertTypeOptions::CreateCopy(*Options))->SaveToFile(Base);
        const std::string Section = TConvertTypeOptions::GetSessionSection(Base);
        std::vector<std::string> Keys;
        {
            IniFile Ini(Base);
            Keys = Ini.ReadSection(Section);
            for (const std::string& Key : Keys)
                if (const auto Place = Places.find(Key);
                    Place != Places.end() && Ini.ReadString(Section, Key, "").empty())
                    Ini.WriteString(Section, Key, Place->second);
            Ini.UpdateFile();
        }
        ASSERT_FALSE(Keys.empty()) << ReadFile(Base);
        // The last row leaves nothing out.
        for (size_t Out = 0; Out <= Keys.size(); ++Out) {
            const std::string File = Dir.File("task" + Ext);
            std::filesystem::copy_file(Base, File,
                                       std::filesystem::copy_options::overwrite_existing);
            if (Out < Keys.size()) {
                IniFile Ini(File);
                Ini.DeleteKey(Section, Keys[Out]);
                Ini.UpdateFile();
            }
            SCOPED_TRACE(Kind + " " + DestType + " without " +
                         (Out < Keys.size() ? Keys[Out] : "no key") + ":\n" + ReadFile(File));
            // KestrovaCmd's reading and check, as its run makes them.
            std::string CmdRefusal;
            try {
                SetWindowedRun(false);
                CmdRefusal = SessionFactory.NewSession(File)->Validate();
            } catch (const std::exception& Error) {
                CmdRefusal = Error.what();
            }
            // The window, opened on the kind, as its menu entry opens a task file.
            std::string WindowRefusal;
            bool Opened = false;
            {
                const TWindowedRun Windowed;
                TScriptedPrompt Row;
                Row.ExpectDialog("ConvertWizard", [&Opened](QDialog& Window) {
                    Opened = true;
                    Window.reject();
                    return static_cast<int>(QDialog::Rejected);
                });
                try {
                    TConvertWizardFactory::NewWizard(*Options)->ExecuteSessionFile(File);
                } catch (const std::exception& Error) {
                    WindowRefusal = Error.what();
                }
            }
            Opens += Opened;
            Refusals += !WindowRefusal.empty();
            // The window's own reading, which lets a table or file that is not there pass.
            std::string WindowReading;
            try {
                const TWindowedRun Windowed;
                WindowReading = SessionFactory.NewSession(File)->Validate();
            } catch (const std::exception& Error) {
                WindowReading = Error.what();
            }
            if (CmdRefusal.starts_with("Invalid setting in session file ") &&
                !(Opened && WindowReading.empty())) {
                EXPECT_FALSE(Opened) << "KestrovaCmd refuses: " << CmdRefusal;
                EXPECT_EQ(WindowRefusal, CmdRefusal);
            } else {
                EXPECT_TRUE(Opened)
                    << "KestrovaCmd: " << CmdRefusal << "\nthe window: " << WindowRefusal;
            }
        }
    }
    // Both outcomes are met for the kind.
    EXPECT_GT(Opens, 0);
    EXPECT_GT(Refusals, 0);
}

std::vector<std::string> SavedKinds() {
    std::vector<std::string> Kinds;
    for (const TKindSessionFileSetting& Each : KnownSessionFileSettings())
        Kinds.push_back(Each.ConvertType);
    return Kinds;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EveryKindKeyLeftOutTest, testing::ValuesIn(SavedKinds()),
                         [](const testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
