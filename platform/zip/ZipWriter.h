// Writes a zip archive in memory: entries in call order, deflated, saved at the end.
#pragma once

#include "platform/zip/ZipError.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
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

/// Deflates the bytes of one entry as they come, into memory of its own, for a ZipWriter to take
/// with AddDeflatedEntry: a large part is compressed while it is made instead of held whole.
class ZipEntryDeflater {
public:
    /// Name names the entry in error texts; the level is as in ZipWriterOptions. Throws EZipError
    /// when zlib does not start.
    explicit ZipEntryDeflater(std::string Name, int CompressionLevel = -1);
    ~ZipEntryDeflater();
    ZipEntryDeflater(const ZipEntryDeflater&) = delete;
    ZipEntryDeflater& operator=(const ZipEntryDeflater&) = delete;

    /// Compresses the next bytes of the entry.
    void Write(std::string_view Bytes);
    /// Ends the entry's data; later calls do nothing. AddDeflatedEntry calls it.
    void Finish();
    /// Starts over for another entry, keeping zlib's state allocated.
    void Restart(std::string Name);
    /// Uncompressed bytes written so far.
    uint64_t Size() const { return Size_; }
    /// Hands the compressed bytes to Sink a piece at a time instead of keeping them (called from
    /// the thread that writes the entry; an exception from it passes out of Write or Finish).
    void SetSink(std::function<void(std::string_view)> Sink) { Sink_ = std::move(Sink); }

private:
    friend class ZipWriter;
    struct State;
    void Run(std::string_view Bytes, bool Last);
    void PassToSink();

    std::string Name_;
    std::unique_ptr<State> State_;
    std::function<void(std::string_view)> Sink_;
    /// The compressed bytes, in pieces filled one after the other (so growing never copies).
    std::vector<std::string> Out_;
    uint64_t OutSize_ = 0;
    uint64_t Size_ = 0;
    uint32_t Crc32_ = 0;
    bool Finished_ = false;
};

/// Feeds a ZipEntryDeflater from a thread of its own, so a part is compressed while the caller
/// makes its next piece. The deflater must outlive this object and is not touched by anyone else
/// until Wait returns.
class ZipBackgroundDeflater {
public:
    explicit ZipBackgroundDeflater(ZipEntryDeflater& Target);
    /// Waits for the thread; an error it met is dropped (Wait reports it).
    ~ZipBackgroundDeflater();
    ZipBackgroundDeflater(const ZipBackgroundDeflater&) = delete;
    ZipBackgroundDeflater& operator=(const ZipBackgroundDeflater&) = delete;

    /// Takes Piece over (Piece comes back empty, with an earlier buffer to reuse); waits while
    /// the thread is still on the piece before last. Throws the thread's error when it met one.
    void Write(std::string& Piece);
    /// Waits until every piece is compressed; throws the thread's error when it met one.
    void Wait();

private:
    struct Shared;
    std::unique_ptr<Shared> Shared_;
};

/// Builds an archive in memory, or writes it to a stream as its entries come. Every entry is
/// deflated; ZIP64 records are written only when an entry, an offset or the entry count passes the
/// classic limits. Names that are not plain ASCII are marked as UTF-8.
class ZipWriter {
public:
    explicit ZipWriter(ZipWriterOptions Options = {});
    /// Writes each entry to Destination, in order, as it is added (and an entry begun with
    /// BeginEntry as it is compressed), so that memory holds a piece of an entry, never the
    /// archive; Close writes the central directory. Destination must outlive the writer.
    explicit ZipWriter(ByteStream& Destination, ZipWriterOptions Options = {});
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Compresses Bytes and appends them as the next entry.
    void AddEntry(const std::string& Name, std::string_view Bytes);
    /// Compresses the pieces, one after the other, as the bytes of the next entry.
    void AddEntry(const std::string& Name, std::initializer_list<std::string_view> Pieces);
    /// Appends the whole of Source (from position 0) as the next entry.
    void AddEntry(const std::string& Name, ByteStream& Source);
    /// Appends the data compressed by Entry (finished first when it is not) as the next entry;
    /// Entry's compressed bytes are taken over, not copied.
    void AddDeflatedEntry(const std::string& Name, ZipEntryDeflater& Entry);
    /// Written to a stream only: appends an entry of another archive, deflated there, without
    /// unpacking it: its deflated bytes, CRC and unpacked size as that archive gives them. Done,
    /// when given, is called with each piece of Deflated once it is written (so that its memory
    /// can go).
    void AddCopiedEntry(const std::string& Name, uint32_t Crc32, uint64_t UncompressedSize,
                        std::string_view Deflated,
                        const std::function<void(std::string_view)>& Done = {});
    size_t EntryCount() const { return Central_.size(); }

    /// Written to a stream only: starts the next entry, whose bytes go to the returned deflater
    /// (from one thread at a time) and reach the stream as they are compressed; its sizes and CRC
    /// follow its data. No other entry may be added until EndEntry.
    ZipEntryDeflater& BeginEntry(const std::string& Name);
    /// Ends the entry that BeginEntry started.
    void EndEntry();
    /// Written to a stream only: writes the central directory; the archive is then complete.
    void Close();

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

    /// The deflater of entries given whole, restarted for each (starting zlib afresh costs more
    /// than small entries).
    ZipEntryDeflater& EntryDeflater(const std::string& Name);
    /// The central directory and the end records, for entries written up to DirectoryOffset.
    std::string Directory(uint64_t DirectoryOffset) const;
    /// The local header of an entry, with the sizes in Entry (zero for one written with a data
    /// descriptor).
    std::string LocalHeader(const CentralEntry& Entry) const;
    /// Written to a stream: passes the pieces of Body_ on.
    void WriteBody();

    ZipWriterOptions Options_;
    ByteStream* Destination_ = nullptr;
    /// The entry begun with BeginEntry and not ended yet.
    std::unique_ptr<ZipEntryDeflater> Streamed_;
    CentralEntry StreamedEntry_;
    std::unique_ptr<ZipEntryDeflater> Deflater_;
    uint16_t DosTime_ = 0;
    uint16_t DosDate_ = 0;
    /// The local headers and data of the entries, in pieces saved one after the other: large
    /// compressed data is kept in the piece it was made in rather than copied.
    std::vector<std::string> Body_;
    uint64_t BodySize_ = 0;
    std::vector<CentralEntry> Central_;
};
