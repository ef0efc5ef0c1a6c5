// Base of every outputer: where the lines of a run go.
#include "core/UOutputer.h"

#include "core/UFileLogAppender.h"

void TOutputer::WriteLine(const std::string& Text) {
    if (FLogFileName.empty())
        return;
    AppendLineToFile(FLogFileName, Text);
}
