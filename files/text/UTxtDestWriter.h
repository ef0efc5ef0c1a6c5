// The delimited-text destination seen through the settings interface of the text export options.
#pragma once

#include "files/text/UTxtWriter.h"

#include "core/ports/UFileWriterMakers.h"

#include <string>
#include <vector>

/// A TTxtWriter that the text export options configure through TTxtWriterSettings.
class TTxtDestWriter : public TTxtWriter, public TTxtWriterSettings {
public:
    void SetFileName(const std::string& FileName) override;
    void SetEncoding(const std::string& Encoding) override;
    void SetDestOptions(TTableStruct* TableStruct) override;
    void SetColumnNames(const std::vector<std::string>& Names) override;
    /// Each entry is the output position of the record's column at that index ("-1" drops the
    /// value). An entry that is no integer raises EKestrova "\"<text>\" is not a valid integer
    /// value" and leaves the positions as they were.
    void SetColumnIndexes(const std::vector<std::string>& Indexes) override;
    void SetDelimiter(const std::string& Delimiter) override;
    void SetQuotedBy(const std::string& Quote) override;
    void SetHeader(bool Header) override;
    void SetTrailing(bool Trailing) override;
    void SetQuotedNumber(bool QuotedNumber) override;
    void SetReplaceCRLF(bool ReplaceCRLF) override;
};
