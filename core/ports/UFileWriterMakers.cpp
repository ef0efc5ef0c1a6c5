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
    explicit TAnyColumnDateFormatMatcher(TTableStruct& TableStruct) : FTableStruct(TableStruct) {}

    TDateFormatParser* GetDateFormatParser() override {
        return &FTableStruct.GetDateFormatParser();
    }
    bool CanMatch() override { return true; }
    bool AcceptsColumn(const std::string&) override { return true; }

private:
    TTableStruct& FTableStruct;
};

} // namespace

static TFileWriterMakers& Makers() {
    static TFileWriterMakers Registered;
    return Registered;
}

template <class TSettings>
static TMadeFileWriter<TSettings> Make(const std::function<TMadeFileWriter<TSettings>()>& Maker,
                                       const char* Missing) {
    if (!Maker)
        throw EKestrova(Missing);
    TMadeFileWriter<TSettings> Made = Maker();
    if (!Made.Writer || !Made.Settings)
        throw EKestrova(Missing);
    return Made;
}

TFileWriterMakers SetFileWriterMakers(TFileWriterMakers NewMakers) {
    return std::exchange(Makers(), std::move(NewMakers));
}

TMadeFileWriter<TTxtWriterSettings> NewTxtFileWriter() {
    return Make(Makers().Txt, "No text file destination is available");
}

TMadeFileWriter<TExcelWriterSettings> NewExcelFileWriter() {
    return Make(Makers().Excel, "No spreadsheet destination is available");
}

TMadeFileWriter<TJsonWriterSettings> NewJsonFileWriter() {
    return Make(Makers().Json, "No JSON destination is available");
}

TMadeFileWriter<TXmlWriterSettings> NewXmlFileWriter() {
    return Make(Makers().Xml, "No XML destination is available");
}

TMadeFileWriter<TFileWriterSettings> NewHtmlFileWriter() {
    return Make(Makers().Html, "No HTML destination is available");
}

TMadeFileWriter<TSqlWriterSettings> NewSqlFileWriter() {
    return Make(Makers().Sql, "No SQL script destination is available");
}

std::unique_ptr<TDateFormatMatcher> NewFileDateFormatMatcher(TTableStruct& TableStruct) {
    if (const auto& Maker = Makers().FileDateFormatMatcher)
        if (auto Matcher = Maker(TableStruct))
            return Matcher;
    return std::make_unique<TAnyColumnDateFormatMatcher>(TableStruct);
}
