// An outputer that follows the events of a conversion status.
#include "core/engine/UConvertOutputer.h"

#include "core/engine/UConvertStatus.h"

void TConvertOutputer::AttachStatus(TConvertStatus& Status) {
    FStatus = &Status;
    Status.OnError = [this](TConvertStatus& S) { OnError(S); };
    Status.OnMessage = [this](TConvertStatus& S) { OnMessage(S); };
    Status.OnStart = [this](TConvertStatus& S) { OnStart(S); };
    Status.OnEnd = [this](TConvertStatus& S) { OnEnd(S); };
    Status.OnProgress = [this](TConvertStatus& S) { OnProgress(S); };
}
