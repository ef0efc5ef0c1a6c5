// Base of the source options of every file kind: the file that is read, the web address it may be
// downloaded from, and the file-name column.
#include "core/options/source/UFileSourceOptions.h"

#include "core/records/UDataReader.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "core/ports/USourceReaderMakers.h"
#include "core/ports/UUIAgent.h"
#include "core/ports/UWebDownload.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"
#include "tables/UTableStruct.h"
#include "support/UTextList.h"
#include "platform/ini/IniKeyReads.h"

#include <algorithm>

std::string FileNameWithoutFolderAndExt(const std::string& Path) {
    return ChangeFileExt(ExtractFileName(Path), "");
}

void TFileSourceOptions::SaveToFile(const std::string& IniFileName,
                                    const std::string& SectionName) {
    TSourceOptions::SaveToFile(IniFileName, SectionName);
    IniFile Ini(IniFileName);
    Ini.WritePath(SectionName, "SourceFile", FileName);
    Ini.WriteString(SectionName, "SourceUrl", SourceUrl);
    Ini.UpdateFile();
}

void TFileSourceOptions::LoadFromFile(const std::string& IniFileName,
                                      const std::string& SectionName) {
    TSourceOptions::LoadFromFile(IniFileName, SectionName);
    {
        IniFile Ini(IniFileName);
        SetFileName(Ini.ReadPath(SectionName, "SourceFile"));
        if (GetFileName().empty())
            SetFileName(Ini.ReadPath(SectionName, "DataFile"));
        SourceUrl = Ini.ReadString(SectionName, "SourceUrl");
    }
    // A run without windows fetches the current content every time; the window reuses a local
    // copy, which DownloadSource only ever leaves complete.
    // Without a file to download into, or without an address, nothing is fetched: the session's
    // check names the key.
    if (!SourceUrl.empty() && IsWebAddress(SourceUrl) && !FileName.empty() &&
        (!IsWindowedRun() || !FileExists(FileName)))
        DownloadSource();
}

void TFileSourceOptions::DownloadSource() {
    TLogger& Logger = TLog::GetLogger("cmdline");
    Logger.Info("Start download");
    Logger.Info("From " + IniTextForMessage(UrlForLog(SourceUrl)));
    Logger.Info("To " + FileName);
    bool Failed = false;
    bool Stopped = false;
    std::string Failure;
    try {
        std::unique_ptr<TWebDownloader> Downloader = NewWebDownloader();
        // An earlier download that no item accepted is undone first.
        if (FPendingDownload)
            FPendingDownload->Restore();
        FPendingDownload.reset();
        const std::string Downloaded = DownloadBesideFile(*Downloader, SourceUrl, FileName);
        // A run checks the answer against its task before the local copy is given up (an error
        // body may still be well-formed data of another shape); the window reads the copy.
        auto Pending = std::make_shared<TPendingDownload>(Downloaded, FileName);
        if (IsWindowedRun())
            Pending->Accept();
        else
            FPendingDownload = std::move(Pending);
    } catch (const std::exception& Error) {
        // Raised again below, once the end of the download is logged.
        Failed = true;
        Stopped = dynamic_cast<const EStopRequested*>(&Error) != nullptr;
        Failure = Error.what();
        // The message may quote the address; its credentials stay out of the log.
        if (const size_t At = Failure.find(SourceUrl);
            !SourceUrl.empty() && At != std::string::npos)
            Failure.replace(At, SourceUrl.size(), UrlForLog(SourceUrl));
    }
    Logger.Info("End download");
    // A download given up for a stop ends the run as a stop.
    if (Failed && Stopped)
        throw EStopRequested("Download exception: " + QuotedRunsForMessage(Failure));
    if (Failed)
        throw EKestrova("Download exception: " + IniTextForMessage(Failure));
}

void TFileSourceOptions::SourceAccepted() {
    if (FPendingDownload)
        FPendingDownload->Accept();
    FPendingDownload.reset();
}

bool TFileSourceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TFileSourceOptions&>(Other);
    if (SetType == "SetType1To1") {
        const bool SameFile = !SourceUrl.empty() ? SourceUrl == Source.SourceUrl
                                                 : GetFileName() == Source.GetFileName();
        if (!SameFile)
            return false;
    }
    return TSourceOptions::SameAs(Other);
}

TDataReader* TFileSourceOptions::DataReader() {
    TDataReader* Result = TSourceOptions::DataReader();
    FileReader().SetFileNameAsColumn(FileNameAsColumn);
    return Result;
}

void TFileSourceOptions::ConfigDataReader() {
    TFileReaderSettings& Settings = FileReader();
    Settings.SetFileNameAsColumn(FileNameAsColumn);
    Settings.SetFileNameWithoutExt(FileNameWithoutExt);
    Settings.SetFileNameFolder(FileNameFolder);
    ItemName = FileNameWithoutFolderAndExt(GetFileName());
    DataSetName = ItemName;
}

// A header may name two columns alike or leave one unnamed; each column of a new table still
// needs a name of its own, so the later ones are numbered and the unnamed ones get one.
static std::vector<std::string> DistinctColumnNames(const std::vector<std::string>& Names) {
    std::vector<std::string> Result;
    auto Taken = [&Result](const std::string& Name) {
        return std::find(Result.begin(), Result.end(), Name) != Result.end();
    };
    for (size_t Index = 0; Index < Names.size(); ++Index) {
        std::string Name = Names[Index];
        if (TrimControls(Name).empty())
            Name = "Field_" + std::to_string(Index + 1);
        const std::string Base = Name;
        for (int Number = 2; Taken(Name); ++Number)
            Name = Base + "_" + std::to_string(Number);
        Result.push_back(Name);
    }
    return Result;
}

void TFileSourceOptions::InitTableStructFromSample() {
    SelectAllColumns();
    TTableStruct& Struct = TableStruct();
    Struct.SetSelectedFieldNames(DistinctColumnNames(GetSelectedColumnNames()));
    ProposeFieldTypesFromRows();
}

std::string TFileSourceOptions::GetSourceName() const {
    return SourceUrl.empty() ? FileName : SourceUrl;
}

std::string TFileSourceOptions::GetItemShortName() const {
    return ExtractFileName(GetFileName());
}

void TFileSourceOptions::SetItem(const std::string& Name) {
    FileName = Name;
    ItemName = FileNameWithoutFolderAndExt(Name);
    DataSetName = ItemName;
}

void TFileSourceOptions::SetParam(const std::string& Name, const std::string& Value) {
    if (SameTextIgnoringCase(Name, "url"))
        SourceUrl = Value;
}

std::string TFileSourceOptions::GetParam(const std::string& Name) const {
    if (SameTextIgnoringCase(Name, "url"))
        return SourceUrl;
    if (SameTextIgnoringCase(Name, "datafile"))
        return FileName;
    return std::string();
}

std::string TFileSourceOptions::GetFileName() const {
    return FileName;
}

void TFileSourceOptions::SetFileName(const std::string& Name) {
    FileName = Name;
    ItemName = FileNameWithoutFolderAndExt(Name);
    DataSetName = ItemName;
}

void TFileSourceOptions::SetFileReader(std::unique_ptr<TDataReader> Reader,
                                       TFileReaderSettings* Settings) {
    SetDataReader(std::move(Reader));
    FFileReader = Settings;
}

TFileReaderSettings& TFileSourceOptions::FileReader() {
    Reader();
    if (!FFileReader)
        throw EKestrova(ModelClassName(*this) + " has no record source.");
    return *FFileReader;
}
