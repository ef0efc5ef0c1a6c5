// Reads entries out of a zip archive held in memory (the packages of XLSX workbooks).
#pragma once

#include "platform/zip/ZipError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ByteStream;

/// Limits of a zip reader.
struct ZipReaderOptions {
    /// Largest uncompressed size of one entry, in bytes. An entry that declares more is refused
    /// before anything is inflated, and one that inflates to more than it declares is refused as
    /// soon as it passes its declared size (2 GiB by default: a worksheet part of a full sheet
    /// stays well below it).
    uint64_t MaxEntrySize = uint64_t(1) << 31;
};

/// One entry as the central directory describes it.
struct ZipEntryInfo {
    /// The name as stored (UTF-8 when the writer says so, else the writer's own bytes).
    std::string Name;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t Crc32 = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    /// Offset of the entry's local header from the start of the archive.
    uint64_t LocalHeaderOffset = 0;
};

/// A zip archive in memory. Sizes, offsets and CRCs come from the central directory (so entries
/// written with data descriptors read like any other); ZIP64 archives are read. Entries may be
/// stored or deflated; every extracted entry is checked against its CRC.
class ZipReader {
public:
    /// ArchiveName names the archive in error texts (a file name; empty for "the zip archive").
    explicit ZipReader(std::string ArchiveName = {}, ZipReaderOptions Options = {});

    /// Reads the central directory of the archive in Bytes, which must outlive the reader. Throws
    /// EZipError when Bytes is not a zip archive or its directory is damaged.
    void Open(std::string_view Bytes);
    /// Copies the whole of Source (from position 0) and reads it as with Open.
    void Open(ByteStream& Source);

    const std::vector<ZipEntryInfo>& Entries() const { return Entries_; }
    /// The first entry of exactly this name (case-sensitive), or nullptr.
    const ZipEntryInfo* FindEntry(std::string_view Name) const;
    bool HasEntry(std::string_view Name) const { return FindEntry(Name) != nullptr; }

    /// Replaces Out with the bytes of the entry; false (Out untouched) when there is no such
    /// entry. Throws EZipError when the entry is damaged (truncated, bad CRC, wrong size),
    /// encrypted, compressed by another method, or larger than MaxEntrySize.
    bool Extract(std::string_view Name, std::string& Out) const;
    /// Writes the bytes of the entry at Destination's position; false (nothing written) when
    /// there is no such entry. Errors as for Extract.
    bool ExtractTo(std::string_view Name, ByteStream& Destination) const;
    /// The entry's bytes as stored (deflated or not), for copying it into another archive
    /// unpacked; errors as for Extract but for the data itself, which is not checked.
    std::string_view StoredData(const ZipEntryInfo& Entry) const { return EntryData(Entry); }

private:
    friend class ZipEntryStream;
    /// The entry's stored bytes after the checks common to all extraction; throws EZipError.
    std::string_view EntryData(const ZipEntryInfo& Entry) const;
    [[noreturn]] void Fail(const std::string& Problem) const;
    [[noreturn]] void FailEntry(const ZipEntryInfo& Entry, const std::string& Problem) const;
    void ReadCentralDirectory();
    void ReadCentralHeader(std::string_view Directory, size_t& Offset);
    std::string Inflate(const ZipEntryInfo& Entry, std::string_view Data) const;

    std::string ArchiveName_;
    ZipReaderOptions Options_;
    std::string Owned_;
    std::string_view Bytes_;
    /// Bytes in front of the archive (a self-extractor stub): added to every stored offset.
    uint64_t Base_ = 0;
    std::vector<ZipEntryInfo> Entries_;
};

/// Unpacks one entry piece by piece, for parts too large to hold unpacked at once. The reader
/// must outlive the stream. Sizes and the CRC are checked as for ZipReader::Extract, the size and
/// CRC at the end of the data.
class ZipEntryStream {
public:
    /// Throws EZipError as ZipReader::Extract does for an entry that cannot be read.
    ZipEntryStream(const ZipReader& Reader, const ZipEntryInfo& Entry);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    /// Up to Count bytes of the entry into Buffer; 0 only at its end. Throws EZipError for
    /// damaged data, data longer or shorter than declared, or a failing CRC.
    size_t Read(char* Buffer, size_t Count);

private:
    struct Inflater;
    const ZipReader& Reader_;
    const ZipEntryInfo& Entry_;
    std::string_view Data_;
    size_t InPos_ = 0;
    uint64_t OutTotal_ = 0;
    unsigned long Crc_ = 0;
    bool Done_ = false;
    std::unique_ptr<Inflater> Inflater_;
};
