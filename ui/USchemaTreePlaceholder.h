// The schema box and tree on the left of the main window in their first, plain form: the schemas
// of the logon, and the tables and views of the chosen one. The full schema tree replaces it.
#pragma once

#include <QObject>

#include <string>

class QComboBox;
class QLabel;
class QTreeWidget;
class TDBObjectFactory;

/// Fills the tree from the side's dictionary (not owned).
class TSchemaTreePlaceholder : public QObject {
    Q_OBJECT
public:
    TSchemaTreePlaceholder(QTreeWidget* Tree, QLabel* SchemaLabel, QComboBox* SchemaBox,
                           QObject* Parent = nullptr);

    /// Lists the schemas, chooses the current one and lists its tables and views.
    void Load(TDBObjectFactory* Factory);
    /// Empties the box and the tree and disables the box.
    void Clear();
    /// Lists the chosen schema's tables and views again.
    void Refresh();
    /// The selected table or view; empty when none is selected.
    std::string GetSelectedObject() const;
    std::string GetSelectedSchema() const;

private:
    void FillTree();

    QTreeWidget* FTree;
    QLabel* FSchemaLabel;
    QComboBox* FSchemaBox;
    TDBObjectFactory* FFactory = nullptr;
};
