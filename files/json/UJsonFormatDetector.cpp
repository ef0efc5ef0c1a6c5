// Tells the layouts of a JSON file apart from its first lines: one object per line, one
// pretty-printed object after another, or a single document.
#include "files/json/UJsonFormatDetector.h"

#include "files/base/UEncodingList.h"
#include "files/base/UFileIoInternal.h"
#include "files/base/UTxtFileUtils.h"

#include "platform/base/StopRequest.h"

std::string_view TrimJsonLine(std::string_view Line) {
    size_t First = 0;
    while (First < Line.size() && static_cast<unsigned char>(Line[First]) <= 32)
        ++First;
    return TrimJsonLineRight(Line.substr(First));
}

std::string_view TrimJsonLineRight(std::string_view Line) {
    size_t Last = Line.size();
    while (Last > 0 && static_cast<unsigned char>(Line[Last - 1]) <= 32)
        --Last;
    return Line.substr(0, Last);
}

TJsonFormatDetector::TJsonFormatDetector() = default;

TJsonFormatDetector::~TJsonFormatDetector() = default;

void TJsonLineDepth::Add(std::string_view Line) {
    // A string never spans lines in JSON: each line starts outside one.
    bool InString = false;
    for (size_t At = 0; At < Line.size(); ++At) {
        const char C = Line[At];
        if (InString) {
            if (C == '\\')
                ++At;
            else if (C == '"')
                InString = false;
        } else if (C == '"') {
            InString = true;
        } else if (C == '{' || C == '[') {
            ++FDepth;
        } else if (C == '}' || C == ']') {
            --FDepth;
        }
    }
}

bool TJsonFormatDetector::IsComment(std::string_view Line) {
    return Line.starts_with("#") || Line.starts_with("//") ||
           (Line.starts_with("/*") && Line.ends_with("*/"));
}

bool TJsonFormatDetector::IsArrayText(std::string_view Text) {
    return Text.starts_with("[") && Text.ends_with("]");
}

bool TJsonFormatDetector::IsObjectText(std::string_view Text) {
    return Text.starts_with("{") && Text.ends_with("}");
}

bool TJsonFormatDetector::IsArray(const std::string& FileName, const std::string& Encoding) {
    // The first character of the first line past its blanks tells. The file is read a piece at a
    // time up to it: a first line of one huge element, or of many blanks, is never held, and is
    // read once for each time this is asked.
    files_internal::TReadFile File;
    File.Open(FileName);
    TTextDecoder Decoder(Encoding.empty() || IsAutoDetectEncoding(Encoding)
                             ? DetectFileEncoding(FileName)
                             : Encoding);
    constexpr int64_t Piece = 65536;
    std::string Bytes(static_cast<size_t>(Piece), '\0');
    std::string Text;
    for (int64_t Offset = 0;;) {
        if (Offset > 0 && Offset % (int64_t{1} << 20) == 0)
            ThrowIfStopRequested("Reading the JSON file");
        const int64_t Got = File.ReadAt(Bytes.data(), Piece, Offset);
        Text.clear();
        Decoder.Decode(std::string_view(Bytes.data(), static_cast<size_t>(Got)), Got == 0, Text);
        std::string_view Chars = Text;
        if (Offset == 0 && Chars.starts_with("\xEF\xBB\xBF"))
            Chars.remove_prefix(3);
        Offset += Got;
        for (const char C : Chars) {
            if (C == '\n' || C == '\r')
                return false;
            if (static_cast<unsigned char>(C) > 32)
                return C == '[';
        }
        if (Got == 0)
            return false;
    }
}

namespace {

/// What the layout tests look at in one line, gathered as its bytes go by: the line itself is
/// never held (a one-line document of gigabytes is one line).
struct TLineOutline {
    /// The bytes before its first byte past a blank, and from there to its last such byte (0 for
    /// a line of blanks).
    int64_t Lead = 0;
    int64_t Trimmed = 0;
    /// The first and the last two bytes of that trimmed text (fewer for a shorter one).
    char Head[2] = {};
    char Tail[2] = {};
    /// The brackets it opens less those it closes, strings passed over, as TJsonLineDepth counts.
    int64_t DepthChange = 0;

    bool StartsWith(std::string_view Text) const {
        return static_cast<int64_t>(Text.size()) <= Trimmed &&
               std::string_view(Head, Text.size()) == Text;
    }
    bool EndsWith(std::string_view Text) const {
        return static_cast<int64_t>(Text.size()) <= Trimmed &&
               std::string_view(Tail + 2 - Text.size(), Text.size()) == Text;
    }
    /// Whether the trimmed text is Text (two bytes at most).
    bool Is(std::string_view Text) const {
        return Trimmed == static_cast<int64_t>(Text.size()) && StartsWith(Text);
    }
    /// TJsonFormatDetector::IsComment of the trimmed text.
    bool IsComment() const {
        return StartsWith("#") || StartsWith("//") || (StartsWith("/*") && EndsWith("*/"));
    }
};

/// The lines of a text file in its encoding, as TBlockTextReader splits them (CR LF, LF or a CR
/// alone; no empty line after a break that ends the file; a byte-order mark dropped), handed out
/// as outlines: what it holds is one piece of the file, whatever its lines' lengths.
class TLineOutlines {
public:
    TLineOutlines(const std::string& FileName, const std::string& Encoding)
        : FDecoder(Encoding.empty() || IsAutoDetectEncoding(Encoding) ? DetectFileEncoding(FileName)
                                                                      : Encoding) {
        FFile.Open(FileName);
    }

    /// The next line's outline; false past the last line.
    bool Next(TLineOutline& Line) {
        Line = TLineOutline();
        bool Any = false;
        bool InString = false;
        bool Escaped = false;
        int64_t Pos = 0;
        int64_t First = -1;
        char Previous = 0;
        while (true) {
            if (FAt == FText.size()) {
                if (!Fill())
                    return Any;
                continue;
            }
            const char C = FText[FAt++];
            if (C == '\n' && FAfterCr) {
                FAfterCr = false;
                continue;
            }
            FAfterCr = C == '\r';
            if (C == '\n' || C == '\r')
                return true;
            Any = true;
            if (static_cast<unsigned char>(C) > 32) {
                if (First < 0)
                    First = Line.Lead = Pos;
                Line.Trimmed = Pos - First + 1;
                Line.Tail[0] = Pos > First ? Previous : 0;
                Line.Tail[1] = C;
            }
            if (First >= 0 && Pos - First < 2)
                Line.Head[Pos - First] = C;
            if (Escaped)
                Escaped = false;
            else if (InString)
                Escaped = C == '\\', InString = C != '"';
            else if (C == '"')
                InString = true;
            else if (C == '{' || C == '[')
                ++Line.DepthChange;
            else if (C == '}' || C == ']')
                --Line.DepthChange;
            Previous = C;
            ++Pos;
        }
    }

private:
    /// Reads and decodes the next piece; false at the end of the file.
    bool Fill() {
        if (FEnd)
            return false;
        constexpr int64_t Piece = 65536;
        FText.clear();
        FAt = 0;
        do {
            // A line of any length is read a piece at a time: a stop is seen between two.
            if (FOffset > 0 && FOffset % (int64_t{1} << 20) == 0)
                ThrowIfStopRequested("Reading the JSON file");
            FBytes.resize(static_cast<size_t>(Piece));
            const int64_t Got = FFile.ReadAt(FBytes.data(), Piece, FOffset);
            FOffset += Got;
            FEnd = Got == 0;
            FDecoder.Decode(std::string_view(FBytes.data(), static_cast<size_t>(Got)), FEnd, FText);
            // The byte-order mark is told once three bytes of text are there.
        } while (FAtStart && FText.size() < 3 && !FEnd);
        if (FAtStart && std::string_view(FText).starts_with("\xEF\xBB\xBF"))
            FAt = 3;
        FAtStart = false;
        return FAt < FText.size() || !FEnd;
    }

    files_internal::TReadFile FFile;
    TTextDecoder FDecoder;
    std::string FBytes;
    std::string FText;
    size_t FAt = 0;
    int64_t FOffset = 0;
    bool FEnd = false;
    bool FAtStart = true;
    bool FAfterCr = false;
};

} // namespace

bool TJsonFormatDetector::IsOneLine(const std::string& FileName, const std::string& Encoding) {
    TLineOutlines Lines(FileName, Encoding);
    TLineOutline Line;
    int Matching = 0;
    while (Matching < 5 && Lines.Next(Line)) {
        // Blank lines between objects hold nothing: JSON Lines writers leave one at the end.
        if (Line.Trimmed == 0 || Line.IsComment())
            continue;
        if (Line.StartsWith("{") && (Line.EndsWith("}") || Line.EndsWith("},"))) {
            ++Matching;
            continue;
        }
        return false;
    }
    return Matching != 1;
}

bool TJsonFormatDetector::IsMultipleLine(const std::string& FileName, const std::string& Encoding) {
    TLineOutlines Lines(FileName, Encoding);
    TLineOutline Line;
    int Looked = 0;
    int64_t Depth = 0;
    while (Looked < 100 && Lines.Next(Line)) {
        if (Line.IsComment())
            continue;
        ++Looked;
        if (Looked == 1 && !Line.Is("{"))
            return false;
        Depth += Line.DepthChange;
        // A "}" in the first column closes an object only where the brackets do: a document
        // written without indentation closes its nested objects there too.
        if (Line.Lead != 0 || (!Line.Is("}") && !Line.Is("},")) || Depth > 0)
            continue;
        bool Reached = false;
        while (Lines.Next(Line)) {
            if (Line.IsComment() || Line.Trimmed == 0)
                continue;
            Reached = true;
            break;
        }
        if (Reached && Line.Lead == 0 && Line.Is("{"))
            return true;
    }
    return false;
}
