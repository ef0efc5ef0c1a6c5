// Small helpers the parts of the XLSX reader share: element lookup with the optional "x:" prefix,
// the true/false texts, tried conversions and package path arithmetic.
#pragma once

#include "platform/base/StopRequest.h"
#include "platform/text/TextBasics.h"
#include "platform/zip/ZipReader.h"
#include "spreadsheet/xlsx/XmlParts.h"

#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace xlsxread {

/// Whether the element is named AName, alone or with the "x:" prefix.
inline bool IsNamed(TXMLNode ANode, std::string_view AName) {
    std::string_view N = ANode.name();
    if (N.size() == AName.size() + 2 && N.substr(0, 2) == "x:")
        N.remove_prefix(2);
    return N == AName;
}

/// The first child element of that name (alone, then with "x:"); none when missing.
inline TXMLNode FindChild(TXMLNode AParent, std::string_view AName) {
    if (!AParent)
        return {};
    // One pass, seeing a stop as it goes: a part read whole may hold millions of children, and
    // each lookup walks them all (a 33 MB part of 3.3 million: about 0.15 s a lookup).
    TXMLNode Prefixed;
    size_t Walked = 0;
    for (TXMLNode N = AParent.first_child(); N; N = N.next_sibling()) {
        if (++Walked % 65536 == 0)
            ThrowIfStopRequested("Reading a part of the workbook");
        if (N.type() != pugi::node_element)
            continue;
        if (AName == N.name())
            return N;
        if (!Prefixed && IsNamed(N, AName))
            Prefixed = N;
    }
    return Prefixed;
}

/// The attribute's value, nullptr when missing.
inline const char* AttrOrNull(TXMLNode ANode, const char* AName) {
    for (pugi::xml_attribute A = ANode.first_attribute(); A; A = A.next_attribute())
        if (std::string_view(A.name()) == AName)
            return A.value();
    return nullptr;
}

inline std::string_view AttrView(TXMLNode ANode, const char* AName) {
    const char* V = AttrOrNull(ANode, AName);
    return V ? std::string_view(V) : std::string_view();
}

/// "1" or "true" in any ASCII case.
inline bool StrIsTrue(std::string_view S) {
    return S == "1" || SameAsciiText(S, "true");
}

/// "0" or "false" in any ASCII case.
inline bool StrIsFalse(std::string_view S) {
    return S == "0" || SameAsciiText(S, "false");
}

/// The text with every LF after a CR, as the model keeps line breaks.
inline std::string LfToCrLf(std::string_view S) {
    std::string R;
    R.reserve(S.size());
    for (char C : S) {
        if (C == '\n')
            R += '\r';
        R += C;
    }
    return R;
}

/// A whole text as a 32-bit integer (an optional sign, digits only).
inline std::optional<int64_t> TryInt(std::string_view S) {
    if (!S.empty() && S.front() == '+')
        S.remove_prefix(1);
    int64_t V = 0;
    const auto [P, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
    if (Ec != std::errc() || P != S.data() + S.size() || S.empty() || V < INT32_MIN ||
        V > INT32_MAX)
        return std::nullopt;
    return V;
}

/// A whole text as a decimal number with "." as separator.
std::optional<double> TryFloat(std::string_view S);

/// The folder of a part name, with its trailing "/" ("xl/" for "xl/workbook.xml").
inline std::string PartFolder(const std::string& APart) {
    const size_t Slash = APart.rfind('/');
    return Slash == std::string::npos ? std::string() : APart.substr(0, Slash + 1);
}

/// The relationships part of a part ("xl/_rels/workbook.xml.rels").
inline std::string RelsPartOf(const std::string& APart) {
    const size_t Slash = APart.rfind('/');
    if (Slash == std::string::npos)
        return "_rels/" + APart + ".rels";
    return APart.substr(0, Slash + 1) + "_rels/" + APart.substr(Slash + 1) + ".rels";
}

/// A relationship target resolved against the folder of its source part: "../comments1.xml"
/// from "xl/worksheets/" is "xl/comments1.xml"; a target starting with "/" counts from the root.
std::string ResolvePartTarget(const std::string& AFolder, std::string_view ATarget);

/// The relationship type of ECMA-376 transitional documents, followed by ASuffix.
constexpr std::string_view RelTypePrefix =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

/// Appends the text with its entity and character references decoded and its line ends read as
/// LF; an unknown reference is kept as written.
void AppendDecoded(std::string& AOut, std::string_view ARaw);

/// Walks XML text tag by tag without building a tree: start tags (with their raw attribute
/// text), end tags, text and CDATA. Comments, processing instructions and declarations are
/// skipped. Nesting is checked by the caller.
class TXmlScanner {
public:
    /// tkNeedMore: the text ends inside an item; more text is needed (only when not final).
    enum TKind { tkStart, tkEnd, tkText, tkCData, tkEof, tkNeedMore };

    /// AOffset is where AText starts in the part, for error texts. A text that is not final may
    /// be continued (Reset); items running into its end are then not handed out.
    TXmlScanner(std::string_view AText, std::string APartName, size_t AOffset = 0,
                bool AFinal = true)
        : FText(AText), FPartName(std::move(APartName)), FOffset(AOffset), FFinal(AFinal) {}

    /// Continues on a new text (the old one from the position on, with more behind it). A
    /// comment, processing instruction or CDATA section the old text ended in goes on.
    void Reset(std::string_view AText, size_t AOffset, bool AFinal) {
        FText = AText;
        FOffset = AOffset;
        FFinal = AFinal;
        FPos = 0;
    }

    /// Continues at the same position on the same text grown at its end.
    void Continue(std::string_view AText, bool AFinal) {
        FText = AText;
        FFinal = AFinal;
    }

    /// The next item; throws EXMLReadError for markup that is not closed.
    TKind Next();
    /// Takes the next attribute off the front of ARest; false when none is left.
    bool NextAttribute(std::string_view& ARest, std::string_view& AName,
                       std::string_view& ARawValue) const;
    size_t Position() const { return FPos; }
    /// Whether the text ended inside a comment or processing instruction, and which item of the
    /// text that is (counted as they open).
    bool InPassedItem() const { return FOpen == oiComment || FOpen == oiInstruction; }
    uint64_t ItemsOpened() const { return FOpened; }
    /// The bytes of the text from AFrom to the position were cut out of it (those of a comment or
    /// instruction, which no reader keeps): the scan goes on at AFrom, its faults still placed at
    /// their byte of the part.
    void Cut(size_t AFrom) {
        FCut += FPos - AFrom;
        FPos = AFrom;
    }
    [[noreturn]] void Fail(const char* AWhat) const;
    /// An item that runs to the end of the text: more is needed, or, in the final text, an error.
    TKind Unclosed(const char* AWhat) const {
        if (!FFinal)
            return tkNeedMore;
        Fail(AWhat);
    }
    /// The same for a tag, which is held whole while it is read: one running past MaxXmlTagBytes
    /// is refused there.
    TKind UnclosedTag(const char* AWhat, size_t ASize) const;

    /// The file the part is read from, named in a refusal for a limit; may be empty.
    std::string Source;
    std::string_view Name;  ///< of a start or end tag, prefix included
    std::string_view Attrs; ///< the raw attribute text of a start tag
    std::string_view Text;  ///< raw text, or the content of a CDATA section
    bool SelfClosing = false;

private:
    /// What a text that is not final ended in: such an item is passed over (a comment, a
    /// processing instruction) or handed out (a CDATA section) a window at a time, never held
    /// whole.
    enum TOpenItem { oiNone, oiComment, oiInstruction, oiCData };
    /// Goes on with the open item: tkNeedMore when it runs on past the text, tkCData for a piece
    /// of a CDATA section, tkEof (not handed out) when the item ended and scanning goes on.
    TKind ContinueOpenItem();

    std::string_view FText;
    std::string FPartName;
    size_t FOffset;
    bool FFinal;
    size_t FPos = 0;
    TOpenItem FOpen = oiNone;
    uint64_t FOpened = 0;
    size_t FCut = 0;
};

/// A comment or instruction is no element of a part read as it is unpacked: what the scan has
/// passed of one is cut out of the window as it is read, a blank left in its place (the bytes
/// around the cut make no "-->" or "?>" of their own), so that its size costs nothing. Called
/// where the scan needs more text.
struct TPassedCut {
    size_t From = std::string::npos;
    uint64_t Item = 0;
    void operator()(TXmlScanner& AScanner, std::string& ABuf) {
        if (!AScanner.InPassedItem()) {
            From = std::string::npos;
            return;
        }
        if (From != std::string::npos && Item == AScanner.ItemsOpened()) {
            if (AScanner.Position() > From + 1) {
                ABuf.replace(From, AScanner.Position() - From, 1, ' ');
                AScanner.Cut(From + 1);
            }
            return;
        }
        From = AScanner.Position();
        Item = AScanner.ItemsOpened();
    }
};

/// Unpacks a zip entry on a thread of its own a few pieces ahead of the reader, so that unpacking
/// and reading overlap. The pieces come in order, each as the stream gave it; a failure of the
/// stream is thrown when the reader reaches the piece it happened in, as a plain read would have
/// thrown it there. The stream must outlive this.
class TReadAhead {
public:
    static constexpr size_t DefaultPieceSize = 256 * 1024;

    /// APieceSize is the most a piece holds (tests choose small ones).
    explicit TReadAhead(ZipEntryStream& AStream, size_t APieces = 4,
                        size_t APieceSize = DefaultPieceSize);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    /// Appends the next piece to AOut and gives its size; 0 at the end of the entry.
    size_t AppendNext(std::string& AOut);

private:
    struct TPiece {
        std::unique_ptr<char[]> Data;
        size_t Size = 0;
        std::exception_ptr Error;
    };
    void Run();

    ZipEntryStream& FStream;
    const size_t FPieceSize;
    std::mutex FLock;
    std::condition_variable FFilled;
    std::condition_variable FFreed;
    std::deque<TPiece> FReady;
    std::vector<std::unique_ptr<char[]>> FSpare;
    bool FStop = false;
    // Reader side: the end or a failure was handed out.
    bool FDone = false;
    std::exception_ptr FError;
    std::thread FThread;
};

/// The text of a part as it is unpacked: a window that drops what was read and takes the next
/// piece on demand, from the read-ahead when there is one, else from the stream.
struct TXmlFeed {
    std::string Buf;
    /// Bytes of the part before Buf.
    size_t Dropped = 0;
    /// Where reading goes on in Buf.
    size_t Start = 0;
    ZipEntryStream* Stream = nullptr;
    TReadAhead* Ahead = nullptr;
    /// The most a piece taken from the stream holds.
    size_t PieceSize = TReadAhead::DefaultPieceSize;
    bool End = true;
    /// Told the bytes of the part taken so far after each piece; may be empty.
    std::function<void(uint64_t)> Progress;

    /// Drops the first AConsumed bytes of Buf and appends the next piece; false when the part
    /// has no more.
    bool More(size_t AConsumed);
};

} // namespace xlsxread
