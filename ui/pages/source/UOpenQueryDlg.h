// The wizard page of a query source: the query in an SQL editor, with a preview of its first rows
// read by the very reader the run will use.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class TDBReader;
class TQuerySourceOptions;
class TSqlCodeEditor;

class TOpenQueryDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenQueryDlg(QWidget* Parent = nullptr);
    ~TOpenQueryDlg() override;

    QLabel* lblQuery;
    TSqlCodeEditor* edtSql;
    QPushButton* btnGetFields;
    QLabel* lblNotice;
    QTableWidget* grdData;
    /// The database's message when the last preview failed; hidden otherwise.
    QLabel* lblError;
    QMenu* pmQuery;
    QAction* actCut;
    QAction* actCopy;
    QAction* actPaste;
    QAction* actSelectAll;

    void LoadPage() override;
    void SavePage() override;
    bool CheckInput() override;

    void btnGetFieldsClick();
    void ShowData();
    /// The editor's text, its lines ended by CR LF.
    std::string QueryText() const;

private:
    TQuerySourceOptions* FOptions = nullptr;
    TDBReader* FReader = nullptr;
};
