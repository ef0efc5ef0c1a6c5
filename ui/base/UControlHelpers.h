// Small helpers the windows share: finding a control by name, safe focus, the remembered data-file
// folder, fitting a drop-down list to its items and the encoding list.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QTableView;
class QToolButton;
class QWidget;

/// The owner's control of that name (searched among all its children); raises EKestrova "Can not
/// find '<name>' in '<owner's name>'" when there is none.
QObject& MustFindComponent(const QObject& Owner, const std::string& Name);

/// Raises the error of MustFindComponent.
[[noreturn]] void ThrowControlNotFound(const QObject& Owner, const std::string& Name);

/// MustFindComponent as a control of the given class; the same message when the control is of
/// another class.
template <class T> T& MustFindControl(const QObject& Owner, const std::string& Name) {
    QObject& Found = MustFindComponent(Owner, Name);
    if (T* Control = qobject_cast<T*>(&Found))
        return *Control;
    ThrowControlNotFound(Owner, Name);
}

/// Gives the control the keyboard focus when it is visible, enabled and takes focus at all;
/// otherwise nothing.
void SafeSetFocus(QWidget* Control);

/// The folder of the chosen file (without a trailing "/", except for the root), stored as
/// conf.ini App/LastOpenFolder and given back for the page to keep as its last folder. An empty
/// file name changes nothing and gives empty text.
std::string RememberDataFileFolder(const std::string& FileName);

/// Widens the box's drop-down list to the larger of its current width and its widest item's text,
/// plus the width of "ok", measured with the box's font.
void FitControlWidthToItems(QComboBox& Box);

/// Gives the rows of an editable box's drop-down list at least the box's own height: such a list
/// draws its items in lines of bare text height, tiny targets for items of one character.
void SetListRowsToBoxHeight(QComboBox& Box);

/// The width a grid cell needs to show the text whole: the text in the view's font and the
/// margins the view's style draws around it.
int GridCellTextWidth(const QAbstractItemView& View, const QString& Text);
/// The width the grid's heading of the column needs to show its text whole.
int GridHeadingWidth(const QTableView& Grid, int Column);
/// Widens each shown column of the grid to its heading and its cells' texts, but not past
/// MaxWidth (a column already wider keeps its width).
void FitGridColumns(QTableView& Grid, int MaxWidth = 300);
/// Fits each column of the grid to its heading and the rows in view (all rows while the grid is
/// not shown), at most MaxWidth.
void FitColumnsToRowsInView(QTableView& Grid, int MaxWidth = 300);
/// Fits the grid's columns to the rows in view again whenever it scrolls up or down or reads more
/// rows: the rows in view after Last or a scroll are other rows than the first ones.
void KeepColumnsFittedToRowsInView(QTableView& Grid, int MaxWidth = 300);

/// Replaces the box's items by the display names of the encoding list, in its order, and selects
/// the first.
void FillEncodingCombo(QComboBox& Box);
/// FillEncodingCombo with "Auto Detect" first, for a source page: the user who chose an encoding
/// can give the choice back to the file's bytes (the key's default).
void FillSourceEncodingCombo(QComboBox& Box);
/// Whether a source's stored encoding setting leaves the encoding to the file's bytes ("Auto
/// Detect" in any letter case, the key's default, or empty): the page's box then shows what the
/// bytes tell, the encoding the run reads the file in.
bool ShowsDetectedEncoding(const std::string& Stored);
/// The encoding setting a source page stores: the task's own (Stored, when the page was loaded
/// from a task) where it leaves the encoding to the bytes and the box still shows what they tell
/// for the file; otherwise the box's.
std::string KeptEncodingSetting(const std::optional<std::string>& Stored, const std::string& Shown,
                                const std::string& File);

/// A caption for a tab or button that shows every "&" as itself, not as a mnemonic.
QString LiteralCaption(const std::string& Text);
/// The text of a caption made by LiteralCaption.
std::string CaptionText(const QString& Caption);

/// Makes Box take typed text and keep it as typed: without a completer, Enter never turns a typed
/// text into a listed entry that begins with it or differs from it only in case.
void KeepTypedText(QComboBox& Box);
/// A combo box of the work panel with its objectName and items; a drop-down list unless Editable.
QComboBox* NewPageCombo(QWidget* Parent, const char* Name, const QStringList& Items,
                        bool Editable = false);
/// A label of the work panel with its objectName.
QLabel* NewPageLabel(QWidget* Parent, const char* Name, const char* Caption);
/// The drop-down list cbbEncoding of the encoding list, its first entry selected.
QComboBox* NewEncodingCombo(QWidget* Parent);

/// Enter in the box, after the user changed its text, runs Finish and goes no further: the
/// dialog's default button is not pressed, so the user sees what the text gives (a file's preview)
/// before going on. With the text unchanged, Enter reaches the dialog as usual.
void FinishOnEnter(QLineEdit& Edit, std::function<void()> Finish);

/// A line of a name box and its "..." browse button, both children of Parent and named as given.
QHBoxLayout* NewBrowseRow(QWidget* Parent, const char* EditName, const char* ButtonName,
                          QLineEdit*& Edit, QToolButton*& Button);

/// A line of the "Select All" and "Select None" buttons of a grid (btnSelectAll, btnSelectNone),
/// children of Parent, pushed to the left.
QHBoxLayout* NewSelectAllNoneRow(QWidget* Parent, QPushButton*& SelectAll,
                                 QPushButton*& SelectNone);

/// Sets a flag for the life of the object and restores its value after.
class TUpdating {
public:
    explicit TUpdating(bool& Flag);
    ~TUpdating();
    TUpdating(const TUpdating&) = delete;
    TUpdating& operator=(const TUpdating&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

/// The hourglass while the object lives, restored also when the work fails.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
