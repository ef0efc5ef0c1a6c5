// The compound-file sector engine: header, DIFAT, FAT and MiniFAT access, stream handles that
// read and write sector chains, and the name masks of folder listings.
#include "spreadsheet/cfb/CompoundFileSectors.h"

#include "platform/base/ByteStream.h"

#include <algorithm>
#include <cstring>

// Header fields (byte offsets).
static constexpr int HdrMajorVersion = 26;
static constexpr int HdrByteOrder = 28;
static constexpr int HdrSectorShift = 30;
static constexpr int HdrMiniSectorShift = 32;
static constexpr int HdrDirectorySectors = 40;
static constexpr int HdrFatSectors = 44;
static constexpr int HdrFirstDirectorySector = 48;
static constexpr int HdrMiniStreamCutoff = 56;
static constexpr int HdrFirstMiniFatSector = 60;
static constexpr int HdrMiniFatSectors = 64;
static constexpr int HdrFirstDifatSector = 68;
static constexpr int HdrDifatSectors = 72;
static constexpr int HdrDifat = 76;

static const uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

[[noreturn]] static void ThrowDamaged() {
    throw EKestrova("Damaged stream");
}

static uint16_t Get16(const uint8_t* Bytes) {
    return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8);
}
static uint32_t Get32(const uint8_t* Bytes) {
    return static_cast<uint32_t>(Get16(Bytes)) | static_cast<uint32_t>(Get16(Bytes + 2)) << 16;
}
static uint64_t Get64(const uint8_t* Bytes) {
    return static_cast<uint64_t>(Get32(Bytes)) | static_cast<uint64_t>(Get32(Bytes + 4)) << 32;
}
static void Put16(uint8_t* Bytes, uint16_t Value) {
    Bytes[0] = static_cast<uint8_t>(Value & 0xFF);
    Bytes[1] = static_cast<uint8_t>(Value >> 8);
}
static void Put32(uint8_t* Bytes, uint32_t Value) {
    Put16(Bytes, static_cast<uint16_t>(Value & 0xFFFF));
    Put16(Bytes + 2, static_cast<uint16_t>(Value >> 16));
}
static void Put64(uint8_t* Bytes, uint64_t Value) {
    Put32(Bytes, static_cast<uint32_t>(Value & 0xFFFFFFFF));
    Put32(Bytes + 4, static_cast<uint32_t>(Value >> 32));
}

// --- Directory entries ---

void TOLEDirEntry::Load(const uint8_t* Bytes) {
    for (size_t Unit = 0; Unit < Name.size(); ++Unit)
        Name[Unit] = static_cast<char16_t>(Get16(Bytes + 2 * Unit));
    NameLength = Get16(Bytes + 64);
    ObjectType = Bytes[66];
    ColorFlag = Bytes[67];
    LeftSiblingID = Get32(Bytes + 68);
    RightSiblingID = Get32(Bytes + 72);
    ChildID = Get32(Bytes + 76);
    std::memcpy(CLSID.data(), Bytes + 80, CLSID.size());
    StateBits = Get32(Bytes + 96);
    CreationTime = Get64(Bytes + 100);
    ModifiedTime = Get64(Bytes + 108);
    StartingSector = Get32(Bytes + 116);
    StreamSize = Get64(Bytes + 120);
}

void TOLEDirEntry::Store(uint8_t* Bytes) const {
    for (size_t Unit = 0; Unit < Name.size(); ++Unit)
        Put16(Bytes + 2 * Unit, static_cast<uint16_t>(Name[Unit]));
    Put16(Bytes + 64, NameLength);
    Bytes[66] = ObjectType;
    Bytes[67] = ColorFlag;
    Put32(Bytes + 68, LeftSiblingID);
    Put32(Bytes + 72, RightSiblingID);
    Put32(Bytes + 76, ChildID);
    std::memcpy(Bytes + 80, CLSID.data(), CLSID.size());
    Put32(Bytes + 96, StateBits);
    Put64(Bytes + 100, CreationTime);
    Put64(Bytes + 108, ModifiedTime);
    Put32(Bytes + 116, StartingSector);
    Put64(Bytes + 120, StreamSize);
}

std::u16string TOLEDirEntry::NameText() const {
    std::u16string Text;
    for (size_t Unit = 0; Unit < 31 && Name[Unit] != 0; ++Unit)
        Text.push_back(Name[Unit]);
    return Text;
}

void TOLEDirEntry::SetName(const std::u16string& Text) {
    Name.fill(0);
    const size_t Units = std::min<size_t>(Text.size(), 31);
    std::copy_n(Text.begin(), Units, Name.begin());
    NameLength = static_cast<uint16_t>(2 * Units + 2);
}

TOLEDirEntry TOLEDirEntry::Unused() {
    TOLEDirEntry Entry;
    Entry.StartingSector = 0;
    return Entry;
}

// --- Stream handles ---

TOLEStreamHandle::TOLEStreamHandle() = default;
TOLEStreamHandle::~TOLEStreamHandle() = default;
TOLEStreamHandle::TOLEStreamHandle(TOLEStreamHandle&&) noexcept = default;
TOLEStreamHandle& TOLEStreamHandle::operator=(TOLEStreamHandle&&) noexcept = default;

void TOLEStreamHandle::Reset() {
    FirstSector = OLE_ENDOFCHAIN;
    CurrentSector = OLE_ENDOFCHAIN;
    Position = 0;
    Size = 0;
    AppendAfter = OLE_ENDOFCHAIN;
    AppendPosition = 0;
}

// --- Opening ---

TFATIndirect::TFATIndirect(ByteStream& Stream) : Stream_(Stream) {}

TFATIndirect::~TFATIndirect() {
    try {
        Finish();
    } catch (const EKestrova&) {
        // Nothing can report it from here; the layer finishes explicitly before it is freed.
    }
}

uint32_t TFATIndirect::HeaderValue(int Offset) const {
    return Get32(Header_.data() + Offset);
}
void TFATIndirect::SetHeaderValue(int Offset, uint32_t Value) {
    Put32(Header_.data() + Offset, Value);
}
uint16_t TFATIndirect::MajorVersion() const {
    return Get16(Header_.data() + HdrMajorVersion);
}
uint32_t TFATIndirect::MiniStreamCutoff() const {
    return HeaderValue(HdrMiniStreamCutoff);
}

int64_t TFATIndirect::SectorOffset(uint64_t Sector) const {
    return static_cast<int64_t>(Sector * SectorSize_ + HeaderAreaSize_);
}

uint64_t TFATIndirect::SectorsInFile() {
    const int64_t Size = Stream_.Size();
    if (Size <= static_cast<int64_t>(HeaderAreaSize_))
        return 0;
    return (static_cast<uint64_t>(Size) - HeaderAreaSize_ + SectorSize_ - 1) / SectorSize_;
}

bool TFATIndirect::OpenFile(bool Create) {
    Stream_.SetPosition(0);
    if (Create) {
        Header_.fill(0);
        std::memcpy(Header_.data(), Signature, sizeof(Signature));
        Put16(Header_.data() + 24, 0x003E);
        Put16(Header_.data() + HdrMajorVersion, 3);
        Put16(Header_.data() + HdrByteOrder, 0xFFFE);
        Put16(Header_.data() + HdrSectorShift, 9);
        Put16(Header_.data() + HdrMiniSectorShift, 6);
        SetHeaderValue(HdrFirstDirectorySector, OLE_ENDOFCHAIN);
        SetHeaderValue(HdrMiniStreamCutoff, 4096);
        SetHeaderValue(HdrFirstMiniFatSector, OLE_ENDOFCHAIN);
        SetHeaderValue(HdrFirstDifatSector, OLE_ENDOFCHAIN);
        for (uint32_t Slot = 0; Slot < OLE_HEADER_DIFAT_SLOTS; ++Slot)
            SetHeaderValue(HdrDifat + 4 * Slot, OLE_FREESECT);
        Stream_.SetPosition(0);
        Stream_.WriteBuffer(
            std::string_view(reinterpret_cast<const char*>(Header_.data()), Header_.size()));
    } else {
        if (Stream_.Size() < OLE_HEADER_SIZE)
            return false;
        Stream_.SetPosition(0);
        if (Stream_.Read(Header_.data(), OLE_HEADER_SIZE) != OLE_HEADER_SIZE)
            return false;
        if (std::memcmp(Header_.data(), Signature, sizeof(Signature)) != 0)
            return false;
    }
    const uint16_t Major = MajorVersion();
    if (Major != 3 && Major != 4)
        throw EKestrova("OLE file version " + std::to_string(Major) + " not supported.");
    // Shifts come from the file; sizes outside these bounds would make nonsense offsets or huge
    // buffers, so they are refused rather than followed.
    const uint16_t SectorShift = Get16(Header_.data() + HdrSectorShift);
    const uint16_t MiniShift = Get16(Header_.data() + HdrMiniSectorShift);
    if (SectorShift < 7 || SectorShift > 16)
        throw EKestrova("Damaged compound file: sector size 2^" + std::to_string(SectorShift) +
                        " is not supported.");
    if (MiniShift < 2 || MiniShift > SectorShift)
        throw EKestrova("Damaged compound file: mini sector size 2^" + std::to_string(MiniShift) +
                        " is not supported.");
    SectorSize_ = 1u << SectorShift;
    MiniSectorSize_ = 1u << MiniShift;
    HeaderAreaSize_ = std::max<uint32_t>(SectorSize_, OLE_HEADER_SIZE);
    ValuesPerSector_ = SectorSize_ / 4;
    HeaderCoverage_ = uint64_t(OLE_HEADER_DIFAT_SLOTS) * ValuesPerSector_;
    CachedFatSector_ = OLE_FREESECT;
    FatCacheDirty_ = false;
    FatCache_.assign(ValuesPerSector_, OLE_FREESECT);
    Opened_ = true;
    LoadDifat();

    for (TOLEStreamHandle* Handle : {&Directory_, &MiniFat_}) {
        Handle->Reset();
        Handle->BuiltIn = true;
        Handle->AccessMode = OLE_MODE_READWRITE;
    }
    Directory_.FirstSector = HeaderValue(HdrFirstDirectorySector);
    Directory_.Size = static_cast<int64_t>(ChainLength(Directory_.FirstSector) * SectorSize_);
    Directory_.CurrentSector = OLE_UNLOCATED;
    MiniFat_.FirstSector = HeaderValue(HdrFirstMiniFatSector);
    MiniFat_.Size = static_cast<int64_t>(ChainLength(MiniFat_.FirstSector) * SectorSize_);
    MiniFat_.CurrentSector = OLE_UNLOCATED;

    MiniStream_.Reset();
    MiniStream_.BuiltIn = true;
    MiniStream_.AccessMode = OLE_MODE_READWRITE;
    uint8_t RootBytes[OLE_DIR_ENTRY_SIZE];
    if (ReadStream(Directory_, RootBytes, OLE_DIR_ENTRY_SIZE) == OLE_DIR_ENTRY_SIZE) {
        TOLEDirEntry Root;
        Root.Load(RootBytes);
        MiniStream_.FirstSector = Root.StartingSector;
        MiniStream_.Size = static_cast<int64_t>(Root.StreamSize & 0xFFFFFFFF);
    }
    MiniStream_.CurrentSector = OLE_UNLOCATED;
    SeekStream(Directory_, 0, 0);
    return true;
}

void TFATIndirect::LoadDifat() {
    DifatPages_.assign(1, std::vector<uint32_t>(OLE_HEADER_DIFAT_SLOTS));
    DifatSectors_.clear();
    for (uint32_t Slot = 0; Slot < OLE_HEADER_DIFAT_SLOTS; ++Slot)
        DifatPages_[0][Slot] = HeaderValue(HdrDifat + 4 * Slot);
    // A file of N sectors needs at most this many DIFAT sectors; more means the chain loops.
    const uint64_t PerPage = uint64_t(ValuesPerSector_ - 1) * ValuesPerSector_;
    const uint64_t MaxPages = SectorsInFile() / PerPage + 1;
    uint32_t Sector = HeaderValue(HdrFirstDifatSector);
    while (Sector < OLE_MAXREGSECT) {
        if (DifatSectors_.size() >= MaxPages)
            ThrowDamaged();
        std::vector<uint8_t> Bytes(SectorSize_);
        Stream_.SetPosition(SectorOffset(Sector));
        if (Stream_.Read(Bytes.data(), SectorSize_) != SectorSize_)
            ThrowDamaged();
        std::vector<uint32_t> Page(ValuesPerSector_);
        for (uint32_t Slot = 0; Slot < ValuesPerSector_; ++Slot)
            Page[Slot] = Get32(Bytes.data() + 4 * Slot);
        DifatSectors_.push_back(Sector);
        DifatPages_.push_back(std::move(Page));
        Sector = DifatPages_.back()[ValuesPerSector_ - 1];
    }
}

// --- FAT access ---

bool TFATIndirect::FindFatSlot(uint32_t Sector, size_t& Page, uint32_t& Slot) const {
    if (Sector < HeaderCoverage_) {
        Page = 0;
        Slot = Sector / ValuesPerSector_;
        return true;
    }
    const uint64_t Relative = Sector - HeaderCoverage_;
    const uint64_t PerPage = uint64_t(ValuesPerSector_ - 1) * ValuesPerSector_;
    Page = static_cast<size_t>(Relative / PerPage + 1);
    Slot = static_cast<uint32_t>((Relative % PerPage) / ValuesPerSector_);
    return Page < DifatPages_.size();
}

uint64_t TFATIndirect::FirstDescribedSector(size_t Page, uint32_t Slot) const {
    if (Page == 0)
        return uint64_t(Slot) * ValuesPerSector_;
    return HeaderCoverage_ +
           uint64_t(ValuesPerSector_) * ((ValuesPerSector_ - 1) * uint64_t(Page - 1) + Slot);
}

void TFATIndirect::FlushFatCache() {
    if (!FatCacheDirty_)
        return;
    std::vector<uint8_t> Bytes(SectorSize_);
    for (uint32_t Value = 0; Value < ValuesPerSector_; ++Value)
        Put32(Bytes.data() + 4 * Value, FatCache_[Value]);
    Stream_.SetPosition(SectorOffset(CachedFatSector_));
    Stream_.WriteBuffer(
        std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
    FatCacheDirty_ = false;
    Modified_ = true;
}

void TFATIndirect::CacheFatSector(uint32_t FatSector) {
    if (FatSector == CachedFatSector_)
        return;
    FlushFatCache();
    std::vector<uint8_t> Bytes(SectorSize_);
    Stream_.SetPosition(SectorOffset(FatSector));
    if (Stream_.Read(Bytes.data(), SectorSize_) != SectorSize_) {
        CachedFatSector_ = OLE_FREESECT;
        ThrowDamaged();
    }
    for (uint32_t Value = 0; Value < ValuesPerSector_; ++Value)
        FatCache_[Value] = Get32(Bytes.data() + 4 * Value);
    CachedFatSector_ = FatSector;
}

uint32_t TFATIndirect::NextSector(uint32_t Sector) {
    size_t Page = 0;
    uint32_t Slot = 0;
    if (Sector >= OLE_MAXREGSECT || !FindFatSlot(Sector, Page, Slot))
        ThrowDamaged();
    const uint32_t FatSector = DifatPages_[Page][Slot];
    if (FatSector >= OLE_MAXREGSECT)
        ThrowDamaged();
    CacheFatSector(FatSector);
    return FatCache_[Sector % ValuesPerSector_];
}

void TFATIndirect::SetNextSector(uint32_t Sector, uint32_t Value) {
    size_t Page = 0;
    uint32_t Slot = 0;
    if (Sector >= OLE_MAXREGSECT || !FindFatSlot(Sector, Page, Slot))
        ThrowDamaged();
    const uint32_t FatSector = DifatPages_[Page][Slot];
    if (FatSector >= OLE_MAXREGSECT)
        ThrowDamaged();
    CacheFatSector(FatSector);
    FatCache_[Sector % ValuesPerSector_] = Value;
    FatCacheDirty_ = true;
}

uint64_t TFATIndirect::ChainLength(uint32_t FirstSector) {
    const uint64_t Limit = SectorsInFile() + 1;
    uint64_t Length = 0;
    for (uint32_t Sector = FirstSector; Sector != OLE_ENDOFCHAIN;) {
        if (Sector >= OLE_MAXREGSECT || ++Length > Limit)
            ThrowDamaged();
        Sector = NextSector(Sector);
    }
    return Length;
}

// --- Allocation ---

void TFATIndirect::CreateFatSector(size_t Page, uint32_t Slot, uint64_t Number) {
    FlushFatCache();
    FatCache_.assign(ValuesPerSector_, OLE_FREESECT);
    CachedFatSector_ = static_cast<uint32_t>(Number);
    FatCacheDirty_ = true;
    DifatPages_[Page][Slot] = static_cast<uint32_t>(Number);
    SetHeaderValue(HdrFatSectors, HeaderValue(HdrFatSectors) + 1);
    FatCache_[Number % ValuesPerSector_] = OLE_FATSECT;
    Modified_ = true;
}

uint32_t TFATIndirect::AddDifatSector() {
    const size_t Page = DifatPages_.size();
    const uint64_t Number = FirstDescribedSector(Page, 0);
    if (Number + 1 >= OLE_MAXREGSECT)
        throw EKestrova("Compound file is full");
    std::vector<uint32_t> NewPage(ValuesPerSector_, OLE_FREESECT);
    NewPage[ValuesPerSector_ - 1] = OLE_ENDOFCHAIN;
    if (Page == 1)
        SetHeaderValue(HdrFirstDifatSector, static_cast<uint32_t>(Number));
    else
        DifatPages_[Page - 1][ValuesPerSector_ - 1] = static_cast<uint32_t>(Number);
    DifatPages_.push_back(std::move(NewPage));
    DifatSectors_.push_back(static_cast<uint32_t>(Number));
    Modified_ = true;
    // The first FAT sector of the page describes the DIFAT sector and itself.
    CreateFatSector(Page, 0, Number + 1);
    FatCache_[Number % ValuesPerSector_] = OLE_DIFSECT;
    return static_cast<uint32_t>(Number + 1);
}

uint32_t TFATIndirect::AllocateSector(uint32_t Hint, uint32_t Predecessor, uint32_t Value) {
    auto TryFatSector = [&](size_t Page, uint32_t Slot, uint64_t Preferred) -> uint64_t {
        uint32_t FatSector = DifatPages_[Page][Slot];
        if (FatSector == OLE_FREESECT) {
            // A FAT sector sits on the first sector it describes.
            uint64_t Number = FirstDescribedSector(Page, Slot);
            CreateFatSector(Page, Slot, Number);
            FatSector = static_cast<uint32_t>(Number);
        } else if (FatSector >= OLE_MAXREGSECT) {
            ThrowDamaged();
        }
        CacheFatSector(FatSector);
        const uint64_t Base = FirstDescribedSector(Page, Slot);
        if (Preferred >= Base && Preferred < Base + ValuesPerSector_ &&
            FatCache_[Preferred - Base] == OLE_FREESECT)
            return Preferred;
        for (uint32_t Value = 0; Value < ValuesPerSector_; ++Value)
            if (FatCache_[Value] == OLE_FREESECT)
                return Base + Value;
        return OLE_FREESECT;
    };
    auto Take = [&](uint64_t Sector) {
        if (Sector >= OLE_MAXREGSECT)
            throw EKestrova("Compound file is full");
        SetNextSector(static_cast<uint32_t>(Sector), Value);
        if (Predecessor < OLE_MAXREGSECT)
            SetNextSector(Predecessor, static_cast<uint32_t>(Sector));
        Modified_ = true;
        return static_cast<uint32_t>(Sector);
    };
    for (;;) {
        if (Hint != 0 && Hint + 1 < OLE_MAXREGSECT) {
            size_t Page = 0;
            uint32_t Slot = 0;
            if (FindFatSlot(Hint + 1, Page, Slot)) {
                const uint64_t Found = TryFatSector(Page, Slot, Hint + 1);
                if (Found != OLE_FREESECT)
                    return Take(Found);
            }
        }
        for (size_t Page = 0; Page < DifatPages_.size(); ++Page) {
            const uint32_t Slots = Page == 0 ? OLE_HEADER_DIFAT_SLOTS : ValuesPerSector_ - 1;
            for (uint32_t Slot = 0; Slot < Slots; ++Slot) {
                const uint64_t Found = TryFatSector(Page, Slot, OLE_FREESECT);
                if (Found != OLE_FREESECT)
                    return Take(Found);
            }
        }
        Hint = AddDifatSector();
    }
}

void TFATIndirect::FreeChain(uint32_t FirstSector, bool Mini) {
    if (Mini) {
        std::vector<uint32_t> Values = ReadMiniFat();
        for (uint32_t Sector = FirstSector; Sector < OLE_MAXREGSECT;) {
            if (Sector >= Values.size())
                throw EKestrova("MiniFAT internal structure damaged");
            const uint32_t Next = Values[Sector];
            Values[Sector] = OLE_FREESECT;
            Sector = Next;
        }
        WriteMiniFat(Values);
        return;
    }
    // A freed link reads FREESECT, so a looping chain ends where it meets itself.
    for (uint32_t Sector = FirstSector; Sector < OLE_MAXREGSECT;) {
        const uint32_t Next = NextSector(Sector);
        SetNextSector(Sector, OLE_FREESECT);
        Sector = Next;
    }
}

// --- Stream handles: open, read, write, seek, close ---

void TFATIndirect::OpenHandle(TOLEStreamHandle& Handle, uint32_t FirstSector, uint64_t Size,
                              uint16_t Mode) {
    Handle.Reset();
    Handle.SmallBuffer.reset();
    Handle.FirstSector = FirstSector;
    Handle.CurrentSector = OLE_UNLOCATED;
    Handle.Size = static_cast<int64_t>(Size & 0xFFFFFFFF);
    Handle.Modified = false;
    Handle.AccessMode = Mode;
    if (static_cast<uint64_t>(Handle.Size) >= MiniStreamCutoff())
        return;

    auto Buffer = std::make_unique<MemoryStream>();
    const uint64_t MiniFatValues = static_cast<uint64_t>(MiniFat_.Size) / 4;
    std::vector<bool> Visited(static_cast<size_t>(MiniFatValues), false);
    std::vector<char> Piece(MiniSectorSize_);
    int64_t Remaining = Handle.Size;
    for (uint32_t Mini = FirstSector; Mini < OLE_MAXREGSECT && Remaining > 0;) {
        // A mini chain may visit each MiniFAT value once; a second visit is a loop.
        if (Mini >= MiniFatValues || Visited[Mini])
            ThrowDamaged();
        Visited[Mini] = true;
        SeekStream(MiniStream_, int64_t(Mini) * MiniSectorSize_, 0);
        const int64_t Wanted = std::min<int64_t>(MiniSectorSize_, Remaining);
        const int64_t Got = ReadStream(MiniStream_, Piece.data(), Wanted);
        Buffer->Write(Piece.data(), Got);
        Remaining -= Got;
        if (Got < Wanted)
            break;
        uint8_t Link[4];
        SeekStream(MiniFat_, int64_t(Mini) * 4, 0);
        if (ReadStream(MiniFat_, Link, 4) != 4)
            break;
        Mini = Get32(Link);
    }
    // A small stream whose chain gives fewer bytes than its size is damaged, not empty.
    if (Remaining > 0)
        ThrowDamaged();
    Buffer->SetPosition(0);
    Handle.SmallBuffer = std::move(Buffer);
}

void TFATIndirect::Visit(TOLEStreamHandle& Handle, uint32_t Sector) {
    if (Sector >= Handle.Visited.size()) {
        // Sectors beyond the file read short and end the chain; only those inside can repeat.
        if (Sector >= SectorsInFile())
            return;
        Handle.Visited.resize(static_cast<size_t>(SectorsInFile()), false);
    }
    if (Handle.Visited[Sector])
        ThrowDamaged();
    Handle.Visited[Sector] = true;
}

bool TFATIndirect::StepChain(TOLEStreamHandle& Handle, uint32_t From, bool Allocate,
                             uint32_t& Next) {
    Next = NextSector(From);
    if (Next == OLE_ENDOFCHAIN) {
        if (!Allocate)
            return false;
        Next = AllocateSector(From, From, OLE_ENDOFCHAIN);
    } else if (Next >= OLE_MAXREGSECT) {
        ThrowDamaged();
    }
    if (!Allocate)
        Visit(Handle, Next);
    return true;
}

bool TFATIndirect::LocateSector(TOLEStreamHandle& Handle, bool Allocate) {
    const uint64_t Limit = SectorsInFile() + 1;
    if (Handle.AppendAfter != OLE_ENDOFCHAIN && Handle.AppendPosition == Handle.Position) {
        const uint32_t After = Handle.AppendAfter;
        Handle.AppendAfter = OLE_ENDOFCHAIN;
        uint32_t Next = 0;
        if (!StepChain(Handle, After, Allocate, Next))
            return false;
        Handle.CurrentSector = Next;
        return true;
    }
    Handle.AppendAfter = OLE_ENDOFCHAIN;
    Handle.Visited.clear();
    uint32_t Sector = Handle.FirstSector;
    if (Sector == OLE_ENDOFCHAIN) {
        if (!Allocate)
            return false;
        Sector = AllocateSector(0, OLE_ENDOFCHAIN, OLE_ENDOFCHAIN);
        Handle.FirstSector = Sector;
    } else if (Sector >= OLE_MAXREGSECT) {
        ThrowDamaged();
    }
    if (!Allocate)
        Visit(Handle, Sector);
    const uint64_t Index = static_cast<uint64_t>(Handle.Position) / SectorSize_;
    for (uint64_t Step = 0; Step < Index; ++Step) {
        if (!Allocate && Step >= Limit)
            ThrowDamaged();
        uint32_t Next = 0;
        if (!StepChain(Handle, Sector, Allocate, Next))
            return false;
        Sector = Next;
    }
    Handle.CurrentSector = Sector;
    return true;
}

int64_t TFATIndirect::ReadStream(TOLEStreamHandle& Handle, void* Buffer, int64_t Count) {
    if (Count <= 0 || Handle.Position >= Handle.Size)
        return 0;
    if (!Handle.BuiltIn && Handle.AccessMode == OLE_MODE_WRITE)
        throw EStreamError("Stream can not be read, open for write only");
    if (Handle.SmallBuffer && static_cast<uint64_t>(Handle.Size) < MiniStreamCutoff()) {
        Handle.SmallBuffer->SetPosition(Handle.Position);
        const int64_t Got = Handle.SmallBuffer->Read(Buffer, Count);
        Handle.Position = Handle.SmallBuffer->Position();
        return Got;
    }
    if (Handle.CurrentSector == OLE_UNLOCATED && !LocateSector(Handle, /*Allocate=*/false)) {
        Handle.CurrentSector = OLE_UNLOCATED;
        return 0;
    }
    Count = std::min(Count, Handle.Size - Handle.Position);
    // A chain cannot hold more sectors than the file: reading past that means it loops.
    const uint64_t Limit = SectorsInFile() + 1;
    char* Out = static_cast<char*>(Buffer);
    int64_t Done = 0;
    bool Early = false;
    while (Done < Count) {
        const uint64_t Current = Handle.CurrentSector;
        if (Current == OLE_ENDOFCHAIN) {
            Early = true;
            break;
        }
        if (Current >= OLE_MAXREGSECT ||
            static_cast<uint64_t>(Handle.Position) / SectorSize_ >= Limit)
            ThrowDamaged();
        const int64_t Offset = Handle.Position % SectorSize_;
        const int64_t Piece = std::min<int64_t>(SectorSize_ - Offset, Count - Done);
        Stream_.SetPosition(SectorOffset(Current) + Offset);
        const int64_t Got = Stream_.Read(Out + Done, Piece);
        Done += std::max<int64_t>(Got, 0);
        Handle.Position += std::max<int64_t>(Got, 0);
        if (Got < Piece) {
            Early = true;
            break;
        }
        if (Handle.Position % SectorSize_ != 0)
            continue;
        if (Done == Count) {
            // The next sector is fetched by the next read, so a chain that ends here is fine.
            Handle.CurrentSector = OLE_UNLOCATED;
            Handle.AppendAfter = static_cast<uint32_t>(Current);
            Handle.AppendPosition = Handle.Position;
            break;
        }
        uint32_t Next = 0;
        if (!StepChain(Handle, static_cast<uint32_t>(Current), /*Allocate=*/false, Next)) {
            Early = true;
            break;
        }
        Handle.CurrentSector = Next;
    }
    if (Early)
        Handle.CurrentSector = OLE_UNLOCATED;
    return Done;
}

int64_t TFATIndirect::WriteRegular(TOLEStreamHandle& Handle, const char* Buffer, int64_t Count) {
    int64_t Done = 0;
    while (Done < Count) {
        if (Handle.CurrentSector == OLE_UNLOCATED || Handle.CurrentSector == OLE_ENDOFCHAIN)
            LocateSector(Handle, /*Allocate=*/true);
        const uint64_t Current = Handle.CurrentSector;
        if (Current >= OLE_MAXREGSECT)
            ThrowDamaged();
        const int64_t Offset = Handle.Position % SectorSize_;
        const int64_t Piece = std::min<int64_t>(SectorSize_ - Offset, Count - Done);
        Stream_.SetPosition(SectorOffset(Current) + Offset);
        const int64_t Written = Stream_.Write(Buffer + Done, Piece);
        Done += std::max<int64_t>(Written, 0);
        Handle.Position += std::max<int64_t>(Written, 0);
        Handle.Size = std::max(Handle.Size, Handle.Position);
        if (Written < Piece) {
            Handle.CurrentSector = OLE_UNLOCATED;
            break;
        }
        if (Handle.Position % SectorSize_ == 0) {
            // Sectors are allocated when bytes go into them, never ahead of the data.
            Handle.CurrentSector = OLE_UNLOCATED;
            Handle.AppendAfter = static_cast<uint32_t>(Current);
            Handle.AppendPosition = Handle.Position;
        }
    }
    return Done;
}

int64_t TFATIndirect::WriteStream(TOLEStreamHandle& Handle, const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    if (Handle.AccessMode == OLE_MODE_READ)
        throw EStreamError("Stream can not be written, open for read only");
    Handle.Modified = true;
    const char* Bytes = static_cast<const char*>(Buffer);
    if (Handle.SmallBuffer) {
        if (static_cast<uint64_t>(Handle.Size + Count) < MiniStreamCutoff()) {
            Handle.SmallBuffer->SetPosition(Handle.Position);
            Handle.SmallBuffer->Write(Bytes, Count);
            Handle.Position = Handle.SmallBuffer->Position();
            Handle.Size = Handle.SmallBuffer->Size();
            return Count;
        }
        // The stream outgrows the mini stream: it moves to a regular chain for good.
        std::unique_ptr<MemoryStream> Small = std::move(Handle.SmallBuffer);
        const int64_t Position = Handle.Position;
        if (Handle.FirstSector < OLE_MAXREGSECT)
            FreeChain(Handle.FirstSector, /*Mini=*/true);
        Handle.Reset();
        const std::string& Held = Small->Bytes();
        WriteRegular(Handle, Held.data(), static_cast<int64_t>(Held.size()));
        SeekStream(Handle, Position, 0);
    }
    return WriteRegular(Handle, Bytes, Count);
}

int64_t TFATIndirect::SeekStream(TOLEStreamHandle& Handle, int64_t Offset, int Origin) {
    Handle.CurrentSector = OLE_UNLOCATED;
    Handle.AppendAfter = OLE_ENDOFCHAIN;
    int64_t Target = 0;
    switch (Origin) {
    case 0:
        Target = Offset;
        break;
    case 1:
        Target = Handle.Position + Offset;
        break;
    case 2:
        Target = Handle.Size + Offset;
        break;
    default:
        throw EKestrova("Invalid Seek mode");
    }
    if (Origin != 0 && Target < 0)
        throw EStreamError("Trying to move to before beginning of stream.");
    Handle.Position = Target;
    return Target;
}

std::vector<uint32_t> TFATIndirect::ReadMiniFat() {
    std::vector<uint32_t> Values;
    std::vector<uint8_t> Bytes(SectorSize_);
    SeekStream(MiniFat_, 0, 0);
    for (;;) {
        const int64_t Got = ReadStream(MiniFat_, Bytes.data(), SectorSize_);
        for (int64_t Value = 0; Value + 4 <= Got; Value += 4)
            Values.push_back(Get32(Bytes.data() + Value));
        if (Got < static_cast<int64_t>(SectorSize_))
            break;
    }
    return Values;
}

void TFATIndirect::WriteMiniFat(const std::vector<uint32_t>& Values) {
    std::vector<uint8_t> Bytes(Values.size() * 4);
    for (size_t Value = 0; Value < Values.size(); ++Value)
        Put32(Bytes.data() + 4 * Value, Values[Value]);
    SeekStream(MiniFat_, 0, 0);
    if (WriteStream(MiniFat_, Bytes.data(), static_cast<int64_t>(Bytes.size())) !=
        static_cast<int64_t>(Bytes.size()))
        throw EStreamError("Stream write error");
}

std::vector<uint32_t> TFATIndirect::AllocateMiniSectors(uint64_t Count) {
    std::vector<uint32_t> Values = ReadMiniFat();
    std::vector<uint32_t> Taken;
    for (uint64_t Value = 0; Taken.size() < Count; ++Value) {
        if (Value >= Values.size())
            Values.resize(Values.size() + ValuesPerSector_, OLE_FREESECT);
        if (Values[Value] == OLE_FREESECT)
            Taken.push_back(static_cast<uint32_t>(Value));
    }
    for (size_t Index = 0; Index < Taken.size(); ++Index)
        Values[Taken[Index]] = Index + 1 < Taken.size() ? Taken[Index + 1] : OLE_ENDOFCHAIN;
    WriteMiniFat(Values);
    return Taken;
}

void TFATIndirect::StoreSmallStream(TOLEStreamHandle& Handle) {
    const std::string& Bytes = Handle.SmallBuffer->Bytes();
    const uint64_t Count = (Bytes.size() + MiniSectorSize_ - 1) / MiniSectorSize_;
    const std::vector<uint32_t> Minis = AllocateMiniSectors(Count);
    std::vector<char> Piece(MiniSectorSize_);
    for (size_t Index = 0; Index < Minis.size(); ++Index) {
        const size_t Start = Index * MiniSectorSize_;
        const size_t Length = std::min<size_t>(MiniSectorSize_, Bytes.size() - Start);
        std::fill(Piece.begin(), Piece.end(), '\0');
        std::memcpy(Piece.data(), Bytes.data() + Start, Length);
        SeekStream(MiniStream_, int64_t(Minis[Index]) * MiniSectorSize_, 0);
        if (WriteStream(MiniStream_, Piece.data(), MiniSectorSize_) != MiniSectorSize_)
            throw EStreamError("Stream write error");
    }
    Handle.FirstSector = Minis.empty() ? OLE_ENDOFCHAIN : Minis.front();
}

void TFATIndirect::CloseHandle(TOLEStreamHandle& Handle) {
    if (Handle.SmallBuffer && Handle.Modified && Handle.SmallBuffer->Size() > 0)
        StoreSmallStream(Handle);
    Handle.SmallBuffer.reset();
}

// --- Finishing ---

void TFATIndirect::Finish() {
    if (!Opened_)
        return;
    Opened_ = false;
    FlushFatCache();
    if (!Modified_)
        return;
    for (size_t Page = 1; Page < DifatPages_.size(); ++Page) {
        std::vector<uint8_t> Bytes(SectorSize_);
        for (uint32_t Slot = 0; Slot < ValuesPerSector_; ++Slot)
            Put32(Bytes.data() + 4 * Slot, DifatPages_[Page][Slot]);
        Stream_.SetPosition(SectorOffset(DifatSectors_[Page - 1]));
        Stream_.WriteBuffer(
            std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
    }
    for (uint32_t Slot = 0; Slot < OLE_HEADER_DIFAT_SLOTS; ++Slot)
        SetHeaderValue(HdrDifat + 4 * Slot, DifatPages_[0][Slot]);
    // Header counts are the lengths of the chains that the file holds.
    uint32_t FatSectors = 0;
    for (size_t Page = 0; Page < DifatPages_.size(); ++Page) {
        const uint32_t Slots = Page == 0 ? OLE_HEADER_DIFAT_SLOTS : ValuesPerSector_ - 1;
        for (uint32_t Slot = 0; Slot < Slots; ++Slot)
            FatSectors += DifatPages_[Page][Slot] < OLE_MAXREGSECT ? 1 : 0;
    }
    SetHeaderValue(HdrFatSectors, FatSectors);
    SetHeaderValue(HdrDifatSectors, static_cast<uint32_t>(DifatSectors_.size()));
    SetHeaderValue(
        HdrDirectorySectors,
        MajorVersion() == 3 ? 0 : static_cast<uint32_t>(ChainLength(Directory_.FirstSector)));
    SetHeaderValue(HdrFirstDirectorySector, Directory_.FirstSector);
    SetHeaderValue(HdrFirstMiniFatSector, MiniFat_.FirstSector);
    SetHeaderValue(HdrMiniFatSectors, static_cast<uint32_t>(ChainLength(MiniFat_.FirstSector)));
    Stream_.SetPosition(0);
    Stream_.WriteBuffer(
        std::string_view(reinterpret_cast<const char*>(Header_.data()), Header_.size()));
    const int64_t Size = Stream_.Size();
    if (Size > static_cast<int64_t>(HeaderAreaSize_)) {
        const int64_t Rest = (Size - HeaderAreaSize_) % SectorSize_;
        if (Rest != 0) {
            Stream_.SetPosition(Size);
            Stream_.WriteBuffer(std::string(static_cast<size_t>(SectorSize_ - Rest), '\xFF'));
        }
    }
}

// --- Masks ---

bool TMaskFile::Matches(const std::string& Name) const {
    // Glob matching with one backtrack point: the last "*" seen.
    size_t MaskPos = 0, NamePos = 0;
    size_t StarMask = std::string::npos, StarName = 0;
    while (NamePos < Name.size()) {
        if (MaskPos < Mask_.size() && (Mask_[MaskPos] == '?' || Mask_[MaskPos] == Name[NamePos])) {
            ++MaskPos;
            ++NamePos;
        } else if (MaskPos < Mask_.size() && Mask_[MaskPos] == '*') {
            StarMask = MaskPos++;
            StarName = NamePos;
        } else if (StarMask != std::string::npos) {
            MaskPos = StarMask + 1;
            NamePos = ++StarName;
        } else {
            return false;
        }
    }
    while (MaskPos < Mask_.size() && Mask_[MaskPos] == '*')
        ++MaskPos;
    return MaskPos == Mask_.size();
}
