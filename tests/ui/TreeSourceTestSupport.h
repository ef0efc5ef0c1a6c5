// What the tests of the tree-shaped source pages share: the texts a preview grid shows, the child
// texts of a tree node, the keys of a task file, and a wizard run against the stand-in.
#pragma once

#include "ui/UConvertWizard.h"
#include "ui/UConvertWizardFactory.h"
#include "ui/UFieldsMapper.h"
#include "ui/UOutputDlg.h"
#include "ui/USetTableDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "core/session/UConvertSession.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace treesource {

using TRows = std::vector<std::vector<std::string>>;

/// The column headings, then each row's cell texts.
inline TRows GridRows(const QTableWidget& Grid) {
    TRows Rows(1);
    for (int Column = 0; Column < Grid.columnCount(); ++Column) {
        const QTableWidgetItem* Head = Grid.horizontalHeaderItem(Column);
        Rows[0].push_back(Head ? Head->text().toStdString() : std::string());
    }
    for (int Row = 0; Row < Grid.rowCount(); ++Row) {
        Rows.emplace_back();
        for (int Column = 0; Column < Grid.columnCount(); ++Column) {
            const QTableWidgetItem* Cell = Grid.item(Row, Column);
            Rows.back().push_back(Cell ? Cell->text().toStdString() : std::string());
        }
    }
    return Rows;
}

inline std::vector<std::string> NodeTexts(const QTreeWidgetItem& Node) {
    std::vector<std::string> Texts;
    for (int Child = 0; Child < Node.childCount(); ++Child)
        Texts.push_back(Node.child(Child)->text(0).toStdString());
    return Texts;
}

/// Every key of every section, comments left out.
inline std::map<std::string, std::string> IniKeys(const std::string& File) {
    IniFile Ini(File);
    std::map<std::string, std::string> Keys;
    for (const std::string& Section : Ini.ReadSections())
        for (const std::string& Key : Ini.ReadSection(Section))
            Keys[Section + "/" + Key] = Ini.ReadString(Section, Key, "");
    return Keys;
}

/// The user types the file name into the page's file box and leaves it.
template <class TPage> void TypeFileName(TPage& Page, const std::string& File) {
    Page.edtDataFile->setText(QString::fromStdString(File));
    Page.edtDataFile->setModified(true);
    emit Page.edtDataFile->editingFinished();
}

/// A source page of a new task (or of a task file) entered as the first page of its wizard, with
/// the user's ways of choosing a file and a list entry.
template <class TPage> class PageTest : public uitest::WindowTest {
protected:
    explicit PageTest(std::string Kind) : ConvertType(std::move(Kind)) {}
    void SetUp() override {
        uitest::WindowTest::SetUp();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
    }

    std::unique_ptr<TPage> OpenPage(const std::string& TaskFile = "") {
        // Every page keeps its session: a page outlives the next one opened.
        std::unique_ptr<TConvertSession>& Session = Sessions.emplace_back();
        Session = TaskFile.empty()
                      ? Factory.NewSession(TConvertTypeOptions::CreateByConvertType(ConvertType))
                      : Factory.NewSession(TaskFile);
        auto Page = std::make_unique<TPage>();
        Page->Session = Session.get();
        Page->IsFirst = true;
        Page->FromSession = !TaskFile.empty();
        Page->LoadPage();
        return Page;
    }

    static void ChooseFile(TPage& Page, const std::string& File) { TypeFileName(Page, File); }

    static void Choose(QComboBox& Box, const std::string& Text) {
        const int Index = Box.findText(QString::fromStdString(Text));
        ASSERT_GE(Index, 0) << Text;
        Box.setCurrentIndex(Index);
        emit Box.activated(Index);
    }

    /// Next's check and store, then the task saved under the name.
    std::string SaveTask(TPage& Page, const std::string& Name) {
        EXPECT_TRUE(Page.CheckInput());
        Page.SavePage();
        const std::string Saved = Dir.File(Name);
        Page.Session->SaveToFile(Saved);
        return Saved;
    }

    std::string ConvertType;
    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    std::vector<std::unique_ptr<TConvertSession>> Sessions;
};

/// A wizard run against the stand-in: logged on as both sides, a table of the test's own name, the
/// task saved into SavedFile when the run page saves it.
class StandinWizardTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +
                                        " is missing)");
        const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        char Tag[16];
        std::snprintf(Tag, sizeof(Tag), "%06zX",
                      std::hash<std::string>{}(std::string("tree.") + Info->test_suite_name() +
                                               Info->name()) &
                          0xFFFFFF);
        Table = std::string("SRCTREE_") + Tag;
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(SessionFactory);
        DBFactory = std::make_unique<TDBObjectFactory>("Oracle");
        ASSERT_TRUE(DBFactory->GetDBLogon()->CmdLogon(
            TTextList{"oracle_username=" + Found->User, "oracle_password=" + Found->Password,
                      "oracle_database=" + Found->ServerText()}));
        TDBGlobalStore::SetSourceFactory(DBFactory.get());
        TDBGlobalStore::SetDestFactory(DBFactory.get());
        Convert.SetConnection(DBFactory->GetConnection());
        DestSide = NewDestDBSide(*DBFactory, Convert);
        SetDestDBSide(DestSide.get());
        SourceSide = NewSourceDBSide(*DBFactory);
        SetSourceDBSide(SourceSide.get());
        PreviousSaver = SetWizardSessionSaver({[](TConvertSession&) { return false; },
                                               [this](TConvertSession& Session) {
                                                   Session.SaveToFile(SavedFile);
                                                   return true;
                                               }});
        DropTable();
    }
    void TearDown() override {
        if (DBFactory) {
            DropTable();
            SetWizardSessionSaver(PreviousSaver);
            SetDestDBSide(nullptr);
            SetSourceDBSide(nullptr);
            TDBGlobalStore::SetSourceFactory(nullptr);
            TDBGlobalStore::SetDestFactory(nullptr);
            DBFactory->GetDBLogon()->Disconnect();
        }
        uitest::WindowTest::TearDown();
    }

    void Exec(const std::string& Sql) { DBFactory->GetConnection()->ExecSQL(Sql); }
    void DropTable() {
        try {
            Exec("drop table " + Table + " purge");
        } catch (const std::exception&) {
        }
    }
    /// Every row of the query, nulls as "<null>".
    std::vector<std::vector<std::string>> Rows(const std::string& Sql) {
        db::Query Query(DBFactory->GetConnection());
        Query.SetSQL(Sql);
        return db::ReadAllRows(Query, "<null>");
    }

    /// On the run page: answers the start question (the run happens inside), saves the task and
    /// closes the wizard.
    void SaveOnRunPage(TConvertWizard& Wizard, bool Run) {
        auto* Output = dynamic_cast<TOutputDlg*>(Wizard.CurrentPage());
        ASSERT_NE(Output, nullptr) << "the run page follows";
        Prompt->ExpectConfirm("Start Converting?", Run);
        QApplication::processEvents();
        Output->btnSaveConfig->click();
        Output->btnClose->click();
    }

    /// Runs a new task of the kind; Source plays the user on the first page, the table page takes
    /// Table with the columns of the same names and those Fields maps (source column -> table
    /// field), and the run is started, saved and closed.
    void RunToTable(const std::string& ConvertType, const std::function<void(TWizardDlg&)>& Source,
                    const std::map<std::string, std::string>& Fields = {}) {
        auto Options = TConvertTypeOptions::CreateByConvertType(ConvertType);
        Options->SourceStoreType = "File";
        std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
        TConvertWizard* Running = Wizard.get();
        Prompt->ExpectDialog("ConvertWizard", [&, Running](QDialog& Window) {
            Source(*Running->CurrentPage());
            Running->CurrentPage()->btnNext->click();
            auto* Target = dynamic_cast<TSetTableDlg*>(Running->CurrentPage());
            EXPECT_NE(Target, nullptr) << "the table page follows";
            if (!Target)
                return Window.result();
            Target->cbbDestTable->setCurrentIndex(
                Target->cbbDestTable->findText(QString::fromStdString(Table)));
            Target->cbbDestTableChange();
            QTableWidget& Map = *Target->grdFieldMap;
            for (int Row = 0; Row < Map.rowCount(); ++Row) {
                const auto Field = Fields.find(GetCell(Map, Row, TSetTableDlg::colSource));
                if (Field == Fields.end())
                    continue;
                SetCell(Map, Row, TSetTableDlg::colInclude, "1");
                SetCell(Map, Row, TSetTableDlg::colField, Field->second);
            }
            Target->btnNext->click();
            Running->CurrentPage()->btnNext->click();
            SaveOnRunPage(*Running, true);
            return Window.result();
        });
        Wizard->Execute();
        EXPECT_EQ(Wizard->CurrentPage(), nullptr) << "the wizard has ended";
    }

    /// Opens the task file in the wizard of its kind, passes every page by Next, declines the run
    /// and saves the task again; gives the file saved.
    std::string ReopenAndSave(const std::string& ConvertType, std::string Task) {
        const std::string Original = SavedFile;
        SavedFile = Dir.File("reopened.ldr");
        auto Options = TConvertTypeOptions::CreateByConvertType(ConvertType);
        Options->SourceStoreType = "File";
        std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
        TConvertWizard* Running = Wizard.get();
        Prompt->ExpectDialog("ConvertWizard", [&, Running](QDialog& Window) {
            for (int Index = 0; Index + 1 < Running->PageCount(); ++Index) {
                EXPECT_EQ(Running->CurrentPage(), &Running->GetPage(Index));
                Running->CurrentPage()->btnNext->click();
            }
            SaveOnRunPage(*Running, false);
            return Window.result();
        });
        Wizard->ExecuteSessionFile(Task);
        EXPECT_EQ(Wizard->CurrentPage(), nullptr) << "the wizard has ended";
        const std::string Reopened = SavedFile;
        SavedFile = Original;
        return Reopened;
    }

    std::string Table;
    testsupport::TempDir Dir;
    std::string SavedFile = Dir.File("saved.ldr");
    TKestrovaSessionObjectFactory SessionFactory;
    std::unique_ptr<TDBObjectFactory> DBFactory;
    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> DestSide;
    std::unique_ptr<TSourceDBSide> SourceSide;
    TWizardSessionSaver PreviousSaver;
};

} // namespace treesource
