// The record sources of file kinds as their source options configure them, and the makers that
// the file layer (above this one) registers at start-up.
#include "core/ports/USourceReaderMakers.h"

#include "core/records/UDataReader.h"
#include "platform/base/Error.h"

#include <utility>

namespace {

struct TReaderMakers {
    TTxtReaderMaker Txt;
    TExcelReaderMaker Excel;
    TJsonReaderMaker Json;
    TXmlReaderMaker Xml;
    TRdfReaderMaker Rdf;
};

} // namespace

static TReaderMakers& Makers() {
    static TReaderMakers Registered;
    return Registered;
}

template <class TMaker> static TMaker Replace(TMaker& Slot, TMaker Maker) {
    TMaker Previous = std::move(Slot);
    Slot = std::move(Maker);
    return Previous;
}

template <class TSettings>
static TMadeSourceReader<TSettings> Make(const std::function<TMadeSourceReader<TSettings>()>& Maker,
                                         const char* Missing) {
    if (!Maker)
        throw EKestrova(Missing);
    TMadeSourceReader<TSettings> Made = Maker();
    if (!Made.Reader || !Made.Settings)
        throw EKestrova(Missing);
    return Made;
}

TTxtReaderMaker SetTxtReaderMaker(TTxtReaderMaker Maker) {
    return Replace(Makers().Txt, std::move(Maker));
}

TExcelReaderMaker SetExcelReaderMaker(TExcelReaderMaker Maker) {
    return Replace(Makers().Excel, std::move(Maker));
}

TJsonReaderMaker SetJsonReaderMaker(TJsonReaderMaker Maker) {
    return Replace(Makers().Json, std::move(Maker));
}

TXmlReaderMaker SetXmlReaderMaker(TXmlReaderMaker Maker) {
    return Replace(Makers().Xml, std::move(Maker));
}

TRdfReaderMaker SetRdfReaderMaker(TRdfReaderMaker Maker) {
    return Replace(Makers().Rdf, std::move(Maker));
}

TMadeSourceReader<TTxtReaderSettings> NewTxtSourceReader() {
    return Make(Makers().Txt, "No text file source is available");
}

TMadeSourceReader<TExcelReaderSettings> NewExcelSourceReader() {
    return Make(Makers().Excel, "No spreadsheet source is available");
}

TMadeSourceReader<TJsonReaderSettings> NewJsonSourceReader() {
    return Make(Makers().Json, "No JSON source is available");
}

TMadeSourceReader<TXmlReaderSettings> NewXmlSourceReader() {
    return Make(Makers().Xml, "No XML source is available");
}

TMadeSourceReader<TRdfReaderSettings> NewRdfSourceReader() {
    return Make(Makers().Rdf, "No RDF source is available");
}
