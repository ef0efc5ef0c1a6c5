// Fakes for the source option tests: record sources of every file kind that log the settings they
// receive, a web downloader, and a source database with its catalogue and SQL dialect.
#pragma once

#include "core/records/UDBReader.h"
#include "core/ports/USourceDBSide.h"
#include "core/ports/USourceReaderMakers.h"
#include "core/ports/UWebDownload.h"
#include "platform/base/Error.h"
#include "tables/UDBTableStruct.h"
#include "tables/USqlDialect.h"
#include "support/UTextList.h"
#include "tests/common/FakeDataReader.h"
#include "tests/common/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sourcetest {

using Rows = std::vector<std::vector<std::string>>;

/// Rows in memory that also take a kind's settings, logging each as "Name=value" in call order.
template <class TSettings>
class FakeSettingsReader : public testsupport::FakeDataReader, public TSettings {
public:
    // The fakes for the single file kinds inherit this constructor, so ScopedFileReaders can build
    // each of them from the same two arguments.
    FakeSettingsReader(std::vector<std::string> Columns, Rows Data)
        : FakeDataReader(std::move(Columns), std::move(Data)) {}

    // One entry per logged call, oldest first, so a test can check the order of the settings as
    // well as their values. SetStartRow(2), for example, adds "SetStartRow=2".
    std::vector<std::string> Calls;

    void SetFileName(const std::string& Name) override { Log("SetFileName", Name); }
    void SetFileNameAsColumn(bool Value) override { Log("SetFileNameAsColumn", Value); }
    void SetFileNameWithoutExt(bool Value) override { Log("SetFileNameWithoutExt", Value); }

protected:
    // The other overloads and LogChar turn their value into text and end here, which keeps the
    // "Name=value" form in one place.
    void Log(const std::string& Name, const std::string& Value) {
        Calls.push_back(Name + "=" + Value);
    }
    // The explicit std::string matters: a bare literal converts to bool in preference to
    // std::string, so this overload would call itself without end.
    void Log(const std::string& Name, bool Value) { Log(Name, std::string(Value ? "1" : "0")); }
    // Callers holding an int cast it to int64_t first, since a plain int converts equally well to
    // bool and to int64_t and the call would be ambiguous.
    void Log(const std::string& Name, int64_t Value) { Log(Name, std::to_string(Value)); }
    // A zero character is logged as "#0" so that it shows in a comparison; a semicolon gives
    // "SetDelimiter=;". The separate name avoids a choice between the bool and int64_t overloads,
    // which a char fits equally well.
    void LogChar(const std::string& Name, char Value) {
        Log(Name, Value == '\0' ? std::string("#0") : std::string(1, Value));
    }
};

class FakeTxtReader : public FakeSettingsReader<TTxtReaderSettings> {
public:
    using FakeSettingsReader::FakeSettingsReader;
    void SetEncodingName(const std::string& Name) override { Log("SetEncodingName", Name); }
    void SetStartRow(int64_t Row) override { Log("SetStartRow", Row); }
    void SetMultiLine(bool Value) override { Log("SetMultiLine", Value); }
    void SetDelimiter(char Delimiter) override { LogChar("SetDelimiter", Delimiter); }
    void SetQuoteChar(char Quote) override { LogChar("SetQuoteChar", Quote); }
    // Besides logging, this sets the inherited FHasHeader, unlike the method of the same name in
    // FakeExcelReader, which leaves the flag alone.
    void SetHasHeader(bool Value) override {
        Log("SetHasHeader", Value);
        FHasHeader = Value;
    }
    void SetColumnCount(int Count) override { Log("SetColumnCount", static_cast<int64_t>(Count)); }
};

class FakeExcelReader : public FakeSettingsReader<TExcelReaderSettings> {
public:
    using FakeSettingsReader::FakeSettingsReader;
    /// The workbook's sheets; the first is the first sheet.
    std::vector<std::string> Sheets{"First", "Sales"};
    // Empty until SetSheetName or SelectFirstSheet is called; GetSheetName returns whatever was
    // set last.
    std::string SheetName;

    // The name is taken without a look at Sheets, so a test can select a missing sheet and let the
    // code under test find out through SheetExists.
    void SetSheetName(const std::string& Name) override {
        Log("SetSheetName", Name);
        SheetName = Name;
    }
    void SetSheetNamed(bool Value) override {
        // False leaves no trace in Calls. For true, the literal below goes to the bool overload of
        // Log, where a non-null pointer counts as true, and the entry reads "SetSheetNamed=1".
        if (Value)
            Log("SetSheetNamed", "1");
    }
    std::string GetSheetName() const override { return SheetName; }
    // The comparison is exact, so with the default sheets "Sales" is found and "sales" is not.
    bool SheetExists(const std::string& Name) override {
        for (const auto& Sheet : Sheets)
            if (Sheet == Name)
                return true;
        return false;
    }
    // Sheets must hold at least one name, because front() on an empty vector is undefined. The
    // entry has an empty value and reads "SelectFirstSheet=".
    void SelectFirstSheet() override {
        Log("SelectFirstSheet", std::string());
        SheetName = Sheets.front();
    }
    void SetHasHeader(bool Value) override { Log("SetHasHeader", Value); }
};

class FakeJsonReader : public FakeSettingsReader<TJsonReaderSettings> {
public:
    using FakeSettingsReader::FakeSettingsReader;
    /// The data item paths that lead to data in the file.
    std::vector<std::string> KnownPaths{"orders|items^"};
    std::string Path;

    void SetEncodingName(const std::string& Name) override { Log("SetEncodingName", Name); }
    // The path is stored before it is checked, so GetDataItemPath returns it even after a false
    // result. With the default KnownPaths, "orders" gives false but remains the current path.
    bool SetDataItemPath(const std::string& NewPath) override {
        Log("SetDataItemPath", NewPath);
        Path = NewPath;
        for (const auto& Known : KnownPaths)
            if (Known == NewPath)
                return true;
        return false;
    }
    std::string GetDataItemPath() const override { return Path; }
    // This neither logs nor selects anything: Path changes only through SetDataItemPath. A test
    // that changes KnownPaths has to leave at least one entry for front().
    std::string FindDefaultDataItem() override { return KnownPaths.front(); }
    void SetSublevel(int Sublevel) override { Log("SetSublevel", static_cast<int64_t>(Sublevel)); }
    void SetRecordOn(const std::string& Text) override { Log("SetRecordOn", Text); }
    void SetArrayDataMode(const std::string& Mode) override { Log("SetArrayDataMode", Mode); }
    void SetArrayObjectValueMode(const std::string& Mode) override {
        Log("SetArrayObjectValueMode", Mode);
    }
    // The names are dropped without a log entry, so Calls cannot show whether they were passed.
    void SetWantedColumnNames(const std::vector<std::string>& /*Names*/) override {}
};

class FakeXmlReader : public FakeSettingsReader<TXmlReaderSettings> {
public:
    using FakeSettingsReader::FakeSettingsReader;
    std::vector<std::string> KnownPaths{"<catalog>|<books>|<book>"};
    std::string RootElement = "catalog";
    void SetWantedColumnNames(const std::vector<std::string>& /*Names*/) override {}
    /// What LoadStructure lists under the current path.
    std::vector<std::string> Structure{"books"};
    std::string Path;

    // As in FakeJsonReader, an unknown path is kept although the result is false, and a later
    // LoadStructure logs that path.
    bool SetDataItemPath(const std::string& NewPath) override {
        Log("SetDataItemPath", NewPath);
        Path = NewPath;
        for (const auto& Known : KnownPaths)
            if (Known == NewPath)
                return true;
        return false;
    }
    std::string GetDataItemPath() const override { return Path; }
    std::string ReadRootElementName() override { return RootElement; }
    // The log entry tells which path was current, but the answer is the same Structure for every
    // path. A test that walks down several levels has to change Structure between the calls.
    std::vector<std::string> LoadStructure() override {
        Log("LoadStructure", Path);
        return Structure;
    }
    void SetSublevel(int Sublevel) override { Log("SetSublevel", static_cast<int64_t>(Sublevel)); }
    void SetRecordOn(const std::string& Text) override { Log("SetRecordOn", Text); }
};

class FakeRdfReader : public FakeSettingsReader<TRdfReaderSettings> {
public:
    using FakeSettingsReader::FakeSettingsReader;
    void SetDataMode(const std::string& Mode) override { Log("SetDataMode", Mode); }
    void SetClassType(const std::string& Iri) override { Log("SetClassType", Iri); }
};

/// Registers the five fake file readers for its lifetime (the makers before it come back after).
/// Every reader made serves Columns and Data; the last one of each kind stays reachable.
class ScopedFileReaders {
public:
    // Each registered lambda captures this and writes to a member when a reader is made. The
    // object must therefore stay at its address while registered, which is why copying is deleted
    // below.
    ScopedFileReaders(std::vector<std::string> Columns, Rows Data)
        : Columns_(std::move(Columns)), Data_(std::move(Data)) {
        // The setter hands back the maker it replaces, and the destructor needs that value to undo
        // the registration.
        PreviousTxt_ =
            SetTxtReaderMaker([this] { return Make<FakeTxtReader, TTxtReaderSettings>(Txt); });
        PreviousExcel_ = SetExcelReaderMaker(
            [this] { return Make<FakeExcelReader, TExcelReaderSettings>(Excel); });
        PreviousJson_ =
            SetJsonReaderMaker([this] { return Make<FakeJsonReader, TJsonReaderSettings>(Json); });
        PreviousXml_ =
            SetXmlReaderMaker([this] { return Make<FakeXmlReader, TXmlReaderSettings>(Xml); });
        PreviousRdf_ =
            SetRdfReaderMaker([this] { return Make<FakeRdfReader, TRdfReaderSettings>(Rdf); });
    }
    // Nested scopes must end in reverse order, since each one restores what it found: an outer
    // scope ending first would be followed by the inner one putting the outer's dead lambdas back.
    ~ScopedFileReaders() {
        SetTxtReaderMaker(PreviousTxt_);
        SetExcelReaderMaker(PreviousExcel_);
        SetJsonReaderMaker(PreviousJson_);
        SetXmlReaderMaker(PreviousXml_);
        SetRdfReaderMaker(PreviousRdf_);
    }
    ScopedFileReaders(const ScopedFileReaders&) = delete;
    ScopedFileReaders& operator=(const ScopedFileReaders&) = delete;

    // These pointers are null until a reader of the kind is made, and do not own it. The caller of
    // the maker holds the reader, so a pointer may be used only while that reader lives; making
    // another of the same kind overwrites it.
    FakeTxtReader* Txt = nullptr;
    FakeExcelReader* Excel = nullptr;
    FakeJsonReader* Json = nullptr;
    FakeXmlReader* Xml = nullptr;
    FakeRdfReader* Rdf = nullptr;
    /// Called on every reader made, before it is handed out.
    std::function<void(testsupport::FakeDataReader&)> Adjust;

private:
    // Last is the member for this kind of reader. Columns_ and Data_ are copied rather than moved,
    // so a second reader serves the same rows as the first.
    template <class TReader, class TSettings> TMadeSourceReader<TSettings> Make(TReader*& Last) {
        auto Reader = std::make_unique<TReader>(Columns_, Data_);
        // Adjust runs before Last is set, so it has to work on its argument: the member for this
        // kind is still null or points to the reader made before.
        if (Adjust)
            Adjust(*Reader);
        Last = Reader.get();
        // The settings pointer is taken before the move below, because the braces are evaluated
        // from left to right and Reader is already empty when the second value is read. Both
        // values refer to the same object, which the first one owns.
        TSettings* Settings = Reader.get();
        return TMadeSourceReader<TSettings>{std::move(Reader), Settings};
    }

    std::vector<std::string> Columns_;
    Rows Data_;
    TTxtReaderMaker PreviousTxt_;
    TExcelReaderMaker PreviousExcel_;
    TJsonReaderMaker PreviousJson_;
    TXmlReaderMaker PreviousXml_;
    TRdfReaderMaker PreviousRdf_;
};

/// Downloads by copying the local file of a "file://" address (credentials and query ignored);
/// fails for a missing one after writing part of the body, as a broken transfer does.
class FakeDownloader : public TWebDownloader {
public:
    // The list is borrowed and has to outlive the downloader; ScopedDownloader passes its own
    // Downloads.
    explicit FakeDownloader(std::vector<std::string>* Log) : Log_(Log) {}
    void Download(const std::string& Url, const std::string& FileName) override {
        // Logging comes first, so a transfer that fails is listed too, with its address exactly as
        // it was given.
        Log_->push_back(Url + " -> " + FileName);
        const std::string Plain = UrlForLog(Url);
        const std::string Path = Plain.substr(Plain.find("://") + 3);
        std::string Body;
        try {
            Body = testsupport::ReadFile(Path);
        } catch (const std::exception&) {
            // The fragment is written before the throw, so the target file exists after a failed
            // download and a test can see whether the caller deals with it.
            testsupport::WriteFile(FileName, "partial bo");
            throw EKestrova("HTTP/1.1 404 Not Found: " + Url);
        }
        testsupport::WriteFile(FileName, Body);
    }

private:
    std::vector<std::string>* Log_;
};

/// Registers the fake downloader for its lifetime; Downloads lists "url -> file" per transfer.
class ScopedDownloader {
public:
    ScopedDownloader() {
        // Every downloader made gets the address of the same list, so Downloads collects the
        // transfers of all of them in order. None of them may be used after this object is gone.
        Previous_ =
            SetWebDownloaderMaker([this] { return std::make_unique<FakeDownloader>(&Downloads); });
    }
    ~ScopedDownloader() { SetWebDownloaderMaker(Previous_); }
    ScopedDownloader(const ScopedDownloader&) = delete;
    ScopedDownloader& operator=(const ScopedDownloader&) = delete;

    std::vector<std::string> Downloads;

private:
    TWebDownloaderMaker Previous_;
};

// --- The source database ----------------------------------------------------------------------

/// Serves fixed columns and rows, and logs the statement of every Open.
class FakeDBReader : public TDBReader {
public:
    FakeDBReader(std::vector<std::string> Columns, Rows Data, std::vector<std::string>* Statements)
        : Columns_(std::move(Columns)), Data_(std::move(Data)), Statements_(Statements) {}

    // The size is only remembered for GetReadBuffer; the rows are served one at a time whatever it
    // is.
    void SetReadBuffer(int Rows) override { ReadBuffer_ = Rows; }
    int GetReadBuffer() override { return ReadBuffer_; }
    // The statement is logged but does not choose the rows: any SQL yields the same columns and
    // data. Opening again adds another entry and starts from the first row.
    void Open() override {
        Statements_->push_back(FSql);
        FColumnNames = Columns_;
        FRecordCount = static_cast<int64_t>(Data_.size());
        Next_ = 0;
    }
    void Close() override {}
    // This sets the row that the following Next will fetch, counted from zero, and not the current
    // one. After GotoIndex(2), GetValue still reads the old row until Next is called.
    void GotoIndex(int64_t Index) override { Next_ = Index; }
    bool HasNext() override { return Next_ < static_cast<int64_t>(Data_.size()); }
    // The current row takes the old value of Next_, which then moves on. With two rows, Current_
    // becomes 0 and then 1, Next_ ends at 2 and HasNext turns false. There is no bounds check
    // here, so callers ask HasNext first.
    void Next() override { Current_ = Next_++; }
    std::string GetColumnName(int Index) override {
        return FColumnNames.at(static_cast<size_t>(Index));
    }
    // Next has to come before the first read: Current_ starts at -1, which as a size_t is far out
    // of range, and at() throws. A wrong column index throws in the same way.
    std::string GetValue(int Index) override {
        return Data_.at(static_cast<size_t>(Current_)).at(static_cast<size_t>(Index));
    }

private:
    std::vector<std::string> Columns_;
    Rows Data_;
    std::vector<std::string>* Statements_;
    int ReadBuffer_ = 50;
    int64_t Next_ = 0;
    int64_t Current_ = -1;
};

/// A catalogue whose every table and query has the same columns, all "VARCHAR2(20)" strings.
class FakeDictionary : public TDBStructDictionary {
public:
    std::vector<std::string> Columns;
    // The statements passed to OpenQueryColumns, kept apart from ScopedSourceDB::Statements, so
    // that a test can tell asking for a query's columns from opening a reader.
    std::vector<std::string> Queries;

    // One "name=type" line per column: a column ID gives "ID=VARCHAR2(20)". Schema and table are
    // ignored.
    TTextList GetDBFieldTypes(const std::string&, const std::string&) override {
        TTextList Types;
        for (const auto& Column : Columns)
            Types.Add(Column + "=VARCHAR2(20)");
        return Types;
    }
    // The names go in unquoted, and an empty schema drops the dot as well: "select * from
    // SCOTT.EMP" or "select * from EMP".
    std::string GetSelectAllSql(const std::string& Schema, const std::string& Table) override {
        return "select * from " + (Schema.empty() ? "" : Schema + ".") + Table;
    }
    void FetchColumnEncodings(const std::string&, const std::string&, TTextList&) override {}
    std::vector<TResultColumn> OpenQueryColumns(const std::string& Sql) override {
        Queries.push_back(Sql);
        std::vector<TResultColumn> Result;
        for (const auto& Column : Columns)
            Result.push_back({Column, TFieldType::ftString});
        return Result;
    }
};

/// Quotes names in double quotation marks, as the Oracle dialect does.
class FakeDialect : public TSqlDialect {
public:
    std::string QuoteName(const std::string& Name) const override { return "\"" + Name + "\""; }
    // Each part is quoted on its own so that the dot stays outside the quotation marks, as in
    // "SCOTT"."EMP".
    std::string QualifyName(const std::string& Schema, const std::string& Table) const override {
        return Schema.empty() ? QuoteName(Table) : QuoteName(Schema) + "." + QuoteName(Table);
    }
    std::string EscapeString(const std::string& Text) const override { return Text; }
    std::string GetUpsertSql(const std::string&, const std::string&, const std::string&,
                             const TTextList&, const TTextList&) const override {
        return std::string();
    }
    std::string GetParamExpr(const std::string& Name, const std::string&) const override {
        return ":" + Name;
    }
    std::string GetLobParamExpr(const std::string& Name, const std::string&) const override {
        return ":" + Name;
    }
    std::string GetCurrentDateExpr() const override { return "sysdate"; }
    bool SupportsStringToDate() const override { return true; }
    std::string GetStringToDateFunction(TFieldType) const override { return "to_date"; }
};

// Any other kind, even "oracle" in lower case, gives a null pointer. The name has to match what
// ScopedSourceDB::GetDBType returns.
inline std::unique_ptr<TSqlDialect> MakeFakeDialect(const std::string& Kind) {
    return Kind == "Oracle" ? std::make_unique<FakeDialect>() : nullptr;
}

/// A logged-on "Oracle" source whose tables all have Columns and Data; registered (with its
/// dialect) for its lifetime.
class ScopedSourceDB : public TSourceDBSide {
public:
    // Columns is copied into Columns_ first and moved into the dictionary afterwards. The readers
    // and the dictionary thus start with the same names; moving it in the initializer list would
    // leave the dictionary empty.
    ScopedSourceDB(std::vector<std::string> Columns, Rows Data)
        : Columns_(Columns), Data_(std::move(Data)) {
        Dictionary.Columns = std::move(Columns);
        PreviousSide_ = SetSourceDBSide(this);
        PreviousDialect_ = SetSqlDialectMaker(&MakeFakeDialect);
    }
    ~ScopedSourceDB() override {
        SetSourceDBSide(PreviousSide_);
        SetSqlDialectMaker(PreviousDialect_);
    }
    ScopedSourceDB(const ScopedSourceDB&) = delete;
    ScopedSourceDB& operator=(const ScopedSourceDB&) = delete;

    std::string GetDBType() const override { return "Oracle"; }
    std::string GetConnectionCaption() const override { return "scott@127.0.0.1:1521:XE"; }
    // Each reader has its own copy of the rows but logs into the shared Statements, so it must not
    // be opened after this object is destroyed.
    std::unique_ptr<TDBReader> NewDBReader() override {
        return std::make_unique<FakeDBReader>(Columns_, Data_, &Statements);
    }
    // The reference is to the public member, so a test can change Dictionary.Columns later without
    // touching the columns the readers serve.
    TDBStructDictionary& GetStructDictionary() override { return Dictionary; }
    std::string GetCurrentSchema() override { return "SCOTT"; }
    // The names carry the schema that was asked for: "SCOTT" gives "SCOTT.EMP" and "SCOTT.DEPT".
    std::vector<std::string> GetTables(const std::string& Schema) override {
        return {Schema + ".EMP", Schema + ".DEPT"};
    }
    std::vector<std::string> GetViews(const std::string& Schema) override {
        return {Schema + ".EMP_V"};
    }

    FakeDictionary Dictionary;
    /// The statement of every Open of a record source of this side, in order.
    std::vector<std::string> Statements;

private:
    std::vector<std::string> Columns_;
    Rows Data_;
    TSourceDBSide* PreviousSide_ = nullptr;
    TSqlDialectMaker PreviousDialect_ = nullptr;
};

} // namespace sourcetest
