// The compound-file sector engine: header, DIFAT, FAT and MiniFAT access, stream handles that
// read and write sector chains, and the name masks of folder listings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteStream;
class MemoryStream;

// Sector numbers at or above MAXREGSECT are markers, not sectors.
constexpr uint32_t OLE_MAXREGSECT = 0xFFFFFFF0;
constexpr uint32_t OLE_DIFSECT = 0xFFFFFFFC;
constexpr uint32_t OLE_FATSECT = 0xFFFFFFFD;
constexpr uint32_t OLE_ENDOFCHAIN = 0xFFFFFFFE;
constexpr uint32_t OLE_FREESECT = 0xFFFFFFFF;
/// A missing link in a directory entry.
constexpr uint32_t OLE_NOSTREAM = 0xFFFFFFFF;
/// A stream handle's current sector when it must be located again from the first sector.
constexpr uint64_t OLE_UNLOCATED = 0xFFFFFFFF;

constexpr int OLE_HEADER_SIZE = 512;
constexpr int OLE_DIR_ENTRY_SIZE = 128;
/// Slots of the DIFAT in the header.
constexpr uint32_t OLE_HEADER_DIFAT_SLOTS = 109;

/// Access modes of stream handles.
constexpr uint16_t OLE_MODE_READ = 0;
constexpr uint16_t OLE_MODE_WRITE = 1;
constexpr uint16_t OLE_MODE_READWRITE = 2;
constexpr uint16_t OLE_MODE_CREATE = 0xFF00;

/// Object types of directory entries.
constexpr uint8_t OLE_TYPE_EMPTY = 0;
constexpr uint8_t OLE_TYPE_STORAGE = 1;
constexpr uint8_t OLE_TYPE_STREAM = 2;
constexpr uint8_t OLE_TYPE_ROOT = 5;

/// One 128-byte directory entry.
struct TOLEDirEntry {
    /// UTF-16 name, zero-padded; at most 31 units are used.
    std::array<char16_t, 32> Name{};
    /// Bytes of the name including its terminating zero.
    uint16_t NameLength = 0;
    uint8_t ObjectType = OLE_TYPE_EMPTY;
    uint8_t ColorFlag = 0;
    uint32_t LeftSiblingID = OLE_NOSTREAM;
    uint32_t RightSiblingID = OLE_NOSTREAM;
    uint32_t ChildID = OLE_NOSTREAM;
    std::array<uint8_t, 16> CLSID{};
    uint32_t StateBits = 0;
    uint64_t CreationTime = 0;
    uint64_t ModifiedTime = 0;
    uint32_t StartingSector = 0;
    /// Only the low 32 bits take part in reading and writing; the high ones are kept.
    uint64_t StreamSize = 0;

    void Load(const uint8_t* Bytes);
    void Store(uint8_t* Bytes) const;
    /// The name up to its first zero unit, at most 31 units.
    std::u16string NameText() const;
    /// Sets the name (cut to 31 units) and its length field.
    void SetName(const std::u16string& Text);
    /// An unused entry: all zeros with its three links NOSTREAM.
    static TOLEDirEntry Unused();
};

/// An open stream of a compound file: a sector chain (or, below the mini-stream cutoff, an
/// in-memory copy of a mini-sector chain) with a position.
struct TOLEStreamHandle {
    /// ENDOFCHAIN when the stream has no sectors.
    uint32_t FirstSector = OLE_ENDOFCHAIN;
    /// The sector holding the position, or OLE_UNLOCATED.
    uint64_t CurrentSector = OLE_UNLOCATED;
    int64_t Position = 0;
    int64_t Size = 0;
    bool Modified = false;
    uint16_t AccessMode = OLE_MODE_READ;
    /// The whole content of a small stream, or none.
    std::unique_ptr<MemoryStream> SmallBuffer;
    /// The directory, MiniFAT and mini-stream handles may be read whatever their mode.
    bool BuiltIn = false;
    /// Last sector of the chain when the position stands right after it (written up to its end).
    uint32_t AppendAfter = OLE_ENDOFCHAIN;
    /// Sectors of the chain met since it was last located, so that a read stops at a loop.
    std::vector<bool> Visited;
    /// The position at which AppendAfter was recorded; a seek or another position drops it.
    int64_t AppendPosition = 0;

    TOLEStreamHandle();
    ~TOLEStreamHandle();
    TOLEStreamHandle(TOLEStreamHandle&&) noexcept;
    TOLEStreamHandle& operator=(TOLEStreamHandle&&) noexcept;
    /// Back to an empty regular stream at position 0.
    void Reset();
};

/// The sector engine of one open compound file: the header copy, the DIFAT pages, a one-sector
/// FAT cache and the three built-in handles (directory, MiniFAT, mini stream). Every chain and
/// table that comes from the file is bounded: a chain longer than the file has sectors, a link
/// outside the FAT or a FAT sector outside the file ends in "Damaged stream".
class TFATIndirect {
public:
    /// The stream is not owned and must outlive the engine.
    explicit TFATIndirect(ByteStream& Stream);
    /// Finishes a modified file (see Finish); errors there are lost, so callers call Finish.
    ~TFATIndirect();
    TFATIndirect(const TFATIndirect&) = delete;
    TFATIndirect& operator=(const TFATIndirect&) = delete;

    /// Reads (or, with Create, writes anew) the header and loads the DIFAT pages and the built-in
    /// handles. False when the stream is shorter than 512 bytes or lacks the signature; throws
    /// EKestrova "OLE file version %d not supported." for a major version other than 3 and 4, and
    /// for a header or DIFAT that cannot be right.
    bool OpenFile(bool Create);
    /// Prepares a handle for a stream starting at FirstSector with Size bytes; a stream below
    /// the cutoff is loaded whole (an incomplete mini chain leaves it empty).
    void OpenHandle(TOLEStreamHandle& Handle, uint32_t FirstSector, uint64_t Size, uint16_t Mode);
    /// Stores a modified small stream in the mini stream and drops its buffer.
    void CloseHandle(TOLEStreamHandle& Handle);
    int64_t ReadStream(TOLEStreamHandle& Handle, void* Buffer, int64_t Count);
    int64_t WriteStream(TOLEStreamHandle& Handle, const void* Buffer, int64_t Count);
    int64_t SeekStream(TOLEStreamHandle& Handle, int64_t Offset, int Origin);
    /// The FAT value of a sector; throws "Damaged stream" for a sector the FAT cannot describe.
    uint32_t NextSector(uint32_t Sector);
    void SetNextSector(uint32_t Sector, uint32_t Value);
    /// A free sector set to Value and linked from Predecessor (unless ENDOFCHAIN); Hint is the
    /// sector it should follow (0 for none).
    uint32_t AllocateSector(uint32_t Hint, uint32_t Predecessor, uint32_t Value);
    /// Sets every link of the chain (FAT, or MiniFAT when Mini) to FREESECT.
    void FreeChain(uint32_t FirstSector, bool Mini);
    /// Writes a modified file's FAT cache, DIFAT pages and header and pads it to whole sectors;
    /// does nothing for an unmodified file.
    void Finish();

    TOLEStreamHandle& DirectoryHandle() { return Directory_; }
    TOLEStreamHandle& MiniStreamHandle() { return MiniStream_; }
    uint32_t MiniStreamCutoff() const;
    uint32_t SectorSize() const { return SectorSize_; }
    bool IsModified() const { return Modified_; }
    void MarkModified() { Modified_ = true; }
    uint16_t MajorVersion() const;

private:
    uint32_t HeaderValue(int Offset) const;
    void SetHeaderValue(int Offset, uint32_t Value);
    int64_t SectorOffset(uint64_t Sector) const;
    uint64_t SectorsInFile();
    /// Marks Sector as met by Handle's walk; throws "Damaged stream" when it was met before.
    void Visit(TOLEStreamHandle& Handle, uint32_t Sector);
    void LoadDifat();
    /// DIFAT page and slot of the FAT sector describing Sector; false when no page covers it.
    bool FindFatSlot(uint32_t Sector, size_t& Page, uint32_t& Slot) const;
    void CacheFatSector(uint32_t FatSector);
    void FlushFatCache();
    uint64_t FirstDescribedSector(size_t Page, uint32_t Slot) const;
    void CreateFatSector(size_t Page, uint32_t Slot, uint64_t Number);
    /// Adds a DIFAT sector with the first FAT sector of its page; returns that FAT sector.
    uint32_t AddDifatSector();
    uint64_t ChainLength(uint32_t FirstSector);
    bool LocateSector(TOLEStreamHandle& Handle, bool Allocate);
    /// The sector after From in Handle's chain: appended when writing (Allocate) reaches the end;
    /// false when reading does. A read remembers the sector, so a loop ends the walk.
    bool StepChain(TOLEStreamHandle& Handle, uint32_t From, bool Allocate, uint32_t& Next);
    int64_t WriteRegular(TOLEStreamHandle& Handle, const char* Buffer, int64_t Count);
    void StoreSmallStream(TOLEStreamHandle& Handle);
    std::vector<uint32_t> ReadMiniFat();
    void WriteMiniFat(const std::vector<uint32_t>& Values);
    std::vector<uint32_t> AllocateMiniSectors(uint64_t Count);

    ByteStream& Stream_;
    std::array<uint8_t, OLE_HEADER_SIZE> Header_{};
    uint32_t SectorSize_ = 512;
    uint32_t MiniSectorSize_ = 64;
    /// FAT values per FAT sector.
    uint32_t ValuesPerSector_ = 128;
    uint32_t HeaderAreaSize_ = 512;
    /// Sectors that the header's 109 DIFAT slots describe.
    uint64_t HeaderCoverage_ = 109 * 128;
    /// Page 0 is the header's 109 slots; page k >= 1 is the k-th DIFAT sector (its last value
    /// links the next one).
    std::vector<std::vector<uint32_t>> DifatPages_;
    /// Sector numbers of DIFAT pages 1, 2, ...
    std::vector<uint32_t> DifatSectors_;
    uint32_t CachedFatSector_ = OLE_FREESECT;
    std::vector<uint32_t> FatCache_;
    bool FatCacheDirty_ = false;
    bool Modified_ = false;
    bool Opened_ = false;
    TOLEStreamHandle Directory_;
    TOLEStreamHandle MiniFat_;
    TOLEStreamHandle MiniStream_;
};

/// A folder-listing mask: "*" matches any run, "?" any one character, anything else itself
/// (case-sensitive).
class TMaskFile {
public:
    explicit TMaskFile(std::string Mask) : Mask_(std::move(Mask)) {}
    bool Matches(const std::string& Name) const;
    const std::string& Mask() const { return Mask_; }

private:
    std::string Mask_;
};
