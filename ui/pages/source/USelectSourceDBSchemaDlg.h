// The first page of a many-table task: a schema of the source database and the tables (and views)
// of it that the task unloads, one after the other.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TDBDictionary;
class TNItemSourceSetOptions;
class TSchemaChoiceOptions;
class TTableSourceOptions;

class TSelectSourceDBSchemaDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSelectSourceDBSchemaDlg(QWidget* Parent = nullptr);
    ~TSelectSourceDBSchemaDlg() override;

    /// The columns of grdTableList.
    static constexpr int colInclude = 0;
    static constexpr int colTable = 1;

    QLabel* lblSourceSchema;
    QComboBox* cbbSourceSchema;
    QCheckBox* chkShowViews;
    QTableWidget* grdTableList;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    /// The tables of the schema shown (and its views when the box is on), every row ticked.
    void FillTableList();
    /// Lists like FillTableList but ticks only the task's chosen items.
    void FillTableListFromChoice();
    void cbbSourceSchemaChange();
    void chkShowViewsChange();
    void btnSelectAllClick();
    void btnSelectNoneClick();

    /// The names of the ticked rows, in grid order.
    std::vector<std::string> TickedTables() const;

private:
    /// The source side's catalogue; null without a logged-on source database.
    TDBDictionary* Dictionary() const;
    /// The tables, then (when Show Views is on) the views of the schema shown.
    std::vector<std::string> ListedNames();
    void SetRows(const std::vector<std::string>& Names, const std::vector<std::string>* Ticked);
    /// Selects the schema; a name the list lacks is added so the task keeps its choice.
    void SelectSchema(const std::string& Schema);

    TDBDictionary* FDictionary = nullptr;
    TNItemSourceSetOptions* FSetOptions = nullptr;
    TSchemaChoiceOptions* FChoice = nullptr;
    TTableSourceOptions* FSourceOptions = nullptr;
};
