// An SQL page of the main window's page area. This first form holds the SQL text only; running it
// and showing the result grid come with the SQL window proper.
#pragma once

#include <QWidget>

#include <string>

class QPlainTextEdit;
class TDBObjectFactory;

/// One SQL page, owned by its tab.
class TSqlForm : public QWidget {
    Q_OBJECT
public:
    explicit TSqlForm(QWidget* Parent = nullptr);

    /// The side the page runs its SQL on (not owned).
    void SetDBObjectFactory(TDBObjectFactory* Factory) { FFactory = Factory; }
    TDBObjectFactory* GetDBObjectFactory() const { return FFactory; }
    /// Puts the file's text into the editor; raises EInOutError naming the file when it cannot be
    /// read.
    void LoadFromFile(const std::string& FileName);
    void SetSql(const std::string& Sql);
    std::string GetSql() const;
    /// Runs the editor's SQL; not available in this first form (says so).
    void RunQuery();

    QPlainTextEdit* SqlEdit;

private:
    TDBObjectFactory* FFactory = nullptr;
};
