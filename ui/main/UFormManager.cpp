// The managers of the main window's page area.
#include "ui/main/UFormManager.h"

#include "ui/main/UMDIPager.h"
#include "ui/sql/USqlForm.h"

#include "database/logon/UDBObjectFactory.h"

#include <QTabWidget>

#include <filesystem>

// Opens SQL forms as tabs and passes page and closing requests on to the tab widget and the pager.
// Queries, files and table data all go through AddSqlForm, which adds the form to the pager and
// sets the source factory before any SQL is put in.
TMDIFormManager::TMDIFormManager(QWidget* Owner, QTabWidget* PageControl)
    : FOwner(Owner), FPageControl(PageControl), FPager(new TMDIPager(Owner, PageControl)) {}

void TMDIFormManager::ActivatePage(int Index) {
    FPageControl->setCurrentIndex(Index);
}

int TMDIFormManager::GetPageCount() const {
    return FPageControl->count();
}

void TMDIFormManager::CloseAll() {
    FPager->CloseAll();
}

bool TMDIFormManager::MayCloseAll() {
    return FPager->MayCloseAll();
}

TSqlForm* TDBConvertFormManager::AddSqlForm(const std::string& Caption) {
    auto* Form = new TSqlForm(FPageControl);
    FPager->AddForm(Form, Caption);
    Form->SetDBObjectFactory(TDBGlobalStore::GetSourceFactory());
    Form->show();
    return Form;
}

TSqlForm* TDBConvertFormManager::NewQuery() {
    return AddSqlForm(" Query");
}

TSqlForm* TDBConvertFormManager::OpenSqlFile(const std::string& FileName) {
    // Read before the tab is made, so a file that cannot be read leaves no empty page behind.
    auto Loaded = std::make_unique<TSqlForm>();
    // Loaded is never shown; it holds the text and file format until the return frees it, on
    // failure too.
    if (!Loaded->LoadFromFile(FileName))
        return nullptr;
    TSqlForm* Form = AddSqlForm(" " + std::filesystem::path(FileName).filename().string());
    Form->SetSql(Loaded->GetSql());
    Form->TakeFileFormat(*Loaded);
    return Form;
}

TSqlForm* TDBConvertFormManager::ViewTableData(const std::string& Sql) {
    // The whole statement becomes the caption, and the text must be set before RunQuery.
    TSqlForm* Form = AddSqlForm(" " + Sql);
    Form->SetSql(Sql);
    Form->RunQuery();
    return Form;
}
