// The compound-file layer: the directory of an OLE2 compound file presented as folders and
// streams through the virtual file layer.
#include "spreadsheet/cfb/CompoundFileLayer.h"

#include "platform/base/ByteStream.h"

#include <algorithm>

// --- Names ---

std::u16string OleUtf8ToUtf16(const std::string& Text) {
    // Malformed input never stops the conversion: each byte that can't be decoded becomes one
    // U+FFFD, the value Code starts with.
    std::u16string Out;
    for (size_t Pos = 0; Pos < Text.size();) {
        const auto Lead = static_cast<unsigned char>(Text[Pos]);
        uint32_t Code = 0xFFFD;
        size_t Length = 1;
        if (Lead < 0x80) {
            Code = Lead;
        } else if ((Lead & 0xE0) == 0xC0 || (Lead & 0xF0) == 0xE0 || (Lead & 0xF8) == 0xF0) {
            Length = (Lead & 0xE0) == 0xC0 ? 2 : (Lead & 0xF0) == 0xE0 ? 3 : 4;
            // The mask drops the length marker of the lead byte: for three bytes 0x7F >> 3 is
            // 0x0F, so E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
            uint32_t Value = Lead & (0x7F >> Length);
            // A sequence cut off by the end of the text is invalid from the start, which also
            // keeps the loop below from reading past the end.
            bool Valid = Pos + Length <= Text.size();
            for (size_t Next = 1; Valid && Next < Length; ++Next) {
                const auto Byte = static_cast<unsigned char>(Text[Pos + Next]);
                Valid = (Byte & 0xC0) == 0x80;
                Value = Value << 6 | (Byte & 0x3F);
            }
            // A bad sequence uses up its lead byte only, so the bytes after it are decoded afresh:
            // C3 41 gives U+FFFD and then "A".
            if (Valid)
                Code = Value;
            else
                Length = 1;
        }
        // Values beyond 16 bits need a surrogate pair. U+1F600 leaves 0xF600, whose upper bits
        // give D83D and whose lower ten bits give DE00.
        if (Code >= 0x10000) {
            Code -= 0x10000;
            Out.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
            Out.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
        } else {
            Out.push_back(static_cast<char16_t>(Code));
        }
        Pos += Length;
    }
    return Out;
}

std::string OleUtf16ToUtf8(const std::u16string& Text) {
    std::string Out;
    for (size_t Pos = 0; Pos < Text.size(); ++Pos) {
        uint32_t Code = Text[Pos];
        // The low half is looked at only when there is a next unit. A surrogate without its
        // partner falls to the next branch and becomes U+FFFD, so the output holds no encoded
        // surrogates.
        if (Code >= 0xD800 && Code < 0xDC00 && Pos + 1 < Text.size() && Text[Pos + 1] >= 0xDC00 &&
            Text[Pos + 1] < 0xE000) {
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[Pos + 1] - 0xDC00);
            // The low half has been used here; without this step the loop would meet it again as a
            // lone surrogate.
            ++Pos;
        } else if (Code >= 0xD800 && Code < 0xE000) {
            Code = 0xFFFD;
        }
        if (Code < 0x80) {
            Out.push_back(static_cast<char>(Code));
        } else if (Code < 0x800) {
            Out.push_back(static_cast<char>(0xC0 | Code >> 6));
            Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
        } else if (Code < 0x10000) {
            Out.push_back(static_cast<char>(0xE0 | Code >> 12));
            Out.push_back(static_cast<char>(0x80 | (Code >> 6 & 0x3F)));
            Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
        } else {
            Out.push_back(static_cast<char>(0xF0 | Code >> 18));
            Out.push_back(static_cast<char>(0x80 | (Code >> 12 & 0x3F)));
            Out.push_back(static_cast<char>(0x80 | (Code >> 6 & 0x3F)));
            Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
        }
    }
    return Out;
}

// Only a to z are folded; other letters keep their case, so names differing in the case of an
// accented letter count as different.
static std::u16string AsciiUpper(std::u16string Text) {
    for (char16_t& Unit : Text)
        if (Unit >= u'a' && Unit <= u'z')
            Unit = static_cast<char16_t>(Unit - u'a' + u'A');
    return Text;
}

// The published order of sibling trees: shorter names first, then by upper-cased units.
static int CompareNames(const std::u16string& Left, const std::u16string& Right) {
    // Length decides before any letter does: "Zed" sorts before "Able". Case matters at no point,
    // as both names are upper-cased below.
    if (Left.size() != Right.size())
        return Left.size() < Right.size() ? -1 : 1;
    const std::u16string A = AsciiUpper(Left), B = AsciiUpper(Right);
    return A < B ? -1 : A == B ? 0 : 1;
}

// --- Life cycle ---

TVirtualLayer_OLE::TVirtualLayer_OLE(ByteStream& Stream) : TVirtualLayer(Stream) {}

TVirtualLayer_OLE::~TVirtualLayer_OLE() {
    try {
        Finish();
    } catch (const EKestrova&) {
        // Nothing can report it from here; writers call Finish first.
    }
}

// Reads the directory into memory, where an entry's position is the ID that sibling and child
// links use. Handles given out earlier become invalid, since the slots are cleared.
bool TVirtualLayer_OLE::Initialize() {
    Directory_.clear();
    Slots_.clear();
    FAT_ = std::make_unique<TFATIndirect>(Stream());
    if (!FAT_->OpenFile(/*Create=*/false)) {
        FAT_.reset();
        return false;
    }
    // Slot 0 stands for the directory stream itself and stays taken, so streams get slots from 1
    // on.
    Slots_.push_back({0, {}});
    // The whole directory chain is read: unused entries may stand between used ones.
    TOLEStreamHandle& Dir = FAT_->DirectoryHandle();
    FAT_->SeekStream(Dir, 0, 0);
    uint8_t Bytes[OLE_DIR_ENTRY_SIZE];
    // A short read ends the directory; a partial entry at the end is dropped.
    while (FAT_->ReadStream(Dir, Bytes, OLE_DIR_ENTRY_SIZE) == OLE_DIR_ENTRY_SIZE) {
        TOLEDirEntry Entry;
        Entry.Load(Bytes);
        // A nameless entry is treated as unused but still stored, because leaving it out would
        // shift the IDs of all entries after it.
        if (Entry.NameLength == 0)
            Entry.ObjectType = OLE_TYPE_EMPTY;
        Directory_.push_back(Entry);
    }
    // Entry 0 must be the root, where every path search starts. Clearing the directory makes
    // FindEntry find nothing after a failure.
    if (Directory_.empty() || Directory_[0].ObjectType == OLE_TYPE_EMPTY) {
        Directory_.clear();
        return false;
    }
    return true;
}

// Writes an empty compound file and then loads it through Initialize, so a new file and an opened
// one end up in the same state.
void TVirtualLayer_OLE::Format() {
    Directory_.clear();
    Slots_.clear();
    FAT_ = std::make_unique<TFATIndirect>(Stream());
    FAT_->OpenFile(/*Create=*/true);
    TOLEDirEntry Root;
    Root.SetName(u"Root Entry");
    Root.ObjectType = OLE_TYPE_ROOT;
    Root.ColorFlag = 1;
    Root.StartingSector = OLE_ENDOFCHAIN;
    // The first directory sector is filled completely: the root, then unused entries up to the
    // sector's end.
    std::string Bytes(FAT_->SectorSize(), '\0');
    Root.Store(reinterpret_cast<uint8_t*>(Bytes.data()));
    for (size_t At = OLE_DIR_ENTRY_SIZE; At < Bytes.size(); At += OLE_DIR_ENTRY_SIZE)
        TOLEDirEntry::Unused().Store(reinterpret_cast<uint8_t*>(Bytes.data() + At));
    TOLEStreamHandle& Dir = FAT_->DirectoryHandle();
    FAT_->WriteStream(Dir, Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // The new file has to be written out before Initialize, which opens the same stream with a
    // fresh TFATIndirect.
    FAT_->Finish();
    FAT_.reset();
    Initialize();
}

// Writes the directory back if something changed and lets go of the file. Streams must be closed
// before this, because DoCloseFile is what puts their start and size into the directory. A second
// call does nothing, as FAT_ is null by then.
void TVirtualLayer_OLE::Finish() {
    if (!FAT_)
        return;
    if (FAT_->IsModified() && !Directory_.empty()) {
        TOLEStreamHandle& Mini = FAT_->MiniStreamHandle();
        TOLEDirEntry& Root = Directory_[0];
        // The root entry records where the mini stream starts and how long it is. Only the low 32
        // bits of the size are replaced.
        Root.StartingSector = Mini.FirstSector;
        Root.StreamSize = (Root.StreamSize & ~uint64_t(0xFFFFFFFF)) |
                          (static_cast<uint64_t>(Mini.Size) & 0xFFFFFFFF);
        // Whole sectors of entries; unused ones zeroed with missing links.
        const size_t PerSector = FAT_->SectorSize() / OLE_DIR_ENTRY_SIZE;
        // Rounds up to whole sectors: with four entries to a sector, five entries give (5 + 3) / 4
        // * 4 = 8.
        const size_t Count = (Directory_.size() + PerSector - 1) / PerSector * PerSector;
        std::string Bytes(Count * OLE_DIR_ENTRY_SIZE, '\0');
        for (size_t Index = 0; Index < Count; ++Index) {
            uint8_t* At = reinterpret_cast<uint8_t*>(Bytes.data()) + Index * OLE_DIR_ENTRY_SIZE;
            if (Index < Directory_.size() && Directory_[Index].ObjectType != OLE_TYPE_EMPTY)
                Directory_[Index].Store(At);
            else
                TOLEDirEntry::Unused().Store(At);
        }
        TOLEStreamHandle& Dir = FAT_->DirectoryHandle();
        FAT_->SeekStream(Dir, 0, 0);
        if (FAT_->WriteStream(Dir, Bytes.data(), static_cast<int64_t>(Bytes.size())) !=
            static_cast<int64_t>(Bytes.size()))
            throw EStreamError("Stream write error");
    }
    // FAT_ is emptied before the last step, so if that step throws, the destructor's call to
    // Finish does not try it again.
    std::unique_ptr<TFATIndirect> Engine = std::move(FAT_);
    Engine->Finish();
}

// --- Directory search ---

bool TVirtualLayer_OLE::IsUsed(uint32_t Index) const {
    return Index < Directory_.size() && Directory_[Index].ObjectType != OLE_TYPE_EMPTY;
}

// Visits the whole sibling tree instead of descending by name order, so an entry is found even
// where a file's tree is sorted differently. Returns OLE_NOSTREAM when no used entry has the name.
uint32_t TVirtualLayer_OLE::SearchSiblings(uint32_t Start, const std::u16string& Name) const {
    const std::u16string Wanted = AsciiUpper(Name);
    std::vector<bool> Visited(Directory_.size(), false);
    std::vector<uint32_t> Pending{Start};
    while (!Pending.empty()) {
        const uint32_t Index = Pending.back();
        Pending.pop_back();
        // Missing links fall out here as indexes past the end, and the visited marks end the
        // search when damaged links form a loop.
        if (Index >= Directory_.size() || Visited[Index])
            continue;
        Visited[Index] = true;
        const TOLEDirEntry& Entry = Directory_[Index];
        if (Entry.ObjectType != OLE_TYPE_EMPTY && AsciiUpper(Entry.NameText()) == Wanted)
            return Index;
        Pending.push_back(Entry.RightSiblingID);
        Pending.push_back(Entry.LeftSiblingID);
    }
    return OLE_NOSTREAM;
}

// Goes down one folder for each part of the path, starting at the root. A path without parts gives
// 0, the root itself.
uint32_t TVirtualLayer_OLE::FindEntry(const std::string& Path) const {
    if (Directory_.empty())
        return OLE_NOSTREAM;
    uint32_t Current = 0;
    for (const std::string& Part : SplitPath(Path)) {
        Current = SearchSiblings(Directory_[Current].ChildID, OleUtf8ToUtf16(Part));
        if (Current == OLE_NOSTREAM)
            return OLE_NOSTREAM;
    }
    return Current;
}

void TVirtualLayer_OLE::DoListFolder(const std::string& FolderPath, const std::string& Mask,
                                     TVirtualLayer_FolderList& List) {
    // With no entry besides the root there is nothing to list.
    if (Directory_.size() < 2)
        return;
    const uint32_t Folder = FindEntry(FolderPath);
    if (Folder == OLE_NOSTREAM)
        return;
    const TMaskFile Matcher(Mask);
    std::vector<bool> Visited(Directory_.size(), false);
    std::vector<uint32_t> Pending{Directory_[Folder].ChildID};
    while (!Pending.empty()) {
        const uint32_t Index = Pending.back();
        Pending.pop_back();
        if (Index >= Directory_.size() || Visited[Index])
            continue;
        Visited[Index] = true;
        const TOLEDirEntry& Entry = Directory_[Index];
        // The siblings are queued before the checks below, so an unused or unmatched entry still
        // leads to those behind it. Child links are not followed: only the folder's own level is
        // listed, in tree order and not sorted.
        Pending.push_back(Entry.RightSiblingID);
        Pending.push_back(Entry.LeftSiblingID);
        if (Entry.ObjectType == OLE_TYPE_EMPTY)
            continue;
        const std::string Name = OleUtf16ToUtf8(Entry.NameText());
        if (!Matcher.Matches(Name))
            continue;
        const bool IsFolder = Entry.ObjectType == OLE_TYPE_STORAGE;
        List.Add(std::make_unique<TVirtualLayer_Item>(
            Name, IsFolder ? 0 : static_cast<int64_t>(Entry.StreamSize & 0xFFFFFFFF), IsFolder));
    }
}

// --- Streams ---

uint32_t TVirtualLayer_OLE::CreateEntry(const std::string& Path) {
    // Set even though no data is written yet; otherwise Finish would leave out the directory, and
    // a new empty stream would be lost.
    FAT_->MarkModified();
    const uint32_t Existing = FindEntry(Path);
    // An existing entry is emptied and reused, keeping its place in the tree. Index 0 is excluded
    // so that the root is never overwritten.
    if (Existing != OLE_NOSTREAM && Existing != 0) {
        TOLEDirEntry& Entry = Directory_[Existing];
        const uint64_t Size = Entry.StreamSize & 0xFFFFFFFF;
        // The size tells which table holds the chain: streams below the cutoff live in the mini
        // stream. It must be read before the entry is reset, and start values from OLE_MAXREGSECT
        // up own no chain to free.
        if (Entry.StartingSector < OLE_MAXREGSECT)
            FAT_->FreeChain(Entry.StartingSector, /*Mini=*/Size < FAT_->MiniStreamCutoff());
        Entry.StartingSector = OLE_ENDOFCHAIN;
        Entry.StreamSize &= ~uint64_t(0xFFFFFFFF);
        return Existing;
    }
    std::string FolderPath, Name;
    SplitFolderAndName(Path, FolderPath, Name);
    if (Name.empty())
        return OLE_NOSTREAM;
    // The parent folder must exist already; missing folders are not created.
    const uint32_t Folder = FindEntry(FolderPath);
    if (Folder == OLE_NOSTREAM || Directory_[Folder].ObjectType == OLE_TYPE_STREAM)
        return OLE_NOSTREAM;

    // Takes the first unused entry after the root, or adds one at the end. The directory has to
    // grow before Link is taken below, since growing can move the entries Link points into.
    uint32_t Index = 1;
    while (Index < Directory_.size() && Directory_[Index].ObjectType != OLE_TYPE_EMPTY)
        ++Index;
    if (Index == Directory_.size())
        Directory_.emplace_back();
    TOLEDirEntry Entry;
    Entry.SetName(OleUtf8ToUtf16(Name));
    Entry.ObjectType = OLE_TYPE_STREAM;
    Entry.ColorFlag = 1;
    Entry.StartingSector = OLE_ENDOFCHAIN;
    Directory_[Index] = Entry;

    // Link points at the field to change, first the folder's child and then a left or right
    // sibling, until it reaches a free place. With "Book" as the only child, the longer "Workbook"
    // becomes its right sibling. The tree is not rebalanced.
    uint32_t* Link = &Directory_[Folder].ChildID;
    const std::u16string NewName = Directory_[Index].NameText();
    // The step limit ends the walk when damaged links form a loop.
    for (size_t Steps = 0; IsUsed(*Link) && Steps <= Directory_.size(); ++Steps) {
        TOLEDirEntry& Node = Directory_[*Link];
        Link =
            CompareNames(NewName, Node.NameText()) < 0 ? &Node.LeftSiblingID : &Node.RightSiblingID;
    }
    *Link = Index;
    return Index;
}

// Returns the slot number plus one, so that 0 can mean failure: the first stream opened gets slot
// 1 and handle 2. Slots of closed streams are used again.
int64_t TVirtualLayer_OLE::DoOpenFile(const std::string& Path, uint16_t Mode) {
    if (!FAT_)
        return 0;
    const uint32_t Index = Mode == OLE_MODE_CREATE ? CreateEntry(Path) : FindEntry(Path);
    if (Index == OLE_NOSTREAM)
        return 0;
    const TOLEDirEntry& Entry = Directory_[Index];
    TOLEStreamHandle Handle;
    FAT_->OpenHandle(Handle, Entry.StartingSector, Entry.StreamSize, Mode);
    size_t Slot = 1;
    while (Slot < Slots_.size() && Slots_[Slot].EntryIndex != OLE_NOSTREAM)
        ++Slot;
    if (Slot == Slots_.size())
        Slots_.emplace_back();
    Slots_[Slot].EntryIndex = Index;
    Slots_[Slot].Handle = std::move(Handle);
    return static_cast<int64_t>(Slot) + 1;
}

// Every handle passes through here; one that is out of range or already closed throws
// EStreamError.
TOLEStreamHandle& TVirtualLayer_OLE::HandleOf(int64_t Handle) {
    const int64_t Slot = Handle - 1;
    if (!FAT_ || Slot < 0 || Slot >= static_cast<int64_t>(Slots_.size()) ||
        Slots_[Slot].EntryIndex == OLE_NOSTREAM)
        throw EStreamError("Invalid stream handle " + std::to_string(Handle));
    // The directory's handle belongs to FAT_, and slot 0 only reserves its number.
    if (Slot == 0)
        return FAT_->DirectoryHandle();
    return Slots_[Slot].Handle;
}

bool TVirtualLayer_OLE::DoCloseFile(int64_t Handle) {
    TOLEStreamHandle& Open = HandleOf(Handle);
    // Handle 1 is the directory stream, which callers can't close.
    if (Handle == 1)
        return false;
    OpenSlot& Slot = Slots_[Handle - 1];
    FAT_->CloseHandle(Open);
    TOLEDirEntry& Entry = Directory_[Slot.EntryIndex];
    // The entry learns the stream's start and size only now, from the handle; Finish later writes
    // them to the file.
    Entry.StartingSector = Open.FirstSector;
    Entry.StreamSize = (Entry.StreamSize & ~uint64_t(0xFFFFFFFF)) |
                       (static_cast<uint64_t>(Open.Size) & 0xFFFFFFFF);
    // Marks the slot as free for DoOpenFile. This comes last because Open refers to the handle
    // inside the slot.
    Slot.EntryIndex = OLE_NOSTREAM;
    Slot.Handle = TOLEStreamHandle();
    return true;
}

int64_t TVirtualLayer_OLE::DoSeek(int64_t Handle, int64_t Offset, int Origin) {
    return FAT_->SeekStream(HandleOf(Handle), Offset, Origin);
}

int64_t TVirtualLayer_OLE::DoRead(int64_t Handle, void* Buffer, int64_t Count) {
    return FAT_->ReadStream(HandleOf(Handle), Buffer, Count);
}

int64_t TVirtualLayer_OLE::DoWrite(int64_t Handle, const void* Buffer, int64_t Count) {
    return FAT_->WriteStream(HandleOf(Handle), Buffer, Count);
}

int64_t TVirtualLayer_OLE::DoGetSize(int64_t Handle) {
    // Taken from the open handle, because the directory entry is not updated until the stream is
    // closed.
    return HandleOf(Handle).Size;
}
