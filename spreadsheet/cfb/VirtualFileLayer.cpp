// The virtual file layer: the contents of one stream presented as "/"-separated folders and files
// opened by handle, with sub-layers mountable at paths.
#include "spreadsheet/cfb/VirtualFileLayer.h"

#include "spreadsheet/cfb/CompoundFileSectors.h"
#include "spreadsheet/cfb/VirtualFileStream.h"

#include "platform/base/ByteStream.h"

#include <algorithm>

// Routes path-based file operations through a tree of layers, each of which may have further
// layers mounted at paths inside it. A call first resolves its path to the owning layer and the
// path as that layer sees it, then hands the work to that layer's Do... operations. Opened handles
// remember their owner, so reads, writes and seeks go straight there without another lookup.
// Layers know their parent, and walks over the mount lists share one lock held by the topmost
// layer. Constructing a layer rewinds its stream to position 0.
TVirtualLayer::TVirtualLayer(ByteStream& Stream) : Stream_(Stream) {
    Stream_.SetPosition(0);
}

// Works in two passes, last mounted first: every mounted layer is told while all the others still
// exist, and only then are they destroyed. Popping one at a time fixes the destruction order.
TVirtualLayer::~TVirtualLayer() {
    for (auto Mount = Mounts_.rbegin(); Mount != Mounts_.rend(); ++Mount)
        Mount->Layer->AboutToUnmount();
    while (!Mounts_.empty())
        Mounts_.pop_back();
}

void TVirtualLayer::NotImplemented() {
    throw EKestrova("Not implemented or not possible to be done.");
}

// --- Paths ---

std::vector<std::string> TVirtualLayer::SplitPath(const std::string& Path) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    while (Start <= Path.size()) {
        const size_t End = std::min(Path.find('/', Start), Path.size());
        if (End > Start)
            Parts.push_back(Path.substr(Start, End - Start));
        Start = End + 1;
    }
    return Parts;
}

// The result starts and ends with "/", which lets mount paths and folders be compared as plain
// strings.
std::string TVirtualLayer::NormalizePath(const std::string& Path) {
    std::string Result = Path;
    if (Result.empty() || Result.back() != '/')
        Result += '/';
    if (Result.front() != '/')
        Result.insert(Result.begin(), '/');
    if (const size_t Dot = Result.find("/./"); Dot != std::string::npos)
        Result.replace(Dot, 3, "/");
    // The slash appended above lets this search find a ".." at the very end of the path too.
    if (Result.find("../") == std::string::npos)
        return Result;
    std::vector<std::string> Parts = SplitPath(Result);
    std::vector<std::string> Kept;
    int Pending = 0;
    // From the last part to the first: each ".." swallows the part before it.
    for (auto Part = Parts.rbegin(); Part != Parts.rend(); ++Part) {
        if (*Part == "..") {
            ++Pending;
            continue;
        }
        if (Pending > 0) {
            --Pending;
            continue;
        }
        Kept.push_back(*Part);
    }
    std::string Rebuilt = "/";
    // Kept was filled from the last part to the first, so walking it backwards restores the path
    // order.
    for (auto Part = Kept.rbegin(); Part != Kept.rend(); ++Part)
        Rebuilt += *Part + "/";
    return Rebuilt;
}

// The folder keeps its trailing slash: "/a/b" splits into "/a/" and "b". Without any slash the
// whole text counts as the folder and the name is empty.
void TVirtualLayer::SplitFolderAndName(const std::string& Path, std::string& Folder,
                                       std::string& Name) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) {
        Folder = Path;
        Name.clear();
        return;
    }
    Folder = Path.substr(0, Slash + 1);
    Name = Path.substr(Slash + 1);
}

// --- Mount points ---

TVirtualLayer& TVirtualLayer::TopLayer() {
    TVirtualLayer* Layer = this;
    while (Layer->Parent_)
        Layer = Layer->Parent_;
    return *Layer;
}

// Lock and Unlock each look up the top layer anew, so this layer's chain of parents must stay the
// same between the two calls.
void TVirtualLayer::Lock() {
    TopLayer().Guard_.lock();
}
void TVirtualLayer::Unlock() {
    TopLayer().Guard_.unlock();
}

void TVirtualLayer::Mount(const std::string& Path, std::unique_ptr<TVirtualLayer> Layer) {
    Lock();
    Layer->Parent_ = this;
    Layer->MountPath_ = NormalizePath(Path);
    // Braced initializers are evaluated left to right, so the path is copied before the pointer to
    // the layer is moved from.
    Mounts_.push_back({Layer->MountPath_, std::move(Layer)});
    Unlock();
}

std::string TVirtualLayer::FullPath() const {
    if (!Parent_)
        return "/";
    // Mount paths begin with "/" and the parent's path ends with one, hence the cut: a layer at
    // "/b/" inside one at "/a/" yields "/a/b/".
    return Parent_->FullPath() + MountPath_.substr(1);
}

// Without a matching mount the caller's path comes back exactly as given, not normalized.
// Otherwise the path is normalized first: with a mount at "/a/", "/a/x/../c" resolves to that
// layer and "/c", and "/a" to that layer and "/".
TVirtualLayer* TVirtualLayer::Resolve(const std::string& Path, std::string& InnerPath) {
    InnerPath = Path;
    if (Mounts_.empty())
        return this;
    const std::vector<std::string> Parts = SplitPath(NormalizePath(Path));
    TVirtualLayer* Found = nullptr;
    size_t Used = 0;
    Lock();
    std::string Prefix = "/";
    // Prefixes grow part by part and the first match ends the search, so a mount at "/a/" takes
    // precedence over one at "/a/b/" in the same list. The shortest prefix already has one part,
    // so a mount at "/" is never matched here.
    for (size_t Part = 0; Part < Parts.size() && !Found; ++Part) {
        Prefix += Parts[Part] + "/";
        for (const MountPoint& Mount : Mounts_) {
            if (Mount.Path == Prefix) {
                Found = Mount.Layer.get();
                Used = Part + 1;
                break;
            }
        }
    }
    // Released before the recursion below, where the found layer may take the same lock of the top
    // layer.
    Unlock();
    if (!Found)
        return this;
    InnerPath.clear();
    for (size_t Part = Used; Part < Parts.size(); ++Part)
        InnerPath += "/" + Parts[Part];
    if (InnerPath.empty())
        InnerPath = "/";
    std::string Deeper;
    TVirtualLayer* Owner = Found->Resolve(InnerPath, Deeper);
    InnerPath = Deeper;
    return Owner;
}

// --- Files ---

std::unique_ptr<TVirtualLayerHandle> TVirtualLayer::OpenFile(const std::string& Path,
                                                             uint16_t Mode) {
    std::string Inner;
    TVirtualLayer* Owner = Resolve(Path, Inner);
    const int64_t Number = Owner->DoOpenFile(Inner, Mode);
    // Zero is the owner's sign that the file was not opened; callers get a null handle for it.
    if (Number == 0)
        return nullptr;
    auto Handle = std::make_unique<TVirtualLayerHandle>();
    // The number has a meaning only to the layer that issued it, so both travel together. The
    // handle does not keep that layer alive.
    Handle->Layer = Owner;
    Handle->Handle = Number;
    return Handle;
}

// Takes over the handle object, which is gone afterwards even when the owner reports failure.
bool TVirtualLayer::CloseFile(std::unique_ptr<TVirtualLayerHandle> Handle) {
    if (!Handle)
        return false;
    return Handle->Layer->DoCloseFile(Handle->Handle);
}

int64_t TVirtualLayer::FileRead(const TVirtualLayerHandle& Handle, void* Buffer, int64_t Count) {
    return Handle.Layer->DoRead(Handle.Handle, Buffer, Count);
}

int64_t TVirtualLayer::FileWrite(const TVirtualLayerHandle& Handle, const void* Buffer,
                                 int64_t Count) {
    return Handle.Layer->DoWrite(Handle.Handle, Buffer, Count);
}

int64_t TVirtualLayer::FileSeek(const TVirtualLayerHandle& Handle, int64_t Offset, int Origin) {
    return Handle.Layer->DoSeek(Handle.Handle, Offset, Origin);
}

int64_t TVirtualLayer::FileSize(const TVirtualLayerHandle& Handle) {
    return Handle.Layer->DoGetSize(Handle.Handle);
}

std::unique_ptr<TVirtualLayer_FolderList> TVirtualLayer::ListFolder(const std::string& FolderPath,
                                                                    const std::string& Mask) {
    std::string Inner;
    TVirtualLayer* Owner = Resolve(FolderPath, Inner);
    const std::string Folder = NormalizePath(Inner);
    auto List = std::make_unique<TVirtualLayer_FolderList>(Folder);
    // Mask reaches only the owner's own entries; mounted folders and ".." are added below whatever
    // it says.
    Owner->DoListFolder(Folder, Mask, *List);
    Owner->Lock();
    for (const MountPoint& Mount : Owner->Mounts_) {
        const std::vector<std::string> Parts = SplitPath(Mount.Path);
        if (Parts.empty())
            continue;
        std::string Parent = "/";
        for (size_t Part = 0; Part + 1 < Parts.size(); ++Part)
            Parent += Parts[Part] + "/";
        // Only mounts directly inside the folder appear: one at "/a/b/" shows up as "b" when "/a/"
        // is listed, and not when "/" is.
        if (Parent == Folder)
            List->Add(std::make_unique<TVirtualLayer_Item>(Parts.back(), 0, /*IsFolder=*/true));
    }
    Owner->Unlock();
    // Every folder listing of a mounted layer gets a ".." in front, unless the layer supplied one
    // itself.
    if (Owner->Parent_) {
        const bool HasUp = std::any_of(List->Items.begin(), List->Items.end(),
                                       [](const auto& Item) { return Item->Name == ".."; });
        if (!HasUp)
            List->Insert(0, std::make_unique<TVirtualLayer_Item>("..", 0, /*IsFolder=*/true));
    }
    return List;
}

bool TVirtualLayer::FileExists(const std::string& Path) {
    std::string Folder, Name;
    SplitFolderAndName(Path, Folder, Name);
    const std::unique_ptr<TVirtualLayer_FolderList> List = ListFolder(Folder, Name);
    // The names are compared again because the listing can hold entries that the mask did not
    // select. Folders count as well as files.
    return std::any_of(List->Items.begin(), List->Items.end(),
                       [&](const auto& Item) { return Item->Name == Name; });
}

std::unique_ptr<TVirtualLayer_Stream> TVirtualLayer::CreateStream(const std::string& Path,
                                                                  uint16_t Mode) {
    return std::make_unique<TVirtualLayer_Stream>(*this, Path, Mode);
}

// Both paths are relative to this layer. They are turned into full paths and opened from the top
// layer: in a layer at "/a/", "/x" and "x" both become "/a/x".
bool TVirtualLayer::DoCopyFile(const std::string& SourcePath, const std::string& DestPath) {
    TVirtualLayer& Top = TopLayer();
    const std::string Base = FullPath();
    auto Join = [&](const std::string& Path) {
        return Base + (Path.empty() || Path[0] != '/' ? Path : Path.substr(1));
    };
    std::unique_ptr<TVirtualLayerHandle> Source = Top.OpenFile(Join(SourcePath), VL_MODE_READ);
    if (!Source)
        return false;
    std::unique_ptr<TVirtualLayerHandle> Dest = Top.OpenFile(Join(DestPath), VL_MODE_CREATE);
    if (!Dest) {
        Top.CloseFile(std::move(Source));
        return false;
    }
    bool Ok = true;
    char Piece[1024];
    for (;;) {
        const int64_t Got = Top.FileRead(*Source, Piece, sizeof(Piece));
        if (Got <= 0)
            break;
        if (Top.FileWrite(*Dest, Piece, Got) != Got) {
            Ok = false;
            break;
        }
        // A piece that is not full is taken as the end, which saves one more read: 1500 bytes
        // arrive as 1024 and 476. A file of exactly 2048 bytes needs a third read that returns
        // nothing.
        if (Got < static_cast<int64_t>(sizeof(Piece)))
            break;
    }
    Top.CloseFile(std::move(Source));
    Top.CloseFile(std::move(Dest));
    return Ok;
}

bool TVirtualLayer::DoMoveFile(const std::string& SourcePath, const std::string& DestPath) {
    if (DoCopyFile(SourcePath, DestPath))
        return DoDeleteFile(SourcePath);
    DoDeleteFile(DestPath);
    return false;
}

bool TVirtualLayer::CopyFile(const std::string& SourcePath, const std::string& DestPath) {
    std::string SourceInner, DestInner;
    TVirtualLayer* SourceOwner = Resolve(SourcePath, SourceInner);
    TVirtualLayer* DestOwner = Resolve(DestPath, DestInner);
    // Only files of mounted layers take part; the top layer's own files are refused.
    if (SourceOwner == this || DestOwner == this)
        return false;
    // Within one layer the copy is left to that layer; only copies between different layers use
    // the handle loop below.
    if (SourceOwner == DestOwner)
        return SourceOwner->DoCopyFile(SourceInner, DestInner);
    std::unique_ptr<TVirtualLayerHandle> Source = OpenFile(SourcePath, VL_MODE_READ);
    if (!Source)
        return false;
    std::unique_ptr<TVirtualLayerHandle> Dest = OpenFile(DestPath, VL_MODE_CREATE);
    if (!Dest) {
        CloseFile(std::move(Source));
        return false;
    }
    bool Ok = true;
    char Piece[1024];
    for (;;) {
        const int64_t Got = FileRead(*Source, Piece, sizeof(Piece));
        if (Got <= 0)
            break;
        // A write that takes fewer bytes than were read counts as a failed copy.
        if (FileWrite(*Dest, Piece, Got) != Got) {
            Ok = false;
            break;
        }
    }
    CloseFile(std::move(Source));
    CloseFile(std::move(Dest));
    return Ok;
}

bool TVirtualLayer::MoveFile(const std::string& SourcePath, const std::string& DestPath) {
    std::string SourceInner, DestInner;
    TVirtualLayer* SourceOwner = Resolve(SourcePath, SourceInner);
    TVirtualLayer* DestOwner = Resolve(DestPath, DestInner);
    // Only files of mounted layers take part; the top layer's own files are refused.
    if (SourceOwner == this || DestOwner == this)
        return false;
    if (SourceOwner == DestOwner)
        return SourceOwner->DoMoveFile(SourceInner, DestInner);
    if (!CopyFile(SourcePath, DestPath))
        return false;
    // Reached only after a complete copy, so a failed one leaves the source in place. The owner is
    // called directly with the path already resolved for it.
    return SourceOwner->DoDeleteFile(SourceInner);
}

bool TVirtualLayer::DeleteFile(const std::string& Path) {
    std::string Inner;
    return Resolve(Path, Inner)->DoDeleteFile(Inner);
}

// NotImplemented always throws, so these default bodies need no return value; a layer that keeps
// one answers the operation with EKestrova rather than false.
bool TVirtualLayer::DoRenameFile(const std::string&, const std::string&) {
    NotImplemented();
}
bool TVirtualLayer::DoDeleteFile(const std::string&) {
    NotImplemented();
}
int64_t TVirtualLayer::DoFreeSpace(const std::string&) {
    NotImplemented();
}
bool TVirtualLayer::DoFlush() {
    NotImplemented();
}
bool TVirtualLayer::DoMakeFolder(const std::string&) {
    NotImplemented();
}
bool TVirtualLayer::DoRemoveFolder(const std::string&) {
    NotImplemented();
}
