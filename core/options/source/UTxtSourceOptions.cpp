// Source options of delimited-text files (TXT, CSV, TSV).
#include "core/options/source/UTxtSourceOptions.h"

#include "core/records/UDataReader.h"
#include "core/ports/USourceReaderMakers.h"

// Joins the settings of a delimited-text source from the file-source base, the chosen file and the
// parse settings, and hands them to a text reader. The set type decides where the file name comes
// from: "SetType1To1" uses the chosen file, otherwise FileName. Both models are made here and held
// by const pointers, so the methods below use them without a null check. CreateDataReader supplies
// the reader, and ConfigDataReader then passes it the base settings followed by the parse
// settings.
TTxtSourceOptions::TTxtSourceOptions()
    : FileChoice(std::make_unique<TTxtFileChoiceOptions>()),
      ParseOptions(std::make_unique<TTxtParseOptions>()) {}

TTxtSourceOptions::~TTxtSourceOptions() = default;

static bool IsOneFileSet(const std::string& SetType) {
    return SetType == "SetType1To1";
}

void TTxtSourceOptions::SaveToFile(const std::string& IniFileName, const std::string& SectionName) {
    TFileSourceOptions::SaveToFile(IniFileName, SectionName);
    if (IsOneFileSet(SetType))
        FileChoice->SaveToFile(IniFileName, SectionName);
    ParseOptions->SaveToFile(IniFileName, SectionName);
}

void TTxtSourceOptions::LoadFromFile(const std::string& IniFileName,
                                     const std::string& SectionName) {
    // The base step runs before the inherited SetType is tested, since that test decides whether
    // the file choice is read.
    TFileSourceOptions::LoadFromFile(IniFileName, SectionName);
    if (IsOneFileSet(SetType))
        FileChoice->LoadFromFile(IniFileName, SectionName);
    ParseOptions->LoadFromFile(IniFileName, SectionName);
    // Must follow the file choice: for a one-file set GetFileName reads the name just loaded
    // there.
    ItemName = FileNameWithoutFolderAndExt(GetFileName());
    DataSetName = ItemName;
}

bool TTxtSourceOptions::SameAs(const TDataConvertModel& Other) const {
    // The class check makes the static_cast below valid, so it has to stay first.
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TTxtSourceOptions&>(Other);
    if (!IsOneFileSet(SetType) && !FileChoice->SameAs(*Source.FileChoice))
        return false;
    if (!ParseOptions->SameAs(*Source.ParseOptions))
        return false;
    return TFileSourceOptions::SameAs(Other);
}

void TTxtSourceOptions::CreateDataReader() {
    TMadeSourceReader<TTxtReaderSettings> Made = NewTxtSourceReader();
    // FTxtReader points into the reader whose ownership passes on in the next call; it is never
    // deleted here.
    FTxtReader = Made.Settings;
    SetFileReader(std::move(Made.Reader), Made.Settings);
}

void TTxtSourceOptions::ConfigDataReader() {
    TFileSourceOptions::ConfigDataReader();
    ParseOptions->ApplyTo(TxtReader());
}

bool TTxtSourceOptions::HasHeader() const {
    return ParseOptions->Header;
}

std::string TTxtSourceOptions::GetSourceName() const {
    if (!IsOneFileSet(SetType))
        return FileName;
    return SourceUrl.empty() ? FileChoice->SourceFile : SourceUrl;
}

void TTxtSourceOptions::SetItem(const std::string& Name) {
    TFileSourceOptions::SetItem(Name);
    // ApplyTo gives the reader this file, so without the copy the reader would stay on the former
    // one.
    ParseOptions->SourceFile = Name;
}

std::string TTxtSourceOptions::GetFileName() const {
    return IsOneFileSet(SetType) ? FileChoice->SourceFile : FileName;
}

void TTxtSourceOptions::SetFileName(const std::string& Name) {
    // The name is held in three places, because GetFileName picks one of the first two by set type
    // and ApplyTo uses the third.
    FileName = Name;
    FileChoice->SourceFile = Name;
    ParseOptions->SourceFile = Name;
}

TTxtReaderSettings& TTxtSourceOptions::TxtReader() {
    // Called for its effect: the reader must have been made before FTxtReader, null until
    // CreateDataReader, is dereferenced.
    FileReader();
    return *FTxtReader;
}

std::string TTxtSourceOptions::Validate() const {
    if (std::string Error = ParseOptions->Validate(); !Error.empty())
        return Error;
    return TFileSourceOptions::Validate();
}
