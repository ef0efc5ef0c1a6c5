// Batch options that also store the two sides' logons in the session file.
#include "database/logon/ULogonBatchOptions.h"

#include "database/logon/UDBLogonOptions.h"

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

void TLogonBatchOptions::WriteBatchFile() {
    WriteLogons();
    TBatchOptions::WriteBatchFile();
}
