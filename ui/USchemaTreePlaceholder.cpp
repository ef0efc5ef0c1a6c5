// The schema box and tree on the left of the main window in their first, plain form.
#include "ui/USchemaTreePlaceholder.h"

#include "ui/UGUIAgent.h"

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>

// Fills a schema box and a two-branch tree of tables and views from a factory's dictionary. Load
// stores the factory, lists the schemas and fills the tree; a later change in the box, or Refresh,
// fills it again. FFactory decides whether there is anything to show: while it is null, box
// changes and Refresh do nothing. FillTree itself does not check it, so its callers must.
TSchemaTreePlaceholder::TSchemaTreePlaceholder(QTreeWidget* Tree, QLabel* SchemaLabel,
                                               QComboBox* SchemaBox, QObject* Parent)
    : QObject(Parent), FTree(Tree), FSchemaLabel(SchemaLabel), FSchemaBox(SchemaBox) {
    connect(FSchemaBox, &QComboBox::currentTextChanged, this, Guarded([this](const QString&) {
                if (FFactory)
                    FillTree();
            }));
}

void TSchemaTreePlaceholder::Load(TDBObjectFactory* Factory) {
    FFactory = Factory;
    TDBDictionary* Dictionary = Factory ? Factory->GetDictionary() : nullptr;
    if (!Dictionary)
        return;
    {
        // Clearing and filling the box changes its current text several times. With signals
        // blocked the tree is not rebuilt for each change, but once by the FillTree call below.
        const QSignalBlocker Blocker(FSchemaBox);
        FSchemaBox->clear();
        for (const std::string& Schema : Dictionary->GetSchemas())
            FSchemaBox->addItem(QString::fromStdString(Schema));
        FSchemaBox->setCurrentText(QString::fromStdString(Dictionary->GetCurrentSchema()));
    }
    FSchemaBox->setEnabled(true);
    FillTree();
}

void TSchemaTreePlaceholder::Clear() {
    FFactory = nullptr;
    const QSignalBlocker Blocker(FSchemaBox);
    FSchemaBox->clear();
    FSchemaBox->setEnabled(false);
    FTree->clear();
}

void TSchemaTreePlaceholder::Refresh() {
    if (FFactory)
        FillTree();
}

void TSchemaTreePlaceholder::FillTree() {
    FTree->clear();
    TDBDictionary* Dictionary = FFactory->GetDictionary();
    if (!Dictionary)
        return;
    const std::string Schema = GetSelectedSchema();
    // The choice is also written to the shared dictionary, so its other users see the schema
    // picked here, even an empty one.
    Dictionary->SelectedSchema = Schema;
    if (Schema.empty())
        return;
    auto* Tables = new QTreeWidgetItem(FTree, QStringList("Tables"));
    for (const std::string& Name : Dictionary->GetTables(Schema))
        new QTreeWidgetItem(Tables, QStringList(QString::fromStdString(Name)));
    auto* Views = new QTreeWidgetItem(FTree, QStringList("Views"));
    for (const std::string& Name : Dictionary->GetViews(Schema))
        new QTreeWidgetItem(Views, QStringList(QString::fromStdString(Name)));
    Tables->setExpanded(true);
}

std::string TSchemaTreePlaceholder::GetSelectedObject() const {
    const QTreeWidgetItem* Item = FTree->currentItem();
    // The "Tables" and "Views" headings have no parent, so selecting one counts as no object.
    if (!Item || !Item->parent())
        return "";
    return Item->text(0).toStdString();
}

std::string TSchemaTreePlaceholder::GetSelectedSchema() const {
    return FSchemaBox->currentText().toStdString();
}
