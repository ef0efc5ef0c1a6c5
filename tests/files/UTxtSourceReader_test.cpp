// Guards the registered text source: the text parse options configure it through the core's
// settings interface, and it reads what they describe.
#include "files/text/UTxtSourceReader.h"

#include "files/base/UFileLineCountCache.h"
#include "tests/common/TestSupport.h"

#include "core/records/UDataReader.h"
#include "core/options/source/UTxtParseOptions.h"

#include <gtest/gtest.h>

namespace {

// Makes a text reader through the registered maker, applies parse options to it through the
// settings interface, and reads a small file back. Made.Settings and Made.Reader are two views of
// one object, so what the options set through the first must show in what the second reads.
TEST(TxtSourceReader, ParseOptionsConfigureTheRegisteredReader) {
    testsupport::TempDir Dir;
    const std::string File = Dir.File("data.txt");
    testsupport::WriteFile(File, "skip me\nid;name\n1;\"a;b\"\n");
    TFileLineCountCache::Clear();
    // The maker is shared state: the previous one is put back right after the reader is made,
    // before an assertion can leave the test early.
    TTxtReaderMaker Previous = SetTxtReaderMaker({});
    RegisterTxtReaderMaker();
    TMadeSourceReader<TTxtReaderSettings> Made = NewTxtSourceReader();
    SetTxtReaderMaker(std::move(Previous));
    ASSERT_TRUE(Made.Reader);
    auto* Source = dynamic_cast<TTxtSourceReader*>(Made.Reader.get());
    ASSERT_NE(Source, nullptr);
    EXPECT_EQ(Made.Settings, static_cast<TTxtReaderSettings*>(Source));

    TTxtParseOptions Options;
    Options.SourceFile = File;
    Options.EncodingName = "Auto Detect";
    Options.StartRow = 2;
    Options.Delimiter = ';';
    Options.QuotedBy = '"';
    Options.Header = true;
    Options.ApplyTo(*Made.Settings);
    Made.Settings->SetFileNameAsColumn(true);

    TDataReader& Reader = *Made.Reader;
    Reader.Open();
    // StartRow 2 skips "skip me", the next line names two columns, and the file name is added as
    // the third.
    ASSERT_EQ(Reader.GetColumnCount(), 3);
    EXPECT_EQ(Reader.GetColumnName(1), "name");
    EXPECT_EQ(Reader.GetColumnName(2), "FileName");
    EXPECT_EQ(Reader.GetRecordCount(), 1);
    Reader.GotoIndex(0);
    ASSERT_TRUE(Reader.HasNext());
    Reader.Next();
    EXPECT_EQ(Reader.GetValue(1), "a;b");
    EXPECT_EQ(Reader.GetValue(2), "data.txt");
    Reader.Close();
}

} // namespace
