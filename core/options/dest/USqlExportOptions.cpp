// The format settings of an SQL-script destination.
#include "core/options/dest/USqlExportOptions.h"
#include "core/options/dest/UDestOptionsInternal.h"

#include "core/records/UDataWriter.h"
#include "core/ports/UFileWriterMakers.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextBasics.h"
#include "tables/USqlDialect.h"
#include "tables/UTableStruct.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UTextList.h"
#include "platform/ini/IniKeyReads.h"

void TSqlExportOptions::SetDestDBType(const std::string& DBType) {
    DestDBType = DBType;
    FTableStruct->SetDBType(DBType);
}

void TSqlExportOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "DestDBType", DestDBType);
    Ini.WriteString(SectionName, "DestSchema", DestSchema);
    Ini.WriteString(SectionName, "DestTable", DestTable);
    Ini.WriteString(SectionName, "DestMode", DestMode);
    Ini.WriteString(SectionName, "DestUpdateKey", DestUpdateKey);
    Ini.UpdateFile();
}

void TSqlExportOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    // A kind in another letter case is that kind; an unknown or empty one is refused before the
    // script is begun (the session's check of its keys), not when its first statement is made.
    SetDestDBType(Ini.ReadWord(SectionName, "DestDBType", SqlDialectKindNames(), ""));
    DestSchema = Ini.ReadName(SectionName, "DestSchema");
    if (!Ini.ValueExists(SectionName, "DestSchema"))
        NoteIniDefaultTaken(FileName, SectionName, "DestSchema",
                            "the statements name the table without a schema, so they write to "
                            "the schema of whoever runs the script (DestSchema=)");
    DestTable = Ini.ReadName(SectionName, "DestTable");
    // Stored files without a mode write a Replace script (SetupWriter warns of it); any other word
    // than the four would choose Replace unsaid.
    DestMode = Ini.ReadWord(SectionName, "DestMode", {"Insert", "Update", "Upsert", "Replace"}, "",
                            /*EmptyTaken=*/true);
    DestUpdateKey = Ini.ReadColumns(SectionName, "DestUpdateKey");
    // One script of one table: its table is the session's (a set names each by its source).
    FOneTable = !AsciiLower(Ini.ReadString(SectionName, "DestType")).ends_with("set");
    FLoaded = true;
}

bool TSqlExportOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TSqlExportOptions&>(Other);
    return DestDBType == O.DestDBType && DestSchema == O.DestSchema && DestTable == O.DestTable &&
           DestMode == O.DestMode && DestUpdateKey == O.DestUpdateKey;
}

void TSqlExportOptions::Assign(const TFileExportOptions& Other) {
    CheckAssignable(Other);
    const auto& O = static_cast<const TSqlExportOptions&>(Other);
    SetDestDBType(O.DestDBType);
    DestSchema = O.DestSchema;
    DestTable = O.DestTable;
    DestMode = O.DestMode;
    DestUpdateKey = O.DestUpdateKey;
}

void TSqlExportOptions::CreateWriter() {
    auto Made = NewSqlFileWriter();
    FSqlWriter = Made.Settings;
    KeepWriter(std::move(Made.Writer), Made.Settings);
}

std::string TSqlExportOptions::WriteModeOf(const std::string& DestMode) {
    for (const char* Mode : {"Update", "Insert", "Upsert"})
        if (SameTextIgnoringCase(DestMode, Mode))
            return Mode;
    return "Replace";
}

void TSqlExportOptions::SetupWriter() {
    WriterSettings();
    FTableStruct->SetDBType(DestDBType);
    FTableStruct->FSchema = DestSchema;
    FTableStruct->FTableName = DestTable;
    FTableStruct->FWriteMode = WriteModeOf(DestMode);
    FTableStruct->FKeyField = DestUpdateKey;
    FSqlWriter->SetTableInfo(FTableStruct.get());
    // A script that empties its table must not come unsaid of a word meant for another mode.
    if (FTableStruct->FWriteMode == "Replace" && !SameTextIgnoringCase(DestMode, "Replace"))
        TLog::GetLogger().Log(
            LogLevelWarn,
            "The SQL script \"" + FileName + "\" has " +
                (DestMode.empty() ? std::string("no DestMode")
                                  : IniSettingForMessage("DestMode", DestMode) +
                                        ", which is none of Insert, Update, Upsert and Replace") +
                ": taken as Replace: the script first deletes every row of the table " +
                (DestSchema.empty() ? DestTable : DestSchema + "." + DestTable) + ".");
}

std::string TSqlExportOptions::Validate() const {
    // Statements into no table, or of no dialect, would be found only when the script is begun.
    if (FLoaded && DestDBType.empty()) {
        std::string Kinds;
        for (const std::string& Kind : SqlDialectKindNames())
            Kinds += (Kinds.empty() ? "\"" : ", \"") + Kind + "\"";
        return "DestDBType is missing: name the kind of database the script is for, one of " +
               Kinds;
    }
    if (FLoaded && FOneTable)
        if (std::string Problem =
                BlankTableNameProblem(DestTable, "the table the script's statements write into");
            !Problem.empty())
            return Problem;
    // Without a key every row of the table would be overwritten by each statement.
    const std::string Mode = WriteModeOf(DestMode);
    if ((Mode == "Update" || Mode == "Upsert") && TrimControls(DestUpdateKey).empty())
        return "DestUpdateKey is empty: DestMode=" + Mode +
               " writes each row by its key column; name that column";
    return "";
}

std::string TSqlExportOptions::FieldNamesProblem(const TTextList& Names) const {
    const std::string Mode = WriteModeOf(DestMode);
    if (Mode != "Update" && Mode != "Upsert")
        return "";
    const std::string Schema = TrimDestName(DestSchema);
    return KeyColumnProblem("DestUpdateKey", DestUpdateKey, Names,
                            (Schema.empty() ? std::string() : Schema + ".") +
                                TrimDestName(DestTable));
}

void TSqlExportOptions::SetItemName(const std::string& Name) {
    DestTable = Name;
}
