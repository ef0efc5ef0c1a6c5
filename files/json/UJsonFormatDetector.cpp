// Tells the layouts of a JSON file apart from its first lines: one object per line, one
// pretty-printed object after another, or a single document.
#include "files/json/UJsonFormatDetector.h"

#include "files/base/UBlockTextReader.h"
#include "files/base/UTxtFileUtils.h"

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
    // Its first bytes tell: a first line of one huge element is not read whole.
    return TrimJsonLine(ReadFirstLine(FileName, Encoding, /*MaxSize=*/65536)).starts_with("[");
}

bool TJsonFormatDetector::IsOneLine(const std::string& FileName, const std::string& Encoding) {
    FLineReader->SetFileName(FileName);
    FLineReader->SetEncodingName(Encoding);
    bool Result = true;
    int Matching = 0;
    while (FLineReader->HasNext() && Matching < 5) {
        FLineReader->Next();
        const std::string_view Line = TrimJsonLine(FLineReader->CurrentLine());
        if (IsComment(Line))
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
    while (FLineReader->HasNext() && Looked < 100) {
        FLineReader->Next();
        std::string_view Line = TrimJsonLineRight(FLineReader->CurrentLine());
        if (IsComment(TrimJsonLine(Line)))
            continue;
        ++Looked;
        if (Looked == 1 && TrimJsonLine(Line) != "{")
            break;
        if (Line != "}" && Line != "},")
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
