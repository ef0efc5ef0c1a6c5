// Start-up wiring of the database layer into the hooks that the layers below it leave open.
#include "database/UDatabaseRegistration.h"

#include "core/ports/UDBConvertObjectFactory.h"
#include "core/records/UDBReader.h"
#include "core/records/UDBWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/readwrite/UDBReaderWriterRegistration.h"
#include "database/logon/USSHConnection.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "tables/UDBFieldTypeMap.h"
#include "tables/USqlCreator.h"
#include "tables/USqlDialect.h"

#include <optional>
#include <utility>

namespace {

/// The load-statement questions answered by a database kind's dialect.
class TDBHelperSqlDialect : public TSqlDialect {
public:
    // Adapts the database classes to the interfaces of the layers below and registers them there.
    // One adapter answers load-statement questions through an owned dialect helper; two others
    // present a borrowed object factory as the source or destination side. RegisterDatabaseLayer
    // installs makers and hooks that run later, when a dialect, reader, writer or type adjustment
    // is asked for. The side adapters look things up in their factory at each call, so they follow
    // its current state and must not outlive it.
    explicit TDBHelperSqlDialect(std::unique_ptr<TDBHelper> Helper) : FHelper(std::move(Helper)) {}

    std::string QuoteName(const std::string& Name) const override {
        return FHelper->QuoteName(Name);
    }
    std::string QualifyName(const std::string& Schema, const std::string& Table) const override {
        return FHelper->QualifyName(Schema, Table);
    }
    std::string EscapeString(const std::string& Text) const override {
        return FHelper->EscapeString(Text);
    }
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyField, const TTextList& FieldNames,
                             const TTextList& ValueExprs) const override {
        return FHelper->GetUpsertSql(Schema, Table, KeyField, FieldNames, ValueExprs);
    }
    std::string GetParamExpr(const std::string& ParamName,
                             const std::string& DBType) const override {
        return FHelper->GetParamExpr(ParamName, DBType);
    }
    std::string GetLobParamExpr(const std::string& ParamName,
                                const std::string& DBType) const override {
        return FHelper->GetLobParamExpr(ParamName, DBType);
    }
    std::string GetCurrentDateExpr() const override { return FHelper->GetCurrentDateExpr(); }
    bool SupportsStringToDate() const override { return FHelper->SupportsStringToDate(); }
    std::string GetStringToDateFunction(TFieldType FieldType) const override {
        return FHelper->GetStringToDateFunction(FieldType);
    }

private:
    // Owned, and used by each method without a null test, so the adapter must be built over a real
    // helper.
    std::unique_ptr<TDBHelper> FHelper;
};

/// The process's source side as the table and query source options see it.
class TFactorySourceDBSide : public TSourceDBSide {
public:
    explicit TFactorySourceDBSide(TDBObjectFactory& Factory) : FFactory(Factory) {}

    std::string GetDBType() const override { return FFactory.GetDBType(); }
    std::string GetConnectionCaption() const override {
        return FFactory.GetDBLogon()->GetConnectionCaption();
    }
    // The conversion factory lives for this call only: it takes the side's current connection,
    // makes the reader and is dropped. The makers behind it are those installed by
    // RegisterDatabaseLayer, which therefore has to run first.
    std::unique_ptr<TDBReader> NewDBReader() override {
        TDBConvertObjectFactory Maker;
        Maker.SetConnection(FFactory.GetConnection());
        return Maker.NewDBReader();
    }
    TDBStructDictionary& GetStructDictionary() override { return Dictionary(); }
    std::string GetCurrentSchema() override { return Dictionary().GetCurrentSchema(); }
    std::vector<std::string> GetTables(const std::string& Schema) override {
        return Dictionary().GetTables(Schema).Strings();
    }
    std::vector<std::string> GetViews(const std::string& Schema) override {
        return Dictionary().GetViews(Schema).Strings();
    }

private:
    // Turns the factory's pointer into a reference for the schema, table and view queries. The
    // lookup is repeated at each call, so a missing dictionary raises when it is needed and not
    // when the side is built.
    TDBDictionary& Dictionary() const {
        TDBDictionary* Found = FFactory.GetDictionary();
        if (!Found)
            throw EKestrova("The source database has no dictionary.");
        return *Found;
    }

    TDBObjectFactory& FFactory;
};

} // namespace

static std::unique_ptr<TSqlDialect> MakeSqlDialect(const std::string& DBKind) {
    auto Helper = TDBObjectFactory::CreateDBHelper(DBKind);
    // A kind without a helper gives a null dialect, which the caller can test; wrapping the null
    // helper would only move the failure to the first question asked.
    if (!Helper)
        return nullptr;
    return NewSqlDialect(std::move(Helper));
}

std::unique_ptr<TSqlDialect> NewSqlDialect(std::unique_ptr<TDBHelper> Helper) {
    return std::make_unique<TDBHelperSqlDialect>(std::move(Helper));
}

void RegisterDatabaseLayer() {
    SetSqlDialectMaker(&MakeSqlDialect);

    TDBConvertObjectMakers Makers;
    // Accepts a null connection and answers with an empty provider name.
    Makers.ProviderName = [](db::Connection* Connection) {
        return Connection ? Connection->ProviderName() : std::string();
    };
    RegisterDBReaderWriter(Makers);
    // Comes after RegisterDBReaderWriter because the set is moved away here: a maker added to the
    // local variable afterwards would not reach the factory.
    TDBConvertObjectFactory::RegisterMakers(std::move(Makers));

    RegisterSSHConnection();

    TDBFieldTypeMapHooks TypeMapHooks;
    TypeMapHooks.MakeAdjuster = [](const std::string& DBType) -> TFieldTypeAdjuster {
        // Shared ownership lets the returned lambda keep the helper alive after this function
        // ends, for as long as a copy of the lambda exists. A captured unique_ptr would make the
        // lambda impossible to copy.
        std::shared_ptr<TDBHelper> Helper = TDBObjectFactory::CreateDBHelper(DBType);
        // A database type without a helper gets an empty adjuster.
        if (!Helper)
            return {};
        return [Helper](TTextList& FieldTypes) { Helper->AdjustFieldTypes(FieldTypes); };
    };
    TypeMapHooks.DestServerVersionText = []() -> std::optional<std::string> {
        // The destination is looked up when the version is asked for, not at registration, since
        // start-up comes before any database side is used. No destination gives nullopt, which
        // differs from an empty version text.
        TDBObjectFactory* Dest = TDBGlobalStore::GetDestFactory();
        if (!Dest)
            return std::nullopt;
        return Dest->GetConnection()->ServerVersion();
    };
    TDBFieldTypeMap::RegisterHooks(std::move(TypeMapHooks));
}

namespace {

/// The process's destination side as the table destination options see it.
class TFactoryDestDBSide : public TDestDBSide {
public:
    // Keeps references to both factories and owns neither.
    TFactoryDestDBSide(TDBObjectFactory& Factory, TDBConvertObjectFactory& ConvertFactory)
        : FFactory(Factory), FConvertFactory(ConvertFactory) {}

    std::string GetDBType() const override { return FFactory.GetDBType(); }
    std::string GetConnectionCaption() const override {
        return FFactory.GetDBLogon()->GetConnectionCaption();
    }
    // Uses the conversion factory given to the constructor, where the source side builds a fresh
    // one per reader. The writer therefore depends on how that shared factory has been set up by
    // the caller.
    std::unique_ptr<TDBWriter> NewDBWriter() override { return FConvertFactory.NewDBWriter(); }
    TDBStructDictionary& GetStructDictionary() override { return Dictionary(); }
    std::string GetCurrentSchema() override { return Dictionary().GetCurrentSchema(); }

private:
    // As on the source side, the dictionary is fetched anew at each call and its absence raises
    // here, so the callers above need no null test.
    TDBDictionary& Dictionary() const {
        TDBDictionary* Found = FFactory.GetDictionary();
        if (!Found)
            throw EKestrova("The destination database has no dictionary.");
        return *Found;
    }

    TDBObjectFactory& FFactory;
    TDBConvertObjectFactory& FConvertFactory;
};

} // namespace

std::unique_ptr<TDestDBSide> NewDestDBSide(TDBObjectFactory& Factory,
                                           TDBConvertObjectFactory& ConvertFactory) {
    // Both arguments are passed on as references, so the side sees later changes to either
    // factory.
    return std::make_unique<TFactoryDestDBSide>(Factory, ConvertFactory);
}

std::unique_ptr<TSourceDBSide> NewSourceDBSide(TDBObjectFactory& Factory) {
    return std::make_unique<TFactorySourceDBSide>(Factory);
}
