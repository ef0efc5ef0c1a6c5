// Start-up wiring of the database source and destinations into the makers of the conversion
// object factory and into the record loop's export setting.
#include "database/readwrite/UDBReaderWriterRegistration.h"

#include "database/readwrite/UDBExportSettings.h"
#include "database/readwrite/UDBReadSettings.h"
#include "database/readwrite/UOracleWriter.h"
#include "database/readwrite/UUniDBReader.h"
#include "database/readwrite/UUniDBWriter.h"

#include "core/ports/UDBConvertObjectFactory.h"
#include "core/engine/UGridDataConverter.h"

// Fills the three makers with functions that create a reader or writer, give it the caller's
// connection and hand over ownership. Only the first call loads the settings; a later one, for
// another Makers, keeps values changed in memory since.
void RegisterDBReaderWriter(TDBConvertObjectMakers& Makers) {
    static bool SettingsLoaded = false;
    if (!SettingsLoaded) {
        // Set before the loads: if one throws, the next call goes on to fill the makers with the
        // default settings.
        SettingsLoaded = true;
        TDBReadSettings::Load();
        TDBExportSettings::Load();
    }
    Makers.NewUniDBReader = [](db::Connection* Connection) -> std::unique_ptr<TDBReader> {
        auto Reader = std::make_unique<TUniDBReader>();
        Reader->SetConnection(Connection);
        return Reader;
    };
    Makers.NewUniDBWriter = [](db::Connection* Connection) -> std::unique_ptr<TDBWriter> {
        auto Writer = std::make_unique<TUniDBWriter>();
        Writer->SetConnection(Connection);
        return Writer;
    };
    Makers.NewOracleWriter = [](db::Connection* Connection) -> std::unique_ptr<TDBWriter> {
        auto Writer = std::make_unique<TOracleWriter>();
        Writer->SetConnection(Connection);
        return Writer;
    };
    // The hook reads the flag at each call, so a changed option applies without registering again.
    SetNotCreateEmptyExportFileSetting([] { return TDBExportSettings::NotCreateEmptyExportFile; });
}
