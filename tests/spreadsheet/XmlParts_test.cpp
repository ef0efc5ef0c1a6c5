// Guards the helpers the XLSX reader and writer share: escaping and cleaning text for XML (checked
// against xmllint where it is installed), values out of parsed trees with their whitespace, one zip
// entry into a stream, work streams and the hash-algorithm names.
#include "spreadsheet/xlsx/XmlParts.h"

#include "platform/base/StopRequest.h"
#include "platform/zip/ZipError.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

using testsupport::HaveProgram;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(EscapeXMLText, ReplacesMarkupAndKeepsEscapedEntities) {
    struct Case {
        std::string In;
        bool LineBreaks;
        std::string Out;
    };
    const Case Cases[] = {
        {"a<b & c", false, "a&lt;b &amp; c"},
        {"&amp;x", false, "&amp;x"},
        {"&lt;&gt;&quot;&apos;&#37;", false, "&lt;&gt;&quot;&apos;&#37;"},
        {"&#10;", false, "&amp;#10;"},
        {"50%", false, "50&#37;"},
        {"say \"it's\" > 2", false, "say &quot;it&apos;s&quot; &gt; 2"},
        {"a\r\nb", true, "a&#13;&#10;b"},
        {"a\r\nb", false, "a\r\nb"},
        {"\xC3\xA4\xE2\x82\xAC<", false, "\xC3\xA4\xE2\x82\xAC&lt;"},
        {"&", false, "&amp;"},
        {"&am", false, "&amp;am"},
        {"", false, ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(EscapeXMLText(C.In, C.LineBreaks), C.Out) << C.In;
}

TEST(CheckValidXMLText, ReplacesControlBytesAndEscapes) {
    std::string T = std::string("a\x07") + "b";
    EXPECT_FALSE(CheckValidXMLText(T, false));
    EXPECT_EQ(T, "a\xE2\x8E\x95"
                 "b");

    T = "\t\n\r";
    EXPECT_TRUE(CheckValidXMLText(T, false));
    EXPECT_EQ(T, "\t\n\r");

    // Several bad bytes, first and last included, then escaping with line breaks.
    T = std::string("\x01x<\x1F\n", 5);
    EXPECT_FALSE(CheckValidXMLText(T, true, true));
    EXPECT_EQ(T, "\xE2\x8E\x95x&lt;\xE2\x8E\x95&#10;");

    T = std::string("\0", 1);
    EXPECT_FALSE(CheckValidXMLText(T, true));
    EXPECT_EQ(T, "\xE2\x8E\x95");
}

TEST(CheckValidXMLText, CleanedTextIsWellFormedForXmllint) {
    if (!HaveProgram("xmllint"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("xmllint is not installed");
    std::string Text;
    for (int B = 1; B < 128; ++B)
        Text += static_cast<char>(B);
    Text += "&amp; &#10; \xC3\xA9";
    CheckValidXMLText(Text, true, true);
    TempDir Dir;
    const std::string File = Dir.File("t.xml");
    WriteFile(File,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"" + Text + "\">" + Text + "</r>");
    int Exit = -1;
    const std::string Out = RunCommand("xmllint --noout '" + File + "' 2>&1", &Exit);
    EXPECT_EQ(Exit, 0) << Out;
}

TEST(ReadXMLToDOM, KeepsWhitespaceTextCommentsAndPrefixes) {
    MemoryStream S("<?xml version=\"1.0\"?>\n<sst xmlns:r=\"urn:r\"><si><t>  x </t></si>"
                   "<si><t/></si><si><!--c--><t>y</t></si><e r:id=\"rId3\" id2=\"a\"/>"
                   "<t>&lt;&#65;&amp;</t><u>a<!--c-->b</u><w><![CDATA[z]]></w></sst>");
    S.SetPosition(22); // parsing starts at the stream's position
    auto Doc = ReadXMLStreamToDOM(S, "xl/sharedStrings.xml");
    TXMLNode Root = Doc->document_element();
    ASSERT_STREQ(Root.name(), "sst");
    TXMLNode Si = Root.first_child();
    EXPECT_EQ(GetNodeTextValue(Si.first_child()), "  x ");
    Si = Si.next_sibling();
    EXPECT_EQ(GetNodeTextValue(Si.first_child()), "");
    Si = Si.next_sibling();
    EXPECT_EQ(GetNodeTextValue(Si), ""); // first child is a comment
    TXMLNode E = Si.next_sibling();
    EXPECT_EQ(GetNodeAttributeValue(E, "r:id"), "rId3");
    EXPECT_EQ(GetNodeAttributeValue(E, "id"), "");
    EXPECT_EQ(GetNodeAttributeValue(E, "id2"), "a");
    EXPECT_EQ(GetNodeAttributeValue(TXMLNode(), "id"), "");
    EXPECT_EQ(GetNodeTextValue(E.next_sibling()), "<A&");
    EXPECT_EQ(GetNodeTextValue(E.next_sibling().next_sibling()), "a");
    EXPECT_EQ(GetNodeTextValue(Root.child("w")), "");

    // Whitespace-only text between elements is a node of its own.
    auto Ws = ReadXMLBytesToDOM("<a> <b/></a>");
    EXPECT_EQ(Ws->document_element().first_child().type(), pugi::node_pcdata);
}

TEST(ReadXMLToDOM, RefusesMalformedXmlNamingThePart) {
    for (const char* Bad : {"<a><b></a>", "", "<a x=1/>", "<a>"}) {
        MemoryStream S(Bad);
        try {
            ReadXMLStreamToDOM(S, "xl/workbook.xml");
            ADD_FAILURE() << "parsed: " << Bad;
        } catch (const EXMLReadError& E) {
            EXPECT_NE(std::string(E.what()).find("xl/workbook.xml"), std::string::npos) << E.what();
        }
    }
}

TEST(ReadXMLToDOM, DoesNotExpandDeclaredEntities) {
    const std::string Bomb = "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;\">]>"
                             "<a>&y;</a>";
    try {
        auto Doc = ReadXMLBytesToDOM(Bomb);
        EXPECT_EQ(std::string(Doc->document_element().text().get()).find("xxx"), std::string::npos);
    } catch (const EXMLReadError&) {
        // refusing the document is as good
    }
}

/// Issue: a workbook part read whole just under its bound parsed in one go, deaf to a stop. Now
/// a stop asked for before the parse's next page of nodes ends the parse there (the stop as its
/// signal handler sets it; a run's SIGTERM is tried in HostileShapes_db_slow_test).
TEST(ReadXMLToDOM, AStopAskedForEndsTheParseOfAPartReadWhole) {
    std::string Part = "<styleSheet><cellXfs>";
    for (int Index = 0; Index < 20000; ++Index)
        Part += "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/>";
    Part += "</cellXfs></styleSheet>";
    EXPECT_EQ(ReadXMLBytesToDOM(Part, "xl/styles.xml")->first_child().first_child().name(),
              std::string("cellXfs"));
    ProcessStopSignal().store(SIGTERM);
    EXPECT_THROW(ReadXMLBytesToDOM(Part, "xl/styles.xml"), EStopRequested);
    ProcessStopSignal().store(0);
    // A document made while no part was parsed is not refused by a stop.
    ProcessStopSignal().store(SIGTERM);
    pugi::xml_document Other;
    EXPECT_TRUE(Other.load_string(Part.c_str()));
    ProcessStopSignal().store(0);
}

std::string XmlPartsPackage() {
    ZipWriter W;
    W.AddEntry("[Content_Types].xml", "<Types/>");
    W.AddEntry("xl/workbook.xml", "<workbook>" + std::string(5000, 'w') + "</workbook>");
    return W.Finish();
}

TEST(UnzipEntryToStream, ExtractsOneEntryAtTheDestinationsPosition) {
    MemoryStream Zip(XmlPartsPackage());
    MemoryStream Out;
    EXPECT_FALSE(UnzipEntryToStream(Zip, "xl/styles.xml", Out));
    EXPECT_EQ(Out.Size(), 0);
    EXPECT_TRUE(UnzipEntryToStream(Zip, "xl/workbook.xml", Out));
    EXPECT_EQ(Out.Position(), 0);
    EXPECT_EQ(Out.Bytes(), "<workbook>" + std::string(5000, 'w') + "</workbook>");
    EXPECT_FALSE(UnzipEntryToStream(Zip, "XL/workbook.xml", Out)); // names are exact

    // Written at the position, which is restored afterwards.
    MemoryStream Pre("abc");
    Pre.SetPosition(3);
    EXPECT_TRUE(UnzipEntryToStream(Zip, "[Content_Types].xml", Pre));
    EXPECT_EQ(Pre.Position(), 3);
    EXPECT_EQ(Pre.Bytes(), "abc<Types/>");

    // Any stream kind holds the archive.
    TempDir Dir;
    WriteFile(Dir.File("p.zip"), XmlPartsPackage());
    TsFileReadStream F(Dir.File("p.zip"));
    MemoryStream Out2;
    TStreamUnzipper U(F);
    EXPECT_TRUE(U.UnzipFile("[Content_Types].xml", Out2));
    EXPECT_EQ(Out2.Bytes(), "<Types/>");
}

TEST(UnzipEntryToStream, DamagedArchivesThrow) {
    const std::string Good = XmlPartsPackage();
    MemoryStream Out;
    MemoryStream Truncated(Good.substr(0, Good.size() / 2));
    EXPECT_THROW(UnzipEntryToStream(Truncated, "xl/workbook.xml", Out), EZipError);
    MemoryStream NotZip("just text");
    EXPECT_THROW(UnzipEntryToStream(NotZip, "xl/workbook.xml", Out), EZipError);
    // A flipped byte inside the deflated data of the workbook part: CRC or inflate error.
    std::string Bad = Good;
    const size_t At = Bad.find("xl/workbook.xml") + 20;
    Bad[At] = static_cast<char>(Bad[At] ^ 0x55);
    MemoryStream Damaged(Bad);
    EXPECT_THROW(UnzipEntryToStream(Damaged, "xl/workbook.xml", Out), EZipError);
    EXPECT_EQ(Out.Position(), 0);
}

TEST(CreateTempStream, MemoryByDefaultAndDeletedFilesUnderTheFileOptions) {
    TsWorkbook Book;
    auto S = CreateTempStream(&Book, "xlsx");
    EXPECT_NE(dynamic_cast<MemoryStream*>(S.get()), nullptr);
    DestroyTempStream(S);
    EXPECT_EQ(S, nullptr);

    for (TsWorkbookOption Option : {boFileStream, boBufferStream}) {
        Book.Options = TsWorkbookOptions{Option};
        auto F = CreateTempStream(&Book, "kxtest");
        EXPECT_EQ(dynamic_cast<MemoryStream*>(F.get()), nullptr);
        F->WriteBuffer("hello world");
        F->SetPosition(6);
        char Buf[5];
        F->ReadBuffer(Buf, 5);
        EXPECT_EQ(std::string(Buf, 5), "world");
        EXPECT_EQ(F->Size(), 11);
        // The file has no name in the folder even while it is used: a killed run leaves none.
        int Count = 0;
        for (const auto& E :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            Count += E.path().filename().string().rfind("kxtest", 0) == 0;
        EXPECT_EQ(Count, 0);
        DestroyTempStream(F);
        Count = 0;
        for (const auto& E :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            Count += E.path().filename().string().rfind("kxtest", 0) == 0;
        EXPECT_EQ(Count, 0);
    }
}

TEST(HashAlgorithmNames, NamesAndIdentifiers) {
    EXPECT_EQ(HashAlgorithmFromName("SHA-512"), haSHA512);
    EXPECT_EQ(HashAlgorithmFromName("http://www.w3.org/2000/09/xmldsig#sha256"), haSHA256);
    EXPECT_EQ(HashAlgorithmFromName("http://www.w3.org/2000/09/xmldsig#sha1"), haSHA1);
    EXPECT_EQ(HashAlgorithmFromName("sha-256"), haUnknown);
    EXPECT_EQ(HashAlgorithmFromName("EXCEL"), haUnknown);
    EXPECT_EQ(HashAlgorithmFromName(""), haUnknown);
    EXPECT_EQ(HashAlgorithmFromName(std::string(255, 'x') + "sha1"), haUnknown);
    EXPECT_EQ(HashAlgorithmToName(haSHA256, 1), "http://www.w3.org/2000/09/xmldsig#sha256");
    EXPECT_EQ(HashAlgorithmToName(haSHA384, 1), "");
    EXPECT_EQ(HashAlgorithmToName(haExcel, 0), "EXCEL");
    EXPECT_EQ(HashAlgorithmToName(haUnknown, 0), "");
    EXPECT_EQ(HashAlgorithmToName(haSHA1, 2), "");
    EXPECT_EQ(HashAlgorithmToName(static_cast<TsHashAlgorithm>(12), 0), "");
    // Every name reads back as its algorithm, except the legacy hash.
    for (int A = haMD2; A <= haWHIRLPOOL; ++A)
        EXPECT_EQ(HashAlgorithmFromName(HashAlgorithmToName(static_cast<TsHashAlgorithm>(A))), A);
}

} // namespace
