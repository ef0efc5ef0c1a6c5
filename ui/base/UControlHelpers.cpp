// Small helpers the windows share.
#include "ui/base/UControlHelpers.h"

#include "ui/base/UGuardedSlots.h"

#include "files/base/UEncodingList.h"
#include "platform/base/Error.h"
#include "support/UConf.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <filesystem>

// Gives the windows shared helpers for finding, building, sizing and filling controls, and for
// small tasks around them. The builders give each control a Qt parent, which frees it, and an
// object name by which MustFindComponent can find it. Grid columns are fitted either over every
// row of the model or over the rows in view, the latter repeated on scrolling and on new rows. The
// encoding helpers fill the boxes and decide whether an automatic setting is kept, and two guard
// classes undo their change at the end of a scope.
void ThrowControlNotFound(const QObject& Owner, const std::string& Name) {
    throw EKestrova("Can not find '" + Name + "' in '" + Owner.objectName().toStdString() + "'");
}

// Searches children at every depth and throws instead of returning null. The object still belongs
// to its parent.
QObject& MustFindComponent(const QObject& Owner, const std::string& Name) {
    QObject* Found = Owner.findChild<QObject*>(QString::fromStdString(Name));
    if (!Found)
        ThrowControlNotFound(Owner, Name);
    return *Found;
}

int GridCellTextWidth(const QAbstractItemView& View, const QString& Text) {
    // Measured as the view's items measure themselves, so the text is not elided.
    QStyleOptionViewItem Option;
    Option.initFrom(&View);
    Option.font = View.font();
    Option.fontMetrics = QFontMetrics(View.font());
    Option.text = Text;
    // Without this flag the style counts no text, and the width would leave it out.
    Option.features = QStyleOptionViewItem::HasDisplay;
    Option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Option.textElideMode = View.textElideMode();
    return View.style()->sizeFromContents(QStyle::CT_ItemViewItem, &Option, QSize(), &View).width();
}

// A negative hint becomes 0, so callers can use the result as the start of a maximum.
int GridHeadingWidth(const QTableView& Grid, int Column) {
    return std::max(0, Grid.horizontalHeader()->sectionSizeHint(Column));
}

// Measures every row the model holds now, so the cost grows with the rows. With a heading of 80, a
// widest cell of 420 and MaxWidth 300, a column of 100 is set to 300; if the widest cell were 90,
// it would stay at 100.
void FitGridColumns(QTableView& Grid, int MaxWidth) {
    if (!Grid.model())
        return;
    QStyleOptionViewItem Option;
    Option.initFrom(&Grid);
    Option.font = Grid.font();
    Option.fontMetrics = QFontMetrics(Grid.font());
    for (int Column = 0; Column < Grid.model()->columnCount(); ++Column) {
        if (Grid.isColumnHidden(Column))
            continue;
        int Need = GridHeadingWidth(Grid, Column);
        for (int Row = 0; Row < Grid.model()->rowCount(); ++Row) {
            const QModelIndex Index = Grid.model()->index(Row, Column);
            // The delegate is asked for each cell, so a column or row with its own delegate is
            // measured as it is drawn.
            Need =
                std::max(Need, Grid.itemDelegateForIndex(Index)->sizeHint(Option, Index).width());
        }
        if (Grid.columnWidth(Column) < Need)
            Grid.setColumnWidth(Column, std::min(Need, MaxWidth));
    }
}

void FitColumnsToRowsInView(QTableView& Grid, int MaxWidth) {
    if (!Grid.model())
        return;
    // Only the rows in view are measured, not a thousand rows around them.
    Grid.horizontalHeader()->setResizeContentsPrecision(0);
    // This can also narrow a column, unlike a fit that leaves wide enough columns alone. The limit
    // is applied afterwards because the call itself knows none.
    Grid.resizeColumnsToContents();
    for (int Column = 0; Column < Grid.model()->columnCount(); ++Column)
        if (Grid.columnWidth(Column) > MaxWidth)
            Grid.setColumnWidth(Column, MaxWidth);
}

// Call it after the model is set: insertions are watched only on the model the grid has now.
// Nothing is fitted until the first scroll or insertion.
void KeepColumnsFittedToRowsInView(QTableView& Grid, int MaxWidth) {
    // Queued: the view has laid out the rows now in view (and those just read) by then.
    const auto Fit = [&Grid, MaxWidth] { FitColumnsToRowsInView(Grid, MaxWidth); };
    // The grid is the context object, so the connection ends with it and the captured reference is
    // not used after its death.
    QObject::connect(Grid.verticalScrollBar(), &QScrollBar::valueChanged, &Grid, Fit,
                     Qt::QueuedConnection);
    if (Grid.model())
        QObject::connect(Grid.model(), &QAbstractItemModel::rowsInserted, &Grid, Fit,
                         Qt::QueuedConnection);
}

// The order matters: making the box editable creates its line edit with a completer, which could
// complete what the user types, and only then is there one to remove.
void KeepTypedText(QComboBox& Box) {
    Box.setEditable(true);
    Box.setCompleter(nullptr);
}

QComboBox* NewPageCombo(QWidget* Parent, const char* Name, const QStringList& Items,
                        bool Editable) {
    auto* Box = new QComboBox(Parent);
    Box->setObjectName(Name);
    if (Editable)
        KeepTypedText(*Box);
    Box->addItems(Items);
    // An empty list leaves nothing selected, index -1.
    Box->setCurrentIndex(Items.isEmpty() ? -1 : 0);
    return Box;
}

QLabel* NewPageLabel(QWidget* Parent, const char* Name, const char* Caption) {
    auto* Label = new QLabel(Caption, Parent);
    Label->setObjectName(Name);
    return Label;
}

QComboBox* NewEncodingCombo(QWidget* Parent) {
    QComboBox* Box = NewPageCombo(Parent, "cbbEncoding", {});
    FillEncodingCombo(*Box);
    return Box;
}

namespace {

// Runs Finish in place of the edit's own handling of Enter, but only when the user has changed the
// text.
class TFinishOnEnter : public QObject {
public:
    // The edit is the parent, so the filter is freed with it and FEdit does not outlive its
    // target.
    TFinishOnEnter(QLineEdit& Edit, std::function<void()> Finish)
        : QObject(&Edit), FEdit(Edit), FFinish(std::move(Finish)) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // isModified is set by typing and cleared by setText, so Enter on text put in by code goes
        // on to the edit and the dialog as usual.
        if (Watched != &FEdit || Event->type() != QEvent::KeyPress || !FEdit.isModified())
            return false;
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        // Key_Return is the main key, Key_Enter the one on the keypad.
        if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
            return false;
        RunGuarded(FFinish);
        // Consumes the key, so it does not also press the dialog's default button.
        return true;
    }

private:
    QLineEdit& FEdit;
    std::function<void()> FFinish;
};

} // namespace

void FinishOnEnter(QLineEdit& Edit, std::function<void()> Finish) {
    Edit.installEventFilter(new TFinishOnEnter(Edit, std::move(Finish)));
}

// The controls belong to Parent already; the row itself has no parent until the caller adds it to
// a layout. The edit takes the spare width.
QHBoxLayout* NewBrowseRow(QWidget* Parent, const char* EditName, const char* ButtonName,
                          QLineEdit*& Edit, QToolButton*& Button) {
    Edit = new QLineEdit(Parent);
    Edit->setObjectName(EditName);
    Button = new QToolButton(Parent);
    Button->setObjectName(ButtonName);
    Button->setText("...");
    auto* Row = new QHBoxLayout;
    Row->addWidget(Edit, 1);
    Row->addWidget(Button);
    return Row;
}

// The object names are fixed, so a second row under the same parent could not be told apart by
// name.
QHBoxLayout* NewSelectAllNoneRow(QWidget* Parent, QPushButton*& SelectAll,
                                 QPushButton*& SelectNone) {
    SelectAll = new QPushButton("Select All", Parent);
    SelectAll->setObjectName("btnSelectAll");
    SelectNone = new QPushButton("Select None", Parent);
    SelectNone->setObjectName("btnSelectNone");
    auto* Row = new QHBoxLayout;
    Row->addWidget(SelectAll);
    Row->addWidget(SelectNone);
    Row->addStretch(1);
    return Row;
}

void SafeSetFocus(QWidget* Control) {
    // isVisible is also false when a parent is hidden, so a control on a page not yet shown gets
    // no focus, now or later.
    if (!Control || !Control->isVisible() || !Control->isEnabled() ||
        Control->focusPolicy() == Qt::NoFocus)
        return;
    Control->setFocus();
}

// "/data/in/people.csv" stores and returns "/data/in". A bare "people.csv" has no folder: the
// result is empty and the stored folder stays as it was.
std::string RememberDataFileFolder(const std::string& FileName) {
    if (FileName.empty())
        return "";
    std::string Folder = std::filesystem::path(FileName).parent_path().string();
    // The size check keeps the root: "/people.csv" gives "/", not an empty text.
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    if (Folder.empty())
        return "";
    WriteLastOpenFolder(Folder);
    return Folder;
}

namespace {

/// The list's rows, no lower than a given height.
class TRowHeightDelegate : public QStyledItemDelegate {
public:
    TRowHeightDelegate(int MinHeight, QObject* Parent)
        : QStyledItemDelegate(Parent), FMinHeight(MinHeight) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
        Size.setHeight(std::max(Size.height(), FMinHeight));
        return Size;
    }

private:
    int FMinHeight;
};

} // namespace

void SetListRowsToBoxHeight(QComboBox& Box) {
    // The height is taken once, at this call, so a later change of the box's font is not followed.
    Box.setItemDelegate(new TRowHeightDelegate(Box.sizeHint().height(), &Box));
}

// Changes the drop-down list, not the box, so call it once the items are in. It starts from the
// list's present minimum and so does not make it narrower; the width of "ok" is the margin.
void FitControlWidthToItems(QComboBox& Box) {
    const QFontMetrics Metrics(Box.font());
    int Widest = Box.view()->minimumWidth();
    for (int Index = 0; Index < Box.count(); ++Index)
        Widest = std::max(Widest, Metrics.horizontalAdvance(Box.itemText(Index)));
    Box.view()->setMinimumWidth(Widest + Metrics.horizontalAdvance("ok"));
}

void FillEncodingCombo(QComboBox& Box) {
    Box.clear();
    // Rows follow the order of EncodingList. The length is passed along, so the name need not end
    // in a null character.
    for (const TEncodingEntry& Entry : EncodingList())
        Box.addItem(QString::fromUtf8(Entry.DisplayName.data(),
                                      static_cast<qsizetype>(Entry.DisplayName.size())));
    Box.setCurrentIndex(Box.count() > 0 ? 0 : -1);
}

void FillSourceEncodingCombo(QComboBox& Box) {
    FillEncodingCombo(Box);
    // Moves the encodings down by one: entry 0 of the list is at row 1 here.
    Box.insertItem(0, QStringLiteral("Auto Detect"));
    Box.setCurrentIndex(0);
}

bool ShowsDetectedEncoding(const std::string& Stored) {
    return Stored.empty() || IsAutoDetectEncoding(Stored);
}

std::string KeptEncodingSetting(const std::optional<std::string>& Stored, const std::string& Shown,
                                const std::string& File) {
    // No stored setting, or one naming a definite encoding, gives way to what the box shows.
    if (!Stored || !ShowsDetectedEncoding(*Stored))
        return Shown;
    // A file that cannot be read is told about by the page's check; its box is what is stored.
    try {
        // If the box still shows what detection finds, the user has not changed it and the
        // automatic setting is kept. With UTF-8 detected, a shown UTF-8 returns Stored, while any
        // other choice returns Shown.
        return DetectFileEncoding(File) == Shown ? *Stored : Shown;
    } catch (const std::exception&) {
        return Shown;
    }
}

// Qt reads a single "&" as a shortcut mark, so "R&D" becomes "R&&D" and is displayed as "R&D".
QString LiteralCaption(const std::string& Text) {
    return QString::fromStdString(Text).replace("&", "&&");
}

// The reverse of LiteralCaption. A single "&" stays, so "&Next" is returned unchanged. The copy is
// needed because replace works in place.
std::string CaptionText(const QString& Caption) {
    return QString(Caption).replace("&&", "&").toStdString();
}

// Remembers the old value, so guards can be nested: the inner one puts back true, the outer one
// false. The flag must outlive the guard.
TUpdating::TUpdating(bool& Flag) : FFlag(Flag), FOld(Flag) {
    FFlag = true;
}

TUpdating::~TUpdating() {
    FFlag = FOld;
}

// Qt keeps override cursors on a stack, so each guard must be matched by one restore; the
// destructor does this even when an exception leaves the scope.
TBusyCursor::TBusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
    QApplication::restoreOverrideCursor();
}
