// The controls that the create-table and alter-table dialogs share: schema list, table name, the
// column and index grids with their row buttons, and the switch between the form and the SQL text.
#pragma once

#include "ui/schema/UTableDesign.h"

#include <QDialog>

#include <string>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;
class QWidget;
class TDBDictionary;
class TTableCreator;

/// Base of TCreateTableDlg and TEditTableDlg. The grids' first Qt column is grid column 1 ("Field
/// Name", "Index Name"); the row numbers are the vertical header. Check-box cells read "1" or "0".
class TTableDesignForm : public QDialog {
    Q_OBJECT
public:
    /// Grid columns of grdColumns and grdIndexes (Qt column = grid column - 1).
    enum TColumnGridColumn {
        gcName = 0,
        gcDataType,
        gcDefault,
        gcNotNull,
        gcPrimaryKey,
        gcAutoIncrement,
        gcColumnID
    };
    enum TIndexGridColumn { gcIndexName = 0, gcColumns, gcIndexType, gcIndexID };

    QLabel* lblSchema;
    QComboBox* cbbSchema;
    QLineEdit* edtTableName;
    QTabWidget* pcTable;
    QWidget* tsColumns;
    QWidget* tsIndexes;
    QTableWidget* grdColumns;
    QTableWidget* grdIndexes;
    QToolButton* btnInsertColumn;
    QToolButton* btnDeleteColumn;
    QToolButton* btnInsertIndex;
    QToolButton* btnDeleteIndex;
    QComboBox* cbbChangeView;
    QWidget* pnlDesign;
    QWidget* pnlSql;
    QPlainTextEdit* synSql;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    /// Holds the buttons at the foot; derived forms add theirs.
    QWidget* pnlButtons;

    /// The grids' rows as values.
    TDesignGrids ReadGrids() const;
    /// Fills both grids (title rows stay).
    void WriteGrids(const TDesignGrids& Grids);
    /// The grids as the statement builder configures them: the "Data Type" pick list, and which
    /// of "Default", "Not Null", "Auto Increament" and the Indexes page show.
    void ConfigureFromCreator(const TTableCreator& Creator);
    /// The schema label and list: shown when the connection has schemas, listing them with the
    /// schema chosen in the schema tree (else the current one) selected.
    void InitSchemas(TDBDictionary* Dictionary);
    /// Selects the schema (no selection when it is not listed).
    void SelectSchema(const std::string& Schema);
    /// Shows the failed check's message, its page and the offending cell; false then.
    bool ShowCheck(const TDesignCheck& Check);
    /// "View Form": the design panel.
    void ShowDesignView();
    /// "View SQL" with the text.
    void ShowSqlView(const std::string& Sql);
    /// Shows the Indexes page, then the Columns page.
    void ShowBothPages();

    // --- Handlers of the shared controls, connected here ---
    virtual void OKBtnClick() = 0;
    virtual void CancelBtnClick() = 0;
    virtual void cbbChangeViewChange() = 0;
    virtual void btnInsertColumnClick() = 0;
    virtual void btnDeleteColumnClick() = 0;
    virtual void btnInsertIndexClick() = 0;
    virtual void btnDeleteIndexClick() = 0;

protected:
    /// Builds the shared controls; with HasIdentifiers the grids get the hidden "ColumnID" and
    /// "IndexID" columns.
    TTableDesignForm(const char* Name, const char* Caption, bool HasIdentifiers,
                     QWidget* Parent = nullptr);
    /// The row to act on for a delete: a cursor beyond the end moves to the last row; -1 without
    /// a cursor row.
    static int DeleteRowOf(QTableWidget& Grid);
    /// Inserts an empty row below the cursor row (the first data row without one, or with Top);
    /// gives its index. Rows of the column grid get unticked check boxes.
    int InsertRowBelowCursor(QTableWidget& Grid, bool Top = false);
    /// Inserts an empty row at Row, as InsertRowBelowCursor does; gives Row.
    int InsertRowAt(QTableWidget& Grid, int Row);
    /// The top of the design panel (schema, name, ...), for the derived forms' additions.
    QGridLayout* TopLayout;

private:
    void SetRowCheck(int Row, int Column, const std::string& Flag);
    bool FHasIdentifiers;
};
