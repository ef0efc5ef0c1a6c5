// The target page's new-table action: a destination table shaped after the task's source.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TCreateTableCommand;
class TDBObjectFactory;
class TSourceOptions;
class TSqlExecutor;
class TTableCreateHelper;
class TTableCreator;

/// Made for one click of the new-table button on the destination side's factory.
class TDestTableCreator {
public:
    /// On the given destination factory (not owned), else the registered destination side's
    /// (TDBGlobalStore). Raises EKestrova when there is none or its kind has no statement builder.
    explicit TDestTableCreator(TDBObjectFactory* DestFactory = nullptr);
    ~TDestTableCreator();
    TDestTableCreator(const TDestTableCreator&) = delete;
    TDestTableCreator& operator=(const TDestTableCreator&) = delete;

    /// The schema chosen on the target page.
    std::string DestSchema;
    const std::string& GetDestDBType() const { return FDestDBType; }

    /// The task's source options; not owned.
    void SetSourceOptions(TSourceOptions* Options) { FSourceOptions = Options; }
    /// A table source: its description mapped to the destination kind, named after the source's
    /// data set. Any other source: its column names with the destination types of their detected
    /// field types, the data set's name suggested. Then the dialog; true when a table was created.
    bool Execute();
    /// The dialog's table-name text.
    std::string GetTableName() const;
    /// After a file source's table was created: the column made for each source column, in the
    /// source's order; empty when the columns were added or removed in the dialog.
    std::vector<std::string> GetMadeColumns() const;

private:
    std::string FDestDBType;
    TSourceOptions* FSourceOptions = nullptr;
    // The command's dialog refers to the creator and the helper: it goes first.
    std::unique_ptr<TTableCreator> FTableCreator;
    std::unique_ptr<TTableCreateHelper> FCreateHelper;
    std::unique_ptr<TCreateTableCommand> FCommand;
    TSqlExecutor* FSqlExecutor = nullptr;
    size_t FSourceColumnCount = 0;
};
