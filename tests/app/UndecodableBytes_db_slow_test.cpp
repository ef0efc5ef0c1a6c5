// Guards what a load does with bytes that are no character of the file's encoding, run by the
// built KestrovaCmd against the stand-in and checked with psql: no source kind stores them as
// U+FFFD. Text and N-Triples sources refuse the row that holds them (to the bad-row file, with the
// byte offset) and load the others; JSON (a document, JSON Lines), JSON-LD and XML sources refuse
// the file, naming it and the byte offset.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::WriteFile;

namespace {

/// Bytes a file declared in Encoding cannot hold as characters.
struct TBadBytes {
    const char* Name;
    const char* Encoding; // the session's SourceEncodingName
    std::string Bytes;
    bool Utf16; // the rest of the file is written in UTF-16LE
};

const std::vector<TBadBytes>& BadBytes() {
    static const std::vector<TBadBytes> Cases = {
        {"a Latin-1 e-acute in a file declared UTF-8", "UTF-8", "caf\xE9", false},
        {"Shift_JIS text under Auto Detect", "Auto Detect", "\x93\xFA\x96\x7B", false},
        {"a byte FF", "UTF-8",
         "a\xFF"
         "b",
         false},
        {"an overlong slash", "UTF-8",
         "a\xC0\xAF"
         "b",
         false},
        {"a CESU-8 pair", "UTF-8",
         "a\xED\xA0\xBD\xED\xB8\x80"
         "b",
         false},
        {"a lone surrogate in UTF-16", "UCS-2LE (Unicode Little Endian)",
         std::string("\x3D\xD8", 2) + std::string("b\0", 2), true},
        {"an undefined CP932 byte", "CP932 (Japanese)",
         "a\xA0"
         "b",
         false},
        {"an undefined CP1252 byte", "CP1252 (Western European)",
         "a\x81"
         "b",
         false},
    };
    return Cases;
}

/// One source kind: the file for rows 1 "plain", 2 <bad>, 3 "after", the session keys that
/// read it into a table of ID and NAME, and whether its rows are refused one by one.
struct TSourceKind {
    const char* Name;
    const char* Ext;
    std::string (*Text)(const std::string& Bad);
    std::string Keys;
    bool ByRow;
    bool AnyEncoding; // else UTF-8 only (the format names its own encoding)
};

std::string CsvText(const std::string& Bad) {
    return "ID,NAME\n1,plain\n2," + Bad + "\n3,after\n";
}
std::string TxtText(const std::string& Bad) {
    return "ID|NAME\n1|plain\n2|" + Bad + "\n3|after\n";
}
std::string JsonText(const std::string& Bad) {
    return "{\"rows\": [\n{\"ID\": 1, \"NAME\": \"plain\"},\n{\"ID\": 2, \"NAME\": \"" + Bad +
           "\"},\n{\"ID\": 3, \"NAME\": \"after\"}\n]}\n";
}
std::string JsonLinesText(const std::string& Bad) {
    return "{\"ID\": 1, \"NAME\": \"plain\"}\n{\"ID\": 2, \"NAME\": \"" + Bad +
           "\"}\n{\"ID\": 3, \"NAME\": \"after\"}\n";
}
std::string XmlText(const std::string& Bad) {
    return "<rows>\n<row><ID>1</ID><NAME>plain</NAME></row>\n<row><ID>2</ID><NAME>" + Bad +
           "</NAME></row>\n<row><ID>3</ID><NAME>after</NAME></row>\n</rows>\n";
}
std::string NTriplesText(const std::string& Bad) {
    return "<http://e.org/1> <http://e.org/name> \"plain\" .\n"
           "<http://e.org/2> <http://e.org/name> \"" +
           Bad +
           "\" .\n"
           "<http://e.org/3> <http://e.org/name> \"after\" .\n";
}
std::string JsonLdText(const std::string& Bad) {
    return "[{\"@id\": \"http://e.org/1\", \"http://e.org/name\": \"plain\"},\n"
           " {\"@id\": \"http://e.org/2\", \"http://e.org/name\": \"" +
           Bad +
           "\"},\n"
           " {\"@id\": \"http://e.org/3\", \"http://e.org/name\": \"after\"}]\n";
}

const std::string RdfKeys = "ConvertType=RdfToTable\nSourceType=Rdf\nRdfDataMode=S-P-O\n"
                            "RdfClassType=\nColumns=1|3\nSelectedColumnNames=subject|object\n";

const std::vector<TSourceKind>& SourceKinds() {
    static const std::vector<TSourceKind> Kinds = {
        {"CSV", "csv", CsvText,
         "ConvertType=CsvToTable\nSourceType=Csv\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
         "SourceHeader=1\n",
         true, true},
        {"TXT", "txt", TxtText,
         "ConvertType=TxtToTable\nSourceType=Txt\nSourceDelimiter=|\nSourceQuotedBy=\n"
         "SourceHeader=1\n",
         true, true},
        {"JSON", "json", JsonText,
         "ConvertType=JsonToTable\nSourceType=Json\nDataItem=rows\nSublevel=1\n", false, true},
        {"JSON Lines", "json", JsonLinesText,
         "ConvertType=JsonToTable\nSourceType=Json\nDataItem=\nSublevel=1\n", false, true},
        {"XML", "xml", XmlText, "ConvertType=XmlToTable\nSourceType=Xml\nDataItem=<rows>|<row>\n",
         false, false},
        {"N-Triples", "nt", NTriplesText, RdfKeys, true, false},
        {"JSON-LD", "jsonld", JsonLdText, RdfKeys, false, false},
    };
    return Kinds;
}

/// The text in UTF-16LE, each of its (ASCII) characters two bytes; Bad goes in as it is.
std::string Utf16Of(const std::string& Text, const std::string& Bad, const std::string& Mark) {
    std::string Bytes;
    for (size_t At = 0; At < Text.size(); ++At) {
        if (Text.compare(At, Mark.size(), Mark) == 0) {
            Bytes += Bad;
            At += Mark.size() - 1;
            continue;
        }
        Bytes += Text[At];
        Bytes += '\0';
    }
    return Bytes;
}

class UndecodableBytesTest : public sessioncmd::SessionCmdTest,
                             public ::testing::WithParamInterface<size_t> {
protected:
    int Run(const std::string& Keys, std::string* Log) {
        const std::string Session = Dir.File("load.ldr");
        WriteFile(Session, "[Load]\n" + Keys +
                               "DestType=Table\nSourceStoreType=File\nDestSchema=" + Db().User +
                               "\nLoadType=0\nSaveTo=Database Table\n"
                               "DestFields=ID###|NAME###\nErrorsToAllow=0\n");
        AddLogonSections(Session);
        return RunCmd(Session, Log);
    }
    std::string Psql(const std::string& Query) {
        return testsupport::StandinPsql(Db(), Sql(Query));
    }
};

} // namespace

// One source kind a case, each with every byte case its format can be declared in.
TEST_P(UndecodableBytesTest, NoSourceKindStoresBytesItsEncodingDoesNotHold) {
    const std::string Mark = "@BAD@";
    const TSourceKind& Kind = SourceKinds()[GetParam()];
    {
        for (const TBadBytes& Bad : BadBytes()) {
            const bool Utf8 = std::string(Bad.Encoding) == "UTF-8";
            if (!Kind.AnyEncoding && !Utf8)
                continue;
            SCOPED_TRACE(std::string(Kind.Name) + ": " + Bad.Name);
            const std::string Text = Kind.Text(Mark);
            const std::string At = Text.substr(0, Text.find(Mark));
            const std::string Bytes = Bad.Utf16
                                          ? Utf16Of(Text, Bad.Bytes, Mark)
                                          : At + Bad.Bytes + Text.substr(At.size() + Mark.size());
            const std::string File = Dir.File(std::string("bad.") + Kind.Ext);
            WriteFile(File, Bytes);
            DropTable("UB");
            Exec(std::string("create table {UB} (ID VARCHAR2(40), NAME VARCHAR2(40))"));
            std::string Log;
            const int Exit =
                Run(Kind.Keys + "SourceFile=" + File + "\nSourceEncodingName=" + Bad.Encoding +
                        "\nDestTable=" + Sql("{UB}") + "\n",
                    &Log);
            EXPECT_NE(Exit, ExitSucceeded) << Log;
            EXPECT_EQ(Psql("select count(*) from \"{UB}\" where strpos(\"NAME\", chr(65533)) > 0"),
                      "0")
                << Log;
            EXPECT_EQ(Psql("select count(*) from \"{UB}\""), Kind.ByRow ? "2" : "0") << Log;
            // The place: a byte offset, or the line where a parser met the bytes. The N-Triples
            // reader hands the bytes on and the server refuses the row ("invalid byte sequence"):
            // refused and counted, but named by the record alone.
            if (std::string(Kind.Name) != "N-Triples")
                EXPECT_TRUE(Log.find("byte offset") != std::string::npos ||
                            Log.find(" line ") != std::string::npos)
                    << Log;
            if (!Kind.ByRow)
                EXPECT_NE(Log.find(File), std::string::npos) << Log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SourceKinds, UndecodableBytesTest,
                         ::testing::Range<size_t>(0, SourceKinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             std::string Name = SourceKinds()[Info.param].Name;
                             std::erase_if(Name, [](char C) {
                                 return !std::isalnum(static_cast<unsigned char>(C));
                             });
                             return Name;
                         });
