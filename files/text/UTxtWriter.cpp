// The delimited-text destination: one line per record, values optionally quoted, optional header.
#include "files/text/UTxtWriter.h"

#include "platform/base/Error.h"
#include "tables/UTableInfo.h"

#include <cstring>

TTxtWriter& TTxtWriter::SetDelimiter(const std::string& Delimiter) {
    if (Delimiter == "TAB")
        FDelimiter = "\t";
    else if (Delimiter == "WHITESPACE")
        FDelimiter = " ";
    else
        FDelimiter = Delimiter;
    return *this;
}

TTxtWriter& TTxtWriter::SetQuotedBy(const std::string& Quote) {
    FQuote = Quote;
    return *this;
}

TTxtWriter& TTxtWriter::SetHeader(bool Header) {
    FHeader = Header;
    return *this;
}

TTxtWriter& TTxtWriter::SetTrailing(bool Trailing) {
    FTrailing = Trailing;
    return *this;
}

TTxtWriter& TTxtWriter::SetQuotedNumber(bool QuotedNumber) {
    FQuotedNumber = QuotedNumber;
    return *this;
}

TTxtWriter& TTxtWriter::SetReplaceCRLF(bool ReplaceCRLF) {
    FReplaceCRLF = ReplaceCRLF;
    return *this;
}

TTxtWriter& TTxtWriter::SetDelimiterText(const std::string& Delimiter) {
    FDelimiter = Delimiter;
    return *this;
}

TTxtWriter& TTxtWriter::SetQuoteChar(char Quote) {
    FQuote.assign(1, Quote);
    return *this;
}

TTxtWriter& TTxtWriter::SetSourceColumns(const std::vector<std::string>& Columns) {
    FSourceColumns = Columns;
    return *this;
}

bool TTxtWriter::WritesNullAsEmpty() {
    return true;
}

void TTxtWriter::Open() {
    OpenFile();
    if (FHeader) {
        const std::vector<std::string>& Names = GetColumnNames();
        FLine.clear();
        for (size_t Index = 0; Index < Names.size(); ++Index) {
            FLine += FQuote;
            FLine += Names[Index];
            FLine += FQuote;
            if (Index + 1 < Names.size() || FTrailing)
                FLine += FDelimiter;
        }
        FLine += "\r\n";
        WriteText(FLine);
    }
    ClearValues();
}

bool TTxtWriter::IsNumericColumn(size_t Index) {
    const std::vector<std::string>& Names = GetColumnNames();
    const std::string& Name =
        FSourceColumns.size() == Names.size() ? FSourceColumns[Index] : Names[Index];
    TFieldType Type = TFieldType::ftUnknown;
    if (!FFieldTypes.TryGetValue(Name, Type))
        throw EKestrova("Dictionary key does not exist");
    return IsNumericFieldType(Type);
}

void TTxtWriter::AppendQuoted(const std::string& Value) {
    FLine += FQuote;
    const bool IsDoublingQuotes = FQuote == "\"";
    if (!IsDoublingQuotes && !FReplaceCRLF) {
        FLine += Value;
    } else {
        // Copy runs of plain bytes at once; only quotes and line breaks need care.
        const char* Cursor = Value.data();
        const char* const End = Cursor + Value.size();
        while (Cursor < End) {
            const char* Special = Cursor;
            while (Special < End && *Special != '"' && *Special != '\r' && *Special != '\n')
                ++Special;
            FLine.append(Cursor, static_cast<size_t>(Special - Cursor));
            if (Special == End)
                break;
            switch (*Special) {
            case '"':
                FLine += IsDoublingQuotes ? "\"\"" : "\"";
                break;
            case '\r':
                FLine += FReplaceCRLF ? ' ' : '\r';
                break;
            case '\n':
                if (!FReplaceCRLF)
                    FLine += '\n';
                break;
            }
            Cursor = Special + 1;
        }
    }
    FLine += FQuote;
}

void TTxtWriter::Write() {
    FLine.clear();
    const size_t Count = FValues.size();
    for (size_t Index = 0; Index < Count; ++Index) {
        const std::string& Value = FValues[Index];
        if (!FQuotedNumber && Index < GetColumnNames().size() && IsNumericColumn(Index))
            FLine += Value;
        else
            AppendQuoted(Value);
        if (Index + 1 < Count || FTrailing)
            FLine += FDelimiter;
    }
    FLine += "\r\n";
    WriteText(FLine);
}

void TTxtWriter::WriteValues(const std::vector<std::string>& Values) {
    FValues.resize(Values.size());
    for (size_t Index = 0; Index < Values.size(); ++Index)
        FValues[Index] =
            WritesNullAsEmpty() && Values[Index] == "null" ? std::string() : Values[Index];
    Write();
}
