// Base of the destination side of a task: one destination, or one per item.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <memory>
#include <string>

class TDestOptions;

/// The names of one item of a many-to-many run.
struct TReferableItems {
    /// The destination item's name (the base name of its file).
    std::string DestItemName;
    /// The source item's name (the table it reads).
    std::string SourceItemName;
    /// Whether the item is the first of a run (the files taken by a run start over).
    bool FirstOfRun = false;
};

/// The destination set: its type and the destination options (owned), made by the registered
/// session object factory for that type when the set is constructed.
class TDestSetOptions : public TDataConvertModel {
public:
    /// Makes the destination options of DestType through the registered factory.
    explicit TDestSetOptions(std::string DestType);
    ~TDestSetOptions() override;

    const std::string& GetDestType() const { return FDestType; }
    /// The destination options of the current item.
    TDestOptions& GetDestOptions() const { return *FDestOptions; }

    /// Makes the destination options describe the item of these names.
    virtual void SelectItem(const TReferableItems& Items) = 0;
    /// The text that describes the destination; empty while none is chosen.
    virtual std::string GetItemDesc() const = 0;
    /// The current destination options' checks.
    [[nodiscard]] std::string Validate() const override;

private:
    std::string FDestType;
    std::unique_ptr<TDestOptions> FDestOptions;
};
