// What the run page's View shows: a written file (a spreadsheet in the application the desktop
// associates with it, anything else as text) or the rows of the loaded table.
#pragma once

#include "core/factory/UConvertSessionObjectFactory.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QTableView;
class QToolButton;
class QWidget;
class TSqlResultModel;
class TDBObjectFactory;
class TDestOptions;

/// Shows the result of a task; keeps nothing between calls.
class TDestDataViewer : public TUIPart {
public:
    virtual void View(TDestOptions& Options) = 0;
};

/// Opens a file for the user: through the desktop's associated application (never a shell command
/// line). Tests and the screen renderer replace it; gives the one before.
using TFileOpener = std::function<bool(const std::string& FileName)>;
TFileOpener SetFileOpener(TFileOpener Opener);
/// The registered opener, or the desktop's.
bool OpenFileWithDesktop(const std::string& FileName);

/// Shows at most the first Lines lines of a text file in a read-only window ("TextViewerForm"),
/// read in the encoding.
void ShowTextFile(const std::string& FileName, const std::string& Encoding, int Lines,
                  const std::string& Caption);

class TFileDestDataViewer : public TDestDataViewer {
public:
    void View(TDestOptions& Options) override;
};

class TTableDestDataViewer : public TDestDataViewer {
public:
    void View(TDestOptions& Options) override;
};

/// The rows of a query, 50 fetched at a time as the user scrolls or moves on, numbers in their
/// display formats and right-aligned.
class TViewDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TViewDataForm(QWidget* Parent = nullptr);
    ~TViewDataForm() override;

    /// The data navigator: btnFirst, btnPrior, btnNext, btnLast, btnRefresh.
    QWidget* dbnvgr1;
    QLabel* txtCount;
    QTableView* grdData;
    TSqlResultModel* Model;

    void Bind(TDBObjectFactory* Factory);
    /// Runs the query, fills the first rows and shows the window modally; true.
    bool ShowQuery(const std::string& Sql);
    /// Opens the query and fills the first block without showing the window.
    void OpenQuery(const std::string& Sql);
    /// Fetches up to 50 more rows into the grid; false at the end of the rows.
    bool FetchMore();
    /// The navigator's button of that objectName.
    QToolButton* NavigatorButton(const char* Name) const;

private:
    void BuildNavigator(QWidget* Panel);
    void UpdateNavigator();
    void MoveTo(int Row);
    void Navigate(const std::string& Button);

    TDBObjectFactory* FDBFactory = nullptr;
    std::string FSql;
    struct TState;
    std::unique_ptr<TState> FState;
};
