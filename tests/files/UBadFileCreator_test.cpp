// Guards the bad-row file: exactly the rejected rows land in "<source>_bad.csv" in the product
// folder (UTF-8 with mark, quoted, CR LF, header when the source has one), a second run keeps the
// first as
// ".bak", a clean run leaves an earlier run's file as it was (its rows may be another task's), both
// when the file is driven directly and through the engine's record loop.
#include "files/text/UBadFileCreator.h"

#include "files/base/UFileLineCountCache.h"
#include "files/base/UFlatFileWriter.h"
#include "files/text/UTxtReader.h"
#include "tests/common/TestSupport.h"

#include "core/session/UConvertItem.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/records/UDataWriter.h"
#include "core/records/UFilterDataReader.h"
#include "core/options/dest/UDestOptions.h"
#include "core/engine/UGridDataConverter.h"
#include "core/options/source/USourceOptions.h"
#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string Mark = "\xEF\xBB\xBF";

/// A text source seen as a source that gives no bytes back (a table, a sheet): the bad-row file
/// writes its values in its own layout.
class TValuesOnlySource : public TFilterDataReader {
public:
    explicit TValuesOnlySource(std::unique_ptr<TTxtReader> Inner)
        : TFilterDataReader(Inner.get()), FInner(std::move(Inner)) {}
    bool KeepsRecordBytes() override { return false; }
    TTxtReader& Inner() { return *FInner; }

private:
    std::unique_ptr<TTxtReader> FInner;
};

class BadFileCreatorTest : public ::testing::Test {
protected:
    void SetUp() override { TFileLineCountCache::Clear(); }

    /// The bad-row file of a source name in the product folder.
    std::string BadFile(const std::string& Name) const {
        return ProductDataFolder("Kestrova") + Name;
    }

    /// A text reader over Text, opened, with or without a header.
    std::unique_ptr<TTxtReader> OpenTextSource(const std::string& Name, const std::string& Text,
                                               bool Header) {
        const std::string File = Source.File(Name);
        WriteFile(File, Text);
        auto Reader = std::make_unique<TTxtReader>();
        Reader->SetFileName(File);
        Reader->SetDelimiter(',').SetQuoteChar('"').SetMultiLine(true);
        Reader->SetHasHeader(Header);
        Reader->Open();
        Reader->GotoIndex(0);
        return Reader;
    }

    /// The same source giving only its values.
    std::unique_ptr<TValuesOnlySource> OpenSource(const std::string& Name, const std::string& Text,
                                                  bool Header) {
        return std::make_unique<TValuesOnlySource>(OpenTextSource(Name, Text, Header));
    }

    /// Reads the source and rejects the records whose number is in Rejected (1-based).
    void RunDirectly(TDataReader& Reader, const std::vector<int>& Rejected) {
        TBadFileCreator Creator;
        Creator.Init(Reader);
        Creator.Reset();
        for (int Record = 1; Reader.HasNext(); ++Record) {
            Reader.Next();
            if (std::find(Rejected.begin(), Rejected.end(), Record) != Rejected.end())
                Creator.WriteRow();
        }
        Creator.Finish();
    }

    testsupport::ScopedUserHome Home;
    testsupport::TempDir Source;
};

TEST_F(BadFileCreatorTest, RejectedRowsGoToTheProductFolder) {
    auto Reader = OpenSource(
        "orders.txt",
        "id,name,note\r\n1,a,ok\r\n2,\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n3,null,x\r\n4,b,y\r\n",
        /*Header=*/true);
    RunDirectly(*Reader, {2, 3});
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv")), Mark +
                                                       "\"id\",\"name\",\"note\"\r\n"
                                                       "\"2\",\"say \"\"hi\"\"\",\"two lines\"\r\n"
                                                       "\"3\",\"\",\"x\"\r\n");
    EXPECT_FALSE(FileExists(Source.File("orders_bad.csv")));
}

TEST_F(BadFileCreatorTest, NoHeaderLineWithoutAHeaderAndFileNameColumnIncluded) {
    auto Reader = OpenSource("plain.csv", "1,a\r\n2,b\r\n", /*Header=*/false);
    Reader->Inner().SetFileNameAsColumn(true);
    RunDirectly(*Reader, {2});
    EXPECT_EQ(ReadFile(BadFile("plain_bad.txt")), Mark + "\"2\",\"b\",\"plain.csv\"\r\n");
}

// A run that refused no row has nothing to put in an earlier file's place: the file of its name
// may hold another task's rows (a source of the same name elsewhere), so it stays as it was.
TEST_F(BadFileCreatorTest, CleanRunLeavesAnEarlierRunsFileAsItWas) {
    auto First = OpenSource("orders.txt", "id\r\n1\r\n2\r\n", /*Header=*/true);
    RunDirectly(*First, {2});
    const std::string Earlier = ReadFile(BadFile("orders_bad.csv"));
    ASSERT_EQ(Earlier, Mark + "\"id\"\r\n\"2\"\r\n");
    WriteFile(Source.File("orders_bad.csv"), "beside the source");
    testsupport::TempDir Elsewhere;
    WriteFile(Elsewhere.File("orders.txt"), "id\r\n7\r\n");
    auto Other = std::make_unique<TTxtReader>();
    Other->SetFileName(Elsewhere.File("orders.txt"));
    Other->SetDelimiter(',').SetQuoteChar('"').SetHasHeader(true);
    Other->Open();
    Other->GotoIndex(0);
    RunDirectly(*Other, {});
    auto Again = OpenSource("orders.txt", "id\r\n1\r\n", /*Header=*/true);
    RunDirectly(*Again, {});
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv")), Earlier);
    EXPECT_FALSE(FileExists(BadFile("orders_bad.csv.bak")));
    EXPECT_EQ(ReadFile(Source.File("orders_bad.csv")), "beside the source");
}

TEST_F(BadFileCreatorTest, SecondRunKeepsTheFirstAsBackup) {
    auto First = OpenSource("orders.txt", "id\r\n1\r\n2\r\n", /*Header=*/true);
    RunDirectly(*First, {1});
    auto Second = OpenSource("orders.txt", "id\r\n1\r\n2\r\n", /*Header=*/true);
    RunDirectly(*Second, {2});
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv")), Mark + "\"id\"\r\n\"2\"\r\n");
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv.bak")), Mark + "\"id\"\r\n\"1\"\r\n");
}

TEST_F(BadFileCreatorTest, RowsAfterRawTextFollowItInTheSameFile) {
    auto Reader = OpenSource("mixed.txt", "a,b\r\n1,2\r\n3,4\r\n", /*Header=*/true);
    TBadFileCreator Creator;
    Creator.Init(*Reader);
    Creator.Reset();
    Reader->Next();
    Creator.AppendText("\"raw\",\"batch row\"\r\n", {});
    Reader->Next();
    Creator.WriteRow();
    EXPECT_TRUE(Creator.HasRows());
    Creator.Finish();
    EXPECT_EQ(Creator.GetFileName(), BadFile("mixed_bad.csv"));
    EXPECT_EQ(ReadFile(BadFile("mixed_bad.csv")),
              Mark + "\"a\",\"b\"\r\n\"raw\",\"batch row\"\r\n\"3\",\"4\"\r\n");
}

TEST_F(BadFileCreatorTest, ARowWrittenLaterFromItsValuesReadsAsTheRowWrittenAtOnce) {
    // Quotes, a line break, "null" and a short row: written at once, then (in a second run) from
    // the values kept while later rows were read; the first file is the second's backup.
    const std::string Text = "id,name,note\r\n1,a,ok\r\n2,\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n"
                             "3,null,x\r\n4\r\n5,b,y\r\n";
    auto AtOnce = OpenSource("later.txt", Text, /*Header=*/true);
    RunDirectly(*AtOnce, {2, 3, 4});
    auto Reader = OpenSource("later.txt", Text, /*Header=*/true);
    TBadFileCreator Creator;
    Creator.Init(*Reader);
    Creator.Reset();
    std::vector<std::vector<std::string>> Kept;
    for (int Record = 1; Reader->HasNext(); ++Record) {
        Reader->Next();
        if (Record >= 2 && Record <= 4)
            Kept.push_back({Reader->GetValue(0), Reader->GetValue(1), Reader->GetValue(2)});
    }
    for (const std::vector<std::string>& Values : Kept)
        Creator.WriteRowValues({}, Values);
    Creator.Finish();
    EXPECT_EQ(ReadFile(BadFile("later_bad.csv")), ReadFile(BadFile("later_bad.csv.bak")));
    EXPECT_NE(ReadFile(BadFile("later_bad.csv")).find("\"say \"\"hi\"\"\",\"two lines\""),
              std::string::npos);
}

TEST_F(BadFileCreatorTest, HeldRowsReachTheFileWithTheCommitOfTheirRecord) {
    // Records 2 and 4 are refused as read; record 3's refusal comes later, from its kept values
    // (a row the destination refused). A commit up to record 3 writes 2 and 3, not 4.
    auto Reader = OpenSource("held.txt", "id\r\n1\r\n2\r\n3\r\n4\r\n", /*Header=*/true);
    std::filesystem::create_directories(
        std::filesystem::path(BadFile("held_bad.csv")).parent_path());
    WriteFile(BadFile("held_bad.csv"), "an earlier run's rows\r\n");
    TBadFileCreator Creator;
    Creator.Init(*Reader);
    Creator.Reset();
    Creator.HoldRows();
    for (int Record = 1; Reader->HasNext(); ++Record) {
        Reader->Next();
        if (Record == 2 || Record == 4)
            Creator.WriteRow();
    }
    EXPECT_TRUE(Creator.HasRows());
    // The earlier run's file keeps its name while the rows wait: a kill now leaves it as it was,
    // where it had been moved aside for a file of no rows.
    EXPECT_EQ(ReadFile(BadFile("held_bad.csv")), "an earlier run's rows\r\n");
    EXPECT_FALSE(FileExists(BadFile("held_bad.csv.bak")));
    TRowPosition Third;
    Third.Record = 3;
    Creator.WriteRowValues(Third, {"3"});
    Creator.ReleaseRows(3);
    EXPECT_EQ(ReadFile(BadFile("held_bad.csv")), Mark + "\"id\"\r\n\"2\"\r\n\"3\"\r\n");
    EXPECT_EQ(ReadFile(BadFile("held_bad.csv.bak")), "an earlier run's rows\r\n");
    // The item's end writes the rows still held.
    Creator.Finish();
    EXPECT_EQ(ReadFile(BadFile("held_bad.csv")), Mark + "\"id\"\r\n\"2\"\r\n\"3\"\r\n\"4\"\r\n");
}

TEST_F(BadFileCreatorTest, HeldRowsPastTheirBoundGoToTheFileInOrder) {
    // A row larger than what may wait in memory takes the rows held before it to the file, in
    // the order refused; a row after it waits again.
    const std::string Big(TFlatFileWriter::HeldLimitBytes + 10, 'x');
    auto Reader = OpenSource("bound.txt", "id\r\n1\r\n" + Big + "\r\n3\r\n", /*Header=*/true);
    TBadFileCreator Creator;
    Creator.Init(*Reader);
    Creator.Reset();
    Creator.HoldRows();
    while (Reader->HasNext()) {
        Reader->Next();
        Creator.WriteRow();
    }
    const std::string Early = ReadFile(BadFile("bound_bad.csv"));
    EXPECT_EQ(Early.substr(0, Mark.size() + 11), Mark + "\"id\"\r\n\"1\"\r\n");
    EXPECT_GT(Early.size(), TFlatFileWriter::HeldLimitBytes);
    EXPECT_EQ(Early.find("\"3\""), std::string::npos);
    Creator.ReleaseRows(3);
    EXPECT_EQ(ReadFile(BadFile("bound_bad.csv")),
              Mark + "\"id\"\r\n\"1\"\r\n\"" + Big + "\"\r\n\"3\"\r\n");
    Creator.Finish();
}

/// Whether the held-order case's source gives its records' bytes back (a text file) or only
/// their values (a table, a sheet).
class BadFileHeldOrderTest : public BadFileCreatorTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(BadFileHeldOrderTest, HeldRowsReachTheFileInTheSourcesOrder) {
    // Records 3 and 6 are refused as they are read; 1, 2 and 5 are refused later by the
    // destination, two of them in one piece of text. The commit up to record 5 writes 1, 2, 3
    // and 5 in that order; the end writes 6.
    const bool KeepsBytes = GetParam();
    const std::string Name = KeepsBytes ? "order_bytes.csv" : "order_values.txt";
    const std::string Text = "id,note\r\n1,a\r\n2,\"b\r\nb\"\r\n3,c\r\n4,d\r\n5,e\r\n6,f\r\n";
    std::unique_ptr<TDataReader> Reader;
    if (KeepsBytes)
        Reader = OpenTextSource(Name, Text, /*Header=*/true);
    else
        Reader = OpenSource(Name, Text, /*Header=*/true);
    TBadFileCreator Creator;
    Creator.Init(*Reader);
    Creator.Reset();
    Creator.HoldRows();
    std::vector<TRowPosition> Positions;
    while (Reader->HasNext()) {
        Reader->Next();
        Positions.push_back(Reader->GetRowPosition());
        if (Positions.back().Record == 3 || Positions.back().Record == 6)
            Creator.WriteRow();
    }
    Creator.AppendText("\"1\",\"a\"\r\n\"2\",\"b\r\nb\"\r\n", {Positions[0], Positions[1]});
    Creator.WriteRowValues(Positions[4], {"5", "e"});
    Creator.ReleaseRows(5);
    Creator.Finish();
    const std::string Expected =
        KeepsBytes ? "id,note\r\n1,a\r\n2,\"b\r\nb\"\r\n3,c\r\n5,e\r\n6,f\r\n"
                   : Mark + "\"id\",\"note\"\r\n\"1\",\"a\"\r\n\"2\",\"b\r\nb\"\r\n\"3\",\"c\"\r\n"
                            "\"5\",\"e\"\r\n\"6\",\"f\"\r\n";
    EXPECT_EQ(ReadFile(Creator.GetFileName()), Expected) << Creator.GetFileName();
}

INSTANTIATE_TEST_SUITE_P(SourceKinds, BadFileHeldOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "RecordBytes" : "ValuesOnly";
                         });

TEST_F(BadFileCreatorTest, WriteRowBeforeInitIsAnError) {
    TBadFileCreator Creator;
    EXPECT_THROW(Creator.WriteRow(), EKestrova);
}

TEST_F(BadFileCreatorTest, ATextSourcesRejectedRecordsAreKeptAsTheFileHoldsThem) {
    // Whatever the block edges, in memory or read from disk, written at once or later from where
    // the source read them: the mark, the header and each rejected record as the file's bytes,
    // in its encoding and whole; a last line without a break gets one. Read back with the
    // source's settings, the file gives the rejected records' values.
    auto Utf16 = [](std::string_view Ascii) {
        std::string Bytes = "\xFF\xFE";
        for (const char C : Ascii)
            Bytes += std::string(1, C) + '\0';
        return Bytes;
    };
    const std::string Zero(1, '\0');
    const std::string Huge(300000, 'x');
    std::string Many = "id,name\n";
    for (int Record = 1; Record <= 10000; ++Record)
        Many += std::to_string(Record) + ",r" + std::to_string(Record) + "\n";
    struct Case {
        const char* Name;
        std::string Encoding;
        std::string Text;
        bool Header;
        int64_t StartRow;
        std::vector<int> Rejected;
        std::string Expected;
        /// Read back in another encoding, with these values; else as read, with the values read.
        std::string ReloadEncoding = {};
        std::vector<std::vector<std::string>> Reloaded = {};
    };
    const std::vector<Case> Cases = {
        {"UTF-8 with a mark, a record over two lines, a zero byte, no break at the end",
         "UTF-8",
         Mark + "id,name\r\n1,a\r\n2,\"two\r\nlines\"\r\n3,c" + Zero + "d\n4,\"x\"\"y\"",
         true,
         1,
         {2, 3, 4},
         Mark + "id,name\r\n2,\"two\r\nlines\"\r\n3,c" + Zero + "d\n4,\"x\"\"y\"\r\n"},
        {"a Latin-1 byte in a file read as UTF-8",
         "UTF-8",
         "id,name\ncaf\xE9,1\nok,2\n",
         true,
         1,
         {1},
         "id,name\ncaf\xE9,1\n",
         "ISO-8859-1",
         {{"caf\xC3\xA9", "1"}}},
        {"UTF-16 with its mark",
         "UTF-16LE",
         Utf16("id,name\r\n1,a\r\n2,b\r\n"),
         true,
         1,
         {2},
         Utf16("id,name\r\n2,b\r\n")},
        {"lines before the start row, no header",
         "ISO-8859-1",
         "skip\nskip\n1,\xE9\n2,b\n",
         false,
         3,
         {1},
         "1,\xE9\n"},
        {"CR breaks", "UTF-8", "id\r1\r2\r", true, 1, {2}, "id\r2\r"},
        {"a huge value",
         "UTF-8",
         "id,name\n1," + Huge + "\n2,b\n",
         true,
         1,
         {1},
         "id,name\n1," + Huge + "\n"},
        {"records far apart, out of order",
         "UTF-8",
         Many,
         true,
         1,
         {9000, 2, 5000},
         "id,name\n9000,r9000\n2,r2\n5000,r5000\n"},
    };
    for (const Case& Item : Cases)
        for (const int64_t BlockSize : {int64_t{3}, int64_t{16}, int64_t{4194304}})
            for (const bool Streamed : {false, true})
                for (const bool Later : {false, true}) {
                    SCOPED_TRACE(std::string(Item.Name) + ", blocks of " +
                                 std::to_string(BlockSize) + (Streamed ? ", from disk" : "") +
                                 (Later ? ", later" : ""));
                    const std::string File = Source.File("src.csv");
                    WriteFile(File, Item.Text);
                    TFileLineCountCache::Clear();
                    auto Open = [&](const std::string& Name, int64_t StartRow,
                                    const std::string& Encoding) {
                        auto Reader =
                            std::make_unique<TTxtReader>(BlockSize, Streamed ? 0 : 104857599);
                        Reader->SetFileName(Name);
                        Reader->SetEncodingName(Encoding);
                        Reader->SetDelimiter(',').SetQuoteChar('"').SetMultiLine(true);
                        Reader->SetHasHeader(Item.Header);
                        Reader->SetStartRow(StartRow);
                        Reader->Open();
                        Reader->GotoIndex(0);
                        return Reader;
                    };
                    auto Reader = Open(File, Item.StartRow, Item.Encoding);
                    TBadFileCreator Creator;
                    Creator.Init(*Reader);
                    Creator.Reset();
                    std::vector<std::vector<std::string>> Values(Item.Rejected.size());
                    std::vector<TRowPosition> Positions(Item.Rejected.size());
                    for (int Record = 1; Reader->HasNext(); ++Record) {
                        Reader->Next();
                        const auto At =
                            std::find(Item.Rejected.begin(), Item.Rejected.end(), Record);
                        if (At == Item.Rejected.end())
                            continue;
                        const auto Index = static_cast<size_t>(At - Item.Rejected.begin());
                        for (int Column = 0; Column < Reader->GetColumnCount(); ++Column)
                            Values[Index].push_back(Reader->GetValue(Column));
                        Positions[Index] = Reader->GetRowPosition();
                        if (!Later)
                            Creator.WriteRejectedRow("refused");
                    }
                    if (Later) {
                        Creator.WriteRowValues(Positions.front(), Values.front());
                        if (Positions.size() > 1)
                            Creator.AppendText(
                                "not these",
                                std::vector<TRowPosition>(Positions.begin() + 1, Positions.end()));
                    } else {
                        // Written in the order read.
                        std::vector<size_t> Order(Values.size());
                        for (size_t Index = 0; Index < Order.size(); ++Index)
                            Order[Index] = Index;
                        std::sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
                            return Item.Rejected[A] < Item.Rejected[B];
                        });
                        std::vector<std::vector<std::string>> Sorted;
                        for (const size_t Index : Order)
                            Sorted.push_back(Values[Index]);
                        Values = Sorted;
                    }
                    Creator.Finish();
                    const std::string Bad = BadFile("src_bad.txt");
                    if (Later || std::is_sorted(Item.Rejected.begin(), Item.Rejected.end())) {
                        const std::string Kept = ReadFile(Bad);
                        EXPECT_TRUE(Kept == Item.Expected) << Kept.substr(0, 300);
                    }

                    auto Again = Open(
                        Bad, 1, Item.ReloadEncoding.empty() ? Item.Encoding : Item.ReloadEncoding);
                    std::vector<std::vector<std::string>> Reloaded;
                    while (Again->HasNext()) {
                        Again->Next();
                        Reloaded.emplace_back();
                        for (int Column = 0; Column < Again->GetColumnCount(); ++Column)
                            Reloaded.back().push_back(Again->GetValue(Column));
                    }
                    EXPECT_TRUE(Reloaded == (Item.Reloaded.empty() ? Values : Item.Reloaded));
                }
}

// --- Through the engine's record loop
// ---------------------------------------------------------------

/// Source options whose record source is a text reader over one file.
class TTxtTestSource : public TSourceOptions {
public:
    explicit TTxtTestSource(std::string File) : FFile(std::move(File)) {}
    std::string GetSourceName() const override { return FFile; }
    std::string GetItemShortName() const override { return ExtractFileName(FFile); }
    void CreateDataReader() override {
        auto Reader = std::make_unique<TTxtReader>();
        Reader->SetFileName(FFile);
        Reader->SetDelimiter(',').SetQuoteChar('"');
        Reader->SetHasHeader(true);
        SetDataReader(std::move(Reader));
    }

private:
    std::string FFile;
};

/// A destination that refuses rows whose second value is "bad" and keeps the others.
class TRejectingWriter : public TDataWriter {
public:
    const std::vector<std::string>& GetColumnNames() override { return FNames; }
    void ClearValues() override { FRow.assign(FNames.size(), ""); }
    void SetValue(int Index, const std::string& Value) override {
        FRow.at(static_cast<size_t>(Index)) = Value;
    }
    void Write() override {
        if (FRow.at(1) == "bad")
            throw EKestrova("rejected");
        Written.push_back(FRow);
    }
    std::vector<std::vector<std::string>> Written;

private:
    std::vector<std::string> FNames = {"id", "flag"};
    std::vector<std::string> FRow;
};

class TRejectingDest : public TDestOptions {
public:
    std::string GetItemDesc() const override { return "rejecting"; }
    std::string GetItemName() const override { return "rejecting"; }
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel&) const override { return false; }
    TDataWriter* GetDataWriter() override { return &Writer; }
    void InitDataWriter() override {}
    TRejectingWriter Writer;
};

class BadFileEngineTest : public BadFileCreatorTest {
protected:
    void SetUp() override {
        BadFileCreatorTest::SetUp();
        Previous = SetBadRowSinkMaker({});
        RegisterBadFileCreator();
    }
    void TearDown() override { SetBadRowSinkMaker(std::move(Previous)); }

    /// One item from the source text into the rejecting destination; returns the rows it kept.
    std::vector<std::vector<std::string>> Run(const std::string& Text) {
        const std::string File = Source.File("orders.txt");
        WriteFile(File, Text);
        TFileLineCountCache::Clear();
        TTxtTestSource SourceOptions(File);
        TRejectingDest DestOptions;
        TConvertTypeOptions TypeOptions;
        TypeOptions.SourceType = "Txt";
        TypeOptions.DestType = "Txt";
        TConvertRowsSelectOptions Rows;
        TConvertMiscOptions Misc;
        TConvertItem Item;
        Item.SetOptions(false, TypeOptions, SourceOptions, DestOptions, Rows, Misc);
        TGridDataConverter Converter;
        Converter.SetConvertItem(&Item);
        Converter.Execute();
        return DestOptions.Writer.Written;
    }

    TBadRowSinkMaker Previous;
};

TEST_F(BadFileEngineTest, RunWritesExactlyTheRejectedRowsThenBacksUpThenKeepsTheLast) {
    auto Kept = Run("id,flag\r\n1,ok\r\n2,bad\r\n3,ok\r\n4,bad\r\n");
    EXPECT_EQ(Kept, (std::vector<std::vector<std::string>>{{"1", "ok"}, {"3", "ok"}}));
    // A text source's rows are kept as the file holds them.
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv")), "id,flag\r\n2,bad\r\n4,bad\r\n");

    Run("id,flag\r\n5,bad\r\n6,ok\r\n");
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv")), "id,flag\r\n5,bad\r\n");
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv.bak")), "id,flag\r\n2,bad\r\n4,bad\r\n");

    // A run without refused rows puts nothing in their place.
    Run("id,flag\r\n7,ok\r\n");
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv")), "id,flag\r\n5,bad\r\n");
    EXPECT_EQ(ReadFile(BadFile("orders_bad.csv.bak")), "id,flag\r\n2,bad\r\n4,bad\r\n");
}

} // namespace
