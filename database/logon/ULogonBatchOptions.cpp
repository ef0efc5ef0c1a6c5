// Batch options that also store the two sides' logons in the session file.
#include "database/logon/ULogonBatchOptions.h"

#include "database/logon/UDBLogonOptions.h"

// Puts the two logons ahead of the base class's work, checking them before the file names and
// saving them before the batch file is written, and skips a side that is null.
bool TLogonBatchOptions::Validate() {
    for (TDBLogonOption* Option : {SourceLogonOption, DestLogonOption}) {
        if (Option && !Option->Validate()) {
            ErrorMsg = Option->ErrorMessage;
            return false;
        }
    }
    return TBatchOptions::Validate();
}

void TLogonBatchOptions::WriteLogons() {
    if (SourceLogonOption)
        SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
    if (DestLogonOption)
        DestLogonOption->SaveToIni(SessionFile, "TargetDB");
}

std::string TLogonBatchOptions::RunNotice() const {
    // SavePassword set with an empty Password still gives the notice, and one such side is enough.
    for (const TDBLogonOption* Option : {SourceLogonOption, DestLogonOption})
        if (Option && !(Option->SavePassword && !Option->Password.empty()))
            return "The logon password is not saved in the session file: the run needs it saved "
                   "(log on with Save Password and make the batch file again) or the environment "
                   "variable " +
                   std::string(CmdLinePasswordVariable) + " set to it.";
    return {};
}

void TLogonBatchOptions::WriteBatchFile() {
    // If saving a logon raises, the base class's step does not run.
    WriteLogons();
    TBatchOptions::WriteBatchFile();
}
