// The application object's database part: the kinds and object factories of the source and
// destination sides, their logon options, the command-line run and the system description.
#include "app/UDBConvertApp.h"

#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/records/UDBWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "support/UStrUtils.h"
#include "app/UDBConvertCmdLineProcessor.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "platform/db/Connection.h"
#include "tables/UTableInfo.h"

/// The database kind of a product prefix; the prefixes of this program are kind names already.
static std::string ProductPrefixToDBKind(const std::string& Prefix) {
    return Prefix;
}

TDBConvertApp::TDBConvertApp() = default;

// Defined here because the header only forward-declares the classes its unique_ptr members hold,
// and deleting them needs the complete types.
TDBConvertApp::~TDBConvertApp() = default;

TDBConvertApp& TDBConvertApp::GetInstance() {
    // HasInstance is asked first, and the cast gives null for an application object of another
    // class, so both cases end in the same exception.
    auto* App = HasInstance() ? dynamic_cast<TDBConvertApp*>(&TApp::GetInstance()) : nullptr;
    if (!App)
        throw EKestrova("TDBConvertApp not create.");
    return *App;
}

// The pointer is borrowed: in the shared case FSourceDBObjectFactory stays the owner. Null when
// the side in use has no factory.
TDBObjectFactory* TDBConvertApp::GetDestDBObjectFactory() const {
    return FDestIsSource ? FSourceDBObjectFactory.get() : FDestDBObjectFactory.get();
}

// With the product code "AToB" the text "A" goes through DBKindToDBType here, and InitDestDBType
// does the same with "B". An empty kind later means that no factory is made for the side.
void TDBConvertApp::InitSourceDBType() {
    const std::string Code = GetProductCode();
    FSourceDBType = StrContains(Code, "To")
                        ? DBKindToDBType(ProductPrefixToDBKind(GetStrBefore(Code, "To")))
                        : std::string();
}

void TDBConvertApp::InitDestDBType() {
    const std::string Code = GetProductCode();
    FDestDBType = StrContains(Code, "To")
                      ? DBKindToDBType(ProductPrefixToDBKind(GetStrAfter(Code, "To")))
                      : std::string();
}

void TDBConvertApp::CreateSourceDBObjectFactory() {
    if (!FSourceDBType.empty())
        FSourceDBObjectFactory = std::make_unique<TDBObjectFactory>(FSourceDBType);
}

void TDBConvertApp::CreateDestDBObjectFactory() {
    // Asked before the destination kind, which then plays no part. Only the flag records the
    // sharing; a second unique_ptr to the same factory would free it twice.
    if (SameDBForSourceAndDest()) {
        FDestIsSource = true;
        return;
    }
    if (!FDestDBType.empty())
        FDestDBObjectFactory = std::make_unique<TDBObjectFactory>(FDestDBType);
}

void TDBConvertApp::InitDB() {
    // The kinds come first, since the two factory steps read them.
    InitSourceDBType();
    InitDestDBType();
    CreateSourceDBObjectFactory();
    CreateDestDBObjectFactory();
    FSourceConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>();
    FDestConvertObjectFactory = std::make_unique<TDBConvertObjectFactory>();
    // When both sides share a factory these two pointers are equal, so both conversion factories
    // get the same connection. Either is null for a side without a kind, and that side's steps
    // below are skipped.
    TDBObjectFactory* Source = GetSourceDBObjectFactory();
    TDBObjectFactory* Dest = GetDestDBObjectFactory();
    if (Source)
        FSourceConvertObjectFactory->SetConnection(Source->GetConnection());
    if (Dest)
        FDestConvertObjectFactory->SetConnection(Dest->GetConnection());

    TDBGlobalStore::SetSourceFactory(Source);
    TDBGlobalStore::SetDestFactory(Dest);
    if (Source) {
        FSourceDBSide = NewSourceDBSide(*Source);
        SetSourceDBSide(FSourceDBSide.get());
    }
    if (Dest) {
        FDestDBSide = NewDestDBSide(*Dest, *FDestConvertObjectFactory);
        SetDestDBSide(FDestDBSide.get());
    }
}

void TDBConvertApp::DoneDB() {
    // Unpublish first: nothing may reach a side that is going.
    if (FDestDBSide && FindDestDBSide() == FDestDBSide.get())
        SetDestDBSide(nullptr);
    // Only this object's own side is withdrawn; one that was published in its place since then
    // stays.
    if (FSourceDBSide && FindSourceDBSide() == FSourceDBSide.get())
        SetSourceDBSide(nullptr);
    // The sides were made from the factories below, so they go first.
    FDestDBSide.reset();
    FSourceDBSide.reset();
    TDBGlobalStore::SetSourceFactory(nullptr);
    TDBGlobalStore::SetDestFactory(nullptr);

    FSourceDBObjectFactory.reset();
    FDestDBObjectFactory.reset();
    // CreateDestDBObjectFactory only ever sets the flag, so without this a later InitDB with
    // separate sides would still take the source factory for the destination.
    FDestIsSource = false;
    FSourceConvertObjectFactory.reset();
    FDestConvertObjectFactory.reset();
}

TDBLogonOption* TDBConvertApp::GetSourceLogonOption() const {
    TDBObjectFactory* Factory = GetSourceDBObjectFactory();
    return Factory ? Factory->GetDBLogon()->GetLogonOption() : nullptr;
}

// With a shared factory this asks the same logon as GetSourceLogonOption. Null when the
// destination has no factory.
TDBLogonOption* TDBConvertApp::GetDestLogonOption() const {
    TDBObjectFactory* Factory = GetDestDBObjectFactory();
    return Factory ? Factory->GetDBLogon()->GetLogonOption() : nullptr;
}

// InitDB has to come first, as the processor takes the factories as they are now, null ones
// included.
bool TDBConvertApp::RunCommandLine() {
    TDBConvertCmdLineProcessor Processor;
    Processor.SetArgs(GetCommandLineArgs());
    Processor.SetSourceDBObjectFactory(GetSourceDBObjectFactory());
    Processor.SetDestDBObjectFactory(GetDestDBObjectFactory());
    Processor.SetSourceConvertObjectFactory(GetSourceConvertObjectFactory());
    Processor.SetDestConvertObjectFactory(GetDestConvertObjectFactory());
    Processor.SetSessionObjectFactory(GetSessionObjectFactory());
    const bool Result = Processor.Run();
    // Set whatever Run gave, because the two can differ: a run whose items failed in part may give
    // true and still end with status 2.
    SetExitCode(Processor.GetExitCode());
    return Result;
}

/// CR LF + Caption + the provider name, a blank and the server version, for a connected side.
static std::string DBVersionLine(const std::string& Caption, const TDBObjectFactory* Factory) {
    if (!Factory)
        return "";
    const db::Connection* Connection = Factory->GetConnection();
    if (!Connection || !Connection->Connected())
        return "";
    // The line break leads, so a side that is not connected adds no empty line to the text.
    return "\r\n" + Caption + Connection->ProviderName() + " " + Connection->ServerVersion();
}

std::string TDBConvertApp::GetSystemInfo() const {
    std::string Info = TConvertApp::GetSystemInfo();
    Info += DBVersionLine("Source DB Version: ", GetSourceDBObjectFactory());
    // A shared factory has one connection, which the source line has already described.
    if (!FDestIsSource)
        Info += DBVersionLine("Dest DB Version: ", GetDestDBObjectFactory());
    return Info;
}
