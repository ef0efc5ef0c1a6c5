// Writes a zip archive in memory: entries in call order, deflated, saved in one piece at the end.
#pragma once

#include "platform/zip/ZipError.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ByteStream;

/// Settings of a zip writer.
struct ZipWriterOptions {
    /// zlib compression level, -1 for zlib's default (6).
    int CompressionLevel = -1;
    /// Modification time stamped on every entry (local time); 0 takes the time the writer is
    /// made.
    std::time_t ModifiedTime = 0;
};

/// Builds an archive in memory. Every entry is deflated; ZIP64 records are written only when an
/// entry, an offset or the entry count passes the classic limits. Names that are not plain ASCII
/// are marked as UTF-8.
class ZipWriter {
public:
    explicit ZipWriter(ZipWriterOptions Options = {});
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Compresses Bytes and appends them as the next entry.
    void AddEntry(const std::string& Name, std::string_view Bytes);
    /// Appends the whole of Source (from position 0) as the next entry.
    void AddEntry(const std::string& Name, ByteStream& Source);
    size_t EntryCount() const { return Central_.size(); }

    /// The finished archive: the entries, the central directory and its end records. The writer
    /// stays usable; a later call includes later entries.
    std::string Finish() const;
    /// Writes the finished archive at Destination's position; throws EStreamError when it takes
    /// fewer bytes.
    void SaveTo(ByteStream& Destination) const;

private:
    struct CentralEntry {
        std::string Name;
        uint16_t Flags = 0;
        uint32_t Crc32 = 0;
        uint64_t CompressedSize = 0;
        uint64_t UncompressedSize = 0;
        uint64_t LocalHeaderOffset = 0;
    };

    /// One zlib stream, reset for each entry (starting zlib afresh costs more than small
    /// entries).
    struct DeflateState;
    std::string Deflate(std::string_view Bytes, const std::string& Name);

    ZipWriterOptions Options_;
    std::unique_ptr<DeflateState> Deflater_;
    uint16_t DosTime_ = 0;
    uint16_t DosDate_ = 0;
    std::string Body_;
    std::vector<CentralEntry> Central_;
};
