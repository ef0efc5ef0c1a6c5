// The batch-file creator of this program: the batch-file dialog with options that also store the
// application's logons.
#pragma once

#include "core/batch/UBatchFileCreator.h"

/// Makes the window layer's batch-file dialog with TLogonBatchOptions over the application's
/// source and destination logon options.
class TLogonBatchFileCreator : public TBatchFileCreator {
public:
    /// Raises EKestrova "No batch file dialog is available." in a run without windows.
    std::unique_ptr<TBatchFileCreateDlg> NewBatchFileCreateDlg() override;
};
