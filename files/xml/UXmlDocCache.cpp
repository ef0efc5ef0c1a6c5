// The process-wide cache of parsed XML documents, one per file, made again when the file changes.
#include "files/xml/UXmlDocCache.h"

#include "files/base/UFileCache.h"
#include "platform/xml/XmlDocument.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <stdexcept>

namespace {

/// A document that could not be parsed: nothing of it is kept, so the next ask says why again.
struct TParseFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TFileCache<const XmlDocument>& XmlDocCache() {
    static TFileCache<const XmlDocument> Instance(FileContentCacheLimit);
    return Instance;
}

} // namespace

std::shared_ptr<const XmlDocument> TXmlDocCache::GetDocument(const std::string& FileName,
                                                             std::string* Error,
                                                             const XmlPushParser::WidthWatch* Watch,
                                                             bool* WidthPassed) {
    if (WidthPassed)
        *WidthPassed = false;
    try {
        return XmlDocCache().Get(FileName, FileName, [&] {
            auto Document = std::make_shared<XmlDocument>();
            if (Watch)
                Document->WatchWidth(*Watch);
            std::string Fault;
            if (!Document->LoadFile(FileName, Fault)) {
                if (WidthPassed)
                    *WidthPassed = Document->WidthPassed();
                throw TParseFailure(Fault);
            }
            return std::shared_ptr<const XmlDocument>(std::move(Document));
        });
    } catch (const TParseFailure& Failure) {
        TLog::GetLogger().Debug("XmlDocCache.GetDocument: " + FileName + ": " + Failure.what());
        if (Error)
            *Error = Failure.what();
        return nullptr;
    }
}

int64_t TXmlDocCache::DocumentsMade() {
    return XmlDocCache().Made();
}

size_t TXmlDocCache::Count() {
    return XmlDocCache().Count();
}

void TXmlDocCache::Clear() {
    XmlDocCache().Clear();
}
