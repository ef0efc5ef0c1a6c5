// The record destinations of file formats as the export options configure them, and the makers
// that the file layer (above this one) registers at start-up.
#include "core/ports/UFileWriterMakers.h"

#include "core/records/UDataWriter.h"
#include "platform/base/Error.h"
#include "tables/UDateFormatMatcher.h"
#include "tables/UTableStruct.h"

#include <utility>

namespace {

/// Stands in for the file layer's matcher while none is registered: every column may carry a
/// date format, detected with the structure's parser.
class TAnyColumnDateFormatMatcher : public TDateFormatMatcher {
public:
    // Only a reference is kept, so the table structure must outlive the matcher.
    explicit TAnyColumnDateFormatMatcher(TTableStruct& TableStruct) : FTableStruct(TableStruct) {}

    TDateFormatParser* GetDateFormatParser() override {
        // The parser is fetched from the structure on each call instead of being stored, and the
        // structure keeps ownership.
        return &FTableStruct.GetDateFormatParser();
    }
    bool CanMatch() override { return true; }
    bool AcceptsColumn(const std::string&) override { return true; }

private:
    TTableStruct& FTableStruct;
};

} // namespace

static TFileWriterMakers& FileWriterMakers() {
    static TFileWriterMakers Registered;
    return Registered;
}

// Turns an empty maker and a maker that returns an incomplete pair into the same error, so callers
// may use both Writer and Settings without a null check.
template <class TSettings>
static TMadeFileWriter<TSettings>
MakeFileWriter(const std::function<TMadeFileWriter<TSettings>()>& Maker, const char* Missing) {
    if (!Maker)
        throw EKestrova(Missing);
    TMadeFileWriter<TSettings> Made = Maker();
    if (!Made.Writer || !Made.Settings)
        throw EKestrova(Missing);
    return Made;
}

// The whole set is replaced at once: a maker left empty in NewMakers is not filled from the old
// set, and its format then raises the "available" error. The old set is returned so that a caller
// can put it back.
TFileWriterMakers SetFileWriterMakers(TFileWriterMakers NewMakers) {
    return std::exchange(FileWriterMakers(), std::move(NewMakers));
}

TMadeFileWriter<TTxtWriterSettings> NewTxtFileWriter() {
    return MakeFileWriter(FileWriterMakers().Txt, "No text file destination is available");
}

TMadeFileWriter<TExcelWriterSettings> NewExcelFileWriter() {
    return MakeFileWriter(FileWriterMakers().Excel, "No spreadsheet destination is available");
}

TMadeFileWriter<TJsonWriterSettings> NewJsonFileWriter() {
    return MakeFileWriter(FileWriterMakers().Json, "No JSON destination is available");
}

bool TXmlWriterSettings::IsXmlName(std::string_view Name) {
    if (Name.empty())
        return false;
    for (size_t Index = 0; Index < Name.size(); ++Index) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // fail the test below.
        const unsigned char C = static_cast<unsigned char>(Name[Index]);
        // Bytes from 0x80 up count as letters, which lets UTF-8 names pass without being decoded.
        // A colon is refused, so prefixed names have to be split by the caller.
        const bool Letter =
            (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80;
        const bool Other = (C >= '0' && C <= '9') || C == '-' || C == '.';
        // Digits, "-" and "." are allowed after the first position only: "a1" passes and "1a" does
        // not.
        if (!Letter && !(Index > 0 && Other))
            return false;
    }
    return true;
}

bool TXmlWriterSettings::IsReservedXmlName(std::string_view Name) {
    // The length test protects the three index reads. Setting bit 0x20 folds ASCII capitals to
    // small letters ('X' 0x58 becomes 'x' 0x78), so "XmlData" is reserved as well as "xmlns".
    return Name.size() >= 3 && (Name[0] | 0x20) == 'x' && (Name[1] | 0x20) == 'm' &&
           (Name[2] | 0x20) == 'l';
}

std::string TXmlWriterSettings::ColumnNameProblem(std::string_view Name, bool AsAttribute) {
    const std::string Quoted = "the column name \"" + std::string(Name) + "\"";
    if (!IsXmlName(Name))
        return Quoted + " is not a valid XML name";
    // The reserved prefix matters for attributes only: "xmldata" is accepted as an element name
    // and refused as an attribute name.
    if (AsAttribute && IsReservedXmlName(Name))
        return Quoted +
               " cannot name an attribute: XML keeps names beginning with \"xml\" for itself "
               "(\"xmlns\" declares a namespace, and readers lose its values)";
    return {};
}

TMadeFileWriter<TXmlWriterSettings> NewXmlFileWriter() {
    return MakeFileWriter(FileWriterMakers().Xml, "No XML destination is available");
}

TMadeFileWriter<TFileWriterSettings> NewHtmlFileWriter() {
    return MakeFileWriter(FileWriterMakers().Html, "No HTML destination is available");
}

TMadeFileWriter<TSqlWriterSettings> NewSqlFileWriter() {
    return MakeFileWriter(FileWriterMakers().Sql, "No SQL script destination is available");
}

std::unique_ptr<TDateFormatMatcher> NewFileDateFormatMatcher(TTableStruct& TableStruct) {
    if (const auto& Maker = FileWriterMakers().FileDateFormatMatcher)
        if (auto Matcher = Maker(TableStruct))
            return Matcher;
    return std::make_unique<TAnyColumnDateFormatMatcher>(TableStruct);
}
