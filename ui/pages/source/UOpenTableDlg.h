// The wizard page of a table source: a schema and a table (or view) of the source database, with a
// preview of its first rows read by the very reader the run will use.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class QVBoxLayout;
class TDBDictionary;
class TDBHelper;
class TDBReader;
class TDataReader;
class TSourceOptions;
class TTableSourceOptions;

/// Opens the reader, shows at most its first 20 records in the grid and closes it. When the source
/// fails, the grid keeps what it showed and the error's text is shown in ErrorLabel; a preview that
/// works hides that label again.
void ShowReaderPreview(QTableWidget& Grid, TDataReader& Reader, QLabel& ErrorLabel);
/// The database reader (under any decorators) of a table or query source's options; raises when
/// the options are none (null) or read no database.
TDBReader& DBSourceReader(TSourceOptions* Options, const std::string& What);
/// Adds a source page's preview grid "grdData" (read-only, 2 by 2, rows 16 high, columns
/// ColumnWidth wide) and under it the hidden label "lblError" in which the page shows why its
/// preview failed.
void AddPreviewGrid(QVBoxLayout& Layout, QWidget* Parent, int ColumnWidth, QTableWidget*& Grid,
                    QLabel*& ErrorLabel);

class TOpenTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenTableDlg(QWidget* Parent = nullptr);
    ~TOpenTableDlg() override;

    QLabel* lblSourceSchema;
    QComboBox* cbbSourceSchema;
    QLabel* lblSourceTable;
    QComboBox* cbbSourceTable;
    QCheckBox* chkShowViews;
    QLabel* Label1;
    QTableWidget* grdData;
    /// The database's message when the last preview failed; hidden otherwise.
    QLabel* lblError;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    void cbbSourceSchemaChange();
    void cbbSourceTableChange();

    void FillSchemas();
    void SelectSchema(const std::string& Name);
    void FillTables();
    void ShowData();

private:
    TDBDictionary* FDictionary = nullptr;
    std::unique_ptr<TDBHelper> FDBHelper;
    TTableSourceOptions* FOptions = nullptr;
    TDBReader* FReader = nullptr;
};
