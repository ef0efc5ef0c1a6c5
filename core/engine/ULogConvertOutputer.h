// The outputer of a run without windows: errors, messages and each item's summary go to the log
// file as lines.
#pragma once

#include "core/engine/UConvertOutputer.h"

#include <string>

class TConvertStatus;

/// Writes the status's error texts and messages, and at each item's end the source and
/// destination descriptions and the summary line.
class TLogConvertOutputer : public TConvertOutputer {
public:
    void OnError(TConvertStatus& Status) override;
    void OnMessage(TConvertStatus& Status) override;
    void OnStart(TConvertStatus& Status) override {}
    void OnEnd(TConvertStatus& Status) override;
    void OnProgress(TConvertStatus& Status) override {}
};

/// The summary of an item: Succeeded, " records", "    Elapsed: " and the elapsed time with
/// milliseconds; with failures ".  ", ErrorCount and " rows can not convert." follow.
std::string ItemSummaryLine(const TConvertStatus& Status);
