// What the tests of texts in XLSX files share: every text of a file as the whole-workbook read
// gives it and as the row-by-row read gives it, and the texts python3-xlsxwriter was asked to
// write into the files it makes.
#pragma once

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxSheetStream.h"
#include "spreadsheet/xlsx/XlsxWriterStream.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace xlsxtext {

/// Sheet index, row and column (all from 0).
using TPlace = std::tuple<int32_t, uint32_t, uint32_t>;
/// A workbook's sheet names and the texts of its cells by place.
struct TBookTexts {
    std::vector<std::string> Sheets;
    std::map<TPlace, std::string> Cells;
    bool operator==(const TBookTexts&) const = default;
};

inline void PrintTo(const TBookTexts& ABook, std::ostream* AOut) {
    for (const std::string& Name : ABook.Sheets)
        *AOut << "sheet " << testing::PrintToString(Name) << "\n";
    for (const auto& [Place, Text] : ABook.Cells)
        *AOut << std::get<0>(Place) << "!" << std::get<1>(Place) << ":" << std::get<2>(Place) << " "
              << testing::PrintToString(Text) << "\n";
}

/// The texts of the whole-workbook read.
inline TBookTexts ReadWhole(const std::string& AFile) {
    TsWorkbook Book;
    Book.ReadFromFile(AFile);
    TBookTexts Out;
    for (int32_t I = 0; I < Book.GetWorksheetCount(); ++I) {
        TsWorksheet* Sheet = Book.GetWorksheetByIndex(I);
        Out.Sheets.push_back(Sheet->Name());
        for (const TCell& Cell : Sheet->Cells().Tree())
            Out.Cells[{I, Cell.Row, Cell.Col}] = Sheet->ReadAsText(&Cell);
    }
    return Out;
}

/// The texts of the row-by-row read, sheet after sheet.
inline TBookTexts ReadStreamed(const std::string& AFile) {
    TXlsxSheetStream Stream(AFile);
    TBookTexts Out;
    Out.Sheets = Stream.SheetNames();
    for (int32_t I = 0; I < static_cast<int32_t>(Out.Sheets.size()); ++I) {
        Stream.Start(I);
        std::vector<std::string> Tail;
        while (const TsStreamedRow* Row = Stream.Next(Tail))
            for (const TsStreamedRow::TCellText& Cell : Row->Cells)
                Out.Cells[{I, Row->Row, Cell.Col}] = std::string(Row->Text(Cell));
    }
    return Out;
}

inline std::string FromHex(const std::string& AHex) {
    std::string Out;
    for (size_t I = 0; I + 1 < AHex.size(); I += 2)
        Out += static_cast<char>(std::stoi(AHex.substr(I, 2), nullptr, 16));
    return Out;
}

/// The texts xlsxwriter is given, in two files of AFolder: "shared.xlsx" (shared strings, one
/// cell of rich text) and "inline.xlsx" (constant-memory mode: inline strings). Sheet names are
/// written by xlsxwriter as they are given, without escapes.
inline const char* const XlsxwriterScript = R"(
import sys, xlsxwriter
folder = sys.argv[1]
texts = ["line one\r\nline two", "a_x0041_b", "c\x01d", "tab\there", "_x000d_low",
         "x_x000D__x000A_y", "cr\rmid", "end\x1f", "_x005F_", "nul\x00in", "smile \U0001F600",
         "plain"]
def out(kind, *fields):
    print(kind + "\t" + "\t".join(str(f) for f in fields))
for name, options in (("shared", {}), ("inline", {"constant_memory": True})):
    book = xlsxwriter.Workbook(folder + "/" + name + ".xlsx", options)
    sheet = book.add_worksheet("S_x0041_t")
    out("sheet", name, 0, "S_x0041_t".encode().hex())
    for row, text in enumerate(texts):
        sheet.write_string(row, 0, text)
        out("cell", name, 0, row, 0, text.encode().hex())
    if name == "shared":
        bold = book.add_format({"bold": True})
        sheet.write_rich_string(0, 1, "r1_x0042_", bold, "run\r\n2", " tail")
        out("cell", name, 0, 0, 1, "r1_x0042_run\r\n2 tail".encode().hex())
    book.close()
)";

/// Runs XlsxwriterScript into AFolder; the texts given for each file, by file name. Empty with
/// AError set when python3-xlsxwriter cannot run.
inline std::map<std::string, TBookTexts> WriteWithXlsxwriter(const std::string& AFolder,
                                                             std::string& AError) {
    testsupport::WriteFile(AFolder + "/make.py", XlsxwriterScript);
    int Rc = 0;
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 " + AFolder + "/make.py " + AFolder + " 2>&1", &Rc);
    std::map<std::string, TBookTexts> Books;
    if (Rc != 0) {
        AError = Out;
        return Books;
    }
    size_t Start = 0;
    while (Start < Out.size()) {
        const size_t End = Out.find('\n', Start);
        std::vector<std::string> F;
        const std::string Line = Out.substr(Start, End - Start);
        for (size_t P = 0;;) {
            const size_t Tab = Line.find('\t', P);
            F.push_back(Line.substr(P, Tab - P));
            if (Tab == std::string::npos)
                break;
            P = Tab + 1;
        }
        if (F[0] == "sheet" && F.size() == 4)
            Books[F[1]].Sheets.push_back(FromHex(F[3]));
        else if (F[0] == "cell" && F.size() == 6)
            Books[F[1]].Cells[{std::stoi(F[2]), static_cast<uint32_t>(std::stoul(F[3])),
                               static_cast<uint32_t>(std::stoul(F[4]))}] = FromHex(F[5]);
        if (End == std::string::npos)
            break;
        Start = End + 1;
    }
    return Books;
}

/// Texts a writer must escape, and texts that only look like escapes. (LibreOffice reads a CR as a
/// line break in a text that has line breaks: the lone CR stands in a text of its own.)
inline const std::vector<std::string>& TextsToWrite() {
    using namespace std::string_literals;
    static const std::vector<std::string> Texts = {
        "a_x0041_b",
        "c\x01"
        "d\x1F",
        "nul\0in"s,
        "_xABCD\x02",
        "_x005F_",
        "_x0041_x000D_",
        "_xD83D__xDE00_",
        "keep \xEF\xBF\xBE and \xEF\xBF\xBF",
        "cr\rmid",
        "crlf\r\nend\n",
        " \ttabs and blanks\t ",
        "smile \xF0\x9F\x98\x80",
        "<&>\"'%",
        "_x",
    };
    return Texts;
}

/// Writes TextsToWrite into column A of a sheet named "N_x0041_m" with both XLSX writers, as
/// AFolder's "whole.xlsx" (the workbook writer) and "streamed.xlsx" (the row writer); what was
/// written.
inline TBookTexts WriteBothWays(const std::string& AFolder) {
    TBookTexts Written;
    Written.Sheets = {"N_x0041_m"};
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("N_x0041_m");
    TsOOXMLStreamWriter Stream(AFolder + "/streamed.xlsx");
    Stream.StartSheet("N_x0041_m");
    for (uint32_t I = 0; I < TextsToWrite().size(); ++I) {
        Sheet->WriteText(I, 0, TextsToWrite()[I]);
        Stream.WriteText(I, 0, TextsToWrite()[I]);
        Written.Cells[{0, I, 0}] = TextsToWrite()[I];
    }
    Book.WriteToFile(AFolder + "/whole.xlsx", sfidOOXML, true);
    EXPECT_EQ(Book.GetErrorLog(), std::vector<std::string>{});
    Stream.Save();
    return Written;
}

} // namespace xlsxtext
