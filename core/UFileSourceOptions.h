// Base of the source options of every file kind: the file that is read and its web address.
#pragma once

#include "core/USourceOptions.h"
#include "platform/text/Paths.h"

#include <string>

/// What every file source shares: the local file and the address it may be downloaded from.
class TFileSourceOptions : public TSourceOptions {
public:
    /// The local file that is read.
    std::string FileName;
    /// Web address the file is downloaded from; empty for a local file.
    std::string SourceUrl;

    /// The file that is read.
    virtual std::string GetFileName() const { return FileName; }

    /// The web address when one is set, else the file name.
    std::string GetSourceName() const override { return SourceUrl.empty() ? FileName : SourceUrl; }
    /// The name of the file that is read, without its folder.
    std::string GetItemShortName() const override { return ExtractFileName(GetFileName()); }
};
