// Guards the row-by-row read of large XLSX sheets against the whole-workbook read it stands in
// for: workbooks written by python3-openpyxl at test time, and the same packages changed by hand
// (no r attributes, a wrong or missing dimension element, rich text, damaged cells, rows and cells
// out of order, limits, unknown types), read through both give the same columns, record count,
// records with their positions and faults, read notice, warnings and failures.
#include "tests/files/XlsxStreamCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <regex>

namespace {

using namespace xlsxstream;
using testsupport::TempDir;

const char* MakeBooks = R"PY(
import sys, datetime, openpyxl
from openpyxl.comments import Comment
from openpyxl.cell import WriteOnlyCell
from openpyxl.utils.datetime import CALENDAR_MAC_1904
d = sys.argv[1]

wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Data"
ws.append(["ID", "Name", "Amount", "When", "Share", "Flag", "Code"])
ws.append([1, "alpha", 12.5, datetime.datetime(2024, 2, 29, 13, 45, 10), 0.25, True, "007"])
ws.append([2, "beta\nline", -3, datetime.date(1999, 12, 31), 1.5, False, None])
ws.append([])
ws.append([4, " spaced ", 1e20, datetime.time(8, 30), None, None, "x & <y>"])
ws.append([5, "\u00dcn\u00efc\u00f6d\u00e9 \u2713", 0.1 + 0.2, datetime.datetime(1900, 3, 1), 3, True, 42])
for row in ws.iter_rows(min_row=2, max_row=6):
    row[2].number_format = "#,##0.00"
    row[4].number_format = "0.00%"
    row[6].number_format = "@"
ws["D2"].number_format = "yyyy-mm-dd hh:mm:ss"
ws["D3"].number_format = "mm/dd/yy"
ws["D5"].number_format = "h:mm AM/PM"
ws["D6"].number_format = "d-mmm-yy"
ws["C6"].number_format = '"$"#,##0.00_);[Red]("$"#,##0.00)'
ws["H8"] = "far"
ws["A9"] = "#N/A"
ws["A9"].data_type = "e"
ws["B9"] = 1234567.891
ws["B9"].number_format = "0.00E+00"
ws["C9"] = -0.5
ws["C9"].number_format = "# ?/?"
ws["I2"] = "=SUM(A2:A3)"
ws.row_dimensions[12].height = 30
ws.row_dimensions[3].hidden = True
ws.column_dimensions["B"].width = 30
ws.merge_cells("A14:C15")
ws["B17"].hyperlink = "https://example.org/a"
ws["B2"].hyperlink = "https://example.org/b"
ws["J18"].comment = Comment("a note", "me")
wb.save(d + "/types.xlsx")

wb = openpyxl.Workbook(write_only=True); ws = wb.create_sheet("Data")
ws.append(["A", "B", "C"])
for r in range(60):
    c = WriteOnlyCell(ws, value=datetime.datetime(2001, 1, 1) + datetime.timedelta(hours=r * 7))
    c.number_format = "yyyy-mm-dd hh:mm"
    ws.append([r * 0.5, "text %d & <%d>" % (r, r), c] if r % 7 else [None, None, None, r])
wb.save(d + "/writeonly.xlsx")

wb = openpyxl.Workbook(); wb.epoch = CALENDAR_MAC_1904; ws = wb.active; ws.title = "Data"
ws.append(["When"]); ws.append([datetime.date(2020, 5, 17)]); ws.append([datetime.datetime(1904, 1, 1, 6, 0)])
for c in ws["A"][1:]:
    c.number_format = "yyyy-mm-dd hh:mm"
wb.save(d + "/d1904.xlsx")

wb = openpyxl.Workbook(); a = wb.active; a.title = "Jan"
a.append(["ID", "Name", "X"]); a.append([1, "a", "x"]); a.append([2, "b", None])
b = wb.create_sheet("Feb"); b.append(["ID", "Name", "X", "Extra"]); b.append([3, "c", "y", "z"])
c = wb.create_sheet("Mar"); c.append(["ID", "Name", "X"]); c.append([4, "d", "w"]); c.append([]); c.append([5, None, "v"])
wb.create_sheet("Empty")
wb.save(d + "/multi.xlsx")

wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Data"
ws.append(["ID", "Amount", "Amount", "Span", "Span", "Day", "Day"])
ws.append([1, 1234.5, 1234.5, datetime.timedelta(hours=36), datetime.timedelta(hours=36),
           datetime.date(2024, 2, 1), datetime.date(2024, 2, 1)])
ws.append([2, "text", "text", None, None, datetime.time(0, 0, 1), datetime.time(0, 0, 1)])
for row in ws.iter_rows(min_row=2):
    for cell, fmt in zip(row[1:], ["#,##0.00"] * 2 + ["[h]:mm"] * 2 + ["dd/mm/yyyy"] * 2):
        cell.number_format = fmt
ws["F3"].number_format = ws["G3"].number_format = "hh:mm"
wb.save(d + "/formats.xlsx")
)PY";

// The workbooks are made once for the whole suite and then only read, with Made and Ready carrying
// them from SetUpTestSuite to the tests. A test must not write to a file of this directory, as
// later tests read the same one.
class XlsxStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterBuiltinSpreadFormats();
        Made = new TempDir;
        testsupport::WriteFile(Made->File("make.py"), MakeBooks);
        // Starting at -1 makes a command that never reports an exit code count as failed.
        int Code = -1;
        // Standard error is joined to the output, so a Python traceback, such as a failed import
        // of openpyxl, ends up in the message below.
        const std::string Out = testsupport::RunCommand(
            "/usr/bin/python3 '" + Made->File("make.py") + "' '" + Made->Path().string() + "' 2>&1",
            &Code);
        Ready = Code == 0;
        // A failed script does not fail the suite here: Ready stays false and SetUp decides for
        // each test. MakePatched must wait for success because it starts from types.xlsx.
        if (!Ready)
            std::fprintf(stderr, "openpyxl could not write the workbooks: %s\n", Out.c_str());
        else
            MakePatched();
    }
    // File dereferences Made, so no path may be asked for after this.
    static void TearDownTestSuite() {
        delete Made;
        Made = nullptr;
    }
    // Runs before each test, and the body of a test skipped or fatally failed here does not run,
    // so no test opens a workbook that was never written.
    void SetUp() override {
        if (!Ready)
            KESTROVA_SKIP_OR_FAIL_IN_CI("python3-openpyxl cannot write the workbooks");
    }

    static std::string File(const std::string& Name) { return Made->File(Name); }

    /// Changes of the sheet part of types.xlsx, each into a package of its own.
    static void MakePatched() {
        const std::string Base = File("types.xlsx");
        const std::string Sheet = "xl/worksheets/sheet1.xml";
        // Each package made through this starts again from types.xlsx and differs from it in the
        // sheet part alone, so the changes never add up and the order of these calls does not
        // matter.
        auto Sheets = [&](const std::string& To, const std::function<void(std::string&)>& F) {
            PatchPackage(Base, File(To), [&](const std::string& Name, std::string& Data) {
                if (Name == Sheet)
                    F(Data);
            });
        };
        // The new rows land behind the existing ones in the file. Their numbers must therefore lie
        // above 18, the last row of types.xlsx, unless disorder is what the package is to show.
        auto BeforeEnd = [](std::string& Data, const std::string& Rows) {
            Data = ReplaceAll(Data, "</sheetData>", Rows + "</sheetData>");
        };
        // If the element were written differently, regex_replace would leave the sheet as it is
        // without complaint, and the packages with a changed dimension would equal types.xlsx.
        const std::regex Dimension("<dimension ref=\"[^\"]*\"/>");
        // The same sheet with its texts in a shared-texts part, as most programs write them, one
        // of them with rich-text runs.
        std::string SharedTexts;
        PatchPackage(Base, File("shared.xlsx"), [&](const std::string& Name, std::string& D) {
            if (Name != Sheet)
                return;
            // Matches plain t elements only: a text whose t element has an attribute, such as
            // xml:space, stays inline and uses up no number.
            const std::regex Inline("t=\"inlineStr\"><is><t>([^<]*)</t></is>");
            std::string Out;
            size_t Count = 0;
            // Last marks the start of the stretch not copied yet. It and the regex iterator point
            // into D, so the result is gathered in Out and D is assigned only after the loop.
            auto Last = D.cbegin();
            for (std::sregex_iterator It(D.begin(), D.end(), Inline), End; It != End; ++It) {
                Out.append(Last, (*It)[0].first);
                // A cell refers to its text by position in the table, counted from 0, so Count has
                // to grow in step with the si elements appended to SharedTexts. The header comes
                // first: ID gets 0, Name 1.
                Out += "t=\"s\"><v>" + std::to_string(Count++) + "</v>";
                // The text is taken as it stands in the XML, with & and < still escaped, so it can
                // go into the other part without escaping it again.
                const std::string Text = (*It)[1];
                // This text is split into the runs "al" and "pha ", which a reader has to join;
                // the trailing blank is marked as to be preserved.
                SharedTexts += Text == "alpha"
                                   ? "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>al</t>"
                                     "</r><r><t xml:space=\"preserve\">pha </t></r></si>"
                                   : "<si><t>" + Text + "</t></si>";
                Last = (*It)[0].second;
            }
            Out.append(Last, D.cend());
            D = Out;
        });
        // A second pass is needed because SharedTexts is complete only after the first has gone
        // through the sheet. The callback changes nothing here; the call just brings in the table.
        PatchPackage(File("shared.xlsx"), File("shared.xlsx"),
                     [](const std::string&, std::string&) {},
                     {{"xl/sharedStrings.xml",
                       "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                           SharedTexts + "</sst>"}});
        // The letters are optional in the pattern, so it strips both row r="8" and c r="H8".
        // Places then follow from order alone: "far", the only cell of its row, moves from column
        // H to A.
        Sheets("norefs.xlsx", [](std::string& D) {
            D = std::regex_replace(D, std::regex("<(row|c) r=\"[A-Z]*[0-9]+\""), "<$1");
        });
        // This package and the next three leave the cells alone and change just the range the
        // sheet claims to cover: too small, far too large (ZZ is column 26 * 26 + 26 = 702), a
        // single cell, and none at all.
        Sheets("dimsmall.xlsx", [&](std::string& D) {
            D = std::regex_replace(D, Dimension, "<dimension ref=\"A1:B2\"/>");
        });
        Sheets("dimhuge.xlsx", [&](std::string& D) {
            D = std::regex_replace(D, Dimension, "<dimension ref=\"A1:ZZ99999\"/>");
        });
        Sheets("dimone.xlsx", [&](std::string& D) {
            D = std::regex_replace(D, Dimension, "<dimension ref=\"A1\"/>");
        });
        Sheets("nodim.xlsx", [&](std::string& D) { D = std::regex_replace(D, Dimension, ""); });
        // Built from shared.xlsx, so it has to come after both passes that make that package; the
        // shared text numbers it breaks do not exist in types.xlsx.
        PatchPackage(
            File("shared.xlsx"), File("damaged.xlsx"),
            [&](const std::string& Name, std::string& D) {
                if (Name != Sheet)
                    return;
                // Text 998 lies past the end of the table and B1 is in the first row, so a read
                // with a header meets the damage in a column name and a read without one in a
                // record.
                D = std::regex_replace(D, std::regex("<c r=\"B1\" t=\"s\"><v>[0-9]+</v>"),
                                       "<c r=\"B1\" t=\"s\"><v>998</v>");
                // Row 40 has two cells that reject it, A40 and C40, around B40, whose " 4 3" only
                // brings a warning. In row 41 the reference "Q!" names no cell, while the date
                // with month 13 is not reported as a fault.
                BeforeEnd(D, "<row r=\"40\"><c r=\"A40\" t=\"s\"><v>999</v></c><c r=\"B40\"><v> 4 "
                             "3</v></c><c r=\"C40\" t=\"s\"><v>x</v></c></row>"
                             "<row r=\"41\"><c r=\"A41\" t=\"d\"><v>2024-13-01</v></c><c r=\"Q!\">"
                             "<v>1</v></c></row>");
            });
        // Disorder within one row, with A45 given twice, still lets the sheet be read row by row,
        // unlike the disorder between rows in the next package.
        Sheets("cellorder.xlsx", [&](std::string& D) {
            BeforeEnd(D, "<row r=\"45\"><c r=\"C45\"><v>3</v></c><c r=\"A45\"><v>1</v></c>"
                         "<c r=\"A45\" t=\"inlineStr\"><is><t>again</t></is></c></row>");
        });
        // Row 50 stands before row 1, so rows handed out as they come would be out of order. The
        // read is expected to succeed, but not streamed.
        Sheets("rowsunordered.xlsx", [&](std::string& D) {
            D = ReplaceAll(D, "<sheetData>",
                           "<sheetData><row r=\"50\"><c r=\"A50\"><v>50</v></c></row>");
        });
        // The cell claims row 47 from inside row 46, so its value belongs to a row other than the
        // one being read; again a successful read that is not streamed.
        Sheets("cellelsewhere.xlsx", [&](std::string& D) {
            BeforeEnd(D, "<row r=\"46\"><c r=\"A47\"><v>1</v></c></row>");
        });
        // XLSX sheets end at row 1,048,576, so this is the first row past the limit.
        Sheets("rowpastlimit.xlsx",
               [&](std::string& D) { BeforeEnd(D, "<row r=\"1048577\"><c><v>1</v></c></row>"); });
        // The last column is XFD, 24 * 676 + 6 * 26 + 4 = 16,384, which makes XFE the first one
        // past it.
        Sheets("colpastlimit.xlsx", [&](std::string& D) {
            BeforeEnd(D, "<row r=\"47\"><c r=\"XFE47\"><v>1</v></c></row>");
        });
        Sheets("unknowntype.xlsx", [&](std::string& D) {
            BeforeEnd(D, "<row r=\"48\"><c r=\"A48\" t=\"zz\"><v>1</v></c></row>");
        });
        Sheets("unknownerror.xlsx", [&](std::string& D) {
            BeforeEnd(D, "<row r=\"48\"><c r=\"A48\" t=\"e\"><v>#OOPS</v></c></row>");
        });
        // The v element is never closed, and the break comes only after all the sound rows.
        Sheets("badxml.xlsx",
               [&](std::string& D) { BeforeEnd(D, "<row r=\"48\"><c r=\"A48\"><v>1</c></row>"); });
        // The pattern replaces the whole row tag, so the hidden mark of row 3 and the height of 30
        // of row 12 go as well.
        Sheets("sameheights.xlsx", [&](std::string& D) {
            // Every row with the same height, as some programs write them, and one more row
            // record past the cells.
            D = std::regex_replace(D, std::regex("<row r=\"([0-9]+)\"[^>]*>"),
                                   "<row r=\"$1\" ht=\"12.8\" customHeight=\"false\">");
            BeforeEnd(D, "<row r=\"60\" ht=\"12.8\" customHeight=\"false\"/>");
        });
        Sheets("samehidden.xlsx", [&](std::string& D) {
            // The same, with a hidden row past the cells: its record stays, the others go.
            D = std::regex_replace(D, std::regex("<row r=\"([0-9]+)\"[^>]*>"),
                                   "<row r=\"$1\" ht=\"12.8\" customHeight=\"false\">");
            // Plain records stand on both sides of the hidden row 80, at 60 and 81.
            BeforeEnd(D, "<row r=\"60\" ht=\"12.8\" customHeight=\"false\"/>"
                         "<row r=\"80\" ht=\"12.8\" hidden=\"1\"/><row r=\"81\" ht=\"12.8\"/>");
        });
        Sheets("rowrecord.xlsx", [&](std::string& D) {
            // A row record of its own height past the cells keeps every record.
            BeforeEnd(D, "<row r=\"70\" ht=\"40\" customHeight=\"1\"/>");
        });
    }

    // Owned by the suite: allocated in SetUpTestSuite, freed in TearDownTestSuite, and null
    // outside that span.
    static inline TempDir* Made = nullptr;
    static inline bool Ready = false;
};

TEST_F(XlsxStreamTest, RowByRowReadGivesWhatTheWholeWorkbookGives) {
    // The sheet names also pin how a sheet is chosen: "mar" finds Mar whatever the case, and "ALL"
    // reads without failing although no sheet has that name, while "Nowhere" fails.
    const struct {
        const char* Book;
        const char* Sheet;
        bool Header;
        bool Streamed; // whether the rows can be handed out as read
        bool Fails;
    } Cases[] = {
        {"types.xlsx", "", false, true, false},
        {"types.xlsx", "Data", true, true, false},
        {"writeonly.xlsx", "", true, true, false},
        {"d1904.xlsx", "", true, true, false},
        {"multi.xlsx", "ALL", true, true, false},
        {"multi.xlsx", "all", false, true, false},
        {"multi.xlsx", "mar", true, true, false},
        {"multi.xlsx", "Empty", false, true, true},
        {"multi.xlsx", "Empty", true, true, true},
        {"multi.xlsx", "Nowhere", true, true, true},
        {"norefs.xlsx", "", true, true, false},
        {"dimsmall.xlsx", "", true, true, false},
        {"dimhuge.xlsx", "", false, true, false},
        {"dimone.xlsx", "", true, true, false},
        {"nodim.xlsx", "", true, true, false},
        {"shared.xlsx", "", true, true, false},
        {"shared.xlsx", "", false, true, false},
        {"damaged.xlsx", "", true, true, false},
        {"damaged.xlsx", "", false, true, false},
        {"cellorder.xlsx", "", true, true, false},
        {"sameheights.xlsx", "", true, true, false},
        {"samehidden.xlsx", "", true, true, false},
        {"rowrecord.xlsx", "", false, true, false},
        {"rowsunordered.xlsx", "", true, false, false},
        {"cellelsewhere.xlsx", "", true, false, false},
        {"rowpastlimit.xlsx", "", true, false, true},
        {"colpastlimit.xlsx", "", true, false, true},
        {"unknowntype.xlsx", "", true, false, true},
        {"unknownerror.xlsx", "", true, false, true},
        {"badxml.xlsx", "", true, false, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Book) + " sheet \"" + Case.Sheet + "\"" +
                     (Case.Header ? " with header" : ""));
        // The last argument picks the way of reading; everything else is the same for both.
        const TRead Whole = ReadThrough(File(Case.Book), Case.Sheet, Case.Header, false);
        const TRead Rows = ReadThrough(File(Case.Book), Case.Sheet, Case.Header, true);
        // This has to hold although Streamed differs between the two in most cases, so the
        // comparison of TRead must leave that field out.
        EXPECT_EQ(Rows, Whole);
        // Were this read streamed too, the comparison above would set the row-by-row read against
        // itself.
        EXPECT_FALSE(Whole.Streamed);
        // For a book that fails, the Streamed entry of the table is not checked.
        if (!Case.Fails) {
            EXPECT_EQ(Rows.Streamed, Case.Streamed);
        }
        // Two reads that fail alike are equal, so without this a book that should be readable
        // could fail both ways unnoticed.
        EXPECT_EQ(!Whole.Failure.empty(), Case.Fails) << Whole.Failure;
    }
}

TEST_F(XlsxStreamTest, ColumnsThatAskForTheShownTextGetItRowByRowAsFromTheWholeWorkbook) {
    // Each value twice: the first column holds the value, the second asks for what the cell shows.
    const std::vector<bool> Shown = {false, false, true, false, true, false, true};
    const TRead Whole = ReadThrough(File("formats.xlsx"), "", true, false, Shown);
    const TRead Rows = ReadThrough(File("formats.xlsx"), "", true, true, Shown);
    ASSERT_TRUE(Whole.Failure.empty()) << Whole.Failure;
    EXPECT_TRUE(Rows.Streamed);
    EXPECT_EQ(Rows, Whole);
    ASSERT_GE(Whole.Records.size(), 2u);
    // A record goes on after its columns, with the fault text as its last entry, so only the seven
    // columns are cut out.
    const std::vector<std::string> First(Whole.Records[0].begin(), Whole.Records[0].begin() + 7);
    // A span of 36 hours under [h]:mm shows 36:00, as the brackets keep the hours from starting
    // again at 24.
    EXPECT_EQ(First, (std::vector<std::string>{"1", "1234.5", "1,234.50", "36:00:00", "36:00",
                                               "2024-02-01", "01/02/2024"}));
    const std::vector<std::string> Second(Whole.Records[1].begin(), Whole.Records[1].begin() + 7);
    // A text stays as it is under a number format, and one second past midnight shows as 00:00
    // under hh:mm, so value and shown text differ there too.
    EXPECT_EQ(Second, (std::vector<std::string>{"2", "text", "text", "", "", "00:00:01", "00:00"}));
}

TEST_F(XlsxStreamTest, WhatTheFileHoldsDecidesTheColumnsNotItsDimensionElement) {
    // The dimension says two columns and two rows; the cells, the row record of row 12, the merged
    // range, the hyperlink and the comment reach column J and row 18. Row 18 holds the comment
    // alone, no value: it is no record. Columns I (a formula without a result) and J (the
    // comment) hold no value either: no columns of the data.
    const TRead Read = ReadThrough(File("dimsmall.xlsx"), "", false, true);
    ASSERT_TRUE(Read.Failure.empty()) << Read.Failure;
    EXPECT_TRUE(Read.Streamed);
    // Columns A to H, the last of them held by "far" alone.
    EXPECT_EQ(Read.Columns.size(), 8u);
    // The count runs to row 17, the one with the hyperlink, and includes the rows without a value
    // that the records below leave out.
    EXPECT_EQ(Read.Count, 17);
    // The hyperlink of an empty cell shows its target; the far cell is in its row.
    // Rows 4, 7 and 10-16 hold no value: eight records, then the two read by a jump.
    ASSERT_EQ(Read.Records.size(), 10u);
    // The records are rows 1, 2, 3, 5, 6, 8, 9 and 17, so index 7 is row 17 and index 5 is row 8;
    // column index 7 is H.
    EXPECT_EQ(Read.Records[7][1], "https://example.org/a");
    EXPECT_EQ(Read.Records[5][7], "far");
}

TEST_F(XlsxStreamTest, OnlyWorkbooksWithASheetPartFromTheSetSizeAreReadRowByRow) {
    // Gives the size of the sheet part once unpacked, not that of the file or of the packed part.
    // Zip only views Bytes, so Bytes has to outlive it.
    const auto SheetBytes = [](const std::string& AFile) {
        const std::string Bytes = testsupport::ReadFile(AFile);
        ZipReader Zip;
        Zip.Open(std::string_view(Bytes));
        return Zip.FindEntry("xl/worksheets/sheet1.xml")->UncompressedSize;
    };
    // The limit is inclusive: set to exactly the part's size it streams, one byte above it does
    // not, one byte below it does. INT64_MIN marks the default because 0 and -1 are real
    // differences here.
    const struct {
        const char* Book;
        int64_t Delta; // the setting against the sheet part's size; none: the default
        bool Streamed;
        int Columns; // up to H ("far" in H8); without cell places H8 stands in A8
    } Cases[] = {{"types.xlsx", INT64_MIN, false, 8}, // 16 MiB by default
                 {"norefs.xlsx", 0, true, 7},
                 {"dimone.xlsx", 1, false, 8},
                 {"nodim.xlsx", -1, true, 8}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Book);
        TExcelReader Reader;
        // Set before Open, since the reader has settled on its way of reading by the time
        // IsStreamed is asked.
        if (Case.Delta != INT64_MIN)
            Reader.SetStreamingFrom(SheetBytes(File(Case.Book)) + Case.Delta);
        Reader.SetFileName(File(Case.Book));
        Reader.SetHasHeader(true);
        Reader.Open();
        EXPECT_EQ(Reader.IsStreamed(), Case.Streamed);
        EXPECT_EQ(Reader.GetColumnCount(), Case.Columns);
    }
}

TEST_F(XlsxStreamTest, DamagedCellsRejectTheirRowNamingSheetAndCell) {
    const TRead Read = ReadThrough(File("damaged.xlsx"), "", true, true);
    ASSERT_TRUE(Read.Streamed);
    std::vector<std::string> Faults;
    // A fault is the last entry of a record, behind an entry "|"; records with an empty last entry
    // are sound and passed over.
    for (const auto& Record : Read.Records)
        if (std::find(Record.begin(), Record.end(), "|") != Record.end() && !Record.back().empty())
            Faults.push_back(Record.back());
    // Two damaged cells of one row make one fault, so three bad cells in two rows give two. The
    // assertion also guards the indexing below.
    ASSERT_EQ(Faults.size(), 2u) << Read;
    // Finding the text at position 0 makes this a prefix check, which leaves open how many texts
    // the file has.
    EXPECT_EQ(Faults[0].rfind("sheet Data, row 40: cell A40: shared text 999 does not exist (the "
                              "file has ",
                              0),
              0u)
        << Faults[0];
    EXPECT_NE(Faults[0].find("; cell C40: \"x\" is not a shared text number"), std::string::npos)
        << Faults[0];
    // The unreadable reference cannot name its cell, so the message calls it B41, the place after
    // A41.
    EXPECT_EQ(Faults[1], "sheet Data, row 41: cell B41: the cell reference \"Q!\" is not valid");
    // Damage in the header rejects no record; it is told in the read notice instead.
    EXPECT_NE(Read.Notice.find("The header row of sheet Data of " + File("damaged.xlsx") +
                               " is damaged (cell B1: shared text 998 does not exist"),
              std::string::npos)
        << Read.Notice;
    bool NumberWarned = false;
    // Other warnings may come before or after, so one match anywhere is enough. It is expected
    // even though row 40 itself is rejected.
    for (const std::string& W : Read.Warnings)
        NumberWarned =
            NumberWarned || W.find("cell B40: \" 4 3\" is not a number") != std::string::npos;
    EXPECT_TRUE(NumberWarned) << Read;
}

} // namespace
