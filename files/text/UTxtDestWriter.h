// The delimited-text destination seen through the settings interface of the text export options.
#pragma once

#include "files/text/UTxtWriter.h"

#include "core/ports/UFileWriterMakers.h"

#include <string>
#include <vector>

/// A TTxtWriter that the text export options configure through TTxtWriterSettings.
class TTxtDestWriter : public TConfiguredFileWriter<TTxtWriter, TTxtWriterSettings> {
public:
    void SetDelimiter(const std::string& Delimiter) override;
    void SetQuotedBy(const std::string& Quote) override;
    void SetHeader(bool Header) override;
    void SetTrailing(bool Trailing) override;
    void SetQuotedNumber(bool QuotedNumber) override;
    void SetReplaceCRLF(bool ReplaceCRLF) override;
};
