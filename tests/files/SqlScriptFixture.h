// Writes SQL scripts through the SQL-script destination the way a run drives it, and the rows the
// script tests share: quotes, backslashes, line breaks, Unicode, nulls, dates, timestamps and
// large numbers.
#pragma once

#include "database/UDatabaseRegistration.h"
#include "files/writers/USqlWriter.h"
#include "tables/UTableStruct.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqlscript {

using TRows = std::vector<std::vector<std::string>>;

/// What a script is written for.
struct ScriptSettings {
    std::string Kind;
    std::string Schema;
    std::string Table = "T";
    /// "Insert", "Update", "Upsert" or "Replace".
    std::string Mode = "Insert";
    std::string Key;
    std::vector<std::string> Columns = {"ID", "NAME", "NOTE", "D", "TS", "AMOUNT"};
    /// Column name -> date format, for the date columns.
    std::vector<std::pair<std::string, std::string>> DateFormats = {
        {"D", "yyyy-mm-dd"}, {"TS", "yyyy-mm-dd hh24:mi:ss"}};
    /// Columns whose source type is numeric.
    std::vector<std::string> NumericColumns = {"ID", "AMOUNT"};
    std::string Encoding = "utf8";
    /// Columns the source declares national (nvarchar).
    std::vector<std::string> NationalColumns;
    /// Whether the values are handed on as views, as a run hands on a large value it reads.
    bool AsViews = false;
};

/// The values written and, per column of ScriptSettings's default columns, what a database keeps.
inline TRows SampleRows() {
    return {
        {"1", "O'Brien", "ends in a backslash\\", "2021-03-04", "2021-03-04 05:06:07",
         "9007199254740993"},
        {"2", "it's \"quoted\" ');drop table x;--", "two\r\nlines\nand\ttab", "1999-12-31",
         "2000-01-01 00:00:00", "-1234.5"},
        {"3", "Grüße 日本 😀", "null", "", "null", "0"},
        {"4", ":P_NAME and :P_NOTE", "\\'; select 1; --", "2024-02-29", "2024-02-29 23:59:59", ""},
    };
}

/// SampleRows as the table holds them: "<null>" for nulls, numbers as written.
inline TRows SampleRowsStored() {
    TRows Rows = SampleRows();
    Rows[2][2] = "<null>";
    Rows[2][3] = "<null>";
    Rows[2][4] = "<null>";
    Rows[3][5] = "<null>";
    return Rows;
}

/// Writes Rows to File as a script of these settings; Failed collects the rows the writer refused.
inline void WriteScript(const std::string& File, const ScriptSettings& Setup, const TRows& Rows,
                        std::vector<std::string>* Failed = nullptr) {
    RegisterDatabaseLayer();
    TTableStruct Dest;
    Dest.SetDBType(Setup.Kind);
    Dest.FSchema = Setup.Schema;
    Dest.FTableName = Setup.Table;
    Dest.FWriteMode = Setup.Mode;
    Dest.FKeyField = Setup.Key;
    Dest.SetSelectedFieldNames(Setup.Columns);
    for (const auto& [Name, Format] : Setup.DateFormats)
        Dest.FDateFormats.SetValue(Name, Format);

    TTableStruct Source;
    Source.FTableName = "SRC";
    Source.SetSelectedFieldNames(Setup.Columns);
    for (const auto& Name : Setup.Columns) {
        bool Numeric = false;
        for (const auto& N : Setup.NumericColumns)
            Numeric = Numeric || N == Name;
        Source.FFieldTypes.AddOrSetValue(Name,
                                         Numeric ? TFieldType::ftFloat : TFieldType::ftString);
    }
    // A column with a date format holds dates: a date alone, or a date and time of day.
    for (const auto& [Name, Format] : Setup.DateFormats)
        Source.FFieldTypes.AddOrSetValue(Name, Format.find("hh") != std::string::npos
                                                   ? TFieldType::ftDateTime
                                                   : TFieldType::ftDate);
    for (const auto& Name : Setup.NationalColumns)
        Source.FFieldDBTypes.SetValue(Name, "nvarchar(100)");

    TSqlWriter Writer;
    Writer.SetFileName(File);
    Writer.SetEncoding(Setup.Encoding);
    Writer.SetTableInfo(&Dest);
    Writer.InitBySourceTableStruct(&Source);
    Writer.Open();
    for (const auto& Row : Rows) {
        Writer.ClearValues();
        for (size_t Index = 0; Index < Row.size(); ++Index)
            if (Setup.AsViews)
                Writer.SetValueView(static_cast<int>(Index), Row[Index]);
            else
                Writer.SetValue(static_cast<int>(Index), Row[Index]);
        try {
            Writer.Write();
        } catch (const std::exception& Error) {
            if (!Failed)
                throw;
            Failed->push_back(Row[0] + ": " + Error.what());
        }
    }
    Writer.Close();
}

/// Whether /usr/bin/python3 has its sqlite3 module (the runner of RunSqliteScript).
inline bool HaveSqliteRunner() {
    int Code = -1;
    testsupport::RunCommand("/usr/bin/python3 -c 'import sqlite3' 2>/dev/null", &Code);
    return Code == 0;
}

/// Runs a script file in the SQLite database as one script, its bytes as they are: the sqlite3
/// shell reads line by line and drops the CR of a CR LF inside a literal. Gives the exit status,
/// the error text in Output.
inline int RunSqliteScript(const std::string& Database, const std::string& File,
                           std::string& Output) {
    int Code = -1;
    Output = testsupport::RunCommand(
        "/usr/bin/python3 -c 'import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "c.executescript(open(sys.argv[2], encoding=\"utf-8-sig\", newline=\"\").read())\n"
        "c.commit()' " +
            Database + " " + File + " 2>&1",
        &Code);
    return Code;
}

/// Hex digits of a text, two a byte, upper case.
inline std::string Hex(const std::string& Text) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Result;
    for (unsigned char Byte : Text) {
        Result += Digits[Byte >> 4];
        Result += Digits[Byte & 15];
    }
    return Result;
}

/// The text of hex digits (either case).
inline std::string Unhex(const std::string& Digits) {
    auto Value = [](char C) { return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10; };
    std::string Result;
    for (size_t Pos = 0; Pos + 1 < Digits.size(); Pos += 2)
        Result += static_cast<char>(Value(Digits[Pos]) * 16 + Value(Digits[Pos + 1]));
    return Result;
}

/// Rows printed one a line as hex fields joined by "|", "N" standing for null.
inline TRows ParseHexRows(const std::string& Output) {
    TRows Rows;
    size_t Start = 0;
    while (Start < Output.size()) {
        size_t End = Output.find('\n', Start);
        if (End == std::string::npos)
            End = Output.size();
        std::string Line = Output.substr(Start, End - Start);
        Start = End + 1;
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.empty())
            continue;
        std::vector<std::string> Row;
        size_t FieldStart = 0;
        while (true) {
            const size_t Bar = Line.find('|', FieldStart);
            const std::string Field = Line.substr(FieldStart, Bar - FieldStart);
            Row.push_back(Field == "N" ? std::string("<null>") : Unhex(Field));
            if (Bar == std::string::npos)
                break;
            FieldStart = Bar + 1;
        }
        Rows.push_back(Row);
    }
    return Rows;
}

/// Numbers compared by value: "-1234.50" and "-1234.5" are the same amount.
inline std::string TrimNumber(std::string Text) {
    if (Text.find('.') == std::string::npos)
        return Text;
    while (!Text.empty() && Text.back() == '0')
        Text.pop_back();
    if (!Text.empty() && Text.back() == '.')
        Text.pop_back();
    return Text;
}

/// The rows with the last column's numbers trimmed (see TrimNumber).
inline TRows WithTrimmedAmounts(TRows Rows) {
    for (auto& Row : Rows)
        if (!Row.empty())
            Row.back() = TrimNumber(Row.back());
    return Rows;
}

/// A table and columns whose names hold "]", a double quote, an apostrophe, ";" and a line break:
/// each ends a wrongly quoted name early. The first column is the key.
inline ScriptSettings OddNameSettings(const std::string& Kind, const std::string& Table) {
    ScriptSettings Setup;
    Setup.Kind = Kind;
    Setup.Table = Table;
    Setup.Columns = {"BR]K", "DQ\"X", "SQ'X", "SEMI;X", "LINE\nBREAK"};
    Setup.DateFormats.clear();
    Setup.NumericColumns = {"BR]K"};
    Setup.Key = "BR]K";
    return Setup;
}

/// The table part of the odd names, after a prefix that keeps runs apart.
inline std::string OddTableName(const std::string& Prefix) {
    return Prefix + "]\"';\nT";
}

/// Writes and runs an Insert, an Update and an Upsert script of the odd names (RunFile(File) runs
/// one, failing the test itself), then compares what Stored() gives: the rows in key order, one a
/// line, fields joined by "|".
template <class TRun, class TRead>
void CheckOddNames(const ScriptSettings& Base, const std::string& Folder, TRun&& RunFile,
                   TRead&& Stored) {
    const std::pair<std::string, TRows> Steps[] = {
        {"Insert", {{"1", "a", "b", "c", "d"}, {"2", "e", "f", "g", "h"}}},
        {"Update", {{"2", "u", "v", "w", "x"}}},
        {"Upsert", {{"1", "p", "q", "r", "s"}, {"3", "i", "j", "k", "l"}}},
    };
    for (const auto& [Mode, Rows] : Steps) {
        ScriptSettings Setup = Base;
        Setup.Mode = Mode;
        const std::string File = Folder + "/odd" + Base.Kind + Mode + ".sql";
        WriteScript(File, Setup, Rows);
        RunFile(File);
    }
    EXPECT_EQ(Stored(), "1|p|q|r|s\n2|u|v|w|x\n3|i|j|k|l\n") << Base.Kind;
}

} // namespace sqlscript
