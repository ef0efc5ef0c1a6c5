// Folder listings of the virtual file layer: listed items and the list that owns them, and the
// handle of a file opened through a layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVirtualLayer;

/// Optional file attributes of a listed item.
struct TVirtualLayer_ItemAttributes {
    bool ReadOnly = false;
    bool Hidden = false;
    bool SystemFile = false;
    /// Modification time as text; empty when unknown.
    std::string LastModification;
};

/// One file or folder of a listing.
class TVirtualLayer_Item {
public:
    TVirtualLayer_Item(std::string Name, int64_t Size, bool IsFolder)
        : Name(std::move(Name)), Size(Size), IsFolder(IsFolder) {}
    virtual ~TVirtualLayer_Item() = default;

    /// "Regular attributes: ..." with the flags and the modification time; empty without
    /// attributes.
    virtual std::string Description() const;
    virtual const TVirtualLayer_ItemAttributes* Attributes() const { return Attributes_.get(); }
    void SetAttributes(std::unique_ptr<TVirtualLayer_ItemAttributes> Attributes) {
        Attributes_ = std::move(Attributes);
    }

    /// UTF-8.
    std::string Name;
    int64_t Size = 0;
    bool IsFolder = false;

private:
    std::unique_ptr<TVirtualLayer_ItemAttributes> Attributes_;
};

/// The items of one folder; owns them.
class TVirtualLayer_FolderList {
public:
    explicit TVirtualLayer_FolderList(std::string FolderPath = {})
        : FolderPath(std::move(FolderPath)) {}
    virtual ~TVirtualLayer_FolderList() = default;

    /// Reserved for layers that keep more per listing; 0 here.
    virtual int Extra() const { return 0; }

    size_t Count() const { return Items.size(); }
    const TVirtualLayer_Item& operator[](size_t Index) const { return *Items[Index]; }
    void Add(std::unique_ptr<TVirtualLayer_Item> Item) { Items.push_back(std::move(Item)); }
    void Insert(size_t Index, std::unique_ptr<TVirtualLayer_Item> Item) {
        Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(Index), std::move(Item));
    }

    std::string FolderPath;
    std::vector<std::unique_ptr<TVirtualLayer_Item>> Items;
};

/// A file opened through a layer: the layer that opened it and that layer's handle number.
struct TVirtualLayerHandle {
    TVirtualLayer* Layer = nullptr;
    int64_t Handle = 0;
};
