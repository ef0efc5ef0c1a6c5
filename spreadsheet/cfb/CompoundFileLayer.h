// The compound-file layer: the directory of an OLE2 compound file presented as folders and
// streams through the virtual file layer.
#pragma once

#include "spreadsheet/cfb/VirtualFileLayer.h"
#include "spreadsheet/cfb/CompoundFileSectors.h"

#include <memory>
#include <string>
#include <vector>

/// A compound file (version 3 or 4) in a stream. Reading never writes to the stream; a file
/// that was created or changed is finished (directory, FAT, header) by Finish or on freeing.
/// Directory links outside the directory count as missing, and sibling trees are walked with a
/// visited set, so a damaged directory cannot loop.
class TVirtualLayer_OLE : public TVirtualLayer {
public:
    explicit TVirtualLayer_OLE(ByteStream& Stream);
    /// Finishes a modified file; errors there are lost, so writers call Finish first.
    ~TVirtualLayer_OLE() override;

    /// Opens the compound file and reads its directory; false when the stream is not a compound
    /// file (too short, wrong signature) or its root entry is empty. Throws EKestrova "OLE file
    /// version %d not supported." and "Damaged stream" for files that cannot be read.
    bool Initialize() override;
    /// Turns the stream into a new, empty compound file (version 3, 512-byte sectors) and
    /// initialises the layer on it.
    void Format();
    /// Writes the directory and finishes a modified file; does nothing for an unmodified one.
    void Finish();

    /// The directory as read (index = entry id; 0 is the root).
    const std::vector<TOLEDirEntry>& Directory() const { return Directory_; }

protected:
    int64_t DoOpenFile(const std::string& Path, uint16_t Mode) override;
    bool DoCloseFile(int64_t Handle) override;
    void DoListFolder(const std::string& FolderPath, const std::string& Mask,
                      TVirtualLayer_FolderList& List) override;
    int64_t DoSeek(int64_t Handle, int64_t Offset, int Origin) override;
    int64_t DoRead(int64_t Handle, void* Buffer, int64_t Count) override;
    int64_t DoWrite(int64_t Handle, const void* Buffer, int64_t Count) override;
    int64_t DoGetSize(int64_t Handle) override;
    int64_t DoFreeSpace(const std::string& Path) override { return 0; }
    bool DoFlush() override { return true; }

private:
    struct OpenSlot {
        /// OLE_NOSTREAM when the slot is free.
        uint32_t EntryIndex = OLE_NOSTREAM;
        TOLEStreamHandle Handle;
    };

    bool IsUsed(uint32_t Index) const;
    /// The entry of the path (0 for a path without parts), or OLE_NOSTREAM.
    uint32_t FindEntry(const std::string& Path) const;
    /// Searches the sibling tree under Start for Name (ASCII letters compared case-blind).
    uint32_t SearchSiblings(uint32_t Start, const std::u16string& Name) const;
    uint32_t CreateEntry(const std::string& Path);
    TOLEStreamHandle& HandleOf(int64_t Handle);

    std::unique_ptr<TFATIndirect> FAT_;
    std::vector<TOLEDirEntry> Directory_;
    /// Slot 0 stands for the directory handle; handle numbers are slot index + 1.
    std::vector<OpenSlot> Slots_;
};

/// UTF-16 of a UTF-8 text (bad bytes become U+FFFD).
std::u16string OleUtf8ToUtf16(const std::string& Text);
/// UTF-8 of a UTF-16 text (unpaired surrogates become U+FFFD).
std::string OleUtf16ToUtf8(const std::u16string& Text);
