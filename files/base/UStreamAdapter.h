// A stream wrapper that reports how much of its target has been read or written, in percent.
#pragma once

#include "files/base/UFileStream.h"

#include <cstdint>
#include <functional>
#include <memory>

/// Wraps a target stream (owned) and reports the position as a percent of the target's size after
/// every read and write; the web download uses it to show progress.
class TStreamAdapter : public TStream {
public:
    /// Called after each read or write with the adapter and the percent (0 when the size is 0).
    using TProgressEvent = std::function<void(TStreamAdapter& Sender, int32_t Percent)>;

    /// Takes ownership of Target, gives it Size bytes and moves its position to 0.
    TStreamAdapter(std::unique_ptr<TStream> Target, int64_t Size);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t Size) override;

    /// Recomputes the percent (truncated; capped at 100) and calls OnProgress when assigned.
    virtual void Progress();

    int32_t GetPercent() const { return FPercent; }
    TStream& GetTarget() { return *FTarget; }

    TProgressEvent OnProgress;

private:
    int32_t FPercent = 0;
    std::unique_ptr<TStream> FTarget;
};
