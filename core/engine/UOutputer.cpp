// Base of every outputer: where the lines of a run go.
#include "core/engine/UOutputer.h"

#include "support/UFileLogAppender.h"

void TOutputer::WriteLine(const std::string& Text) {
    if (FLogFileName.empty())
        return;
    if (FLogFailuresToStdErr)
        AppendLineToLogFile(FLogFileName, Text);
    else
        AppendLineToFile(FLogFileName, Text);
}
