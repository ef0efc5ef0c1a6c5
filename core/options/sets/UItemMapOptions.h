// Base of the item map: how the items of the source set meet the destination set.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <string>

class TDestSetOptions;
class TSourceSetOptions;

/// Keeps the source set and the destination set (not owned) and makes both describe one item.
class TItemMapOptions : public TDataConvertModel {
public:
    virtual void SetSourceSetOptions(TSourceSetOptions* SourceSetOptions) {
        FSourceSetOptions = SourceSetOptions;
    }
    virtual void SetDestSetOptions(TDestSetOptions* DestSetOptions) {
        FDestSetOptions = DestSetOptions;
    }
    /// The number of items of a run: the source set's count unless a map says otherwise
    /// (0 while no source set is given).
    virtual int32_t GetItemCount() const;
    /// Makes the source and destination sets describe item Index (0-based) of the run.
    virtual void SelectItem(int32_t Index) = 0;
    /// The file or table that item Index of the run reads, known without selecting it (so that an
    /// item that cannot be prepared is still named); empty when unknown.
    virtual std::string GetRunItemName(int32_t Index) const;
    /// Called after item Index has been converted; nothing here.
    virtual void AfterConvertItem(int32_t Index) {}

    TSourceSetOptions* GetSourceSetOptions() const { return FSourceSetOptions; }
    TDestSetOptions* GetDestSetOptions() const { return FDestSetOptions; }

protected:
    TSourceSetOptions* FSourceSetOptions = nullptr;
    TDestSetOptions* FDestSetOptions = nullptr;
};
