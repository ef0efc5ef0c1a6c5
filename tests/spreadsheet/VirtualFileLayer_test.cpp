// Guards the virtual file layer: path normalisation and splitting, listing masks, item texts,
// streams over missing paths, and the resolution of paths through mounted layers.
#include "spreadsheet/cfb/VirtualFileLayer.h"

#include "spreadsheet/cfb/CompoundFileLayer.h"
#include "spreadsheet/cfb/VirtualFileStream.h"
#include "tests/spreadsheet/OleTestFiles.h"

#include <gtest/gtest.h>

TEST(TVirtualLayer, NormalizesAndSplitsPaths) {
    // A normalised path starts and ends with a slash, even when it names a file. "." is dropped
    // and ".." removes the folder before it, so "/a/b/c/../../d" loses c, then b, and ends as
    // "/a/d/". A ".." at the root has nothing to remove and is ignored.
    const std::pair<const char*, const char*> Normalized[] = {
        {"a/b/../c", "/a/c/"},       {"/", "/"},         {"", "/"},
        {"/Book", "/Book/"},         {"/./x", "/x/"},    {"../a", "/a/"},
        {"/a/b/c/../../d", "/a/d/"}, {"/a/b/", "/a/b/"},
    };
    for (const auto& [Path, Expected] : Normalized)
        EXPECT_EQ(TVirtualLayer::NormalizePath(Path), Expected) << Path;

    struct Split {
        const char* Path;
        const char* Folder;
        const char* Name;
    };
    // The split is at the last slash. A path without one, like "Book", counts wholly as the folder
    // and leaves the name empty.
    const Split Splits[] = {
        {"/Book", "/", "Book"}, {"Book", "Book", ""}, {"/a/b/", "/a/b/", ""}, {"/a/b", "/a/", "b"}};
    for (const Split& Item : Splits) {
        std::string Folder, Name;
        TVirtualLayer::SplitFolderAndName(Item.Path, Folder, Name);
        EXPECT_EQ(Folder, Item.Folder) << Item.Path;
        EXPECT_EQ(Name, Item.Name) << Item.Path;
    }
    // Doubled, leading and trailing slashes yield no empty parts.
    EXPECT_EQ(TVirtualLayer::SplitPath("//a///b/"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(TVirtualLayer::SplitPath("/").empty());
}

TEST(TVirtualLayer, MasksMatchWildcardsCaseSensitively) {
    struct Case {
        const char* Mask;
        const char* Name;
        bool Matches;
    };
    // A mask has to cover the whole name: "a*c" fails on "abxcd" because of the final d. '*' may
    // stand for nothing, as the first one does in "a*c*d" against "acxcd", while '?' needs exactly
    // one character.
    const Case Cases[] = {
        {"*", "anything", true},
        {"Work*", "Workbook", true},
        {"*book", "Workbook", true},
        {"W?rkbook", "Workbook", true},
        {"Workbook", "workbook", false},
        {"a*c", "abxc", true},
        {"a*c", "abxcd", false},
        {"a*c*d", "acxcd", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"Book", "Workbook", false},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(TMaskFile(Item.Mask).Matches(Item.Name), Item.Matches)
            << Item.Mask << " / " << Item.Name;
}

TEST(TVirtualLayer, ItemsDescribeTheirAttributesOnlyWhenTheyHaveThem) {
    TVirtualLayer_Item Plain("Workbook", 10, false);
    EXPECT_EQ(Plain.Description(), "");
    auto Attributes = std::make_unique<TVirtualLayer_ItemAttributes>();
    Attributes->ReadOnly = true;
    Attributes->SystemFile = true;
    Attributes->LastModification = "2024-05-17 13:45";
    // The item takes ownership of the attributes, and Attributes is null from here on.
    Plain.SetAttributes(std::move(Attributes));
    // Only attributes that are set appear, joined by commas without a space.
    EXPECT_EQ(Plain.Description(),
              "Regular attributes: Read Only,System file,Last modification: 2024-05-17 13:45");
}

TEST(TVirtualLayer, StreamOverAMissingPathRaisesBeforeReading) {
    MemoryStream Source(oletest::CompoundFile("payload"));
    TVirtualLayer_OLE Layer(Source);
    ASSERT_TRUE(Layer.Initialize());
    // A missing path is reported in two ways: CreateStream raises an error that names the path,
    // while OpenFile returns null and leaves the check to its caller.
    try {
        Layer.CreateStream("/Missing/Workbook", VL_MODE_READ);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& Error) {
        EXPECT_STREQ(Error.what(), "Unable to open /Missing/Workbook");
    }
    EXPECT_EQ(Layer.OpenFile("/Missing", VL_MODE_READ), nullptr);
}

TEST(TVirtualLayer, PathsResolveThroughMountedLayers) {
    MemoryStream TopFile(oletest::CompoundFile("top content"));
    MemoryStream InnerFile(oletest::CompoundFile("inner content"));
    TVirtualLayer_OLE Top(TopFile);
    ASSERT_TRUE(Top.Initialize());
    auto Owned = std::make_unique<TVirtualLayer_OLE>(InnerFile);
    ASSERT_TRUE(Owned->Initialize());
    // The reference is taken before the move below, which hands the layer to Top and leaves Owned
    // null.
    TVirtualLayer_OLE& Inner = *Owned;
    Top.Mount("/sub", std::move(Owned));

    EXPECT_TRUE(Top.FileExists("/Workbook"));
    // The mount point is taken off the path and the rest, "/Workbook", is looked up in the inner
    // layer.
    EXPECT_TRUE(Top.FileExists("/sub/Workbook"));
    {
        // The block closes this stream before the layers are listed and written to.
        TVirtualLayer_Stream Stream(Top, "/sub/Workbook", VL_MODE_READ);
        std::string Bytes(64, '\0');
        // Read returns how many bytes it delivered, 13 here although 64 were asked for, and the
        // buffer is cut to that length before comparing.
        Bytes.resize(static_cast<size_t>(Stream.Read(Bytes.data(), 64)));
        EXPECT_EQ(Bytes, "inner content");
    }
    auto Names = [](const TVirtualLayer_FolderList& List) {
        std::string Text;
        for (const auto& Item : List.Items)
            Text += Item->Name + (Item->IsFolder ? "/ " : " ");
        return Text;
    };
    // A mounted layer is listed as a folder after the files of its parent. Its own root starts
    // with "../", whether it is reached through Top or asked directly.
    EXPECT_EQ(Names(*Top.ListFolder("/", "*")), "Workbook sub/ ");
    EXPECT_EQ(Names(*Top.ListFolder("/sub/", "*")), "../ Workbook ");
    EXPECT_EQ(Names(*Inner.ListFolder("/", "*")), "../ Workbook ");

    // Copies run only between files of mounted layers.
    EXPECT_FALSE(Top.CopyFile("/Workbook", "/sub/Copy"));
    EXPECT_TRUE(Top.CopyFile("/sub/Workbook", "/sub/Copy"));
    // The copy was written through Top but is read through Inner, which shows that it landed in
    // the mounted layer's own file.
    TVirtualLayer_Stream Copy(Inner, "/Copy", VL_MODE_READ);
    std::string Bytes(64, '\0');
    Bytes.resize(static_cast<size_t>(Copy.Read(Bytes.data(), 64)));
    EXPECT_EQ(Bytes, "inner content");
}
