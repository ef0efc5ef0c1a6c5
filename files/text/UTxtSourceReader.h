// The delimited-text source seen through the settings interface of the text source options, and
// its registration with the source-reader makers of the core.
#pragma once

#include "files/text/UTxtReader.h"

#include "core/ports/USourceReaderMakers.h"

#include <cstdint>
#include <string>

/// A TTxtReader that the text source options configure through TTxtReaderSettings.
class TTxtSourceReader : public TTxtReader, public TTxtReaderSettings {
public:
    void SetFileName(const std::string& FileName) override;
    void SetFileNameAsColumn(bool Value) override;
    void SetFileNameWithoutExt(bool Value) override;
    void SetFileNameFolder(const std::string& Folder) override;
    void SetEncodingName(const std::string& Name) override;
    void SetStartRow(int64_t StartRow) override;
    void SetMultiLine(bool Value) override;
    void SetDelimiter(char Delimiter) override;
    void SetQuoteChar(char QuoteChar) override;
    void SetHasHeader(bool Value) override;
    void SetColumnCount(int ColumnCount) override;
};

/// Registers TTxtSourceReader as the maker of text sources. Call once at start-up.
void RegisterTxtReaderMaker();
