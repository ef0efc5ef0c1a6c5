// The virtual file layer: the contents of one stream presented as "/"-separated folders and files
// opened by handle, with sub-layers mountable at paths.
#pragma once

#include "spreadsheet/cfb/VirtualFileTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ByteStream;
class TVirtualLayer_Stream;

/// Access modes of OpenFile.
constexpr uint16_t VL_MODE_READ = 0;
constexpr uint16_t VL_MODE_WRITE = 1;
constexpr uint16_t VL_MODE_READWRITE = 2;
constexpr uint16_t VL_MODE_CREATE = 0xFF00;

/// A file system over one stream. Every path operation first resolves the path against the
/// table of mounted layers; with none mounted the layer itself does the work. Operations a
/// layer does not support throw EKestrova "Not implemented or not possible to be done.".
class TVirtualLayer {
public:
    /// Keeps the stream (not owned) and sets its position to 0.
    explicit TVirtualLayer(ByteStream& Stream);
    /// Notifies and frees the mounted layers, last first.
    virtual ~TVirtualLayer();
    TVirtualLayer(const TVirtualLayer&) = delete;
    TVirtualLayer& operator=(const TVirtualLayer&) = delete;

    /// Must run once after creation, before any other operation; true in the base.
    virtual bool Initialize() { return true; }

    /// The open file, or nullptr when no layer can open the path in that mode.
    std::unique_ptr<TVirtualLayerHandle> OpenFile(const std::string& Path, uint16_t Mode);
    /// Closes the file and frees the handle.
    bool CloseFile(std::unique_ptr<TVirtualLayerHandle> Handle);
    int64_t FileRead(const TVirtualLayerHandle& Handle, void* Buffer, int64_t Count);
    int64_t FileWrite(const TVirtualLayerHandle& Handle, const void* Buffer, int64_t Count);
    /// Origin 0 from the start, 1 from the position, 2 from the end; returns the new position.
    int64_t FileSeek(const TVirtualLayerHandle& Handle, int64_t Offset, int Origin);
    int64_t FileSize(const TVirtualLayerHandle& Handle);
    /// The items of the folder whose names match Mask ("*" and "?" wildcards).
    std::unique_ptr<TVirtualLayer_FolderList> ListFolder(const std::string& FolderPath,
                                                         const std::string& Mask);
    /// Whether the folder of Path lists a file of exactly Path's name (case-sensitive).
    bool FileExists(const std::string& Path);
    /// Throws EStreamError "Unable to open <path>" when the path cannot be opened.
    std::unique_ptr<TVirtualLayer_Stream> CreateStream(const std::string& Path, uint16_t Mode);
    bool CopyFile(const std::string& SourcePath, const std::string& DestPath);
    bool MoveFile(const std::string& SourcePath, const std::string& DestPath);
    bool DeleteFile(const std::string& Path);

    /// Enters and leaves the lock of the top layer, which guards the mount table.
    void Lock();
    void Unlock();
    /// Mounts Layer (owned) at Path. Nothing in the system mounts a layer; resolution runs for
    /// every path all the same.
    void Mount(const std::string& Path, std::unique_ptr<TVirtualLayer> Layer);

    /// "a/b/../c" gives "/a/c/": leading and trailing "/", "./" and ".." resolved.
    static std::string NormalizePath(const std::string& Path);
    /// The non-empty parts between the "/".
    static std::vector<std::string> SplitPath(const std::string& Path);
    /// Cut after the last "/": "/Book" gives "/" and "Book"; no "/" gives the path and "".
    static void SplitFolderAndName(const std::string& Path, std::string& Folder, std::string& Name);

protected:
    virtual int64_t DoOpenFile(const std::string& Path, uint16_t Mode) = 0;
    virtual bool DoCloseFile(int64_t Handle) = 0;
    virtual void DoListFolder(const std::string& FolderPath, const std::string& Mask,
                              TVirtualLayer_FolderList& List) = 0;
    virtual int64_t DoSeek(int64_t Handle, int64_t Offset, int Origin) = 0;
    virtual int64_t DoRead(int64_t Handle, void* Buffer, int64_t Count) = 0;
    virtual int64_t DoWrite(int64_t Handle, const void* Buffer, int64_t Count) = 0;
    virtual int64_t DoGetSize(int64_t Handle) = 0;
    // Operations the system never calls; each throws in the base.
    virtual bool DoRenameFile(const std::string& SourcePath, const std::string& DestPath);
    virtual bool DoDeleteFile(const std::string& Path);
    virtual int64_t DoFreeSpace(const std::string& Path);
    virtual bool DoFlush();
    virtual bool DoMakeFolder(const std::string& Path);
    virtual bool DoRemoveFolder(const std::string& Path);
    /// Copy and move between two files of this layer (inner paths).
    virtual bool DoCopyFile(const std::string& SourcePath, const std::string& DestPath);
    virtual bool DoMoveFile(const std::string& SourcePath, const std::string& DestPath);
    /// Called before the layer is unmounted and freed.
    virtual void AboutToUnmount() {}

    [[noreturn]] static void NotImplemented();
    ByteStream& Stream() { return Stream_; }

private:
    struct MountPoint {
        std::string Path;
        std::unique_ptr<TVirtualLayer> Layer;
    };
    /// The mounted layer owning Path (this one when none) and the path inside it.
    TVirtualLayer* Resolve(const std::string& Path, std::string& InnerPath);
    TVirtualLayer& TopLayer();
    std::string FullPath() const;

    ByteStream& Stream_;
    std::vector<MountPoint> Mounts_;
    std::recursive_mutex Guard_;
    TVirtualLayer* Parent_ = nullptr;
    std::string MountPath_;
};
