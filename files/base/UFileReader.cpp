// Base of every file source: file checks, the optional file-name column, the cached line count,
// the bad-row file name and the one-time logging of a file's details.
#include "files/base/UFileReader.h"

#include "files/base/UEncodingList.h"
#include "files/base/UFileLineCountCache.h"
#include "files/base/UTxtFileUtils.h"

#include "support/UDebugHelper.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "platform/ini/IniKeyReads.h"

#include <sys/stat.h>

// Turns a checked file into a record source whose last column can be the file's own name. Setting
// the file comes first: it validates the path, stores it and takes the cached line count, which
// the later logging reports. Column indexes run over the real columns, then the optional name
// column, and other values are passed on to the concrete source. Virtual questions let a source
// opt out of the counting or the preview.
void CheckSourceFile(const std::string& FileName) {
    // Without a name the message would end in nothing: say that no file was named.
    if (FileName.empty())
        throw EKestrova("Can not find file: no source file is named in the task.");
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0 || S_ISDIR(Info.st_mode))
        throw EKestrova("Can not find file: " + IniTextForMessage(FileName));
    if (Info.st_size == 0)
        throw EKestrova("The file is empty: " + IniTextForMessage(FileName));
}

void TFileReader::SetFileName(const std::string& FileName) {
    // Checked before anything is stored, so a rejected file leaves the previous name and counts in
    // place.
    CheckSourceFile(FileName);
    FFileName = FileName;
    if (NeedLineCount()) {
        TCountLineResult Result = TFileLineCountCache::GetCachedLineCount(FFileName);
        FLineCount = Result.Count;
        FLineCountEstimated = Result.Estimated;
    }
}

int TFileReader::GetColumnCount() {
    return static_cast<int>(FColumnNames.size()) + (FFileNameAsColumn ? 1 : 0);
}

std::string TFileReader::GetColumnName(int Index) {
    // The name column sits just past the real ones: with three real columns it has index 3 and the
    // column count is 4. With the option off, index 3 falls through to the bounds error. GetValue
    // uses the same test, and the two must agree.
    if (FFileNameAsColumn && Index == static_cast<int>(FColumnNames.size()))
        return "FileName";
    if (Index < 0 || Index >= static_cast<int>(FColumnNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    return FColumnNames[static_cast<size_t>(Index)];
}

/// The path with each run of slashes made one: "/d//sub/a.csv" and "/d/sub/a.csv" name one file.
static std::string OneSlashEach(const std::string& Path) {
    if (Path.find("//") == std::string::npos)
        return Path;
    std::string Result;
    for (const char C : Path)
        if (C != '/' || Result.empty() || Result.back() != '/')
            Result += C;
    return Result;
}

std::string TFileReader::GetValue(int Index) {
    if (FFileNameAsColumn && Index == static_cast<int>(FColumnNames.size())) {
        std::string Name = ExtractFileName(FFileName);
        const std::string File = OneSlashEach(FFileName);
        // The trailing slash makes the prefix end at a folder boundary: folder "/d" and file
        // "/d//sub/a.csv" give "sub/a.csv", while "/data/a.csv" is not below "/d" and keeps the
        // bare name "a.csv". The size test makes sure something remains after the prefix.
        if (const std::string Folder = OneSlashEach(IncludeTrailingPathDelimiter(FFileNameFolder));
            !FFileNameFolder.empty() && File.size() > Folder.size() &&
            File.compare(0, Folder.size(), Folder) == 0)
            Name = File.substr(Folder.size());
        return FFileNameWithoutExt ? RemoveFileExt(Name) : Name;
    }
    return ColumnValueNoFileName(Index);
}

std::string TFileReader::GetDesc() {
    return "From File: " + FFileName;
}

std::string TFileReader::GetBadFileName() {
    const std::string Ext = ExtractFileExt(FFileName);
    // Case-sensitive on purpose: only these exact extensions turn into a comma-separated file.
    const bool IsCsv = Ext == ".txt" || Ext == ".xls" || Ext == ".xlsx";
    return FFileName.substr(0, FFileName.size() - Ext.size()) + "_bad" + (IsCsv ? ".csv" : ".txt");
}

bool TFileReader::NeedPreviewLog() {
    return true;
}

bool TFileReader::NeedLineCount() {
    return true;
}

std::string TFileReader::GetEncodingName() {
    return DetectFileEncoding(FFileName);
}

void TFileReader::DescribeFile() {
    if (TDebugHelper::IsDescribed(FFileName))
        return;
    TLogger& Logger = TLog::GetLogger();
    Logger.Debug(FFileName);
    Logger.Debug(GetFileSizeText(FFileName));
    if (NeedLineCount())
        Logger.Debug(std::to_string(FLineCount) + " lines");
    if (NeedPreviewLog())
        Logger.Debug(GetFilePreviewText(FFileName, GetEncodingName(), FLineCount));
    // Recorded last, so if a step above throws, the next call logs the file again.
    TDebugHelper::AddDescribedName(FFileName);
}
