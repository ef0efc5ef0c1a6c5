// The tab mechanics of the main window's page area: adding a page as a tab, a "Close" and "Rename"
// menu on the tabs, and closing every tab.
#pragma once

#include <QDialog>
#include <QObject>

#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;

/// The "Rename Tab Name" dialog, made once per pager and reused.
class TTabRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTabRenameDlg(QWidget* Parent = nullptr);

    bool Accepted = false;
    QLabel* lblCurrentName;
    QLineEdit* edtNewName;
};

/// Pages as tabs of one tab widget (not owned). A caption is shown as written: an "&" in it is no
/// mnemonic.
class TMDIPager : public QObject {
    Q_OBJECT
public:
    TMDIPager(QWidget* Owner, QTabWidget* PageControl);

    /// Adds the page (the tab owns it from now on) with the caption trimmed of blanks, and selects
    /// it.
    QWidget* AddForm(QWidget* Form, const std::string& Caption);
    /// Closes every tab, the last first.
    void CloseAll();
    /// Whether the tab's page may close. An SQL page whose text changed is shown and asks
    /// "Save changes to "<caption>"?" (title "Save", Yes, No, Cancel): Yes saves it (a save the
    /// user calls off keeps the page), No drops the text, Cancel keeps the page.
    bool MayClose(int Index);
    /// MayClose for every tab in turn; false at the first page that stays.
    bool MayCloseAll();
    /// The tab at the point of the tab bar becomes the clicked tab and is selected (-1 where no tab
    /// lies, which makes Close and Rename do nothing).
    void TabMouseDown(const QPoint& Point);
    /// Closes the clicked tab with its page, when MayClose lets it.
    void CloseClick();
    /// Asks for a new name of the clicked tab; a name of blanks only leaves it unchanged.
    void RenameClick();

    int GetClickedTab() const { return FClickedTab; }
    /// The caption of a tab as the user reads it.
    std::string GetCaption(int Index) const;
    QMenu* GetMenu() const { return FMenu; }
    TTabRenameDlg* GetRenameDlg() const { return FRenameDlg; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QTabWidget* FPageControl;
    QMenu* FMenu;
    TTabRenameDlg* FRenameDlg;
    int FClickedTab = -1;
};
