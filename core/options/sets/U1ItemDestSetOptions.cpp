// The destination side of a task with one destination.
#include "core/options/sets/U1ItemDestSetOptions.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/dest/UTableDestOptions.h"
#include "core/ports/UUIAgent.h"
#include "platform/db/DbError.h"
#include "platform/ini/IniKeyReads.h"
#include "tables/UDBTableStruct.h"

/// Raises the refusal of a table destination whose schema and table name no table of the logon:
/// the load would fail only when it writes, after the source was read and maybe the table's
/// replace planned. A script destination may name a table of another database.
static void CheckDestTableExists(const TTableDestOptions& Dest, const std::string& FileName,
                                 const std::string& SectionName) {
    if (Dest.IsSaveToSqlFile() || !Dest.GetColumnNames().IsEmpty() || !Dest.Validate().empty())
        return;
    TDBStructDictionary* Dictionary = Dest.TableStruct().GetDictionary();
    if (!Dictionary)
        return;
    const std::string& Schema = Dest.TableStruct().FSchema;
    const std::string& Table = Dest.TableStruct().FTableName;
    try {
        (void)Dictionary->OpenQueryColumns(Dictionary->GetSelectAllSql(Schema, Table) +
                                           " where 1=0");
    } catch (const db::EDatabaseError& Error) {
        if (Error.Code != "ORA-00942")
            throw;
        throw EKestrova("Invalid setting in session file " + FileName + ", section [" +
                        SectionName + "]: " + IniSettingForMessage("DestSchema", Schema) + " and " +
                        IniSettingForMessage("DestTable", Table) +
                        " name no table or view this logon can load (" +
                        QuotedRunsForMessage(Error.what()) + ")");
    }
}

void T1ItemDestSetOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    GetDestOptions().SaveToFile(FileName, SectionName);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& FileName,
                                        const std::string& SectionName) {
    GetDestOptions().LoadFromFile(FileName, SectionName);
    GetDestOptions().AfterLoad();
    // The window lets the user pick or create the table on its page.
    if (const auto* Table = dynamic_cast<const TTableDestOptions*>(&GetDestOptions());
        Table && !IsWindowedRun())
        CheckDestTableExists(*Table, FileName, SectionName);
}

bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           GetDestOptions().SameAs(
               static_cast<const T1ItemDestSetOptions&>(Other).GetDestOptions());
}

std::string T1ItemDestSetOptions::GetItemDesc() const {
    return GetDestOptions().GetItemDesc();
}
