// The files of every load kind the program knows, written from a grid of texts, for the tables
// that give each kind the same case: the program's list of "<kind>ToTable" loads and this file's
// way of writing each, so that a kind the program gains fails those tables until it is written
// here.
#pragma once

#include "core/model/UConvertTypeOptions.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace loadkindfiles {

/// A file's grid: the first line the header, an empty line a blank row.
using TGrid = std::vector<std::vector<std::string>>;

/// How a kind's file is written from a grid.
enum class TWriter { Delimited, Json, Xml, Xlsx, Xls, Rdf };

/// A source kind of the program and how its files are written and named in a session.
struct TKind {
    std::string SourceType; // as the task kind names it ("Csv", "Excel")
    std::string Ext;
    TWriter Writer;
    std::string Keys; // the kind's own session keys
};

/// The ways of writing each file kind the program loads; none for a kind not written here.
inline std::vector<TKind> WritersOf(const std::string& SourceType) {
    const std::string Text = "SourceEncodingName=utf8\nSourceQuotedBy=\"\nSourceHeader=1\n";
    if (SourceType == "Csv" || SourceType == "Txt")
        return {{SourceType, SourceType == "Csv" ? "csv" : "txt", TWriter::Delimited,
                 Text + "SourceDelimiter=,\n"}};
    if (SourceType == "Tsv")
        return {{SourceType, "tsv", TWriter::Delimited, Text + "SourceDelimiter=TAB\n"}};
    if (SourceType == "Json")
        return {{SourceType, "json", TWriter::Json,
                 "SourceEncodingName=utf8\nDataItem={}|data\nSublevel=1\n"}};
    if (SourceType == "Xml")
        return {{SourceType, "xml", TWriter::Xml,
                 "SourceEncodingName=utf8\nDataItem=<rows>|<row>\nSublevel=1\n"}};
    if (SourceType == "Excel")
        return {{SourceType, "xlsx", TWriter::Xlsx, "Sheet=S\nHeader=1\n"},
                {SourceType, "xls", TWriter::Xls, "Sheet=S\nHeader=1\n"}};
    if (SourceType == "Rdf")
        return {{SourceType, "nt", TWriter::Rdf,
                 "RdfDataMode=Relational\nRdfClassType=http://e.org/Row\n"}};
    return {};
}

/// Every "<kind>ToTable" load the program knows, as its source type and whether it reads a folder.
inline std::vector<std::pair<std::string, bool>> KindsOfTheProgram() {
    std::vector<std::pair<std::string, bool>> Kinds;
    for (const TKindSessionFileSetting& Entry : KnownSessionFileSettings()) {
        const std::string& Type = Entry.ConvertType;
        const size_t To = Type.rfind("ToTable");
        if (To == std::string::npos || To + 7 != Type.size())
            continue;
        std::string Source = Type.substr(0, To);
        const bool Folder = Source.size() > 3 && Source.compare(Source.size() - 3, 3, "Set") == 0;
        if (Folder)
            Source.erase(Source.size() - 3);
        Kinds.emplace_back(Source, Folder);
    }
    return Kinds;
}

/// Text as a JSON (and N-Triples) string literal.
inline std::string QuotedText(const std::string& Text) {
    std::string Quoted = "\"";
    for (const char C : Text)
        Quoted += C == '"' || C == '\\' ? std::string("\\") + C : std::string(1, C);
    return Quoted + "\"";
}

/// The bytes of a text file of the grid in the kind's form.
inline std::string TextOf(const TKind& Kind, const TGrid& Grid) {
    std::string Text;
    if (Kind.Writer == TWriter::Delimited) {
        const char Delimiter = Kind.Ext == "tsv" ? '\t' : ',';
        for (const auto& Line : Grid) {
            for (size_t Index = 0; Index < Line.size(); ++Index)
                Text += (Index ? std::string(1, Delimiter) : "") + Line[Index];
            Text += "\r\n";
        }
        return Text;
    }
    const std::vector<std::string>& Names = Grid.front();
    if (Kind.Writer == TWriter::Json) {
        Text = "{\"data\":[";
        for (size_t Row = 1; Row < Grid.size(); ++Row) {
            Text += Row > 1 ? ",{" : "{";
            for (size_t Index = 0; Index < Names.size(); ++Index)
                Text += (Index ? "," : "") + QuotedText(Names[Index]) + ":" +
                        QuotedText(Grid[Row][Index]);
            Text += "}";
        }
        return Text + "]}\n";
    }
    if (Kind.Writer == TWriter::Rdf) {
        for (size_t Row = 1; Row < Grid.size(); ++Row) {
            const std::string Subject = "<http://e.org/r" + std::to_string(Row) + ">";
            Text += Subject +
                    " <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e.org/Row> .\n";
            for (size_t Index = 0; Index < Names.size(); ++Index)
                Text += Subject + " <http://e.org/" + Names[Index] + "> " +
                        QuotedText(Grid[Row][Index]) + " .\n";
        }
        return Text;
    }
    Text = "<?xml version=\"1.0\"?>\n<rows>\n";
    for (size_t Row = 1; Row < Grid.size(); ++Row) {
        Text += "<row>";
        for (size_t Index = 0; Index < Names.size(); ++Index)
            Text += "<" + Names[Index] + ">" + Grid[Row][Index] + "</" + Names[Index] + ">";
        Text += "</row>\n";
    }
    return Text + "</rows>\n";
}

/// Writes the grid at Path as the kind's file (a workbook's sheet "S"; an empty cell left out).
inline void WriteGrid(const TKind& Kind, const std::string& Path, const TGrid& Grid) {
    if (Kind.Writer != TWriter::Xlsx && Kind.Writer != TWriter::Xls) {
        testsupport::WriteFile(Path, TextOf(Kind, Grid));
        return;
    }
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    for (size_t Row = 0; Row < Grid.size(); ++Row)
        for (size_t Col = 0; Col < Grid[Row].size(); ++Col)
            if (!Grid[Row][Col].empty())
                Sheet->WriteText(static_cast<uint32_t>(Row), static_cast<uint32_t>(Col),
                                 Grid[Row][Col]);
    Book.WriteToFile(Path, Kind.Writer == TWriter::Xlsx ? sfidOOXML : sfidBIFF8,
                     /*AOverwriteExisting=*/true);
}

} // namespace loadkindfiles
