// The managers of the main window's page area: the abstract manager, the tab-based one, and the
// one that opens SQL pages (empty, from a file, or running a table's data query).
#pragma once

#include <memory>
#include <string>

class QTabWidget;
class QWidget;
class TMDIPager;
class TSqlForm;

/// What the main window asks of its page area.
class TFormManager {
public:
    virtual ~TFormManager() = default;

    virtual void ActivatePage(int Index) = 0;
    virtual int GetPageCount() const = 0;
    virtual void CloseAll() = 0;
    /// Whether every page may close; a page with unsaved work asks first (TMDIPager::MayClose).
    virtual bool MayCloseAll() = 0;
};

/// Pages as tabs through a TMDIPager (owned by the owner form).
class TMDIFormManager : public TFormManager {
public:
    TMDIFormManager(QWidget* Owner, QTabWidget* PageControl);

    void ActivatePage(int Index) override;
    int GetPageCount() const override;
    void CloseAll() override;
    bool MayCloseAll() override;
    TMDIPager& GetPager() const { return *FPager; }

protected:
    QWidget* FOwner;
    QTabWidget* FPageControl;
    TMDIPager* FPager;
};

class TConvertFormManager : public TMDIFormManager {
public:
    using TMDIFormManager::TMDIFormManager;
};

/// Opens SQL pages, each bound to the source side's factory (TDBGlobalStore).
class TDBConvertFormManager : public TConvertFormManager {
public:
    using TConvertFormManager::TConvertFormManager;

    /// A new, empty page; its tab reads "Query".
    TSqlForm* NewQuery();
    /// A page with the file's text (in its encoding); its tab reads the file's name without its
    /// folder. Null when the user called the question of its encoding off.
    TSqlForm* OpenSqlFile(const std::string& FileName);
    /// A page that runs the SQL; its tab reads the whole SQL text.
    TSqlForm* ViewTableData(const std::string& Sql);

private:
    TSqlForm* AddSqlForm(const std::string& Caption);
};
