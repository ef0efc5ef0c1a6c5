// Guards the schema page of the many-table tasks offscreen against the stand-in: the tables of the
// default schema listed and ticked, views shown on request, another schema relisted, the checks
// before Next, the choice stored, and a task file reopened with its ticks and saved unchanged.
#include "ui/pages/source/USelectSourceDBSchemaDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/wizard/UFieldsMapper.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "files/UFilesRegistration.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both sides of a name comparison go through this, so a logon name typed in lower case still
// matches a schema listed in upper case. QString does the mapping, so it follows Unicode and not
// the C locale.
std::string Upper(const std::string& Text) {
    return QString::fromStdString(Text).toUpper().toStdString();
}

// Each test works on its own tables A, B and C and view V, whose names start with Prefix. The
// schema may hold other objects as well, so checks on exact rows go through OwnRows, which filters
// by that prefix.
class SchemaPageTest : public uitest::StandinWindowTest {
protected:
    SchemaPageTest() : StandinWindowTest("srcset.") {}
    // The base class goes first because the logon is checked right after it. Without a logon
    // nothing below runs, and TearDown tests the same condition. Prefix has to be set before
    // DropObjects, which builds its names from it.
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (!IsLoggedOn())
            return;
        Prefix = "SRCSET_" + Tag + "_";
        RegisterWizardPageMakers(SessionFactory);
        // Clears what an earlier run with the same tag may have left behind, so that the creates
        // below do not meet an existing name.
        DropObjects();
        // Created as B, A, C on purpose: the tests expect A, B, C, which shows that the grid does
        // not follow the order of creation.
        for (const char* Name : {"B", "A", "C"})
            Sides->Exec("create table " + Prefix + Name + " (ID NUMBER(10), NAME VARCHAR2(20))");
        Sides->Exec("insert into " + Prefix + "B values (1, 'one')");
        Sides->Exec("create view " + Prefix + "V as select ID from " + Prefix + "A");
    }
    // The objects are dropped before the base class tears down, while the logon can still be used.
    void TearDown() override {
        if (IsLoggedOn())
            DropObjects();
        StandinWindowTest::TearDown();
    }

    // Also called before anything is created, hence TryExec and not Exec. The view goes before the
    // table it reads, and purge keeps the dropped tables out of Oracle's recycle bin.
    void DropObjects() {
        Sides->TryExec("drop view " + Prefix + "V");
        for (const char* Name : {"A", "B", "C"})
            Sides->TryExec("drop table " + Prefix + Name + " purge");
    }

    /// A new "Similar Tables To File" session.
    std::unique_ptr<TConvertSession> NewSession() {
        // DestType is set before the move, since Options is empty afterwards.
        auto Options = TConvertTypeOptions::CreateByConvertType("TableSetToSelectFile");
        Options->DestType = "Csv";
        return SessionFactory.NewSession(std::move(Options));
    }

    /// The page the factory makes for the set kind, entered as a wizard's first page.
    std::unique_ptr<TSelectSourceDBSchemaDlg> NewPage(TConvertSession& Session, bool FromFile) {
        // These options only select the page. They repeat the type and destination of NewSession
        // so that the page fits the session it is entered with.
        auto Options = TConvertTypeOptions::CreateByConvertType("TableSetToSelectFile");
        Options->DestType = "Csv";
        auto Page =
            uitest::PartAs<TSelectSourceDBSchemaDlg>(SessionFactory.NewSourceSetDlg(*Options));
        if (Page)
            uitest::EnterFirstPage(*Page, Session, FromFile);
        return Page;
    }

    /// The rows of the grid that are this test's objects, as "name=tick".
    std::vector<std::string> OwnRows(const TSelectSourceDBSchemaDlg& Page) const {
        std::vector<std::string> Rows;
        const QTableWidget& Grid = *Page.grdTableList;
        for (int Row = 0; Row < Grid.rowCount(); ++Row) {
            const std::string Name = GetCell(Grid, Row, TSelectSourceDBSchemaDlg::colTable);
            if (Upper(Name).rfind(Prefix, 0) == 0)
                Rows.push_back(Upper(Name).substr(Prefix.size()) + "=" +
                               GetCell(Grid, Row, TSelectSourceDBSchemaDlg::colInclude));
        }
        return Rows;
    }
    // Name is the full name in upper case, prefix included, because only the cell text is folded
    // here. A name that is not in the grid changes nothing.
    static void SetTick(TSelectSourceDBSchemaDlg& Page, const std::string& Name, bool Tick) {
        QTableWidget& Grid = *Page.grdTableList;
        for (int Row = 0; Row < Grid.rowCount(); ++Row)
            if (Upper(GetCell(Grid, Row, TSelectSourceDBSchemaDlg::colTable)) == Name)
                SetCell(Grid, Row, TSelectSourceDBSchemaDlg::colInclude, Tick ? "1" : "0");
    }
    static std::string HeaderText(const TSelectSourceDBSchemaDlg& Page) {
        return Page.grdTableList->horizontalHeaderItem(TSelectSourceDBSchemaDlg::colTable)
            ->text()
            .toStdString();
    }

    // Compared unfolded with names that were folded to upper case, so a lower-case letter in Tag
    // would leave OwnRows empty.
    std::string Prefix;
};

} // namespace

// One page is taken through its whole life: first listing, views, refused Next, accepted Next,
// then the session and the saved file. Later steps rely on the view box and the schema left by
// earlier ones.
TEST_F(SchemaPageTest, ANewTaskListsTheSchemasTablesTicksThemAndStoresTheChoice) {
    auto Session = NewSession();
    auto Page = NewPage(*Session, false);
    EXPECT_EQ(Upper(Page->cbbSourceSchema->currentText().toStdString()), Upper(Db.User));
    // MatchFixedString ignores case, and findText returns -1 when the schema is not offered.
    EXPECT_EQ(Page->cbbSourceSchema->findText(QString::fromStdString(Db.User2),
                                              Qt::MatchFixedString) >= 0,
              true);
    EXPECT_EQ(HeaderText(*Page), "Table");
    EXPECT_FALSE(Page->chkShowViews->isChecked());
    EXPECT_EQ(OwnRows(*Page), (std::vector<std::string>{"A=1", "B=1", "C=1"}));

    // Views come after the tables, every row ticked again.
    SetTick(*Page, Prefix + "A", false);
    // The tick of A was just cleared, so A=1 after this click shows that the rows were listed anew
    // and not merely extended by the view.
    Page->chkShowViews->click();
    EXPECT_EQ(HeaderText(*Page), "Table/View");
    EXPECT_EQ(OwnRows(*Page), (std::vector<std::string>{"A=1", "B=1", "C=1", "V=1"}));
    // Takes every row and not just this test's, because the claim is that no table at all stands
    // behind the view.
    const std::vector<std::string> Names = [&] {
        std::vector<std::string> All;
        for (int Row = 0; Row < Page->grdTableList->rowCount(); ++Row)
            All.push_back(Upper(GetCell(*Page->grdTableList, Row, 1)));
        return All;
    }();
    EXPECT_EQ(Names.back(), Prefix + "V") << "views follow every table";

    // Checks before Next.
    Page->btnSelectNone->click();
    EXPECT_EQ(OwnRows(*Page), (std::vector<std::string>{"A=0", "B=0", "C=0", "V=0"}));
    // Expected before the click, because the message comes up while click() is still running.
    Prompt->ExpectMessage("please select tables");
    Page->btnNext->click();
    Page->btnSelectAll->click();
    EXPECT_EQ(OwnRows(*Page), (std::vector<std::string>{"A=1", "B=1", "C=1", "V=1"}));
    const int Shown = Page->cbbSourceSchema->currentIndex();
    // Index -1 leaves the box without a schema. All rows were ticked again before this, so the
    // missing schema is the only reason left to refuse Next. The old index is put back afterwards
    // for the steps that follow.
    Page->cbbSourceSchema->setCurrentIndex(-1);
    Prompt->ExpectMessage("choice or input schema name");
    Page->btnNext->click();
    Page->cbbSourceSchema->setCurrentIndex(Shown);

    // Only the ticked rows, in grid order, are stored; the first becomes the current table.
    Page->btnSelectNone->click();
    // V is ticked before B, so finding B first in the stored items shows that grid order decides
    // and not the order of ticking.
    SetTick(*Page, Prefix + "V", true);
    SetTick(*Page, Prefix + "B", true);
    bool Saved = false;
    // Takes the wizard's place: the page calls OnNext once its checks have passed, and the handler
    // saves the page into the session. Saved tells a passed check from a silent refusal.
    Page->OnNext = [&](TWizardDlg& Sender) {
        Sender.SavePage();
        Saved = true;
    };
    Page->btnNext->click();
    ASSERT_TRUE(Saved);
    // A cast to a reference throws on a wrong type, so the test stops here instead of reading
    // options of another kind.
    auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
    auto& Choice = dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions());
    EXPECT_EQ(Upper(Choice.GetSchema()), Upper(Db.User));
    EXPECT_TRUE(Choice.GetShowViews());
    ASSERT_EQ(Choice.GetItems().size(), 2u);
    EXPECT_EQ(Upper(Choice.GetItems()[0]), Prefix + "B");
    EXPECT_EQ(Upper(Choice.GetItems()[1]), Prefix + "V");
    auto& Table = dynamic_cast<TTableSourceOptions&>(Set.GetSourceOptions());
    EXPECT_EQ(Upper(Table.GetTableName()), Prefix + "B");
    EXPECT_EQ(Upper(Table.GetSchema()), Upper(Db.User));

    const std::string File = Dir.File("tables.uls");
    Session->SaveToFile(File);
    IniFile Ini(File);
    EXPECT_EQ(Upper(Ini.ReadString("Unload", "SourceSchema", "")), Upper(Db.User));
    EXPECT_EQ(Ini.ReadString("Unload", "ShowViews", ""), "1");
    // The items are joined by a bare comma, in the same order as in the session.
    EXPECT_EQ(Upper(Ini.ReadString("Unload", "SelectedItems", "")), Prefix + "B," + Prefix + "V");
}

TEST_F(SchemaPageTest, AnotherSchemaIsRelistedAndTheTreesSchemaIsTheDefault) {
    auto Session = NewSession();
    auto Page = NewPage(*Session, false);
    const int Other =
        Page->cbbSourceSchema->findText(QString::fromStdString(Db.User2), Qt::MatchFixedString);
    // With -1 the next line would clear the selection instead of choosing another schema.
    ASSERT_GE(Other, 0);
    Page->cbbSourceSchema->setCurrentIndex(Other);
    // The handler is called directly, so relisting does not depend on the box raising it for an
    // index set from code.
    Page->cbbSourceSchemaChange();
    EXPECT_TRUE(OwnRows(*Page).empty()) << "the other schema has none of these tables";
    for (int Row = 0; Row < Page->grdTableList->rowCount(); ++Row)
        EXPECT_EQ(GetCell(*Page->grdTableList, Row, 0), "1");

    // The schema chosen last in the schema tree is the default of a new page.
    TDBDictionary& Dictionary = *DBFactory->GetDictionary();
    // The dictionary belongs to the logon's factory and not to a page, so the value reaches pages
    // made later. It is cleared at the end of the test for that reason.
    Dictionary.SelectedSchema = Page->cbbSourceSchema->itemText(Other).toStdString();
    auto Second = NewPage(*Session, false);
    EXPECT_EQ(Second->cbbSourceSchema->currentIndex(), Other);
    EXPECT_TRUE(OwnRows(*Second).empty());
    Dictionary.SelectedSchema = "NO_SUCH_SCHEMA_" + Prefix;
    // The unknown schema is reported while the page is being entered, so the message has to be
    // expected before NewPage.
    Prompt->ExpectMessage("Source DB Schema: \"NO_SUCH_SCHEMA_" + Prefix + "\" not exists.");
    auto Third = NewPage(*Session, false);
    Dictionary.SelectedSchema.clear();
}

TEST_F(SchemaPageTest, ATaskFileReopensWithItsTicksAndIsSavedAsItWas) {
    const std::string Original = Dir.File("original.uls");
    // The items are stored as C, A, against the grid's order, and there is no SourceTable key.
    // Both differences are accounted for when the saved files are compared.
    testsupport::WriteFile(Original, "[Unload]\nConvertType=TableSetToSelectFile\n"
                                     "SourceType=TableSet\nDestType=Csv\nSourceStoreType=\n"
                                     "SourceSchema=" +
                                         Db.User + "\nShowViews=0\nSelectedItems=" + Prefix + "C," +
                                         Prefix + "A\nDestFile=" + Dir.File("out.csv") + "\n");
    auto Session = NewSession();
    Session->LoadFromFile(Original);
    const std::string First = Dir.File("first.uls");
    // Saved before any page has been opened. This file, and not the handwritten one, is the
    // baseline, so keys that saving itself adds do not count as changes made by the page.
    Session->SaveToFile(First);

    auto Page = NewPage(*Session, true);
    EXPECT_FALSE(Page->chkShowViews->isChecked());
    // The grid lists the schema's tables and ticks exactly the stored ones.
    EXPECT_EQ(OwnRows(*Page), (std::vector<std::string>{"A=1", "B=0", "C=1"}));
    for (int Row = 0; Row < Page->grdTableList->rowCount(); ++Row) {
        const std::string Name = Upper(GetCell(*Page->grdTableList, Row, 1));
        // Tables of the schema that the file does not name must be listed without a tick, unlike
        // on a new task, where every row starts ticked.
        if (Name.rfind(Prefix, 0) != 0) {
            EXPECT_EQ(GetCell(*Page->grdTableList, Row, 0), "0") << Name;
        }
    }
    Page->OnNext = [](TWizardDlg& Sender) { Sender.SavePage(); };
    Page->btnNext->click();
    const std::string Again = Dir.File("again.uls");
    Session->SaveToFile(Again);
    // Grid order: the stored order gives way to the schema's order.
    std::map<std::string, std::string> Before = uitest::IniKeys(First);
    std::map<std::string, std::string> After = uitest::IniKeys(Again);
    EXPECT_EQ(Upper(After["Unload/SelectedItems"]), Prefix + "A," + Prefix + "C");
    EXPECT_EQ(Upper(After["Unload/SourceTable"]), Prefix + "A") << "the first chosen table";
    // Only these two keys may differ: the items went from C,A to A,C, and the source table follows
    // the first item. With them removed from both maps, all other keys and values must agree.
    for (const char* Key : {"Unload/SelectedItems", "Unload/SourceTable"}) {
        Before.erase(Key);
        After.erase(Key);
    }
    EXPECT_EQ(After, Before);

    // Save, reopen, save: identical.
    auto Reopened = NewSession();
    Reopened->LoadFromFile(Again);
    auto Next = NewPage(*Reopened, true);
    EXPECT_EQ(OwnRows(*Next), (std::vector<std::string>{"A=1", "B=0", "C=1"}));
    Next->OnNext = [](TWizardDlg& Sender) { Sender.SavePage(); };
    Next->btnNext->click();
    const std::string Third = Dir.File("third.uls");
    Reopened->SaveToFile(Third);
    // The stored order already is the grid's order this time, so no key is exempt from the
    // comparison.
    EXPECT_EQ(uitest::IniKeys(Third), uitest::IniKeys(Again));

    // Views shown: the box survives the round trip too.
    Next->chkShowViews->click();
    // Showing the views ticks every row again, so the ticks have to be cleared after that click
    // and not before it.
    Next->btnSelectNone->click();
    SetTick(*Next, Prefix + "V", true);
    Next->btnNext->click();
    const std::string Views = Dir.File("views.uls");
    Reopened->SaveToFile(Views);
    // A fresh session, so the view box and the tick of V can only come from the file.
    auto WithViews = NewSession();
    WithViews->LoadFromFile(Views);
    auto Last = NewPage(*WithViews, true);
    EXPECT_TRUE(Last->chkShowViews->isChecked());
    EXPECT_EQ(OwnRows(*Last), (std::vector<std::string>{"A=0", "B=0", "C=0", "V=1"}));
    Last->OnNext = [](TWizardDlg& Sender) { Sender.SavePage(); };
    Last->btnNext->click();
    const std::string ViewsAgain = Dir.File("views-again.uls");
    WithViews->SaveToFile(ViewsAgain);
    EXPECT_EQ(uitest::IniKeys(ViewsAgain), uitest::IniKeys(Views));
    EXPECT_EQ(uitest::IniKeys(Views)["Unload/ShowViews"], "1");
}
