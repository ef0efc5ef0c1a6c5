// The makers of an edit form's views: one tab per view, and the current one.
#pragma once

#include <string>
#include <utility>
#include <vector>

class QTabWidget;
class TDBViewForm;
class TFieldDataLink;

/// Makes the view forms of an edit form on its page control.
class TDBViewFormSelector {
public:
    virtual ~TDBViewFormSelector() = default;

    void SetDataLink(TFieldDataLink* Link) { FDataLink = Link; }
    /// The edit form's page control (not owned).
    void SetPageControl(QTabWidget* PageControl) { FPageControl = PageControl; }
    QTabWidget* GetPageControl() const { return FPageControl; }

    virtual void CreateViewForms() = 0;
    /// Called before each showing of a row; chooses the view that suits the value.
    virtual void Refresh() {}
    /// Gives a changed value of the current view to the link.
    void CheckModified();
    /// The view of the active tab; null without views.
    TDBViewForm* CurrentViewForm() const;
    /// Captions and views in tab order.
    const std::vector<std::pair<std::string, TDBViewForm*>>& GetForms() const { return FForms; }

protected:
    /// Adds the view as a tab (owned by the tab) with its caption.
    void AddViewForm(TDBViewForm* Form);

    TFieldDataLink* FDataLink = nullptr;
    QTabWidget* FPageControl = nullptr;
    std::vector<std::pair<std::string, TDBViewForm*>> FForms;
};

/// One text view.
class TStringDBViewFormSelector : public TDBViewFormSelector {
public:
    void CreateViewForms() override;
};

/// One date view.
class TDateDBViewFormSelector : public TDBViewFormSelector {
public:
    void CreateViewForms() override;
};

/// Hexadecimal, picture and text views; a picture's row opens on the picture.
class TBlobDBViewFormSelector : public TDBViewFormSelector {
public:
    void CreateViewForms() override;
    void Refresh() override;
};
