// The delimited-text destination seen through the settings interface of the text export options.
#include "files/text/UTxtDestWriter.h"

void TTxtDestWriter::SetDelimiter(const std::string& Delimiter) {
    TTxtWriter::SetDelimiter(Delimiter);
}

void TTxtDestWriter::SetQuotedBy(const std::string& Quote) {
    TTxtWriter::SetQuotedBy(Quote);
}

void TTxtDestWriter::SetHeader(bool Header) {
    TTxtWriter::SetHeader(Header);
}

void TTxtDestWriter::SetTrailing(bool Trailing) {
    TTxtWriter::SetTrailing(Trailing);
}

void TTxtDestWriter::SetQuotedNumber(bool QuotedNumber) {
    TTxtWriter::SetQuotedNumber(QuotedNumber);
}

void TTxtDestWriter::SetReplaceCRLF(bool ReplaceCRLF) {
    TTxtWriter::SetReplaceCRLF(ReplaceCRLF);
}
