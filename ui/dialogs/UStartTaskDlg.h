// The "Start a task" window: the six task kinds, the six kinds of saved task file and the recently
// saved task files, answered with one choice text.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include <string>

class QCheckBox;
class QMenu;

/// A label (or picture) that reports a click, with the hand cursor.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* Parent = nullptr);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

/// A combo box with no items whose drop-down is reported instead of shown.
class TDropDownBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownBox(QWidget* Parent = nullptr);
    void showPopup() override;
signals:
    void droppedDown();
};

/// The start-task dialog. Choice is empty until the user picks something; every pick closes it.
class QPixmap;

class TStartTaskDlg : public QDialog {
    Q_OBJECT
public:
    explicit TStartTaskDlg(QWidget* Parent = nullptr);

    /// Fills the six recent menus from the saved-task list: each line goes to the menu of its
    /// extension (".ldr", ".ldm", ".uld", ".ulq", ".uls", ".ula", exact case); other lines are
    /// skipped. A list that cannot be read leaves them empty.
    void FillRecentMenus();
    /// Sets Choice and closes.
    void Choose(const std::string& Text);
    /// Writes ShowTaskListOnLaunch "0" when "Do not show on start" is now ticked, "-1" otherwise.
    void chkNotShowClick();

    std::string Choice;
    QCheckBox* chkNotShow;
    QMenu* pmFileSessions;
    QMenu* pmFolderSessions;
    QMenu* pmTableSessions;
    QMenu* pmQuerySessions;
    QMenu* pmAllTablesSessions;
    QMenu* pmSimilarTablesSessions;

private:
    /// A picture and a label sharing the click that answers Text.
    /// A picture over a link label, both choosing Text; Beside (if any) stands right of the label.
    QWidget* AddEntry(const char* Name, const char* Caption, const std::string& Text,
                      const QPixmap& Picture, QWidget* Beside = nullptr);
    /// A recent menu whose items answer Keyword + the item's caption.
    QMenu* AddRecentMenu(const char* Name, const std::string& Keyword);
};

/// Whether the start-task dialog is shown at start: conf.ini App/ShowTaskListOnLaunch read as a
/// boolean, true when missing or not a boolean.
bool ReadShowTaskListOnLaunch();
