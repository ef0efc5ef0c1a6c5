// A conversion task: six option models saved together as one section of a session file, and the
// conversion item that the engine prepares for each of the task's items.
#include "core/session/UConvertSession.h"
#include "core/session/ULoadDataFiles.h"

#include "core/session/UConvertItem.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/source/USourceOptions.h"
#include "support/UTextList.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/options/sets/UItemMapOptions.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "core/model/USessionModelFactory.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UQuerySourceOptions.h"
#include "core/ports/UUIAgent.h"
#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <unistd.h>

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> ConvertTypeOptions) {
    TSessionModelFactory& Factory = GetSessionModelFactory();
    std::unique_ptr<TSourceSetOptions> SourceSet = Factory.NewSourceSetOptions(*ConvertTypeOptions);
    std::unique_ptr<TDestSetOptions> DestSet = Factory.NewDestSetOptions(*ConvertTypeOptions);
    std::unique_ptr<TItemMapOptions> ItemMap = Factory.NewItemMapOptions(*ConvertTypeOptions);
    auto RowsSelect = std::make_unique<TConvertRowsSelectOptions>();
    auto Misc = std::make_unique<TConvertMiscOptions>();

    ItemMap->SetSourceSetOptions(SourceSet.get());
    ItemMap->SetDestSetOptions(DestSet.get());

    FConvertTypeOptions = ConvertTypeOptions.get();
    FSourceSetOptions = SourceSet.get();
    FDestSetOptions = DestSet.get();
    FItemMapOptions = ItemMap.get();
    FRowsSelectOptions = RowsSelect.get();
    FMiscOptions = Misc.get();
    FModels.reserve(6);
    FModels.push_back(std::move(ConvertTypeOptions));
    FModels.push_back(std::move(SourceSet));
    FModels.push_back(std::move(DestSet));
    FModels.push_back(std::move(ItemMap));
    FModels.push_back(std::move(RowsSelect));
    FModels.push_back(std::move(Misc));

    FConvertItem = std::make_unique<TConvertItem>();
    FSavedTaskList = GetSavedTaskStore();
}

TConvertSession::~TConvertSession() = default;

namespace {

/// A private file in the temporary folder, removed when it goes. The models write it in place:
/// the task file is replaced from it in one safe write.
class TDraftFile {
public:
    explicit TDraftFile(const std::string& Bytes) {
        const int Fd = CreateTemporaryFile("kestrova-task-", Name);
        const int Error = WriteAllBytes(Fd, Bytes.data(), Bytes.size());
        ::close(Fd);
        if (Error != 0) {
            ::unlink(Name.c_str());
            throw EInOutError("Cannot write file \"" + Name + "\": " + std::strerror(Error));
        }
        Scratch.emplace(Name);
    }
    ~TDraftFile() {
        if (!Name.empty())
            ::unlink(Name.c_str());
    }
    TDraftFile(const TDraftFile&) = delete;
    TDraftFile& operator=(const TDraftFile&) = delete;

    std::string Name;

private:
    std::optional<ScratchIniFile> Scratch;
};

} // namespace

void TConvertSession::SaveToFile(const std::string& FileName) {
    // The models are written into a draft (a copy of the file, so other sections stay) and the
    // task file is replaced by it in one step: a model that cannot be stored leaves the file as
    // it was, never half written.
    std::string Old;
    (void)ReadFileIfExists(FileName, Old);
    const TDraftFile Draft(Old);
    if (FSectionName.empty())
        FSectionName = "Convert";
    {
        // Another task the file held is replaced by this one: two tasks in one file are refused.
        IniFile Ini(Draft.Name);
        for (const std::string& Section : TConvertTypeOptions::TaskSectionNames())
            if (AsciiLower(Section) != AsciiLower(FSectionName))
                Ini.EraseSection(Section);
        Ini.UpdateFile();
    }
    SaveModels(Draft.Name);
    std::string Bytes;
    (void)ReadFileIfExists(Draft.Name, Bytes);
    TTaskSession::SaveToFile(FileName);
    WriteFileSafely(FileName, Bytes);
}

void TConvertSession::SaveModels(const std::string& FileName) {
    if (FSectionName.empty())
        FSectionName = "Convert";
    for (const auto& Model : FModels)
        Model->SaveToFile(FileName, FSectionName);
}

void TConvertSession::LoadFromFile(const std::string& FileName) {
    TTaskSession::LoadFromFile(FileName);
    // A file whose task stands under another section name than its kind's own ([Convert] for a
    // load) is read from the section it has.
    const std::string Found = TConvertTypeOptions::GetSessionSection(FileName);
    if (FSectionName.empty() || (!Found.empty() && !IniFile(FileName).SectionExists(FSectionName)))
        FSectionName = Found;
    std::vector<IniKeyRead> Reads;
    const IniKeyReadRecorder Recorder;
    const auto LoadModels = [&] {
        for (const auto& Model : FModels) {
            Model->LoadFromFile(FileName, FSectionName);
            // A model with a setting out of range is not put to work (a column count of two
            // billion would allocate before anything is checked); Validate reports it.
            if (Model->Validate().empty())
                Model->AfterLoad();
        }
    };
    try {
        // Opening a query source runs the query, which may write (a function that inserts): such
        // a session is read and checked first with the source held closed, and a refused one
        // never opens it. Any other source is read once; the window shows a task's sample as it
        // opens it, whatever its settings.
        bool Refused = false;
        if (!IsWindowedRun() &&
            dynamic_cast<const TQuerySourceOptions*>(&FSourceSetOptions->GetSourceOptions())) {
            const TSourceOptions::TOpeningHold Hold;
            LoadModels();
            // A copy: the check's own lookups would otherwise be noted in the list it walks.
            const std::vector<IniKeyRead> Early = Recorder.Reads();
            CheckSectionKeys(FileName, Early);
            Refused = !Validate().empty();
        }
        if (!Refused)
            LoadModels();
        Reads = Recorder.Reads();
    } catch (const EKestrova&) {
        // A line no reader took is the cause of what a model then lacks: it is named first.
        if (const std::string Refusal = LinesRefusal(FileName, FSectionName); !Refusal.empty())
            throw EKestrova(Refusal);
        // So is a value of quotes around nothing (a schema named "" sent to the server).
        if (const std::string Problem = QuotedValueProblem(FileName, Recorder.Reads());
            !Problem.empty())
            throw EKestrova("Invalid setting in session file " + FileName + ", section [" +
                            FSectionName + "]: " + Problem);
        throw;
    }
    CheckSectionKeys(FileName, Reads);
    if (FConvertTypeOptions->ConvertType.empty()) {
        FConvertTypeOptions->ConvertType =
            GetSessionModelFactory().GetConvertTypeByExt(ExtractFileExt(FileName));
        // The kind decides every other key's meaning: which one was taken, and from what, is
        // said before the run.
        IniFile Ini(FileName);
        const bool ByKeys = !Ini.ReadString(FSectionName, "SourceType", "").empty() &&
                            !Ini.ReadString(FSectionName, "DestType", "").empty();
        FLoadWarnings.push_back(
            "Section [" + FSectionName + "] of session file " + FileName +
            (Ini.ValueExists(FSectionName, "ConvertType") ? " gives ConvertType empty"
                                                          : " has no ConvertType key") +
            (ByKeys ? ": the task reads " + IniNameForMessage(FConvertTypeOptions->SourceType) +
                          " and writes " + IniNameForMessage(FConvertTypeOptions->DestType) +
                          ", as its SourceType and DestType keys say"
                    : ": the task is " + FConvertTypeOptions->ConvertType +
                          ", the kind of the extension " +
                          IniNameForMessage(ExtractFileExt(FileName))));
    }
    // A type key the kind disagrees with (of the same shape) decides the task: said before the
    // run, as the task runs otherwise than its ConvertType reads.
    bool CannotBeOne = false;
    if (const std::string Said = FConvertTypeOptions->KindsDisagreement(CannotBeOne);
        !Said.empty() && !CannotBeOne)
        FLoadWarnings.push_back("Section [" + FSectionName + "] of session file " + FileName +
                                ": " + Said);
    // The kind comes from the section, never from the extension: a file named as another kind
    // (an unload saved as .ldr) runs as its ConvertType says, and says so.
    const std::string Ext = ExtractFileExt(FileName);
    const std::string ExtKind = ::GetConvertTypeByExt(Ext);
    const TSessionFileSetting Own = GetKindSessionFileSetting(FConvertTypeOptions->ConvertType);
    if (!ExtKind.empty() && !Own.Ext.empty() && GetKindSessionFileSetting(ExtKind).Ext != Own.Ext)
        FLoadWarnings.push_back("Session file " + FileName + " has the extension " + Ext +
                                ", which names the kind " + ExtKind +
                                ", but its ConvertType=" + FConvertTypeOptions->ConvertType +
                                " is a kind saved as ." + Own.Ext +
                                ": the task runs as its ConvertType says; rename the "
                                "file to ." +
                                Own.Ext);
}

std::string TConvertSession::DestFileNameProblem() const {
    // A destination file named as another format would be written as the task's format under a
    // name that makes every other program read it as the name's. A set whose items all go into
    // one file (one workbook of all tables) names it for them.
    const auto* FileDest =
        dynamic_cast<const TFileDestOptions*>(&FDestSetOptions->GetDestOptions());
    if (!FileDest)
        return "";
    std::string DestFile = FileDest->GetDestFile();
    if (const auto* Set = dynamic_cast<const TNItemDestSetOptions*>(FDestSetOptions);
        Set && DestFile.empty())
        DestFile = Set->GetContainOptions().GetSharedDestFile();
    const std::string Written = FileDest->GetDestType();
    const std::string Named = OtherDestWriterOfFileName(DestFile, Written);
    if (Named.empty())
        return "";
    // The key that chose the format: DestType, FileType where DestType leaves it to that key,
    // or the kind itself.
    const std::string& DestType = FConvertTypeOptions->DestType;
    const std::string& Kind = FConvertTypeOptions->ConvertType;
    const size_t To = Kind.find("To");
    const std::string Dest =
        !DestType.empty() || To == std::string::npos ? DestType : Kind.substr(To + 2);
    const std::string Key = Dest == "SelectFile" || Dest == "SelectFileSet" ? "FileType"
                            : DestType.empty()                              ? "ConvertType"
                                                                            : "DestType";
    std::string Value = Key == "ConvertType" ? FConvertTypeOptions->ConvertType
                        : Key == "FileType"  ? Written
                                             : DestType;
    // The word as the user wrote it in the session file, not the kind it was read as.
    if (Key == "FileType" && !GetFileName().empty() && FileExists(GetFileName())) {
        const std::string AsWritten = IniFile(GetFileName()).ReadString("Unload", "FileType", "");
        if (!AsWritten.empty() && DestFormatFamily(TConvertTypeOptions::ReadUnloadDestType(
                                      GetFileName())) == DestFormatFamily(Written))
            Value = AsWritten;
    }
    return IniSettingForMessage(Key, Value) + " and " + IniSettingForMessage("DestFile", DestFile) +
           " name two formats (the file's extension " + ExtractFileExt(DestFile) +
           " names the format " + DestFormatWord(Named) + ", the task writes " +
           DestFormatWord(Written) + "): give the file a name ending in " +
           DestFormatExtensions(Written) + ", or write it as " + DestFormatWord(Named);
}

bool TConvertSession::SameAs(const TTaskSession& Other) const {
    const auto* O = dynamic_cast<const TConvertSession*>(&Other);
    if (!O || FModels.size() != O->FModels.size())
        return false;
    for (size_t ModelIdx = 0; ModelIdx < FModels.size(); ++ModelIdx)
        if (!FModels[ModelIdx]->SameAs(*O->FModels[ModelIdx]))
            return false;
    return true;
}

bool TConvertSession::IsEmpty() const {
    if (!FFileName.empty())
        return false;
    return FDestSetOptions->GetItemDesc().empty() || GetItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewSameKind() const {
    return GetSessionModelFactory().NewSession(
        TConvertTypeOptions::CreateCopy(*FConvertTypeOptions));
}

std::string TConvertSession::GetDescription() const {
    return "From : " + FSourceSetOptions->GetItemDesc() + "\r\n" +
           "To : " + FDestSetOptions->GetItemDesc();
}

std::string TConvertSession::Validate() const {
    // A misspelt key is the cause of what its setting then lacks: it is named first.
    if (!FLinesError.empty())
        return FLinesError;
    if (!FMisspeltKeyError.empty())
        return "Invalid setting in session file " + FFileName + ", section [" + FSectionName +
               "]: " + FMisspeltKeyError;
    if (!FPathKeyError.empty())
        return "Invalid setting in session file " + FFileName + ", section [" + FSectionName +
               "]: " + FPathKeyError;
    // A value its reader refuses (a word of no list) is the cause of what the models then find
    // wrong with the source (a data mode that reads other columns): it is named before them.
    if (!FKeyError.empty())
        return "Invalid setting in session file " + FFileName + ", section [" + FSectionName +
               "]: " + FKeyError;
    if (const std::string Problem = DestFileNameProblem(); !Problem.empty())
        return "Invalid setting in session file " + FFileName + ", section [" + FSectionName +
               "]: " + Problem;
    // A setting refused for what it lacks is often written under another key: that key is named
    // with it, as the run does not reach the warning that lists such keys.
    for (const auto& Model : FModels) {
        const std::string Error = Model->Validate();
        if (!Error.empty())
            return "Invalid setting in session file " + FFileName + ", section [" + FSectionName +
                   "]: " + Error +
                   (FUnreadKeysNote.empty() ? std::string() : " (" + FUnreadKeysNote + ")");
    }
    // A query's columns are known before it runs (the server describes it): a field list that
    // takes fewer of them would be found only while converting, after the query ran.
    const TSourceOptions& QuerySource = FSourceSetOptions->GetSourceOptions();
    const TTextList& Fields = FDestSetOptions->GetDestOptions().GetFieldNames();
    if (dynamic_cast<const TQuerySourceOptions*>(&QuerySource) &&
        !QuerySource.ColumnNames.empty() && Fields.Count() != 0) {
        std::vector<std::string> Read = QuerySource.GetSelectedColumnNames();
        if (Read.empty())
            Read = QuerySource.ColumnNames;
        if (Read.size() > Fields.Count())
            return "Invalid setting in session file " + FFileName + ", section [" + FSectionName +
                   "]: the destination's field list (key Fields) takes " +
                   std::to_string(Fields.Count()) + " column" + (Fields.Count() == 1 ? "" : "s") +
                   " (" + IniTextForMessage(Fields.Join(", ")) +
                   "), but the query of the key Sql "
                   "gives " +
                   std::to_string(Read.size()) + " (" +
                   IniTextForMessage(TTextList(Read).Join(", ")) +
                   "): list every column the query gives, or select the query's columns the "
                   "destination takes.";
    }
    // Without a field list the file takes the source's columns, known once the source was read:
    // a key column none of them is (DestUpdateKey) would fail only while converting, in a set
    // after the items before it were written.
    const auto* FileDest =
        dynamic_cast<const TFileDestOptions*>(&FDestSetOptions->GetDestOptions());
    if (FileDest && FileDest->GetFieldNames().Count() == 0) {
        // The columns an item writes: the field list a set's item is given once chosen, else
        // the source's.
        const auto Problem = [&]() -> std::string {
            const auto* Dest =
                dynamic_cast<const TFileDestOptions*>(&FDestSetOptions->GetDestOptions());
            if (!Dest)
                return "";
            if (Dest->GetFieldNames().Count() != 0)
                return Dest->ExportOptions().FieldNamesProblem(Dest->GetFieldNames());
            const TSourceOptions& Source = FSourceSetOptions->GetSourceOptions();
            std::vector<std::string> Names = Source.GetSelectedColumnNames();
            if (Names.empty())
                Names = Source.GetColumnNames();
            return Names.empty()
                       ? std::string()
                       : Dest->ExportOptions().FieldNamesProblem(TTextList(std::move(Names)));
        };
        const int32_t Count = GetItemCount();
        // A name no key column has: only options that look for a key among the columns object
        // to it, and only for them is each item of a set looked at.
        const auto ChecksColumns = [&] {
            const auto* Dest =
                dynamic_cast<const TFileDestOptions*>(&FDestSetOptions->GetDestOptions());
            return Dest && !Dest->ExportOptions()
                                .FieldNamesProblem(TTextList(std::vector<std::string>{"?"}))
                                .empty();
        };
        for (int32_t Index = 0; Index < Count; ++Index) {
            // An item's settings are those of the set once it is chosen.
            FItemMapOptions->SelectItem(Index);
            if (Index == 0 && !ChecksColumns())
                break;
            if (const std::string Error = Problem(); !Error.empty())
                return "Invalid setting in session file " + FFileName + ", section [" +
                       FSectionName + "]" +
                       (Count > 1 ? ", for item " + std::to_string(Index + 1) + " of " +
                                        std::to_string(Count) + " (" + GetSourceItemName() + ")"
                                  : std::string()) +
                       ": " + Error;
        }
    }
    return "";
}

std::string TConvertSession::LinesRefusal(const std::string& FileName, const std::string& Section) {
    IniFile Ini(FileName);
    const std::string File = "Invalid setting in session file " + FileName;
    // A setting above the first section belongs to no section: nothing would read it, and its
    // setting would take its default unsaid. It is placed where it stands, not in a section.
    if (const auto Above = Ini.ReadLinesAboveFirstSection(); !Above.empty()) {
        const std::vector<IniFile::OtherLine> Headers = Ini.ReadSectionHeaders();
        return File + ": line " + std::to_string(Above.front().LineNumber) + ", \"" +
               IniNameForMessage(Above.front().Text) + "\", stands above the first section" +
               (Headers.empty() ? std::string()
                                : " ([" + IniNameForMessage(Headers.front().Text) + "], line " +
                                      std::to_string(Headers.front().LineNumber) + ")") +
               ", where nothing reads it: move it under the section it belongs to";
    }
    // The first line, in file order, that no setting would read as written: a key line without
    // its "=" or with its key between quotes, or a header with more after its "]". In a logon
    // section too, where "UseSSH 1" would connect straight past the tunnel asked for, and also
    // when the command line gives the logon. The line is placed in its own section.
    std::optional<std::pair<size_t, std::string>> First;
    const auto Take = [&First](size_t LineNumber, std::string Refusal) {
        if (!First || LineNumber < First->first)
            First.emplace(LineNumber, std::move(Refusal));
    };
    if (const auto Headers = Ini.ReadHeaderLinesWithText(); !Headers.empty())
        Take(Headers.front().LineNumber, File + ": " + IniHeaderTextRefusal(Headers.front()));
    for (const std::string& Each : {Section, std::string("SourceDB"), std::string("TargetDB")}) {
        const std::string Where = File + ", section [" + Each + "]: ";
        if (const auto Other = Ini.ReadOtherLines(Each); !Other.empty())
            Take(Other.front().LineNumber, Where + "line " +
                                               std::to_string(Other.front().LineNumber) + ", \"" +
                                               IniNameForMessage(Other.front().Text) +
                                               "\", is no setting: a setting is written Key=Value");
        if (const auto Quoted = Ini.ReadQuotedKeyLines(Each); !Quoted.empty())
            Take(Quoted.front().LineNumber, Where + IniQuotedKeyRefusal(Quoted.front()));
    }
    if (First)
        return First->second;
    if (const std::string Problem = UnknownSectionProblem(FileName, Section); !Problem.empty())
        return File + ": " + Problem;
    return "";
}

std::string TConvertSession::QuotedValueProblem(const std::string& FileName,
                                                const std::vector<IniKeyRead>& Reads) const {
    // A pair of quotes around nothing would be taken as the name "" (a table or a schema called
    // so); a path's quotes are taken off as a shell's are, leaving the empty path. Quotes around
    // column names would be taken into the names: this is said before the names are looked for
    // among the columns, which would blame another key (the update key of a field list).
    IniFile Ini(FileName);
    std::map<std::string, std::set<IniKeyReadKind>> KeyKinds;
    for (const IniKeyRead& Read : Reads)
        if (Read.FileName == FileName && AsciiLower(Read.Section) == AsciiLower(FSectionName))
            KeyKinds[AsciiLower(Read.Key)].insert(Read.Kind);
    for (const std::string& Key : Ini.ReadSection(FSectionName)) {
        const auto Found = KeyKinds.find(AsciiLower(Key));
        if (Found == KeyKinds.end() || Found->second.count(IniKeyReadKind::Path))
            continue;
        const std::string Value = Ini.ReadString(FSectionName, Key, "");
        if (Value == "\"\"" || Value == "''")
            return IniSettingForMessage(Key, Value) +
                   " is a pair of quotes around nothing: write the value without quotes (" +
                   IniNameForMessage(Key) + "= for an empty one)";
        if (Found->second.count(IniKeyReadKind::Columns))
            if (std::string Problem = IniColumnsQuoteRefusal(Key, Value); !Problem.empty())
                return Problem;
    }
    return "";
}

std::string TConvertSession::UnknownSectionProblem(const std::string& FileName,
                                                   const std::string& Section) {
    // A file without a task section is refused for that, by its caller.
    if (Section.empty())
        return "";
    IniFile Ini(FileName);
    // The sections a session file holds: its task and the two logons written beside it.
    const std::vector<std::string> Known = {Section, "SourceDB", "TargetDB"};
    for (const IniFile::OtherLine& Header : Ini.ReadSectionHeaders()) {
        if (std::any_of(Known.begin(), Known.end(), [&Header](const std::string& Name) {
                return AsciiLower(Name) == AsciiLower(Header.Text);
            }))
            continue;
        // Its lines would be passed over, each setting taking its default unsaid.
        return "line " + std::to_string(Header.LineNumber) + ", \"[" +
               IniNameForMessage(Header.Text) + "]\", is a section no part of this task reads " +
               "(it reads [" + Section +
               "], [SourceDB] and [TargetDB]): correct its name, or move its lines under the "
               "section they belong to";
    }
    return "";
}

const std::vector<std::string>& TConvertSession::ObjectNameKeys() {
    static const std::vector<std::string> Keys = {
        "SourceSchema",  "Schema", "SourceTable", "Table",          "DestSchema", "DestTable",
        "SelectedItems", "Tables", "Collections", "SelectedTables", "TableMaps"};
    return Keys;
}

std::string TConvertSession::ObjectNameKeysProblem(const std::string& FileName) {
    const std::string Section = TConvertTypeOptions::GetSessionSection(FileName);
    if (Section.empty())
        return "";
    // The keys that name columns, as the models read them: a name with a control byte at an
    // end is refused as the session's check refuses it.
    static const std::vector<std::string> ColumnKeys = {
        "Columns", "SelectedColumnNames", "SelectedFields", "UnloadFields",
        "Fields",  "DestFields",          "UpdateKey",      "DestUpdateKey"};
    // The keys written as names into a file's XML (the models read them as such).
    static const std::vector<std::string> FileTextKeys = {"SheetName"};
    const auto Listed = [](const std::vector<std::string>& Keys, const std::string& Key) {
        return std::any_of(Keys.begin(), Keys.end(), [&Key](const std::string& Name) {
            return SameTextIgnoringCase(Key, Name);
        });
    };
    IniFile Ini(FileName);
    for (const std::string& Key : Ini.ReadSection(Section)) {
        std::string Problem;
        if (Listed(ObjectNameKeys(), Key))
            Problem = IniObjectNameRefusal(Key, Ini.ReadString(Section, Key),
                                           "name of a table, schema or view");
        else if (Listed(ColumnKeys, Key))
            Problem = IniColumnsControlRefusal(Key, Ini.ReadString(Section, Key));
        else if (Listed(FileTextKeys, Key))
            Problem = IniFileTextRefusal(Key, Ini.ReadString(Section, Key));
        if (!Problem.empty())
            return "Invalid setting in session file " + FileName + ", section [" + Section +
                   "]: " + Problem;
    }
    return "";
}

void TConvertSession::CheckSectionKeys(const std::string& FileName,
                                       const std::vector<IniKeyRead>& Reads) {
    FKeyError.clear();
    FMisspeltKeyError.clear();
    FLinesError.clear();
    FPathKeyError.clear();
    FUnreadKeysNote.clear();
    FLoadWarnings.clear();
    // Each key the models looked up in the section, with the ways they read it.
    std::map<std::string, std::set<IniKeyReadKind>> ReadKeys;
    std::map<std::string, std::string> ReadNames;
    // A key two settings read as words must be a word of each.
    std::map<std::string, std::vector<const IniKeyRead*>> WordReads;
    // A delimiter or a quote may be the blank or tab that trimming takes away.
    std::map<std::string, const IniKeyRead*> LayoutReads;
    for (const IniKeyRead& Read : Reads) {
        if (Read.FileName != FileName || AsciiLower(Read.Section) != AsciiLower(FSectionName))
            continue;
        ReadKeys[AsciiLower(Read.Key)].insert(Read.Kind);
        ReadNames.emplace(AsciiLower(Read.Key), Read.Key);
        if (Read.Kind == IniKeyReadKind::Word)
            WordReads[AsciiLower(Read.Key)].push_back(&Read);
        if (Read.Kind == IniKeyReadKind::Layout)
            LayoutReads.emplace(AsciiLower(Read.Key), &Read);
    }
    IniFile Ini(FileName);
    const std::string Where = " in section [" + FSectionName + "] of session file " + FileName;
    // Two tasks in one file: running either could do what the other's file name promised.
    if (const std::vector<std::string> Tasks = TConvertTypeOptions::GetTaskSections(FileName);
        Tasks.size() > 1) {
        std::string Names;
        for (size_t TaskIdx = 0; TaskIdx < Tasks.size(); ++TaskIdx)
            Names += (TaskIdx == 0                  ? ""
                      : TaskIdx + 1 == Tasks.size() ? " and "
                                                    : ", ") +
                     ("[" + Tasks[TaskIdx] + "]");
        FMisspeltKeyError =
            "the file holds the sections " + Names + ", each a task of its own; it may hold one";
        return;
    }
    FLinesError = LinesRefusal(FileName, FSectionName);
    FKeyError = QuotedValueProblem(FileName, Reads);
    if (const size_t Times = Ini.SectionOccurrences(FSectionName); Times > 1)
        FLoadWarnings.push_back("Section [" + FSectionName + "] occurs " + std::to_string(Times) +
                                " times in session file " + FileName +
                                "; the first value of each key counts");
    if (FMisspeltKeyError.empty())
        FMisspeltKeyError = IniRepeatedKeyRefusal(FileName, FSectionName);
    const std::vector<std::string> Keys = Ini.ReadSection(FSectionName);
    std::set<std::string> Present;
    for (const std::string& Key : Keys)
        Present.insert(AsciiLower(Key));
    // A missing or empty key whose default decides what the task does is said before the run.
    std::set<std::string> Said;
    for (const IniKeyRead& Read : Reads)
        if (!Read.DefaultSaid.empty() && Read.FileName == FileName &&
            AsciiLower(Read.Section) == AsciiLower(FSectionName) &&
            Said.insert(AsciiLower(Read.Key)).second)
            FLoadWarnings.push_back("Section [" + FSectionName + "] of session file " + FileName +
                                    (Present.count(AsciiLower(Read.Key))
                                         ? " gives " + Read.Key + " empty"
                                         : " has no " + Read.Key + " key") +
                                    ": " + Read.DefaultSaid);
    std::set<std::string> PartsSaid;
    for (const IniKeyRead& Read : Reads)
        if (!Read.PartSaid.empty() && Read.FileName == FileName &&
            AsciiLower(Read.Section) == AsciiLower(FSectionName)) {
            std::string Warning = "Section [" + FSectionName + "] of session file " + FileName +
                                  ": " + Read.Key + " " + Read.PartSaid;
            if (PartsSaid.insert(Warning).second)
                FLoadWarnings.push_back(std::move(Warning));
        }
    const auto SetError = [this](const std::string& Error) {
        if (FKeyError.empty())
            FKeyError = Error;
    };
    std::vector<std::string> Unread;
    for (const std::string& Key : Keys) {
        const auto Found = ReadKeys.find(AsciiLower(Key));
        if (Found == ReadKeys.end()) {
            std::string Meant;
            for (const auto& [Lower, Name] : ReadNames)
                if (!Present.count(Lower) && Key.size() >= 4 && IniKeysOneLetterApart(Key, Name))
                    Meant = Name;
            if (!Meant.empty() && FMisspeltKeyError.empty())
                FMisspeltKeyError = "no setting reads " + IniNameForMessage(Key) +
                                    "; is it a misspelling of " + Meant + "?";
            else
                Unread.push_back(Key);
            continue;
        }
        const std::string Value = Ini.ReadString(FSectionName, Key);
        if (const auto Layout = LayoutReads.find(Found->first); Layout != LayoutReads.end()) {
            const IniLayoutBlanksCheck Blanks = CheckIniLayoutBlanks(
                Key, Ini.ReadUntrimmedString(FSectionName, Key), Layout->second->Words);
            SetError(Blanks.Refusal);
            if (!Blanks.Warning.empty())
                FLoadWarnings.push_back("Section [" + FSectionName + "] of session file " +
                                        FileName + ": " + Blanks.Warning);
        }
        // Every file and folder key is read as the destination file is: "~" and "$HOME" are
        // expanded, a path of another system is refused.
        if (std::string Path = Value;
            Found->second.count(IniKeyReadKind::Path) && FPathKeyError.empty())
            FPathKeyError = ExpandSettingPath(Key, Path);
        // A word in another case names the same mode; any other word would choose one unsaid.
        if (const auto Word = WordReads.find(Found->first); Word != WordReads.end()) {
            for (const IniKeyRead* Read : Word->second)
                if (!(Value.empty() && Read->EmptyTaken) && !IniWordOf(Value, Read->Words)) {
                    SetError(IniWordRefusal(Key, Value, Read->Words));
                    break;
                }
            continue;
        }
        // A name with a control byte at either end would be trimmed and act on another table or
        // column than the one written.
        if (Found->second.count(IniKeyReadKind::Name))
            SetError(IniObjectNameRefusal(Key, Value, "name of a table, schema or view"));
        if (Found->second.count(IniKeyReadKind::Columns))
            SetError(IniColumnsControlRefusal(Key, Value));
        // A sheet's name with a control byte makes a workbook no reader opens.
        if (Found->second.count(IniKeyReadKind::FileText))
            SetError(IniFileTextRefusal(Key, Value));
        if (Found->second.count(IniKeyReadKind::Integer) && !IsIniWholeNumber(Value))
            SetError(IniSettingForMessage(Key, Value) + " is not a whole number");
        // A number other than 1, 0 or -1 (the true of older files) may mean a count or a row:
        // SourceHeader=2 is no header on row 2.
        else if (Found->second.count(IniKeyReadKind::Boolean) && !IsIniBoolSetting(Value))
            SetError(IniBoolRefusal(Key, Value));
    }
    if (std::string Warning = UnreadKeysWarning(Unread, Where, "setting of this task");
        !Warning.empty()) {
        FUnreadKeysNote = UnreadKeysWarning(Unread, "", "setting of this task");
        if (FUnreadKeysNote.starts_with("Key "))
            FUnreadKeysNote = "the key " + FUnreadKeysNote.substr(4);
        FLoadWarnings.push_back(std::move(Warning));
    }
}

int32_t TConvertSession::GetItemCount() const {
    return FItemMapOptions->GetItemCount();
}

std::string TConvertSession::GetSourceItemName() const {
    return FSourceSetOptions->GetSourceOptions().GetItemShortName();
}

std::string TConvertSession::GetDestItemName() const {
    return FDestSetOptions->GetDestOptions().GetItemName();
}

void TConvertSession::LogModelDescriptions() const {
    TLogger& Logger = TLog::GetLogger();
    for (const auto& Model : FModels)
        Logger.Debug(Model->GetDescription());
}

void TConvertSession::PrepareItem(int32_t Index) {
    FItemMapOptions->SelectItem(Index);
    LogModelDescriptions();
    TSourceOptions& SourceOptions = FSourceSetOptions->GetSourceOptions();
    FConvertItem->SetOptions(GetItemCount() > 1, *FConvertTypeOptions, SourceOptions,
                             FDestSetOptions->GetDestOptions(), *FRowsSelectOptions, *FMiscOptions);
    // The run's output lines would overwrite the data being read.
    const auto* FileSource = dynamic_cast<const TFileSourceOptions*>(&SourceOptions);
    if (FileSource && (IsSameFileName(FileSource->GetSourceName(), FMiscOptions->LogFile) ||
                       IsSameFileName(FileSource->GetFileName(), FMiscOptions->LogFile)))
        throw EKestrova("Log File can not set to Source Data File.");
}

// The session a model factory makes lives here, beside the class it makes.
std::unique_ptr<TConvertSession>
TSessionModelFactory::NewSession(std::unique_ptr<TConvertTypeOptions> Options) {
    const TSessionFileSetting Setting = GetKindSessionFileSetting(Options->ConvertType);
    auto Session = std::make_unique<TConvertSession>(std::move(Options));
    Session->SetSessionFileSetting(Setting);
    return Session;
}
