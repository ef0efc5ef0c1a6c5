// Writes a zip archive in memory: entries in call order, deflated, saved at the end.
#include "platform/zip/ZipWriter.h"

#include "platform/base/ByteStream.h"
#include "platform/zip/ZipFormatInternal.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

using namespace zipformat;

// Version 2.0 (deflate) unless ZIP64 fields are needed (4.5).
static constexpr uint16_t VersionDeflate = 20;
static constexpr uint16_t VersionZip64 = 45;
// The CRC and sizes of the entry follow its data.
static constexpr uint16_t FlagDataDescriptor = 0x0008;
// EndEntry puts this in front of the CRC and sizes that follow streamed data.
static constexpr uint32_t DataDescriptorSignature = 0x08074b50;
// The compressed bytes handed to a sink at a time.
static constexpr size_t SinkPieceBytes = 256 * 1024;

ZipWriter::ZipWriter(ZipWriterOptions Options) : Options_(Options) {
    // A ModifiedTime of 0 means the current time. The stamp is worked out once and shared by the
    // archive's entries.
    std::time_t Time = Options_.ModifiedTime ? Options_.ModifiedTime : std::time(nullptr);
    std::tm Local{};
    localtime_r(&Time, &Local);
    // DOS dates start in 1980; earlier times are stamped with its first day.
    if (Local.tm_year < 80) {
        // Clearing the struct also resets the time to midnight and the month to January (0).
        Local = std::tm{};
        Local.tm_year = 80;
        Local.tm_mday = 1;
    }
    // DOS time packs hours, minutes and two-second steps: 13:45:30 gives 13 << 11 | 45 << 5 | 15 =
    // 28079. An odd second is rounded down.
    DosTime_ = static_cast<uint16_t>(Local.tm_hour << 11 | Local.tm_min << 5 | Local.tm_sec / 2);
    DosDate_ =
        static_cast<uint16_t>((Local.tm_year - 80) << 9 | (Local.tm_mon + 1) << 5 | Local.tm_mday);
}

// Decides whether an entry needs the UTF-8 name flag. The cast matters where char is signed, as
// bytes from 0x80 up would be negative and pass the test.
static bool IsAscii(const std::string& Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char Byte) { return static_cast<unsigned char>(Byte) < 0x80; });
}

// zlib takes 32-bit lengths: longer input goes in pieces.
static constexpr size_t MaxZlibPiece = size_t(1) << 30;

// Owns the zlib stream. Started guards the destructor: when deflateInit2 fails, the constructor
// throws and State is destroyed without a stream to end.
struct ZipEntryDeflater::State {
    z_stream Stream{};
    bool Started = false;
    ~State() {
        if (Started)
            deflateEnd(&Stream);
    }
};

// Negative window bits make raw deflate data, as zip entries need; the CRC is kept separately in
// Crc32_.
ZipEntryDeflater::ZipEntryDeflater(std::string Name, int CompressionLevel)
    : Name_(std::move(Name)), State_(std::make_unique<State>()),
      Crc32_(static_cast<uint32_t>(crc32(0L, Z_NULL, 0))) {
    if (deflateInit2(&State_->Stream, CompressionLevel, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZipError("The zip entry \"" + Name_ + "\" cannot be compressed: zlib did not start");
    State_->Started = true;
}

ZipEntryDeflater::~ZipEntryDeflater() = default;

// Makes the deflater ready for another entry while keeping zlib's allocated state and the
// compression level. Output not yet collected is dropped. The sink is left as it was.
void ZipEntryDeflater::Restart(std::string Name) {
    Name_ = std::move(Name);
    if (deflateReset(&State_->Stream) != Z_OK)
        throw EZipError("The zip entry \"" + Name_ + "\" cannot be compressed");
    Out_.clear();
    OutSize_ = 0;
    Size_ = 0;
    Crc32_ = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    Finished_ = false;
}

void ZipEntryDeflater::Write(std::string_view Bytes) {
    if (Finished_)
        throw EZipError("The zip entry \"" + Name_ + "\" is written after its end");
    Run(Bytes, false);
}

// May be called again without effect. AddDeflatedEntry relies on this, since its caller may
// already have finished the entry.
void ZipEntryDeflater::Finish() {
    if (!Finished_)
        Run({}, true);
    Finished_ = true;
}

// Compresses Bytes into Out_ and keeps the CRC and both sizes up to date. The outer loop runs at
// least once even for empty Bytes, which Finish needs in order to flush what zlib still holds.
void ZipEntryDeflater::Run(std::string_view Bytes, bool Last) {
    z_stream& Stream = State_->Stream;
    uLong Crc = Crc32_;
    const char* Next = Bytes.data();
    size_t Left = Bytes.size();
    for (;;) {
        const uInt InputNow = static_cast<uInt>(std::min(Left, MaxZlibPiece));
        // (crc32 gives 0 for a null buffer, whatever the running value.)
        if (InputNow > 0)
            Crc = crc32(Crc, reinterpret_cast<const Bytef*>(Next), InputNow);
        Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Next));
        Stream.avail_in = InputNow;
        // True just for the final slice of the final call: 2.5 GiB given with Last goes in as 1, 1
        // and 0.5 GiB, and Z_FINISH is used for the 0.5.
        const bool Finishing = Last && Left == InputNow;
        int Result = Z_OK;
        // Output goes straight into the spare room of the last piece; a full piece is followed
        // by a larger one.
        do {
            // A sink takes each full piece, which is then filled again.
            if (Sink_ && !Out_.empty() && Out_.back().size() == Out_.back().capacity())
                PassToSink();
            if (Out_.empty() || Out_.back().size() == Out_.back().capacity()) {
                // Without a sink the pieces grow from 16 KiB by doubling up to 4 MiB, so small
                // entries stay small and large ones need few pieces. Filled pieces are never
                // reallocated, so their bytes are not copied again.
                const size_t Room =
                    Out_.empty() ? (Sink_ ? SinkPieceBytes : 16 * 1024)
                                 : std::min<size_t>(Out_.back().capacity() * 2, 4 * 1024 * 1024);
                Out_.emplace_back();
                Out_.back().reserve(Room);
            }
            std::string& Piece = Out_.back();
            const size_t Before = Piece.size();
            // A window of the room at a time: making room writes zeros first.
            const size_t Room = std::min<size_t>(Piece.capacity() - Before, 64 * 1024);
            Piece.resize(Before + Room);
            Stream.next_out = reinterpret_cast<Bytef*>(Piece.data() + Before);
            Stream.avail_out = static_cast<uInt>(Room);
            // Without Z_FINISH, room left over means deflate has taken all its input, so the loop
            // may stop; a full window may mean more output is pending. When finishing, just
            // Z_STREAM_END will do.
            Result = deflate(&Stream, Finishing ? Z_FINISH : Z_NO_FLUSH);
            const size_t Made = Room - Stream.avail_out;
            Piece.resize(Before + Made);
            OutSize_ += Made;
            if (Result == Z_STREAM_ERROR)
                throw EZipError("The zip entry \"" + Name_ + "\" cannot be compressed");
        } while (Finishing ? Result != Z_STREAM_END : Stream.avail_out == 0);
        // Moving on by the whole of InputNow is right because the loop above ends after deflate
        // has consumed it.
        Next += InputNow;
        Left -= InputNow;
        Size_ += InputNow;
        if (Left == 0)
            break;
    }
    Crc32_ = static_cast<uint32_t>(Crc);
    // The last piece is seldom full, so it has not been passed on by the test in the loop.
    if (Last && Sink_)
        PassToSink();
}

// The sink sees the bytes during the call alone, as the buffer is then cleared. Clearing keeps its
// capacity, so one buffer serves the whole entry.
void ZipEntryDeflater::PassToSink() {
    if (Out_.empty() || Out_.back().empty())
        return;
    Sink_(Out_.back());
    Out_.back().clear();
}

// One piece waits while the thread compresses the one before.
struct ZipBackgroundDeflater::Shared {
    // Used by the worker without holding Lock. It must outlive the worker, and other threads must
    // leave it alone until Wait has returned.
    ZipEntryDeflater& Target;
    std::mutex Lock;
    std::condition_variable Changed;
    // Empty means the slot is free. This member, Busy, Stop and Error are guarded by Lock.
    std::string Waiting;
    bool Busy = false;
    bool Stop = false;
    std::exception_ptr Error;
    std::thread Worker;

    explicit Shared(ZipEntryDeflater& ATarget) : Target(ATarget) {}

    // The worker's loop: take the waiting piece under the lock, compress it without the lock, then
    // report. It ends when Stop is set and nothing waits.
    void Run() {
        std::string Working;
        for (;;) {
            {
                std::unique_lock<std::mutex> Guard(Lock);
                Changed.wait(Guard, [&] { return Stop || !Waiting.empty(); });
                if (Waiting.empty())
                    return;
                // Working is empty here, so the swap frees the slot and hands its old buffer back
                // for reuse. Busy is set under the same lock, so Wait cannot see the piece as
                // neither waiting nor in work.
                Working.swap(Waiting);
                Busy = true;
            }
            // Wakes a Write that waits for the slot, so the next piece can be handed over while
            // this one is compressed.
            Changed.notify_all();
            std::exception_ptr Failed;
            // An exception leaving a thread function would end the program, so it is kept and
            // rethrown to the caller by Write or Wait.
            try {
                Target.Write(Working);
            } catch (...) {
                Failed = std::current_exception();
            }
            Working.clear();
            {
                std::lock_guard<std::mutex> Guard(Lock);
                Busy = false;
                // The first error is kept, as it is the cause of what follows.
                if (Failed && !Error)
                    Error = Failed;
            }
            Changed.notify_all();
        }
    }

    // To be called with Lock held. Error is not cleared, so later calls throw it again.
    void ThrowError() {
        if (Error)
            std::rethrow_exception(Error);
    }
};

ZipBackgroundDeflater::ZipBackgroundDeflater(ZipEntryDeflater& Target)
    : Shared_(std::make_unique<Shared>(Target)) {
    // Started after Shared is complete. The raw pointer stays valid because the destructor joins
    // the thread before Shared_ is released.
    Shared_->Worker = std::thread([S = Shared_.get()] { S->Run(); });
}

// Call Wait first if the whole entry is wanted. A piece already being compressed is completed
// before join returns, and its error, if any, is not reported.
ZipBackgroundDeflater::~ZipBackgroundDeflater() {
    {
        std::lock_guard<std::mutex> Guard(Shared_->Lock);
        Shared_->Stop = true;
        // Pieces not taken yet are dropped: the entry is abandoned.
        Shared_->Waiting.clear();
    }
    Shared_->Changed.notify_all();
    Shared_->Worker.join();
}

// Takes the content of Piece by swapping, without a copy; Piece comes back empty, often with the
// buffer of an earlier piece. Blocks while another piece waits, so at most one waits and one is in
// work. An empty Piece is ignored, because an empty slot means there is nothing to do.
void ZipBackgroundDeflater::Write(std::string& Piece) {
    if (Piece.empty())
        return;
    {
        std::unique_lock<std::mutex> Guard(Shared_->Lock);
        Shared_->Changed.wait(Guard, [&] { return Shared_->Waiting.empty() || Shared_->Error; });
        Shared_->ThrowError();
        Shared_->Waiting.swap(Piece);
    }
    Shared_->Changed.notify_all();
}

// Blocks until the pieces handed over are compressed. After it returns normally, the calling
// thread may use the target again, for instance to finish it, so long as no further Write is made.
void ZipBackgroundDeflater::Wait() {
    std::unique_lock<std::mutex> Guard(Shared_->Lock);
    Shared_->Changed.wait(Guard, [&] { return Shared_->Waiting.empty() && !Shared_->Busy; });
    Shared_->ThrowError();
}

// Entries go to Destination as they are added, rather than gathering in Body_. The writer keeps a
// pointer, so Destination must outlive its use.
ZipWriter::ZipWriter(ByteStream& Destination, ZipWriterOptions Options) : ZipWriter(Options) {
    Destination_ = &Destination;
}

ZipWriter::~ZipWriter() = default;

// One deflater serves successive AddEntry calls. The reference is good for one entry, as the next
// call restarts the same object.
ZipEntryDeflater& ZipWriter::EntryDeflater(const std::string& Name) {
    if (!Deflater_)
        Deflater_ = std::make_unique<ZipEntryDeflater>(Name, Options_.CompressionLevel);
    else
        Deflater_->Restart(Name);
    return *Deflater_;
}

void ZipWriter::AddEntry(const std::string& Name, std::string_view Bytes) {
    AddEntry(Name, {Bytes});
}

// The pieces are joined into a single entry, in order.
void ZipWriter::AddEntry(const std::string& Name, std::initializer_list<std::string_view> Pieces) {
    ZipEntryDeflater& Deflater = EntryDeflater(Name);
    for (const std::string_view Piece : Pieces)
        Deflater.Write(Piece);
    AddDeflatedEntry(Name, Deflater);
}

void ZipWriter::AddEntry(const std::string& Name, ByteStream& Source) {
    Source.SetPosition(0);
    ZipEntryDeflater& Deflater = EntryDeflater(Name);
    std::string Buffer(256 * 1024, '\0');
    for (;;) {
        const int64_t Got = Source.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
        if (Got <= 0)
            break;
        Deflater.Write(std::string_view(Buffer.data(), static_cast<size_t>(Got)));
    }
    AddDeflatedEntry(Name, Deflater);
}

// Finishes Source, writes the entry's header with the now known sizes and CRC, and takes over the
// compressed pieces. The entry is stored under Name, whatever name Source was given.
void ZipWriter::AddDeflatedEntry(const std::string& Name, ZipEntryDeflater& Source) {
    Source.Finish();
    CentralEntry Entry;
    Entry.Name = Name;
    Entry.Flags = IsAscii(Name) ? 0 : FlagUtf8Name;
    Entry.Crc32 = Source.Crc32_;
    Entry.UncompressedSize = Source.Size_;
    // BodySize_ counts the bytes of the archive so far, including those already sent to
    // Destination_, so it is the position of the next header.
    Entry.LocalHeaderOffset = BodySize_;
    Entry.CompressedSize = Source.OutSize_;

    if (Body_.empty())
        Body_.emplace_back();
    // The last string of Body_ is the one to append to; the branches below keep it so.
    std::string& Header = Body_.back();
    const size_t HeaderStart = Header.size();
    Header += LocalHeader(Entry);
    BodySize_ += Header.size() - HeaderStart + Entry.CompressedSize;
    // Small data is copied behind its header; large data stays in its own buffer.
    if (Source.OutSize_ < 64 * 1024) {
        for (const std::string& Piece : Source.Out_)
            Header += Piece;
    } else {
        for (std::string& Piece : Source.Out_)
            Body_.push_back(std::move(Piece));
        // A fresh string for the next header, so that it is not appended to a large data piece,
        // which could force a reallocation and copy.
        Body_.emplace_back();
    }
    // The pieces have been copied or moved away, so Source must be restarted before it takes
    // another entry.
    Source.Out_.clear();
    Source.OutSize_ = 0;
    Central_.push_back(std::move(Entry));
    if (Destination_)
        WriteBody();
}

// Adds data that is already compressed, such as that of an entry from another archive. Deflated
// must be raw deflate data, because the header names that method; Crc32 and UncompressedSize are
// written as given.
void ZipWriter::AddCopiedEntry(const std::string& Name, uint32_t Crc32, uint64_t UncompressedSize,
                               std::string_view Deflated,
                               const std::function<void(std::string_view)>& Done) {
    if (!Destination_ || StreamedEntry_.Flags & FlagDataDescriptor) [[unlikely]]
        throw EZipError("An entry can be copied only into an archive written to a stream, "
                        "between its other entries.");
    CentralEntry Entry;
    Entry.Name = Name;
    Entry.Flags = IsAscii(Name) ? 0 : FlagUtf8Name;
    Entry.Crc32 = Crc32;
    Entry.UncompressedSize = UncompressedSize;
    Entry.CompressedSize = Deflated.size();
    Entry.LocalHeaderOffset = BodySize_;
    // The header goes out through Body_ at once, so that the data can follow it directly in the
    // stream.
    Body_.push_back(LocalHeader(Entry));
    BodySize_ += Body_.back().size() + Deflated.size();
    WriteBody();
    // In pieces, so that a large part of a mapped file never has to be in memory whole.
    constexpr size_t Piece = 1 << 20;
    // 2.5 MiB goes out as 1, 1 and 0.5 MiB. Done is told of a part after it has been written, so
    // it may then release that part.
    for (size_t At = 0; At < Deflated.size(); At += Piece) {
        const std::string_view Part = Deflated.substr(At, Piece);
        Destination_->WriteBuffer(Part);
        if (Done)
            Done(Part);
    }
    Central_.push_back(std::move(Entry));
}

std::string ZipWriter::LocalHeader(const CentralEntry& Entry) const {
    std::string Header;
    // >= and not >, since a size of exactly 0xFFFFFFFF would read as the marker. If one size is
    // too large, both move to the ZIP64 field, which a local header must hold as a pair.
    const bool Zip64 = Entry.UncompressedSize >= Max32 || Entry.CompressedSize >= Max32;
    Put32(Header, LocalHeaderSignature);
    Put16(Header, Zip64 ? VersionZip64 : VersionDeflate);
    Put16(Header, Entry.Flags);
    Put16(Header, MethodDeflated);
    Put16(Header, DosTime_);
    Put16(Header, DosDate_);
    Put32(Header, Entry.Crc32);
    // The classic fields put the compressed size first, the ZIP64 field below the uncompressed
    // one.
    Put32(Header, Zip64 ? Max32 : static_cast<uint32_t>(Entry.CompressedSize));
    Put32(Header, Zip64 ? Max32 : static_cast<uint32_t>(Entry.UncompressedSize));
    Put16(Header, static_cast<uint16_t>(Entry.Name.size()));
    // The extra field takes 4 bytes of id and length plus two sizes of 8 bytes: 20.
    Put16(Header, Zip64 ? 20 : 0);
    Header += Entry.Name;
    if (Zip64) {
        Put16(Header, Zip64ExtraId);
        Put16(Header, 16);
        Put64(Header, Entry.UncompressedSize);
        Put64(Header, Entry.CompressedSize);
    }
    return Header;
}

// Needs Destination_ to be set. Clearing Body_ keeps memory small; BodySize_ stays, as it counts
// the whole archive.
void ZipWriter::WriteBody() {
    for (const std::string& Piece : Body_)
        if (!Piece.empty())
            Destination_->WriteBuffer(Piece);
    Body_.clear();
}

// Starts an entry whose data goes to the stream while it is compressed. The data descriptor flag
// in StreamedEntry_ doubles as the sign that an entry is open, so a second one is refused until
// EndEntry.
ZipEntryDeflater& ZipWriter::BeginEntry(const std::string& Name) {
    if (!Destination_ || StreamedEntry_.Flags & FlagDataDescriptor)
        throw EZipError("The zip entry \"" + Name + "\" cannot be started here");
    StreamedEntry_ = CentralEntry{};
    StreamedEntry_.Name = Name;
    StreamedEntry_.Flags =
        static_cast<uint16_t>((IsAscii(Name) ? 0 : FlagUtf8Name) | FlagDataDescriptor);
    StreamedEntry_.LocalHeaderOffset = BodySize_;
    // The sizes and CRC are still 0 in this header; the flag tells readers to look for them after
    // the data.
    const std::string Header = LocalHeader(StreamedEntry_);
    Destination_->WriteBuffer(Header);
    // Counts the header alone; the data's size is added by EndEntry once it is known.
    BodySize_ += Header.size();
    if (!Streamed_)
        Streamed_ = std::make_unique<ZipEntryDeflater>(Name, Options_.CompressionLevel);
    else
        Streamed_->Restart(Name);
    // The sink captures this, so the writer must stay at its address while the entry is open.
    Streamed_->SetSink([this](std::string_view Bytes) { Destination_->WriteBuffer(Bytes); });
    return *Streamed_;
}

// Does nothing when no entry is open, so Close can call it in any case.
void ZipWriter::EndEntry() {
    if (!(StreamedEntry_.Flags & FlagDataDescriptor))
        return;
    // Flushes the last compressed bytes to the stream; the CRC and sizes read below are final just
    // after this.
    Streamed_->Finish();
    CentralEntry Entry = std::move(StreamedEntry_);
    // Moving copies the flags rather than clearing them, so without this reset the entry would
    // still count as open.
    StreamedEntry_ = CentralEntry{};
    Entry.Crc32 = Streamed_->Crc32_;
    Entry.UncompressedSize = Streamed_->Size_;
    Entry.CompressedSize = Streamed_->OutSize_;
    // The descriptor has 16 bytes: signature, CRC and two sizes of 4. With 8-byte sizes it has 24.
    std::string Descriptor;
    Put32(Descriptor, DataDescriptorSignature);
    Put32(Descriptor, Entry.Crc32);
    // Sizes past the classic limit take eight bytes each, as the central directory's do.
    if (Entry.UncompressedSize >= Max32 || Entry.CompressedSize >= Max32) {
        Put64(Descriptor, Entry.CompressedSize);
        Put64(Descriptor, Entry.UncompressedSize);
    } else {
        Put32(Descriptor, static_cast<uint32_t>(Entry.CompressedSize));
        Put32(Descriptor, static_cast<uint32_t>(Entry.UncompressedSize));
    }
    Destination_->WriteBuffer(Descriptor);
    BodySize_ += Entry.CompressedSize + Descriptor.size();
    Central_.push_back(std::move(Entry));
}

// For a writer built with a Destination. An open entry is ended first, because its data and
// descriptor must be counted in BodySize_, which is where the directory starts.
void ZipWriter::Close() {
    EndEntry();
    Destination_->WriteBuffer(Directory(BodySize_));
}

// For a writer without a Destination, whose Body_ still holds the entries. Nothing is changed, so
// it can be called repeatedly.
std::string ZipWriter::Finish() const {
    std::string Out;
    Out.reserve(static_cast<size_t>(BodySize_));
    for (const std::string& Piece : Body_)
        Out += Piece;
    Out += Directory(BodySize_);
    return Out;
}

void ZipWriter::SaveTo(ByteStream& Destination) const {
    const std::string End = Directory(BodySize_);
    // A stream in memory is grown once to the archive's size, not doubled (and copied) as the
    // pieces come.
    if (auto* Memory = dynamic_cast<MemoryStream*>(&Destination)) {
        const int64_t At = Memory->Position();
        // The archive is written from the stream's present position on. A stream that is already
        // long enough keeps its size, so it is not cut.
        const int64_t Needed = At + static_cast<int64_t>(BodySize_ + End.size());
        if (Needed > Memory->Size()) {
            Memory->SetSize(Needed);
            // Goes back to the starting position, wherever SetSize has left it.
            Memory->SetPosition(At);
        }
    }
    for (const std::string& Piece : Body_)
        if (!Piece.empty())
            Destination.WriteBuffer(Piece);
    Destination.WriteBuffer(End);
}

// Builds the tail of the archive: a header per entry, the ZIP64 records if needed, and the end
// record. DirectoryOffset must be the number of bytes in front of it.
std::string ZipWriter::Directory(uint64_t DirectoryOffset) const {
    std::string Out;
    for (const CentralEntry& Entry : Central_) {
        std::string Extra;
        // Values too large for 32 bits are added in the order in which ZipReader takes them. For
        // small sizes at an offset of 5 GiB, Extra holds just the 8 offset bytes, or 12 with id
        // and length.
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
        // Clamping turns a large value into 0xFFFFFFFF, the marker that sends the reader to the
        // ZIP64 field.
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
    // Measured before the records below are appended, since they do not belong to the directory.
    const uint64_t DirectorySize = Out.size();
    const uint64_t Count = Central_.size();
    // Here too a value equal to the marker needs ZIP64, hence >=.
    const bool Zip64 = Count >= Max16 || DirectorySize >= Max32 || DirectoryOffset >= Max32;
    if (Zip64) {
        // The ZIP64 end record follows the directory directly; the locator below points back to
        // it.
        const uint64_t RecordOffset = DirectoryOffset + Out.size();
        Put32(Out, Zip64EndOfCentralDirSignature);
        // The record's own size leaves out its signature and this field: 56 - 12 = 44.
        Put64(Out, Zip64EndOfCentralDirSize - 12);
        Put16(Out, VersionZip64);
        Put16(Out, VersionZip64);
        Put32(Out, 0);
        Put32(Out, 0);
        // The count for this disk and the total are equal, as there is just one disk.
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
    // With 70000 entries both counts read 65535, and the true number stands in the ZIP64 record.
    Put16(Out, static_cast<uint16_t>(std::min<uint64_t>(Count, Max16)));
    Put16(Out, static_cast<uint16_t>(std::min<uint64_t>(Count, Max16)));
    Put32(Out, static_cast<uint32_t>(std::min<uint64_t>(DirectorySize, Max32)));
    Put32(Out, static_cast<uint32_t>(std::min<uint64_t>(DirectoryOffset, Max32)));
    // No archive comment, so the end record is the last 22 bytes of the archive.
    Put16(Out, 0);
    return Out;
}
