// A small source of each one-file load kind holding records of two columns, ID and NAME, with the
// session that loads it into a table: the rows of a test over every load kind of the program's
// own list.
#pragma once

#include "core/model/UConvertTypeOptions.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace loadkindsources {

using TRecords = std::vector<std::pair<std::string, std::string>>;

/// A one-file source kind: the SourceType of its load, its file's extension and the keys that
/// read it.
struct TSourceKind {
    std::string Source;
    std::string Ext;
    std::string Keys;
};

inline const std::vector<TSourceKind>& SourceKinds() {
    static const std::vector<TSourceKind> Kinds = {
        {"Csv", "csv", "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n"},
        {"Tsv", "tsv", "SourceDelimiter=TAB\nSourceQuotedBy=\nSourceHeader=1\n"},
        {"Txt", "txt", "SourceDelimiter=|\nSourceQuotedBy=\nSourceHeader=1\n"},
        {"Json", "json", "DataItem=rows\nSublevel=1\n"},
        {"Xml", "xml", "DataItem=<rows>|<row>\nSublevel=1\n"},
        {"Rdf", "nt",
         "RdfDataMode=S-P-O\nRdfClassType=\nColumns=1|3\nSelectedColumnNames=subject|object\n"},
        {"Excel", "xlsx", "Sheet=S\nHeader=1\n"},
    };
    return Kinds;
}

/// Each load kind of the program's list, named by its ConvertType.
inline std::vector<std::string> LoadKinds() {
    std::vector<std::string> Kinds;
    for (const TKindSessionFileSetting& Entry : KnownSessionFileSettings())
        if (Entry.Setting.Category == "Load")
            Kinds.push_back(Entry.ConvertType);
    return Kinds;
}

/// Whether ConvertType loads a folder of files.
inline bool LoadsAFolder(const std::string& ConvertType) {
    return ConvertType.find("SetToTable") != std::string::npos;
}

/// The source kind a load kind reads; null for a kind this list lacks.
inline const TSourceKind* SourceKindOf(const std::string& ConvertType) {
    const std::string Source =
        ConvertType.substr(0, ConvertType.find(LoadsAFolder(ConvertType) ? "SetTo" : "To"));
    for (const TSourceKind& Kind : SourceKinds())
        if (Kind.Source == Source)
            return &Kind;
    return nullptr;
}

inline std::string DelimitedText(const TRecords& Records, char Delimiter) {
    std::string Text = std::string("ID") + Delimiter + "NAME\n";
    for (const auto& [Id, Name] : Records)
        Text += Id + Delimiter + Name + "\n";
    return Text;
}

/// Writes the records as a file of Kind (a workbook by openpyxl, from their comma-separated
/// text beside it); what went wrong, or empty.
inline std::string WriteSource(const TSourceKind& Kind, const std::string& File,
                               const TRecords& Records) {
    std::string Text;
    if (Kind.Ext == "csv" || Kind.Ext == "xlsx") {
        Text = DelimitedText(Records, ',');
    } else if (Kind.Ext == "tsv") {
        Text = DelimitedText(Records, '\t');
    } else if (Kind.Ext == "txt") {
        Text = DelimitedText(Records, '|');
    } else if (Kind.Ext == "json") {
        Text = "{\"rows\": [";
        for (const auto& [Id, Name] : Records)
            Text += std::string(Text.back() == '[' ? "" : ",") + "{\"ID\": " + Id +
                    ", \"NAME\": \"" + Name + "\"}";
        Text += "]}\n";
    } else if (Kind.Ext == "xml") {
        Text = "<rows>";
        for (const auto& [Id, Name] : Records)
            Text += "<row><ID>" + Id + "</ID><NAME>" + Name + "</NAME></row>";
        Text += "</rows>\n";
    } else {
        for (const auto& [Id, Name] : Records)
            Text += "<http://e.org/" + Id + "> <http://e.org/name> \"" + Name + "\" .\n";
    }
    if (Kind.Ext != "xlsx") {
        testsupport::WriteFile(File, Text);
        return {};
    }
    const std::string Csv = File + ".csv";
    testsupport::WriteFile(Csv, Text);
    int Exit = -1;
    const std::string Said = testsupport::RunCommand(
        "/usr/bin/python3 -c 'import sys,csv,openpyxl\n"
        "b=openpyxl.Workbook();s=b.active;s.title=\"S\"\n"
        "[s.append(r) for r in csv.reader(open(sys.argv[2]))]\n"
        "b.save(sys.argv[1])' " +
            testsupport::ShellQuoted(File) + " " + testsupport::ShellQuoted(Csv) + " 2>&1",
        &Exit);
    std::remove(Csv.c_str());
    return Exit == 0 ? std::string() : Said;
}

/// The [Load] section that loads the source file (or, for a folder kind, every file of its kind
/// in the file's folder) into Schema.Table with the given DestFields.
inline std::string LoadSection(const std::string& ConvertType, const TSourceKind& Kind,
                               const std::string& SourceFile, const std::string& Schema,
                               const std::string& Table, const std::string& DestFields) {
    const bool Folder = LoadsAFolder(ConvertType);
    const std::string Data = SourceFile.substr(0, SourceFile.rfind('/'));
    return "[Load]\nConvertType=" + ConvertType + "\nSourceType=" + Kind.Source +
           (Folder ? "Set" : "") + "\nDestType=Table\n" + Kind.Keys +
           (Folder ? "DataFolder=" + Data + "\nFilter=*." + Kind.Ext + "\n"
                   : "SourceStoreType=File\nSourceFile=" + SourceFile + "\n") +
           "DestSchema=" + Schema + "\nDestTable=" + Table + "\nDestFields=" + DestFields +
           "\nLoadType=0\nSaveTo=Database Table\nErrorsToAllow=10\n";
}

} // namespace loadkindsources
