// The wizard page of a JSON source, and the frame it shares with the XML page.
#include "ui/pages/source/UOpenJsonDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/base/UPromptService.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UJsonSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/base/UEncodingList.h"
#include "files/base/UFileLineCountCache.h"
#include "files/json/UJsonFormatDetector.h"
#include "files/json/UJsonReader.h"
#include "files/base/UTxtFileUtils.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/UConf.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <charconv>

namespace {

/// Closes the reader when the preview is done, also when it failed.
struct TCloseReader {
    // Refers to a reader owned elsewhere, which must outlive this guard.
    TDataReader& Reader;
    ~TCloseReader() { Reader.Close(); }
};

/// A list that widens to its widest entry when it drops down.
class TWideningComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override {
        // The width is set before the base class opens the list, so the popup appears at its new
        // size.
        TWizardDlg::ComboBoxDropDown(*this);
        QComboBox::showPopup();
    }
};

// Item data slot marking a tree node whose children have been read. A node without the mark reads
// as false, so a new node counts as not yet listed.
constexpr int ListedRole = Qt::UserRole + 1;
// Shared by the list entry and the test in RecordOnEnabled; the same text is also stored as the
// task's array mode, so changing it affects stored tasks.
const char* const FlatArrayItems = "Flat Array Items";

QString Text(const std::string& Value) {
    return QString::fromStdString(Value);
}

std::string Text(const QString& Value) {
    return Value.toStdString();
}

} // namespace

// --- The shared frame ---

TDocumentSourceDlg::TDocumentSourceDlg(const std::string& FormName, const std::string& FileCaption,
                                       std::string Filter, QWidget* Parent)
    : TWizardDlg(FormName, Parent), FFilter(std::move(Filter)), FFileCaption(FileCaption) {
    resize(720, 540);
    FLastFolder = ReadLastOpenFolder();
    auto* Work = WorkLayout();
    auto* Top = new QGridLayout;
    Work->addLayout(Top);
    lblDataFile = NewLabel("lblDataFile");
    lblDataFile->setText(Text(FileCaption));
    auto* FileRow = NewBrowseRow(pnlWork, "edtDataFile", "btnDataFile", edtDataFile, btnDataFile);
    Top->addWidget(lblDataFile, 0, 0);
    Top->addLayout(FileRow, 0, 1, 1, 3);

    // Kept as a member because the derived page adds its own controls to it: the JSON page fills
    // columns 2 and 3 of row 0 and the whole of row 2.
    FSettings = new QGridLayout;
    Work->addLayout(FSettings);
    cbbShowAs = new QComboBox(pnlWork);
    cbbShowAs->setObjectName("cbbShowAs");
    // cbbShowAsChange compares with the text "Struct", so the entry and that test must change
    // together.
    cbbShowAs->addItems({"Struct", "File"});
    auto* Label3 = NewLabel("Label3");
    Label3->setText("Show As");
    FSettings->addWidget(Label3, 0, 0);
    FSettings->addWidget(cbbShowAs, 0, 1);

    tvNodes = new QTreeWidget(pnlWork);
    tvNodes->setObjectName("tvNodes");
    tvNodes->setHeaderHidden(true);
    tvNodes->setColumnCount(1);
    tvNodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvNodes->setRootIsDecorated(true);
    edtFileContent = new QPlainTextEdit(pnlWork);
    edtFileContent->setObjectName("edtFileContent");
    edtFileContent->setReadOnly(true);
    edtFileContent->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Hidden to match the first entry, "Struct"; cbbShowAsChange shows one of the two views at a
    // time.
    edtFileContent->hide();
    Work->addWidget(tvNodes, 2);
    Work->addWidget(edtFileContent, 2);

    auto* Counts = new QGridLayout;
    Work->addLayout(Counts);
    auto* Label1 = NewLabel("Label1");
    Label1->setText("Value Node:");
    lblValueNode = NewLabel("lblValueNode");
    lblValueNode->setText("node");
    auto* Label2 = NewLabel("Label2");
    Label2->setText("Records:");
    lblRows = NewLabel("lblRows");
    lblRows->setText("rows");
    Counts->addWidget(Label1, 0, 0);
    Counts->addWidget(lblValueNode, 0, 1);
    Counts->addWidget(Label2, 0, 2);
    Counts->addWidget(lblRows, 0, 3);
    lblSublevel = NewLabel("lblSublevel");
    lblSublevel->setText("To Sublevel");
    cbbSubLevel = new QComboBox(pnlWork);
    cbbSubLevel->setObjectName("cbbSubLevel");
    // The entry's text is the level itself: it is read back with toInt, and SetSubLevel looks a
    // stored level up by its text.
    for (int Level = 1; Level <= 10; ++Level)
        cbbSubLevel->addItem(QString::number(Level));
    auto* Label4 = NewLabel("Label4");
    Label4->setText("Record On");
    cbbRecordOn = new TWideningComboBox(pnlWork);
    cbbRecordOn->setObjectName("cbbRecordOn");
    cbbRecordOn->setMinimumContentsLength(16);
    FSettings->addWidget(lblSublevel, 1, 0);
    FSettings->addWidget(cbbSubLevel, 1, 1);
    FSettings->addWidget(Label4, 1, 2);
    FSettings->addWidget(cbbRecordOn, 1, 3);

    grdData = NewPreviewGrid(pnlWork, "grdData", 16);
    Work->addWidget(grdData, 2);

    // Only the user's own edits and choices run the handlers; the page's own changes run them
    // explicitly where the steps ask for it.
    auto FinishFile = [this] {
        // The modified flag is set by typing and not by setText. It is cleared before the handler
        // runs, so a second signal for the same edit, such as the field losing focus to a message
        // box, does not load the file twice.
        if (edtDataFile->isModified()) {
            edtDataFile->setModified(false);
            edtDataFileChange();
        }
    };
    connect(edtDataFile, &QLineEdit::editingFinished, this, Guarded(FinishFile));
    FinishOnEnter(*edtDataFile, FinishFile);
    connect(btnDataFile, &QToolButton::clicked, this, Guarded([this] { btnDataFileClick(); }));
    connect(cbbShowAs, &QComboBox::activated, this, Guarded([this] { cbbShowAsChange(); }));
    // Unlike the combo boxes' activated signal, this one also comes when code changes the current
    // item, hence the test of FUpdating.
    connect(tvNodes, &QTreeWidget::currentItemChanged, this, Guarded([this] {
                if (!FUpdating)
                    tvNodesChange();
            }));
    // setExpanded emits this signal too; OpenNode raises FUpdating around it so that opening a
    // node from code does not also select it.
    connect(tvNodes, &QTreeWidget::itemExpanded, this, Guarded([this](QTreeWidgetItem* Node) {
                if (!FUpdating)
                    tvNodesExpanding(Node);
            }));
    connect(cbbSubLevel, &QComboBox::activated, this, Guarded([this] { cbbSubLevelChange(); }));
    connect(cbbRecordOn, &QComboBox::activated, this, Guarded([this] { cbbRecordOnChange(); }));
}

std::string TDocumentSourceDlg::FileName() const {
    return Text(edtDataFile->text());
}

// A name of blanks alone counts as none, while FileName returns the text untrimmed.
bool TDocumentSourceDlg::HasFileName() const {
    return !edtDataFile->text().trimmed().isEmpty();
}

void TDocumentSourceDlg::btnDataFileClick() {
    TFileQuestion Question;
    Question.Caption = FFileCaption;
    Question.Filter = FFilter;
    Question.InitialFolder = FLastFolder;
    if (AskDataFile(*edtDataFile, Question, FUpdating))
        edtDataFileChange();
}

// Loading a JSON file fills both views, so switching changes what is visible and reads nothing
// again.
void TDocumentSourceDlg::cbbShowAsChange() {
    const bool Struct = cbbShowAs->currentText() == "Struct";
    tvNodes->setVisible(Struct);
    edtFileContent->setVisible(!Struct);
}

void TDocumentSourceDlg::ShowFileContent(const std::string& Encoding) {
    const std::string File = FileName();
    const int64_t Lines = TFileLineCountCache::GetCachedLineCount(File).Count;
    edtFileContent->setPlainText(Text(GetFilePreviewText(File, Encoding, Lines)));
    edtFileContent->moveCursor(QTextCursor::Start);
}

void TDocumentSourceDlg::ClearGrid() {
    grdData->clear();
    // clear empties the cells and headers but keeps the table's size, so the size is set back to a
    // small blank grid.
    grdData->setRowCount(2);
    grdData->setColumnCount(2);
}

bool TDocumentSourceDlg::IsListed(const QTreeWidgetItem& Node) {
    return Node.data(0, ListedRole).toBool();
}

void TDocumentSourceDlg::SetListed(QTreeWidgetItem& Node, bool HasChildren) {
    Node.setData(0, ListedRole, true);
    // Removes the expand arrow from a node now known to have no children.
    if (!HasChildren)
        Node.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

QTreeWidgetItem* TDocumentSourceDlg::NewRootNode(const std::string& NodeText) {
    // Clearing the tree can change the current item, and the handlers must not act on a tree being
    // replaced. The flag is restored on return, so the caller's own SelectNode does run them.
    QScopedValueRollback<bool> Guard(FUpdating, true);
    // The count shown was of a node of the tree before.
    tvNodes->clear();
    lblRows->clear();
    auto* Root = new QTreeWidgetItem(tvNodes, QStringList{Text(NodeText)});
    Root->setToolTip(0, Text(NodeText));
    // The arrow is forced on although the node has no children yet: expanding it is what makes
    // ExpandNode read them.
    Root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return Root;
}

QTreeWidgetItem* TDocumentSourceDlg::AddNode(QTreeWidgetItem& Parent, const std::string& NodeText,
                                             bool MayHaveChildren) {
    auto* Node = new QTreeWidgetItem(&Parent, QStringList{Text(NodeText)});
    Node->setToolTip(0, Text(NodeText));
    if (MayHaveChildren)
        Node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    else
        SetListed(*Node, false);
    return Node;
}

// Lists the children first and then expands under FUpdating, so the node opens without becoming
// the data item.
void TDocumentSourceDlg::OpenNode(QTreeWidgetItem& Node) {
    ExpandNode(Node);
    QScopedValueRollback<bool> Guard(FUpdating, true);
    Node.setExpanded(true);
}

// Makes the node the data item: unless FUpdating is set, the change of current item runs
// tvNodesChange, which sets FPath and previews. Selecting the current node again does nothing.
void TDocumentSourceDlg::SelectNode(QTreeWidgetItem* Node) {
    if (tvNodes->currentItem() == Node)
        return;
    tvNodes->setCurrentItem(Node);
}

// Highlights the node without running tvNodesChange, so FPath and the preview stay as they are.
void TDocumentSourceDlg::MarkSelected(QTreeWidgetItem* Node) {
    QScopedValueRollback<bool> Guard(FUpdating, true);
    tvNodes->setCurrentItem(Node);
}

void TDocumentSourceDlg::tvNodesExpanding(QTreeWidgetItem* Node) {
    if (!Node)
        return;
    ExpandNode(*Node);
    // Expanding a node also chooses it as the data item.
    SelectNode(Node);
}

void TDocumentSourceDlg::tvNodesChange() {
    QTreeWidgetItem* Node = tvNodes->currentItem();
    if (!Node)
        return;
    // The path comes first, because both previews that follow open the reader on FPath.
    FPath = NodePath(*Node);
    RefreshRecordOn();
    // RefreshRecordOn previewed without a record node to learn the candidates; this second preview
    // uses the entry it then selected.
    ShowPreview();
}

void TDocumentSourceDlg::cbbSubLevelChange() {
    if (!HasFileName())
        return;
    RefreshRecordOn();
    ShowPreview();
}

void TDocumentSourceDlg::cbbRecordOnChange() {
    if (!HasFileName() || FRecordOnSuspended)
        return;
    ShowPreview();
}

// Rebuilds the Record On list for the current node and options, keeping the user's entry if the
// new list still has it.
void TDocumentSourceDlg::RefreshRecordOn() {
    const std::string Remembered = Text(cbbRecordOn->currentText());
    {
        // The box still holds entries of the earlier node. While this flag is set, ShowPreview
        // passes an empty record node instead, so a name the new node lacks cannot get into the
        // reader.
        QScopedValueRollback<bool> Suspend(FRecordOnSuspended, true);
        ShowPreview();
        cbbRecordOn->clear();
        for (const std::string& Entry : RecordOnEntries())
            cbbRecordOn->addItem(Text(Entry));
        const bool Enabled = RecordOnEnabled();
        cbbRecordOn->setEnabled(Enabled);
        if (cbbRecordOn->count() > 0) {
            const int Found = cbbRecordOn->findText(Text(Remembered));
            // With a remembered "id" at position 2 of the new list, 2 is selected; if it is gone,
            // or the box is disabled, the first entry is.
            cbbRecordOn->setCurrentIndex(Enabled && Found >= 0 ? Found : 0);
        }
    }
}

void TDocumentSourceDlg::ShowPreview() {
    // What an earlier file or item showed goes first: a preview that fails shows no count or
    // rows of another.
    lblRows->clear();
    if (!HasFileName() || !FileExists(FileName()))
        return;
    const auto Busy = BusyCursor();
    ClearGrid();
    TDataReader& Reader =
        OpenPreviewReader(FRecordOnSuspended ? std::string() : Text(cbbRecordOn->currentText()));
    // Closes the reader when the function ends, after the count and the rows have been taken from
    // it.
    TCloseReader Closer{Reader};
    lblValueNode->setText(Text(ValueNodeText()));
    // A large file's count comes from the part read so far: said so, as the reader tells it.
    std::string Rows = std::to_string(Reader.GetRecordCount()) + " Rows";
    if (Reader.IsRecordCountEstimated())
        Rows += " (estimated)";
    lblRows->setText(Text(Rows));
    FillGridFromReader(*grdData, Reader, 10);
}

// Returns whether the value was in the list. If not, the selection stays and the user is told; an
// empty value is reported when WhenEmpty is set. Selecting here emits no activated signal, so the
// caller has to refresh the preview itself.
bool TDocumentSourceDlg::SelectEntry(QComboBox& Box, const std::string& Value,
                                     const std::string& Message, bool WhenEmpty) {
    const int Found = Box.findText(Text(Value));
    if (Found >= 0) {
        Box.setCurrentIndex(Found);
        return true;
    }
    if (WhenEmpty || !Value.empty())
        GetPrompt().ShowMessage(Message + "\"" + Value + "\".");
    return false;
}

void TDocumentSourceDlg::SetSubLevel(int Level) {
    // The box offers 1 to 10, so a stored level of 12 brings up the message and leaves the level
    // shown.
    SelectEntry(*cbbSubLevel, std::to_string(Level), "Can not set SubLevel to ", true);
}

void TDocumentSourceDlg::SetRecordOn(const std::string& Value) {
    // An empty stored value means no choice was made and passes without a message.
    SelectEntry(*cbbRecordOn, Value, "Can not set Record On ", false);
}

TSourceOptions& TDocumentSourceDlg::SourceOptions() const {
    return Session->GetSourceSetOptions().GetSourceOptions();
}

void TDocumentSourceDlg::LockFileUnlessFirst() {
    edtDataFile->setReadOnly(!IsFirst);
    btnDataFile->setEnabled(IsFirst);
}

// True tells the caller to put the stored settings over those the file load has just reset. It is
// false for a new task or a missing file, where the load's own defaults stand.
bool TDocumentSourceDlg::ShowStoredFile(const std::string& DataFile) {
    if (DataFile.empty())
        return false;
    edtDataFile->setText(Text(DataFile));
    // setText emits no editingFinished, so the load is started by hand.
    edtDataFileChange();
    return FromSession && FileExists(DataFile);
}

bool TDocumentSourceDlg::CheckInput() {
    // A locked field holds a file that cannot be changed on this page, so it is not tested here.
    if (edtDataFile->isReadOnly())
        return true;
    const std::string File = FileName();
    if (File.empty()) {
        GetPrompt().ShowMessage("Please select data file.");
        SafeSetFocus(edtDataFile);
        return false;
    }
    if (!FileExists(File)) {
        GetPrompt().ShowMessage(MissingDataFileMessage(File, "File: "));
        return false;
    }
    return true;
}

// --- The JSON page ---

TOpenJsonDlg::TOpenJsonDlg(QWidget* Parent)
    : TDocumentSourceDlg("OpenJsonDlg", "Open a JSON file",
                         "JSON files (*.json)|*.json|JSON Lines files (*.jsonl)|*.jsonl|Data files "
                         "(*.dat)|*.dat|All files (*.*)|*.*",
                         Parent),
      FDetector(std::make_unique<TJsonFormatDetector>()) {
    cbbEncoding = new QComboBox(pnlWork);
    cbbEncoding->setObjectName("cbbEncoding");
    FillSourceEncodingCombo(*cbbEncoding);
    auto* Label6 = NewLabel("Label6");
    Label6->setText("Encoding");
    FSettings->addWidget(Label6, 0, 2);
    FSettings->addWidget(cbbEncoding, 0, 3);
    cbbArrayDataMode = new QComboBox(pnlWork);
    cbbArrayDataMode->setObjectName("cbbArrayDataMode");
    cbbArrayDataMode->addItems({"Use First Item", FlatArrayItems});
    auto* lblArrayData = NewLabel("lblArrayData");
    lblArrayData->setText("Array Data");
    cbbArrayObjectValue = new QComboBox(pnlWork);
    cbbArrayObjectValue->setObjectName("cbbArrayObjectValue");
    cbbArrayObjectValue->addItems({"Whole JSON String", "[ARRAY]/{OBJECT}"});
    cbbArrayObjectValue->setCurrentIndex(1);
    auto* Label5 = NewLabel("Label5");
    Label5->setText("Array/Object Value");
    FSettings->addWidget(lblArrayData, 2, 0);
    FSettings->addWidget(cbbArrayDataMode, 2, 1);
    FSettings->addWidget(Label5, 2, 2);
    FSettings->addWidget(cbbArrayObjectValue, 2, 3);
    connect(cbbEncoding, &QComboBox::activated, this, Guarded([this] { cbbEncodingChange(); }));
    connect(cbbArrayDataMode, &QComboBox::activated, this,
            Guarded([this] { cbbArrayDataModeChange(); }));
    connect(cbbArrayObjectValue, &QComboBox::activated, this,
            Guarded([this] { cbbArrayObjectValueChange(); }));
}

TOpenJsonDlg::~TOpenJsonDlg() = default;

// Builds the reader's path from the root down: "|" leads to a named child, "^" to a position. The
// first element under "orders" in an object becomes "{}|orders^0", and the field "id" of a
// top-level list's first element "[]^0|id".
std::string TOpenJsonDlg::NodePath(const QTreeWidgetItem& Node) const {
    const QTreeWidgetItem* Parent = Node.parent();
    const std::string Own = Text(Node.text(0));
    if (!Parent)
        return Own;
    // An element of an array is named by its position, as the reader reads it.
    if (Own == "{}" || Own == "...")
        return NodePath(*Parent) + "^" +
               std::to_string(Parent->indexOfChild(const_cast<QTreeWidgetItem*>(&Node)));
    return NodePath(*Parent) + "|" + Own;
}

void TOpenJsonDlg::LoadPage() {
    TakeSource(FOptions, FReader, "JSON");
    // This loads the file, which builds the tree and resets the option boxes, so the stored
    // settings have to be applied afterwards.
    if (!ShowStoredFile(FOptions->GetFileName()))
        return;
    // Without an encoding (Auto Detect, the key's default) the box keeps the encoding the file's
    // bytes tell, which the run reads it in.
    FStoredEncoding = FOptions->EncodingName;
    const int Encoding = cbbEncoding->findText(Text(EncodingNameToKey(*FStoredEncoding)));
    if (Encoding >= 0 && !ShowsDetectedEncoding(*FStoredEncoding))
        cbbEncoding->setCurrentIndex(Encoding);
    SetDataItem(FOptions->DataItem);
    SetSubLevel(FOptions->Sublevel);
    SelectEntry(*cbbArrayDataMode, FOptions->ArrayDataMode, "Can not set Array Data ", false);
    SelectEntry(*cbbArrayObjectValue, FOptions->ArrayObjectValueMode,
                "Can not set Array/Object Value ", false);
    // The candidates depend on the data item, sublevel and array mode set above, so the list is
    // rebuilt before the stored record node is looked up in it.
    RefreshRecordOn();
    SetRecordOn(FOptions->RecordOn);
    // SetRecordOn starts no preview of its own, so the grid is brought up to date here.
    ShowPreview();
}

void TOpenJsonDlg::edtDataFileChange() {
    if (!HasFileName())
        return;
    const std::string File = FileName();
    if (!DataFileIsThere(File, "Json File: "))
        return;
    // The encoding is settled before LoadStructure, which reads the file with whatever the box
    // shows. A detected encoding that is not in the list leaves the box as it was.
    const int Detected = cbbEncoding->findText(Text(DetectFileEncoding(File)));
    if (Detected >= 0)
        cbbEncoding->setCurrentIndex(Detected);
    LoadStructure();
    FLastFolder = RememberDataFileFolder(File);
}

void TOpenJsonDlg::cbbEncodingChange() {
    if (HasFileName() && FileExists(FileName()))
        LoadStructure();
}

// Starts over for a file or encoding: resets the options, fills the text view and builds a new
// tree. The resets come first because selecting the root previews with them.
void TOpenJsonDlg::LoadStructure() {
    const auto Busy = BusyCursor();
    cbbRecordOn->setCurrentIndex(cbbRecordOn->count() > 0 ? 0 : -1);
    cbbArrayDataMode->setCurrentIndex(0);
    cbbSubLevel->setCurrentIndex(0);
    cbbArrayObjectValue->setCurrentIndex(0);
    ClearGrid();
    const std::string File = FileName();
    const std::string Encoding = Text(cbbEncoding->currentText());
    ShowFileContent(Encoding);
    // One positive test is enough for a list: an array, or a file found to be one-line or
    // multiple-line. The marker chosen here is the root's text and so the first part of every path
    // below it.
    const bool ItemList = FileExists(File) && (TJsonFormatDetector::IsArray(File, Encoding) ||
                                               FDetector->IsOneLine(File, Encoding) ||
                                               FDetector->IsMultipleLine(File, Encoding));
    QTreeWidgetItem* Root = NewRootNode(ItemList ? "[]" : "{}");
    // The new tree has no current item, so this runs tvNodesChange and makes the root the data
    // item.
    SelectNode(Root);
    AutoExpand();
}

void TOpenJsonDlg::AutoExpand() {
    QTreeWidgetItem* Root = tvNodes->topLevelItem(0);
    if (!Root)
        return;
    tvNodesExpanding(Root);
    OpenNode(*Root);
    // For a list, its first element is opened to show the fields, and the selection ends on the
    // root, so the whole list stays the data item.
    if (Root->text(0) == "[]" && Root->childCount() > 0 && Root->child(0)->text(0) == "{}") {
        QTreeWidgetItem* First = Root->child(0);
        OpenNode(*First);
        SelectNode(First);
        SelectNode(Root);
    } else if (Root->text(0) == "{}" && Root->childCount() == 1) {
        // A root with a single key usually just wraps the data: for {"orders": [...]} the item
        // becomes "{}|orders". With two or more keys the root stays selected.
        SelectNode(Root->child(0));
    }
}

// Listing nodes, probing elements and previewing share this one reader with different paths, so it
// is closed and set up again for each use.
void TOpenJsonDlg::SetupReader(const std::string& Path) {
    FReader->Close();
    FReader->SetFileName(FileName());
    FReader->SetEncodingName(Text(cbbEncoding->currentText()));
    FReader->SetDataItemPath(Path);
}

void TOpenJsonDlg::ExpandNode(QTreeWidgetItem& Node) {
    // A node is read once; the mark also covers nodes that turned out to have no children.
    if (IsListed(Node) || Node.childCount() > 0 || !FReader)
        return;
    SetupReader(NodePath(Node));
    TCloseReader Closer{*FReader};
    {
        const auto Busy = BusyCursor();
        // If this throws, the node has not been marked as listed, so expanding it again retries
        // the read.
        FReader->Refresh();
    }
    const std::vector<std::string>& Entries = FReader->ChildEntries();
    SetListed(Node, !Entries.empty());
    int Added = 0;
    for (const std::string& Entry : Entries) {
        // Limits array elements, not keys: twelve "{}" entries give ten nodes and one "...", while
        // an object's named keys are all added. The "..." node sits at index 10, so NodePath
        // addresses the eleventh element with it.
        if (Added >= 10 && Entry == "{}") {
            AddNode(Node, "...", false);
            break;
        }
        AddNode(Node, Entry, true);
        ++Added;
    }
}

// Opens the reader with the page's settings, all of them made before Open; the caller closes it.
// The record node is a parameter so that RefreshRecordOn's preview can go without one.
TDataReader& TOpenJsonDlg::OpenPreviewReader(const std::string& RecordOn) {
    SetupReader(FPath);
    FReader->SetSublevel(cbbSubLevel->currentText().toInt());
    FReader->SetArrayDataMode(Text(cbbArrayDataMode->currentText()));
    FReader->SetArrayObjectValueMode(Text(cbbArrayObjectValue->currentText()));
    FReader->SetRecordOn(RecordOn);
    FReader->Open();
    return *FReader;
}

std::string TOpenJsonDlg::ValueNodeText() const {
    return FReader ? FReader->GetItemName() : std::string();
}

std::vector<std::string> TOpenJsonDlg::RecordOnEntries() const {
    return FReader ? FReader->RecordOnCandidates() : std::vector<std::string>();
}

// Flat array items allow no choice of record node; RefreshRecordOn then disables the box and shows
// its first entry.
bool TOpenJsonDlg::RecordOnEnabled() const {
    return cbbArrayDataMode->currentText() != FlatArrayItems;
}

void TOpenJsonDlg::cbbArrayDataModeChange() {
    // The array mode decides whether Record On is enabled, so its list is rebuilt as for a new
    // sublevel, not just the preview.
    TDocumentSourceDlg::cbbSubLevelChange();
}

void TOpenJsonDlg::cbbArrayObjectValueChange() {
    ShowPreview();
}

void TOpenJsonDlg::cbbRecordOnChange() {
    // Set before the base handler, which may return early, so the tip follows the entry even when
    // no preview is made.
    cbbRecordOn->setToolTip(cbbRecordOn->currentText());
    TDocumentSourceDlg::cbbRecordOnChange();
}

void TOpenJsonDlg::SetDataItem(const std::string& Path) {
    FPath = Path;
    SelectDataItemPath();
}

// Finds the child at a position, adding nodes if the document has more elements than the tree
// shows. The node must have been opened first; null means that the user was told the position does
// not exist.
QTreeWidgetItem* TOpenJsonDlg::ElementNode(QTreeWidgetItem& Node, const std::string& Name,
                                           int Index) {
    if (Index >= 0 && Index < Node.childCount())
        return Node.child(Index);
    // The tree lists the first element of an array only; a stored position further on is shown
    // when the document has that element.
    const bool Elements = Node.childCount() > 0 && Node.child(0)->text(0) == "{}";
    if (Elements && Index >= 0) {
        const std::string Path = NodePath(Node) + "^" + std::to_string(Index);
        bool Exists = false;
        // The document is probed by reading the element's path: an exception counts as a missing
        // element, not as a failure of the page.
        try {
            SetupReader(Path);
            FReader->Refresh();
            Exists = true;
        } catch (const std::exception&) {
            // no such element: said below
        }
        FReader->Close();
        if (Exists) {
            // The gap is filled because NodePath derives the position from the child index: with
            // one child and index 4, four nodes are added and the last is returned.
            while (Node.childCount() <= Index)
                AddNode(Node, "{}", true);
            return Node.child(Index);
        }
    }
    GetPrompt().ShowMessage("Node \"" + Name + "\" child count is " +
                            std::to_string(Node.childCount()) + ", index is " +
                            std::to_string(Index));
    return nullptr;
}

// Walks the tree along FPath, opening nodes on the way. For "{}|orders^2|lines" the root marker is
// skipped, "orders" is found by name, its element 2 is taken, and "lines" is sought below that
// element.
void TOpenJsonDlg::SelectDataItemPath() {
    QTreeWidgetItem* Current = tvNodes->topLevelItem(0);
    if (!Current)
        return;
    OpenNode(*Current);
    QTreeWidgetItem* Root = Current;
    bool Reached = true;
    const QStringList Parts = Text(FPath).split('|');
    for (qsizetype PartIndex = 0; PartIndex < Parts.size(); ++PartIndex) {
        const std::string Part = Text(Parts[PartIndex]);
        if (Part == "{}" || Part == "[]")
            continue;
        std::string Name = Part;
        // A negative index means that the part names no position.
        int Index = -1;
        const size_t Caret = Part.find('^');
        if (Caret != std::string::npos) {
            Name = Part.substr(0, Caret);
            const std::string Number = Part.substr(Caret + 1);
            const auto [End, Error] =
                std::from_chars(Number.data(), Number.data() + Number.size(), Index);
            // The whole text after "^" must be a number: "2x", an empty text or an overflowing
            // value counts as no position.
            if (Error != std::errc() || End != Number.data() + Number.size())
                Index = -1;
        }
        QTreeWidgetItem* Found = nullptr;
        // In "[]^3" the first part names the root itself, so it is not searched for among the
        // root's children.
        if (Current == Root && PartIndex == 0 && Index >= 0 && Name == Text(Root->text(0))) {
            // The root marker with a position: an element of the top-level list, as the reader
            // resolves it.
            Found = Root;
        } else {
            for (int Child = 0; Child < Current->childCount() && !Found; ++Child)
                if (Text(Current->child(Child)->text(0)) == Name)
                    Found = Current->child(Child);
            if (!Found) {
                GetPrompt().ShowMessage("Node: \"" + Name + "\" not exists.");
                Reached = false;
                break;
            }
            // Reads the node's children now, because both ElementNode and the search for the next
            // part look through them.
            OpenNode(*Found);
        }
        Current = Found;
        if (Index >= 0) {
            QTreeWidgetItem* Element = ElementNode(*Current, Name, Index);
            if (!Element) {
                Reached = false;
                break;
            }
            Current = Element;
            OpenNode(*Current);
        }
    }
    // A path the document no longer has would fail every preview and the run: the item becomes
    // the node reached, which the user was told about.
    if (!Reached)
        FPath = NodePath(*Current);
    // Selected without the handler, since LoadPage still has the other stored options to set and
    // makes the preview itself at the end.
    MarkSelected(Current);
}

void TOpenJsonDlg::SavePage() {
    FOptions->SetFileName(FileName());
    // The stored setting is passed along with the box's text because the box may show an encoding
    // detected from the file where the task stores none.
    FOptions->EncodingName =
        KeptEncodingSetting(FStoredEncoding, Text(cbbEncoding->currentText()), FileName());
    FOptions->SetDataItem(FPath);
    FOptions->Sublevel = cbbSubLevel->currentText().toInt();
    FOptions->RecordOn = Text(cbbRecordOn->currentText());
    FOptions->ArrayDataMode = Text(cbbArrayDataMode->currentText());
    FOptions->ArrayObjectValueMode = Text(cbbArrayObjectValue->currentText());
    // Comes last, when all the settings are written.
    FOptions->AfterLoad();
}
