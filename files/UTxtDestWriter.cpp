// The delimited-text destination seen through the settings interface of the text export options.
#include "files/UTxtDestWriter.h"

#include "platform/base/Error.h"

#include <charconv>

// Passes each export setting on to the file writer or delimited-text writer beneath it, so no
// setting is stored here. Column indexes are the exception: they arrive as text and are converted
// to integers before being set as positions. One bad entry raises an error before any position is
// set.
std::vector<int> ColumnIndexesToPositions(const std::vector<std::string>& Indexes) {
    std::vector<int> Positions;
    Positions.reserve(Indexes.size());
    for (const std::string& Text : Indexes) {
        int Position = 0;
        const char* End = Text.data() + Text.size();
        const auto [Stop, Error] = std::from_chars(Text.data(), End, Position);
        // The number must fill the whole text: "12" gives 12 and "-1" gives -1, while "12a", "
        // 12", "+12" and a value too large for int are refused.
        if (Text.empty() || Error != std::errc() || Stop != End)
            throw EKestrova("\"" + Text + "\" is not a valid integer value");
        Positions.push_back(Position);
    }
    return Positions;
}

// The base class is named in the call because an unqualified call would recurse into this method;
// the other forwarding setters do the same.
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
