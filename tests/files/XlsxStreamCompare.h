// Reads one XLSX sheet through the spreadsheet source twice, holding the workbook whole and row
// by row, and gathers all a run sees: columns, record count, each record's values, position and
// fault, the read notice, the warnings logged and a failure's text.
#pragma once

#include "files/sheet/UExcelReader.h"

#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace xlsxstream {

/// Everything one read through the source gave.
struct TRead {
    std::vector<std::string> Columns;
    int64_t Count = 0;
    std::vector<std::vector<std::string>> Records;
    std::string Notice;
    std::set<std::string> Warnings;
    std::string Failure;
    bool Streamed = false;

    bool operator==(const TRead& Other) const {
        return Columns == Other.Columns && Count == Other.Count && Records == Other.Records &&
               Notice == Other.Notice && Warnings == Other.Warnings && Failure == Other.Failure;
    }
};

inline std::ostream& operator<<(std::ostream& Out, const TRead& R) {
    Out << "columns:";
    for (const auto& C : R.Columns)
        Out << " [" << C << "]";
    Out << "\ncount: " << R.Count << "\n";
    for (const auto& Rec : R.Records) {
        for (const auto& V : Rec)
            Out << "[" << V << "] ";
        Out << "\n";
    }
    Out << "notice: " << R.Notice << "\nfailure: " << R.Failure << "\n";
    for (const auto& W : R.Warnings)
        Out << "warning: " << W << "\n";
    return Out;
}

/// Reads the sheet as a task does: the sample's open of a few records and close, then the run's
/// open and every record; a record is its values across the columns, the values the bad-row file
/// gets, its position text and its fault. AStream reads row by row from the first byte on,
/// otherwise the workbook is held whole. The columns AShown marks take the cells' shown texts
/// from the run's open on, as a destination asks for them.
inline TRead ReadThrough(const std::string& AFile, const std::string& ASheet, bool AHeader,
                         bool AStream, const std::vector<bool>& AShown = {}) {
    TRead R;
    TMemoryLogAppender Log;
    TLog::GetLogger().AddAppender(&Log);
    try {
        TExcelReader Reader;
        Reader.SetStreamingFrom(AStream ? 0 : TExcelReader::NeverStream);
        Reader.SetFileName(AFile);
        Reader.SetSheetName(ASheet);
        Reader.SetHasHeader(AHeader);
        Reader.Open();
        for (int I = 0; I < 3 && Reader.HasNext(); ++I) {
            Reader.Next();
            (void)Reader.GetValue(0);
        }
        Reader.Close();
        Reader.Open();
        if (!AShown.empty())
            Reader.SetShownTextColumns(AShown);
        R.Streamed = Reader.IsStreamed();
        R.Count = Reader.GetRecordCount();
        for (int C = 0; C < Reader.GetColumnCount(); ++C)
            R.Columns.push_back(Reader.GetColumnName(C));
        if (R.Count > 0)
            Reader.GotoIndex(0);
        while (Reader.HasNext()) {
            Reader.Next();
            std::vector<std::string> Rec;
            for (int C = 0; C < Reader.GetColumnCount(); ++C)
                Rec.push_back(Reader.GetValue(C));
            Rec.push_back("|");
            for (const std::string& V : Reader.GetRecordValues())
                Rec.push_back(V);
            Rec.push_back(Reader.GetPositionText());
            Rec.push_back(Reader.GetRecordFault());
            R.Records.push_back(std::move(Rec));
        }
        R.Notice = Reader.GetReadNotice();
        // A jump back and forth reads the same records.
        if (R.Count > 2) {
            Reader.GotoIndex(R.Count - 1);
            Reader.Next();
            std::vector<std::string> Last;
            for (int C = 0; C < Reader.GetColumnCount(); ++C)
                Last.push_back(Reader.GetValue(C));
            Reader.GotoIndex(1);
            Reader.Next();
            std::vector<std::string> Second;
            for (int C = 0; C < Reader.GetColumnCount(); ++C)
                Second.push_back(Reader.GetValue(C));
            R.Records.push_back(Last);
            R.Records.push_back(Second);
        }
        Reader.Close();
    } catch (const std::exception& Error) {
        R.Failure = Error.what();
    }
    TLog::GetLogger().RemoveAppender(&Log);
    for (const std::string& Line : Log.Lines)
        if (Line.find("[warn]") != std::string::npos)
            R.Warnings.insert(Line.substr(Line.find("[warn]")));
    return R;
}

/// Every entry of the package, with the ones named changed by the function.
inline void PatchPackage(const std::string& AFrom, const std::string& ATo,
                         const std::function<void(const std::string&, std::string&)>& AChange,
                         const std::vector<std::pair<std::string, std::string>>& AAdded = {}) {
    const std::string Bytes = testsupport::ReadFile(AFrom);
    ZipReader Reader;
    Reader.Open(std::string_view(Bytes));
    ZipWriter Writer;
    for (const ZipEntryInfo& Entry : Reader.Entries()) {
        std::string Data;
        Reader.Extract(Entry.Name, Data);
        AChange(Entry.Name, Data);
        Writer.AddEntry(Entry.Name, Data);
    }
    for (const auto& [Name, Data] : AAdded)
        Writer.AddEntry(Name, Data);
    testsupport::WriteFile(ATo, Writer.Finish());
}

/// The text with every match of the pattern replaced (plain text, all occurrences).
inline std::string ReplaceAll(std::string AText, const std::string& AFrom, const std::string& ATo) {
    for (size_t At = AText.find(AFrom); At != std::string::npos;
         At = AText.find(AFrom, At + ATo.size()))
        AText.replace(At, AFrom.size(), ATo);
    return AText;
}

} // namespace xlsxstream
