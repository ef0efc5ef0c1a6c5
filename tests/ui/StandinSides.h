// The stand-in database logged on as the source and the destination side of the process, as the
// windowed program is after a logon, for window tests that build and run tasks; and the keys of a
// saved task file, for comparing one saved twice.
#pragma once

#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"

#include <map>
#include <memory>
#include <string>

namespace uitest {

/// Logs on at construction (LoggedOn tells whether it worked) and undoes everything when freed.
class StandinSides {
public:
    explicit StandinSides(const testsupport::StandinDb& Db) {
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        LoggedOn = Factory->GetDBLogon()->CmdLogon(TTextList{"oracle_username=" + Db.User,
                                                             "oracle_password=" + Db.Password,
                                                             "oracle_database=" + Db.ServerText()});
        if (!LoggedOn)
            return;
        TDBGlobalStore::SetSourceFactory(Factory.get());
        TDBGlobalStore::SetDestFactory(Factory.get());
        Convert.SetConnection(Factory->GetConnection());
        DestSide = NewDestDBSide(*Factory, Convert);
        SetDestDBSide(DestSide.get());
        SourceSide = NewSourceDBSide(*Factory);
        SetSourceDBSide(SourceSide.get());
    }
    ~StandinSides() {
        if (!LoggedOn)
            return;
        SetDestDBSide(nullptr);
        SetSourceDBSide(nullptr);
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
        Factory->GetDBLogon()->Disconnect();
    }
    StandinSides(const StandinSides&) = delete;
    StandinSides& operator=(const StandinSides&) = delete;

    void Exec(const std::string& Sql) { Factory->GetConnection()->ExecSQL(Sql); }

    bool LoggedOn = false;
    std::unique_ptr<TDBObjectFactory> Factory;
    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> DestSide;
    std::unique_ptr<TSourceDBSide> SourceSide;
};

/// Every key of every section of an INI file, comments left out.
inline std::map<std::string, std::string> IniKeys(const std::string& File) {
    IniFile Ini(File);
    std::map<std::string, std::string> Keys;
    for (const std::string& Section : Ini.ReadSections())
        for (const std::string& Key : Ini.ReadSection(Section))
            Keys[Section + "/" + Key] = Ini.ReadString(Section, Key, "");
    return Keys;
}

} // namespace uitest
