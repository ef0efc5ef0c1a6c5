// Guards the "Map Items" page of Tables To Files offscreen: a new task converts every table of the
// set; a task opened from a file keeps the tables it had, matched without regard to letter case,
// and stores whether it still converts them all; a map that selects none of the set stops Next.
#include "ui/pages/task/UItemMapDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/wizard/UFieldsMapper.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UItemMapItem.h"
#include "core/options/sets/UItemMapSourceColumnOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/UNToNItemMapOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/UFilesRegistration.h"
#include "tests/ui/UiTestSupport.h"

#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The fixture has the factory build a session and its page, then compares two views of the same
// choice: the rows of the page's grid and the pairs kept in the session's item map. Make comes
// first in a test, because it fills the Session and Page that the helpers read. The test then
// loads the page, checks Shown and Included against the set, presses Next and checks Stored. Names
// are compared as ordered lists, so a changed row order fails as well.
class ItemMapDlgTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
        RegisterWizardPageMakers(Factory);
    }

    /// A Tables To Files session over the tables and its item-map page (made by the factory).
    void Make(const std::string& DestType, const Names& TablesOfSet) {
        auto Options = std::make_unique<TConvertTypeOptions>();
        Options->ConvertType = "TableSetToSelectFileSet";
        Options->SourceType = "TableSet";
        Options->DestType = DestType;
        // The session gets its own copy because Options is still needed to make the page below.
        Session = Factory.NewSession(TConvertTypeOptions::CreateCopy(*Options));
        // A reference cast throws std::bad_cast when the session holds another kind of options, so
        // a wrong set ends the test here.
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
        dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions()).SetSelectedItems(TablesOfSet);
        std::unique_ptr<TUIPart> Part = Factory.NewItemMapDlg(*Options);
        Page.reset(dynamic_cast<TItemMapDlg*>(Part.release()));
        // ASSERT_NE leaves the function without a value, so Make has to stay void.
        ASSERT_NE(Page, nullptr);
        Page->Session = Session.get();
    }
    TNToNItemMapOptions& Map() const {
        return dynamic_cast<TNToNItemMapOptions&>(Session->GetItemMapOptions());
    }
    Names Shown() const {
        Names Found;
        for (int Row = 0; Row < Page->grdItems->rowCount(); ++Row)
            Found.push_back(GetCell(*Page->grdItems, Row, TItemMapDlg::colSource));
        return Found;
    }
    // A row counts as included when its include cell holds the text "1"; the cell can be read even
    // while its column is hidden.
    Names Included() const {
        Names Found;
        for (int Row = 0; Row < Page->grdItems->rowCount(); ++Row)
            if (GetCell(*Page->grdItems, Row, TItemMapDlg::colInclude) == "1")
                Found.push_back(GetCell(*Page->grdItems, Row, TItemMapDlg::colSource));
        return Found;
    }
    // Reads the session's map rather than the grid, so before Next it gives what the map held
    // already. EXPECT_TRUE is used because an ASSERT cannot leave a function that returns a value.
    Names Stored() const {
        Names Found;
        for (const auto& Pair : Map().Items) {
            EXPECT_TRUE(Pair->Selected);
            Found.push_back(Pair->SourceName);
        }
        return Found;
    }

    TKestrovaSessionObjectFactory Factory;
    std::unique_ptr<TConvertSession> Session;
    // Members are destroyed in reverse order, so at the end of a test the page goes before the
    // session it points to.
    std::unique_ptr<TItemMapDlg> Page;
};

} // namespace

TEST_F(ItemMapDlgTest, ANewTaskConvertsEveryTableOfTheSet) {
    const Names Five = {"EMP", "DEPT", "BONUS", "SALGRADE", "ORDERS"};
    for (const char* DestType : {"CsvSet", "ExcelSet", "SqlSet"}) {
        SCOPED_TRACE(DestType);
        Make(DestType, Five);
        Page->LoadPage();
        EXPECT_TRUE(Page->IsFileMode());
        EXPECT_EQ(Shown(), Five);
        EXPECT_EQ(Included(), Five);
        for (const int Column :
             {TItemMapDlg::colInclude, TItemMapDlg::colDest, TItemMapDlg::colFields,
              TItemMapDlg::colResult, TItemMapDlg::colRows})
            EXPECT_TRUE(Page->grdItems->isColumnHidden(Column)) << Column;
        EXPECT_FALSE(Page->grdItems->isColumnHidden(TItemMapDlg::colSource));
        EXPECT_TRUE(Page->pnlWorkBottom->isHidden());
        // Set to the opposite first, so that the true expected below can only come from Next.
        Map().GetSourceColumnOptions().IncludeAllSourceItems = false;
        Page->btnNextClick();
        EXPECT_EQ(Stored(), Five);
        EXPECT_TRUE(Map().GetSourceColumnOptions().IncludeAllSourceItems);
    }
}

TEST_F(ItemMapDlgTest, AReopenedTaskKeepsItsTablesMatchedWithoutLetterCase) {
    Make("JsonSet", {"EMP", "DEPT", "BONUS", "SALGRADE", "ORDERS"});
    // As loading a task over two tables leaves the map; the source page then chose five.
    Map().GetSourceColumnOptions().SetItems({"dept", "Orders"});
    Page->FromSession = true;
    Page->LoadPage();
    EXPECT_EQ(Shown(), (Names{"EMP", "DEPT", "BONUS", "SALGRADE", "ORDERS"}));
    // Two of the five rows match: "dept" finds DEPT and "Orders" finds ORDERS. The names appear in
    // the set's spelling, and Next stores them that way too.
    EXPECT_EQ(Included(), (Names{"DEPT", "ORDERS"}));
    Page->btnNextClick();
    EXPECT_EQ(Stored(), (Names{"DEPT", "ORDERS"}));
    EXPECT_FALSE(Map().GetSourceColumnOptions().IncludeAllSourceItems);
}

TEST_F(ItemMapDlgTest, AMapThatSelectsNoneOfTheSetStopsNext) {
    Make("XmlSet", {"EMP", "DEPT"});
    Map().GetSourceColumnOptions().SetItems({"GONE"});
    Page->FromSession = true;
    Page->LoadPage();
    EXPECT_TRUE(Included().empty());
    // The answer must be scripted before Next is pressed, since the message comes up during that
    // call.
    Prompt->ExpectMessage("please select map items");
    Page->btnNextClick();
    EXPECT_EQ(Stored(), (Names{"GONE"})) << "nothing is stored";
}
