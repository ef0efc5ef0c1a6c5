// The "Select Convert Type" dialogs of new tasks.
#include "ui/dialogs/USelectSourceFileTypeDlg.h"

#include "ui/base/UGuardedSlots.h"

#include "platform/base/Error.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

/// A radio group: a titled box with the items in Columns columns, the first chosen. Each button is
/// named after the group and its index ("rgSourceFormat_0").
static QGroupBox* MakeRadioGroup(QWidget* Parent, const char* Name, const char* Title,
                                 std::initializer_list<const char*> Items, int Columns,
                                 QButtonGroup*& Group) {
    // The box belongs to Parent and owns the buttons and the group. Group is an output: the
    // caller's pointer is set here and is valid only as long as the box lives. Items must not be
    // empty, because button 0 is ticked at the end.
    auto* Box = new QGroupBox(Title, Parent);
    Box->setObjectName(Name);
    auto* Layout = new QGridLayout(Box);
    Group = new QButtonGroup(Box);
    int Index = 0;
    for (const char* Item : Items) {
        auto* Button = new QRadioButton(Item, Box);
        Button->setObjectName(QString(Name) + "_" + QString::number(Index));
        // The id is the item's position, which is what button(0) looks up here and in HideFrom.
        Group->addButton(Button, Index);
        // Fills row by row: with 2 columns, index 3 lands in row 1, column 1. With 7 items in 7
        // columns all are in row 0.
        Layout->addWidget(Button, Index / Columns, Index % Columns);
        ++Index;
    }
    // A button group is exclusive by default, so from here on one button stays ticked and a click
    // only moves the tick.
    Group->button(0)->setChecked(true);
    return Box;
}

/// A titled frame for the choices of one side, laid out top to bottom.
static QGroupBox* MakeTypeFrame(QWidget* Parent, const char* Name, const char* Title) {
    auto* Box = new QGroupBox(Title, Parent);
    Box->setObjectName(Name);
    // A layout made with a widget as parent installs itself on it; the dialogs reach it through
    // layout().
    new QVBoxLayout(Box);
    return Box;
}

// Leaves the click unconnected: each dialog connects it to its own btnNextClick.
static QPushButton* MakeOkButton(QDialog* Dialog) {
    auto* Button = new QPushButton("OK", Dialog);
    Button->setObjectName("btnNext");
    Button->setDefault(true);
    return Button;
}

/// OK and Cancel at the right; Cancel closes without a choice, as Escape does.
static void AddButtons(QDialog* Dialog, QVBoxLayout* Layout, QPushButton* Next) {
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(Next);
    auto* Cancel = new QPushButton("Cancel", Dialog);
    Cancel->setObjectName("btnCancel");
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    // Reject does not touch Accepted, which only the dialogs' btnNextClick sets.
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

// The button's label is the value itself, so changing a label also changes what the callers look
// up.
static std::string CheckedText(const QButtonGroup* Group) {
    const QAbstractButton* Button = Group->checkedButton();
    return Button ? Button->text().toStdString() : "";
}

// Maps a button's label to the kind name used by the program, such as "TXT" to "Txt". The
// comparison is exact, so "txt" gives an empty text, which GetSourceType turns into an exception.
// SQL and Html are known here although the source dialog has no buttons for them.
std::string SourceFormatKind(const std::string& Text) {
    static const std::pair<const char*, const char*> Kinds[] = {
        {"TXT", "Txt"}, {"CSV", "Csv"},   {"TSV", "Tsv"}, {"Excel", "Excel"}, {"SQL", "Sql"},
        {"XML", "Xml"}, {"JSON", "Json"}, {"RDF", "Rdf"}, {"Html", "Html"}};
    for (const auto& [Item, Kind] : Kinds)
        if (Text == Item)
            return Kind;
    return "";
}

// The same mapping for targets, with a table of its own: "RDF" is not in it and gives an empty
// text.
std::string DestFormatKind(const std::string& Text) {
    static const std::pair<const char*, const char*> Kinds[] = {
        {"TXT", "Txt"}, {"CSV", "Csv"}, {"TSV", "Tsv"},   {"Excel", "Excel"},
        {"SQL", "Sql"}, {"XML", "Xml"}, {"JSON", "Json"}, {"Html", "Html"}};
    for (const auto& [Item, Kind] : Kinds)
        if (Text == Item)
            return Kind;
    return "";
}

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("SelectSourceFileTypeDlg");
    setWindowTitle("Select Convert Type");
    setMinimumSize(545, 209);
    auto* Layout = new QVBoxLayout(this);
    // The caption frames the choices it names, rather than standing alone above them.
    auto* Type = MakeTypeFrame(this, "gbSourceType", "Source Type");
    // Sets FromGroup through the reference parameter; GetSourceStoreType reads it later.
    rgSourceFrom = MakeRadioGroup(Type, "rgSourceFrom", "From", {"File", "Url"}, 2, FromGroup);
    Type->layout()->addWidget(rgSourceFrom);
    // Each label must also be a key in SourceFormatKind, or choosing it makes GetSourceType throw.
    rgSourceFormat =
        MakeRadioGroup(Type, "rgSourceFormat", "Format",
                       {"TXT", "CSV", "TSV", "Excel", "XML", "JSON", "RDF"}, 7, FormatGroup);
    Type->layout()->addWidget(rgSourceFormat);
    Layout->addWidget(Type);
    QPushButton* Next = MakeOkButton(this);
    AddButtons(this, Layout, Next);
    connect(Next, &QPushButton::clicked, this, Guarded([this] { btnNextClick(); }));
}

// False for an empty kind, so a label without a mapping is hidden by HideFrom too; "Csv" gives
// true.
bool IsFolderSourceKind(const std::string& Kind) {
    // A folder of RDF files has no set page and no reader of its own: it is not offered.
    return !Kind.empty() && Kind != "Rdf";
}

// Prepares the dialog for a folder task; of the formats built above only RDF gets hidden. The
// check at the end uses isHidden, the button's own flag, because isVisible would be false for
// every button while the dialog is not on screen. The fallback, button 0, is TXT, which a folder
// task does offer.
void TSelectSourceFileTypeDlg::HideFrom() {
    // Hiding the group does not change its choice: GetSourceStoreType still returns the ticked
    // text.
    rgSourceFrom->hide();
    for (QAbstractButton* Button : FormatGroup->buttons())
        Button->setHidden(!IsFolderSourceKind(SourceFormatKind(Button->text().toStdString())));
    // The last choice may be one a folder task does not offer.
    if (FormatGroup->checkedButton() && FormatGroup->checkedButton()->isHidden())
        FormatGroup->button(0)->setChecked(true);
}

// Undoes the hiding only. If HideFrom moved the choice from RDF to TXT, it stays on TXT.
void TSelectSourceFileTypeDlg::ShowFrom() {
    rgSourceFrom->show();
    for (QAbstractButton* Button : FormatGroup->buttons())
        Button->show();
}

std::string TSelectSourceFileTypeDlg::GetSourceType() const {
    const std::string Text = CheckedText(FormatGroup);
    const std::string Kind = SourceFormatKind(Text);
    // The label goes into the message because Kind is empty at this point.
    if (Kind.empty())
        throw EKestrova("Wrong Import File Type: " + Text);
    return Kind;
}

// Returns the label unchanged, "File" or "Url"; unlike the format it passes through no mapping.
std::string TSelectSourceFileTypeDlg::GetSourceStoreType() const {
    return CheckedText(FromGroup);
}

// Accepted is set before the dialog closes, so whoever runs once it has closed can tell OK from
// Cancel or Escape.
void TSelectSourceFileTypeDlg::btnNextClick() {
    Accepted = true;
    accept();
}

// Built like the source dialog but with one group, and with no hiding of formats.
TSelectDestFileTypeDlg::TSelectDestFileTypeDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("SelectDestFileTypeDlg");
    setWindowTitle("Select Convert Type");
    setMinimumSize(527, 162);
    auto* Layout = new QVBoxLayout(this);
    auto* Type = MakeTypeFrame(this, "gbTargetType", "Target Type");
    // The first item starts ticked, so the target is SQL unless the user picks another. Each label
    // needs an entry in DestFormatKind.
    rgTargetFormat = MakeRadioGroup(Type, "rgTargetFormat", "Format",
                                    {"SQL", "TXT", "CSV", "TSV", "Excel", "XML", "JSON", "Html"}, 8,
                                    FormatGroup);
    Type->layout()->addWidget(rgTargetFormat);
    Layout->addWidget(Type);
    QPushButton* Next = MakeOkButton(this);
    AddButtons(this, Layout, Next);
    connect(Next, &QPushButton::clicked, this, Guarded([this] { btnNextClick(); }));
}

// Throws instead of returning an empty kind, so a caller that gets a value has one from
// DestFormatKind's table.
std::string TSelectDestFileTypeDlg::GetDestType() const {
    const std::string Text = CheckedText(FormatGroup);
    const std::string Kind = DestFormatKind(Text);
    if (Kind.empty())
        throw EKestrova("Wrong Export File Type: " + Text);
    return Kind;
}

// Sets the flag before closing, as in the source dialog.
void TSelectDestFileTypeDlg::btnNextClick() {
    Accepted = true;
    accept();
}
