// The delimited-text destination seen through the settings interface of the text export options.
#include "files/text/UTxtDestWriter.h"

void TTxtDestWriter::SetFileName(const std::string& FileName) {
    TFileWriter::SetFileName(FileName);
}

void TTxtDestWriter::SetEncoding(const std::string& Encoding) {
    TFileWriter::SetEncoding(Encoding);
}

void TTxtDestWriter::SetDestOptions(TTableStruct* TableStruct) {
    TFileWriter::SetDestOptions(TableStruct);
}

void TTxtDestWriter::SetColumnNames(const std::vector<std::string>& Names) {
    TFileWriter::SetColumnNames(Names);
}

void TTxtDestWriter::SetColumnIndexes(const std::vector<std::string>& Indexes) {
    SetColumnPositions(ColumnIndexesToPositions(Indexes));
}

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
