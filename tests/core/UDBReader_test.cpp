// Guards the database source base: table and query descriptions, bad-row file name, defaults.
#include "core/records/UDBReader.h"

#include "support/USysInfo.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The smallest concrete database source: nothing to read.
class EmptyDBReader : public TDBReader {
public:
    void Open() override {}
    void Close() override {}
    void GotoIndex(int64_t) override {}
    bool HasNext() override { return false; }
    void Next() override {}
    std::string GetColumnName(int Index) override {
        // The bounds-checked at() throws for a bad index. A negative one turns into a huge
        // unsigned number and is refused as well.
        return FColumnNames.at(static_cast<size_t>(Index));
    }
    std::string GetValue(int) override { return {}; }
    void SetReadBuffer(int Rows) override { Buffer = Rows; }
    int GetReadBuffer() override { return Buffer; }

    int Buffer = 0;
};

} // namespace

TEST(TDBReader, StartsWithAHeaderAndNoRecords) {
    EmptyDBReader Reader;
    EXPECT_TRUE(Reader.HasHeader());
    EXPECT_EQ(0, Reader.GetRecordCount());
    EXPECT_EQ(0, Reader.GetColumnCount());
    // The count follows the names directly; the source needs no Open for it.
    Reader.FColumnNames = {"ID", "NAME"};
    EXPECT_EQ(2, Reader.GetColumnCount());
}

TEST(TDBReader, DescribesATableWithItsSchema) {
    EmptyDBReader Reader;
    Reader.FSourceKind = "Table";
    Reader.FTableName = "ORDERS";
    EXPECT_EQ("From Table: ORDERS", Reader.GetDesc());
    // The schema and its dot appear only once a schema is set; before that the table name stands
    // alone.
    Reader.FSchema = "SALES";
    EXPECT_EQ("From Table: SALES.ORDERS", Reader.GetDesc());
}

TEST(TDBReader, DescribesAQueryShorteningALongText) {
    EmptyDBReader Reader;
    Reader.FSourceKind = "Query";
    Reader.FSql = "select 1 from dual";
    EXPECT_EQ("From Query: select 1 from dual", Reader.GetDesc());

    // 40 + 200 + 20 = 260 bytes is over the limit of 256, so the first 40 and last 20 bytes are
    // kept and the middle gives way to the dots.
    Reader.FSql = std::string(40, 'h') + std::string(200, 'm') + std::string(20, 't'); // 260 bytes
    EXPECT_EQ("From Query: " + std::string(40, 'h') + "   ......   " + std::string(20, 't'),
              Reader.GetDesc());

    // Cuts never split a UTF-8 character: "é" straddles byte 40 and the 20th byte from the end.
    const std::string Accent = "\xC3\xA9";
    // The text has 39 + 2 + 200 + 2 + 19 = 262 bytes. A cut after 40 bytes would keep half of the
    // first accent, so the head shrinks to 39 bytes, and in the same way the tail shrinks to 19.
    Reader.FSql =
        std::string(39, 'h') + Accent + std::string(200, 'm') + Accent + std::string(19, 't');
    EXPECT_EQ("From Query: " + std::string(39, 'h') + "   ......   " + std::string(19, 't'),
              Reader.GetDesc());

    // The longest text that is still shown whole: 256 bytes are not shortened.
    Reader.FSql = std::string(256, 'q');
    EXPECT_EQ("From Query: " + std::string(256, 'q'), Reader.GetDesc());
}

TEST(TDBReader, BadRowFileIsTheLowerCaseTableNameInTheProductFolder) {
    testsupport::ScopedUserHome Home;
    EmptyDBReader Reader;
    Reader.FSourceKind = "Table";
    Reader.FSchema = "SALES";
    Reader.FTableName = "ORDERS";
    // The schema is not part of the name, so SALES leaves no trace in it.
    EXPECT_EQ(ProductDataFolder("Kestrova") + "orders_bad.csv", Reader.GetBadFileName());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // path begins with the test's home folder.
    EXPECT_EQ(0u, Reader.GetBadFileName().rfind(Home.Home().string(), 0));
}

TEST(TDBReader, BadRowFileStaysInTheProductFolderWhateverTheTableName) {
    testsupport::ScopedUserHome Home;
    EmptyDBReader Reader;
    // The slashes become underscores while the dots stay, so the name is one file name and can't
    // lead out of the folder. No source kind is set, and the name is still made.
    Reader.FTableName = "../../Etc/Passwd";
    EXPECT_EQ(ProductDataFolder("Kestrova") + ".._.._etc_passwd_bad.csv", Reader.GetBadFileName());
}
