// Reading the worksheet parts of an XLSX package. The rows and cells ("sheetData", nearly all of a
// part) are read in one pass over the XML text, without a document tree; the few elements around
// them are parsed into a small tree of their own.
#include "platform/base/StopRequest.h"
#include "platform/text/DateTime.h"
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XlsxReader.h"
#include "spreadsheet/xlsx/XlsxReaderInternal.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace xlsxread;

namespace xlsxread {

namespace {

/// A cell's text buffer that grew past this (1 MiB) is freed once its cell has the text.
constexpr size_t LargeCellRoom = size_t{1} << 20;

/// The most bytes of a sheet part outside its rows (views, columns, merged ranges, links, page
/// setup): they are held and parsed into a tree, where the rows are read a piece at a time.
constexpr size_t MaxAroundRowsBytes = size_t{64} << 20;

// The four characters XML counts as white space; other blanks, such as a no-break space, stay part
// of a name or text.
bool IsSheetXmlSpace(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

/// The first "&" or CR at or after APos (npos when none): what a text needs decoded for. A plain
/// loop: find_first_of runs a search of its set for every byte.
size_t FindSheetAmpOrCr(std::string_view AText, size_t APos = 0) {
    for (size_t I = APos; I < AText.size(); ++I)
        if (AText[I] == '&' || AText[I] == '\r')
            return I;
    return std::string_view::npos;
}

} // namespace

// Appends ARaw with line ends turned to LF and references decoded, so "a&amp;b" followed by CR LF
// becomes "a&b" and one LF. A reference that can't be decoded is no error: its "&" is kept and the
// bytes after it are read as plain text. ARaw must not begin or end inside a reference or a CR LF
// pair, as nothing is remembered between two calls.
void AppendDecoded(std::string& AOut, std::string_view ARaw) {
    size_t I = 0;
    while (I < ARaw.size()) {
        const char C = ARaw[I];
        if (C == '\r') {
            // Line ends are read as LF, as XML asks.
            AOut += '\n';
            // CR LF is passed as one line end and a CR alone as one too. A pair split over two
            // calls would come out as two line ends, which is why TXmlScanner::Next holds back a
            // CR at the end of its window.
            I += (I + 1 < ARaw.size() && ARaw[I + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (C != '&') {
            const size_t Next = FindSheetAmpOrCr(ARaw, I);
            const size_t End = Next == std::string_view::npos ? ARaw.size() : Next;
            AOut.append(ARaw.data() + I, End - I);
            I = End;
            continue;
        }
        const size_t Semi = ARaw.find(';', I);
        // No ";" within 12 bytes means this is a bare "&" in the text. The longest reference with
        // a meaning and no leading zeros, "&#x10FFFF;", has its ";" 9 bytes after the "&".
        if (Semi == std::string_view::npos || Semi - I > 12) {
            AOut += '&';
            ++I;
            continue;
        }
        const std::string_view Ent = ARaw.substr(I + 1, Semi - I - 1);
        bool Done = true;
        if (Ent == "lt")
            AOut += '<';
        else if (Ent == "gt")
            AOut += '>';
        else if (Ent == "amp")
            AOut += '&';
        else if (Ent == "quot")
            AOut += '"';
        else if (Ent == "apos")
            AOut += '\'';
        else if (Ent.size() >= 2 && Ent[0] == '#') {
            uint32_t Cp = 0;
            // Hexadecimal needs a small "x". In "&#X41;" the "X" is taken for a decimal digit, the
            // conversion fails and the text stays as written.
            const bool Hex = Ent[1] == 'x';
            const std::string_view Digits = Ent.substr(Hex ? 2 : 1);
            // Both "&#65;" and "&#x41;" give 65, the letter "A". A number too large for 32 bits is
            // reported in Ec.
            const auto [P, Ec] =
                std::from_chars(Digits.data(), Digits.data() + Digits.size(), Cp, Hex ? 16 : 10);
            // The digits must be used up to the last one, so "&#12a;" is refused. Zero, the
            // surrogates and values past 0x10FFFF are not characters XML can hold and are left
            // undecoded as well.
            if (Ec == std::errc() && P == Digits.data() + Digits.size() && !Digits.empty() &&
                Cp != 0 && Cp <= 0x10FFFF && !(Cp >= 0xD800 && Cp <= 0xDFFF))
                AOut += pugi::as_utf8(std::wstring(1, static_cast<wchar_t>(Cp)));
            else
                Done = false;
        } else
            Done = false;
        if (Done) {
            I = Semi + 1;
        } else {
            // Only the "&" is passed, not the whole reference, so "&foo;" comes out unchanged and
            // a real reference starting right behind a stray "&" is still found.
            AOut += '&';
            ++I;
        }
    }
}

// Goes on with a comment, CDATA section or instruction whose opening Next has passed. The item may
// span many windows: FOpen stays set until its close is found, and the content of a CDATA section
// is handed out in pieces meanwhile. A result of tkEof means here that the item ended with nothing
// to hand out, not that the part ended.
TXmlScanner::TKind TXmlScanner::ContinueOpenItem() {
    const std::string_view Rest(FText.data() + FPos, FText.size() - FPos);
    const std::string_view Close = FOpen == oiComment ? "-->" : FOpen == oiCData ? "]]>" : "?>";
    const size_t End = Rest.find(Close);
    if (End != std::string_view::npos) {
        const bool CData = FOpen == oiCData;
        FOpen = oiNone;
        FPos += End + Close.size();
        // An empty "<![CDATA[]]>" yields no item, the same as a comment.
        if (CData && End > 0) {
            Text = Rest.substr(0, End);
            return tkCData;
        }
        return tkEof;
    }
    // No more text will come, so a close that is missing now stays missing. Fail throws, so
    // nothing below runs in this case.
    if (FFinal)
        Fail(FOpen == oiComment ? "a comment is not closed"
             : FOpen == oiCData ? "a CDATA section is not closed"
                                : "a processing instruction is not closed");
    // All but the bytes that may begin the close are done with.
    const size_t Done = Rest.size() > Close.size() - 1 ? Rest.size() - (Close.size() - 1) : 0;
    // With 10 bytes left and the close "-->", 8 are passed and 2 are kept, as they may be the "--"
    // of a close whose ">" comes with the next window.
    FPos += Done;
    // Rest was taken before FPos moved, so it still views the bytes just passed. FOpen is left set
    // and the next call carries on in the same section.
    if (FOpen == oiCData && Done > 0) {
        Text = Rest.substr(0, Done);
        return tkCData;
    }
    return tkNeedMore;
}

// A tag is handed out whole, so the window has to grow until its ">" is there. The size check
// stops that growth: without it a tag that never closes would pull the rest of the part into
// memory.
TXmlScanner::TKind TXmlScanner::UnclosedTag(const char* AWhat, size_t ASize) const {
    if (ASize > MaxXmlTagBytes) [[unlikely]]
        throw ESpreadsheetLimitError(
            (Source.empty() ? std::string() : Source + ": ") + "XML error in " + FPartName +
            " at byte " + std::to_string(FOffset + FCut + FPos) + ": a tag takes more than " +
            std::to_string(MaxXmlTagBytes) +
            " bytes, the most a tag of a workbook part may take; the read stopped there.");
    return Unclosed(AWhat);
}

// Hands out the next start tag, end tag or piece of text. Name, Attrs and Text are views into the
// window and end with it, so a caller copies what it needs before it moves the window. On
// tkNeedMore the caller adds text and gives the scanner the new window; a tag cut by the end of
// the window is then scanned again from its "<". One text may come as several tkText and tkCData
// items in a row.
TXmlScanner::TKind TXmlScanner::Next() {
    for (;;) {
        // Inside an open item a "<" has no meaning, so the item has to be finished before the
        // window is looked at for tags.
        if (FOpen != oiNone) {
            const TKind Kind = ContinueOpenItem();
            // Here tkEof says that the open item is closed. The loop then goes on with whatever
            // follows it.
            if (Kind != tkEof)
                return Kind;
            continue;
        }
        // An empty window is the end only when the feed has said that no more text comes.
        if (FPos >= FText.size())
            return FFinal ? tkEof : tkNeedMore;
        const char* Base = FText.data();
        // Text runs up to the next "<" or the end of the window. It is handed out as it stands in
        // the file, so decoding is left to the caller.
        if (Base[FPos] != '<') {
            // Texts of a sheet are mostly short values: a few bytes are looked at in place
            // before the library search takes over.
            size_t End = FPos;
            const size_t Near = std::min(FText.size(), FPos + 24);
            while (End < Near && Base[End] != '<')
                ++End;
            if (End == Near && End < FText.size()) {
                const void* Lt = std::memchr(Base + End, '<', FText.size() - End);
                End = Lt ? static_cast<size_t>(static_cast<const char*>(Lt) - Base) : FText.size();
            }
            // The text reaches the end of a window that will go on. What is there is handed out
            // now, apart from a tail that can't be decoded without the bytes after it.
            if (!FFinal && End == FText.size()) {
                // A reference or a CR LF that the end of the window cuts is handed out whole
                // with the text after it, not decoded in two halves.
                size_t Keep = End;
                // Looks back over at most 16 bytes for an "&" with no ";" after it. That is
                // enough, since AppendDecoded takes no reference whose ";" is more than 12 bytes
                // away. From "a &am" the piece "a " goes out and "&am" waits for the next window.
                for (size_t I = End; I > FPos && End - I < 16; --I)
                    if (Base[I - 1] == ';')
                        break;
                    else if (Base[I - 1] == '&') {
                        Keep = I - 1;
                        break;
                    }
                // The LF of this CR may be the first byte of the next window.
                if (Keep > FPos && Base[Keep - 1] == '\r')
                    --Keep;
                // Everything left is held back, so an item would be empty. Once the window is
                // final this block is skipped and the tail goes out as it is.
                if (Keep == FPos)
                    return tkNeedMore;
                End = Keep;
            }
            Text = std::string_view(Base + FPos, End - FPos);
            FPos = End;
            return tkText;
        }
        // The wait for 16 bytes makes sure that the openings compared below, the longest being the
        // 9 bytes of "<![CDATA[", are not judged from a cut piece.
        const std::string_view Rest(Base + FPos, FText.size() - FPos);
        // Short of a whole tag before the end of a text that goes on: wait for more.
        // (A tag running into the end is found below, as each kind scans for its end.)
        if (!FFinal && Rest.size() < 16)
            return tkNeedMore;
        // Nearly every tag of a sheet is a plain start or end tag: the second byte tells.
        const char Second = Rest.size() > 1 ? Rest[1] : '\0';
        if (Second == '!' || Second == '?') {
            // Comments, instructions and CDATA sections of any size go on as open items, a
            // window at a time.
            if (Rest.substr(0, 4) == "<!--") {
                FPos += 4;
                FOpen = oiComment;
                // Comments and instructions, which hand nothing to the caller, are counted; a
                // CDATA section, whose content is text, is not.
                ++FOpened;
                continue;
            }
            if (Rest.substr(0, 9) == "<![CDATA[") {
                FPos += 9;
                FOpen = oiCData;
                continue;
            }
            // The XML declaration at the start of a part also begins with "<?" and is passed in
            // this way.
            if (Second == '?') {
                FPos += 2;
                FOpen = oiInstruction;
                ++FOpened;
                continue;
            }
            // A document type declaration: skipped with its internal subset.
            int Depth = 0;
            // Starts behind "<!". A ">" between square brackets belongs to a declaration inside
            // the subset: in "<!DOCTYPE a [<!ELEMENT b ANY>]>" the last ">" ends the skip, not the
            // first.
            size_t I = 2;
            for (; I < Rest.size(); ++I) {
                if (Rest[I] == '[')
                    ++Depth;
                else if (Rest[I] == ']')
                    --Depth;
                else if (Rest[I] == '>' && Depth <= 0)
                    break;
            }
            // FPos still stands at the "<", so with more text the declaration is scanned anew from
            // its start.
            if (I >= Rest.size())
                return UnclosedTag("a declaration is not closed", Rest.size());
            FPos += I + 1;
            continue;
        }
        if (Second == '/') {
            const size_t End = Rest.find('>', 2);
            if (End == std::string_view::npos)
                return UnclosedTag("an end tag is not closed", Rest.size());
            std::string_view N(Rest.data() + 2, End - 2);
            // XML allows blanks between the name and the ">", as in "</row >". They are cut off so
            // that the name compares equal to that of the start tag.
            while (!N.empty() && IsSheetXmlSpace(N.back()))
                N.remove_suffix(1);
            if (N.empty())
                Fail("an end tag has no name");
            Name = N;
            FPos += End + 1;
            return tkEnd;
        }
        // A start tag: its name, then attributes up to the ">" outside quotes.
        size_t I = 1;
        // The name also ends at "/", so that "<v/>" gives "v".
        while (I < Rest.size() && !IsSheetXmlSpace(Rest[I]) && Rest[I] != '>' && Rest[I] != '/')
            ++I;
        if (I == 1)
            Fail("a tag has no name");
        Name = std::string_view(Rest.data() + 1, I - 1);
        const size_t AttrStart = I;
        char Quote = 0;
        // A ">" inside quotes is part of a value and does not end the tag. A "<" outside quotes
        // can't occur in a tag: the loop stops at it and the check below refuses the tag, rather
        // than reading on into the next one.
        for (; I < Rest.size(); ++I) {
            const char C = Rest[I];
            if (Quote) {
                if (C == Quote)
                    Quote = 0;
            } else if (C == '"' || C == '\'') {
                Quote = C;
            } else if (C == '>' || C == '<') {
                break;
            }
        }
        if (I >= Rest.size() || Rest[I] != '>') {
            // The scan ran out of window: the rest of the tag may still come. When the loop
            // stopped at a "<", or the text is final, no more text can help.
            if (!FFinal && I >= Rest.size())
                return UnclosedTag("a start tag is not closed", Rest.size());
            Fail("a start tag is not closed");
        }
        // The "/" counts only directly before the ">" and outside quotes: a value ending in "/"
        // has its quote in between. For "<v/>" the attributes start at 2 and the ">" is at 3, so
        // SelfClosing is true and Attrs is empty.
        SelfClosing = Rest[I - 1] == '/' && I - 1 >= AttrStart;
        Attrs = std::string_view(Rest.data() + AttrStart, I - AttrStart - (SelfClosing ? 1 : 0));
        FPos += I + 1;
        return tkStart;
    }
}

// Cuts the next attribute off the front of ARest and returns false once only blanks are left. The
// scanner itself is not changed, so the attributes of one tag can be walked more than once, as
// StartRow and ReadSheetRow do. ARawValue still has its references; AttrText decodes them. An
// error names the byte behind the tag, because Next has already moved past it.
bool TXmlScanner::NextAttribute(std::string_view& ARest, std::string_view& AName,
                                std::string_view& ARawValue) const {
    size_t I = 0;
    while (I < ARest.size() && IsSheetXmlSpace(ARest[I]))
        ++I;
    if (I >= ARest.size())
        return false;
    const size_t NameStart = I;
    while (I < ARest.size() && ARest[I] != '=' && !IsSheetXmlSpace(ARest[I]))
        ++I;
    AName = std::string_view(ARest.data() + NameStart, I - NameStart);
    while (I < ARest.size() && IsSheetXmlSpace(ARest[I]))
        ++I;
    // An empty name is refused here too, as in a tag with ="5" alone.
    if (I >= ARest.size() || ARest[I] != '=' || AName.empty())
        Fail("an attribute has no value");
    ++I;
    while (I < ARest.size() && IsSheetXmlSpace(ARest[I]))
        ++I;
    if (I >= ARest.size() || (ARest[I] != '"' && ARest[I] != '\''))
        Fail("an attribute value is not quoted");
    const char Quote = ARest[I];
    // Values are short: a plain loop rather than a library search.
    size_t End = I + 1;
    while (End < ARest.size() && ARest[End] != Quote)
        ++End;
    if (End >= ARest.size())
        Fail("an attribute value is not closed");
    // The value is viewed without its quotes, and ARest goes on behind the closing one. No blank
    // is asked for between two attributes.
    ARawValue = std::string_view(ARest.data() + I + 1, End - I - 1);
    ARest.remove_prefix(End + 1);
    return true;
}

// Never returns. The checks in the scanner count on that: the code after a failed check indexes
// the text as if the check had passed.
void TXmlScanner::Fail(const char* AWhat) const {
    throw EXMLReadError("XML error in " + FPartName + " at byte " +
                        std::to_string(FOffset + FCut + FPos) + ": " + AWhat);
}

} // namespace xlsxread

namespace {

/// Whether two short names are the same: a plain loop, where a library compare of a length not
/// known in advance costs a call per tag.
[[gnu::always_inline]] inline bool Same(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (A[I] != B[I])
            return false;
    return true;
}

// Returns a view into the same text, empty when there is nothing but blanks.
std::string_view TrimXmlSpace(std::string_view S) {
    while (!S.empty() &&
           (S.front() == ' ' || S.front() == '\t' || S.front() == '\r' || S.front() == '\n'))
        S.remove_prefix(1);
    while (!S.empty() &&
           (S.back() == ' ' || S.back() == '\t' || S.back() == '\r' || S.back() == '\n'))
        S.remove_suffix(1);
    return S;
}

// Takes off the prefix "x:", so "x:row" and "row" are treated alike. Names with another prefix
// stay whole and so match none of the names asked for.
std::string_view SheetLocalName(std::string_view AName) {
    if (AName.size() > 2 && AName[0] == 'x' && AName[1] == ':')
        AName.remove_prefix(2);
    return AName;
}

/// "B12" (capital or small letters, no "$") as 0-based row and column inside the sheet limits.
bool FastCellRef(std::string_view S, uint32_t& ARow, uint32_t& ACol) {
    // "B12" gives column 2 and row 12, stored as 1 and 11. ARow and ACol are written only on
    // success. A false result is not final for a cell: StartCell then tries ParseCellString.
    size_t I = 0;
    uint32_t Col = 0;
    while (I < S.size()) {
        char C = S[I];
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 32);
        if (C < 'A' || C > 'Z')
            break;
        // Letters count from A = 1 in base 26, so "AA" is 1 * 26 + 1 = 27, the 0-based column 26.
        // The limit is checked after each letter, which also keeps a long run of letters from
        // overflowing.
        Col = Col * 26 + static_cast<uint32_t>(C - 'A' + 1);
        if (Col > MaxSheetCols)
            return false;
        ++I;
    }
    // Letters alone or digits alone are not a cell reference.
    if (I == 0 || I == S.size())
        return false;
    uint32_t Row = 0;
    for (; I < S.size(); ++I) {
        const char C = S[I];
        if (C < '0' || C > '9')
            return false;
        Row = Row * 10 + static_cast<uint32_t>(C - '0');
        if (Row > MaxSheetRows)
            return false;
    }
    // Row numbers start at 1; a zero would wrap around to a huge index in the subtraction below.
    if (Row == 0)
        return false;
    ARow = Row - 1;
    ACol = Col - 1;
    return true;
}

/// The attribute text as the file means it (entities decoded only where there are any).
std::string_view AttrText(std::string_view ARaw, std::string& AScratch) {
    // The result views either the window or AScratch, so it lasts only until the window moves or
    // the scratch is used again. Plain values, by far the usual case, are not copied.
    bool Plain = true;
    for (const char C : ARaw)
        Plain = Plain && C != '&';
    if (Plain)
        return ARaw;
    AScratch.clear();
    AppendDecoded(AScratch, ARaw);
    return AScratch;
}

/// An ISO 8601 date, date-time or time ("2024-02-29", "2024-02-29T13:45:10.5", "T08:30:00") as a
/// day serial; a trailing "Z" is accepted.
std::optional<double> IsoDateTimeValue(std::string_view S) {
    // The "Z" is dropped and the time taken as written: no time zone is applied.
    if (!S.empty() && S.back() == 'Z')
        S.remove_suffix(1);
    // Reads exactly Len digits at Pos. It fails past the end of the text, so a caller that got
    // true knows that these characters exist.
    auto Num = [&](size_t Pos, size_t Len, int& Out) {
        if (Pos + Len > S.size())
            return false;
        Out = 0;
        for (size_t I = Pos; I < Pos + Len; ++I) {
            if (S[I] < '0' || S[I] > '9')
                return false;
            Out = Out * 10 + (S[I] - '0');
        }
        return true;
    };
    // Day 0 of TDateTime is 1899-12-30. With it as the preset date a time alone becomes a plain
    // fraction of a day: "T08:30:00" gives 8.5 / 24, about 0.354.
    int Y = 1899, Mo = 12, D = 30, H = 0, Mi = 0, Se = 0;
    double Fraction = 0;
    size_t Pos = 0;
    if (S.empty() || S[0] != 'T') {
        // The length is tested before S[4] and S[7] are looked at, so this order of the conditions
        // has to stay.
        if (!Num(0, 4, Y) || S.size() < 10 || S[4] != '-' || !Num(5, 2, Mo) || S[7] != '-' ||
            !Num(8, 2, D))
            return std::nullopt;
        Pos = 10;
    }
    if (Pos < S.size()) {
        // Hours and minutes are both needed: "T13:45" is taken, "T13" is refused. Seconds and
        // their fraction may be left out.
        if (S[Pos] != 'T' || !Num(Pos + 1, 2, H) || Pos + 3 >= S.size() || S[Pos + 3] != ':' ||
            !Num(Pos + 4, 2, Mi))
            return std::nullopt;
        Pos += 6;
        if (Pos < S.size()) {
            if (S[Pos] != ':' || !Num(Pos + 1, 2, Se))
                return std::nullopt;
            Pos += 3;
            if (Pos < S.size()) {
                // The rest is ".5" for 10.5 seconds, so the zero in front makes it "0.5". The test
                // for the point refuses other characters behind the seconds.
                const auto F = TryFloat("0" + std::string(S.substr(Pos)));
                if (S[Pos] != '.' || !F)
                    return std::nullopt;
                Fraction = *F;
            }
        }
    }
    TDateTime Value = 0;
    // Digits of the right shape may still name no real day or time; then there is no value, and
    // FillCell keeps the cell as text.
    if (!TryEncodeDateTime(Y, Mo, D, H, Mi, Se, 0, Value))
        return std::nullopt;
    // The fraction is added apart from the encoding, which gets 0 milliseconds, so finer digits
    // than milliseconds are not cut off.
    return Value + Fraction / 86400.0;
}

struct TErrorLiteral {
    std::string_view Text;
    TsErrorValue Value;
};
// Both FillCell and CheckCellType look texts up here, byte for byte. A text that is not in the
// table ends the read, so a new error value has to be added here.
constexpr TErrorLiteral ErrorLiterals[] = {{"#NULL!", errEmptyIntersection},
                                           {"#DIV/0!", errDivideByZero},
                                           {"#VALUE!", errWrongType},
                                           {"#REF!", errIllegalRef},
                                           {"#NAME?", errWrongName},
                                           {"#NUM!", errOverflow},
                                           {"#N/A", errArgError}};

/// Raises the workbook's formula lock for the time of a sheet's cells.
class TFormulaLock {
public:
    explicit TFormulaLock(TsWorkbook* AWorkbook) : FWorkbook(AWorkbook) {
        FWorkbook->LockFormulas();
    }
    // Runs when an exception leaves ReadSheetRows too, so a read that fails halfway does not leave
    // the formulas locked.
    ~TFormulaLock() { FWorkbook->UnlockFormulas(); }
    TFormulaLock(const TFormulaLock&) = delete;
    TFormulaLock& operator=(const TFormulaLock&) = delete;

private:
    TsWorkbook* FWorkbook;
};

/// Per sheet, cell problems beyond this many are counted, not listed.
constexpr int32_t MaxCellMessagesPerSheet = 100;

/// Heights read from files carry rounding noise of the unit conversions (as the row tidying
/// compares them).
bool SameHeight(float A, float B) {
    return std::fabs(A - B) <= 0.001f;
}

} // namespace

// A fault goes to the row sink when rows are handed out one by one, and is stored with the sheet
// otherwise. The message is moved from, so it is not used after either branch.
void TsSpreadOOXMLReader::AddCellFault(TsWorksheet* AWorksheet, uint32_t ARow, uint32_t ACol,
                                       std::string AMessage) {
    if (RowSink) {
        if (RowSink->OnFault)
            RowSink->OnFault(ARow, ACol, std::move(AMessage));
        return;
    }
    // A few bytes each, but a damaged file may have one in every cell.
    FTextBytesRead += 64 + AMessage.size();
    AWorksheet->CellFaults.push_back({ARow, ACol, std::move(AMessage)});
}

// Begins the messages about limits with the name of the file, or with a general word when none is
// known.
std::string TsSpreadOOXMLReader::FileWord() const {
    return FArchiveName.empty() ? std::string("The workbook") : FArchiveName;
}

// Compares an estimate, not the memory really in use: the shared texts, a flat BytesPerCell for
// each cell read, and the bytes of long texts and faults. It runs once at the start of a row, so
// the ceiling can be passed by one row's cells before it is noticed.
void TsSpreadOOXMLReader::CheckMemory(TsWorksheet* AWorksheet, uint32_t ARow) {
    // Cells handed out row by row are not kept.
    if (RowSink)
        return;
    const uint64_t Used = FSharedBytes + FCellsRead * BytesPerCell + FTextBytesRead;
    if (Used <= FMemoryLimit) [[likely]]
        return;
    throw ESpreadsheetLimitError(
        FileWord() + ": the workbook needs more memory than the ceiling of " +
        std::to_string(FMemoryLimit >> 20) +
        " MB (setting SpreadsheetMemoryLimitMB in conf.ini); the read stopped at sheet \"" +
        AWorksheet->Name() + "\", row " + std::to_string(ARow + 1) + ".");
}

// The first messages of a sheet are listed and the rest only counted. ReadSheetPart adds one line
// with that count at the end, so a damaged sheet can't flood the error list.
void TsSpreadOOXMLReader::LogCellProblem(const std::string& AMessage) {
    if (FCellMessages < MaxCellMessagesPerSheet) {
        ++FCellMessages;
        Workbook->AddErrorMsg(AMessage);
    } else {
        ++FCellMessagesLeftOut;
    }
}

// Turns a style index of the file into the workbook's format index and the facts FillCell asks of
// its number format. Each style is worked out on first use and kept in FStyleCache. The result
// refers into that cache, so it must not be held over a resize of it.
const TsSpreadOOXMLReader::TCellStyleInfo&
TsSpreadOOXMLReader::StyleInfo(int64_t AStyleIndex, const std::string& AWhere) {
    static const TCellStyleInfo Default{true, 0, nullptr, false, false, false};
    // A bad index does not end the read: format 0 stands in for it. The message is given once for
    // each index in a sheet, since the same bad style tends to repeat in thousands of cells.
    if (AStyleIndex < 0 || AStyleIndex >= FCellFormatList.Count()) {
        bool Logged = false;
        for (int64_t I : FLoggedBadStyles)
            Logged = Logged || I == AStyleIndex;
        if (!Logged) {
            FLoggedBadStyles.push_back(AStyleIndex);
            // The first bad style of a sheet gets the longer ending, later ones just a full stop.
            Workbook->AddErrorMsg(
                "In " + AWhere + ": style " + std::to_string(AStyleIndex) +
                " does not exist (the file has " + std::to_string(FCellFormatList.Count()) +
                " cell styles); the default format is used" +
                (FLoggedBadStyles.size() > 1 ? "." : " here and wherever the sheet uses it."));
        }
        return Default;
    }
    // The styles of columns are looked up before ReadSheetRows makes the cache ready, so its size
    // has to be ensured here as well.
    if (FStyleCache.size() < static_cast<size_t>(FCellFormatList.Count()))
        FStyleCache.resize(static_cast<size_t>(FCellFormatList.Count()));
    TCellStyleInfo& Info = FStyleCache[static_cast<size_t>(AStyleIndex)];
    if (!Info.Made) {
        // The reader's formats are kept in file order, so the style index is the position.
        ++FStyleLookups;
        const TsCellFormat* Fmt = FCellFormatList.GetItem(static_cast<int32_t>(AStyleIndex));
        // The index in the workbook's own list of formats is kept, not the position in the file.
        Info.FormatIndex = Workbook->AddCellFormat(*Fmt);
        Info.NumFormat = Workbook->GetNumberFormat(Fmt->NumberFormatIndex);
        Info.IsDateTime = IsDateTimeFormatParams(Info.NumFormat);
        Info.IsTimeInterval = IsTimeIntervalFormatParams(Info.NumFormat);
        Info.IsTimeAlone = IsTimeAloneFormatParams(Info.NumFormat);
        Info.IsText = IsTextFormatParams(Info.NumFormat);
        // Set last: if one of the steps above throws, the entry does not pass for a finished one.
        Info.Made = true;
    }
    return Info;
}

// As StyleInfo, but a style that does not exist gives -1 after it has been reported. ReadSheetRow
// and ReadCols turn that into format 0.
int32_t TsSpreadOOXMLReader::WorkbookFormatOfStyle(int64_t AStyleIndex, const std::string& AWhere) {
    if (AStyleIndex < 0 || AStyleIndex >= FCellFormatList.Count()) {
        StyleInfo(AStyleIndex, AWhere);
        return -1;
    }
    return StyleInfo(AStyleIndex, AWhere).FormatIndex;
}

void TsSpreadOOXMLReader::ApplyCellFormatting(TCell* ACell, int64_t AStyleIndex) {
    if (!ACell)
        return;
    ACell->FormatIndex = StyleInfo(AStyleIndex, CellWhere(ACell->Row, ACell->Col)).FormatIndex;
}

// ---------------------------------------------------------------------------------------------
// The sheet part
// ---------------------------------------------------------------------------------------------

TReadAhead::TReadAhead(ZipEntryStream& AStream, size_t APieces, size_t APieceSize)
    : FStream(AStream), FPieceSize(std::max<size_t>(APieceSize, 1)) {
    // The number of pieces bounds how far the thread can run ahead: with 4 pieces of 1 MiB at most
    // 4 MiB wait to be taken. At least one is made, since with none the thread would wait for
    // ever.
    for (size_t I = 0; I < std::max<size_t>(APieces, 1); ++I)
        FSpare.push_back(std::make_unique<char[]>(FPieceSize));
    // Started last, as Run uses the lock and the spare pieces from its first step.
    FThread = std::thread([this] { Run(); });
}

// Stops the thread and waits for it. A read already under way is finished first, so the stream
// must live until this returns.
TReadAhead::~TReadAhead() {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        // Set under the lock: otherwise the thread could test the flag, miss the change and go to
        // sleep just after the wake-up was sent.
        FStop = true;
    }
    FFreed.notify_all();
    FThread.join();
}

// The reading thread. It takes a spare piece, fills it and queues it for AppendNext, until the
// stream ends, a read fails or the destructor stops it. With no spare piece left it sleeps, which
// holds the stream back to the pace of the parser.
void TReadAhead::Run() {
    for (;;) {
        TPiece Piece;
        {
            std::unique_lock<std::mutex> Guard(FLock);
            FFreed.wait(Guard, [this] { return FStop || !FSpare.empty(); });
            if (FStop)
                return;
            Piece.Data = std::move(FSpare.back());
            FSpare.pop_back();
        }
        try {
            // Read without the lock held, so AppendNext can take finished pieces and give back
            // spare ones in the meantime.
            Piece.Size = FStream.Read(Piece.Data.get(), FPieceSize);
        } catch (...) {
            // An exception must not leave the thread's function, as that would end the program. It
            // travels with the piece and is thrown again in AppendNext.
            Piece.Error = std::current_exception();
        }
        // Worked out before the piece is moved into the queue, after which its fields can't be
        // relied on.
        const bool Last = Piece.Size == 0 || Piece.Error;
        {
            std::lock_guard<std::mutex> Guard(FLock);
            // The empty piece at the end and the one with an error are queued too: AppendNext
            // would otherwise wait for a piece that never comes.
            FReady.push_back(std::move(Piece));
        }
        FFilled.notify_one();
        if (Last)
            return;
    }
}

// Appends the next piece to AOut, waiting for it if need be, and returns its size, or 0 at the
// end. FError and FDone are used without the lock, so this is for one thread only.
size_t TReadAhead::AppendNext(std::string& AOut) {
    // After an error or the end the thread is gone and nothing will be queued any more.
    // Remembering both lets later calls answer at once instead of waiting.
    if (FError)
        std::rethrow_exception(FError);
    if (FDone)
        return 0;
    TPiece Piece;
    {
        std::unique_lock<std::mutex> Guard(FLock);
        FFilled.wait(Guard, [this] { return !FReady.empty(); });
        Piece = std::move(FReady.front());
        FReady.pop_front();
    }
    if (Piece.Error) {
        FError = Piece.Error;
        std::rethrow_exception(FError);
    }
    if (Piece.Size == 0) {
        FDone = true;
        return 0;
    }
    // Copied outside the lock, as the piece belongs to this call alone until it is put back among
    // the spare ones.
    AOut.append(Piece.Data.get(), Piece.Size);
    {
        std::lock_guard<std::mutex> Guard(FLock);
        // Giving the piece back is what lets Run go on once all pieces are in use.
        FSpare.push_back(std::move(Piece.Data));
    }
    FFreed.notify_one();
    return Piece.Size;
}

// Drops the first AConsumed bytes of Buf and appends the next piece. It returns false only when
// the end was known before the call; the call that finds the end still returns true and sets End,
// so a caller makes one more round with a final window. Buf is changed, so views into it are void
// and a scanner needs Continue or Reset afterwards.
bool TXmlFeed::More(size_t AConsumed) {
    if (End)
        return false;
    // A part is read a piece at a time: a stop of the run is seen between two pieces.
    ThrowIfStopRequested("Reading the workbook");
    Buf.erase(0, AConsumed);
    // Dropped keeps count of the bytes taken off the front, so that positions in messages refer to
    // the part and not to the window. If 90 of 100 bytes are used up and 50 arrive, Dropped grows
    // by 90 and Buf holds 60.
    Dropped += AConsumed;
    Start = 0;
    size_t Got = 0;
    if (Ahead) {
        Got = Ahead->AppendNext(Buf);
    } else if (Stream) {
        const size_t Old = Buf.size();
        // Room for a full piece is made first and cut back to what arrived. A short read is not
        // the end; only a read of 0 bytes is.
        Buf.resize(Old + PieceSize);
        Got = Stream->Read(Buf.data() + Old, PieceSize);
        Buf.resize(Old + Got);
    }
    if (Got == 0)
        End = true;
    if (Progress)
        Progress(Dropped + Buf.size());
    return true;
}

// Reads one sheet in three steps: the text up to the rows is kept and parsed, the rows are
// streamed by ReadSheetRows, and the text behind them is then read and parsed together with the
// kept beginning. The rows thus never become a tree, however many there are.
void TsSpreadOOXMLReader::ReadSheetPart(TXmlFeed& AFeed, TsWorksheet* AWorksheet,
                                        const std::string& APartName) {
    // These fields belong to one sheet, and the reader goes from sheet to sheet with the same
    // object. Without the reset the messages and the tracked rows of the sheet before would count
    // for this one.
    FLoggedBadStyles.clear();
    FCellMessages = 0;
    FCellMessagesLeftOut = 0;
    // This value means that no used area is known, so ReadCols is not limited by it.
    FLastRow = 0x7FFFFFFF;
    FLastCol = 0x7FFFFFFF;
    FRowTrack = TRowRecordTrack();

    // Up to the start tag of "sheetData" (a child of the document element) the text is kept: it
    // and the text after the cells make a small document of the other elements.
    std::string RootName, SheetDataName;
    bool HasRows = false;
    const auto CheckAroundRows = [&](size_t ABytes) {
        if (ABytes > MaxAroundRowsBytes) [[unlikely]]
            throw ESpreadsheetLimitError(
                FileWord() + ": sheet \"" + AWorksheet->Name() + "\" holds more than " +
                std::to_string(MaxAroundRowsBytes) + " bytes outside its rows (" + APartName +
                "), the most a sheet's other elements read may take; the read stopped there.");
    };
    // A comment or instruction outside the rows is not kept.
    TPassedCut CutPassed;
    {
        TXmlScanner S(AFeed.Buf, APartName, AFeed.Dropped, AFeed.End);
        S.Source = FileWord();
        // The number of open elements: 0 before the document element and 1 directly inside it.
        int Depth = 0;
        bool Done = false;
        while (!Done) {
            const TXmlScanner::TKind K = S.Next();
            switch (K) {
            case TXmlScanner::tkNeedMore:
                CutPassed(S, AFeed.Buf);
                CheckAroundRows(AFeed.Buf.size());
                // Nothing is dropped, because the elements before the rows are still to be parsed
                // from this text. The scanner therefore continues in the longer buffer rather than
                // starting over.
                AFeed.More(0);
                S.Continue(AFeed.Buf, AFeed.End);
                break;
            case TXmlScanner::tkEof:
                Done = true;
                break;
            case TXmlScanner::tkStart:
                // The name is kept with its prefix, since the end tag built from it below has to
                // match.
                if (Depth == 0 && RootName.empty())
                    RootName = S.Name;
                if (Depth == 1 && SheetLocalName(S.Name) == "sheetData") {
                    Done = true;
                    // A self-closing sheetData has no end tag and no rows to stream. HasRows then
                    // stays false and the part is parsed whole.
                    if (!S.SelfClosing) {
                        HasRows = true;
                        SheetDataName = S.Name;
                        AFeed.Start = S.Position();
                    }
                    break;
                }
                if (!S.SelfClosing)
                    ++Depth;
                break;
            case TXmlScanner::tkEnd:
                --Depth;
                break;
            default:
                break;
            }
        }
    }
    // Also the way of a part with no sheetData at all. The size limit holds here as well, because
    // everything goes into the tree.
    if (!HasRows) {
        // No rows to stream: the rest of the part is read and parsed whole.
        while (AFeed.More(0))
            CheckAroundRows(AFeed.Buf.size());
        std::unique_ptr<TXMLDocument> Doc = ReadXMLBytesToDOM(std::move(AFeed.Buf), APartName);
        ReadSheetElements(Doc->document_element(), AWorksheet, false);
        // True for the empty sheetData element. The tidying is done for it just as after streamed
        // rows.
        if (FindChild(Doc->document_element(), "sheetData")) {
            FixCols(AWorksheet);
            TidyRows(AWorksheet);
        }
        ReadSheetElements(Doc->document_element(), AWorksheet, true);
        return;
    }

    // Ends with the start tag of sheetData, as in "<worksheet><cols>...</cols><sheetData>". With
    // the two end tags added it is a complete document with an empty sheetData. It is copied, as
    // ReadSheetRows uses up the buffer.
    std::string Frame = AFeed.Buf.substr(0, AFeed.Start);
    const std::string Close = "</" + SheetDataName + ">";
    {
        // The elements before the cells, from the text so far with the open elements closed.
        std::unique_ptr<TXMLDocument> Doc =
            ReadXMLBytesToDOM(Frame + Close + "</" + RootName + ">", APartName);
        // Has to come before the rows: ReadSheetRow takes the sheet's default row height for a row
        // without one of its own.
        ReadSheetElements(Doc->document_element(), AWorksheet, false);
    }
    // False means that the part ended before the end tag of sheetData.
    if (!ReadSheetRows(AFeed, AWorksheet))
        throw EXMLReadError("XML error in " + APartName + ": the " + SheetDataName +
                            " element is not closed");
    FixCols(AWorksheet);
    TidyRows(AWorksheet);
    // The elements after the cells, the comments and instructions among them cut out as above.
    AFeed.Buf.erase(0, AFeed.Start);
    AFeed.Dropped += AFeed.Start;
    AFeed.Start = 0;
    {
        TXmlScanner S(AFeed.Buf, APartName, AFeed.Dropped, AFeed.End);
        S.Source = FileWord();
        CutPassed = TPassedCut();
        // The items themselves are of no interest here. The loop pulls the rest of the part into
        // the buffer and stops with an error at a tag that is not closed.
        for (;;) {
            const TXmlScanner::TKind K = S.Next();
            if (K == TXmlScanner::tkEof)
                break;
            if (K != TXmlScanner::tkNeedMore)
                continue;
            CutPassed(S, AFeed.Buf);
            // The beginning kept in Frame is parsed again with the rest, so both count towards the
            // limit.
            CheckAroundRows(Frame.size() + AFeed.Buf.size());
            AFeed.More(0);
            S.Continue(AFeed.Buf, AFeed.End);
        }
    }
    std::string Rest = std::move(AFeed.Buf);
    AFeed.Buf.clear();
    // Frame ends inside sheetData, Close ends that element, and Rest brings the elements behind it
    // together with the document element's own end tag, so none is added here.
    std::unique_ptr<TXMLDocument> Doc =
        ReadXMLBytesToDOM(std::move(Frame) + Close + Rest, APartName);
    ReadSheetElements(Doc->document_element(), AWorksheet, true);
    if (FCellMessagesLeftOut > 0)
        Workbook->AddErrorMsg("Sheet \"" + AWorksheet->Name() +
                              "\": " + std::to_string(FCellMessagesLeftOut) +
                              " more cell problems like the ones above are not listed.");
}

// Called twice for a sheet, before and after its rows. Of the first group the order matters:
// ReadCols uses the used area set by ReadDimension and the default column width set by
// ReadSheetFormatPr.
void TsSpreadOOXMLReader::ReadSheetElements(TXMLNode ARoot, TsWorksheet* AWorksheet,
                                            bool AAfterRows) {
    if (!AAfterRows) {
        ReadSheetPr(FindChild(ARoot, "sheetPr"), AWorksheet);
        ReadDimension(FindChild(ARoot, "dimension"), AWorksheet);
        ReadSheetViews(FindChild(ARoot, "sheetViews"), AWorksheet);
        ReadSheetFormatPr(FindChild(ARoot, "sheetFormatPr"), AWorksheet);
        ReadCols(FindChild(ARoot, "cols"), AWorksheet);
        return;
    }
    ReadSheetProtection(FindChild(ARoot, "sheetProtection"), AWorksheet);
    ReadMergedCells(FindChild(ARoot, "mergeCells"), AWorksheet);
    ReadHyperlinks(FindChild(ARoot, "hyperlinks"), AWorksheet);
    ReadPrintOptions(FindChild(ARoot, "printOptions"), AWorksheet);
    ReadPageMargins(FindChild(ARoot, "pageMargins"), AWorksheet);
    ReadPageSetup(FindChild(ARoot, "pageSetup"), AWorksheet);
    ReadBreaks(FindChild(ARoot, "rowBreaks"), AWorksheet);
    ReadBreaks(FindChild(ARoot, "colBreaks"), AWorksheet);
    ReadHeaderFooter(FindChild(ARoot, "headerFooter"), AWorksheet);
}

// Reads a row's height, format and hidden flag into a record. The record goes to the sheet, or
// into FRowTrack when rows are handed out one by one. AAttrs is a copy of the view, so the
// caller's stays whole.
void TsSpreadOOXMLReader::ReadSheetRow(const TXmlScanner& AScanner, std::string_view AAttrs,
                                       uint32_t ARowIndex, TsWorksheet* AWorksheet) {
    std::string Scratch;
    std::string_view Ht, CustomHeight, S, CustomFormat, Hidden;
    bool HasHt = false, HasS = false;
    std::string_view Name, Raw;
    while (AScanner.NextAttribute(AAttrs, Name, Raw)) {
        if (Name == "ht") {
            Ht = Raw;
            HasHt = true;
        } else if (Name == "customHeight")
            CustomHeight = Raw;
        else if (Name == "s") {
            S = Raw;
            HasS = true;
        } else if (Name == "customFormat")
            CustomFormat = Raw;
        else if (Name == "hidden")
            Hidden = Raw;
    }
    TsRowRecord Rec;
    // Taken as it is only if there is a height: without "ht" the type becomes rhtDefault below,
    // whatever customHeight says.
    Rec.HeightType = StrIsTrue(CustomHeight) ? rhtCustom : rhtAuto;
    if (HasHt) {
        const auto H = TryFloat(Ht);
        if (!H)
            throw ESpreadsheetReadError("\"" + std::string(Ht) +
                                        "\" is not a valid floating point value (ht of row " +
                                        std::to_string(ARowIndex + 1) + " in " + FPartName + ")");
        Rec.Height = static_cast<float>(Workbook->ConvertUnits(*H, suPoints, Workbook->Units));
    } else {
        Rec.Height = AWorksheet->DefaultRowHeight;
        Rec.HeightType = rhtDefault;
    }
    // The style of a row counts only together with customFormat; an "s" without it is passed over.
    if (StrIsTrue(CustomFormat) && HasS) {
        const auto Index = TryInt(S);
        if (!Index)
            throw ESpreadsheetReadError("\"" + std::string(S) +
                                        "\" is not a valid integer value (s of row " +
                                        std::to_string(ARowIndex + 1) + " in " + FPartName + ")");
        const int32_t F = WorkbookFormatOfStyle(
            *Index, "sheet \"" + AWorksheet->Name() + "\", row " + std::to_string(ARowIndex + 1));
        // A style that does not exist has been reported by now and leaves the row with format 0.
        Rec.FormatIndex = F < 0 ? 0 : F;
    }
    if (StrIsTrue(Hidden))
        Rec.RecordFlags.Include(rcfHidden);
    // A row with nothing of its own gets no record. This is the usual row, so it saves one record
    // per row in a large sheet.
    if (Rec.HeightType == rhtDefault && Rec.FormatIndex == 0 && Rec.RecordFlags.Empty())
        return;
    if (!RowSink) {
        AWorksheet->WriteRowInfo(ARowIndex, Rec);
        return;
    }
    // A row-by-row read keeps no record, only what the tidying after the cells would leave.
    TRowRecordTrack& T = FRowTrack;
    // The first height is what later ones are compared with. One that differs clears SameHeights
    // for the rest of the sheet.
    if (T.Count++ == 0)
        T.FirstHeight = Rec.Height;
    else if (!SameHeight(Rec.Height, T.FirstHeight))
        T.SameHeights = false;
    T.LastRow = std::max(T.LastRow, ARowIndex);
    // Rows with a format or hidden rows keep their record even when equal heights drop the plain
    // ones.
    if (Rec.FormatIndex != 0 || Rec.RecordFlags.Contains(rcfHidden))
        T.LastKept = std::max(T.LastKept.value_or(0), ARowIndex);
}

// The last row that would still have a record after the tidying, worked out from FRowTrack alone;
// no value when none is left.
std::optional<uint32_t> TsSpreadOOXMLReader::TrackedRecordsLeft(TsWorksheet* AWorksheet) const {
    // As the row tidying of the workbook reader: equal heights drop the plain records, unless the
    // records reach past the cells with a height other than the default.
    const TRowRecordTrack& T = FRowTrack;
    if (T.Count == 0)
        return std::nullopt;
    // A single record is kept, and so are records whose heights differ.
    if (T.Count < 2 || !T.SameHeights)
        return T.LastRow;
    // With heights of 20 on rows 0 to 9, cells down to row 49 and a default height of 15, the
    // answer is row 9. If the cells end at row 9 too, only rows with a format or hidden rows
    // remain, and LastKept is the answer.
    const uint32_t LastRow = T.HasCells ? std::max(T.LastRow, T.LastCellRow) : T.LastRow;
    if (T.LastRow != LastRow &&
        !SameHeight(T.FirstHeight, AWorksheet->ReadDefaultRowHeight(Workbook->Units)))
        return T.LastRow;
    return T.LastKept;
}

// To be called after the cells: the answer for a row sink depends on the last row that had one.
void TsSpreadOOXMLReader::TidyRows(TsWorksheet* AWorksheet) {
    if (RowSink)
        RowSink->LastRecordRow = TrackedRecordsLeft(AWorksheet);
    else
        FixRows(AWorksheet);
}

bool TsSpreadOOXMLReader::ReadSheetRows(TXmlFeed& AFeed, TsWorksheet* AWorksheet) {
    TFormulaLock Lock(Workbook);
    FCurrentSheet = AWorksheet;
    // Sized once before the cells, so that the references FillCell takes into the cache stay valid
    // while it uses them.
    if (FStyleCache.size() < static_cast<size_t>(FCellFormatList.Count()))
        FStyleCache.resize(static_cast<size_t>(FCellFormatList.Count()));
    AFeed.Buf.erase(0, AFeed.Start);
    AFeed.Dropped += AFeed.Start;
    AFeed.Start = 0;
    TXmlScanner S(AFeed.Buf, FPartName, AFeed.Dropped, AFeed.End);
    S.Source = FileWord();
    // Names of the open elements (their strings are reused from row to row).
    std::vector<std::string> Stack;
    // Only the first Depth entries of Stack are open elements. Those beyond are left over from
    // deeper levels and are overwritten when needed.
    size_t Depth = 0;

    uint32_t RowCounter = 0; // position of the next row without "r"
    uint32_t CellRow = 0;    // row of cells without "r"
    // The column for the next cell without "r".
    uint32_t ColCounter = 0;

    // The cell in work.
    bool InCell = false;
    bool CellSkipped = false;
    uint32_t Row = 0, Col = 0;
    // The cell's type: what "t" says, told apart once while its text is at hand.
    enum TType { ttNone, ttNumber, ttShared, ttText, ttBool, ttError, ttDate, ttUnknown };
    // A type not known to the reader is not refused here but when the cell is finished.
    TType Type = ttNone;
    bool HasStyle = false;
    bool HasFormula = false;
    int64_t Style = 0;
    std::string Value;
    bool ValueDirect = false; // the value is the view below, not yet copied into Value
    std::string_view ValueView;
    // An inline string may consist of several runs, whose texts are joined in the value. This
    // marks where the latest one begins.
    size_t InlineFrom = 0; // where the text of the open inline "t" starts in the value
    std::string Scratch;
    std::string RefText;
    // A shared text's runs as a cell takes them.
    TsRichTextParams SharedRuns;
    std::string CellFaultText; // why the cell's place is not sure
    // The bytes of the texts of the row's cells read before the cell in work.
    uint64_t RowTextBytes = 0;
    // Refuses a cell whose text, or the row whose cells' texts, would pass its limit with the
    // cell's text at ABytes.
    auto CheckTextSizes = [&](uint64_t ABytes) {
        if (ABytes > MaxCellTextBytes) [[unlikely]]
            throw ESpreadsheetLimitError(
                FileWord() + ": " + CellWhere(Row, Col) + " holds more than " +
                std::to_string(MaxCellTextBytes) +
                " bytes, the most a cell's value read may have; the read stopped there.");
        // RowTextBytes leaves out the cell in work, so its size is added for the test.
        if (RowTextBytes + ABytes > MaxRowTextBytes) [[unlikely]]
            throw ESpreadsheetLimitError(
                FileWord() + ": sheet \"" + AWorksheet->Name() + "\", row " +
                std::to_string(Row + 1) + " holds more than " + std::to_string(MaxRowTextBytes) +
                " bytes in its cells, the most a row's values read may have in all; the read "
                "stopped at cell " +
                GetCellString(Row, Col) + ".");
    };
    TsSheetRowSink* const Sink = RowSink;
    // In both cases the cells are not stored in the sheet but built one after another in
    // VirtualCell.
    const bool Virtual = Workbook->Options.Contains(boVirtualMode) || Sink;
    TCell VirtualCell;
    // A large part fills the cell store in one go: its memory is made ready beside the reading.
    struct TFill {
        TsCells* Cells = nullptr;
        // As a destructor this also ends the fill when the read is broken off by an exception.
        ~TFill() {
            if (Cells)
                Cells->EndFill();
        }
    } Fill;
    if (!Virtual && AFeed.Ahead) {
        Fill.Cells = &AWorksheet->Cells();
        Fill.Cells->BeginFill();
    }

    auto StartRow = [&](std::string_view Attrs, bool SelfClosing) {
        std::string_view Rest = Attrs, Name, Raw;
        // The row's number is not read yet, so the message names the row after the last one.
        CheckMemory(AWorksheet, RowCounter);
        CellRow = RowCounter;
        while (S.NextAttribute(Rest, Name, Raw))
            if (Same(Name, "r")) {
                const auto R = TryInt(Raw);
                if (!R)
                    throw ESpreadsheetReadError("\"" + std::string(Raw) +
                                                "\" is not a valid integer value (r of row in " +
                                                FPartName + ")");
                if (*R < 1 || *R > static_cast<int64_t>(MaxSheetRows))
                    throw ESpreadsheetLimitError(
                        FileWord() + ": sheet \"" + AWorksheet->Name() + "\" has a row numbered " +
                        std::string(Raw) + ", outside rows 1 to " + std::to_string(MaxSheetRows) +
                        " that a sheet can have; the read stopped there.");
                // With r="5" the cells belong to row 4 counted from 0, and the next row without a
                // number is row 5.
                CellRow = static_cast<uint32_t>(*R - 1);
                break;
            }
        // Reached by a row without "r" that follows the last row a sheet can have.
        if (CellRow >= MaxSheetRows)
            throw ESpreadsheetLimitError(FileWord() + ": sheet \"" + AWorksheet->Name() +
                                         "\" has more than the " + std::to_string(MaxSheetRows) +
                                         " rows a sheet can have; the read stopped there.");
        // Attrs is walked a second time from its start. The record comes first, so that it is done
        // before OnRow tells the program of the row.
        ReadSheetRow(S, Attrs, CellRow, AWorksheet);
        RowTextBytes = 0;
        if (Sink && Sink->OnRow)
            Sink->OnRow(CellRow);
        RowCounter = CellRow + 1;
        ColCounter = 0;
        (void)SelfClosing;
    };

    // Clears what the cell before left behind, then finds the place, style and type. The value
    // comes later from the elements inside the cell.
    auto StartCell = [&](std::string_view Attrs) {
        InCell = true;
        CellSkipped = false;
        HasStyle = false;
        HasFormula = false;
        Type = ttNone;
        Value.clear();
        ValueDirect = false;
        ValueView = {};
        bool HasRef = false;
        CellFaultText.clear();
        std::string_view Rest = Attrs, Name, Raw;
        while (S.NextAttribute(Rest, Name, Raw)) {
            if (Same(Name, "r")) {
                HasRef = true;
                const std::string_view Ref = AttrText(Raw, Scratch);
                // The quick form covers plain references. The general parser, which needs a string
                // of its own, is tried only when that fails.
                if (!FastCellRef(Ref, Row, Col)) {
                    RefText.assign(Ref);
                    if (!ParseCellString(RefText, Row, Col)) {
                        // Unreadable: the cell's place in its row is still known.
                        CellFaultText = "the cell reference \"" + RefText + "\" is not valid";
                        // The cell is placed like one without a reference, at the next column of
                        // its row, and the fault is reported in FinishCell.
                        HasRef = false;
                    } else if (Row >= MaxSheetRows || Col >= MaxSheetCols) {
                        throw ESpreadsheetLimitError(
                            FileWord() + ": sheet \"" + AWorksheet->Name() + "\", cell " + RefText +
                            " lies outside the " + std::to_string(MaxSheetRows) + " rows and " +
                            std::to_string(MaxSheetCols) +
                            " columns a sheet can have; the read stopped there.");
                    }
                }
            } else if (Same(Name, "s")) {
                const auto V = TryInt(Raw);
                if (!V)
                    throw ESpreadsheetReadError("\"" + std::string(Raw) +
                                                "\" is not a valid integer value (s of a cell in " +
                                                FPartName + ")");
                HasStyle = true;
                Style = *V;
            } else if (Same(Name, "t")) {
                const std::string_view T = AttrText(Raw, Scratch);
                // For "str" the text comes from "v" and for "inlineStr" from "is". Both end up in
                // the same value, so one type is enough.
                Type = T.empty()                                ? ttNone
                       : Same(T, "n")                           ? ttNumber
                       : Same(T, "s")                           ? ttShared
                       : Same(T, "str") || Same(T, "inlineStr") ? ttText
                       : Same(T, "b")                           ? ttBool
                       : Same(T, "e")                           ? ttError
                       : Same(T, "d")                           ? ttDate
                                                                : ttUnknown;
            }
        }
        // A valid reference is used as it stands, with its own row number; the counters serve only
        // cells without one.
        if (!HasRef) {
            Row = CellRow;
            Col = ColCounter;
            if (Col >= MaxSheetCols)
                throw ESpreadsheetLimitError(FileWord() + ": sheet \"" + AWorksheet->Name() +
                                             "\", row " + std::to_string(Row + 1) +
                                             " holds more than the " +
                                             std::to_string(MaxSheetCols) +
                                             " cells a row can have; the read stopped there.");
        }
        // Also follows a reference: behind "D1" a cell without "r" is in column E.
        ColCounter = Col + 1;
    };

    // Gives the cell its format and value.
    auto FillCell = [&](TCell* Cell) {
        const std::string_view V = ValueDirect ? ValueView : std::string_view(Value);
        const TCellStyleInfo* Info = nullptr;
        if (HasStyle) {
            // The quick way for a style met before. The text of CellWhere, needed only for a
            // message, is then not built for every cell.
            if (Style >= 0 && static_cast<size_t>(Style) < FStyleCache.size() &&
                FStyleCache[static_cast<size_t>(Style)].Made)
                Info = &FStyleCache[static_cast<size_t>(Style)];
            else
                Info = &StyleInfo(Style, CellWhere(Row, Col));
            Cell->FormatIndex = Info->FormatIndex;
        } else {
            Cell->FormatIndex = 0;
        }
        if (Type == ttNone || Type == ttNumber) {
            // Blanks around a number are written by some programs and read past by all.
            const std::string_view Trimmed = TrimXmlSpace(V);
            if (Trimmed.empty()) {
                // A cell with a style but no value, such as an empty one with a border, stays as a
                // blank cell with its format.
                AWorksheet->WriteBlank(Cell);
                return;
            }
            const auto Number = TryFloat(Trimmed);
            if (!Number) {
                AWorksheet->WriteTextToCell(Cell, V);
                LogCellProblem("In " + CellWhere(Row, Col) + ": \"" + std::string(V) +
                               "\" is not a number; the cell keeps it as text.");
                return;
            }
            if (Info && Info->IsDateTime) {
                // A time interval is a plain count of days and is kept as it is. Other dates
                // depend on the date system of the workbook and are converted.
                const double D =
                    Info->IsTimeInterval
                        ? *Number
                        : ConvertExcelDateTimeToDateTime(*Number, FDateMode, Info->IsTimeAlone);
                if (!Info->IsTimeInterval && !IsDateTimeInRange(D)) [[unlikely]] {
                    // A day no reader shows: the cell's row is refused.
                    AWorksheet->WriteBlank(Cell);
                    AddCellFault(AWorksheet, Row, Col, DateOutOfRangeFault(Trimmed));
                    return;
                }
                AWorksheet->WriteDateTimeToCell(Cell, D);
                if (!Info->IsTimeInterval && ExcelSerialBeforeLeapDay(*Number, FDateMode))
                    Cell->Flags.Include(cfSerialBeforeLeapDay);
            } else if (Info && Info->IsText) {
                // The text is kept as the file has it and the number stored beside it: "0012" in a
                // text format shows "0012" and has the number 12.
                AWorksheet->WriteTextToCell(Cell, V);
                Cell->NumberValue = *Number;
                Cell->Flags.Include(cfNumberAsText);
            } else {
                AWorksheet->WriteNumberToCell(Cell, *Number);
            }
        } else if (Type == ttShared) {
            const auto Index = TryInt(TrimXmlSpace(V));
            if (!Index) {
                AddCellFault(AWorksheet, Row, Col,
                             "\"" + std::string(V) + "\" is not a shared text number");
                return;
            }
            const TsSharedStringTable& Strings = SharedStrings();
            // The index is tested before it is narrowed, so negative and overly large numbers are
            // caught alike. The cell gets a fault and the read goes on.
            if (*Index < 0 || static_cast<uint64_t>(*Index) >= Strings.Count()) {
                AddCellFault(AWorksheet, Row, Col,
                             "shared text " + std::to_string(*Index) +
                                 " does not exist (the file has " +
                                 std::to_string(Strings.Count()) + ")");
                return;
            }
            const size_t At = static_cast<size_t>(*Index);
            // The size is asked before the text is fetched, so a text past the limit is refused
            // without being loaded.
            CheckTextSizes(Strings.TextSize(At));
            // Counted here because FinishCell leaves shared texts out: what it has at hand is only
            // the index.
            RowTextBytes += Strings.TextSize(At);
            const std::span<const TsRichTextParam> Runs = Strings.RichText(At);
            SharedRuns.assign(Runs.begin(), Runs.end());
            // The text goes from the table into the cell without a copy between; a huge one
            // read back from the table's file is then held by the cell alone.
            const std::string_view Text = Strings.Text(At);
            AWorksheet->WriteTextToCell(Cell, Text, SharedRuns);
            // Text may view what is given up here, so it must not be used after this.
            if (Text.size() > LargeCellRoom)
                Strings.ForgetReadBack();
        } else if (Type == ttText) {
            AWorksheet->WriteTextToCell(Cell, V);
        } else if (Type == ttBool) {
            AWorksheet->WriteBoolValue(Cell, Same(TrimXmlSpace(V), "1"));
        } else if (Type == ttError) {
            if (V.empty()) {
                AWorksheet->WriteBlank(Cell);
                return;
            }
            for (const TErrorLiteral& E : ErrorLiterals)
                if (E.Text == V) {
                    AWorksheet->WriteErrorValue(Cell, E.Value);
                    return;
                }
            // Unlike a bad number or index, this ends the read of the workbook.
            throw ESpreadsheetReadError("Unknown error type.");
        } else if (Type == ttDate) {
            // An ISO 8601 date: a valid cell type of the format, read as the date it names.
            if (const auto D = IsoDateTimeValue(TrimXmlSpace(V))) {
                // The value is already a day serial of the model, so the workbook's date system
                // does not come into it.
                AWorksheet->WriteDateTimeToCell(Cell, *D);
            } else {
                AWorksheet->WriteTextToCell(Cell, V);
                LogCellProblem("In " + CellWhere(Row, Col) + ": \"" + std::string(V) +
                               "\" is not an ISO 8601 date; the cell keeps it as text.");
            }
        } else {
            throw ESpreadsheetReadError("Unknown data type.");
        }
    };

    // What would end the read in FillCell, without converting the value.
    auto CheckCellType = [&]() {
        // The two errors here have to stay the same as in FillCell, so that a read of places only
        // stops at the same cell types and error texts.
        if (Type == ttUnknown)
            throw ESpreadsheetReadError("Unknown data type.");
        if (Type != ttError)
            return;
        const std::string_view V = ValueDirect ? ValueView : std::string_view(Value);
        if (V.empty())
            return;
        for (const TErrorLiteral& E : ErrorLiterals)
            if (E.Text == V)
                return;
        throw ESpreadsheetReadError("Unknown error type.");
    };

    // Runs once for each cell: at its end tag, or straight after StartCell for a self-closing one.
    // The value is complete here and is checked, counted, and then passed to the sink, the sheet
    // or the virtual mode.
    auto FinishCell = [&]() {
        InCell = false;
        if (CellSkipped)
            return;
        // A formula saved without its result (as some writers save it) would read as an empty
        // cell: its row is refused instead. A computed empty text has the type "str".
        if (HasFormula && Type != ttText && Type != ttShared && CellFaultText.empty() &&
            TrimXmlSpace(ValueDirect ? ValueView : std::string_view(Value)).empty()) [[unlikely]]
            CellFaultText = "it holds a formula saved without the value it computes (opening and "
                            "saving the workbook in a spreadsheet program computes it)";
        // What is counted for the row's limit is the decoded text. Shared texts are added in
        // FillCell with their full length.
        if (Type != ttShared)
            RowTextBytes += ValueDirect ? ValueView.size() : Value.size();
        if (Sink) {
            if (!CellFaultText.empty())
                AddCellFault(AWorksheet, Row, Col, CellFaultText);
            // The larger row is kept, since the references in a file need not be in order.
            FRowTrack.LastCellRow = FRowTrack.HasCells ? std::max(FRowTrack.LastCellRow, Row) : Row;
            FRowTrack.HasCells = true;
            InitCellAt(AWorksheet, Row, Col, VirtualCell);
            if (Sink->PlacesOnly) {
                // The value is not converted; the sink learns only whether the cell has one. A
                // type or error text that would end a full read still ends this one.
                CheckCellType();
                Sink->CellHasValue =
                    !TrimXmlSpace(ValueDirect ? ValueView : std::string_view(Value)).empty();
            } else
                FillCell(&VirtualCell);
            // A huge text is held by the cell alone from here, and by the row after it.
            if (Value.capacity() > LargeCellRoom) {
                // Clearing the string would keep its memory; swapping it with an empty one gives
                // it back.
                std::string().swap(Value);
            }
            if (Sink->OnCell)
                Sink->OnCell(VirtualCell);
            if (VirtualCell.UTF8StringValue.size() > LargeCellRoom)
                VirtualCell.UTF8StringValue = std::string_view();
            return;
        }
        // Only cells of a read without a sink are counted, matching CheckMemory, which looks at no
        // others.
        ++FCellsRead;
        if (Value.size() > 15)
            FTextBytesRead += Value.size();
        if (!CellFaultText.empty())
            AddCellFault(AWorksheet, Row, Col, CellFaultText);
        if (!Virtual) {
            FillCell(AWorksheet->GetCell(Row, Col));
            return;
        }
        // In virtual mode the cell is built aside and handed to the program instead.
        InitCellAt(AWorksheet, Row, Col, VirtualCell);
        // The one VirtualCell is used again for the next cell, so a program has to take what it
        // wants within OnReadCellData.
        FillCell(&VirtualCell);
        if (Workbook->OnReadCellData)
            Workbook->OnReadCellData(Workbook, Row, Col, &VirtualCell);
    };

    // The escapes in the text of one inline "t" element, from AFrom on in the value.
    auto DecodeInlineText = [&](size_t AFrom) {
        const std::string_view Text = ValueDirect ? ValueView : std::string_view(Value);
        // Most texts have no escape such as "_x000D_", and they are left as a view without a copy.
        if (Text.find("_x", AFrom) == std::string_view::npos)
            return;
        if (ValueDirect) {
            Value.assign(ValueView);
            ValueDirect = false;
        }
        // Only the text of this element is decoded, so the end of one run and the start of the
        // next can't join into an escape that neither of them holds.
        std::string Piece = Value.substr(AFrom);
        DecodeXString(Piece);
        Value.resize(AFrom);
        Value += Piece;
    };

    // Where text goes: 1 the value of "v", 2 the text of an inline string.
    auto TextTarget = [&]() -> int {
        // The depth tells the three places apart: row, c, v is 3 deep; row, c, is, t is 4; and
        // row, c, is, r, t is 5. Any other text gives 0 and is dropped, such as a formula in "f"
        // or a "t" inside another child of "is".
        const size_t N = Depth;
        if (!InCell || N < 3)
            return 0;
        const std::string_view Top = SheetLocalName(Stack[N - 1]);
        const std::string_view Parent = SheetLocalName(Stack[N - 2]);
        if (Same(Top, "v") && Same(Parent, "c") && N == 3)
            return 1;
        if (Same(Top, "t") && Same(Parent, "is") && N == 4)
            return 2;
        if (Same(Top, "t") && Same(Parent, "r") && N == 5 &&
            Same(SheetLocalName(Stack[N - 3]), "is"))
            return 2;
        return 0;
    };

    for (;;) {
        const TXmlScanner::TKind K = S.Next();
        switch (K) {
        case TXmlScanner::tkNeedMore:
            // The window moves on: a value still pointing into it is copied first.
            if (ValueDirect) {
                Value.assign(ValueView);
                ValueDirect = false;
            }
            // What has been scanned is dropped, so the window stays small however long the sheet
            // is. Only an item not yet handed out remains at its front.
            AFeed.More(S.Position());
            S.Reset(AFeed.Buf, AFeed.Dropped, AFeed.End);
            break;
        case TXmlScanner::tkEof:
            // Depth 0 at the end means that all rows were closed and only the end tag of sheetData
            // is missing, which the caller reports.
            if (Depth != 0)
                S.Fail("an element of sheetData is not closed");
            AFeed.Start = S.Position();
            return false;
        case TXmlScanner::tkStart: {
            const std::string_view Name = SheetLocalName(S.Name);
            if (Depth == 0 && Same(Name, "row")) {
                StartRow(S.Attrs, S.SelfClosing);
            } else if (Depth == 1 && Same(Name, "c") && Same(SheetLocalName(Stack[0]), "row")) {
                StartCell(S.Attrs);
                // No end tag will come for this cell, so it is finished here. A row without
                // content needs no such step.
                if (S.SelfClosing)
                    FinishCell();
            } else if (InCell && Depth == 2 && Same(Name, "v")) {
                // "v" sets the value text; an inline string appends to it.
                Value.clear();
                ValueDirect = false;
            } else if (InCell && Depth == 2 && Same(Name, "f")) {
                HasFormula = true;
            }
            if (!S.SelfClosing) {
                if (Depth == Stack.size())
                    Stack.emplace_back(S.Name);
                else if (!Same(Stack[Depth], S.Name)) // mostly the same name as in the row before
                    Stack[Depth].assign(S.Name);
                // Raised before TextTarget is asked, as that looks at the innermost open element,
                // here the one just entered.
                ++Depth;
                if (TextTarget() == 2)
                    InlineFrom = ValueDirect ? ValueView.size() : Value.size();
            }
            break;
        }
        case TXmlScanner::tkEnd:
            if (Depth == 0) {
                // The end tag of sheetData itself.
                AFeed.Start = S.Position();
                return true;
            }
            // The prefix is compared too, since Stack holds the names as written.
            if (!Same(Stack[Depth - 1], S.Name))
                S.Fail("an end tag does not match its start tag");
            // Asked before Depth goes down, while the "t" is still the innermost element.
            if (TextTarget() == 2)
                DecodeInlineText(InlineFrom);
            --Depth;
            // Depth 1 means that only the row is open, so the element just closed was the cell.
            if (InCell && Depth == 1)
                FinishCell();
            break;
        case TXmlScanner::tkText:
        case TXmlScanner::tkCData: {
            const int Target = TextTarget();
            if (Target == 0)
                break;
            const bool Raw = K == TXmlScanner::tkCData;
            // A cell's text, and a row's, is held whole: text past a limit is refused before it
            // is added (a small file can inflate to gigabytes of one text).
            const size_t Held = ValueDirect ? ValueView.size() : Value.size();
            if (Held + S.Text.size() > MaxCellTextBytes ||
                RowTextBytes + Held + S.Text.size() > MaxRowTextBytes) [[unlikely]] {
                // References and line ends decode shorter: what the text adds is counted.
                size_t Adds = S.Text.size();
                // "&amp;" takes 5 bytes in the file but adds 1. Near a limit the text is decoded
                // on trial, so that it is not refused for its written length.
                if (!Raw && FindSheetAmpOrCr(S.Text) != std::string_view::npos) {
                    Scratch.clear();
                    AppendDecoded(Scratch, S.Text);
                    Adds = Scratch.size();
                }
                CheckTextSizes(Held + Adds);
            }
            if (Value.empty() && !ValueDirect && !Raw &&
                FindSheetAmpOrCr(S.Text) == std::string_view::npos) {
                // The common case: a plain number, index or inline text, read in place.
                ValueView = S.Text;
                // The view points into the window. It is copied into Value when more text follows,
                // an escape has to be decoded or the window moves.
                ValueDirect = true;
                break;
            }
            // A further piece of the same value, after a cut window or a CDATA section for one:
            // the piece so far moves into Value so that this one can be added.
            if (ValueDirect) {
                Value.assign(ValueView);
                ValueDirect = false;
            }
            // In a CDATA section "&" is an ordinary character, so nothing is decoded.
            if (Raw)
                Value.append(S.Text);
            else
                AppendDecoded(Value, S.Text);
            break;
        }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The elements around the cells
// ---------------------------------------------------------------------------------------------

void TsSpreadOOXMLReader::ReadSheetPr(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    for (TXMLNode N = ANode.first_child(); N; N = N.next_sibling())
        if (std::string_view(N.name()) == "tabColor")
            AWorksheet->SetTabColor(ReadColor(N));
}

void TsSpreadOOXMLReader::ReadDimension(TXMLNode ANode, TsWorksheet*) {
    // Without a readable "ref" the used area stays open. With "A1:D20" the last row is 19 and the
    // last column 3, counted from 0.
    FLastRow = 0x7FFFFFFF;
    FLastCol = 0x7FFFFFFF;
    const std::string Ref = GetNodeAttributeValue(ANode, "ref");
    if (Ref.empty())
        return;
    uint32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;
    if (ParseCellRangeString(Ref, R1, C1, R2, C2)) {
        FLastRow = R2;
        FLastCol = C2;
    } else if (ParseCellString(Ref, R1, C1)) {
        FLastRow = R1;
        FLastCol = C1;
    }
}

void TsSpreadOOXMLReader::ReadSheetViews(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    for (TXMLNode V = ANode.first_child(); V; V = V.next_sibling()) {
        if (V.type() != pugi::node_element || !IsNamed(V, "sheetView"))
            continue;
        // Only an explicit false turns the option off; a missing attribute leaves the sheet as it
        // is.
        if (StrIsFalse(AttrView(V, "showGridLines")))
            AWorksheet->SheetOptions.Exclude(soShowGridLines);
        if (StrIsFalse(AttrView(V, "showRowColHeaders")))
            AWorksheet->SheetOptions.Exclude(soShowHeaders);
        if (StrIsTrue(AttrView(V, "tabSelected")))
            Workbook->SelectSheet(AWorksheet);
        if (StrIsTrue(AttrView(V, "windowProtection")))
            AWorksheet->SheetOptions.Include(soPanesProtection);
        // The file has percent: 150 becomes a factor of 1.5.
        if (AttrOrNull(V, "zoomScale"))
            AWorksheet->SetZoomFactor(StrictFloat(V, "zoomScale") * 0.01);
        const char* Rtl = AttrOrNull(V, "rightToLeft");
        // Missing and empty count as left to right. A text that is neither true nor false leaves
        // the mode alone.
        if (!Rtl || !*Rtl || StrIsFalse(Rtl))
            AWorksheet->SetBiDiMode(bdLTR);
        else if (StrIsTrue(Rtl))
            AWorksheet->SetBiDiMode(bdRTL);
        for (TXMLNode C = V.first_child(); C; C = C.next_sibling()) {
            if (IsNamed(C, "pane")) {
                // Only frozen panes are kept; the splits of other panes are not read.
                if (AttrView(C, "state") != "frozen")
                    continue;
                AWorksheet->SheetOptions.Include(soHasFrozenPanes);
                if (AttrOrNull(C, "xSplit"))
                    AWorksheet->LeftPaneWidth =
                        static_cast<int32_t>(RoundHalfAway(StrictFloat(C, "xSplit")));
                if (AttrOrNull(C, "ySplit"))
                    AWorksheet->TopPaneHeight =
                        static_cast<int32_t>(RoundHalfAway(StrictFloat(C, "ySplit")));
            } else if (IsNamed(C, "selection")) {
                const std::string Active = GetNodeAttributeValue(C, "activeCell");
                uint32_t R = 0, Cc = 0;
                // The limits are tested separately, as ParseCellString can succeed for a cell
                // outside the sheet.
                if (!Active.empty() && ParseCellString(Active, R, Cc) && R < MaxSheetRows &&
                    Cc < MaxSheetCols)
                    AWorksheet->SelectCell(R, Cc);
            }
        }
    }
}

void TsSpreadOOXMLReader::ReadSheetFormatPr(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    // A missing or unreadable number leaves the default in place without an error. The width is in
    // characters and the height in points.
    if (const auto W = TryFloat(AttrView(ANode, "defaultColWidth")))
        AWorksheet->WriteDefaultColWidth(static_cast<float>(*W), suChars);
    if (const auto H = TryFloat(AttrView(ANode, "defaultRowHeight")))
        AWorksheet->WriteDefaultRowHeight(static_cast<float>(*H), suPoints);
}

void TsSpreadOOXMLReader::ReadCols(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    for (TXMLNode C = ANode.first_child(); C; C = C.next_sibling()) {
        if (C.type() != pugi::node_element || !IsNamed(C, "col"))
            continue;
        // The file counts columns from 1. Without "max" the element stands for the one column
        // "min".
        const int64_t First = AttrOrNull(C, "min") ? int64_t(StrictInt(C, "min")) - 1 : 0;
        const int64_t Last = AttrOrNull(C, "max") ? int64_t(StrictInt(C, "max")) - 1 : First;
        TsColRecord Rec;
        Rec.WidthType = cwtDefault;
        Rec.Width = AWorksheet->ReadDefaultColWidth(Workbook->Units);
        if (StrIsTrue(AttrView(C, "customWidth")))
            if (const auto W = TryFloat(AttrView(C, "width"))) {
                const double Default = AWorksheet->ReadDefaultColWidth(suChars);
                // A width marked as custom but within 0.001 of the default is treated as the
                // default, so it needs no record for its own sake.
                Rec.WidthType = std::abs(*W - Default) < 0.001 ? cwtDefault : cwtCustom;
                Rec.Width =
                    static_cast<float>(Workbook->ConvertUnits(*W, suChars, Workbook->Units));
            }
        if (AttrOrNull(C, "style")) {
            const int32_t F = WorkbookFormatOfStyle(StrictInt(C, "style"),
                                                    "sheet \"" + AWorksheet->Name() +
                                                        "\", columns " + std::to_string(First + 1) +
                                                        " to " + std::to_string(Last + 1));
            Rec.FormatIndex = F < 0 ? 0 : F;
        }
        if (StrIsTrue(AttrView(C, "hidden")))
            Rec.RecordFlags.Include(rcfHidden);
        // Nothing in the record differs from a plain column, so none is written.
        if (Rec.WidthType != cwtCustom && Rec.FormatIndex <= 0 && Rec.RecordFlags.Empty())
            continue;
        // Columns past the used area and past the sheet's last column are dropped.
        const int64_t Bound =
            std::min<int64_t>({Last, int64_t(FLastCol), int64_t(MaxSheetCols) - 1});
        // One element often spans columns 2 to 16384. With a used area ending at column D, only
        // the indexes 1 to 3 are written instead of thousands.
        for (int64_t I = std::max<int64_t>(First, 0); I <= Bound; ++I)
            AWorksheet->WriteColInfo(static_cast<uint32_t>(I), Rec);
    }
}

// Turns the attributes of the element into the set of protected items. The element's presence
// alone protects the sheet, whatever its attributes say.
void TsSpreadOOXMLReader::ReadSheetProtection(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    const TsCryptoInfo Info = ReadCryptoInfo(ANode, "worksheet");
    AWorksheet->CryptoInfo = Info;

    struct TItem {
        const char* Attr;
        TsWorksheetProtection Item;
        // Tells what a missing attribute means: true puts the item into the set, false takes it
        // out.
        bool SetWhenMissing;
    };
    static constexpr TItem Items[] = {
        {"formatCells", spFormatCells, true},
        {"formatColumns", spFormatColumns, true},
        {"formatRows", spFormatRows, true},
        {"deleteColumns", spDeleteColumns, true},
        {"deleteRows", spDeleteRows, true},
        {"insertColumns", spInsertColumns, true},
        {"insertRows", spInsertRows, true},
        {"insertHyperlinks", spInsertHyperlinks, true},
        {"sheet", spSheet, false},
        {"sort", spSort, true},
        {"objects", spObjects, false},
        {"selectLockedCells", spSelectLockedCells, false},
        {"selectUnlockedCells", spSelectUnlockedCells, false},
    };
    // The starting set shows through only where an attribute holds a text that is neither true nor
    // false; every other case below sets or clears its item.
    TsWorksheetProtections P = TsWorksheetProtections::FromBits(0x7FF);
    for (const TItem& I : Items) {
        const char* V = AttrOrNull(ANode, I.Attr);
        if (I.SetWhenMissing) {
            if (!V || StrIsTrue(V))
                P.Include(I.Item);
            else if (StrIsFalse(V))
                P.Exclude(I.Item);
        } else {
            if (V && StrIsTrue(V))
                P.Include(I.Item);
            else if (!V || !*V || StrIsFalse(V))
                P.Exclude(I.Item);
        }
    }
    AWorksheet->SheetProtection = P;
    AWorksheet->Protect(true);
}

void TsSpreadOOXMLReader::ReadMergedCells(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    size_t Seen = 0;
    for (TXMLNode M = ANode.first_child(); M; M = M.next_sibling()) {
        // A sheet can have a great many merged ranges, so a stop of the run is looked for every
        // 4096 nodes.
        if (++Seen % 4096 == 0)
            ThrowIfStopRequested("Reading the merged cells of a sheet");
        if (M.type() == pugi::node_element && IsNamed(M, "mergeCell")) {
            const std::string Ref = GetNodeAttributeValue(M, "ref");
            if (!Ref.empty())
                AWorksheet->MergeCellsByRangeString(Ref);
        }
    }
}

// Only collects the links. An entry gets the "r:id" but no Target here; ApplyHyperlinks writes the
// links to the sheet and uses Target as it then stands.
void TsSpreadOOXMLReader::ReadHyperlinks(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    size_t Seen = 0;
    for (TXMLNode H = ANode.first_child(); H; H = H.next_sibling()) {
        if (++Seen % 4096 == 0)
            ThrowIfStopRequested("Reading the hyperlinks of a sheet");
        if (H.type() != pugi::node_element || !IsNamed(H, "hyperlink"))
            continue;
        THyperlinkListData D;
        D.ID = GetNodeAttributeValue(H, "r:id");
        D.CellRef = GetNodeAttributeValue(H, "ref");
        D.TextMark = GetNodeAttributeValue(H, "location");
        D.Display = GetNodeAttributeValue(H, "display");
        D.Tooltip = GetNodeAttributeValue(H, "tooltip");
        D.Worksheet = AWorksheet;
        FHyperlinkList.push_back(D);
    }
}

// The list holds links of more than one sheet, so those of others are passed over. A link whose
// reference is unreadable or outside the sheet is dropped without a message.
void TsSpreadOOXMLReader::ApplyHyperlinks(TsWorksheet* AWorksheet) {
    for (const THyperlinkListData& D : FHyperlinkList) {
        if (D.Worksheet != AWorksheet)
            continue;
        uint32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;
        if (D.CellRef.find(':') != std::string::npos) {
            if (!ParseCellRangeString(D.CellRef, R1, C1, R2, C2))
                continue;
        } else {
            if (!ParseCellString(D.CellRef, R1, C1))
                continue;
            // A single cell is treated as a range of one, so the checks below serve both.
            R2 = R1;
            C2 = C1;
        }
        // A range may be written from its far corner, as "C5:A1"; it is turned so that the first
        // cell is the upper left one.
        if (R1 > R2)
            std::swap(R1, R2);
        if (C1 > C2)
            std::swap(C1, C2);
        if (R2 >= MaxSheetRows || C2 >= MaxSheetCols)
            continue;
        std::string Link;
        // A link without a target points into the workbook and becomes "#" and the place, such as
        // "#Sheet2!A1". With both parts the place is appended to the target.
        if (D.Target.empty())
            Link = "#" + D.TextMark;
        else if (D.TextMark.empty())
            Link = D.Target;
        else
            Link = D.Target + "#" + D.TextMark;
        // A range stays one entry as the file has it: its size is only what the file claims.
        if (R1 == R2 && C1 == C2)
            AWorksheet->WriteHyperlink(R1, C1, Link, D.Tooltip);
        else
            AWorksheet->AddHyperlinkRange({R1, C1, R2, C2}, Link, D.Tooltip);
    }
}

void TsSpreadOOXMLReader::ReadPrintOptions(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    if (StrIsTrue(AttrView(ANode, "headings")))
        AWorksheet->PageLayout.Options.Include(pgoPrintHeadings);
    if (StrIsTrue(AttrView(ANode, "gridLines")))
        AWorksheet->PageLayout.Options.Include(pgoPrintGridLines);
}

void TsSpreadOOXMLReader::ReadPageMargins(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    // Lengths without a unit are inches. They become points and then millimetres: 0.7 inches are
    // 50.4 points or 17.78 mm. A missing attribute leaves the margin as it was.
    auto Margin = [&](const char* AName, double& ATarget) {
        if (const char* V = AttrOrNull(ANode, AName))
            ATarget = HTMLLengthStrToPts(V, "in") * 0.35277777777777775;
    };
    TsPageLayout& L = AWorksheet->PageLayout;
    Margin("left", L.LeftMargin);
    Margin("right", L.RightMargin);
    Margin("top", L.TopMargin);
    Margin("bottom", L.BottomMargin);
    Margin("header", L.HeaderMargin);
    Margin("footer", L.FooterMargin);
}

void TsSpreadOOXMLReader::ReadPageSetup(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    TsPageLayout& L = AWorksheet->PageLayout;
    if (AttrOrNull(ANode, "paperSize")) {
        const int32_t Code = StrictInt(ANode, "paperSize");
        TsPaperSize Size;
        // The range is checked first, so a negative code does not turn into a huge one in the
        // cast. For an unknown paper the page size stays as it was.
        if (Code >= 0 && Code <= 90 && GetExcelPaperSize(static_cast<uint32_t>(Code), Size)) {
            L.PageWidth = Size.Width;
            L.PageHeight = Size.Height;
        }
    }
    const std::string_view O = AttrView(ANode, "orientation");
    if (O == "portrait")
        L.Orientation = spoPortrait;
    else if (O == "landscape")
        L.Orientation = spoLandscape;
    if (AttrOrNull(ANode, "scale"))
        L.SetScalingFactor(StrictInt(ANode, "scale"));
    if (AttrOrNull(ANode, "fitToHeight"))
        L.SetFitHeightToPages(StrictInt(ANode, "fitToHeight"));
    if (AttrOrNull(ANode, "fitToWidth"))
        L.SetFitWidthToPages(StrictInt(ANode, "fitToWidth"));
    if (AttrOrNull(ANode, "firstPageNumber"))
        L.SetStartPageNumber(StrictInt(ANode, "firstPageNumber"));
    // Comes after SetStartPageNumber, so that this attribute has the last word on the option.
    if (StrIsTrue(AttrView(ANode, "useFirstPageNumber")))
        L.Options.Include(pgoUseFirstPageNumber);
    else
        L.Options.Exclude(pgoUseFirstPageNumber);
    if (AttrView(ANode, "pageOrder") == "overThenDown")
        L.Options.Include(pgoOverThenDown);
    if (StrIsTrue(AttrView(ANode, "blackAndWhite")))
        L.Options.Include(pgoBlackAndWhite);
    if (StrIsTrue(AttrView(ANode, "draft")))
        L.Options.Include(pgoDraft);
}

// Serves both row and column breaks and tells them apart by the element's name. Only breaks marked
// with man="1" are taken; those without it are passed over.
void TsSpreadOOXMLReader::ReadBreaks(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    const bool Cols = std::string_view(ANode.name()) == "colBreaks";
    for (TXMLNode B = ANode.first_child(); B; B = B.next_sibling()) {
        if (std::string_view(B.name()) != "brk" || AttrView(B, "man") != "1")
            continue;
        const auto Id = TryInt(AttrView(B, "id"));
        if (!Id || *Id < 0)
            continue;
        if (Cols) {
            // An id past the sheet's last column or row is dropped without an error.
            if (*Id < static_cast<int64_t>(MaxSheetCols))
                AWorksheet->AddPageBreakToCol(static_cast<uint32_t>(*Id));
        } else if (*Id < static_cast<int64_t>(MaxSheetRows)) {
            AWorksheet->AddPageBreakToRow(static_cast<uint32_t>(*Id));
        }
    }
}

void TsSpreadOOXMLReader::ReadHeaderFooter(TXMLNode ANode, TsWorksheet* AWorksheet) {
    if (!ANode)
        return;
    TsPageLayout& L = AWorksheet->PageLayout;
    if (StrIsTrue(AttrView(ANode, "differentOddEven")))
        L.Options.Include(pgoDifferentOddEven);
    if (StrIsTrue(AttrView(ANode, "differentFirst")))
        L.Options.Include(pgoDifferentFirst);
    for (TXMLNode C = ANode.first_child(); C; C = C.next_sibling()) {
        if (C.type() != pugi::node_element)
            continue;
        const std::string_view Name = SheetLocalName(C.name());
        // The text is given CR LF line ends before it is stored, as the scan of the XML leaves LF
        // alone.
        const std::string Text = LfToCrLf(GetNodeTextValue(C));
        // The number is the kind of page: 0 for the first, 1 for odd and 2 for even pages, the
        // same for headers and footers.
        if (Name == "firstHeader")
            L.SetHeaders(0, Text);
        else if (Name == "oddHeader")
            L.SetHeaders(1, Text);
        else if (Name == "evenHeader")
            L.SetHeaders(2, Text);
        else if (Name == "firstFooter")
            L.SetFooters(0, Text);
        else if (Name == "oddFooter")
            L.SetFooters(1, Text);
        else if (Name == "evenFooter")
            L.SetFooters(2, Text);
    }
}
