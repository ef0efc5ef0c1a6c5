// The outputer of a run without windows: errors, messages and each item's summary go to the log
// file as lines.
#pragma once

#include "core/engine/UConvertOutputer.h"

#include <memory>
#include <string>

class TConvertStatus;
class TProgressMonitor;

/// Writes the status's error texts and messages, and at each item's end the source and
/// destination descriptions and the summary line. With a monitor, each item's progress is shown
/// on it as well.
class TLogConvertOutputer : public TConvertOutputer {
public:
    TLogConvertOutputer();
    ~TLogConvertOutputer() override;

    /// The progress display of the items (owned); nullptr (the default) shows none.
    void SetMonitor(std::unique_ptr<TProgressMonitor> Monitor);
    TProgressMonitor* GetMonitor() const { return FMonitor.get(); }

    void OnError(TConvertStatus& Status) override;
    void OnMessage(TConvertStatus& Status) override;
    /// With a monitor: its start time, total, estimate flag and step, then position 0.
    void OnStart(TConvertStatus& Status) override;
    void OnEnd(TConvertStatus& Status) override;
    /// With a monitor: the position Succeeded.
    void OnProgress(TConvertStatus& Status) override;

private:
    std::unique_ptr<TProgressMonitor> FMonitor;
};

/// The summary of an item: Succeeded, " records", "    Elapsed: " and the elapsed time with
/// milliseconds; with failures ".  ", ErrorCount and " rows can not convert." follow.
std::string ItemSummaryLine(const TConvertStatus& Status);
