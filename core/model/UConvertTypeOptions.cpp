// The kind of a task (which source, which destination) and the vocabulary of kinds: session-file
// settings, the extension table, section detection and the one-item / many-item tests.
#include "core/model/UConvertTypeOptions.h"

#include "support/UStrUtils.h"
#include "support/UTextCaseInternal.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

TConvertTypeOptions* CurrentConvertTypeOptions = nullptr;

// ---- Tables of kinds ---------------------------------------------------------------------------

const std::vector<TKindSessionFileSetting>& KnownSessionFileSettings() {
    static const std::vector<TKindSessionFileSetting> Settings = [] {
        const TSessionFileSetting Ldr{"Load File(*.ldr)|*.ldr", "ldr", "Load"};
        const TSessionFileSetting Ldm{"Load Files(*.ldm)|*.ldm", "ldm", "Load"};
        std::vector<TKindSessionFileSetting> List;
        for (const char* Kind : {"TxtToTable", "CsvToTable", "TsvToTable", "ExcelToTable",
                                 "XmlToTable", "JsonToTable", "RdfToTable"})
            List.push_back({Kind, Ldr});
        for (const char* Kind : {"TxtSetToTable", "CsvSetToTable", "TsvSetToTable",
                                 "ExcelSetToTable", "XmlSetToTable", "JsonSetToTable"})
            List.push_back({Kind, Ldm});
        List.push_back(
            {"TableToSelectFile", {"Export From Table Session(*.uld)|*.uld", "uld", "Unload"}});
        List.push_back(
            {"QueryToSelectFile", {"Export From Query Session(*.ulq)|*.ulq", "ulq", "Unload"}});
        List.push_back({"TableSetToSelectFile",
                        {"Export Similar Tables Session(*.uls)|*.uls", "uls", "Unload"}});
        List.push_back(
            {"TableSetToSelectFileSet", {"Batch Unload Session(*.ula)|*.ula", "ula", "Unload"}});
        return List;
    }();
    return Settings;
}

TSessionFileSetting GetKindSessionFileSetting(const std::string& ConvertType) {
    for (const auto& Entry : KnownSessionFileSettings())
        if (Entry.ConvertType == ConvertType)
            return Entry.Setting;
    return {};
}

const std::vector<TSessionFileExt>& KnownSessionFileExts() {
    static const std::vector<TSessionFileExt> Exts = {
        {".ldr", "TxtToTable"},
        {".ldm", "TxtSetToTable"},
        {".xlf", "ExcelToTable"},
        {".uld", "TableToSelectFile"},
        {".ulq", "QueryToSelectFile"},
        {".uls", "TableSetToSelectFile"},
        {".ula", "TableSetToSelectFileSet"},
    };
    return Exts;
}

std::string GetConvertTypeByExt(const std::string& Ext) {
    const std::string Lower = AsciiLower(Ext);
    for (const auto& Entry : KnownSessionFileExts())
        if (Entry.Ext == Lower)
            return Entry.ConvertType;
    return "";
}

// ---- Class operations --------------------------------------------------------------------------

static std::string KnownKindSpelling(const std::string& Text);
static std::string KindSpelling(const std::string& Text);

std::unique_ptr<TConvertTypeOptions>
TConvertTypeOptions::CreateByConvertType(const std::string& ConvertType) {
    auto Options = std::make_unique<TConvertTypeOptions>();
    Options->ConvertType = ConvertType;
    Options->SourceType = GetStrBefore(ConvertType, "To");
    Options->DestType = GetStrAfter(ConvertType, "To");
    return Options;
}

std::unique_ptr<TConvertTypeOptions>
TConvertTypeOptions::CreateBySessionFile(const std::string& FileName) {
    const std::string Section = GetSessionSection(FileName);
    if (Section.empty())
        return nullptr;
    auto Options = std::make_unique<TConvertTypeOptions>();
    Options->LoadFromFile(FileName, Section);
    // The section's own task kind tells a missing or empty type before the file's extension
    // does: an unload saved under another extension stays an unload.
    const std::string Kind = Options->ConvertType;
    if (!KnownKindSpelling(GetStrBefore(Kind, "To")).empty() &&
        !KnownKindSpelling(GetStrAfter(Kind, "To")).empty()) {
        if (Options->SourceType.empty())
            Options->SourceType = GetStrBefore(Kind, "To");
        if (Options->DestType.empty())
            Options->DestType = GetStrAfter(Kind, "To");
    }
    if (Options->SourceType.empty() || Options->DestType.empty())
        return nullptr;
    return Options;
}

std::unique_ptr<TConvertTypeOptions>
TConvertTypeOptions::CreateCopy(const TConvertTypeOptions& Other) {
    auto Options = std::make_unique<TConvertTypeOptions>();
    Options->ConvertType = Other.ConvertType;
    Options->SourceType = Other.SourceType;
    Options->DestType = Other.DestType;
    Options->SourceStoreType = Other.SourceStoreType;
    if (Options->SourceType.empty())
        Options->SourceType = GetStrBefore(Options->ConvertType, "To");
    if (Options->DestType.empty())
        Options->DestType = GetStrAfter(Options->ConvertType, "To");
    return Options;
}

std::unique_ptr<TConvertTypeOptions>
TConvertTypeOptions::CreateForSessionFile(const std::string& FileName) {
    auto Options = CreateBySessionFile(FileName);
    if (!Options)
        Options = CreateByConvertType(GetConvertTypeByExt(ExtractFileExt(FileName)));
    if (Options->DestType == "SelectFile")
        Options->DestType = ReadUnloadDestType(FileName);
    else if (Options->DestType == "SelectFileSet")
        Options->DestType = ReadUnloadDestType(FileName) + "Set";
    return Options;
}

const std::vector<std::string>& TConvertTypeOptions::TaskSectionNames() {
    static const std::vector<std::string> Names = {"Load", "Unload", "Import", "Export", "Convert"};
    return Names;
}

std::vector<std::string> TConvertTypeOptions::GetTaskSections(const std::string& FileName) {
    // Refused as reading the file whole refuses it; the text itself is read once, by the INI
    // reader, whose parse every reader of the session shares.
    if (const std::string Problem = WholeReadFileProblem(FileName); !Problem.empty())
        throw EInOutError("Cannot read file \"" + FileName + "\": it " + Problem);
    if (!FileExists(FileName))
        throw EInOutError("Cannot open file \"" + FileName + "\". " + std::strerror(ENOENT));
    // The sections as the INI reader sees them: a comment or a value that mentions "[load]"
    // names no section.
    std::vector<std::string> Present;
    try {
        IniFile Ini(FileName);
        Present = Ini.ReadSections();
    } catch (const EInOutError&) {
        // A file the INI reader refuses (a NUL byte) holds no task; reading it says why.
        return {};
    }
    std::vector<std::string> Found;
    for (const std::string& Section : TaskSectionNames())
        for (const std::string& Name : Present)
            if (AsciiLower(Name) == AsciiLower(Section))
                Found.push_back(Name);
    return Found;
}

std::string TConvertTypeOptions::GetSessionSection(const std::string& FileName) {
    // A file holding two tasks is refused when its session is read; the order names the one it
    // is read under.
    const std::vector<std::string> Found = GetTaskSections(FileName);
    if (Found.empty())
        return "";
    for (const std::string& Section : TaskSectionNames())
        if (AsciiLower(Found.front()) == AsciiLower(Section))
            return Section;
    return "";
}

const std::vector<std::string>& TConvertTypeOptions::FileDestKinds() {
    static const std::vector<std::string> Kinds = {"Excel", "Json", "Xml", "Html",
                                                   "Sql",   "Txt",  "Csv", "Tsv"};
    return Kinds;
}

/// Whether the [Unload] DestType leaves the file type to FileType.
static bool FileTypeDecides(const std::string& DestType) {
    const std::string Lower = AsciiLower(DestType);
    return Lower.empty() || Lower == "selectfile" || Lower == "selectfileset";
}

std::string TConvertTypeOptions::ReadUnloadDestType(const std::string& FileName) {
    IniFile Ini(FileName);
    // A hand-written kind in another letter case names the same kind, as the run reads it.
    std::string Result = KindSpelling(Ini.ReadString("Unload", "DestType", ""));
    if (FileTypeDecides(Result))
        Result = Ini.ReadWord("Unload", "FileType", FileDestKinds(), "");
    if (AsciiUpper(Result) == "CSV")
        return "Txt";
    return Result;
}

std::string TConvertTypeOptions::UnloadFileTypeProblem(const std::string& FileName) {
    IniFile Ini(FileName);
    if (!FileTypeDecides(Ini.ReadString("Unload", "DestType", "")))
        return "";
    const std::string Type = Ini.ReadString("Unload", "FileType", "");
    for (const std::string& Kind : FileDestKinds())
        if (AsciiLower(Type) == AsciiLower(Kind))
            return "";
    // Another kind (a table) is no file, and an unknown word writes nothing.
    if (Ini.ValueExists("Unload", "FileType"))
        return IniWordRefusal("FileType", Type, FileDestKinds()) +
               ": it names the kind of file DestType=SelectFile writes";
    std::string Words;
    for (const std::string& Kind : FileDestKinds())
        Words += (Words.empty() ? "\"" : ", \"") + Kind + "\"";
    return "FileType is missing: DestType=SelectFile writes the kind of file it names, one of " +
           Words;
}

// ---- Model -------------------------------------------------------------------------------------

void TConvertTypeOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "ConvertType", ConvertType);
    Ini.WriteString(SectionName, "SourceType", SourceType);
    Ini.WriteString(SectionName, "DestType", DestType);
    Ini.WriteString(SectionName, "SourceStoreType", SourceStoreType);
    Ini.UpdateFile();
}

/// A kind name as the factories know it ("txt" gives "Txt", "tableset" gives "TableSet"); empty
/// for a name it does not know.
static std::string KnownKindSpelling(const std::string& Text) {
    static const char* const Kinds[] = {"Table", "Query", "Txt",  "Csv", "Tsv", "Excel",     "Json",
                                        "Xml",   "Rdf",   "Html", "Sql", "Ini", "SelectFile"};
    const std::string Lower = AsciiLower(Text);
    for (const char* Kind : Kinds) {
        const std::string Name = Kind;
        if (Lower == AsciiLower(Name))
            return Name;
        if (Lower == AsciiLower(Name) + "set")
            return Name + "Set";
    }
    return "";
}

/// A kind text in its known spelling; any other text as it stands.
static std::string KindSpelling(const std::string& Text) {
    const std::string Known = KnownKindSpelling(Text);
    return Known.empty() ? Text : Known;
}

/// A task kind "<source>To<dest>" with both parts in their known spelling; any other text as it
/// stands.
static std::string ConvertTypeSpelling(const std::string& Text) {
    const std::string Lower = AsciiLower(Text);
    for (size_t At = Lower.find("to"); At != std::string::npos; At = Lower.find("to", At + 1)) {
        const std::string Source = KnownKindSpelling(Text.substr(0, At));
        const std::string Dest = KnownKindSpelling(Text.substr(At + 2));
        if (!Source.empty() && !Dest.empty())
            return Source + "To" + Dest;
    }
    return Text;
}

void TConvertTypeOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    IniFile Ini(FileName);
    // A hand-written kind in another letter case names the same kind.
    ConvertType = ConvertTypeSpelling(Ini.ReadString(SectionName, "ConvertType", ""));
    SourceType = KindSpelling(Ini.ReadString(SectionName, "SourceType", ""));
    DestType = KindSpelling(Ini.ReadString(SectionName, "DestType", ""));
    // Empty for every kind but a one-file load.
    SourceStoreType =
        Ini.ReadWord(SectionName, "SourceStoreType", {"File", "Url"}, "", /*EmptyTaken=*/true);
    // A kind of file left open is FileType's, which the task reads so (no setting of the file's
    // own may read it).
    const std::string Dest = DestType.empty() ? GetStrAfter(ConvertType, "To") : DestType;
    if ((Dest == "SelectFile" || Dest == "SelectFileSet") && SectionName == "Unload")
        (void)Ini.ReadWord(SectionName, "FileType", FileDestKinds(), "");
}

bool TConvertTypeOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TConvertTypeOptions&>(Other);
    return ConvertType == O.ConvertType && SourceType == O.SourceType && DestType == O.DestType &&
           SourceStoreType == O.SourceStoreType;
}

/// Whether the kind is one of a file read or written (a set of them too when Set).
static bool IsFileTypeKind(const std::string& Kind) {
    static const char* const Files[] = {"Txt",  "Csv", "Tsv",  "Ini", "Excel",     "Xml",
                                        "Json", "Rdf", "Html", "Sql", "SelectFile"};
    const std::string Item = GetSetItemKind(Kind);
    return std::any_of(std::begin(Files), std::end(Files),
                       [&Item](const char* File) { return Item == File; });
}

/// Whether the kind (or the item kind of a set) is delimited text: its kinds share one reader and
/// one writer and differ only in their defaults.
static bool IsDelimitedTextKind(const std::string& Kind) {
    const std::string Item = GetSetItemKind(Kind);
    return Item == "Txt" || Item == "Csv" || Item == "Tsv";
}

/// "a Txt", "an Excel".
static std::string WithArticle(const std::string& Kind) {
    const bool Vowel =
        !Kind.empty() && std::string("AEIOUaeiou").find(Kind[0]) != std::string::npos;
    return (Vowel ? "an " : "a ") + Kind;
}

std::string TConvertTypeOptions::KindsDisagreement(bool& CannotBeOne) const {
    CannotBeOne = false;
    const size_t To = ConvertType.find("To");
    if (ConvertType.empty() || To == std::string::npos)
        return "";
    const std::string Kind[2] = {ConvertType.substr(0, To), ConvertType.substr(To + 2)};
    const std::pair<const char*, const std::string*> Keys[2] = {{"SourceType", &SourceType},
                                                                {"DestType", &DestType}};
    for (size_t Side = 0; Side < 2; ++Side) {
        const std::string& Named = Kind[Side];
        const std::string& Typed = *Keys[Side].second;
        if (Typed.empty() || Typed == Named)
            continue;
        // An unload names its file kind by DestType (or FileType): "SelectFile" takes any one.
        if (Named == "SelectFile" || Named == "SelectFileSet" || Typed == "SelectFile" ||
            Typed == "SelectFileSet")
            if (IsFileTypeKind(Named) && IsFileTypeKind(Typed) &&
                IsSetKind(Named) == IsSetKind(Typed))
                continue;
        const std::string Both = IniSettingForMessage("ConvertType", ConvertType) + " and " +
                                 IniSettingForMessage(Keys[Side].first, Typed);
        // Two delimited-text kinds of one shape: the task's parts are made from the type key. Two
        // other file kinds have readers of their own, and a workbook read as text loads nothing.
        if (IsDelimitedTextKind(Named) && IsDelimitedTextKind(Typed) &&
            IsSetKind(Named) == IsSetKind(Typed))
            return Both + " disagree: the task " + (Side == 0 ? "reads " : "writes ") +
                   IniNameForMessage(Typed) + ", as " + Keys[Side].first +
                   " says (the task's parts are made from it); correct ConvertType, or " +
                   Keys[Side].first + "=" + Named + " to " + (Side == 0 ? "read " : "write ") +
                   Named;
        CannotBeOne = true;
        return Both + " name tasks of different kinds (" +
               (Side == 0 ? WithArticle(Named) + " source and " + WithArticle(Typed) + " source"
                          : WithArticle(Named) + " destination and " + WithArticle(Typed) +
                                " destination") +
               "), which no run can be both of: correct the one that is wrong";
    }
    return "";
}

std::string TConvertTypeOptions::Validate() const {
    // An empty kind is taken from the file's extension; any other text must name a kind, or the
    // task would run as its two type keys say whatever the kind the user wrote.
    if (ConvertType.empty())
        return "";
    bool CannotBeOne = false;
    if (std::string Problem = KindsDisagreement(CannotBeOne); CannotBeOne)
        return Problem;
    const std::string Lower = AsciiLower(ConvertType);
    for (size_t At = Lower.find("to"); At != std::string::npos; At = Lower.find("to", At + 1))
        if (!KnownKindSpelling(ConvertType.substr(0, At)).empty() &&
            !KnownKindSpelling(ConvertType.substr(At + 2)).empty())
            return "";
    std::vector<std::string> Kinds;
    for (const auto& Entry : KnownSessionFileSettings())
        Kinds.push_back(Entry.ConvertType);
    return IniWordRefusal("ConvertType", ConvertType, Kinds);
}

std::string TConvertTypeOptions::GetKindDescription() const {
    return "ConvertType: " + ConvertType + ", SourceType: " + SourceType +
           ", DestType: " + DestType + ", SourceStoreType: " + SourceStoreType;
}

bool TConvertTypeOptions::Is1To1() const {
    return !IsSetKind(SourceType) && !IsSetKind(DestType);
}

bool TConvertTypeOptions::IsNTo1() const {
    return IsSetKind(SourceType) && !IsSetKind(DestType);
}

bool TConvertTypeOptions::IsNToN() const {
    return IsSetKind(SourceType) && IsSetKind(DestType);
}
