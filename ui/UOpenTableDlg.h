// The wizard page of a table source: a schema and a table (or view) of the source database, with a
// preview of its first rows read by the very reader the run will use.
#pragma once

#include "ui/UWizardDlg.h"

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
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
/// The hidden label "lblError" in which a source page shows why its preview failed.
QLabel* NewPreviewErrorLabel(QWidget* Parent);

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
