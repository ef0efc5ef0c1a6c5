// The cell editors of the result grid.
#include "ui/sql/UFieldEditor.h"

#include "ui/sql/UDBViewForm.h"
#include "ui/sql/UDBViewFormSelector.h"
#include "ui/sql/UFieldEditForm.h"
#include "ui/base/UPromptService.h"
#include "ui/sql/USqlResultModel.h"

#include <QTabBar>
#include <QTabWidget>

// --- TFieldDataLink ------------------------------------------------------------------------------

void TFieldDataLink::SetDataSource(TSqlResultModel* Source) {
    // The row and the edit belonged to the former model, so both are reset; the field name and the
    // read-only state stay. SetRow must therefore come after this call.
    FSource = Source;
    FRow = 0;
    FEditing = false;
}

void TFieldDataLink::Edit() {
    if (!FReadOnly && HasField())
        FEditing = true;
}

// The flag falls before the write, so the edit counts as ended even if setData throws. FSource is
// set here, since Edit needs a field and SetDataSource ends the edit.
void TFieldDataLink::Post() {
    if (!FEditing)
        return;
    FEditing = false;
    FSource->setData(FSource->index(FRow, FieldColumn()), QString::fromStdString(FEditValue));
}

void TFieldDataLink::SetRow(int Row) {
    const int Rows = FSource ? FSource->rowCount() : 0;
    // With 50 rows, 70 becomes 49 and -3 becomes 0. No rows are handled apart, because clamp needs
    // an upper bound not below the lower one.
    FRow = Rows == 0 ? 0 : std::clamp(Row, 0, Rows - 1);
}

int TFieldDataLink::RecNo() const {
    return FSource && FSource->rowCount() > 0 ? FRow + 1 : 0;
}

bool TFieldDataLink::Bof() const {
    // Covers the first row (1) and no rows (0) alike.
    return RecNo() <= 1;
}

bool TFieldDataLink::Eof() const {
    return !FSource || (FRow + 1 >= FSource->rowCount() && FSource->AllFetched());
}

bool TFieldDataLink::Prior() {
    if (Bof())
        return false;
    --FRow;
    return true;
}

bool TFieldDataLink::Next() {
    if (!FSource)
        return false;
    // On row 49 of 50 read rows, 49 + 1 >= 50 asks for the next page; the second test uses the new
    // count and fails only if nothing was added.
    if (FRow + 1 >= FSource->rowCount())
        FSource->fetchMore(QModelIndex());
    if (FRow + 1 >= FSource->rowCount())
        return false;
    ++FRow;
    return true;
}

int TFieldDataLink::FieldColumn() const {
    return FSource ? FSource->FindColumn(FFieldName) : -1;
}

bool TFieldDataLink::IsNull() const {
    const int Column = FieldColumn();
    // A negative column also covers a missing model, so FSource is not touched then.
    return Column < 0 || FSource->rowCount() == 0 || FSource->IsNull(FRow, Column);
}

std::string TFieldDataLink::Value() const {
    return IsNull() ? std::string() : FSource->Value(FRow, FieldColumn());
}

// --- TFieldEditor --------------------------------------------------------------------------------

TFieldEditor::TFieldEditor(QWidget* Owner)
    : FOwner(Owner), FDataLink(std::make_unique<TFieldDataLink>()) {}

// Defined here, where the types held by the unique_ptr members are complete.
TFieldEditor::~TFieldEditor() = default;

std::unique_ptr<TCommonFieldEditForm> TFieldEditor::CreateEditForm() {
    auto Form = std::make_unique<TCommonFieldEditForm>(FOwner);
    // One view each: the tabs add nothing.
    Form->pgcData->tabBar()->hide();
    return Form;
}

// Called from the derived constructors, since the base constructor could not reach their
// CreateViewFormSelector. The selector needs the link and the page control before it creates its
// views.
void TFieldEditor::Build() {
    FSelector = CreateViewFormSelector();
    FSelector->SetDataLink(FDataLink.get());
    FEditForm = CreateEditForm();
    FEditForm->SetDataLink(FDataLink.get());
    FEditForm->SetViewFormSelector(FSelector.get());
    FSelector->CreateViewForms();
}

bool TFieldEditor::Execute() {
    if (!FDataLink->GetDataSource() || !FDataLink->HasField())
        return false;
    // Passed again so that Load follows the read-only state set since Build.
    FEditForm->SetDataLink(FDataLink.get());
    FEditForm->FormShow();
    GetPrompt().ExecDialog(*FEditForm);
    // Reached however the dialog was closed, so an open edit is still asked about.
    FEditForm->AskSaveChanges();
    if (TDBViewForm* View = FSelector->CurrentViewForm())
        View->Unbind();
    return true;
}

TStringEditor::TStringEditor(QWidget* Owner) : TFieldEditor(Owner) {
    Build();
}

std::unique_ptr<TDBViewFormSelector> TStringEditor::CreateViewFormSelector() {
    return std::make_unique<TStringDBViewFormSelector>();
}

TDateEditor::TDateEditor(QWidget* Owner) : TFieldEditor(Owner) {
    Build();
}

std::unique_ptr<TDBViewFormSelector> TDateEditor::CreateViewFormSelector() {
    return std::make_unique<TDateDBViewFormSelector>();
}

TBlobEditor::TBlobEditor(QWidget* Owner) : TFieldEditor(Owner) {
    // Build hides the tab bar through CreateEditForm, so it is shown only afterwards.
    Build();
    // Several views: the tabs choose between them.
    GetEditForm().pgcData->tabBar()->show();
}

std::unique_ptr<TDBViewFormSelector> TBlobEditor::CreateViewFormSelector() {
    return std::make_unique<TBlobDBViewFormSelector>();
}
