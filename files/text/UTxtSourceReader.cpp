// The delimited-text source seen through the settings interface of the text source options, and
// its registration with the source-reader makers of the core.
#include "files/text/UTxtSourceReader.h"

#include <memory>

// Passes each setting of the text source options on to the setter of the same name in a reader
// base class. The calls name that base explicitly: without the qualifier, a setter would call
// itself without end. RegisterTxtReaderMaker installs a factory that builds a new reader and
// returns it both as the owning pointer and as the settings interface through which it is
// configured.
void TTxtSourceReader::SetFileName(const std::string& FileName) {
    TTxtReader::SetFileName(FileName);
}

void TTxtSourceReader::SetFileNameAsColumn(bool Value) {
    TFileReader::SetFileNameAsColumn(Value);
}

void TTxtSourceReader::SetFileNameWithoutExt(bool Value) {
    TFileReader::SetFileNameWithoutExt(Value);
}

void TTxtSourceReader::SetFileNameFolder(const std::string& Folder) {
    TFileReader::SetFileNameFolder(Folder);
}

void TTxtSourceReader::SetEncodingName(const std::string& Name) {
    TTxtReader::SetEncodingName(Name);
}

void TTxtSourceReader::SetStartRow(int64_t StartRow) {
    TTxtReader::SetStartRow(StartRow);
}

void TTxtSourceReader::SetMultiLine(bool Value) {
    TTxtReader::SetMultiLine(Value);
}

void TTxtSourceReader::SetDelimiter(char Delimiter) {
    TTxtReader::SetDelimiter(Delimiter);
}

void TTxtSourceReader::SetQuoteChar(char QuoteChar) {
    TTxtReader::SetQuoteChar(QuoteChar);
}

void TTxtSourceReader::SetHasHeader(bool Value) {
    TDataReader::SetHasHeader(Value);
}

void TTxtSourceReader::SetColumnCount(int ColumnCount) {
    TTxtReader::SetColumnCount(ColumnCount);
}

void RegisterTxtReaderMaker() {
    SetTxtReaderMaker([] {
        auto Reader = std::make_unique<TTxtSourceReader>();
        // Taken before the move, because Reader is null afterwards; the object itself stays where
        // it is, so this pointer remains valid.
        TTxtReaderSettings* Settings = Reader.get();
        return TMadeSourceReader<TTxtReaderSettings>{std::move(Reader), Settings};
    });
}
