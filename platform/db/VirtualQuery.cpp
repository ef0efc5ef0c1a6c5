// In-memory queries over SQLite.
#include "platform/db/VirtualQuery.h"

#include "platform/base/StopRequest.h"
#include "platform/db/DbError.h"
#include "platform/db/DbTextInternal.h"
#include "platform/text/TextBasics.h"
#include "platform/db/VirtualTable.h"

#include <sqlite3.h>

#include <cctype>

namespace db {

namespace {

// SQLite column affinity of a field type.
const char* Affinity(TFieldType Type) {
    // The values are copied into SQLite as text, so the affinity decides what is stored: "12" in
    // an INTEGER or REAL column becomes a number and sorts numerically, while in a TEXT column
    // "10" sorts before "9". A type not named here falls to TEXT.
    switch (Type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftLongWord:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftBoolean:
        return "INTEGER";
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
        return "REAL";
    case TFieldType::ftBlob:
    case TFieldType::ftOraBlob:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftGraphic:
        return "BLOB";
    default:
        return "TEXT";
    }
}

// Picks the field type of a result column from the declared type, or from the type of a value when
// SQLite knows no declaration. The tests are substring matches in order, so "BIGINT" and "INTEGER"
// both give ftLargeint, and a declaration matching none of them gives ftString.
TFieldType TypeOfDeclaration(const char* Declared, int ValueType) {
    if (Declared) {
        const std::string Upper = AsciiUpper(Declared);
        if (Upper.find("INT") != std::string::npos)
            return TFieldType::ftLargeint;
        if (Upper.find("REAL") != std::string::npos || Upper.find("FLOA") != std::string::npos ||
            Upper.find("DOUB") != std::string::npos)
            return TFieldType::ftFloat;
        if (Upper.find("BLOB") != std::string::npos)
            return TFieldType::ftBlob;
        return TFieldType::ftString;
    }
    // An expression such as count(*) has no declared type, so the value at hand decides; a NULL
    // value ends up as ftString.
    switch (ValueType) {
    case SQLITE_INTEGER:
        return TFieldType::ftLargeint;
    case SQLITE_FLOAT:
        return TFieldType::ftFloat;
    case SQLITE_BLOB:
        return TFieldType::ftBlob;
    default:
        return TFieldType::ftString;
    }
}

} // namespace

// A registered source. Items is a borrowed pointer, so the data set must outlive its registration
// or be removed first.
struct VirtualQuery::Source {
    std::string Name;
    DataSet* Items = nullptr;
};

// What the SQLite database holds for one source name.
struct VirtualQuery::Loaded {
    std::string Name;
    uint64_t Identity = 0; // VirtualTable identity; 0 for other data sets (always reloaded)
    uint64_t Version = 0;
    // Rows copied so far, which is also the index of the first row an appending load has to copy.
    int64_t Rows = 0;
    std::vector<FieldDef> Fields;
};

VirtualQuery::VirtualQuery() = default;

VirtualQuery::~VirtualQuery() {
    // The statement has to be finalized first, because sqlite3_close refuses a connection that
    // still has one.
    Close();
    if (Db_)
        sqlite3_close(Db_);
}

// Opens the private in-memory database on first use and returns the same handle afterwards, so the
// copied tables last as long as this object.
sqlite3* VirtualQuery::Database() {
    if (!Db_) {
        if (sqlite3_open_v2(":memory:", &Db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails. Its message is copied before
            // the handle is closed, and Db_ is cleared so that a later call tries again.
            std::string Message = Db_ ? sqlite3_errmsg(Db_) : "out of memory";
            sqlite3_close(Db_);
            Db_ = nullptr;
            throw EDatabaseError("SQLite: " + Message);
        }
        // Copying or sorting millions of statements takes seconds: a stop of the run ends the
        // statement under way (SQLITE_INTERRUPT), and the step that ran it throws the stop.
        sqlite3_progress_handler(
            Db_, 10000,
            [](void*) { return ProcessStopSignal().load(std::memory_order_relaxed) != 0 ? 1 : 0; },
            nullptr);
    }
    return Db_;
}

// Reads the connection's latest error, so it must be called before any other SQLite call on that
// connection replaces it.
void VirtualQuery::Fail(const std::string& What) {
    throw EDatabaseError(What + ": " + sqlite3_errmsg(Database()));
}

void VirtualQuery::Exec(const std::string& Sql) {
    char* Message = nullptr;
    if (const int Result = sqlite3_exec(Database(), Sql.c_str(), nullptr, nullptr, &Message);
        Result != SQLITE_OK) {
        std::string Text = Message ? Message : "error";
        sqlite3_free(Message);
        // An interrupt is reported as a stop where one is requested; if the call returns, the
        // SQLite text is thrown like other errors.
        if (Result == SQLITE_INTERRUPT)
            ThrowIfStopRequested("Querying the statements");
        throw EDatabaseError(Text);
    }
}

// Registers the source without copying anything; the rows are fetched by the next Open. A name
// already registered is pointed at the new data set instead of being added twice.
void VirtualQuery::AddSourceDataSet(DataSet& Items, const std::string& Name) {
    for (auto& Item : Sources_) {
        if (SameAsciiText(Item->Name, Name)) {
            Item->Items = &Items;
            return;
        }
    }
    auto Item = std::make_unique<Source>();
    Item->Name = Name;
    Item->Items = &Items;
    Sources_.push_back(std::move(Item));
}

// The SQLite copy stays until the next Synchronize finds that its source is gone and drops it.
void VirtualQuery::RemoveSourceDataSet(const std::string& Name) {
    for (size_t Index = 0; Index < Sources_.size(); ++Index) {
        if (SameAsciiText(Sources_[Index]->Name, Name)) {
            Sources_.erase(Sources_.begin() + static_cast<std::ptrdiff_t>(Index));
            return;
        }
    }
}

void VirtualQuery::ClearSourceDataSets() {
    Sources_.clear();
}

void VirtualQuery::SetSQL(std::string_view Sql) {
    // Setting the same text again leaves an open query and its position alone.
    if (Sql == Sql_)
        return;
    Close();
    Sql_.assign(Sql);
}

void VirtualQuery::SetParamText(int Number, std::string_view Text) {
    if (Number < 1)
        throw EDatabaseError("Parameter number " + std::to_string(Number) + " is below 1");
    // Numbers start at 1 as in SQLite. Setting number 3 first grows the list to three entries, and
    // 1 and 2 stay unset.
    const size_t Index = static_cast<size_t>(Number - 1);
    if (Params_.size() <= Index)
        Params_.resize(Index + 1);
    if (Params_[Index] && *Params_[Index] == Text)
        return;
    // Values are bound when a statement is prepared, so a changed one takes effect at the next
    // Open.
    Close();
    Params_[Index].emplace(Text);
}

void VirtualQuery::ClearParams() {
    if (Params_.empty())
        return;
    Close();
    Params_.clear();
}

// Unset parameters stay NULL, and values beyond the statement's parameter count are ignored. All
// are bound as text: a column of numeric affinity converts them when compared, a bare expression
// such as 1 + 1 does not.
void VirtualQuery::BindParams(sqlite3_stmt* Statement) {
    const int Count = sqlite3_bind_parameter_count(Statement);
    for (size_t Index = 0; Index < Params_.size() && static_cast<int>(Index) < Count; ++Index) {
        if (!Params_[Index])
            continue;
        if (sqlite3_bind_text(Statement, static_cast<int>(Index) + 1, Params_[Index]->data(),
                              static_cast<int>(Params_[Index]->size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            Fail("Cannot bind parameter " + std::to_string(Index + 1));
    }
}

// Brings one SQLite table up to date in one of three ways: nothing to do, append the new rows, or
// drop and rebuild.
void VirtualQuery::Load(const Source& Item, Loaded& State) {
    DataSet& Items = *Item.Items;
    if (!Items.Active())
        Items.Open();
    auto* Table = dynamic_cast<VirtualTable*>(&Items);
    const uint64_t Identity = Table ? Table->Identity() : 0;
    const uint64_t Version = Table ? Table->Version() : 0;

    // With the same identity, version and columns, the rows copied earlier are taken as still
    // valid, so growth alone does not force a rebuild. Identity 0 never matches.
    bool Same = Identity != 0 && State.Identity == Identity && State.Version == Version &&
                State.Fields.size() == Items.FieldDefs().size();
    for (size_t Column = 0; Same && Column < State.Fields.size(); ++Column)
        Same = State.Fields[Column].Name == Items.FieldDefs()[Column].Name &&
               State.Fields[Column].DataType == Items.FieldDefs()[Column].DataType;
    if (Same && State.Rows == Table->StoredRows())
        return;
    int64_t FirstRow = 0;
    if (Same) {
        // With 100 rows copied and 130 stored, the loop below inserts rows 100 to 129.
        FirstRow = State.Rows;
    } else {
        Exec("DROP TABLE IF EXISTS " + QuoteIdentifier(Item.Name));
        std::string Create = "CREATE TABLE " + QuoteIdentifier(Item.Name) + " (";
        for (size_t Column = 0; Column < Items.FieldDefs().size(); ++Column) {
            if (Column > 0)
                Create += ", ";
            Create += QuoteIdentifier(Items.FieldDefs()[Column].Name) + " " +
                      Affinity(Items.FieldDefs()[Column].DataType);
        }
        Exec(Create + ")");
        State.Fields = Items.FieldDefs();
        State.Rows = 0;
    }
    State.Identity = Identity;
    State.Version = Version;
    const int Columns = Items.FieldCount();
    std::string Insert = "INSERT INTO " + QuoteIdentifier(Item.Name) + " VALUES (";
    for (int Column = 0; Column < Columns; ++Column)
        Insert += Column == 0 ? "?" : ", ?";
    Insert += ")";
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v2(Database(), Insert.c_str(), -1, &Statement, nullptr) != SQLITE_OK)
        Fail("Cannot load table " + Item.Name);
    Exec("BEGIN");
    // Ends the load either way. After a rollback State.Rows still holds the count from before the
    // load, so the next one resumes from the same row.
    auto Finish = [&](bool Ok) {
        sqlite3_finalize(Statement);
        // An interrupted insert has rolled its transaction back already.
        if (Ok || !sqlite3_get_autocommit(Database()))
            Exec(Ok ? "COMMIT" : "ROLLBACK");
    };
    int64_t Copied = 0;
    // ValueOf returns a pointer to the cell's optional text; a null pointer or an empty optional
    // is stored as NULL.
    auto Insertrow = [&](auto&& ValueOf) {
        // The progress handler may not see a stop within one short insert: it is looked at
        // between rows too.
        if (++Copied % 4096 == 0 && ProcessStopSignal().load(std::memory_order_relaxed) != 0) {
            Finish(false);
            ThrowIfStopRequested("Copying the statements");
        }
        for (int Column = 0; Column < Columns; ++Column) {
            const std::optional<std::string>* Value = ValueOf(Column);
            if (!Value || !*Value)
                sqlite3_bind_null(Statement, Column + 1);
            else
                sqlite3_bind_text(Statement, Column + 1, (*Value)->data(),
                                  static_cast<int>((*Value)->size()), SQLITE_TRANSIENT);
        }
        if (const int Result = sqlite3_step(Statement); Result != SQLITE_DONE) {
            // Copied before Finish, whose own SQLite calls would replace the message.
            std::string Message = sqlite3_errmsg(Database());
            Finish(false);
            if (Result == SQLITE_INTERRUPT)
                ThrowIfStopRequested("Copying the statements");
            throw EDatabaseError("Cannot load table " + Item.Name + ": " + Message);
        }
        // Reset keeps the old bindings, which is harmless because every column is bound again for
        // the next row.
        sqlite3_reset(Statement);
    };
    if (Table) {
        for (int64_t Row = FirstRow; Row < Table->StoredRows(); ++Row)
            Insertrow([&](int Column) { return &Table->Cell(Row, Column); });
        State.Rows = Table->StoredRows();
    } else {
        // Declared outside the lambda because its address is returned. One variable serves all
        // columns, since SQLITE_TRANSIENT makes SQLite copy each text before the next overwrites
        // it.
        std::optional<std::string> Value;
        // This walks the source's own cursor and leaves it at the end.
        for (Items.First(); !Items.Eof(); Items.Next()) {
            Insertrow([&](int Column) {
                Field& Cell = Items.Fields(Column);
                Value = Cell.IsNull() ? std::nullopt : std::optional<std::string>(Cell.AsString());
                return &Value;
            });
        }
        State.Rows = 0;
    }
    Finish(true);
}

void VirtualQuery::Synchronize() {
    // Tables of sources that are gone are dropped; the others are brought up to date.
    for (size_t Index = 0; Index < Loaded_.size();) {
        bool Kept = false;
        for (const auto& Item : Sources_)
            Kept = Kept || SameAsciiText(Item->Name, Loaded_[Index]->Name);
        if (Kept) {
            // The index advances only for a kept entry; erasing moves the next one into the
            // current place.
            ++Index;
            continue;
        }
        Exec("DROP TABLE IF EXISTS " + QuoteIdentifier(Loaded_[Index]->Name));
        Loaded_.erase(Loaded_.begin() + static_cast<std::ptrdiff_t>(Index));
    }
    for (const auto& Item : Sources_) {
        Loaded* State = nullptr;
        for (auto& Existing : Loaded_)
            if (SameAsciiText(Existing->Name, Item->Name))
                State = Existing.get();
        if (!State) {
            // A fresh state has identity 0 and no fields, so Load creates the table.
            Loaded_.push_back(std::make_unique<Loaded>());
            State = Loaded_.back().get();
            State->Name = Item->Name;
        }
        Load(*Item, *State);
    }
}

void VirtualQuery::Open() {
    if (Active())
        return;
    // The tables must exist and be current before the statement is prepared against them.
    Synchronize();
    if (sqlite3_prepare_v2(Database(), Sql_.c_str(), -1, &Statement_, nullptr) != SQLITE_OK) {
        Statement_ = nullptr;
        Fail("SQL error");
    }
    try {
        BindParams(Statement_);
    } catch (const EDatabaseError&) {
        Close();
        throw;
    }
    Row_ = 0;
    // The first row is fetched before the fields are defined, because columns without a declared
    // type take theirs from it. If this throws, Step has already closed the query.
    Step();
    std::vector<FieldDef> Defs;
    const int Columns = sqlite3_column_count(Statement_);
    for (int Column = 0; Column < Columns; ++Column) {
        FieldDef Def;
        Def.Name = sqlite3_column_name(Statement_, Column);
        // For count(*) the integer in the first row gives ftLargeint. Without a row there is no
        // value to ask for, so such a column becomes ftString.
        Def.DataType =
            TypeOfDeclaration(sqlite3_column_decltype(Statement_, Column),
                              AtEof_ ? SQLITE_TEXT : sqlite3_column_type(Statement_, Column));
        Defs.push_back(std::move(Def));
    }
    SetFieldDefs(std::move(Defs));
}

// Row_ counts from 1 and keeps the last row's number at the end. A failure closes the whole query
// before it throws.
void VirtualQuery::Step() {
    int Result = sqlite3_step(Statement_);
    if (Result == SQLITE_ROW) {
        AtEof_ = false;
        ++Row_;
        return;
    }
    AtEof_ = true;
    if (Result != SQLITE_DONE) {
        // Taken before Close, since finalizing the statement touches the connection's error state.
        std::string Message = sqlite3_errmsg(Database());
        Close();
        if (Result == SQLITE_INTERRUPT)
            ThrowIfStopRequested("Querying the statements");
        throw EDatabaseError(Message);
    }
}

// Keeps the database, the copied tables, the SQL and the parameters, so a later Open copies just
// what changed.
void VirtualQuery::Close() {
    if (Statement_) {
        sqlite3_finalize(Statement_);
        Statement_ = nullptr;
    }
    AtEof_ = true;
    Row_ = 0;
    ClearFieldDefs();
}

void VirtualQuery::First() {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    // Resetting keeps the bound parameters, so the query simply runs again. The sources are not
    // synchronized here; that takes a Close and an Open.
    sqlite3_reset(Statement_);
    Row_ = 0;
    Step();
}

void VirtualQuery::Next() {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    // Stepping a finished statement would make SQLite start it over, so at the end nothing
    // happens.
    if (!AtEof_)
        Step();
}

// Runs the query a second time inside a count, so the cursor stays where it is but the cost is
// that of a full run. A closed query counts 0.
int64_t VirtualQuery::RecordCount() {
    if (!Active())
        return 0;
    sqlite3_stmt* Count = nullptr;
    std::string Sql = "SELECT count(*) FROM (" + Sql_ + ")";
    if (sqlite3_prepare_v2(Database(), Sql.c_str(), -1, &Count, nullptr) != SQLITE_OK)
        Fail("SQL error");
    try {
        // This is a separate statement, so it needs its own bindings to count the same rows.
        BindParams(Count);
    } catch (const EDatabaseError&) {
        sqlite3_finalize(Count);
        throw;
    }
    int64_t Rows = 0;
    if (sqlite3_step(Count) == SQLITE_ROW)
        Rows = sqlite3_column_int64(Count, 0);
    sqlite3_finalize(Count);
    return Rows;
}

bool VirtualQuery::ValueIsNull(int Column) const {
    CheckCurrentRow();
    // Called for its check of the column number; the result is not used.
    FieldDefAt(Column);
    return sqlite3_column_type(Statement_, Column) == SQLITE_NULL;
}

std::string VirtualQuery::ValueText(int Column) const {
    CheckCurrentRow();
    FieldDefAt(Column);
    const unsigned char* Text = sqlite3_column_text(Statement_, Column);
    // NULL reads as an empty string; ValueIsNull tells the two apart.
    if (!Text)
        return {};
    // The size is asked for after the text, because fetching the text may convert the value and
    // change its length. Using it keeps embedded zero bytes.
    return std::string(reinterpret_cast<const char*>(Text),
                       static_cast<size_t>(sqlite3_column_bytes(Statement_, Column)));
}

std::string VirtualQuery::ValueBytes(int Column) const {
    CheckCurrentRow();
    FieldDefAt(Column);
    const void* Data = sqlite3_column_blob(Statement_, Column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an
    // empty string.
    if (!Data)
        return {};
    return std::string(static_cast<const char*>(Data),
                       static_cast<size_t>(sqlite3_column_bytes(Statement_, Column)));
}

} // namespace db
