// The record loop of one item: reads record after record, converts each, counts failures, stops at
// the error limit or when told to, and keeps the window responsive.
#include "core/engine/UIterativeConverter.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "core/ports/UUIAgent.h"

#include <algorithm>

TIterativeConverter::TIterativeConverter() : FStatus(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() = default;

void TIterativeConverter::SetClock(TTickClock Clock) {
    FStatus->SetClock(std::move(Clock));
}

bool TIterativeConverter::IsTotalRowsEstimated() {
    return FStatus->TotalRows == -1;
}

bool TIterativeConverter::Execute() {
    FCurrentStep.clear();
    try {
        Init();
        if (SkipConvert()) {
            ClearStatus();
        } else {
            StartConvert();
            DoConvert();
            EndConvert();
        }
    } catch (const std::exception&) {
        try {
            Done();
        } catch (const std::exception& DoneError) {
            // The first failure is the one to report; this one only reaches the log.
            TLog::GetLogger().Error(DoneError.what());
        }
        throw;
    }
    Done();
    return true;
}

void TIterativeConverter::StartConvert() {
    FStopped = false;
    FErrorLogCount = 0;
    CalcTotalRows();
    FStatus->Reset();
}

void TIterativeConverter::EndConvert() {
    if (!FStopped)
        FStatus->AdjustTotal();
    FStatus->Finish();
}

void TIterativeConverter::ClearStatus() {
    FStatus->ClearCounters();
    FRecordCounter = 0;
    FStopped = false;
}

void TIterativeConverter::DoConvert() {
    FRecordCounter = 0;
    FLastRefreshTime = NowMs();
    FCurrentStep = "HasNext";
    while (HasNext() && !ShouldStop()) {
        FCurrentStep = "Next";
        Next();
        FCurrentStep = "ConvertOneRecord";
        ConvertOneRecord();
        FCurrentStep = "DoAfterConvertSome";
        DoAfterConvertSome(/*Final=*/false);
        ++FRecordCounter;
        FCurrentStep = "HasNext";
    }
    FinishRecords();
}

bool TIterativeConverter::ShouldStop() {
    if (FStopped)
        return true;
    if (FErrorLimit > 0 && FStatus->ErrorCount > FErrorLimit) {
        FStatus->Message = "Maxinum error count (" + std::to_string(FErrorLimit) + ") exceeded. ";
        TLog::GetLogger().Debug(FStatus->Message);
        FStatus->DoMessage();
        return true;
    }
    return !IsTotalRowsEstimated() && FStatus->TotalRows < FRecordCounter;
}

void TIterativeConverter::DoAfterConvertSome(bool Final) {
    FStatus->Succeeded =
        std::max<int64_t>(FRecordCounter - FStatus->ErrorCount + (Final ? 0 : 1), 0);
    FStatus->DoProgress();
    const double Now = NowMs();
    if (Now - FLastRefreshTime > 1000) {
        GetUIAgent().ProcessMessages();
        FLastRefreshTime = Now;
    }
}

void TIterativeConverter::ReportError(const std::string& Text, const std::exception& Error) {
    FStatus->ErrorText = Text + "\r\n" + Error.what();
    FStatus->DoError();
    if (FErrorLogCount < 5) {
        TLog::GetLogger().Error(Error.what());
        ++FErrorLogCount;
    }
}

void TIterativeConverter::ReportException(const std::exception& Error) {
    FStatus->ErrorText =
        "On record index " + std::to_string(FRecordCounter) + ", " + std::string(Error.what());
    FStatus->DoError();
    TLog::GetLogger().Error(Error.what());
}
