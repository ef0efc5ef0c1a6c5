// The Oracle table creator: Oracle's data types, 30-character names in upper case.
#include "database/dialects/UOracleTableCreator.h"

#include "platform/text/TextBasics.h"
#include "database/dialects/UOracleDBHelper.h"

#include <locale.h>
#include <wctype.h>

// Initialize runs in this constructor's body, so any virtual call it makes reaches this class's
// overrides; from a base constructor it would not.
TOracleTableCreator::TOracleTableCreator() {
    Initialize();
}

// Oracle keeps index names unique within a schema, so two tables of one schema cannot share one.
bool TOracleTableCreator::IndexNamesPerTable() const {
    return false;
}

int TOracleTableCreator::GetMaxTableNameLength() const {
    return 30;
}

int TOracleTableCreator::GetMaxFieldNameLength() const {
    return 30;
}

int TOracleTableCreator::GetMaxColumnCount() const {
    return 1000;
}

// Every letter gets its capital, not only the ASCII ones: "Łódź" gives "ŁÓDŹ", never "ŁóDź".
static std::string UpperEveryLetter(const std::string& Name) {
    // Created on the first call and kept for the life of the process. Naming the locale makes the
    // result independent of the one the process runs under; if it cannot be created, only ASCII
    // letters are raised.
    static const locale_t Utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!Utf8)
        return AsciiUpper(Name);
    std::string Result;
    size_t Pos = 0;
    while (Pos < Name.size()) {
        const auto Lead = static_cast<unsigned char>(Name[Pos]);
        // The lead byte's high bits give the sequence length: 0xC5 >> 5 is 6, so two bytes. A
        // stray continuation byte such as 0x82 matches no case and gives 0.
        const size_t Length = Lead < 0x80       ? 1
                              : Lead >> 5 == 6  ? 2
                              : Lead >> 4 == 14 ? 3
                              : Lead >> 3 == 30 ? 4
                                                : 0;
        // The length test comes first so that the loop below cannot read past the end of a name
        // cut off inside a character.
        bool Whole = Length > 0 && Pos + Length <= Name.size();
        char32_t Code = Length == 1   ? Lead
                        : Length == 2 ? Lead & 0x1F
                        : Length == 3 ? Lead & 0x0F
                                      : Lead & 0x07;
        for (size_t Index = 1; Whole && Index < Length; ++Index) {
            const auto Next = static_cast<unsigned char>(Name[Pos + Index]);
            Whole = (Next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: "ł" is C5 82, so 0x05 << 6 | 0x02 gives 0x142.
            Code = (Code << 6) | (Next & 0x3F);
        }
        if (!Whole) {
            // Bytes that are no character are kept as they are.
            Result += Name[Pos++];
            // Only one byte was consumed, so decoding resumes at the very next one and a valid
            // letter after a bad byte is still raised.
            continue;
        }
        const auto Upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(Code), Utf8));
        // Only a capital of the same encoded length replaces the letter, so limits stay exact.
        const size_t UpperLength = Upper < 0x80 ? 1 : Upper < 0x800 ? 2 : Upper < 0x10000 ? 3 : 4;
        if (UpperLength != Length) {
            // Dotless "ı" takes two bytes but its capital "I" one, so it stays as it is.
            Result.append(Name, Pos, Length);
        } else if (Length == 1) {
            Result += static_cast<char>(Upper);
        } else {
            static const unsigned char LeadMark[] = {0, 0, 0xC0, 0xE0, 0xF0};
            // The reverse of the decoding: 0x141 ("Ł") gives 0xC0 | 5 = C5, then 0x80 | 1 = 81.
            Result += static_cast<char>(LeadMark[Length] | (Upper >> (6 * (Length - 1))));
            for (size_t Index = Length - 1; Index > 0; --Index)
                Result += static_cast<char>(0x80 | ((Upper >> (6 * (Index - 1))) & 0x3F));
        }
        Pos += Length;
    }
    return Result;
}

// Names that differ only in case become the same name here.
std::string TOracleTableCreator::NormalizeName(const std::string& Name) const {
    return UpperEveryLetter(Name);
}

void TOracleTableCreator::CreateDBHelper() {
    FDBHelper = std::make_unique<TOracleDBHelper>();
}

void TOracleTableCreator::GetFieldTypes() {
    FFieldTypes = TTextList{"binary_double",
                            "binary_float",
                            "blob",
                            "clob",
                            "char(255)",
                            "date",
                            "long",
                            "long raw",
                            "nclob",
                            "number",
                            "nvarchar2(255)",
                            "raw(2000)",
                            "timestamp",
                            "timestamp with local time zone",
                            "timestamp with time zone",
                            "varchar2(255)"};
    // Spelled exactly as its entry in the list above; keep the two in step when changing the
    // length.
    FDefaultFieldType = "nvarchar2(255)";
}

// Each entry repeats the spelling used in FFieldTypes. The long types are listed although Oracle
// does not class them as LOBs; raw(2000) is left out.
void TOracleTableCreator::GetLobTypes() {
    FLobTypes = TTextList{"blob", "clob", "long", "long raw", "nclob"};
}
