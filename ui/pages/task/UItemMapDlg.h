// The "Map Items" page of a task that converts each source item into a destination of its own:
// the items of the source set and which of them the run converts. When the destinations are
// files, each item's file follows from the item, so only the source items are shown.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <string>
#include <vector>

class QPushButton;
class QTableWidget;
class TNItemSourceSetOptions;
class TNToNItemMapOptions;

class TItemMapDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TItemMapDlg(QWidget* Parent = nullptr);
    ~TItemMapDlg() override;

    /// Grid columns of grdItems (the row numbers are the grid's row headings).
    enum { colInclude = 0, colSource = 1, colDest = 2, colFields = 3, colResult = 4, colRows = 5 };

    QTableWidget* grdItems;
    QWidget* pnlWorkBottom;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    void FillItemGrid();
    /// A new task converts every item whose destination is not still to be made.
    void IncludeDefaultItems();
    /// Whether every destination is a file named after its item.
    bool IsFileMode() const { return FFileMode; }
    const std::vector<std::string>& GetSelectedItems() const { return FSelectedItems; }

private:
    TNItemSourceSetOptions* FSourceSetOptions = nullptr;
    TNToNItemMapOptions* FItemMapOptions = nullptr;
    std::vector<std::string> FSelectedItems;
    bool FFileMode = true;
};
