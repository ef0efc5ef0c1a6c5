// The all-items outputer of a run of many items: one report per item and the run's total.
#pragma once

#include <cstdint>
#include <string>

/// Told by the session executor, for each finished item, SetItemSource, SetItemResult,
/// SetItemRecords (not for "Failed") and SetItemDest, in that order; Start and SetItemCount before
/// the first item and Finish after the last.
class TBatchOutputer {
public:
    virtual ~TBatchOutputer() = default;

    virtual void SetItemSource(const std::string& Name) = 0;
    /// "Success", "Partly" or "Failed".
    virtual void SetItemResult(const std::string& Result) = 0;
    virtual void SetItemRecords(int64_t Count) = 0;
    virtual void SetItemDest(const std::string& Name) = 0;
    virtual void Start() = 0;
    virtual void SetItemCount(int64_t Count) = 0;
    /// The run's total of converted records.
    virtual void Finish(int64_t TotalRecords) = 0;
    virtual void ShowMessage(const std::string& Text) = 0;
};
