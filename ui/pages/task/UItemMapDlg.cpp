// The "Map Items" page of a task that converts each source item into a destination of its own.
#include "ui/pages/task/UItemMapDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "core/model/UConvertTypeOptions.h"
#include "core/model/UDataConvertModel.h"
#include "core/options/sets/UItemMapDestColumnOptions.h"
#include "core/options/sets/UItemMapItem.h"
#include "core/options/sets/UItemMapSourceColumnOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/UNToNItemMapOptions.h"
#include "core/session/UConvertSession.h"
#include "platform/base/Error.h"
#include "support/UTextList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

// Shows one grid row for each item of the source set and carries the ticked rows into the task's
// item map. LoadPage takes both option objects from the session, FillItemGrid turns them into
// rows, and for a new task IncludeDefaultItems adds ticks. From then on the grid itself holds the
// user's choice: CheckInput and SavePage read it back cell by cell, and SavePage needs the
// pointers LoadPage has set. FFileMode, worked out while filling, decides which columns show and
// whether destination names are written back.
TItemMapDlg::TItemMapDlg(QWidget* Parent) : TWizardDlg("ItemMapDlg", Parent) {
    auto* Work = WorkLayout();
    grdItems = new QTableWidget(0, 6, pnlWork);
    grdItems->setObjectName("grdItems");
    grdItems->setHorizontalHeaderLabels(
        {"Include", "Source Item", "Destination Item", "Fields", "Result", "Rows"});
    SetCheckColumn(*grdItems, colInclude);
    grdItems->verticalHeader()->setDefaultSectionSize(16);
    grdItems->setColumnHidden(colResult, true);
    grdItems->setColumnHidden(colRows, true);
    grdItems->horizontalHeader()->setStretchLastSection(false);
    grdItems->setColumnWidth(colSource, 240);
    Work->addWidget(grdItems, 1);
    pnlWorkBottom = new QWidget(pnlWork);
    pnlWorkBottom->setObjectName("pnlWorkBottom");
    auto* Buttons = new QHBoxLayout(pnlWorkBottom);
    Buttons->setContentsMargins(0, 0, 0, 0);
    btnSelectAll = new QPushButton("Select All", pnlWorkBottom);
    btnSelectAll->setObjectName("btnSelectAll");
    btnSelectNone = new QPushButton("Select None", pnlWorkBottom);
    btnSelectNone->setObjectName("btnSelectNone");
    Buttons->addWidget(btnSelectAll);
    Buttons->addWidget(btnSelectNone);
    Buttons->addStretch(1);
    Work->addWidget(pnlWorkBottom);
    connect(btnSelectAll, &QPushButton::clicked, this,
            Guarded([this] { CheckAllGridRows(*grdItems, colInclude); }));
    connect(btnSelectNone, &QPushButton::clicked, this,
            Guarded([this] { UncheckAllGridRows(*grdItems, colInclude); }));
}

TItemMapDlg::~TItemMapDlg() = default;

void TItemMapDlg::LoadPage() {
    // Casting the address gives null for options of another kind, where casting the reference
    // would throw std::bad_cast; the test below turns that null into a readable error.
    FSourceSetOptions = dynamic_cast<TNItemSourceSetOptions*>(&Session->GetSourceSetOptions());
    FItemMapOptions = dynamic_cast<TNToNItemMapOptions*>(&Session->GetItemMapOptions());
    if (!FSourceSetOptions || !FItemMapOptions)
        throw EKestrova("This task converts no set of items into destinations of their own.");
    // The grid comes first, because IncludeDefaultItems reads its rows, its destination cells and
    // FFileMode. A reopened task skips the defaults and keeps only the ticks of its stored choice.
    FillItemGrid();
    if (!FromSession)
        IncludeDefaultItems();
}

void TItemMapDlg::FillItemGrid() {
    FItemMapOptions->FillSelectedItems(FSelectedItems);
    FFileMode = IsFileSetKind(Session->GetConvertTypeOptions().DestType);
    // Hidden columns are still filled below: CheckInput and SavePage read the tick cells in file
    // mode too.
    for (const int Column : {colInclude, colDest, colFields})
        grdItems->setColumnHidden(Column, FFileMode);
    pnlWorkBottom->setVisible(!FFileMode);
    const std::vector<std::string>& Items = FSourceSetOptions->GetItems();
    grdItems->setRowCount(static_cast<int>(Items.size()));
    TItemMapDestColumnOptions& Dest = FItemMapOptions->GetDestColumnOptions();
    for (size_t Index = 0; Index < Items.size(); ++Index) {
        const int Row = static_cast<int>(Index);
        // Names match whatever their case, so a stored "orders" ticks the item "ORDERS". A stored
        // name that the source set no longer lists gets no row, and so is not saved again.
        const bool Selected =
            std::any_of(FSelectedItems.begin(), FSelectedItems.end(), [&](const std::string& Name) {
                return SameTextIgnoringCase(Name, Items[Index]);
            });
        SetCell(*grdItems, Row, colInclude, Selected ? "1" : "0");
        SetCell(*grdItems, Row, colSource, Items[Index]);
        SetCellReadOnly(*grdItems, Row, colSource);
        SetCell(*grdItems, Row, colDest, Dest.GetDefaultDestItemName(Items[Index]));
    }
    FitGridColumns(*grdItems);
}

// This only adds ticks; a row passed over keeps the state FillItemGrid gave it. In file mode the
// destination text is not looked at and every row is ticked.
void TItemMapDlg::IncludeDefaultItems() {
    for (int Row = 0; Row < grdItems->rowCount(); ++Row)
        if (FFileMode || GetCell(*grdItems, Row, colDest) != ToBeCreatedItemName)
            SetCell(*grdItems, Row, colInclude, "1");
}

bool TItemMapDlg::CheckInput() {
    int Included = -1;
    for (int Row = 0; Row < grdItems->rowCount() && Included < 0; ++Row)
        if (GetCell(*grdItems, Row, colInclude) == "1")
            Included = Row;
    if (Included < 0) {
        GetPrompt().ShowMessage("please select map items");
        SafeSetFocus(grdItems);
        return false;
    }
    for (int Row = 0; Row < grdItems->rowCount(); ++Row) {
        if (GetCell(*grdItems, Row, colInclude) != "1" ||
            !GetCell(*grdItems, Row, colSource).empty())
            continue;
        // Rows count from 0 here but from 1 in the grid's headings, so row 0 is reported as 1.
        GetPrompt().ShowMessage("please select Source Item at " + std::to_string(Row + 1));
        SafeSetFocus(grdItems);
        grdItems->setCurrentCell(Row, colSource);
        grdItems->selectRow(Row);
        return false;
    }
    return true;
}

void TItemMapDlg::SavePage() {
    std::vector<std::string> Names;
    std::vector<std::string> DestNames;
    for (int Row = 0; Row < grdItems->rowCount(); ++Row)
        if (GetCell(*grdItems, Row, colInclude) == "1") {
            Names.push_back(GetCell(*grdItems, Row, colSource));
            DestNames.push_back(GetCell(*grdItems, Row, colDest));
        }
    TItemMapSourceColumnOptions& Source = FItemMapOptions->GetSourceColumnOptions();
    // The old entries go before SetItems gets the new names. The loop below relies on one entry
    // per name, in the same order: with rows 0 and 2 of three ticked, the destination of row 2
    // goes to Items[1].
    FItemMapOptions->Items.clear();
    Source.SetItems(Names);
    if (!FFileMode)
        for (size_t Index = 0; Index < Names.size(); ++Index)
            FItemMapOptions->Items[Index]->DestName = DestNames[Index];
    // Each ticked row adds exactly one name, so equal counts mean that every row is ticked; two
    // names from three rows give false.
    Source.IncludeAllSourceItems = grdItems->rowCount() == static_cast<int>(Names.size());
}
