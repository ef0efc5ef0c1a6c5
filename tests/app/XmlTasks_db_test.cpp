// Guards the XML and HTML tasks end to end on the stand-in, run by the built KestrovaCmd: an
// "XML File To Table" session and "Table To File" sessions writing XML and HTML, each loaded and
// saved again by the session object factory (the saved file holds the same task) before it runs;
// the XML written is accepted by xmllint and loads back into the same rows.
#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "core/batch/UBatchOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "files/xml/UXmlDocCache.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using TRows = std::vector<std::vector<std::string>>;

class XmlTasksTest : public sessioncmd::SessionCmdTest {
protected:
    std::string LoadSession(const std::string& File, const std::string& Table,
                            const std::string& DataItem, const std::string& HiredField) {
        return "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               File + "\nDataItem=" + DataItem +
               "\nSublevel=1\nRecordOn=\nDestSchema=" + Db().User + "\nDestTable=" + Table +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|" +
               HiredField + "|SALARY#NUMBER(10,2)##|NOTE#VARCHAR2(100)##\nErrorsToAllow=10\n";
    }

    void CreateEmpTable(const std::string& Name, const std::string& HiredType = "DATE") {
        DropTable(Name);
        Exec("create table {" + Name + "} (ID NUMBER(10), NAME VARCHAR2(40), HIRED " + HiredType +
             ", SALARY NUMBER(10,2), NOTE VARCHAR2(100))");
    }
};

/// xmllint's verdict on the file; its messages in *Output.
bool XmllintAccepts(const std::string& File, std::string* Output) {
    int Code = -1;
    *Output = RunCommand("xmllint --noout " + ShellQuote(File) + " 2>&1", &Code);
    return Code == 0;
}

} // namespace

TEST_F(XmlTasksTest, XmlFileLoadsIntoATableAndTheRejectedRowIsCounted) {
    CreateEmpTable("EMP");
    // Child elements in the table's order; a comment and an attribute the map does not take; one
    // date that cannot be stored.
    WriteFile(Dir.File("staff.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<company><staff>\n"
              "  <emp><id>1</id><name>Zo\xC3\xAB &amp; Co</name><hired>2020-01-15</hired>"
              "<salary>1000.50</salary><note><![CDATA[a < b]]></note></emp>\n"
              "  <emp><id>2</id><name>Bob</name><hired>2021-02-28</hired><salary>2000</salary>"
              "<note>two\nlines</note></emp>\n"
              "  <emp><id>3</id><name>Carol</name><hired>2022-13-45</hired><salary>3000</salary>"
              "<note>bad date</note></emp>\n"
              "</staff></company>\n");
    const std::string Session =
        SaveAgain("xml.ldr", LoadSession(Dir.File("staff.xml"), Sql("{EMP}"),
                                         "<company>|<staff>|<emp>", "HIRED#DATE#yyyy-mm-dd#"));
    const std::string Saved = ReadFile(Session);
    EXPECT_NE(Saved.find("DataItem=<company>|<staff>|<emp>"), std::string::npos) << Saved;
    std::string Log;
    EXPECT_EQ(RunCmd(Session, &Log), ExitItemsFailed) << Log;
    EXPECT_NE(Log.find("Total Convert Records: 2"), std::string::npos) << Log;
    EXPECT_NE(Log.find(".  1 rows can not convert."), std::string::npos) << Log;
    EXPECT_EQ(Rows("select ID, NAME, to_char(HIRED, 'yyyy-mm-dd'), SALARY, NOTE from {EMP} order "
                   "by ID"),
              (TRows{{"1", "Zo\xC3\xAB & Co", "2020-01-15", "1000.5", "a < b"},
                     {"2", "Bob", "2021-02-28", "2000", "two\nlines"}}));
}

TEST_F(XmlTasksTest, TableUnloadsToXmlAndHtmlAndTheXmlLoadsBack) {
    CreateEmpTable("SRC", "VARCHAR2(40)");
    Exec("insert into {SRC} values (1, 'Łódź <&> \"q\"', '2020-01-15', 10.5, 'it''s' || chr(13) "
         "|| chr(10) || 'two')");
    Exec("insert into {SRC} values (2, '<b>bold</b>', null, -2, null)");
    struct Case {
        const char* Name;
        const char* Keys;
    };
    const Case Cases[] = {
        {"child elements, ISO-8859-2",
         "Encoding=ISO-8859-2 (Central European)\nRootName=Staff\nRecordName=Person\n"
         "FieldNodeType=Child Element\n"},
        {"attributes, UCS-2 LE",
         "Encoding=UCS-2LE (Unicode Little Endian)\nRootName=Staff\nRecordName=Person\n"
         "FieldNodeType=Attribute\n"},
    };
    const TRows Expected = {{"1", "Łódź <&> \"q\"", "2020-01-15", "10.5", "it's\r\ntwo"},
                            {"2", "<b>bold</b>", "<null>", "-2", "<null>"}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        TXmlDocCache::Clear();
        const std::string Out = Dir.File("out/src.xml");
        const std::string Session = SaveAgain(
            "xml.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Xml\n"
                       "SourceSchema=" +
                           Db().User + "\nSourceTable=" + Sql("{SRC}") + "\nDestFile=" + Out +
                           "\n" + Item.Keys);
        const std::string Saved = ReadFile(Session);
        EXPECT_NE(Saved.find("RootName=Staff"), std::string::npos) << Saved;
        std::string Log;
        ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
        std::string Lint;
        EXPECT_TRUE(XmllintAccepts(Out, &Lint)) << Lint << ReadFile(Out);

        CreateEmpTable("BACK", "VARCHAR2(40)");
        const std::string Back =
            SaveAgain("back.ldr",
                      LoadSession(Out, Sql("{BACK}"), "<Staff>|<Person>", "HIRED#VARCHAR2(40)##"));
        ASSERT_EQ(RunCmd(Back, &Log), ExitSucceeded) << Log;
        EXPECT_EQ(Rows("select ID, NAME, HIRED, SALARY, NOTE from {BACK} order by ID"), Expected)
            << ReadFile(Out);
    }

    const std::string Page = Dir.File("out/src.html");
    const std::string Session =
        SaveAgain("html.uld", "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                              "DestType=Html\nSourceSchema=" +
                                  Db().User + "\nSourceTable=" + Sql("{SRC}") +
                                  "\nDestFile=" + Page + "\nEncoding=utf8\n");
    std::string Log;
    ASSERT_EQ(RunCmd(Session, &Log), ExitSucceeded) << Log;
    const std::string Html = ReadFile(Page);
    EXPECT_NE(Html.find("<td>&lt;b&gt;bold&lt;/b&gt;</td>"), std::string::npos) << Html;
    EXPECT_NE(Html.find("<td>Łódź &lt;&amp;&gt; &quot;q&quot;</td>"), std::string::npos) << Html;
    EXPECT_EQ(Html.find("<b>"), std::string::npos) << Html;
}
