// Base of the containers of a many-file destination: where each item's file goes.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <set>
#include <string>

class TDestOptions;
struct TReferableItems;

/// Points the one destination options of a many-destination set at the file of each item.
class TDestSetContainOptions : public TDataConvertModel {
public:
    /// Makes the destination options describe the file of the item of these names.
    virtual void PrepareItemDestOptions(TDestOptions& DestOptions,
                                        const TReferableItems& Items) = 0;
    /// 0 for every container.
    virtual int32_t QueryItem(const std::string& ItemName) { return 0; }
    /// The text that describes where the set's files go.
    virtual std::string GetDestination() const = 0;
    /// The one file every item of the set is written into; empty when each item has its own.
    virtual std::string GetSharedDestFile() const { return {}; }
    /// The name with every "\", "/" and ":" replaced by "_", fit to be a file name.
    virtual std::string GetSafeItemName(const std::string& Name) const;

protected:
    /// The file of the item in Folder: its safe destination name and "." Ext, or, when an earlier
    /// item of the run took that file, the name followed by "_2" (or the next number free in the
    /// run), which is logged as a warning. Two items of one run never share a file.
    std::string TakeItemFile(const std::string& Folder, const std::string& Ext,
                             const TReferableItems& Items);

private:
    std::set<std::string> FFilesOfRun;
};
