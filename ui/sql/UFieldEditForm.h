// The edit form of the cell editors: moves between rows, loads and saves the field, and shows the
// field in its views.
#pragma once

#include <QDialog>

#include <string>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TDBViewFormSelector;
class TFieldDataLink;

/// Base of the edit forms: the current row and the view tabs.
class TFieldEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TFieldEditForm(QWidget* Parent = nullptr);

    virtual void SetDataLink(TFieldDataLink* Link) { FDataLink = Link; }
    TFieldDataLink* GetDataLink() const { return FDataLink; }
    /// Takes the selector (not owned) and gives it the page control.
    void SetViewFormSelector(TDBViewFormSelector* Selector);

    /// Before showing (the editor calls it): caption, view and navigation for the link's row.
    void FormShow();
    /// "Column: <field>" and "  (ReadOnly)" for a read-only link; the view shows the row again.
    void UpdateCaption();
    void UpdateNavButtons();
    void RefreshView();
    void PriorClick();
    void NextClick();
    /// While the link is editing: asks "Save Changes?" (titled "Save", Yes and No); Yes writes the
    /// view's value, No (or the box closed) drops it and shows the value as it was.
    void AskSaveChanges();

    int RecNo = 0;
    QAction* actPrior;
    QAction* actNext;
    QTabWidget* pgcData;

protected:
    void HookSearchActions();

    TFieldDataLink* FDataLink = nullptr;
    TDBViewFormSelector* FSelector = nullptr;
    QAction* FSearchItems[3] = {nullptr, nullptr, nullptr};
};

/// The edit form with its menus (File, Edit, View, Search), tool bar and status bar
/// (objectName "CommonFieldEditForm", caption "Field Data Editor").
class TCommonFieldEditForm : public TFieldEditForm {
    Q_OBJECT
public:
    explicit TCommonFieldEditForm(QWidget* Parent = nullptr);

    /// Also enables Load only for a link that is not read-only.
    void SetDataLink(TFieldDataLink* Link) override;

    void acLoadExecute();
    void acSaveExecute();
    void mniFontClick();

    QAction* acLoad;
    QAction* acSave;
    QAction* mniFont;
    QAction* mniFind;
    QAction* mniFindNext;
    QAction* mniReplace;
    QStatusBar* StatusBar;
};
