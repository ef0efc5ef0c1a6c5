// Reads entries out of a zip archive held in memory (the packages of XLSX workbooks).
#include "platform/zip/ZipReader.h"

#include "platform/base/ByteStream.h"
#include "platform/zip/ZipFormatInternal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace zipformat;

// Finds the end record at the back of the archive, turns the central directory into a list of
// entries, and unpacks entries from the bytes on request. Open must come first, since it sets the
// byte view, the base offset and the entry list that the other methods share. Whole-entry
// extraction and the piecewise stream both go through EntryData, which checks the entry and
// locates its stored bytes; they then copy or inflate these and compare size and CRC with the
// directory. Problems in the archive are thrown as EZipError through Fail and FailEntry, while a
// name that is not found is an ordinary result.
ZipReader::ZipReader(std::string ArchiveName, ZipReaderOptions Options)
    : ArchiveName_(std::move(ArchiveName)), Options_(Options) {}

void ZipReader::Fail(const std::string& Problem) const {
    const std::string Archive = ArchiveName_.empty() ? std::string("The zip archive")
                                                     : "The zip archive \"" + ArchiveName_ + "\"";
    throw EZipError(Archive + " " + Problem);
}

void ZipReader::FailEntry(const ZipEntryInfo& Entry, const std::string& Problem) const {
    Fail("cannot be read: entry \"" + Entry.Name + "\" " + Problem);
}

// Opening again drops the former entries, so pointers from FindEntry and Entries do not survive
// it.
void ZipReader::Open(std::string_view Bytes) {
    Bytes_ = Bytes;
    Base_ = 0;
    Entries_.clear();
    ReadCentralDirectory();
}

void ZipReader::Open(ByteStream& Source) {
    Source.SetPosition(0);
    // A negative size counts as empty, which then fails as not being a zip archive. Bytes_ will
    // point into Owned_, so Owned_ must stay unchanged while the archive is in use.
    Owned_.assign(static_cast<size_t>(std::max<int64_t>(0, Source.Size())), '\0');
    Source.ReadBuffer(Owned_.data(), static_cast<int64_t>(Owned_.size()));
    Open(std::string_view(Owned_));
}

// The end record sits in the last 22 bytes plus at most a 64 KiB comment; the last signature
// whose comment fits the file is taken.
static size_t FindEndOfCentralDirectory(std::string_view Bytes) {
    if (Bytes.size() < EndOfCentralDirSize)
        return std::string_view::npos;
    const size_t Last = Bytes.size() - EndOfCentralDirSize;
    // The comment length is a 16-bit field, so the record starts at most 65535 bytes before Last.
    // For a 100-byte file Last is 78 and First is 0.
    const size_t First = Last > Max16 ? Last - Max16 : 0;
    // The test compares before it decrements, so the body sees Last down to First inclusive, and
    // an unsigned Offset can still reach 0.
    for (size_t Offset = Last + 1; Offset-- > First;) {
        if (Get32(Bytes, Offset) != EndOfCentralDirSignature)
            continue;
        // The signature bytes may also turn up inside a comment; such a match is passed over if
        // its supposed comment would run past the end of the file.
        if (Offset + EndOfCentralDirSize + Get16(Bytes, Offset + 20) <= Bytes.size())
            return Offset;
    }
    return std::string_view::npos;
}

// Works backwards from the end record: where the directory must end, less its size, gives its real
// start. The stored offset serves just to work out Base_, so archives with bytes in front of them
// still open.
void ZipReader::ReadCentralDirectory() {
    const size_t EndOffset = FindEndOfCentralDirectory(Bytes_);
    if (EndOffset == std::string_view::npos)
        Fail(
            "is not a zip archive (no end of central directory record; the file may be cut short)");
    const uint16_t Disk = Get16(Bytes_, EndOffset + 4);
    const uint16_t DirectoryDisk = Get16(Bytes_, EndOffset + 6);
    uint64_t DirectorySize = Get32(Bytes_, EndOffset + 12);
    uint64_t DirectoryOffset = Get32(Bytes_, EndOffset + 16);
    // Where the directory must end: the ZIP64 end record when there is one, else the end record.
    uint64_t DirectoryEnd = EndOffset;

    bool Zip64 = false;
    // The locator, if present, stands directly in front of the end record.
    if (EndOffset >= Zip64LocatorSize &&
        Get32(Bytes_, EndOffset - Zip64LocatorSize) == Zip64LocatorSignature) {
        const size_t Locator = EndOffset - Zip64LocatorSize;
        const uint64_t RecordOffset = Get64(Bytes_, Locator + 8);
        if (Get32(Bytes_, Locator + 16) > 1)
            Fail("spans several disks, which is not supported");
        // The locator's offset is relative to the archive's start; a stub in front shifts it.
        uint64_t Record = RecordOffset;
        // The stored offset is tried first. If no record with the right signature is there, the
        // place directly in front of the locator is tried, assuming a record of the basic 56
        // bytes.
        if (Record > Locator || Locator - Record < Zip64EndOfCentralDirSize ||
            Get32(Bytes_, static_cast<size_t>(Record)) != Zip64EndOfCentralDirSignature) {
            if (Locator < Zip64EndOfCentralDirSize)
                Fail("is damaged: its ZIP64 end record is missing");
            Record = Locator - Zip64EndOfCentralDirSize;
            if (Get32(Bytes_, static_cast<size_t>(Record)) != Zip64EndOfCentralDirSignature)
                Fail("is damaged: its ZIP64 end record is missing");
        }
        const size_t At = static_cast<size_t>(Record);
        if (Get32(Bytes_, At + 16) != 0 || Get32(Bytes_, At + 20) != 0)
            Fail("spans several disks, which is not supported");
        // The 64-bit values replace the classic ones, which may hold just the all-ones marker.
        DirectorySize = Get64(Bytes_, At + 40);
        DirectoryOffset = Get64(Bytes_, At + 48);
        DirectoryEnd = Record;
        Zip64 = true;
    }
    // With ZIP64 the classic disk fields may be markers too, so they count only without it.
    if (!Zip64 && (Disk != 0 || DirectoryDisk != 0))
        Fail("spans several disks, which is not supported");
    // Both comparisons come before their subtractions, as the unsigned results would otherwise
    // wrap round to huge offsets.
    if (DirectorySize > DirectoryEnd)
        Fail("is damaged: its central directory is larger than the file");
    const uint64_t DirectoryStart = DirectoryEnd - DirectorySize;
    if (DirectoryOffset > DirectoryStart)
        Fail("is damaged: its central directory lies beyond the end of the file");
    // With a directory of 300 bytes ending at 6300 and a stored offset of 5000, the directory
    // starts at 6000, so 1000 bytes stand in front of the archive. Without a stub this is 0.
    Base_ = DirectoryStart - DirectoryOffset;

    const std::string_view Directory =
        Bytes_.substr(static_cast<size_t>(DirectoryStart), static_cast<size_t>(DirectorySize));
    // A header takes at least 46 bytes, so this is an upper bound for the number of entries.
    Entries_.reserve(Directory.size() / CentralHeaderSize);
    size_t Offset = 0;
    // The directory's size ends the walk, not the entry count of the end record. Offset grows by
    // at least 46 per call, so the loop ends.
    while (Offset < Directory.size())
        ReadCentralHeader(Directory, Offset);
}

// Reads the header at Offset, appends its entry and moves Offset to the next header. Offset must
// not exceed the directory's size, or the subtraction below wraps.
void ZipReader::ReadCentralHeader(std::string_view Directory, size_t& Offset) {
    if (Directory.size() - Offset < CentralHeaderSize ||
        Get32(Directory, Offset) != CentralHeaderSignature)
        Fail("is damaged: entry " + std::to_string(Entries_.size() + 1) +
             " of its central directory is not a file header");
    const size_t NameLength = Get16(Directory, Offset + 28);
    const size_t ExtraLength = Get16(Directory, Offset + 30);
    const size_t CommentLength = Get16(Directory, Offset + 32);
    const size_t Total = CentralHeaderSize + NameLength + ExtraLength + CommentLength;
    // Checked before the name and extra field are cut out; after it, the substrings and the new
    // Offset stay within the directory.
    if (Directory.size() - Offset < Total)
        Fail("is damaged: entry " + std::to_string(Entries_.size() + 1) +
             " of its central directory is cut short");

    ZipEntryInfo Entry;
    Entry.Flags = Get16(Directory, Offset + 8);
    Entry.Method = Get16(Directory, Offset + 10);
    Entry.Crc32 = Get32(Directory, Offset + 16);
    // The 32-bit sizes go into 64-bit members so that the ZIP64 field can replace them below.
    Entry.CompressedSize = Get32(Directory, Offset + 20);
    Entry.UncompressedSize = Get32(Directory, Offset + 24);
    const uint16_t DiskStart = Get16(Directory, Offset + 34);
    Entry.LocalHeaderOffset = Get32(Directory, Offset + 42);
    Entry.Name.assign(Directory.substr(Offset + CentralHeaderSize, NameLength));

    // The ZIP64 field holds, in this order, exactly the values whose classic field is all ones.
    std::string_view Extra = Directory.substr(Offset + CentralHeaderSize + NameLength, ExtraLength);
    // The extra field is a run of blocks, each with a 2-byte id, a 2-byte length and its data.
    // Fewer than 4 bytes left over cannot form a block and are ignored.
    while (Extra.size() >= 4) {
        const uint16_t Id = Get16(Extra, 0);
        // A length that runs past the extra field is cut to what is there, so remove_prefix never
        // goes beyond the end.
        const size_t Size = std::min<size_t>(Get16(Extra, 2), Extra.size() - 4);
        if (Id == Zip64ExtraId) {
            const std::string_view Field = Extra.substr(4, Size);
            size_t At = 0;
            // Takes the next 8 bytes if Value holds the marker, else leaves both Value and At
            // alone. If just the compressed size is all ones, the first call does nothing and the
            // second reads at 0; hence the order of the three calls matters.
            auto Take = [&](uint64_t& Value) {
                if (Value != Max32)
                    return;
                if (Field.size() - At < 8)
                    Fail("is damaged: the ZIP64 sizes of entry \"" + Entry.Name +
                         "\" are cut short");
                Value = Get64(Field, At);
                At += 8;
            };
            Take(Entry.UncompressedSize);
            Take(Entry.CompressedSize);
            Take(Entry.LocalHeaderOffset);
        }
        Extra.remove_prefix(4 + Size);
    }
    // All ones is accepted as the marker that defers to ZIP64.
    if (DiskStart != 0 && DiskStart != Max16)
        Fail("spans several disks, which is not supported");
    Entries_.push_back(std::move(Entry));
    Offset += Total;
}

// A linear search. The pointer leads into Entries_ and is valid until the next Open.
const ZipEntryInfo* ZipReader::FindEntry(std::string_view Name) const {
    for (const ZipEntryInfo& Entry : Entries_)
        if (Entry.Name == Name)
            return &Entry;
    return nullptr;
}

// Rejects what cannot be unpacked before looking at the data, then finds the data through the
// local header. The result is a view into the archive, not a copy.
std::string_view ZipReader::EntryData(const ZipEntryInfo& Entry) const {
    if (Entry.Flags & FlagEncrypted)
        FailEntry(Entry, "is encrypted");
    if (Entry.Method != MethodStored && Entry.Method != MethodDeflated)
        FailEntry(Entry, "uses compression method " + std::to_string(Entry.Method) +
                             ", which is not supported");
    // Tests the declared size; Inflate and ZipEntryStream::Read then hold the data to that size,
    // so together they enforce the limit.
    if (Entry.UncompressedSize > Options_.MaxEntrySize)
        FailEntry(Entry, "would unpack to " + std::to_string(Entry.UncompressedSize) +
                             " bytes, more than the limit of " +
                             std::to_string(Options_.MaxEntrySize) + " bytes");

    const uint64_t Header = Base_ + Entry.LocalHeaderOffset;
    if (Header > Bytes_.size() || Bytes_.size() - Header < LocalHeaderSize ||
        Get32(Bytes_, static_cast<size_t>(Header)) != LocalHeaderSignature)
        FailEntry(Entry, "has no local header where the central directory says");
    // The name and extra lengths are taken from the local header, because its extra field may
    // differ in length from the one in the central directory.
    const uint64_t DataStart =
        Header + LocalHeaderSize + Get16(Bytes_, Header + 26) + Get16(Bytes_, Header + 28);
    // Subtracting from the file size avoids a sum with CompressedSize, which could overflow for a
    // huge ZIP64 value.
    if (DataStart > Bytes_.size() || Bytes_.size() - DataStart < Entry.CompressedSize)
        FailEntry(Entry, "is cut short");
    if (Entry.Method == MethodStored && Entry.CompressedSize != Entry.UncompressedSize)
        FailEntry(Entry, "is stored with two different sizes");
    return Bytes_.substr(static_cast<size_t>(DataStart), static_cast<size_t>(Entry.CompressedSize));
}

// Unpacks into a local string and moves it to Out after the CRC matches, so Out also keeps its old
// content when an exception is thrown.
bool ZipReader::Extract(std::string_view Name, std::string& Out) const {
    const ZipEntryInfo* Found = FindEntry(Name);
    if (!Found)
        return false;
    const ZipEntryInfo& Entry = *Found;
    const std::string_view Data = EntryData(Entry);

    std::string Bytes;
    if (Entry.Method == MethodStored) {
        Bytes.assign(Data);
    } else {
        Bytes = Inflate(Entry, Data);
    }
    // zlib's crc32 takes a 32-bit length; feed it in pieces.
    uLong Crc = crc32(0L, Z_NULL, 0);
    for (size_t Done = 0; Done < Bytes.size();) {
        const size_t Piece = std::min<size_t>(Bytes.size() - Done, 1u << 30);
        Crc = crc32(Crc, reinterpret_cast<const Bytef*>(Bytes.data() + Done),
                    static_cast<uInt>(Piece));
        Done += Piece;
    }
    if (static_cast<uint32_t>(Crc) != Entry.Crc32)
        FailEntry(Entry, "is damaged (its CRC check fails)");
    Out = std::move(Bytes);
    return true;
}

std::string ZipReader::Inflate(const ZipEntryInfo& Entry, std::string_view Data) const {
    z_stream Stream{};
    // Negative window bits select raw deflate data: zip entries carry no zlib header or checksum.
    if (inflateInit2(&Stream, -MAX_WBITS) != Z_OK)
        FailEntry(Entry, "cannot be unpacked: zlib did not start");
    // Frees zlib's memory on the normal return and when FailEntry throws. It is set up after
    // inflateInit2 has succeeded.
    struct InflateEnd {
        z_stream* Stream;
        ~InflateEnd() { inflateEnd(Stream); }
    } Ender{&Stream};

    // Grown as the data comes, never from the declared size alone.
    constexpr size_t Piece = 64 * 1024;
    std::string Out;
    const char* Next = Data.data();
    size_t Left = Data.size();
    int Result = Z_OK;
    while (Result != Z_STREAM_END) {
        // Tested before growing, so Out never exceeds the declared size by more than one 64 KiB
        // piece.
        if (Out.size() > Entry.UncompressedSize) [[unlikely]]
            FailEntry(Entry, "unpacks to more than the " + std::to_string(Entry.UncompressedSize) +
                                 " bytes it declares");
        const size_t Before = Out.size();
        Out.resize(Before + Piece);
        // avail_in is 32 bits wide, so longer input is offered at most 1 GiB at a time.
        const uInt InputNow = static_cast<uInt>(std::min<size_t>(Left, 1u << 30));
        Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Next));
        Stream.avail_in = InputNow;
        Stream.next_out = reinterpret_cast<Bytef*>(Out.data() + Before);
        Stream.avail_out = static_cast<uInt>(Piece);
        Result = inflate(&Stream, Z_NO_FLUSH);
        const size_t Used = InputNow - Stream.avail_in;
        Next += Used;
        Left -= Used;
        // Cuts off the part of the piece that inflate left unfilled.
        Out.resize(Before + Piece - Stream.avail_out);
        if (Result == Z_STREAM_END)
            break;
        if (Result == Z_DATA_ERROR || Result == Z_NEED_DICT || Result == Z_MEM_ERROR)
            FailEntry(Entry, "is damaged (its compressed data is invalid)");
        // Fresh output room is given on every pass, so no progress with no input left means the
        // data stops before its end marker.
        if (Result == Z_BUF_ERROR && Left == 0)
            FailEntry(Entry, "is cut short");
    }
    // Catches data that is too short, and also an excess in the last piece, which leaves the loop
    // before the test at its top.
    if (Out.size() != Entry.UncompressedSize)
        FailEntry(Entry, "unpacks to " + std::to_string(Out.size()) + " bytes, not the " +
                             std::to_string(Entry.UncompressedSize) + " it declares");
    return Out;
}

// The entry is unpacked and checked in memory first, so a damaged one writes nothing to
// Destination.
bool ZipReader::ExtractTo(std::string_view Name, ByteStream& Destination) const {
    std::string Bytes;
    if (!Extract(Name, Bytes))
        return false;
    Destination.WriteBuffer(Bytes);
    return true;
}

// ---------------------------------------------------------------------------------------------
// One entry piece by piece
// ---------------------------------------------------------------------------------------------

struct ZipEntryStream::Inflater {
    z_stream Stream{};
    // Stays false if inflateInit2 fails, so that the destructor does not end a stream that never
    // began.
    bool Started = false;
    // Set once the deflate end marker is seen; Read must not call inflate after that.
    bool Ended = false;
    ~Inflater() {
        if (Started)
            inflateEnd(&Stream);
    }
};

// EntryData runs here, so an unreadable entry fails before the first Read. Entry is kept by
// reference and must outlive the stream. An empty Inflater_ marks a stored entry.
ZipEntryStream::ZipEntryStream(const ZipReader& Reader, const ZipEntryInfo& Entry)
    : Reader_(Reader), Entry_(Entry), Data_(Reader.EntryData(Entry)), Crc_(crc32(0L, Z_NULL, 0)) {
    if (Entry.Method == MethodDeflated) {
        Inflater_ = std::make_unique<Inflater>();
        if (inflateInit2(&Inflater_->Stream, -MAX_WBITS) != Z_OK)
            Reader_.FailEntry(Entry_, "cannot be unpacked: zlib did not start");
        Inflater_->Started = true;
    }
}

ZipEntryStream::~ZipEntryStream() = default;

// Callers must read until 0 comes back to have the full size and CRC checked. A stored entry of
// 100 bytes read with a Count of 64 gives 64, 36 and then 0, and the third call makes the checks.
size_t ZipEntryStream::Read(char* Buffer, size_t Count) {
    if (Done_ || Count == 0)
        return 0;
    Count = std::min<size_t>(Count, 1u << 30);
    size_t Got = 0;
    if (!Inflater_) {
        Got = std::min(Count, Data_.size() - InPos_);
        std::memcpy(Buffer, Data_.data() + InPos_, Got);
        InPos_ += Got;
    } else {
        z_stream& S = Inflater_->Stream;
        // inflate may take input without giving output yet. The loop goes on until there is a byte
        // to return, since a result of 0 would tell the caller that the entry has ended.
        while (Got == 0 && !Inflater_->Ended) {
            const size_t Left = Data_.size() - InPos_;
            const uInt InputNow = static_cast<uInt>(std::min<size_t>(Left, 1u << 30));
            S.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data_.data() + InPos_));
            S.avail_in = InputNow;
            S.next_out = reinterpret_cast<Bytef*>(Buffer);
            S.avail_out = static_cast<uInt>(Count);
            const int Result = inflate(&S, Z_NO_FLUSH);
            InPos_ += InputNow - S.avail_in;
            Got = Count - S.avail_out;
            if (Result == Z_STREAM_END) {
                Inflater_->Ended = true;
                break;
            }
            if (Result == Z_DATA_ERROR || Result == Z_NEED_DICT || Result == Z_MEM_ERROR)
                Reader_.FailEntry(Entry_, "is damaged (its compressed data is invalid)");
            if (Result == Z_BUF_ERROR && InPos_ == Data_.size() && Got == 0)
                Reader_.FailEntry(Entry_, "is cut short");
        }
    }
    OutTotal_ += Got;
    // The running total is tested in each call, so excess data is refused in the call that passes
    // the declared size.
    if (OutTotal_ > Entry_.UncompressedSize)
        Reader_.FailEntry(Entry_, "unpacks to more than the " +
                                      std::to_string(Entry_.UncompressedSize) +
                                      " bytes it declares");
    Crc_ = crc32(Crc_, reinterpret_cast<const Bytef*>(Buffer), static_cast<uInt>(Got));
    // The whole size and the CRC are checked when the end is reached (the call that gives 0).
    if (Got == 0) {
        Done_ = true;
        if (OutTotal_ != Entry_.UncompressedSize)
            Reader_.FailEntry(Entry_, "unpacks to " + std::to_string(OutTotal_) +
                                          " bytes, not the " +
                                          std::to_string(Entry_.UncompressedSize) + " it declares");
        if (static_cast<uint32_t>(Crc_) != Entry_.Crc32)
            Reader_.FailEntry(Entry_, "is damaged (its CRC check fails)");
    }
    return Got;
}
