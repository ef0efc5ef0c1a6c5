// The first page of a one-item wizard whose source is a web address: the address and a local file,
// the download with progress and a stop; the source page of the file's kind then reads the file.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class TFileDownloader;
class TFileSourceOptions;
class TGUIProgressMonitor;

class TOpenUrlDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenUrlDlg(QWidget* Parent = nullptr);
    ~TOpenUrlDlg() override;

    QLineEdit* edtUrl;
    QLineEdit* edtSaveToFileName;
    QToolButton* btnSaveToFileName;
    QPushButton* btnSaveFile;
    QPushButton* btnStopSave;
    QProgressBar* pgSaveFile;
    QLabel* lblPercent;
    QLabel* lblMessage;
    QLabel* lblNotify;

    /// The task's source kind ("Txt", "Excel", ...), set by the wizard.
    std::string SourceType;

    void LoadPage() override;
    void SavePage() override;
    /// Next: CheckDownloaded.
    bool CheckInput() override;
    /// An address and a file name are given.
    bool CheckUrlInput();
    /// CheckUrlInput, the file exists and the last download in this page completed.
    bool CheckDownloaded();

    void edtUrlChange();
    void btnSaveFileClick();
    void btnStopSaveClick();
    /// Save dialog for the download's file, starting in the folder of the name given.
    void btnSaveToFileNameClick();
    void Download();

    TFileDownloader& GetDownloader() const { return *Downloader; }

private:
    class TListener;
    std::unique_ptr<TGUIProgressMonitor> ProgressMonitor;
    std::unique_ptr<TListener> Listener;
    std::unique_ptr<TFileDownloader> Downloader;
    TFileSourceOptions* SourceOptions = nullptr;
};

/// The local name proposed for a download: the address's last part without a query and without
/// its extension ("a" when nothing is left), with the extension of the kind ("xls" for "Excel",
/// else the kind in lower case).
std::string ProposedDownloadName(const std::string& Url, const std::string& SourceType);
