// Fixture helpers of the XML tests: every row of an XML source, and the rows python's xml.etree
// says the same file reads into.
#pragma once

#include "files/json/JsonTools.h"
#include "files/xml/UXmlReader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace xmlfixtures {

using TRows = std::vector<std::vector<std::string>>;

struct TXmlRead {
    std::vector<std::string> Columns;
    TRows Rows;
    int64_t Count = 0;
    bool operator==(const TXmlRead& Other) const {
        return Columns == Other.Columns && Rows == Other.Rows;
    }
};

inline std::ostream& operator<<(std::ostream& Out, const TXmlRead& Read) {
    Out << "columns:";
    for (const auto& Name : Read.Columns)
        Out << " [" << Name << "]";
    for (const auto& Row : Read.Rows) {
        Out << "\n  row:";
        for (const auto& Value : Row)
            Out << " [" << Value << "]";
    }
    return Out;
}

/// Every row of the file read through the XML source as the engine reads it.
inline TXmlRead ReadXml(const std::string& File, const std::string& Path, int Sublevel = 1,
                        const std::string& RecordOn = "") {
    TXmlReader Reader;
    Reader.SetFileName(File);
    Reader.SetDataItemPath(Path);
    Reader.SetSublevel(Sublevel);
    Reader.SetRecordOn(RecordOn);
    Reader.Open();
    TXmlRead Result;
    for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
        Result.Columns.push_back(Reader.GetColumnName(Index));
    Result.Count = Reader.GetRecordCount();
    Reader.GotoIndex(0);
    while (Reader.HasNext() && Result.Rows.size() < 10000) {
        Reader.Next();
        std::vector<std::string> Row;
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Row.push_back(Reader.GetValue(Index));
        Result.Rows.push_back(Row);
    }
    Reader.Close();
    return Result;
}

/// One read of a file: its data item path, sublevel and record-on path.
struct TXmlCase {
    std::string File;
    std::string Path;
    int Sublevel = 1;
    std::string RecordOn;
};

/// The python that runs the peers: Debian's own starts fastest.
inline std::string PythonProgram() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

/// The same reads done by python's xml.etree with the record walk of tests/data/xml, in one run.
inline std::vector<TXmlRead> ExpectedXml(const std::vector<TXmlCase>& Cases) {
    const std::string Script = std::string(KESTROVA_TEST_DATA) + "/xml/expected_rows.py";
    std::string List = "[";
    for (const TXmlCase& Case : Cases) {
        if (List.size() > 1)
            List += ",";
        List += "[" + EncodeJsonString(Case.File) + "," + EncodeJsonString(Case.Path) + "," +
                std::to_string(Case.Sublevel) + "," + EncodeJsonString(Case.RecordOn) + "]";
    }
    List += "]";
    testsupport::TempDir Dir;
    testsupport::WriteFile(Dir.File("cases.json"), List);
    int Code = -1;
    const std::string Output = testsupport::RunCommand(
        PythonProgram() + " '" + Script + "' '" + Dir.File("cases.json") + "'", &Code);
    EXPECT_EQ(Code, 0) << Output;
    std::vector<TXmlRead> Results;
    TJsonNode Root;
    Root.Parse(Output);
    for (TJsonNode* Item : Root.Children()) {
        TXmlRead Result;
        for (const TJsonNode* Name : Item->Find("columns")->Children())
            Result.Columns.push_back(DecodeJsonString(Name->Value));
        for (const TJsonNode* Row : Item->Find("rows")->Children()) {
            std::vector<std::string> Values;
            for (const TJsonNode* Value : Row->Children())
                Values.push_back(DecodeJsonString(Value->Value));
            Result.Rows.push_back(Values);
        }
        Result.Count = static_cast<int64_t>(Result.Rows.size());
        Results.push_back(Result);
    }
    EXPECT_EQ(Results.size(), Cases.size()) << Output;
    Results.resize(Cases.size());
    return Results;
}

/// Every case read through the XML source and by python; each pair must agree.
inline void ExpectSameAsPython(const std::vector<TXmlCase>& Cases) {
    const std::vector<TXmlRead> Expected = ExpectedXml(Cases);
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const TXmlCase& Case = Cases[Index];
        SCOPED_TRACE(Case.File + " " + Case.Path + " sublevel " + std::to_string(Case.Sublevel) +
                     " record-on " + Case.RecordOn);
        const TXmlRead Read = ReadXml(Case.File, Case.Path, Case.Sublevel, Case.RecordOn);
        EXPECT_EQ(Read, Expected[Index]);
        EXPECT_EQ(Read.Count, static_cast<int64_t>(Read.Rows.size()));
    }
}

} // namespace xmlfixtures
