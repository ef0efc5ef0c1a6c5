// The wizard page of an XML source: the element tree of the document, the record element picked in
// it, how deep nested elements are flattened, the record-on element and a preview read by the very
// reader the run will use.
#pragma once

#include "ui/pages/source/UOpenJsonDlg.h"

class TXmlReader;
class TXmlSourceOptions;

class TOpenXmlDlg : public TDocumentSourceDlg {
    Q_OBJECT
public:
    explicit TOpenXmlDlg(QWidget* Parent = nullptr);
    ~TOpenXmlDlg() override;

    /// The node texts from the root down, joined by "|".
    std::string NodePath(const QTreeWidgetItem& Node) const override;

    void LoadPage() override;
    void SavePage() override;

    void edtDataFileChange() override;
    /// Keeps the stored path and opens the tree down to the element it names.
    void SetDataItem(const std::string& Path);

protected:
    void ExpandNode(QTreeWidgetItem& Node) override;
    TDataReader& OpenPreviewReader(const std::string& RecordOn) override;
    std::string ValueNodeText() const override;
    std::vector<std::string> RecordOnEntries() const override;

private:
    void BuildRootNode();

    TXmlSourceOptions* FOptions = nullptr;
    TXmlReader* FReader = nullptr;
};
