// Base of the source side of a task: one item or many items of one kind.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSourceOptions;

/// The source set: its type and the source options of the current item (owned), made by the
/// registered session object factory for that type when the set is constructed.
class TSourceSetOptions : public TDataConvertModel {
public:
    /// Makes the source options of SourceType through the registered factory (its errors
    /// propagate).
    explicit TSourceSetOptions(std::string SourceType);
    ~TSourceSetOptions() override;

    const std::string& GetSourceType() const { return FSourceType; }
    /// The source options of the current item.
    TSourceOptions& GetSourceOptions() const { return *FSourceOptions; }

    /// Called after a run with the names of the items converted without failures; nothing here.
    virtual void AfterConvertAll(const std::vector<std::string>& SucceededItems) {}
    /// Whether the last AfterConvertAll failed at something (a file not moved); false here.
    virtual bool AfterConvertAllFailed() const { return false; }
    /// Makes the source options describe item Index (0-based).
    virtual void SelectItem(int32_t Index) = 0;
    /// The field names of the one destination of a many-to-one run, given before each
    /// SelectItem; nothing here.
    virtual void SetDestFieldNames(const std::vector<std::string>& Names) {}
    virtual int32_t GetItemCount() const = 0;
    /// The text that describes the source in the session's description.
    virtual std::string GetItemDesc() const = 0;
    /// The file or table of item Index, known without preparing it; empty here.
    virtual std::string GetItemSourceName(int32_t Index) const { return ""; }
    /// What a run without items says instead of running.
    virtual std::string GetNoItemText() const { return "No item has been selected."; }
    /// The entries the set skipped, each with the reason; none here.
    virtual std::vector<std::string> GetSkippedEntries() const { return {}; }
    /// The current source options' checks.
    [[nodiscard]] std::string Validate() const override;

private:
    std::string FSourceType;
    std::unique_ptr<TSourceOptions> FSourceOptions;
};
