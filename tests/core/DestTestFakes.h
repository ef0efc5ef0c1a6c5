// Recording file writers, a scripted destination database side and helpers for the tests of the
// destination options, export options and the session object factory (header-only).
#pragma once

#include "core/records/UDBWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/UFileWriterMakers.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "tables/UDBTableStruct.h"
#include "tables/UTableStruct.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace desttest {

/// A file writer that records every setting it receives, in order, as "Name(value)".
template <class TSettings> class RecordingWriter : public TDataWriter, public TSettings {
public:
    // Shared log of the base and the derived writers, in call order. Calls with a single plain
    // value carry it in the entry; SetDestOptions, SetColumnNames, SetColumnIndexes and
    // SetTableInfo leave only their bare name here, so their data has to be checked through
    // Columns, Indexes and Structure.
    std::vector<std::string> Calls;
    std::vector<std::string> Columns;
    std::vector<std::string> Indexes;
    // Not owned, and null until a table structure is handed over. It points at the caller's
    // object, so read it only while that object lives.
    TTableStruct* Structure = nullptr;

    const std::vector<std::string>& GetColumnNames() override { return Columns; }
    void SetFileName(const std::string& Name) override {
        Calls.push_back("SetFileName(" + Name + ")");
    }
    void SetEncoding(const std::string& Name) override {
        Calls.push_back("SetEncoding(" + Name + ")");
    }
    // Needs a non-null structure, since the selected field names are copied out at once. Later
    // changes to the structure show through Structure but not in Columns, and a later
    // SetColumnNames replaces the copied names.
    void SetDestOptions(TTableStruct* TableStruct) override {
        Structure = TableStruct;
        Columns = TableStruct->FSelectedFieldNames.Strings();
        Calls.push_back("SetDestOptions");
    }
    void SetColumnNames(const std::vector<std::string>& Names) override {
        Columns = Names;
        Calls.push_back("SetColumnNames");
    }
    void SetColumnIndexes(const std::vector<std::string>& List) override {
        Indexes = List;
        Calls.push_back("SetColumnIndexes");
    }

protected:
    void Record(const std::string& Name, const std::string& Value) {
        Calls.push_back(Name + "(" + Value + ")");
    }
    // Gives switches one fixed spelling in the log: SetHeader(true) is recorded as "SetHeader(1)",
    // SetHeader(false) as "SetHeader(0)".
    static std::string Flag(bool Value) { return Value ? "1" : "0"; }
};

class TxtWriter : public RecordingWriter<TTxtWriterSettings> {
public:
    void SetDelimiter(const std::string& Value) override { Record("SetDelimiter", Value); }
    void SetQuotedBy(const std::string& Value) override { Record("SetQuotedBy", Value); }
    void SetHeader(bool Value) override { Record("SetHeader", Flag(Value)); }
    void SetTrailing(bool Value) override { Record("SetTrailing", Flag(Value)); }
    void SetQuotedNumber(bool Value) override { Record("SetQuotedNumber", Flag(Value)); }
    void SetReplaceCRLF(bool Value) override { Record("SetReplaceCRLF", Flag(Value)); }
};

class ExcelWriter : public RecordingWriter<TExcelWriterSettings> {
public:
    void SetSheetName(const std::string& Value) override { Record("SetSheetName", Value); }
    void SetRecordsPerSheet(int Value) override {
        Record("SetRecordsPerSheet", std::to_string(Value));
    }
    void SetSaveType(const std::string& Value) override { Record("SetSaveType", Value); }
    // Only logs the request; no file is touched.
    void BackupFile(bool Replace) override { Record("BackupFile", Flag(Replace)); }
};

class JsonWriter : public RecordingWriter<TJsonWriterSettings> {
public:
    void SetJsonFormat(const std::string& Value) override { Record("SetJsonFormat", Value); }
    void SetArrayName(const std::string& Value) override { Record("SetArrayName", Value); }
};

class XmlWriter : public RecordingWriter<TXmlWriterSettings> {
public:
    void SetRootName(const std::string& Value) override { Record("SetRootName", Value); }
    void SetRecordName(const std::string& Value) override { Record("SetRecordName", Value); }
    void SetFieldNodeType(const std::string& Value) override { Record("SetFieldNodeType", Value); }
};

// Adds no setters of its own, so its log holds nothing but the entries of the base class.
class HtmlWriter : public RecordingWriter<TFileWriterSettings> {};

class SqlWriter : public RecordingWriter<TSqlWriterSettings> {
public:
    // Captures the same data as SetDestOptions but logs another name, so a test can tell which of
    // the two calls was made.
    void SetTableInfo(TTableStruct* TableStruct) override {
        Structure = TableStruct;
        Columns = TableStruct->FSelectedFieldNames.Strings();
        Calls.push_back("SetTableInfo");
    }
    void SetLoadsDateFormats(bool Loads) override { Record("SetLoadsDateFormats", Flag(Loads)); }
};

/// Registers recording makers for every file format while it lives; Last* point at the writer
/// made last of each format (owned by whoever took it).
class RecordingWriterMakers {
public:
    // The Last* pointers are null until a writer of that format is made, and they dangle once its
    // owner destroys it, so inspect a writer before its owner lets go.
    TxtWriter* LastTxt = nullptr;
    ExcelWriter* LastExcel = nullptr;
    JsonWriter* LastJson = nullptr;
    XmlWriter* LastXml = nullptr;
    HtmlWriter* LastHtml = nullptr;
    SqlWriter* LastSql = nullptr;
    // Total over all formats, never reset; the difference between two readings tells how many
    // writers a step made.
    int Made = 0;

    // The makers capture this, so the object must stay at one address while they are registered,
    // which is why it cannot be copied. The makers registered before are kept for the destructor.
    RecordingWriterMakers() {
        TFileWriterMakers Makers;
        Makers.Txt = [this] { return Make<TTxtWriterSettings>(LastTxt); };
        Makers.Excel = [this] { return Make<TExcelWriterSettings>(LastExcel); };
        Makers.Json = [this] { return Make<TJsonWriterSettings>(LastJson); };
        Makers.Xml = [this] { return Make<TXmlWriterSettings>(LastXml); };
        Makers.Html = [this] { return Make<TFileWriterSettings>(LastHtml); };
        Makers.Sql = [this] { return Make<TSqlWriterSettings>(LastSql); };
        Previous_ = SetFileWriterMakers(std::move(Makers));
    }
    // Puts back what the constructor replaced. Nested instances must therefore end in reverse
    // order of creation, or an outer one's makers could be registered again after it is gone.
    ~RecordingWriterMakers() { SetFileWriterMakers(std::move(Previous_)); }
    RecordingWriterMakers(const RecordingWriterMakers&) = delete;
    RecordingWriterMakers& operator=(const RecordingWriterMakers&) = delete;

private:
    // TSettings is named by the caller, while TWriter is deduced from the Last pointer passed in,
    // so LastTxt yields a TxtWriter.
    template <class TSettings, class TWriter> TMadeFileWriter<TSettings> Make(TWriter*& Last) {
        auto Writer = std::make_unique<TWriter>();
        Last = Writer.get();
        ++Made;
        TMadeFileWriter<TSettings> Result;
        // Settings and Writer are two views of one object. The raw pointer has to be taken before
        // the move below, which leaves the local Writer null.
        Result.Settings = Writer.get();
        Result.Writer = std::move(Writer);
        return Result;
    }

    TFileWriterMakers Previous_;
};

/// A catalogue of tables given by the test: "SCHEMA.TABLE" -> column name=type text, and their
/// field types.
class ScriptedDictionary : public TDBStructDictionary {
public:
    // DBType and FieldType are answered by different methods and nothing checks that they agree,
    // so a test must fill in a matching pair.
    struct Column {
        std::string Name;
        std::string DBType;
        TFieldType FieldType;
    };
    // Keys are matched exactly, including case: "scott.emp" does not find "SCOTT.EMP".
    std::map<std::string, std::vector<Column>> Tables;
    // Filled by GetDBFieldTypes only; OpenQueryColumns leaves no trace here.
    std::vector<std::string> Requests;

    // Yields one entry per column in table order, such as "ID=NUMBER(10)". An unknown table gives
    // an empty list, not an error, but is still logged.
    TTextList GetDBFieldTypes(const std::string& Schema, const std::string& TableName) override {
        Requests.push_back(Schema + "." + TableName);
        TTextList Types;
        for (const auto& Col : Find(Schema + "." + TableName))
            Types.Add(Col.Name + "=" + Col.DBType);
        return Types;
    }
    std::string GetSelectAllSql(const std::string& Schema, const std::string& TableName) override {
        return "select * from " + Schema + "." + TableName;
    }
    void FetchColumnEncodings(const std::string&, const std::string&, TTextList&) override {}
    // Cuts the table name out by position: "select * from " is 14 characters long, so with
    // SCOTT.EMP " where" is found at 23 and 23 - 14 = 9 characters are taken. Without " where" the
    // rest of the text is the name; a text shorter than 14 characters makes substr throw.
    std::vector<TResultColumn> OpenQueryColumns(const std::string& Sql) override {
        // "select * from S.T where 1=0"
        const std::string Name = Sql.substr(14, Sql.find(" where") - 14);
        std::vector<TResultColumn> Result;
        for (const auto& Col : Find(Name))
            Result.push_back({Col.Name, Col.FieldType});
        return Result;
    }

private:
    const std::vector<Column>& Find(const std::string& Name) {
        // Static, so that a reference to it stays valid after the return. Looking up with find
        // also keeps unknown names from being added to Tables.
        static const std::vector<Column> None;
        const auto Found = Tables.find(Name);
        return Found == Tables.end() ? None : Found->second;
    }
};

class PlainDBWriter : public TDBWriter {};

/// The destination side of a test, registered while it lives.
class ScriptedDestSide : public TDestDBSide {
public:
    ScriptedDictionary Dictionary;
    std::string Schema = "SCOTT";
    std::string Caption = "SCOTT@dbhost:1521:ORCL";
    int WritersMade = 0;
    // When false, only GetCurrentSchema fails; the caption, the dictionary and new writers stay
    // available.
    bool Connected = true;

    // Starts with one table, SCOTT.EMP, which lies in the default Schema; tests may change or add
    // tables through Dictionary.
    ScriptedDestSide() {
        Dictionary.Tables["SCOTT.EMP"] = {{"ID", "NUMBER(10)", TFieldType::ftInteger},
                                          {"NAME", "VARCHAR2(40)", TFieldType::ftString},
                                          {"HIRED", "DATE", TFieldType::ftDateTime}};
        Previous_ = SetDestDBSide(this);
    }
    // Restores the side registered before, so nested instances must end in reverse order.
    ~ScriptedDestSide() override { SetDestDBSide(Previous_); }
    ScriptedDestSide(const ScriptedDestSide&) = delete;
    ScriptedDestSide& operator=(const ScriptedDestSide&) = delete;

    std::string GetDBType() const override { return "Oracle"; }
    std::string GetConnectionCaption() const override { return Caption; }
    std::unique_ptr<TDBWriter> NewDBWriter() override {
        ++WritersMade;
        return std::make_unique<PlainDBWriter>();
    }
    // Hands out the member itself, so tables added later are seen through a reference taken
    // earlier, which is valid only while this object lives.
    TDBStructDictionary& GetStructDictionary() override { return Dictionary; }
    std::string GetCurrentSchema() override {
        if (!Connected)
            throw EKestrova("not logged on");
        return Schema;
    }

private:
    // Not owned; it must still be alive when the destructor registers it again.
    TDestDBSide* Previous_ = nullptr;
};

/// The "key=value" lines of a section, sorted, to compare files whatever their key order.
inline std::vector<std::string> SectionLines(const std::string& FileName,
                                             const std::string& Section) {
    IniFile Ini(FileName);
    std::vector<std::string> Lines = Ini.ReadSectionValues(Section);
    // Plain string order, so upper case sorts before lower case; repeated lines are kept and count
    // in a comparison.
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

} // namespace desttest
