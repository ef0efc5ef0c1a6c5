// The process-wide cache of parsed XML documents, one per file, made again when the file changes.
#pragma once

#include "platform/xml/XmlPushParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class XmlDocument;

/// The documents in a TFileCache of FileContentCacheLimit entries: a cached document is given again
/// while the file is unchanged; otherwise the file is parsed again. Every parse uses the same
/// options, so a file reads the same whether it was cached or not. Readers share a document: one
/// that is replaced or evicted lives on while a reader holds it.
class TXmlDocCache {
public:
    TXmlDocCache() = delete;
    /// The document of the file, parsed when missing or stale; nullptr when the file cannot be read
    /// or is not a well-formed XML document (Error, when given, then says why).
    /// With Watch, a parse stops at a record wider than it allows (WidthPassed, when given, is then
    /// set); a document that passes it is the one read without it.
    static std::shared_ptr<const XmlDocument>
    GetDocument(const std::string& FileName, std::string* Error = nullptr,
                const XmlPushParser::WidthWatch* Watch = nullptr, bool* WidthPassed = nullptr);
    /// Documents parsed since the process started (lets tests see a cache hit).
    static int64_t DocumentsMade();
    /// Documents held now.
    static size_t Count();
    /// Drops every cached document.
    static void Clear();
};
