// The wizard page of an XML source.
#include "ui/pages/source/UOpenXmlDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/base/UPromptService.h"

#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UXmlSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/base/UEncodingList.h"
#include "files/base/UTxtFileUtils.h"
#include "files/xml/UXmlReader.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Turns an element name into the text its tree node shows: "row" becomes "<row>". Paths are built
// from these texts, so SetDataItem needs the same form to find a node.
std::string Bracketed(const std::string& Name) {
    return "<" + Name + ">";
}

} // namespace

TOpenXmlDlg::TOpenXmlDlg(QWidget* Parent)
    : TDocumentSourceDlg("OpenXmlDlg", "Open a XML file",
                         "XML format files (*.xml;*.rdf;*.owl;*.config)|*.xml;*.rdf;*.owl;*.config|"
                         "All files (*.*)|*.*",
                         Parent) {}

TOpenXmlDlg::~TOpenXmlDlg() = default;

// Climbs to the root by recursion and adds each node's text on the way back, so a third-level node
// gives "<a>|<b>|<c>". SetDataItem splits at the same "|".
std::string TOpenXmlDlg::NodePath(const QTreeWidgetItem& Node) const {
    const std::string Own = Node.text(0).toStdString();
    return Node.parent() ? NodePath(*Node.parent()) + "|" + Own : Own;
}

// The order matters: the file must be shown first, as SetDataItem walks its tree, and the
// record-on list is refreshed for the path and level before the stored entry is chosen. The
// preview comes last, when all settings are in place.
void TOpenXmlDlg::LoadPage() {
    TakeSource(FOptions, FReader, "XML");
    if (!ShowStoredFile(FOptions->GetFileName()))
        return;
    SetDataItem(FOptions->DataItem);
    SetSubLevel(FOptions->Sublevel);
    RefreshRecordOn();
    SetRecordOn(FOptions->RecordOn);
    ShowPreview();
}

void TOpenXmlDlg::edtDataFileChange() {
    if (!HasFileName())
        return;
    const std::string File = FileName();
    if (!DataFileIsThere(File, "XML File: "))
        return;
    {
        const auto Busy = BusyCursor();
        ClearGrid();
        ShowFileContent(DetectFileEncoding(File));
        BuildRootNode();
        // Opening the root lists its children and chooses it.
        if (QTreeWidgetItem* Root = tvNodes->topLevelItem(0)) {
            tvNodesExpanding(Root);
            OpenNode(*Root);
        }
    }
    FLastFolder = RememberDataFileFolder(File);
}

// Starts the tree again with the root alone; ExpandNode reads the deeper levels when they are
// needed.
void TOpenXmlDlg::BuildRootNode() {
    // The count shown was of a node of the file before.
    tvNodes->clear();
    lblRows->clear();
    FReader->Close();
    FReader->SetFileName(FileName());
    NewRootNode(Bracketed(FReader->ReadRootElementName()));
}

// Reads one level of the tree on demand. A node already listed or with children is left alone,
// which keeps a second expansion from adding the same children twice.
void TOpenXmlDlg::ExpandNode(QTreeWidgetItem& Node) {
    if (IsListed(Node) || Node.childCount() > 0 || !FReader)
        return;
    FReader->Close();
    FReader->SetFileName(FileName());
    FReader->SetDataItemPath(NodePath(Node));
    const std::vector<std::string> Names = FReader->LoadStructure();
    FReader->Close();
    SetListed(Node, !Names.empty());
    for (const std::string& Name : Names)
        AddNode(Node, Bracketed(Name), true);
}

// Sets the reader up while it is closed, then opens it. The record element comes from FPath, not
// from the tree's selection, and a level text that is no number counts as 0.
TDataReader& TOpenXmlDlg::OpenPreviewReader(const std::string& RecordOn) {
    FReader->Close();
    FReader->SetFileName(FileName());
    FReader->SetDataItemPath(FPath);
    FReader->SetSublevel(cbbSubLevel->currentText().toInt());
    FReader->SetRecordOn(RecordOn);
    FReader->OpenPreview();
    return *FReader;
}

std::string TOpenXmlDlg::ValueNodeText() const {
    // The reader is null until LoadPage has run.
    return FReader ? FReader->GetRecordTag() : std::string();
}

std::vector<std::string> TOpenXmlDlg::RecordOnEntries() const {
    return FReader ? FReader->RecordOnCandidates() : std::vector<std::string>();
}

// Walks down from the root, opening each node so that its children are listed before the next part
// is sought. For "<a>|b|<c>" it seeks "<b>" under the root, then "<c>" under that.
void TOpenXmlDlg::SetDataItem(const std::string& Path) {
    FPath = Path;
    QTreeWidgetItem* Current = tvNodes->topLevelItem(0);
    // With no tree to walk, the stored path is kept unchanged.
    if (!Current)
        return;
    OpenNode(*Current);
    const QStringList Parts = QString::fromStdString(Path).split('|');
    // Part 0 stands for the root, which is taken without comparing its name. An empty path has
    // only that part, so the root is marked and FPath stays empty.
    for (qsizetype PartIndex = 1; PartIndex < Parts.size(); ++PartIndex) {
        std::string Part = Parts[PartIndex].toStdString();
        // A stored path may name the elements without their brackets.
        if (Part.find('<') == std::string::npos)
            Part = Bracketed(Part);
        QTreeWidgetItem* Found = nullptr;
        for (int Child = 0; Child < Current->childCount() && !Found; ++Child)
            if (Current->child(Child)->text(0).toStdString() == Part)
                Found = Current->child(Child);
        if (!Found) {
            GetPrompt().ShowMessage("Node: \"" + Part + "\" not exists.");
            // The preview and the run read the element reached, which the user was told about.
            FPath = NodePath(*Current);
            break;
        }
        OpenNode(*Found);
        Current = Found;
    }
    MarkSelected(Current);
}

// Saves FPath, which SetDataItem may have shortened to the element it reached. AfterLoad comes
// last, when all the settings are in the options.
void TOpenXmlDlg::SavePage() {
    FOptions->SetFileName(FileName());
    FOptions->SetDataItem(FPath);
    FOptions->Sublevel = cbbSubLevel->currentText().toInt();
    FOptions->RecordOn = cbbRecordOn->currentText().toStdString();
    FOptions->AfterLoad();
}
