// The alter-table dialog: an existing table in the two grids of the create-table dialog, its edits
// turned into an ALTER script that runs after a confirmation; and the schema tree's command that
// opens it.
#pragma once

#include "ui/schema/UTableDesignForm.h"

#include <memory>
#include <string>
#include <vector>

class QPushButton;
class TDBDictionary;
class TDBHelper;
class TDBObjectFactory;
class TSqlExecutor;
class TTableCreator;

/// "Edit Table".
class TEditTableDlg : public TTableDesignForm {
    Q_OBJECT
public:
    explicit TEditTableDlg(QWidget* Parent = nullptr);
    ~TEditTableDlg() override;

    QPushButton* CloseBtn;

    /// The connection's factory (not owned): its executor, dialect, dictionary and statement
    /// builder; the name edit is read-only when the kind cannot rename tables.
    void SetFactory(TDBObjectFactory* Factory);
    /// Loads the table's description from the dictionary into the grids and the kept state.
    void LoadTable(const std::string& Schema, const std::string& Table);
    /// True after a script ran without error; reset at the start of each Apply.
    bool IsChanged() const { return FChanged; }
    const TAlterTableDesign& GetDesign() const { return FDesign; }

    /// The script of the grids' changes, one statement a line. An unsupported change raises
    /// EKestrova after Lines got the statements before it.
    void BuildScript(TTextList& Lines) const;

    // --- Handlers ---
    /// Apply: check, show the script, ask "Modify Table?", run it, reload the altered table.
    void OKBtnClick() override;
    /// Loads the table again, dropping every edit.
    void CancelBtnClick() override;
    void CloseBtnClick();
    /// "View SQL" checks and shows the script (the form stays when the check fails).
    void cbbChangeViewChange() override;
    void btnInsertColumnClick() override;
    void btnDeleteColumnClick() override;
    void btnInsertIndexClick() override;
    void btnDeleteIndexClick() override;

private:
    /// The checks with the loaded key column; false (message shown) when one fails.
    bool Validate();
    /// Checks and shows the script; false when the check failed.
    bool ShowScript();
    void DeleteRow(bool Columns);
    /// After the first Ran steps ran and the next failed with Error: reads the table again under
    /// what is left of the edits, and says what ran and what did not.
    void ShowFailure(const std::vector<TAlterStep>& Steps, size_t Ran, const std::string& Error,
                     TDesignGrids Grids);

    TDBObjectFactory* FFactory = nullptr;
    TDBDictionary* FDictionary = nullptr;
    std::unique_ptr<TTableCreator> FTableCreator;
    TSqlExecutor* FSqlExecutor = nullptr;
    std::unique_ptr<TDBHelper> FDBHelper;
    TAlterTableDesign FDesign;
    bool FChanged = false;
};

/// The schema tree's "Edit Table Struct": the dialog for one table.
class TTableStructEditor {
public:
    TTableStructEditor();
    ~TTableStructEditor();

    /// The connection's factory; not owned.
    TDBObjectFactory* Factory = nullptr;

    /// Shows the table in the dialog modally; true when a script ran there.
    bool EditTable(const std::string& Schema, const std::string& Table);
    TEditTableDlg& GetDialog() const { return *FDialog; }

private:
    std::unique_ptr<TEditTableDlg> FDialog;
};
