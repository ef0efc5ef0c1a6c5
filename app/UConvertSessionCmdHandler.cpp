// Runs one session file of a command-line run through the engine, with its lines in the log file.
#include "app/UConvertSessionCmdHandler.h"

#include "core/engine/UBatchOutputer.h"
#include "core/engine/UConvertOutputer.h"
#include "core/session/UConvertSession.h"
#include "core/engine/UConvertSessionExecutor.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/engine/USessionExecutor.h"

#include <cstdint>

namespace {

/// Counts the items that end "Success"; every other item failed or failed in part.
class TItemResultCounter : public TBatchOutputer {
public:
    void SetItemSource(const std::string&) override {}
    void SetItemResult(const std::string& Result) override {
        if (Result == "Success")
            ++FSucceeded;
    }
    void SetItemRecords(int64_t) override {}
    void SetItemDest(const std::string&) override {}
    void Start() override { FSucceeded = 0; }
    void SetItemCount(int64_t Count) override { FItemCount = Count; }
    void Finish(int64_t) override {}
    void ShowMessage(const std::string&) override {}

    /// Whether an item did not end "Success" (one whose report could not be made included).
    bool HasFailedItems() const { return FSucceeded < FItemCount; }

private:
    int64_t FItemCount = 0;
    int64_t FSucceeded = 0;
};

/// Puts the kind of the running task into CurrentConvertTypeOptions and takes it out again, so the
/// reference never outlives the session.
class TCurrentKindScope {
public:
    explicit TCurrentKindScope(TConvertTypeOptions* Options)
        : FPrevious(CurrentConvertTypeOptions) {
        CurrentConvertTypeOptions = Options;
    }
    ~TCurrentKindScope() { CurrentConvertTypeOptions = FPrevious; }
    TCurrentKindScope(const TCurrentKindScope&) = delete;
    TCurrentKindScope& operator=(const TCurrentKindScope&) = delete;

private:
    TConvertTypeOptions* FPrevious;
};

} // namespace

TSessionRunResult TConvertSessionCmdHandler::Execute(const std::string& SessionFile,
                                                     const std::string& LogFile) {
    std::unique_ptr<TConvertSession> Session = FFactory.NewSession(SessionFile);
    std::unique_ptr<TConvertOutputer> Outputer = FFactory.NewOutputer(SessionFile, LogFile);
    std::unique_ptr<TSessionExecutor> Executor = FFactory.NewSessionExecutor(SessionFile);
    TCurrentKindScope KindScope(&Session->GetConvertTypeOptions());

    TItemResultCounter Counter;
    auto* ConvertExecutor = dynamic_cast<TConvertSessionExecutor*>(Executor.get());
    const bool ConvertExecutorMade = ConvertExecutor != nullptr;
    if (ConvertExecutor)
        ConvertExecutor->SetBatchOutputer(&Counter);
    Executor->SetSession(Session.get());
    Executor->SetOutputer(Outputer.get());
    const bool Ran = Executor->Execute();
    const bool ConnectionLost = ConvertExecutor && ConvertExecutor->IsConnectionLost();
    const bool NothingLoaded = ConvertExecutor && ConvertExecutor->GetTotalRecords() == 0;
    const bool Stopped = ConvertExecutor && (ConvertExecutor->GetStopSignal() != 0 ||
                                             ConvertExecutor->IsAfterRunFailed());
    // The executor goes before the session and the outputer it points to.
    Executor.reset();
    ConvertExecutor = nullptr;
    if (!Ran)
        return TSessionRunResult::RunFailed;
    // A lost connection before any row was loaded: the run did nothing useful.
    if (ConnectionLost && NothingLoaded)
        return TSessionRunResult::RunFailed;
    if (Stopped || (ConvertExecutorMade && Counter.HasFailedItems()))
        return TSessionRunResult::ItemsFailed;
    return TSessionRunResult::Succeeded;
}
