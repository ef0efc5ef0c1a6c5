// An outputer that follows the events of a conversion status.
#pragma once

#include "core/engine/UOutputer.h"

/// Binds its five event operations to the callbacks of a status.
class TConvertOutputer : public TOutputer {
public:
    /// Keeps the status and makes its OnError, OnMessage, OnStart, OnEnd and OnProgress call the
    /// operations of the same names.
    void AttachStatus(TConvertStatus& Status) override;

    virtual void OnError(TConvertStatus& Status) = 0;
    virtual void OnMessage(TConvertStatus& Status) = 0;
    virtual void OnStart(TConvertStatus& Status) = 0;
    virtual void OnEnd(TConvertStatus& Status) = 0;
    virtual void OnProgress(TConvertStatus& Status) = 0;

    /// The attached status; nullptr before AttachStatus.
    TConvertStatus* GetStatus() const { return FStatus; }

protected:
    TConvertStatus* FStatus = nullptr;
};
