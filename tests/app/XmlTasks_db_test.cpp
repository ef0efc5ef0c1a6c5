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
#include <tuple>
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

// A data item the file lacks would read nothing; the run is refused before the table is touched,
// naming the file, the section and the key, with a huge path cut in the message.
TEST_F(XmlTasksTest, ADataItemTheFileLacksIsRefusedBeforeAnyChangeNamingTheKey) {
    CreateEmpTable("EMP");
    Exec("insert into {EMP} (ID, NAME) values (9, 'kept')");
    WriteFile(Dir.File("staff.xml"),
              "<?xml version=\"1.0\"?>\n<company><staff><emp><id>1</id><name>Ann</name>"
              "</emp></staff></company>\n");
    // Elements on the way to the records that the file does not hold.
    for (const std::string& DataItem :
         {std::string("<company>|<people>|<emp>"),
          "<company>|<" + std::string(size_t{1} << 20, 'Q') + ">|<emp>"}) {
        SCOPED_TRACE(DataItem.substr(0, 40));
        const std::string Session = Dir.File("lacks.ldr");
        WriteFile(Session, LoadSession(Dir.File("staff.xml"), Sql("{EMP}"), DataItem,
                                       "HIRED#DATE#yyyy-mm-dd#"));
        AddLogonSections(Session);
        std::string Log;
        EXPECT_EQ(RunCmd(Session, &Log), ExitRunFailed) << Log.substr(0, 4000);
        EXPECT_NE(Log.find("session file " + Session + ", section [Load]: DataItem "),
                  std::string::npos)
            << Log.substr(0, 4000);
        EXPECT_LT(Log.size(), size_t{8000}) << "the path is written whole";
        EXPECT_EQ(Rows("select ID, NAME from {EMP}"), (TRows{{"9", "kept"}}));
    }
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

namespace {

/// A column name of the XML names table: whether it is an XML name at all, and whether it begins
/// with "xml" (reserved).
struct TXmlNameCase {
    const char* Label;
    const char* Name;
    bool Valid;
    bool Reserved;
};

const std::vector<TXmlNameCase>& XmlNameCases() {
    static const std::vector<TXmlNameCase> Cases = {
        {"xmlns", "xmlns", true, true},
        {"XMLNS", "XMLNS", true, true},
        {"XmlData", "XmlData", true, true},
        {"xml_dash", "xml-note", true, true},
        {"xml", "xml", true, true},
        {"blank", "my name", false, false},
        {"colon", "a:b", false, false},
        {"digit_first", "1st", false, false},
        {"underscore_xml", "_xml", true, false},
        {"xml_last", "NAMExml", true, false},
    };
    return Cases;
}

void PrintTo(const TXmlNameCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class XmlNamesTest : public XmlTasksTest, public testing::WithParamInterface<TXmlNameCase> {
protected:
    /// Unloads table XN1 (and XN2 when Similar) into Out with NAME renamed Name; the exit status
    /// and the log.
    int Unload(const std::string& Name, const std::string& Mode, bool Similar, std::string* Log,
               const std::string& Extra = "") {
        const std::string Source =
            Similar
                ? "ConvertType=TableSetToSelectFile\nSourceType=TableSet\nSelectedItems=" +
                      Sql("{XN1}") + "," + Sql("{XN2}") + "\n"
                : "ConvertType=TableToSelectFile\nSourceType=Table\nSourceTable=" + Sql("{XN1}") +
                      "\n";
        WriteFile(Session, "[Unload]\n" + Source + "DestType=Xml\nSourceSchema=" + Db().User +
                               "\nDestFile=" + Out + "\nEncoding=utf8\nFieldNodeType=" + Mode +
                               "\nColumns=1|2\nSelectedColumnNames=ID|NAME\nFields=ID###|" + Name +
                               "###\n" + Extra);
        AddLogonSections(Session);
        std::filesystem::remove(Out);
        std::filesystem::remove(Session + ".log");
        return RunCmd(Session, Log);
    }

    void SetUp() override {
        XmlTasksTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateEmpTable("XN1", "VARCHAR2(40)");
        CreateEmpTable("XN2", "VARCHAR2(40)");
        Exec("insert into {XN1} values (1, 'one', null, 1, 'x')");
        Exec("insert into {XN2} values (2, 'two', null, 2, 'y')");
        Session = Dir.File("names.uld");
        Out = Dir.File("names.xml");
    }

    std::string Session;
    std::string Out;
};

/// The rows python's ElementTree reads from the file (and lxml, where installed, reads the same),
/// as JSON: per record, its children's tags and texts, then its attributes.
std::string PeerRows(const std::string& File, testsupport::TempDir& Dir) {
    const std::string Peer = Dir.File("peer.py");
    WriteFile(Peer, "import sys, json, xml.etree.ElementTree as ET\n"
                    "def rows_of(root):\n"
                    "    return [[(c.tag, c.text or '') for c in r] + list(r.attrib.items()) "
                    "for r in root]\n"
                    "rows = rows_of(ET.parse(sys.argv[1]).getroot())\n"
                    "try:\n"
                    "    import lxml.etree as L\n"
                    "    assert rows == rows_of(L.parse(sys.argv[1]).getroot())\n"
                    "except ImportError:\n"
                    "    pass\n"
                    "print(json.dumps(rows))\n");
    int Code = -1;
    const std::string Read =
        RunCommand("python3 " + ShellQuote(Peer) + " " + ShellQuote(File) + " 2>&1", &Code);
    return Code == 0 ? Read : "<python failed> " + Read;
}

} // namespace

// Issue: a column renamed "xmlns" in Attribute mode passed the name check, and every value became
// a namespace declaration (ElementTree lost the field). A name XML keeps for itself ("xml" in any
// letter case first) is refused as an attribute, a name that is no XML name in both modes, before
// the run and before any file is written (exit 1, naming the session file, the key and the
// column); as an element a reserved name is written and every reader reads it back.
TEST_P(XmlNamesTest, RefusedBeforeTheRunOrReadBack) {
    const TXmlNameCase& Case = GetParam();
    for (const char* Mode : {"Attribute", "Child Element"}) {
        SCOPED_TRACE(Mode);
        const bool AsAttribute = std::string(Mode) == "Attribute";
        const bool Refused = !Case.Valid || (AsAttribute && Case.Reserved);
        std::string Log;
        const int Exit = Unload(Case.Name, Mode, /*Similar=*/false, &Log);
        if (Refused) {
            EXPECT_EQ(Exit, ExitRunFailed) << Log;
            const std::string Said =
                "Invalid setting in session file " + Session +
                ", section [Unload]: Fields: the column name \"" + Case.Name + "\" " +
                (Case.Valid ? "cannot name an attribute: XML keeps names beginning with \"xml\" "
                              "for itself"
                            : "is not a valid XML name; the XML file " + Out + " is not written");
            EXPECT_NE(Log.find(Said), std::string::npos) << Log;
            EXPECT_FALSE(std::filesystem::exists(Out));
            continue;
        }
        ASSERT_EQ(Exit, ExitSucceeded) << Log;
        std::string Lint;
        EXPECT_TRUE(XmllintAccepts(Out, &Lint)) << Lint;
        EXPECT_EQ(PeerRows(Out, Dir),
                  "[[[\"ID\", \"1\"], [\"" + std::string(Case.Name) + "\", \"one\"]]]\n")
            << ReadFile(Out);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, XmlNamesTest, testing::ValuesIn(XmlNameCases()),
                         [](const testing::TestParamInfo<TXmlNameCase>& Info) {
                             return std::string(Info.param.Label);
                         });

// The same refusal for similar tables into one file, and for root and record names: one that is
// no XML name is refused; one beginning with "xml" names an element and is written.
TEST_F(XmlNamesTest, SimilarTablesAndRootAndRecordNames) {
    for (const auto& [Name, Mode] :
         {std::pair{"xmlns", "Attribute"}, std::pair{"my name", "Child Element"}}) {
        SCOPED_TRACE(std::string(Name) + ", similar tables");
        std::string Log;
        EXPECT_EQ(Unload(Name, Mode, /*Similar=*/true, &Log), ExitRunFailed) << Log;
        EXPECT_NE(Log.find("Invalid setting in session file " + Session +
                           ", section [Unload]: Fields: the column name \"" + Name + "\""),
                  std::string::npos)
            << Log;
        EXPECT_FALSE(std::filesystem::exists(Out));
    }
    for (const auto& [Key, Name, Refused] :
         {std::tuple{"RootName", "all rows", true}, std::tuple{"RecordName", "1row", true},
          std::tuple{"RecordName", "xmlRow", false}, std::tuple{"RootName", "XMLROWS", false}}) {
        SCOPED_TRACE(std::string(Key) + "=" + Name);
        std::string Log;
        const int Exit = Unload("NAME", "Attribute", /*Similar=*/false, &Log,
                                std::string(Key) + "=" + Name + "\n");
        if (Refused) {
            EXPECT_EQ(Exit, ExitRunFailed) << Log;
            EXPECT_NE(Log.find("Invalid setting in session file " + Session +
                               ", section [Unload]: " + Key + "=" + Name +
                               " is not a valid XML name; the XML file " + Out + " is not written"),
                      std::string::npos)
                << Log;
            EXPECT_FALSE(std::filesystem::exists(Out));
            continue;
        }
        EXPECT_EQ(Exit, ExitSucceeded) << Log;
        std::string Lint;
        EXPECT_TRUE(XmllintAccepts(Out, &Lint)) << Lint;
        EXPECT_NE(ReadFile(Out).find(std::string("<") + Name), std::string::npos) << ReadFile(Out);
    }
}
