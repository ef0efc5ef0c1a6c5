// Batch options that also store the two sides' logons in the session file, so the unattended run
// can connect.
#pragma once

#include "core/batch/UBatchOptions.h"

class TDBLogonOption;

/// The batch options of this program: the logons go into [SourceDB] and [TargetDB] of the session
/// file when the batch file is written.
class TLogonBatchOptions : public TBatchOptions {
public:
    /// The logon options of the two sides (not owned; the same object when the sides share one).
    TDBLogonOption* SourceLogonOption = nullptr;
    TDBLogonOption* DestLogonOption = nullptr;

    /// Each set logon option's own check first (its error text becomes ErrorMsg), then the base
    /// check of the three file names.
    [[nodiscard]] bool Validate() override;
    /// WriteLogons, then the batch file.
    void WriteBatchFile() override;
    /// When a set logon does not save its password, the run cannot log on by the session file
    /// alone: it says the run needs a saved password or KESTROVA_ORACLE_PASSWORD.
    std::string RunNotice() const override;
    /// The source option into [SourceDB] and the destination option into [TargetDB] of the
    /// session file, each only when set. A saved password is stored enciphered, and only when the
    /// logon's SavePassword is set.
    void WriteLogons();
};
