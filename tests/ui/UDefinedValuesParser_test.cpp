// Guards the SQL window's substitution variables and the word splitting under them.
#include "ui/sql/UDefinedValuesParser.h"

#include "ui/sql/UDBViewForm.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DefinedValuesWords, SplitsAtBlanksAndKeepsQuotedParts) {
    const std::string Text = "  DEFINE \"a b\"=1 \"\" c=\"x y\"\tlast";
    size_t Pos = 0;
    std::vector<std::string> Words;
    for (std::string Word = GetNextParam(Text, Pos); !Word.empty(); Word = GetNextParam(Text, Pos))
        Words.push_back(Word);
    EXPECT_EQ(Words, (std::vector<std::string>{"DEFINE", "a b=1", "c=x y", "last"}));
    EXPECT_EQ(ParamCount(Text), 3);
    EXPECT_EQ(GetParam(Text, 0), "DEFINE");
    EXPECT_EQ(GetParam(Text, 2), "c=x y");
    EXPECT_EQ(GetParam(Text, 9), "");
    EXPECT_EQ(ParamCount(""), 0);
}

TEST(DefinedValuesParser, ReadsDefineLines) {
    std::string Script = "DEFINE tab = EMP\nselect 1 from dual;\n  DEFINE a=1 b=2\r\nxDEFINE c =3";
    TDefinedValuesParser Parser(Script);
    Parser.ReadDefines();
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {"tab", "EMP"}, {"a", "1"}, {"b", "2"}, {"c", "3"}};
    EXPECT_EQ(Parser.DefinedValues, Expected);
    // Read again from scratch.
    Parser.ReadDefines();
    EXPECT_EQ(Parser.DefinedValues.size(), 4u);
    // A carriage return inside a line ends a DEFINE; a later one on that line is read too.
    std::string Split = "DEFINE a=1\r b DEFINE c=3";
    TDefinedValuesParser SplitParser(Split);
    SplitParser.ReadDefines();
    const std::vector<std::pair<std::string, std::string>> SplitExpected = {{"a", "1"}, {"c", "3"}};
    EXPECT_EQ(SplitParser.DefinedValues, SplitExpected);
}

TEST(DefinedValuesParser, ReplacesOnlyTheFirstReferencedName) {
    const struct {
        std::string Script;
        std::string Expected;
    } Cases[] = {
        {"DEFINE tab = EMP\nselect * from &&tab", "DEFINE tab = EMP\nselect * from EMP"},
        {"DEFINE a=1 b=2\nselect &&a, &&b, &&a from dual",
         "DEFINE a=1 b=2\nselect 1, &&b, 1 from dual"},
        // A first name that is not defined leaves every reference.
        {"DEFINE a=1\nselect &&z, &&a from dual", "DEFINE a=1\nselect &&z, &&a from dual"},
        // Without DEFINE lines nothing is looked up.
        {"select &&a from dual", "select &&a from dual"},
        // A name follows the "&&" at once: "&& x" and the first "&" of "&&&" are passed over.
        {"DEFINE a=1\nselect && x, &&&a, &&a_|2 from dual",
         "DEFINE a=1\nselect && x, &1, 1_|2 from dual"},
        {"DEFINE a_|2=7\nselect &&a_|2, &&a from dual", "DEFINE a_|2=7\nselect 7, &&a from dual"},
        // The command is a word of any case, as the script splitter and the window's check of
        // client commands read it: a lower-case define is carried out, not sent as "&&tab".
        {"define tab = EMP\nselect * from &&tab", "define tab = EMP\nselect * from EMP"},
        {"Define a=1\nselect &&a from dual", "Define a=1\nselect 1 from dual"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Script);
        std::string Script = Case.Script;
        TDefinedValuesParser Parser(Script);
        Parser.ReadDefines();
        Parser.ReplaceVariables();
        EXPECT_EQ(Script, Case.Expected);
    }
}

TEST(HexDumpText, OffsetsBytesAndPrintableCharacters) {
    EXPECT_EQ(HexDump(""), "");
    EXPECT_EQ(HexDump(std::string("AB\0\xFF", 4)),
              "00000000  41 42 00 FF                                      |AB..|\r\n");
    const std::string Seventeen(17, 'z');
    const std::string Dump = HexDump(Seventeen);
    EXPECT_NE(Dump.find("\r\n00000010  7A "), std::string::npos) << Dump;
}

} // namespace
