// The wizard page that chooses the table a load writes into: schema and table, load type and update
// key, database table or SQL script, and the column map with a date format and a null text per
// column. It can create a new table shaped after the source.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QToolButton;
class TDBDictionary;
class TSourceOptions;
class TTableDestOptions;

class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSetTableDlg(QWidget* Parent = nullptr);
    ~TSetTableDlg() override;

    /// Grid columns of grdFieldMap.
    enum { colInclude = 0, colSource = 1, colField = 2, colDateFormat = 3, colNullIf = 4 };

    QLabel* lblDestSchema;
    QComboBox* cbbDestSchema;
    QComboBox* cbbDestTable;
    QToolButton* btnNewTable;
    QToolButton* btnRefreshTables;
    QComboBox* cbbLoadType;
    QLabel* lblUpdateKey;
    QComboBox* cbbUpdateKey;
    QRadioButton* rbDatabaseTable;
    QRadioButton* rbSqlFile;
    QLabel* lblSqlFile;
    QLineEdit* edtSqlFile;
    QToolButton* btnSqlFile;
    QLabel* lblEncoding;
    QComboBox* cbbEncoding;
    QTableWidget* grdFieldMap;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    void cbbDestSchemaChange();
    void cbbDestTableChange();
    void cbbLoadTypeChange();
    void rgSaveToClick();
    void btnNewTableClick();
    void btnRefreshTablesClick();
    /// Save dialog for the SQL script, starting in the folder of the file named (or Documents).
    void btnSqlFileClick();
    /// Selects the stored encoding of the script in the list.
    void ShowSqlEncoding(const std::string& Stored);

    void FillSchemas();
    void SelectSchema(const std::string& Name);
    void FillTables();
    void SelectDefaultTable();
    void TableChanged();
    void LoadTableFromSession();
    void FillUpdateKeys();
    /// Maps each source column to the table column of its name; Made, when given, names the
    /// column made for each source column by the new-table button, which comes first.
    void AutoMapFields(const std::vector<std::string>& Made = {});
    void FillMapFromOptions();
    bool IsSaveToSqlFile() const;
    std::string SaveToText() const;

private:
    /// Whether the dictionary can be asked (a destination side is logged on).
    TDBDictionary* Dictionary();
    void TakeTable();
    bool SelectTable(const std::string& Name);

    TSourceOptions* FSourceOptions = nullptr;
    TTableDestOptions* FDestOptions = nullptr;
    std::vector<std::string> FTableFields;
    std::vector<std::string> FLowerTableFields;
    std::string FSchema;
    /// What the encoding box showed for the stored encoding of a reopened task.
    QString FSqlEncodingShown;
    std::string FTable;
    bool FUpdating = false;
};

/// A name as the table's fields are matched: ".", ":", "\" and "/" become "_", brackets of every
/// kind go.
std::string MakeMatchName(const std::string& Name);
