// Base of the containers of a many-file destination: where each item's file goes.
#include "core/options/sets/UDestSetContainOptions.h"

#include "core/options/sets/UDestSetOptions.h"
#include "platform/text/Paths.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

std::string TDestSetContainOptions::GetSafeItemName(const std::string& Name) const {
    std::string Safe = Name;
    for (auto& C : Safe)
        if (C == '\\' || C == '/' || C == ':')
            C = '_';
    return Safe;
}

std::string TDestSetContainOptions::TakeItemFile(const std::string& Folder, const std::string& Ext,
                                                 const TReferableItems& Items) {
    if (Items.FirstOfRun)
        FFilesOfRun.clear();
    const std::string Base =
        IncludeTrailingPathDelimiter(Folder) + GetSafeItemName(Items.DestItemName);
    const std::string Wanted = Base + "." + Ext;
    std::string File = Wanted;
    // Names that differ only in characters a file name cannot hold ("A/B", "A_B") would
    // otherwise replace each other's file.
    for (int Number = 2; FFilesOfRun.contains(File); ++Number)
        File = Base + "_" + std::to_string(Number) + "." + Ext;
    if (File != Wanted)
        TLog::GetLogger().Log(
            LogLevelWarn, "The file " + Wanted + " is written by an earlier item of this run: " +
                              Items.SourceItemName + " is written to " + File + ".");
    FFilesOfRun.insert(File);
    return File;
}
