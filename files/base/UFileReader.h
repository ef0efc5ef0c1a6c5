// Base of every file source: file checks, the optional file-name column, the cached line count,
// the bad-row file name and the one-time logging of a file's details.
#pragma once

#include "core/records/UDataReader.h"

#include <cstdint>
#include <string>
#include <vector>

/// Throws EKestrova "Can not find file: <name>" when the file does not exist (or is a folder) and
/// "The file is empty: <name>" when its size is 0.
void CheckSourceFile(const std::string& FileName);

/// A record source read from one file. Concrete sources fill FColumnNames and serve the values of
/// their real columns through ColumnValueNoFileName; this base adds the optional last column
/// "FileName" that carries the source file's name.
class TFileReader : public TDataReader {
public:
    /// Checks and stores the file. Throws EKestrova "Can not find file: <name>" when it does not
    /// exist and "The file is empty: <name>" when its size is 0. When NeedLineCount, takes the line
    /// count from the line-count cache.
    virtual void SetFileName(const std::string& FileName);
    const std::string& GetFileName() const { return FFileName; }

    /// Whether the last column "FileName" carries the source file's name.
    void SetFileNameAsColumn(bool Value) { FFileNameAsColumn = Value; }
    bool IsFileNameAsColumn() const { return FFileNameAsColumn; }
    /// Whether that column holds the name without its extension.
    void SetFileNameWithoutExt(bool Value) { FFileNameWithoutExt = Value; }
    bool IsFileNameWithoutExt() const { return FFileNameWithoutExt; }
    /// The folder that the file-name column's path is given below; empty for the name alone.
    void SetFileNameFolder(const std::string& Folder) { FFileNameFolder = Folder; }

    /// The file's lines as counted when the file was set, and whether that count is an estimate.
    int64_t GetLineCount() const { return FLineCount; }
    bool IsLineCountEstimated() const { return FLineCountEstimated; }

    /// FColumnNames' count, plus one for the file-name column.
    int GetColumnCount() override;
    /// "FileName" for the file-name column, else the real column's name.
    std::string GetColumnName(int Index) override;
    /// The file's name (its path below the file-name folder when one is set, else no folder; no
    /// extension when asked) for the file-name column, else ColumnValueNoFileName.
    std::string GetValue(int Index) override;
    /// "From File: " + the file name.
    std::string GetDesc() override;
    /// The file name without its extension + "_bad" + ".csv" when the extension is exactly ".txt",
    /// ".xls" or ".xlsx", else ".txt" (a.txt gives a_bad.csv, a.csv gives a_bad.txt).
    std::string GetBadFileName() override;

    /// Whether opening the file logs a preview of it; true in the base.
    virtual bool NeedPreviewLog();
    /// Whether the line count is fetched and logged; true in the base.
    virtual bool NeedLineCount();
    /// The value of a real column of the current record.
    virtual std::string ColumnValueNoFileName(int Index) = 0;
    /// The file's encoding name; DetectFileEncoding in the base.
    virtual std::string GetEncodingName();

    /// Logs the file's name, size, line count and preview at debug level, once per file name and
    /// process. Concrete sources call it at the start of Open.
    void DescribeFile();

protected:
    bool FFileNameAsColumn = false;
    bool FFileNameWithoutExt = false;
    bool FLineCountEstimated = false;
    int64_t FLineCount = 0;
    std::string FFileName;
    std::string FFileNameFolder;
    std::vector<std::string> FColumnNames;
};
