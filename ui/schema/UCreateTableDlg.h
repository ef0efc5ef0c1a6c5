// The create-table dialog: a new table laid out in two grids, checked, shown as SQL and created
// through the statement builder of the destination kind; and the window that runs that SQL.
#pragma once

#include "ui/schema/UTableDesignForm.h"

#include "database/create/UCreateTableDialog.h"
#include "support/UTextList.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TTableCreator;

/// "Execute SQL": the statement text, editable, run by the statement builder.
class TTableCreateExecuteForm : public QDialog {
    Q_OBJECT
public:
    explicit TTableCreateExecuteForm(QWidget* Parent = nullptr);

    /// Not owned.
    void SetTableCreator(TTableCreator* Creator) { FTableCreator = Creator; }
    /// Builds the statement text into the editor and shows the form modally.
    void ShowSql();
    /// "Execute": runs the editor's text; "created" and closes when it ran, "failed" and stays
    /// when the builder says no. A statement that fails is "failed" too: an error box says which
    /// statement failed and which ran before it, and the editor keeps only the statements that did
    /// not run, the failed one first.
    void BitBtn1Click();
    /// "Cancel": "canceled", closes.
    void BitBtn2Click();
    /// "created", "failed", "canceled", or empty before the first use; closing by the frame
    /// leaves it as it was.
    const std::string& ResultText() const { return FResultText; }

    QPlainTextEdit* edtSql;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

private:
    TTableCreator* FTableCreator = nullptr;
    std::string FResultText;
};

/// "Create Table", also the commands' create-table dialog.
class TCreateTableDlg : public TTableDesignForm, public TCreateTableDialog {
    Q_OBJECT
public:
    explicit TCreateTableDlg(QWidget* Parent = nullptr);

    QLabel* lblFieldTypeMode;
    QComboBox* cbbFieldTypeMode;
    /// How many rows of the source the proposed types were read from; hidden until told.
    QLabel* lblRowsRead;

    // --- What the commands and the schema tree ask ---
    void SetTableCreator(TTableCreator* Creator) override;
    void InitSchemas(TDBDictionary* Dictionary) override;
    void SetTableName(const std::string& Name) override;
    void SetSourceFields(const TTextList& Fields) override { FSourceFields = Fields; }
    void LoadSourceFields() override;
    void SetRowsRead(int64_t Rows, bool WholeSource) override;
    void LoadTableInfo(const TTableInfo& Info) override;
    bool ShowModal() override;
    std::string GetTableName() const override;
    /// Read-only use: no editing, no row buttons, no Cancel; OK only closes.
    void SetViewOnly();
    bool IsViewOnly() const { return FViewOnly; }
    /// True after the table was created.
    bool IsCreated() const { return FCreated; }
    TTableCreateExecuteForm& GetExecuteForm() const { return *FExecuteForm; }

    // --- Handlers ---
    void OKBtnClick() override;
    void CancelBtnClick() override;
    void cbbChangeViewChange() override;
    void cbbFieldTypeModeChange();
    void btnInsertColumnClick() override;
    void btnDeleteColumnClick() override;
    void btnInsertIndexClick() override;
    void btnDeleteIndexClick() override;

    /// The grids as a description (no checks).
    std::unique_ptr<TTableInfo> BuildTableInfo() const;

private:
    TTableCreator& Creator() const;
    void DeleteGridRow(QTableWidget& Grid, const char* What);

    TTableCreateExecuteForm* FExecuteForm;
    TTableCreator* FTableCreator = nullptr;
    TTextList FSourceFields;
    /// Grid name -> the type the column got when the grid was filled.
    TTextList FDetectedTypes;
    bool FViewOnly = false;
    bool FCreated = false;
};
