// Tells the layouts of a JSON file apart from its first lines: one object per line, one
// pretty-printed object after another, or a single document.
#include "files/json/UJsonFormatDetector.h"

#include "files/base/UBlockTextReader.h"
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

TJsonFormatDetector::TJsonFormatDetector() : FLineReader(std::make_unique<TBlockTextReader>()) {}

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

bool TJsonFormatDetector::IsOneLine(const std::string& FileName, const std::string& Encoding) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(Encoding);
    bool Result = true;
    int Matching = 0;
    while (FLineReader->HasNext() && Matching < 5) {
        FLineReader->Next();
        const std::string_view Line = TrimJsonLine(FLineReader->CurrentLine());
        // Blank lines between objects hold nothing: JSON Lines writers leave one at the end.
        if (Line.empty() || IsComment(Line))
            continue;
        if (Line.starts_with("{") && (Line.ends_with("}") || Line.ends_with("},"))) {
            ++Matching;
            continue;
        }
        Result = false;
        break;
    }
    FLineReader->CloseFile();
    return Result && Matching != 1;
}

bool TJsonFormatDetector::IsMultipleLine(const std::string& FileName, const std::string& Encoding) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(Encoding);
    bool Result = false;
    int Looked = 0;
    TJsonLineDepth Depth;
    while (FLineReader->HasNext() && Looked < 100) {
        FLineReader->Next();
        std::string_view Line = TrimJsonLineRight(FLineReader->CurrentLine());
        if (IsComment(TrimJsonLine(Line)))
            continue;
        ++Looked;
        if (Looked == 1 && TrimJsonLine(Line) != "{")
            break;
        Depth.Add(Line);
        // A "}" in the first column closes an object only where the brackets do: a document
        // written without indentation closes its nested objects there too.
        if ((Line != "}" && Line != "},") || !Depth.IsClosed())
            continue;
        bool Reached = false;
        while (FLineReader->HasNext()) {
            FLineReader->Next();
            Line = TrimJsonLineRight(FLineReader->CurrentLine());
            const std::string_view Trimmed = TrimJsonLine(Line);
            if (IsComment(Trimmed) || Trimmed.empty())
                continue;
            Reached = true;
            break;
        }
        if (Reached && Line == "{") {
            Result = true;
            break;
        }
    }
    FLineReader->CloseFile();
    return Result;
}
