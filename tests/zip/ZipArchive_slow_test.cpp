// Guards the zip layer on large inputs and heavy peers: an archive of more entries than the
// classic records can count, and a workbook saved by LibreOffice.
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"
#include "tests/common/LibreOfficeProfile.h"
#include "tests/zip/ZipPeers.h"

#include <gtest/gtest.h>

using namespace testsupport;

// Takes the zip classes through two exchanges with outside programs. In the first, ZipWriter
// builds an archive in memory, which ZipReader and then python's zipfile open. In the second,
// soffice turns a small CSV file into a workbook, python unpacks it into part files, and ZipReader
// must give the same names and bytes. Each test keeps its files in a TempDir of its own.
TEST(ZipArchive, MoreEntriesThanClassicRecordsCountUseZip64EndRecords) {
    // The classic end record counts entries in 16 bits and so stops at 65535; 70000 would wrap
    // round to 4464.
    constexpr int Count = 70000;
    ZipWriterOptions Options;
    Options.CompressionLevel = 1;
    ZipWriter Writer(Options);
    for (int Index = 0; Index < Count; ++Index)
        Writer.AddEntry("e/" + std::to_string(Index), std::to_string(Index * 3));
    const std::string Archive = Writer.Finish();

    ZipReader Reader;
    Reader.Open(Archive);
    ASSERT_EQ(Reader.Entries().size(), static_cast<size_t>(Count));
    std::string Bytes;
    // The last name added, well past the wrapped count, so a directory read only that far would
    // miss it.
    ASSERT_TRUE(Reader.Extract("e/69999", Bytes));
    EXPECT_EQ(Bytes, std::to_string(69999 * 3));

    TempDir Dir;
    WriteFile(Dir.File("many.zip"), Archive);
    int Code = -1;
    const std::string Output = zippeers::RunPython(
        Dir,
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "print(len(z.infolist()), z.read('e/12345').decode())\n",
        Dir.File("many.zip"), &Code);
    ASSERT_EQ(Code, 0) << Output;
    EXPECT_EQ(Output, "70000 37035\n");
}

TEST(ZipArchive, ReadsAWorkbookSavedByLibreOfficeLikePython) {
    if (!HaveProgram("soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir Dir;
    WriteFile(Dir.File("book.csv"), "id,name\n1,alpha\n2,beta\n3,\xC3\xA9t\xC3\xA9\n");
    int Code = -1;
    // soffice writes the converted file into the current directory, hence the change into Dir
    // first.
    const std::string Convert = "cd " + Dir.Path().string() + " && soffice " +
                                testsupport::LibreOfficeProfileArgument(Dir.File("profile")) +
                                " --headless --convert-to xlsx book.csv >/dev/null 2>&1";
    RunCommand(Convert, &Code);
    ASSERT_EQ(Code, 0);
    const char* Script = R"(
import os, sys, zipfile
path = os.path.join(sys.argv[1], "book.xlsx")
z = zipfile.ZipFile(path)
for info in z.infolist():
    print(info.filename)
    open(os.path.join(sys.argv[1], "part-" + info.filename.replace("/", "_")), "wb").write(z.read(info))
)";
    // Python prints one name a line in directory order, the form in which Listed is built below,
    // so the final comparison covers order as well as names.
    const std::string Names = zippeers::RunPython(Dir, Script, Dir.Path().string(), &Code);
    ASSERT_EQ(Code, 0) << Names;
    const std::string Archive = ReadFile(Dir.File("book.xlsx"));
    ZipReader Reader("book.xlsx");
    Reader.Open(Archive);
    std::string Listed;
    for (const ZipEntryInfo& Entry : Reader.Entries()) {
        Listed += Entry.Name + "\n";
        std::string Bytes;
        ASSERT_TRUE(Reader.Extract(Entry.Name, Bytes));
        std::string FileName = Entry.Name;
        // The same change of slashes to underscores as in the script, or the part file would not
        // be found.
        std::replace(FileName.begin(), FileName.end(), '/', '_');
        EXPECT_EQ(Bytes, ReadFile(Dir.File("part-" + FileName))) << Entry.Name;
    }
    EXPECT_EQ(Listed, Names);
    EXPECT_TRUE(Reader.HasEntry("xl/workbook.xml"));
}
