// The wizard page of a JSON source: the document as a tree whose nodes are listed as they are
// opened, the data item picked in it, how deep nested values are flattened, record-on and array
// settings, and a preview read by the very reader the run will use. Also the frame the XML page
// shares with it.
#pragma once

#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/wizard/UWizardDlg.h"

#include "platform/base/Error.h"

#include <QApplication>
#include <QScopeGuard>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TJsonFormatDetector;
class TJsonReader;
class TJsonSourceOptions;
class TSourceOptions;

/// What the pages of tree-shaped documents share: the file, the document shown as a tree or as its
/// text, the data item path of the chosen node, sublevel and record-on choices, and the preview.
class TDocumentSourceDlg : public TWizardDlg {
    Q_OBJECT
public:
    QLabel* lblDataFile;
    QLineEdit* edtDataFile;
    QToolButton* btnDataFile;
    QComboBox* cbbShowAs;
    QTreeWidget* tvNodes;
    QPlainTextEdit* edtFileContent;
    QLabel* lblValueNode;
    QLabel* lblRows;
    QLabel* lblSublevel;
    QComboBox* cbbSubLevel;
    QComboBox* cbbRecordOn;
    QTableWidget* grdData;

    /// The data item path the page stores and previews.
    const std::string& GetDataItemPath() const { return FPath; }
    /// The data item path of a tree node.
    virtual std::string NodePath(const QTreeWidgetItem& Node) const = 0;

    bool CheckInput() override;

    virtual void edtDataFileChange() = 0;
    void btnDataFileClick();
    void cbbShowAsChange();
    /// A node was chosen: its path becomes the data item.
    void tvNodesChange();
    /// A node is opened: its children are listed, then it is chosen.
    void tvNodesExpanding(QTreeWidgetItem* Node);
    virtual void cbbSubLevelChange();
    virtual void cbbRecordOnChange();

    /// Re-reads the record-on choices (a preview without record on), keeping the chosen one when
    /// it is still offered.
    void RefreshRecordOn();
    /// Reads the first records through the session's reader as the controls set it up.
    void ShowPreview();

protected:
    TDocumentSourceDlg(const std::string& FormName, const std::string& FileCaption,
                       std::string Filter, QWidget* Parent);

    /// Lists the children of a node not listed yet.
    virtual void ExpandNode(QTreeWidgetItem& Node) = 0;
    /// Sets the reader up from the controls (record on empty while suspended) and opens it for a
    /// preview; gives the reader.
    virtual TDataReader& OpenPreviewReader(const std::string& RecordOn) = 0;
    virtual std::string ValueNodeText() const = 0;
    virtual std::vector<std::string> RecordOnEntries() const = 0;
    virtual bool RecordOnEnabled() const { return true; }

    /// The hourglass until the result is gone, restored also when the work fails.
    [[nodiscard]] static auto BusyCursor() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    }
    /// The session's options of the kind and their innermost reader; raises when the task's
    /// source is of another kind.
    template <class TOptions, class TReader>
    void TakeSource(TOptions*& Options, TReader*& Reader, const std::string& Kind) {
        LockFileUnlessFirst();
        Options = dynamic_cast<TOptions*>(&SourceOptions());
        if (!Options)
            throw EKestrova("The source of this task is no " + Kind + " file.");
        Reader = dynamic_cast<TReader*>(InnermostReader(Options->GetDataReader()));
        if (!Reader)
            throw EKestrova("The source of this task reads no " + Kind + " file.");
    }
    /// Only the first page of a wizard lets the file be chosen.
    void LockFileUnlessFirst();
    /// Shows the stored file and runs the file-change steps; false when there is none or it is
    /// gone, and the stored settings are then left alone.
    bool ShowStoredFile(const std::string& DataFile);

    std::string FileName() const;
    bool HasFileName() const;
    /// The file's first lines in the text view.
    void ShowFileContent(const std::string& Encoding);
    /// An empty tree with one root node of that text, to be listed when opened.
    QTreeWidgetItem* NewRootNode(const std::string& Text);
    QTreeWidgetItem* AddNode(QTreeWidgetItem& Parent, const std::string& Text,
                             bool MayHaveChildren);
    /// Lists the node's children and opens it, without choosing it.
    void OpenNode(QTreeWidgetItem& Node);
    /// Chooses the node; the change handler runs only when the choice changes.
    void SelectNode(QTreeWidgetItem* Node);
    /// Shows the node as chosen without running the change handler.
    void MarkSelected(QTreeWidgetItem* Node);
    static bool IsListed(const QTreeWidgetItem& Node);
    static void SetListed(QTreeWidgetItem& Node, bool HasChildren);

    /// Selects the entry of that text; shows "<Message>"<text>"." when there is none (and, unless
    /// WhenEmpty, when the text is empty nothing is said).
    bool SelectEntry(QComboBox& Box, const std::string& Text, const std::string& Message,
                     bool WhenEmpty);
    void SetSubLevel(int Level);
    void SetRecordOn(const std::string& Text);
    void ClearGrid();

    TSourceOptions& SourceOptions() const;

    QGridLayout* FSettings;
    std::string FPath;
    std::string FFilter;
    std::string FFileCaption;
    std::string FLastFolder;
    bool FRecordOnSuspended = false;
    bool FUpdating = false;
    /// The encoding setting of the task the page was loaded from.
    std::optional<std::string> FStoredEncoding;
};

class TOpenJsonDlg : public TDocumentSourceDlg {
    Q_OBJECT
public:
    explicit TOpenJsonDlg(QWidget* Parent = nullptr);
    ~TOpenJsonDlg() override;

    QComboBox* cbbEncoding;
    QComboBox* cbbArrayDataMode;
    QComboBox* cbbArrayObjectValue;

    std::string NodePath(const QTreeWidgetItem& Node) const override;

    void LoadPage() override;
    void SavePage() override;

    void edtDataFileChange() override;
    void cbbEncodingChange();
    void cbbArrayDataModeChange();
    void cbbArrayObjectValueChange();
    void cbbRecordOnChange() override;

    /// Builds the tree of the file anew with the settings at their first entries.
    void LoadStructure();
    /// Keeps the stored path and opens the tree down to the node it names.
    void SetDataItem(const std::string& Path);

protected:
    void ExpandNode(QTreeWidgetItem& Node) override;
    TDataReader& OpenPreviewReader(const std::string& RecordOn) override;
    std::string ValueNodeText() const override;
    std::vector<std::string> RecordOnEntries() const override;
    bool RecordOnEnabled() const override;

private:
    void AutoExpand();
    void SelectDataItemPath();
    /// The element node at Index under Node, listing further elements the tree does not show yet
    /// when the document has them.
    QTreeWidgetItem* ElementNode(QTreeWidgetItem& Node, const std::string& Name, int Index);
    void SetupReader(const std::string& Path);

    TJsonSourceOptions* FOptions = nullptr;
    TJsonReader* FReader = nullptr;
    std::unique_ptr<TJsonFormatDetector> FDetector;
};
