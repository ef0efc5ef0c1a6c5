// Workbooks for the spreadsheet source and destination tests, built and read back through the
// workbook model. A small line format ("KSHEET" files, extension ".kst") lets a test write any
// workbook, including one whose reader notes problems; it also stands in for the XLS and XLSX
// formats in a build that has no reader or writer of its own for them.
#pragma once

#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/Workbook.h"

#include <cstdio>
#include <string>
#include <vector>

namespace sheettest {

/// One sheet as a test describes it: its name and rows of cells. A cell text that starts with
/// "#" is written as the number after it, any other as a text; "" leaves the cell out.
struct TSheet {
    std::string Name;
    std::vector<std::vector<std::string>> Rows;
};
using TBook = std::vector<TSheet>;

inline std::string Escape(const std::string& Text) {
    std::string Out;
    for (const char Ch : Text) {
        if (Ch == '\\')
            Out += "\\\\";
        else if (Ch == '\n')
            Out += "\\n";
        else if (Ch == '\r')
            Out += "\\r";
        else if (Ch == '\t')
            Out += "\\t";
        else
            Out += Ch;
    }
    return Out;
}

inline std::string Unescape(const std::string& Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '\\' || I + 1 == Text.size()) {
            Out += Text[I];
            continue;
        }
        const char Next = Text[++I];
        Out += Next == 'n' ? '\n' : Next == 'r' ? '\r' : Next == 't' ? '\t' : Next;
    }
    return Out;
}

inline std::vector<std::string> SplitTabs(const std::string& Line, size_t Parts) {
    std::vector<std::string> Fields;
    size_t Start = 0;
    while (Fields.size() + 1 < Parts) {
        const size_t Tab = Line.find('\t', Start);
        if (Tab == std::string::npos)
            break;
        Fields.push_back(Line.substr(Start, Tab - Start));
        Start = Tab + 1;
    }
    Fields.push_back(Line.substr(Start));
    return Fields;
}

/// The message of what the action throws, "(no error)" when it throws nothing.
template <typename F> std::string ErrorText(F&& Action) {
    try {
        Action();
    } catch (const std::exception& Error) {
        return Error.what();
    }
    return "(no error)";
}

/// Lines: "KSHEET", then "S<tab>name" starts a sheet, "N<tab>row<tab>col<tab>number" and
/// "T<tab>row<tab>col<tab>text" add cells, "W<tab>text" notes a problem in the error log.
class TLineSheetReader : public TsCustomSpreadReader {
public:
    using TsCustomSpreadReader::TsCustomSpreadReader;
    static bool CheckFileFormat(ByteStream& Stream) {
        const int64_t Start = Stream.Position();
        char Head[6] = {};
        const int64_t Got = Stream.Read(Head, 6);
        Stream.SetPosition(Start);
        return Got == 6 && std::string(Head, 6) == "KSHEET";
    }
    void ReadFromStrings(const std::vector<std::string>& Lines, TsStreamParams) override {
        if (Lines.empty() || Lines[0] != "KSHEET")
            throw ESpreadsheetReadError("not a line sheet file");
        TsWorksheet* Sheet = nullptr;
        for (size_t I = 1; I < Lines.size(); ++I) {
            const std::string& Line = Lines[I];
            if (Line.rfind("S\t", 0) == 0) {
                Sheet = Workbook->AddWorksheet(Unescape(Line.substr(2)));
            } else if (Line.rfind("W\t", 0) == 0) {
                Workbook->AddErrorMsg(Unescape(Line.substr(2)));
            } else if (Sheet && (Line[0] == 'N' || Line[0] == 'T')) {
                const auto F = SplitTabs(Line, 4);
                const auto Row = static_cast<uint32_t>(std::stoul(F.at(1)));
                const auto Col = static_cast<uint32_t>(std::stoul(F.at(2)));
                if (Line[0] == 'N')
                    Sheet->WriteNumber(Row, Col, std::stod(F.at(3)));
                else
                    Sheet->WriteText(Row, Col, Unescape(F.at(3)));
            }
        }
    }
};

class TLineSheetWriter : public TsCustomSpreadWriter {
public:
    explicit TLineSheetWriter(TsWorkbook* Book) : TsCustomSpreadWriter(Book) {
        Limits.RowLimit = 1048576;
        Limits.ColLimit = 16384;
        Limits.SheetNameLimit = 31;
    }
    void WriteToStrings(std::vector<std::string>& Lines, TsStreamParams) override {
        Lines.push_back("KSHEET");
        for (int32_t Index = 0; Index < Workbook->GetWorksheetCount(); ++Index) {
            TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(Index);
            Lines.push_back("S\t" + Escape(Sheet->Name()));
            for (auto E = Sheet->Cells().GetEnumerator(); E.MoveNext();) {
                const TCell* Cell = E.GetCurrent();
                const std::string At = std::to_string(Cell->Row) + "\t" + std::to_string(Cell->Col);
                if (Cell->ContentType == ckNumber) {
                    char Number[40];
                    std::snprintf(Number, sizeof Number, "%.17g", Cell->NumberValue);
                    Lines.push_back("N\t" + At + "\t" + Number);
                } else if (Cell->ContentType == ckText) {
                    Lines.push_back("T\t" + At + "\t" + Escape(Cell->UTF8StringValue));
                }
            }
        }
    }
    void WriteBlank(ByteStream&, uint32_t, uint32_t, TCell*) override {}
    void WriteBool(ByteStream&, uint32_t, uint32_t, bool, TCell*) override {}
    void WriteDateTime(ByteStream&, uint32_t, uint32_t, double, TCell*) override {}
    void WriteError(ByteStream&, uint32_t, uint32_t, TsErrorValue, TCell*) override {}
    void WriteLabel(ByteStream&, uint32_t, uint32_t, const std::string&, TCell*) override {}
    void WriteNumber(ByteStream&, uint32_t, uint32_t, double, TCell*) override {}
};

/// The id of the line format. Registers it once, after the build's own formats, and makes it the
/// XLS (BIFF8) and XLSX format where the build has none.
inline TsSpreadFormatID LineFormat() {
    static const TsSpreadFormatID Id = [] {
        RegisterBuiltinSpreadFormats();
        const TsSpreadFormatID Own = RegisterSpreadFormat(
            sfidUser, SpreadReaderClass<TLineSheetReader>(), SpreadWriterClass<TLineSheetWriter>(),
            "Line sheets", "KSHEET", {".kst"});
        if (SpreadFormatRegistry().IndexOfId(sfidBIFF8) < 0)
            RegisterSpreadFormat(sfidBIFF8, SpreadReaderClass<TLineSheetReader>(),
                                 SpreadWriterClass<TLineSheetWriter>(), "Excel 97-2003", "BIFF8",
                                 {".xls"});
        if (SpreadFormatRegistry().IndexOfId(sfidOOXML) < 0)
            RegisterSpreadFormat(sfidOOXML, SpreadReaderClass<TLineSheetReader>(),
                                 SpreadWriterClass<TLineSheetWriter>(), "Excel 2007+ XML", "OOXML",
                                 {".xlsx", ".xlsm"});
        return Own;
    }();
    return Id;
}

/// The format a test writes for a file name: XLSX for ".xlsx", XLS for ".xls", else the line
/// format.
inline TsSpreadFormatID FormatForFile(const std::string& FileName) {
    const TsSpreadFormatID Line = LineFormat();
    const std::string Ext = LowerFileExtension(FileName);
    if (Ext == ".xlsx")
        return sfidOOXML;
    if (Ext == ".xls")
        return sfidBIFF8;
    return Line;
}

/// Writes the workbook through the model in the format of the file name.
inline void WriteBook(const std::string& FileName, const TBook& Book) {
    TsWorkbook Workbook;
    for (const TSheet& Sheet : Book) {
        TsWorksheet* Target = Workbook.AddWorksheet(Sheet.Name);
        for (size_t Row = 0; Row < Sheet.Rows.size(); ++Row)
            for (size_t Col = 0; Col < Sheet.Rows[Row].size(); ++Col) {
                const std::string& Text = Sheet.Rows[Row][Col];
                if (Text.empty())
                    continue;
                if (Text[0] == '#')
                    Target->WriteNumber(static_cast<uint32_t>(Row), static_cast<uint32_t>(Col),
                                        std::stod(Text.substr(1)));
                else
                    Target->WriteText(static_cast<uint32_t>(Row), static_cast<uint32_t>(Col), Text);
            }
    }
    Workbook.WriteToFile(FileName, FormatForFile(FileName), /*AOverwriteExisting=*/true);
}

/// The workbook read back through the model: each sheet's name and the display texts of its rows
/// 0 to its last row, columns 0 to its last column.
inline TBook ReadBook(const std::string& FileName) {
    LineFormat();
    TsWorkbook Workbook;
    Workbook.ReadFromFile(FileName);
    TBook Book;
    for (int32_t Index = 0; Index < Workbook.GetWorksheetCount(); ++Index) {
        TsWorksheet* Sheet = Workbook.GetWorksheetByIndex(Index);
        TSheet Read{Sheet->Name(), {}};
        if (Sheet->GetCellCount() > 0)
            for (uint32_t Row = 0; Row <= Sheet->GetLastRowIndex(); ++Row) {
                std::vector<std::string> Texts;
                for (uint32_t Col = 0; Col <= Sheet->GetLastColIndex(); ++Col)
                    Texts.push_back(Sheet->ReadAsText(Sheet->FindCell(Row, Col)));
                Read.Rows.push_back(Texts);
            }
        Book.push_back(Read);
    }
    return Book;
}

/// The content kind of one cell of a file's sheet (ckEmpty for a missing cell or sheet).
inline TsCellContentKind CellKind(const std::string& FileName, const std::string& Sheet,
                                  uint32_t Row, uint32_t Col) {
    LineFormat();
    TsWorkbook Workbook;
    Workbook.ReadFromFile(FileName);
    const TsWorksheet* Found = Workbook.GetWorksheetByName(Sheet);
    const TCell* Cell = Found ? Found->FindCell(Row, Col) : nullptr;
    return Cell ? Cell->ContentType : ckEmpty;
}

} // namespace sheettest
