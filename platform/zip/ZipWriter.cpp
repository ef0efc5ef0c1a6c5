// Writes a zip archive in memory: entries in call order, deflated, saved in one piece at the end.
#include "platform/zip/ZipWriter.h"

#include "platform/base/ByteStream.h"
#include "platform/zip/ZipFormatInternal.h"

#include <zlib.h>

#include <algorithm>

using namespace zipformat;

// Version 2.0 (deflate) unless ZIP64 fields are needed (4.5).
static constexpr uint16_t VersionDeflate = 20;
static constexpr uint16_t VersionZip64 = 45;

ZipWriter::ZipWriter(ZipWriterOptions Options) : Options_(Options) {
    std::time_t Time = Options_.ModifiedTime ? Options_.ModifiedTime : std::time(nullptr);
    std::tm Local{};
    localtime_r(&Time, &Local);
    // DOS dates start in 1980; earlier times are stamped with its first day.
    if (Local.tm_year < 80) {
        Local = std::tm{};
        Local.tm_year = 80;
        Local.tm_mday = 1;
    }
    DosTime_ = static_cast<uint16_t>(Local.tm_hour << 11 | Local.tm_min << 5 | Local.tm_sec / 2);
    DosDate_ =
        static_cast<uint16_t>((Local.tm_year - 80) << 9 | (Local.tm_mon + 1) << 5 | Local.tm_mday);
}

static bool IsAscii(const std::string& Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char Byte) { return static_cast<unsigned char>(Byte) < 0x80; });
}

static uint32_t Crc32Of(std::string_view Bytes) {
    uLong Crc = crc32(0L, Z_NULL, 0);
    for (size_t Done = 0; Done < Bytes.size();) {
        const size_t Piece = std::min<size_t>(Bytes.size() - Done, 1u << 30);
        Crc = crc32(Crc, reinterpret_cast<const Bytef*>(Bytes.data() + Done),
                    static_cast<uInt>(Piece));
        Done += Piece;
    }
    return static_cast<uint32_t>(Crc);
}

struct ZipWriter::DeflateState {
    z_stream Stream{};
    bool Started = false;
    ~DeflateState() {
        if (Started)
            deflateEnd(&Stream);
    }
};

ZipWriter::~ZipWriter() = default;

std::string ZipWriter::Deflate(std::string_view Bytes, const std::string& Name) {
    if (!Deflater_)
        Deflater_ = std::make_unique<DeflateState>();
    z_stream& Stream = Deflater_->Stream;
    if (!Deflater_->Started) {
        if (deflateInit2(&Stream, Options_.CompressionLevel, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw EZipError("The zip entry \"" + Name +
                            "\" cannot be compressed: zlib did not start");
        Deflater_->Started = true;
    } else if (deflateReset(&Stream) != Z_OK) {
        throw EZipError("The zip entry \"" + Name + "\" cannot be compressed");
    }
    std::string Out;
    const char* Next = Bytes.data();
    size_t Left = Bytes.size();
    constexpr size_t Piece = 256 * 1024;
    int Result = Z_OK;
    while (Result != Z_STREAM_END) {
        const uInt InputNow = static_cast<uInt>(std::min<size_t>(Left, 1u << 30));
        Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Next));
        Stream.avail_in = InputNow;
        const size_t Before = Out.size();
        Out.resize(Before + std::min(Piece, deflateBound(&Stream, InputNow) + 64));
        const size_t Room = Out.size() - Before;
        Stream.next_out = reinterpret_cast<Bytef*>(Out.data() + Before);
        Stream.avail_out = static_cast<uInt>(Room);
        Result = deflate(&Stream, Left == InputNow ? Z_FINISH : Z_NO_FLUSH);
        const size_t Used = InputNow - Stream.avail_in;
        Next += Used;
        Left -= Used;
        Out.resize(Before + Room - Stream.avail_out);
        if (Result == Z_STREAM_ERROR)
            throw EZipError("The zip entry \"" + Name + "\" cannot be compressed");
    }
    return Out;
}

void ZipWriter::AddEntry(const std::string& Name, std::string_view Bytes) {
    CentralEntry Entry;
    Entry.Name = Name;
    Entry.Flags = IsAscii(Name) ? 0 : FlagUtf8Name;
    Entry.Crc32 = Crc32Of(Bytes);
    Entry.UncompressedSize = Bytes.size();
    Entry.LocalHeaderOffset = Body_.size();
    const std::string Data = Deflate(Bytes, Name);
    Entry.CompressedSize = Data.size();

    const bool Zip64 = Entry.UncompressedSize >= Max32 || Entry.CompressedSize >= Max32;
    Put32(Body_, LocalHeaderSignature);
    Put16(Body_, Zip64 ? VersionZip64 : VersionDeflate);
    Put16(Body_, Entry.Flags);
    Put16(Body_, MethodDeflated);
    Put16(Body_, DosTime_);
    Put16(Body_, DosDate_);
    Put32(Body_, Entry.Crc32);
    Put32(Body_, Zip64 ? Max32 : static_cast<uint32_t>(Entry.CompressedSize));
    Put32(Body_, Zip64 ? Max32 : static_cast<uint32_t>(Entry.UncompressedSize));
    Put16(Body_, static_cast<uint16_t>(Name.size()));
    Put16(Body_, Zip64 ? 20 : 0);
    Body_ += Name;
    if (Zip64) {
        Put16(Body_, Zip64ExtraId);
        Put16(Body_, 16);
        Put64(Body_, Entry.UncompressedSize);
        Put64(Body_, Entry.CompressedSize);
    }
    Body_ += Data;
    Central_.push_back(std::move(Entry));
}

void ZipWriter::AddEntry(const std::string& Name, ByteStream& Source) {
    Source.SetPosition(0);
    std::string Bytes(static_cast<size_t>(std::max<int64_t>(0, Source.Size())), '\0');
    Source.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    AddEntry(Name, Bytes);
}

std::string ZipWriter::Finish() const {
    std::string Out = Body_;
    const uint64_t DirectoryOffset = Out.size();
    for (const CentralEntry& Entry : Central_) {
        std::string Extra;
        if (Entry.UncompressedSize >= Max32)
            Put64(Extra, Entry.UncompressedSize);
        if (Entry.CompressedSize >= Max32)
            Put64(Extra, Entry.CompressedSize);
        if (Entry.LocalHeaderOffset >= Max32)
            Put64(Extra, Entry.LocalHeaderOffset);
        const bool Zip64 = !Extra.empty();
        if (Zip64) {
            std::string Field;
            Put16(Field, Zip64ExtraId);
            Put16(Field, static_cast<uint16_t>(Extra.size()));
            Extra = Field + Extra;
        }
        Put32(Out, CentralHeaderSignature);
        Put16(Out, Zip64 ? VersionZip64 : VersionDeflate); // made by: MS-DOS host
        Put16(Out, Zip64 ? VersionZip64 : VersionDeflate);
        Put16(Out, Entry.Flags);
        Put16(Out, MethodDeflated);
        Put16(Out, DosTime_);
        Put16(Out, DosDate_);
        Put32(Out, Entry.Crc32);
        Put32(Out, static_cast<uint32_t>(std::min<uint64_t>(Entry.CompressedSize, Max32)));
        Put32(Out, static_cast<uint32_t>(std::min<uint64_t>(Entry.UncompressedSize, Max32)));
        Put16(Out, static_cast<uint16_t>(Entry.Name.size()));
        Put16(Out, static_cast<uint16_t>(Extra.size()));
        Put16(Out, 0); // comment length
        Put16(Out, 0); // disk number start
        Put16(Out, 0); // internal attributes
        Put32(Out, 0); // external attributes
        Put32(Out, static_cast<uint32_t>(std::min<uint64_t>(Entry.LocalHeaderOffset, Max32)));
        Out += Entry.Name;
        Out += Extra;
    }
    const uint64_t DirectorySize = Out.size() - DirectoryOffset;
    const uint64_t Count = Central_.size();
    const bool Zip64 = Count >= Max16 || DirectorySize >= Max32 || DirectoryOffset >= Max32;
    if (Zip64) {
        const uint64_t RecordOffset = Out.size();
        Put32(Out, Zip64EndOfCentralDirSignature);
        Put64(Out, Zip64EndOfCentralDirSize - 12);
        Put16(Out, VersionZip64);
        Put16(Out, VersionZip64);
        Put32(Out, 0);
        Put32(Out, 0);
        Put64(Out, Count);
        Put64(Out, Count);
        Put64(Out, DirectorySize);
        Put64(Out, DirectoryOffset);
        Put32(Out, Zip64LocatorSignature);
        Put32(Out, 0);
        Put64(Out, RecordOffset);
        Put32(Out, 1);
    }
    Put32(Out, EndOfCentralDirSignature);
    Put16(Out, 0);
    Put16(Out, 0);
    Put16(Out, static_cast<uint16_t>(std::min<uint64_t>(Count, Max16)));
    Put16(Out, static_cast<uint16_t>(std::min<uint64_t>(Count, Max16)));
    Put32(Out, static_cast<uint32_t>(std::min<uint64_t>(DirectorySize, Max32)));
    Put32(Out, static_cast<uint32_t>(std::min<uint64_t>(DirectoryOffset, Max32)));
    Put16(Out, 0);
    return Out;
}

void ZipWriter::SaveTo(ByteStream& Destination) const {
    Destination.WriteBuffer(Finish());
}
