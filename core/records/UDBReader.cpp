// The base of the database record source: a table or a query of one database side.
#include "core/records/UDBReader.h"

#include "support/USysInfo.h"

#include "support/UTextList.h"
#include "platform/text/TextBasics.h"

#include <algorithm>

// A long query text as its first 40 and last 20 bytes around "   ......   ", never cutting a
// UTF-8 character in two (the head ends before it, the tail starts after it).
static std::string AbbreviateQueryText(const std::string& Sql) {
    if (Sql.size() <= 256)
        return Sql;
    const size_t HeadLength = Utf8CutLength(Sql, 40);
    size_t TailStart = Sql.size() - 20;
    while (TailStart < Sql.size() && (static_cast<unsigned char>(Sql[TailStart]) & 0xC0) == 0x80)
        ++TailStart;
    return Sql.substr(0, HeadLength) + "   ......   " + Sql.substr(TailStart);
}

TDBReader::TDBReader() {
    FHasHeader = true;
}

int64_t TDBReader::GetRecordCount() {
    return FRecordCount;
}

int TDBReader::GetColumnCount() {
    return static_cast<int>(FColumnNames.size());
}

std::string TDBReader::GetDesc() {
    if (FSourceKind != "Table")
        return "From Query: " + AbbreviateQueryText(FSql);
    std::string Desc = "From Table: ";
    if (!FSchema.empty())
        Desc.append(FSchema).append(".");
    return Desc.append(FTableName);
}

std::string TDBReader::GetBadFileName() {
    // The table name comes from the catalogue or the user: it must not lead out of the folder.
    std::string Lower = FTableName;
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](char C) {
        if (C == '/' || C == '\0')
            return '_';
        return AsciiLowerChar(C);
    });
    return ProductDataFolder("Kestrova") + Lower + "_bad.csv";
}
