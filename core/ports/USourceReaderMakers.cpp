// The record sources of file kinds as their source options configure them, and the makers that
// the file layer (above this one) registers at start-up.
#include "core/ports/USourceReaderMakers.h"

#include "core/records/UDataReader.h"
#include "platform/base/Error.h"

#include <utility>

namespace {

// Holds one process-wide set of makers, a slot for each file kind, and builds record sources from
// them. The Set functions share one swap, which installs a maker and hands back the old one, so a
// caller can put it back later. The New functions share one check, which runs the slot's maker and
// refuses an incomplete result. A kind's maker must therefore be registered before its New
// function is called.
struct TReaderMakers {
    TTxtReaderMaker Txt;
    TExcelReaderMaker Excel;
    TJsonReaderMaker Json;
    TXmlReaderMaker Xml;
    TRdfReaderMaker Rdf;
};

} // namespace

// Built on the first call, so a registration made during static initialisation of another file
// already finds the slots constructed.
static TReaderMakers& SourceReaderMakers() {
    static TReaderMakers Registered;
    return Registered;
}

// The old maker is moved out before the new one goes in; an empty Maker leaves the slot empty,
// which the next New call reports as missing.
template <class TMaker> static TMaker Replace(TMaker& Slot, TMaker Maker) {
    TMaker Previous = std::move(Slot);
    Slot = std::move(Maker);
    return Previous;
}

template <class TSettings>
static TMadeSourceReader<TSettings>
MakeSourceReader(const std::function<TMadeSourceReader<TSettings>()>& Maker, const char* Missing) {
    if (!Maker)
        throw EKestrova(Missing);
    TMadeSourceReader<TSettings> Made = Maker();
    // Half a result counts as none: if only Settings is null, the reader already made is destroyed
    // as Made goes out of scope.
    if (!Made.Reader || !Made.Settings)
        throw EKestrova(Missing);
    return Made;
}

TTxtReaderMaker SetTxtReaderMaker(TTxtReaderMaker Maker) {
    return Replace(SourceReaderMakers().Txt, std::move(Maker));
}

TExcelReaderMaker SetExcelReaderMaker(TExcelReaderMaker Maker) {
    return Replace(SourceReaderMakers().Excel, std::move(Maker));
}

TJsonReaderMaker SetJsonReaderMaker(TJsonReaderMaker Maker) {
    return Replace(SourceReaderMakers().Json, std::move(Maker));
}

TXmlReaderMaker SetXmlReaderMaker(TXmlReaderMaker Maker) {
    return Replace(SourceReaderMakers().Xml, std::move(Maker));
}

TRdfReaderMaker SetRdfReaderMaker(TRdfReaderMaker Maker) {
    return Replace(SourceReaderMakers().Rdf, std::move(Maker));
}

TMadeSourceReader<TTxtReaderSettings> NewTxtSourceReader() {
    return MakeSourceReader(SourceReaderMakers().Txt, "No text file source is available");
}

TMadeSourceReader<TExcelReaderSettings> NewExcelSourceReader() {
    return MakeSourceReader(SourceReaderMakers().Excel, "No spreadsheet source is available");
}

TMadeSourceReader<TJsonReaderSettings> NewJsonSourceReader() {
    return MakeSourceReader(SourceReaderMakers().Json, "No JSON source is available");
}

TMadeSourceReader<TXmlReaderSettings> NewXmlSourceReader() {
    return MakeSourceReader(SourceReaderMakers().Xml, "No XML source is available");
}

TMadeSourceReader<TRdfReaderSettings> NewRdfSourceReader() {
    return MakeSourceReader(SourceReaderMakers().Rdf, "No RDF source is available");
}
