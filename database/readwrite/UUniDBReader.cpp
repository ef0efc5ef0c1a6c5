// The database record source: a table or the result of a query read forward, values as text, large
// objects optionally saved to files of their own.
#include "database/readwrite/UUniDBReader.h"

#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"

#include "core/model/UBlobUnloadOptions.h"
#include "core/options/source/USourceOptions.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Script.h"
#include "platform/text/DateTime.h"
#include "tables/UTableInfo.h"
#include "platform/ini/IniKeyReads.h"

#include <algorithm>
#include <fstream>

static bool& DateFieldsAsTextFlag() {
    static bool Flag = true;
    return Flag;
}

void TUniDBReader::SetDateFieldsAsText(bool Value) {
    DateFieldsAsTextFlag() = Value;
}

bool TUniDBReader::DateFieldsAsText() {
    return DateFieldsAsTextFlag();
}

static void ReaderLogDebug(const std::string& Text) {
    TLog::GetLogger().Debug(Text);
}

/// A count that fails leaves the count unknown; one that a stop cancelled, or whose connection was
/// lost, ends the read as the read itself would end.
static void RethrowIfRunEnds(const EKestrova& Error) {
    const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
    if (DbError && (DbError->IsCancelled() || DbError->IsConnectionLost()))
        throw;
}

static const char* ReaderFlagText(bool Value) {
    return Value ? "-1" : "0";
}

TUniDBReader::TUniDBReader()
    : FQuery(std::make_unique<db::Query>()), FScript(std::make_unique<db::Script>()) {
    FQuery->Options.TrimFixedChar = false;
    FQuery->Options.UniDirectional = true;
    FQuery->Options.QueryRecCount = true;
    FQuery->SetFetchRows(50);
    FScript->SetDataSet(FQuery.get());
    FScript->OnError = [](const db::EDatabaseError& Error) {
        ReaderLogDebug("Script Error: " + Error.Statement + "\r\n" + Error.what());
        // The server's words may quote a huge statement or name: they are cut as it is.
        std::string Said = QuotedRunsForMessage(Error.what());
        if (Said.size() > 1000)
            Said = IniTextForMessage(Said);
        TLog::GetLogger("cmdline").Error("Run sql error: " + IniTextForMessage(Error.Statement) +
                                         "\r\n" + Said);
        // A failing statement must fail the read: an export of a mistyped script is no success.
        return db::ScriptErrorAction::Fail;
    };
}

TUniDBReader::~TUniDBReader() = default;

void TUniDBReader::SetConnection(db::Connection* Connection) {
    FConnection = Connection;
    FQuery->SetConnection(Connection);
    FScript->SetConnection(Connection);
    FQuery->SpecificOptions["FetchAll"] = "False";
    FQuery->Options.QueryRecCount = true;
    FDBHelper =
        TDBObjectFactory::CreateDBHelper(Connection ? Connection->ProviderName() : std::string());
}

void TUniDBReader::SetFetchRows(int Rows) {
    FQuery->SetFetchRows(Rows);
}

int TUniDBReader::GetFetchRows() const {
    return FQuery->FetchRows();
}

bool TUniDBReader::IsProvider(const char* Name) const {
    return FConnection && FConnection->ProviderName() == Name;
}

// ---- Opening ------------------------------------------------------------------------------------

bool TUniDBReader::SelectsSampleColumns(const std::string& Sql) const {
    // The table's sample ran "select * from <table>"; the run names every column it gave, in
    // its order: the same rows.
    static constexpr std::string_view Everything = "select * from ";
    if (!FDBHelper || FSourceKind != "Table" || !FOpenedSql.starts_with(Everything))
        return false;
    std::string Named = "select ";
    const std::vector<std::string> Names = FQuery->FieldNames();
    for (size_t Index = 0; Index < Names.size(); ++Index)
        Named += (Index > 0 ? "," : "") + FDBHelper->QuoteName(Names[Index]);
    Named += " from ";
    Named.append(FOpenedSql, Everything.size());
    return !Names.empty() && Sql == Named;
}

bool TUniDBReader::ReuseSampleQuery(const std::string& Sql) {
    const bool Reusable =
        FSampleKept && FQuery->FirstRowHeld() && (FOpenedSql == Sql || SelectsSampleColumns(Sql));
    FSampleKept = false;
    if (!Reusable)
        return false;
    ReaderLogDebug("TUniDBReader reads the sample's rows again " + Sql);
    FRecordIndex = 0;
    FQuery->First();
    return true;
}

void TUniDBReader::Open() {
    if (ReuseSampleQuery(FSql)) {
        // Counted now, once: the sample was not counted.
        FQuery->Options.QueryRecCount =
            !CountsByReading() &&
            (!FDBHelper || FDBHelper->SupportsQueryRecCount(FConnection, FSql));
        AfterReopen(/*Count=*/true);
        return;
    }
    RunSql(/*Count=*/true);
}

void TUniDBReader::RunSql(bool Count) {
    FQuery->Close();
    ReaderLogDebug("TUniDBReader.Open " + FSql);
    FRecordIndex = 0;
    const std::string Lower = AsciiLower(FSql);
    if (IsProvider("DBF") && Lower.find("where ") != std::string::npos)
        FQuery->SetFetchRows(65535);
    // A PL/SQL block needs a result it can scroll.
    FQuery->Options.UniDirectional = Lower.find("declare ") == std::string::npos;
    ReaderLogDebug(std::string("Query.UniDirectional: ") +
                   ReaderFlagText(FQuery->Options.UniDirectional));
    FQuery->Options.QueryRecCount =
        Count && !CountsByReading() &&
        (!FDBHelper || FDBHelper->SupportsQueryRecCount(FConnection, FSql));
    ReaderLogDebug(std::string("Query.Options.QueryRecCount: ") +
                   ReaderFlagText(FQuery->Options.QueryRecCount));
    ExecuteSql(FSql);
    if (Count) {
        AfterExecute();
        return;
    }
    AfterReopen(/*Count=*/false);
}

void TUniDBReader::AfterReopen(bool Count) {
    if (FColumnNames.empty())
        FColumnNames = FQuery->FieldNames();
    if (Count)
        CountOpenQuery();
    else
        FRecordCount = FQuery->Active() ? -1 : 0;
    FillFirstValues();
}

void TUniDBReader::OpenFirst() {
    // The sample of an unattended run is the start of the run: a table is opened whole, so that
    // the run reads on from the sample's rows and fetches each value once (a large object is
    // not sent twice).
    if (FSourceKind == "Table" && TSourceOptions::SampleServesRun()) {
        if (ReuseSampleQuery(FSql))
            AfterReopen(/*Count=*/false);
        else
            RunPreview(10);
        return;
    }
    OpenFirst(10);
}

void TUniDBReader::RunPreview(int64_t RowCount) {
    // The preview's rows come with the first round trip, and no more are asked for before it
    // reads past them: a run that does not read on from it (other columns) cost the server those
    // rows only.
    struct TRestore {
        db::Query& Query;
        int Rows;
        int Set;
        ~TRestore() {
            Query.Options.ReadAheadAtOpen = true;
            if (Query.FetchRows() == Set)
                Query.SetFetchRows(Rows);
        }
    };
    const int Rows = FQuery->FetchRows();
    const int Set = static_cast<int>(std::max<int64_t>(Rows, RowCount + 1));
    TRestore Restore{*FQuery, Rows, Set};
    FQuery->SetFetchRows(Set);
    FQuery->Options.ReadAheadAtOpen = false;
    RunSql(/*Count=*/false);
}

void TUniDBReader::OpenFirst(int64_t RowCount) {
    // A preview is not counted (-1): its reader reads up to the rows it wants.
    if (FSourceKind == "Query") {
        if (ReuseSampleQuery(FSql))
            AfterReopen(/*Count=*/false);
        else
            RunPreview(RowCount);
        return;
    }
    // The limit applies to this preview only: FSql stays the whole table for a later run.
    const std::string Limited = FDBHelper ? FDBHelper->GetLimitSql(FSql, RowCount) : FSql;
    if (ReuseSampleQuery(Limited)) {
        AfterReopen(/*Count=*/false);
        return;
    }
    FRecordIndex = 0;
    ReaderLogDebug("TUniDBReader.OpenFirst " + Limited);
    FQuery->Close();
    FQuery->Options.UniDirectional = true;
    FQuery->Options.QueryRecCount = false;
    ExecuteQuery(Limited);
    AfterReopen(/*Count=*/false);
}

void TUniDBReader::EndSample() {
    // The query's first rows stay for the read that follows, so that its rows are read once.
    if (!FQuery->FirstRowHeld() ||
        !dbtext::StartsWithIgnoringCase(TrimControls(FOpenedSql), "select")) {
        Close();
        return;
    }
    FColumnNames.clear();
    FRecordCount = 0;
    FSampleKept = true;
}

void TUniDBReader::ExecuteSql(const std::string& Sql) {
    if (dbtext::StartsWithIgnoringCase(TrimControls(Sql), "select")) {
        ReaderLogDebug("TryQuery");
        ExecuteQuery(Sql);
        return;
    }
    ReaderLogDebug("Script.Execute");
    FScript->SetSQL(Sql);
    FScript->Execute();
    FOpenedSql = FQuery->SQL();
}

void TUniDBReader::ExecuteQuery(const std::string& Sql) {
    FQuery->SetSQL(Sql);
    FOpenedSql = Sql;
    // Nothing gives a source's bind variables a value: run as NULL, the rows would be wrong.
    FQuery->RequireBoundParams();
    try {
        FQuery->Execute();
    } catch (const db::EDatabaseError& Error) {
        if (!IsProvider("DBF") || TrimControls(Error.what()) != "Invalid expression")
            throw;
        // A DBF driver may refuse the first query of a session: one more try.
        try {
            FQuery->Close();
            FQuery->Execute();
        } catch (const db::EDatabaseError& Again) {
            ReaderLogDebug("Try again MaybeCausedByDBFFirstQuery");
            ReaderLogDebug(std::string("Query Error: ") + Again.what());
            TLog::GetLogger("cmdline").Error("Run sql error: " + IniTextForMessage(Sql) + "\r\n" +
                                             QuotedRunsForMessage(Again.what()));
            throw;
        }
    }
}

void TUniDBReader::AfterExecute() {
    if (FColumnNames.empty())
        FColumnNames = FQuery->FieldNames();
    CountRecords();
    FillFirstValues();
}

void TUniDBReader::FillFirstValues() {
    FTextValues.assign(FColumnNames.size(), std::string());
    FTextViews.assign(FColumnNames.size(), std::string_view());
    FIsTextView.assign(FColumnNames.size(), false);
    FRawValues.assign(FColumnNames.size(), std::string());
    FRawIsFile.assign(FColumnNames.size(), false);
    FNullValues.assign(FColumnNames.size(), false);
    FillValues(/*SaveLobFiles=*/false);
}

bool TUniDBReader::CountsByReading() const {
    // A query is the user's own: counting it first would run it twice, with whatever its
    // functions do each time, and the server's work doubled. Its count is the rows read.
    return FSourceKind == "Query";
}

void TUniDBReader::CountRecords() {
    if (!FQuery->Active()) {
        // A script that returned no rows.
        FRecordCount = 0;
        return;
    }
    if (CountsByReading()) {
        FRecordCount = FQuery->Eof() ? 0 : -1;
        return;
    }
    if (FQuery->Options.QueryRecCount) {
        FRecordCount = FQuery->RecordCount();
        return;
    }
    CountByQuery();
}

void TUniDBReader::CountOpenQuery() {
    if (CountsByReading()) {
        FRecordCount = !FQuery->Active() || FQuery->Eof() ? 0 : -1;
        return;
    }
    if (!FQuery->Options.QueryRecCount) {
        CountByQuery();
        return;
    }
    try {
        FRecordCount = FQuery->CountRows();
    } catch (const EKestrova& Error) {
        RethrowIfRunEnds(Error);
        ReaderLogDebug(std::string("count error: ") + Error.what());
        FRecordCount = -1;
    }
}

void TUniDBReader::CountByQuery() {
    const std::string CountSql = "select count(1) from (" + FOpenedSql + ") a";
    try {
        db::Query Counter(FConnection);
        Counter.SetSQL(CountSql);
        Counter.Open();
        FRecordCount = Counter.Eof() ? 0 : Counter.Fields(0).AsInteger();
    } catch (const EKestrova& Error) {
        RethrowIfRunEnds(Error);
        ReaderLogDebug("count query error: " + CountSql + "\r\n" + Error.what());
        FRecordCount = -1;
    }
}

void TUniDBReader::Close() {
    FSampleKept = false;
    FColumnNames.clear();
    // The views go with the rows they view.
    FIsTextView.assign(FIsTextView.size(), false);
    FQuery->Close();
    FRecordCount = 0;
}

// ---- Moving -------------------------------------------------------------------------------------

void TUniDBReader::GotoIndex(int64_t Index) {
    ReaderLogDebug("TUniDBReader.GotoIndex, param index: " + std::to_string(Index) +
                   ", self index: " + std::to_string(FRecordIndex) +
                   ", RecNo: " + std::to_string(FQuery->RecNo()));
    if (Index > 0) {
        while (FRecordIndex < Index && HasNext())
            Next();
        return;
    }
    if (!FQuery)
        throw EKestrova("Query is nil");
    if (!FQuery->Active())
        throw EKestrova("Query is not active");
    if (FQuery->Eof())
        throw EKestrova("Query is end");
    FRecordIndex = 0;
}

bool TUniDBReader::HasNext() {
    return FQuery->Active() && !FQuery->Eof();
}

void TUniDBReader::Next() {
    FillValues(/*SaveLobFiles=*/true);
    FQuery->Next();
    ++FRecordIndex;
}

// ---- Values -------------------------------------------------------------------------------------

std::string TUniDBReader::GetColumnName(int Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumnNames.size())
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    return FColumnNames[static_cast<size_t>(Index)];
}

std::string_view TUniDBReader::TextAt(int Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= FTextValues.size()) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    const auto At = static_cast<size_t>(Index);
    return FIsTextView[At] ? FTextViews[At] : std::string_view(FTextValues[At]);
}

std::string TUniDBReader::GetValue(int Index) {
    return std::string(TextAt(Index));
}

std::string_view TUniDBReader::GetValueView(int Index, std::string& /*Scratch*/) {
    return TextAt(Index);
}

bool TUniDBReader::IsNullValue(int Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < FNullValues.size() &&
           FNullValues[static_cast<size_t>(Index)];
}

std::string_view TUniDBReader::RawValueAt(int Index) const {
    const std::string_view Text = TextAt(Index);
    return FRawIsFile[static_cast<size_t>(Index)] ? FRawValues[static_cast<size_t>(Index)] : Text;
}

std::string TUniDBReader::GetRawValue(int Index) {
    return std::string(RawValueAt(Index));
}

std::string TUniDBReader::FilteredValue(int Index) {
    return std::string(RawValueAt(Index));
}

std::string_view TUniDBReader::FilteredValueView(int Index, std::string& /*Scratch*/) {
    return RawValueAt(Index);
}

bool TUniDBReader::IsSeparateLobFiles() const {
    const auto* Unload = dynamic_cast<const TBlobUnloadOptions*>(FLobOptions);
    return Unload && Unload->ToSeparateFile;
}

void TUniDBReader::FillValues(bool SaveLobFiles) {
    if (!FQuery->Active() || FQuery->Eof())
        return;
    const int Count = std::min(static_cast<int>(FTextValues.size()), FQuery->FieldCount());
    const bool SeparateLobs = SaveLobFiles && IsSeparateLobFiles();
    for (int Column = 0; Column < Count; ++Column) {
        const auto Index = static_cast<size_t>(Column);
        // A text taken as the server gave it is a view of the row; another is assigned into the
        // value kept from the record before: no allocation per value once the values have grown.
        bool IsView = false;
        FNullValues[Index] = ReadFieldText(Column, FTextValues[Index], FTextViews[Index], IsView);
        FIsTextView[Index] = IsView;
        FRawIsFile[Index] = false;
        if (SeparateLobs) {
            const db::Field& Item = FQuery->Fields(Column);
            if (IsLobFieldType(Item.DataType()) && !Item.IsNull()) {
                FRawValues[Index] = SaveLobToFile(Column);
                FRawIsFile[Index] = true;
            }
        }
    }
}

// Whether Text is a date ("yyyy-mm-dd"), a time ("hh:nn:ss") or a date and time ("yyyy-mm-dd
// hh:nn:ss") of a field of that type, written exactly as the program writes such a field again from
// its value: digits in place, a valid date of the years 1 to 9999, a valid time of day.
static bool KeepsProgramDateLayout(TFieldType Type, std::string_view Text) {
    auto Digits = [&](size_t Pos, size_t Count, int& Value) {
        Value = 0;
        for (size_t End = Pos + Count; Pos < End; ++Pos) {
            const char Ch = Text[Pos];
            if (Ch < '0' || Ch > '9')
                return false;
            Value = Value * 10 + (Ch - '0');
        }
        return true;
    };
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    auto DateAt = [&](size_t Pos) {
        return Digits(Pos, 4, Year) && Text[Pos + 4] == '-' && Digits(Pos + 5, 2, Month) &&
               Text[Pos + 7] == '-' && Digits(Pos + 8, 2, Day) && Year >= 1 && Month >= 1 &&
               Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month);
    };
    auto TimeAt = [&](size_t Pos) {
        return Digits(Pos, 2, Hour) && Text[Pos + 2] == ':' && Digits(Pos + 3, 2, Minute) &&
               Text[Pos + 5] == ':' && Digits(Pos + 6, 2, Second) && Hour <= 23 && Minute <= 59 &&
               Second <= 59;
    };
    switch (Type) {
    case TFieldType::ftDate:
        return Text.size() == 10 && DateAt(0);
    case TFieldType::ftTime:
        return Text.size() == 8 && TimeAt(0);
    case TFieldType::ftDateTime:
        return Text.size() == 19 && Text[10] == ' ' && DateAt(0) && TimeAt(11);
    default:
        return false;
    }
}

// The server writes a year before the year 1 as the year's number with " BC" after the value; the
// program writes it signed, as the signed year format of Oracle does ("-0044-03-15 00:00:00" for
// 44 BC), the form its loaders read back. False for a value of the years after Christ.
static bool SignedEraText(TFieldType Type, std::string_view Text, std::string& Out) {
    constexpr std::string_view Era = " BC";
    if (!IsDateTimeOrTimeStampFieldType(Type) || Text.size() <= Era.size() ||
        Text.substr(Text.size() - Era.size()) != Era)
        return false;
    Out.assign(1, '-');
    Out.append(Text.substr(0, Text.size() - Era.size()));
    return true;
}

bool TUniDBReader::ReadFieldText(int Column, std::string& Out, std::string_view& ViewOut,
                                 bool& IsView) const {
    IsView = false;
    std::string_view View;
    bool Null = false;
    if (FQuery->ValueView(Column, View, Null)) {
        if (Null) {
            Out.assign("null");
            return true;
        }
        const TFieldType Type = FQuery->FieldDefAt(Column).DataType;
        if (SignedEraText(Type, View, Out))
            return false;
        if (!DateFieldsAsText() ||
            (Type != TFieldType::ftDate && Type != TFieldType::ftTime &&
             Type != TFieldType::ftDateTime) ||
            KeepsProgramDateLayout(Type, View)) {
            ViewOut = View;
            IsView = true;
            return false;
        }
    }
    Out = FieldText(Column);
    return FQuery->Fields(Column).IsNull();
}

std::string TUniDBReader::FieldText(int Column) const {
    const db::Field& Item = FQuery->Fields(Column);
    if (Item.IsNull())
        return "null";
    const TFieldType Type = Item.DataType();
    if (std::string Signed; SignedEraText(Type, Item.AsString(), Signed))
        return Signed;
    // Time stamps keep the server's own text, fractions included; only dates and times are
    // written again in the program's layout.
    if (!DateFieldsAsText() || !IsDateTimeOrTimeStampFieldType(Type) ||
        (Type != TFieldType::ftDate && Type != TFieldType::ftTime &&
         Type != TFieldType::ftDateTime))
        return Item.AsString();
    try {
        return FieldValueToText(Type, Item.AsDateTime(), std::string());
    } catch (const EKestrova& Error) {
        ReaderLogDebug(std::string("TUniDBReader.ConvertFieldToWide: ") + Error.what());
        return Item.AsString();
    }
}

std::string TUniDBReader::SaveLobToFile(int Column) const {
    const auto& Unload = dynamic_cast<const TBlobUnloadOptions&>(*FLobOptions);
    const db::Field& Item = FQuery->Fields(Column);
    Unload.ForceLobFolder(FRecordIndex);
    // The column name is made safe for a file name there, so the file stays in its folder.
    const std::string FileName = Unload.GetLobColumnFileName(FRecordIndex, Item.FieldName());
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    // A text is written from the server's own: a large object is not copied for its file.
    std::string_view View;
    bool Null = false;
    std::string Bytes;
    if (!FQuery->ValueView(Column, View, Null) || Null) {
        Bytes = Item.AsBytes();
        View = Bytes;
    }
    Out.write(View.data(), static_cast<std::streamsize>(View.size()));
    Out.close();
    if (!Out)
        throw EInOutError("Cannot create file \"" + FileName + "\".");
    return FileName;
}
