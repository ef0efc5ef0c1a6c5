// The source side of a one-item task: the source options of its single item.
#include "core/options/sets/U1ItemSourceSetOptions.h"

#include "core/options/source/UFileSourceOptions.h"
#include "core/options/source/UQuerySourceOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/ports/UWebDownload.h"
#include "core/records/UItemSettingError.h"
#include "core/ports/UUIAgent.h"
#include "core/records/UItemSettingError.h"
#include "platform/db/DbError.h"
#include "platform/text/Paths.h"
#include "platform/ini/IniKeyReads.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

/// Why the one item names no source the run can open: an empty file or table name, or a file
/// that is not there. Empty when it names one.
static std::string NamedSourceProblem(const TSourceOptions& Source) {
    if (const auto* File = dynamic_cast<const TFileSourceOptions*>(&Source)) {
        const std::string& Name = File->GetFileName();
        // A web source downloads into its file, which it must be given.
        if (!File->SourceUrl.empty()) {
            // Anything else would be taken for a host name and asked of the network.
            if (!IsWebAddress(File->SourceUrl))
                return IniSettingForMessage("SourceUrl", File->SourceUrl) +
                       " is no web address: give one that begins with http:// or https://";
            return Name.empty() ? "SourceFile is empty: name the file that " +
                                      IniSettingForMessage("SourceUrl", File->SourceUrl) +
                                      " is downloaded into"
                                : "";
        }
        if (Name.empty())
            return "SourceFile is empty: name the file to read";
        struct stat Info {};
        if (::stat(Name.c_str(), &Info) == 0 ||
            (errno != ENOENT && errno != ENAMETOOLONG && errno != ENOTDIR))
            return "";
        std::string Where;
        if (Name.front() != '/') {
            char Folder[4096];
            if (::getcwd(Folder, sizeof Folder))
                Where = " (a relative name is read from the folder the run started in, " +
                        std::string(Folder) + ")";
        }
        return IniSettingForMessage("SourceFile", Name) + " names no file" + Where;
    }
    if (const auto* Table = dynamic_cast<const TTableSourceOptions*>(&Source))
        if (Table->GetTableName().empty())
            return "SourceTable is empty: name the table to read";
    return "";
}

void T1ItemSourceSetOptions::SaveToFile(const std::string& FileName,
                                        const std::string& SectionName) {
    GetSourceOptions().SaveToFile(FileName, SectionName);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& FileName,
                                          const std::string& SectionName) {
    GetSourceOptions().LoadFromFile(FileName, SectionName);
    // The window opens a task whose source is missing and says so as it reads the sample; a run
    // refuses it through Validate, naming the key.
    FSourceProblem = IsWindowedRun() ? std::string() : NamedSourceProblem(GetSourceOptions());
    // Settings out of range are not put to work; the session's Validate reports them.
    if (!FSourceProblem.empty() || !GetSourceOptions().Validate().empty())
        return;
    try {
        GetSourceOptions().LoadSample();
    } catch (const EDataItemNotFound& Error) {
        throw EKestrova(
            "Invalid setting in session file " + FileName + ", section [" + SectionName +
            "]: DataItem names no part of the source: " + QuotedRunsForMessage(Error.what()));
    } catch (const db::EDatabaseError& Error) {
        // A query the server refuses is the session's own Sql: the key is named, the server's
        // words kept (a huge statement or name cut). A stop or a lost connection is no fault of
        // the query and passes on as it is.
        const auto* Query = dynamic_cast<const TQuerySourceOptions*>(&GetSourceOptions());
        if (Query && !Error.IsCancelled() && !Error.IsConnectionLost()) {
            std::string Said = QuotedRunsForMessage(Error.what());
            if (Said.size() > 1000)
                Said = IniTextForMessage(Said);
            throw EKestrova("Invalid setting in session file " + FileName + ", section [" +
                            SectionName + "]: " + IniSettingForMessage("Sql", Query->GetQuery()) +
                            ": the database refuses the query: " + Said);
        }
        // A table the logon cannot see is named by the keys that name it.
        const auto* Table = dynamic_cast<const TTableSourceOptions*>(&GetSourceOptions());
        if (!Table || Error.Code != "ORA-00942")
            throw;
        throw EKestrova("Invalid setting in session file " + FileName + ", section [" +
                        SectionName +
                        "]: " + IniSettingForMessage("SourceSchema", Table->GetSchema()) + " and " +
                        IniSettingForMessage("SourceTable", Table->GetTableName()) +
                        " name no table or view this logon can read (" +
                        QuotedRunsForMessage(Error.what()) + ")");
    }
}

std::string T1ItemSourceSetOptions::Validate() const {
    if (!FSourceProblem.empty())
        return FSourceProblem;
    if (std::string Error = TSourceSetOptions::Validate(); !Error.empty())
        return Error;
    // A query's columns are those of the session's own Sql, known once its sample is read: a
    // selection they lack cannot be, whatever the data. (A file or table may lose a column
    // after the session was saved: that is the item's failure, found as it is read.)
    if (dynamic_cast<const TQuerySourceOptions*>(&GetSourceOptions()) &&
        !GetSourceOptions().ColumnNames.empty()) {
        try {
            GetSourceOptions().CheckColumnsPresent();
            GetSourceOptions().CheckStoredSelection();
        } catch (const EItemSettingError& Error) {
            return Error.what();
        }
    }
    return "";
}

bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           GetSourceOptions().SameAs(
               static_cast<const T1ItemSourceSetOptions&>(Other).GetSourceOptions());
}

std::string T1ItemSourceSetOptions::GetItemDesc() const {
    return GetSourceOptions().GetSourceName();
}
