// Makes the database source, the database destination and the date-format parser of one side.
#include "core/ports/UDBConvertObjectFactory.h"

#include "core/records/UDBReader.h"
#include "core/records/UDBWriter.h"

#include "support/USettingsFile.h"

#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "tables/UDBImportSettings.h"
#include "tables/UDateFormatParser.h"

#include <utility>

// Holds one process-wide set of makers and uses it to build database readers and writers on the
// connection of each factory object. RegisterMakers has to run before NewDBReader or NewDBWriter,
// which raise an error when the maker they need is empty. The connection is passed on as it was
// last set, so SetConnection belongs before both. The date-format parser needs neither makers nor
// a connection.
static TDBConvertObjectMakers& ConvertObjectMakers() {
    static TDBConvertObjectMakers Registered;
    return Registered;
}

void TDBConvertObjectFactory::RegisterMakers(TDBConvertObjectMakers NewMakers) {
    ConvertObjectMakers() = std::move(NewMakers);
}

int TDBConvertObjectFactory::ReadBufferSetting(const std::string& ConfigFileName) {
    constexpr int DefaultReadBuffer = 50;
    const std::unique_ptr<IniFile> Settings = OpenSettingsFile(ConfigFileName);
    if (!Settings)
        return DefaultReadBuffer;
    IniFile& Ini = *Settings;
    int Rows = Ini.ReadInteger("DBRead", "ReadBuffer", DefaultReadBuffer);
    // Older settings files keep the key in section Unload.
    if (Rows == DefaultReadBuffer)
        Rows = Ini.ReadInteger("Unload", "ReadBuffer", DefaultReadBuffer);
    // The range is tested after both reads, so it covers either section: 0 or 70000 gives 50,
    // while 65535 is kept.
    return (Rows >= 1 && Rows <= 65535) ? Rows : DefaultReadBuffer;
}

std::unique_ptr<TDBReader> TDBConvertObjectFactory::NewDBReader() {
    if (!ConvertObjectMakers().NewUniDBReader)
        throw EKestrova("No database source is available");
    auto Reader = ConvertObjectMakers().NewUniDBReader(FConnection);
    // The settings file is read for each new reader, so a changed value applies from the next
    // reader on. The maker must return a reader, as it is used at once.
    Reader->SetReadBuffer(ReadBufferSetting(TDBImportSettings::ConfigFileName()));
    return Reader;
}

std::unique_ptr<TDBWriter> TDBConvertObjectFactory::NewDBWriter() {
    const auto& Registered = ConvertObjectMakers();
    // A provider-name maker is optional: without one the name is empty and the generic writer is
    // chosen.
    const std::string Provider =
        Registered.ProviderName ? Registered.ProviderName(FConnection) : std::string();
    const auto& Make =
        Provider == "Oracle" ? Registered.NewOracleWriter : Registered.NewUniDBWriter;
    // Only the chosen maker counts: an Oracle connection without an Oracle maker raises this error
    // even if the generic maker is registered.
    if (!Make)
        throw EKestrova("No database destination is available");
    return Make(FConnection);
}

std::unique_ptr<TDateFormatParser>
TDBConvertObjectFactory::NewDateFormatParser(const std::string& DBType) {
    // The date-format module keeps the table of kinds and their parser classes.
    return CreateDateFormatParser(DBType);
}
