// Base of the source options of every file kind: the file that is read, the web address it may be
// downloaded from, and the file-name column.
#pragma once

#include "core/options/source/USourceOptions.h"

#include <memory>
#include <string>

class TFileReaderSettings;
class TPendingDownload;

/// The deepest nesting below the data item that a JSON or XML source may be told to read.
inline constexpr int32_t MaxSublevel = 100;

/// What every file source shares. Session keys after the base's: SourceFile (older name DataFile,
/// read only) and SourceUrl.
class TFileSourceOptions : public TSourceOptions {
public:
    /// The local file that is read.
    std::string FileName;
    /// Web address the file is downloaded from; empty for a local file.
    std::string SourceUrl;
    /// Whether the record source adds a column "FileName" holding each record's file name. Set by
    /// the folder choice of a many-file set; not saved here.
    bool FileNameAsColumn = false;
    /// Whether that column holds the file name without its extension; not saved here.
    bool FileNameWithoutExt = false;
    /// The folder of the many-file set: the file-name column holds the path below it. Set by the
    /// folder choice; not saved here.
    std::string FileNameFolder;

    /// The base keys, then SourceFile and SourceUrl.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The base keys; SetFileName with SourceFile (DataFile when that leaves no file); SourceUrl.
    /// A web source is then downloaded into the file (DownloadSource) unless the windowed
    /// application runs and the file exists already; a failed download raises "Download
    /// exception: <message>" and ends the load.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// For "SetType1To1" the sources must match first (SourceUrl when set, else GetFileName, both
    /// exactly); then the base comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The inherited result, with the record source's file-name column set to FileNameAsColumn.
    TDataReader* DataReader() override;
    /// The file-name column flags of the record source; ItemName and DataSetName from the file.
    /// Each kind calls this first and then hands over its own settings.
    void ConfigDataReader() override;
    /// Selects every column and proposes its field type from the file's rows, up to
    /// ProposalRowLimit of them.
    void InitTableStructFromSample() override;
    /// SourceUrl when it is set, else FileName.
    std::string GetSourceName() const override;
    /// True: a file gives its rows again from the start.
    bool RereadsForColumnValues() const override { return true; }
    /// The file name of GetFileName without its folder.
    std::string GetItemShortName() const override;
    /// FileName, ItemName and DataSetName from the name.
    void SetItem(const std::string& Name) override;
    /// "url" (any case) sets SourceUrl; other names are ignored.
    void SetParam(const std::string& Name, const std::string& Value) override;
    /// "url" gives SourceUrl, "datafile" FileName (any case); other names an empty text.
    std::string GetParam(const std::string& Name) const override;

    /// The file that is read; FileName in the base.
    virtual std::string GetFileName() const;
    /// FileName := name; ItemName := the name without folder and extension; DataSetName :=
    /// ItemName.
    virtual void SetFileName(const std::string& Name);

    /// Downloads SourceUrl into FileName, logging at info level on "cmdline" ("Start download",
    /// "From " and the address without credentials and query, "To " and the file, "End
    /// download"). The body goes to a file of its own beside FileName; an empty body or a web page
    /// is refused and FileName stays as it was. Otherwise it takes FileName's place; in a run
    /// without windows the replaced file is put back unless the item's checks accept the download
    /// (SourceAccepted), so an answer the task cannot read leaves FileName as it was. A failure
    /// raises EKestrova "Download exception: " followed by the downloader's message.
    void DownloadSource();
    /// The item's checks passed: the file a download replaced is not put back.
    void SourceAccepted() override;

protected:
    /// Keeps the kind's record source (owned) and its file settings (the same object; not owned).
    void SetFileReader(std::unique_ptr<TDataReader> Reader, TFileReaderSettings* Settings);
    /// The file settings of the record source, made by CreateDataReader on first use.
    TFileReaderSettings& FileReader();

private:
    TFileReaderSettings* FFileReader = nullptr;
    /// A download that puts the replaced file back unless the item accepts it.
    std::shared_ptr<TPendingDownload> FPendingDownload;
};

/// The file name of a path without its folder and extension ("/d/a.b.csv" gives "a.b").
std::string FileNameWithoutFolderAndExt(const std::string& Path);
