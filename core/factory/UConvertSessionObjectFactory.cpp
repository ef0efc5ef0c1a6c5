// The session object factory of conversion sessions: makes every kind-dependent part of a task
// from kind texts.
#include "core/factory/UConvertSessionObjectFactory.h"

#include "core/session/UConvertSession.h"
#include "core/engine/UConvertSessionExecutor.h"
#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/sets/UItemMapDestColumnOptions.h"
#include "core/options/sets/UItemMapOptions.h"
#include "core/options/sets/UItemMapSourceColumnOptions.h"
#include "core/options/sets/USourceSetChoiceOptions.h"
#include "core/engine/ULogConvertOutputer.h"
#include "core/engine/UProgressMonitor.h"
#include "core/ports/UUIAgent.h"
#include "core/options/source/USourceOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/UTextList.h"
#include "platform/ini/IniKeyReads.h"

#include <iostream>

// Turns kind texts into the objects of a conversion task. For a session file the kind is read from
// the file or derived from its extension, an unload destination is resolved to a concrete file
// type, and only then is the session made and loaded. Option sets, item maps and pages are picked
// by the one-item or many-item shape of the kind and made through registries, so their makers must
// be registered before the first request. The extension and setting tables stay empty until a
// derived constructor calls InitTables.
void RaiseClassNotAvailable(const std::string& ClassName) {
    throw EKestrova(ClassName + " is not available");
}

// Registration happens while the base part is built, before a derived constructor's body runs. The
// tables cannot be filled here as well: a virtual call in this constructor would not reach the
// derived Init methods.
TConvertSessionObjectFactory::TConvertSessionObjectFactory()
    : FPrevious(SetSessionModelFactory(this)) {}

// The current factory is learned by swapping: the setter returns the one it replaces. If that was
// not this object, a later factory is in charge and is put back at once.
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() {
    // Restore the factory registered before, unless another one took over meanwhile.
    TSessionModelFactory* Current = SetSessionModelFactory(FPrevious);
    if (Current != this)
        SetSessionModelFactory(Current);
}

// Both tables are emptied first, so a repeated call rebuilds them and does not list extensions
// twice.
void TConvertSessionObjectFactory::InitTables() {
    SessionFileExts.clear();
    SessionFileSettings.clear();
    InitSessionFileExts();
    InitSessionFileSettings();
}

TConvertSessionObjectFactory& GetConvertSessionObjectFactory() {
    // The cast of a pointer gives null for a factory of another kind, which becomes a readable
    // error here; a cast of the reference would throw std::bad_cast.
    auto* Factory = dynamic_cast<TConvertSessionObjectFactory*>(&GetSessionModelFactory());
    if (!Factory)
        throw EKestrova("The session object factory makes no conversion parts.");
    return *Factory;
}

// ---- Sessions and runs -------------------------------------------------------------------------

bool TConvertSessionObjectFactory::IsSessionFileExt(const std::string& FileName) const {
    const std::string Ext = ExtractFileExt(FileName);
    // Every other word of a session is matched in any case; so is the name that picks it.
    for (const auto& Entry : SessionFileExts)
        if (SameTextIgnoringCase(Entry.first, Ext))
            return true;
    return false;
}

std::string TConvertSessionObjectFactory::SessionFileExtsText() const {
    std::string Text;
    // The first entry is tested before the last, so a single entry gets no " and ". Three entries
    // read "a (X), b (Y) and c (Z)".
    for (size_t Index = 0; Index < SessionFileExts.size(); ++Index)
        Text += (Index == 0                            ? ""
                 : Index + 1 == SessionFileExts.size() ? " and "
                                                       : ", ") +
                SessionFileExts[Index].first + " (" + SessionFileExts[Index].second + ")";
    return Text;
}

// The first matching entry wins, so the order in which the table is filled matters if an extension
// is listed twice.
std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& Ext) const {
    for (const auto& Entry : SessionFileExts)
        if (SameTextIgnoringCase(Entry.first, Ext))
            return Entry.second;
    return "";
}

TSessionFileSetting
TConvertSessionObjectFactory::GetSessionFileSetting(const std::string& ConvertType) const {
    // Unlike the extensions, the kind text must match in exact letter case. Using find keeps an
    // unknown kind from being added to the table.
    const auto Found = SessionFileSettings.find(ConvertType);
    return Found == SessionFileSettings.end() ? TSessionFileSetting() : Found->second;
}

std::unique_ptr<TConvertSession>
TConvertSessionObjectFactory::NewSession(std::unique_ptr<TConvertTypeOptions> Options) {
    // The setting is looked up before the move, because Options is null afterwards. The caller
    // must pass a non-null Options.
    const TSessionFileSetting Setting = GetSessionFileSetting(Options->ConvertType);
    auto Session = std::make_unique<TConvertSession>(std::move(Options));
    Session->SetSessionFileSetting(Setting);
    return Session;
}

std::unique_ptr<TConvertSession>
TConvertSessionObjectFactory::NewSession(const std::string& FileName) {
    auto Options = TConvertTypeOptions::CreateBySessionFile(FileName);
    // The extension decides only when the file itself yields no kind; a kind stored in the file
    // takes precedence.
    if (!Options)
        Options =
            TConvertTypeOptions::CreateByConvertType(GetConvertTypeByExt(ExtractFileExt(FileName)));
    if (Options->DestType == "SelectFile" || Options->DestType == "SelectFileSet") {
        // The kind of file comes from FileType: a word naming no file kind (or a table) would
        // make another task or none, told as the wrong key. A file without its task's section
        // names no kind, which the kinds' check below says; a FileType line no reader took (above
        // the section, without its "=") is why it is missing.
        const std::string Section = TConvertTypeOptions::GetSessionSection(FileName);
        // Both conditions are needed: without a section the problem is left to the kinds' check
        // further down, which words its message without a section name.
        if (const std::string Problem = TConvertTypeOptions::UnloadFileTypeProblem(FileName);
            !Section.empty() && !Problem.empty()) {
            // A refused line is reported in preference to the problem text, since it is the cause
            // and the problem only its result.
            if (const std::string Lines = TConvertSession::LinesRefusal(FileName, Section);
                !Lines.empty())
                throw EKestrova(Lines);
            throw EKestrova("Invalid setting in session file " + FileName + ", section [" +
                            Section + "]: " + Problem);
        }
        // The reader supplies the single-file type and the suffix keeps the many-item shape: a
        // file type "Csv" gives "Csv" for "SelectFile" and "CsvSet" for "SelectFileSet".
        Options->DestType = TConvertTypeOptions::ReadUnloadDestType(FileName) +
                            (Options->DestType == "SelectFileSet" ? "Set" : "");
    }
    // Copies are taken because Options is moved away in the try block, while the error message
    // below still has to name both kinds.
    const std::string SourceType = Options->SourceType;
    const std::string DestType = Options->DestType;
    std::unique_ptr<TConvertSession> Session;
    // Only the making of the session is guarded. LoadFromFile stays outside, so its own errors
    // reach the caller unchanged and are not reported as a wrong kind.
    try {
        Session = NewSession(std::move(Options));
    } catch (const EKestrova& Error) {
        // The kinds come from the file: the message says where.
        const std::string Section = TConvertTypeOptions::GetSessionSection(FileName);
        // A line no reader took (a kind's key above the section or without its "=") is why.
        if (const std::string Refusal = TConvertSession::LinesRefusal(FileName, Section);
            !Refusal.empty())
            throw EKestrova(Refusal);
        throw EKestrova("Invalid setting in session file " + FileName +
                        (Section.empty() ? std::string() : ", section [" + Section + "]") +
                        ": no task is made of " + IniSettingForMessage("SourceType", SourceType) +
                        " and " + IniSettingForMessage("DestType", DestType) +
                        "; check these two keys and ConvertType");
    }
    Session->LoadFromFile(FileName);
    return Session;
}

std::unique_ptr<TSessionExecutor>
TConvertSessionObjectFactory::NewSessionExecutor(const std::string& /*SessionFile*/) {
    return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TConvertOutputer>
TConvertSessionObjectFactory::NewOutputer(const std::string& /*SessionFile*/,
                                          const std::string& LogFile) {
    auto Outputer = std::make_unique<TLogConvertOutputer>();
    Outputer->SetLogFileName(LogFile);
    // A long run shows where it is on a terminal; redirected, stderr stays quiet.
    if (!IsWindowedRun() && IsStdErrTerminal())
        Outputer->SetMonitor(std::make_unique<TConsoleProgressMonitor>(std::cerr));
    return Outputer;
}

// Set kinds are not file kinds here: "Csv" gives true, "CsvSet" and "csv" give false.
bool TConvertSessionObjectFactory::IsFileKind(const std::string& TypeName) {
    for (const char* Kind : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
        if (TypeName == Kind)
            return true;
    return false;
}

// ---- Sets and maps -----------------------------------------------------------------------------

std::unique_ptr<TItemMapOptions>
TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& Options) {
    TFactoryMakeArgs Args;
    // Args only borrows the caller's Options, so a maker that keeps the pointer depends on the
    // caller's object staying alive.
    Args.Options = &Options;
    if (Options.Is1To1())
        return FItemMapMakers.Make("T1To1ItemMapOptions", Args);
    if (Options.IsNTo1())
        return FItemMapMakers.Make("TNTo1ItemMapOptions", Args);
    if (Options.IsNToN())
        return FItemMapMakers.Make("TNToNItemMapOptions", Args);
    throw EKestrova("TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " +
                    Options.GetKindDescription());
}

std::unique_ptr<TSourceSetOptions>
TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& Options) {
    TFactoryMakeArgs Args;
    Args.Options = &Options;
    if (Options.Is1To1()) {
        Args.TypeName = Options.SourceType;
        return FSourceSetMakers.Make("T1ItemSourceSetOptions", Args);
    }
    if (Options.IsNTo1() || Options.IsNToN()) {
        // Many-item sets are made from the kind of one item, not from the set's own kind text.
        // Both many-item shapes share one class name, so SetType is what tells the maker which of
        // them is wanted.
        Args.TypeName = GetSetItemKind(Options.SourceType);
        Args.SetType = Options.IsNTo1() ? "SetTypeNTo1" : "SetTypeNToN";
        return FSourceSetMakers.Make("TNItemSourceSetOptions", Args);
    }
    throw EKestrova("TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " +
                    Options.GetKindDescription());
}

std::unique_ptr<TDestSetOptions>
TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& Options) {
    TFactoryMakeArgs Args;
    Args.Options = &Options;
    // Many to one belongs with one to one here, though the source side groups it with many to
    // many: the destination is a single item in both cases, so DestType is passed on as it stands.
    if (Options.Is1To1() || Options.IsNTo1()) {
        Args.TypeName = Options.DestType;
        return FDestSetMakers.Make("T1ItemDestSetOptions", Args);
    }
    if (Options.IsNToN()) {
        Args.TypeName = GetSetItemKind(Options.DestType);
        return FDestSetMakers.Make("TNItemDestSetOptions", Args);
    }
    throw EKestrova("TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " +
                    Options.GetKindDescription());
}

// ---- Pages -------------------------------------------------------------------------------------

std::unique_ptr<TUIPart>
TConvertSessionObjectFactory::NewItemMapDlg(const TConvertTypeOptions& Options) {
    TFactoryMakeArgs Args;
    Args.Options = &Options;
    return FUIPartMakers.Make("TItemMapDlg", Args);
}

std::unique_ptr<TUIPart>
TConvertSessionObjectFactory::NewSummaryDlg(const TConvertTypeOptions& Options) {
    TFactoryMakeArgs Args;
    Args.Options = &Options;
    // The match is exact, so a many-item destination such as "TableSet" gets the simple page.
    return FUIPartMakers.Make(
        Options.DestType == "Table" ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg", Args);
}

std::unique_ptr<TUIPart>
TConvertSessionObjectFactory::NewOutputDlg(const TConvertTypeOptions& Options) {
    TFactoryMakeArgs Args;
    Args.Options = &Options;
    return FUIPartMakers.Make(Options.Is1To1() ? "TOutputDlg" : "TOutputAllDlg", Args);
}

std::unique_ptr<TFileExportOptions>
TConvertSessionObjectFactory::NewFileExportOptions(const std::string& /*FileType*/) {
    // A null result means that there are no export options for the type; callers must allow for it
    // unless a derived factory overrides this.
    return nullptr;
}
