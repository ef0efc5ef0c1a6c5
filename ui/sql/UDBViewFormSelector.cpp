// The makers of an edit form's views.
#include "ui/sql/UDBViewFormSelector.h"

#include "ui/sql/UDBViewForm.h"

#include <QTabWidget>

// Fills an edit form's page control with views and keeps a list of them beside the tabs. The
// CreateViewForms methods add views through AddViewForm, so list order and tab order agree, and
// CheckModified passes a changed value of the active tab to the link. SetPageControl has to come
// first, because adding a view uses the page control without a null check.
void TDBViewFormSelector::AddViewForm(TDBViewForm* Form) {
    const std::string Caption = Form->windowTitle().toStdString();
    FPageControl->addTab(Form, QString::fromStdString(Caption));
    FForms.emplace_back(Caption, Form);
}

TDBViewForm* TDBViewFormSelector::CurrentViewForm() const {
    if (!FPageControl)
        return nullptr;
    return qobject_cast<TDBViewForm*>(FPageControl->currentWidget());
}

void TDBViewFormSelector::CheckModified() {
    if (TDBViewForm* View = CurrentViewForm(); View && View->IsModified())
        View->UpdateData();
}

void TStringDBViewFormSelector::CreateViewForms() {
    AddViewForm(new TMemoDBViewForm(FPageControl));
    FPageControl->setCurrentIndex(0);
}

void TDateDBViewFormSelector::CreateViewForms() {
    AddViewForm(new TDateDBViewForm(FPageControl));
    FPageControl->setCurrentIndex(0);
}

void TBlobDBViewFormSelector::CreateViewForms() {
    AddViewForm(new THexDBViewForm(FPageControl));
    AddViewForm(new TImageDBViewForm(FPageControl));
    AddViewForm(new TMemoDBViewForm(FPageControl));
    FPageControl->setCurrentIndex(0);
}

void TBlobDBViewFormSelector::Refresh() {
    // A picture opens on the picture, anything else on its bytes.
    auto* Picture = static_cast<TImageDBViewForm*>(FForms[1].second);
    // Bound just long enough to learn whether the value is a picture. Index 1, here and below,
    // relies on the order of CreateViewForms: hexadecimal 0, picture 1, text 2.
    Picture->Bind(FDataLink);
    const bool HasPicture = Picture->HasPicture();
    Picture->Unbind();
    FPageControl->setCurrentIndex(HasPicture ? 1 : 0);
}
