// Source options of RDF graph files (Turtle, N-Triples, N-Quads, RDF/XML, JSON-LD).
#include "core/options/source/URdfSourceOptions.h"

#include "core/records/UDataReader.h"
#include "core/ports/USourceReaderMakers.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"

// Keeps the two settings of an RDF source, data mode and class, in the session file and hands them
// to the record source that reads the graph. Loading settles the mode first, because the class
// names the item only in the relational mode. CreateDataReader keeps a second pointer to the new
// reader's settings, and ConfigDataReader fills those in through RdfReader(). RdfLocalName turns
// the class IRI into the short item name.
static bool IsRelational(const std::string& Mode) {
    return Mode == "Relational";
}

std::string RdfLocalName(const std::string& Iri) {
    std::string Name = Iri;
    // The inner text ends at the first ">" after the opening bracket, so "<a>b>" gives "a".
    if (Name.size() >= 2 && Name.front() == '<' && Name.back() == '>')
        Name = Name.substr(1, Name.find('>', 1) - 1);
    for (const char* Scheme : {"http://", "https://"}) {
        if (const size_t Found = Name.find(Scheme); Found != std::string::npos) {
            Name.erase(0, Found + std::string(Scheme).size());
            break;
        }
    }
    if (const size_t Hash = Name.rfind('#'); Hash != std::string::npos)
        return Name.substr(Hash + 1);
    if (!Name.empty() && (Name.front() == ':' || Name.front() == '@'))
        return Name.substr(1);
    // Tested before the slash, so "ex:a/b" becomes "ex_a/b" and keeps its slash.
    if (const size_t Colon = Name.find(':'); Colon != std::string::npos)
        return Name.replace(Colon, 1, "_");
    if (const size_t Slash = Name.rfind('/'); Slash != std::string::npos)
        return Name.substr(Slash + 1);
    return Name;
}

void TRdfSourceOptions::SaveToFile(const std::string& IniFileName, const std::string& SectionName) {
    TFileSourceOptions::SaveToFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    // An empty mode is refused when read: the one it stands for is written.
    Ini.WriteString(SectionName, "RdfDataMode", RdfDataMode.empty() ? "S-P-O" : RdfDataMode);
    Ini.WriteString(SectionName, "RdfClassType", RdfClassType);
    Ini.UpdateFile();
}

void TRdfSourceOptions::LoadFromFile(const std::string& IniFileName,
                                     const std::string& SectionName) {
    TFileSourceOptions::LoadFromFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    // A missing mode reads statements, and says so; an empty one is refused as a word the
    // user left blank, naming the key.
    RdfDataMode = Ini.ReadWord(SectionName, "RdfDataMode", {"S-P-O", "Relational"}, "");
    // The mode taken is the one the run uses and names ("DataMode: S-P-O"), never an empty one.
    if (!Ini.ValueExists(SectionName, "RdfDataMode")) {
        RdfDataMode = "S-P-O";
        NoteIniDefaultTaken(IniFileName, SectionName, "RdfDataMode",
                            "one row is read for each statement (RdfDataMode=S-P-O)");
    }
    // Needs RdfDataMode settled above: the setter names the item from the class only when the mode
    // is already relational.
    SetRdfClassType(Ini.ReadString(SectionName, "RdfClassType"));
    // Which subjects a relational read takes decides every row: the default is said.
    if (IsRelational(RdfDataMode) && !Ini.ValueExists(SectionName, "RdfClassType"))
        NoteIniDefaultTaken(IniFileName, SectionName, "RdfClassType",
                            "the subjects of every class are read (RdfClassType=)");
}

bool TRdfSourceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TRdfSourceOptions&>(Other);
    if (RdfDataMode != Source.RdfDataMode)
        return false;
    // In the statement mode a differing class is ignored, so two such sources still compare as
    // equal.
    if (IsRelational(RdfDataMode) && RdfClassType != Source.RdfClassType)
        return false;
    return TFileSourceOptions::SameAs(Other);
}

void TRdfSourceOptions::CreateDataReader() {
    TMadeSourceReader<TRdfReaderSettings> Made = NewRdfSourceReader();
    // A non-owning pointer: the reader itself moves to the base on the next line, and the settings
    // are reached through this pointer afterwards.
    FRdfReader = Made.Settings;
    SetFileReader(std::move(Made.Reader), Made.Settings);
}

void TRdfSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    TRdfReaderSettings& Reader = RdfReader();
    Reader.SetFileName(GetFileName());
    Reader.SetDataMode(RdfDataMode);
    Reader.SetClassType(RdfClassType);
    // Both fields are public and may be set without SetRdfClassType, or the class before the mode,
    // so the name is derived again here. An empty class leaves DataSetName as it is.
    if (IsRelational(RdfDataMode) && !RdfClassType.empty())
        DataSetName = RdfLocalName(RdfClassType);
}

std::string TRdfSourceOptions::GetSourceName() const {
    if (!SourceUrl.empty())
        return SourceUrl;
    std::string Name = FileName + " DataMode: " + RdfDataMode;
    if (IsRelational(RdfDataMode))
        Name += " ClassType: " + (RdfClassType.empty() ? std::string("(every class)")
                                                       : IniTextForMessage(RdfClassType));
    return Name;
}

void TRdfSourceOptions::SetRdfClassType(const std::string& ClassIri) {
    RdfClassType = ClassIri;
    if (IsRelational(RdfDataMode) && !ClassIri.empty())
        DataSetName = RdfLocalName(ClassIri);
}

TRdfReaderSettings& TRdfSourceOptions::RdfReader() {
    // Called for its effect, not its result: FRdfReader is null until CreateDataReader has run.
    FileReader();
    return *FRdfReader;
}
