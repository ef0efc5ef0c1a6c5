// Guards the memory of a streamed JSON array whose element holds a 2 GiB member that no column
// reads: the rows of the selected columns are read in a child held to 512 MiB of address space
// more than it has, so the member is passed over, never held.
#include "files/json/UJsonReader.h"

#include "core/records/UPartColumnDataReader.h"
#include "files/json/UJsonObjectReader.h"
#include "tests/common/TestSupport.h"
#include "tests/files/TextFixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A JSON source of which only some columns are read, as a task that selects them reads it.
struct TJsonHolder {
    std::unique_ptr<TJsonReader> Json;
    std::vector<std::string> Columns;
};
struct TSelectedJson : TJsonHolder, TPartColumnDataReader {
    TSelectedJson(std::unique_ptr<TJsonReader> Reader, std::vector<std::string> Selected)
        : TJsonHolder{std::move(Reader), std::move(Selected)},
          TPartColumnDataReader(Json.get(), Columns) {}
};

} // namespace

TEST(JsonStreamSlowTest, AHugeMemberNotSelectedIsPassedOverWithinItsLimit) {
    testsupport::TempDir Dir;
    const std::string File = Dir.File("huge.json");
    // Element 0 holds the member: it is also the element the columns are found in.
    constexpr size_t HugeSize = size_t{2} << 30;
    {
        std::FILE* Out = std::fopen(File.c_str(), "wb");
        ASSERT_NE(Out, nullptr);
        std::fputs("[{\"id\":1,\"name\":\"one\",\"big\":\"", Out);
        const std::string Piece(1 << 20, 'x');
        for (size_t Written = 0; Written < HugeSize; Written += Piece.size())
            ASSERT_EQ(std::fwrite(Piece.data(), 1, Piece.size(), Out), Piece.size());
        std::fputs("\"},\n{\"id\":2,\"name\":\"two\",\"big\":\"small\"}]\n", Out);
        ASSERT_EQ(std::fclose(Out), 0);
    }
    const int Code = textfixtures::CountRecordsInChild(
        2, size_t{512} << 20, [] { ::mallopt(M_ARENA_MAX, 1); },
        [&] {
            TJsonNodeCache::Clear();
            auto Json = std::make_unique<TJsonReader>();
            Json->SetFileName(File);
            Json->SetEncodingName("utf8");
            Json->SetDataItemPath("[]");
            Json->Open();
            std::vector<std::string> Columns;
            for (int Index = 0; Index < Json->GetColumnCount(); ++Index)
                if (Json->GetColumnName(Index) != "big")
                    Columns.push_back(std::to_string(Index));
            auto Reader = std::make_unique<TSelectedJson>(std::move(Json), std::move(Columns));
            // As the record loop hands on the destination's limits.
            Reader->SetColumnCharLimits({});
            return Reader;
        });
    EXPECT_EQ(Code, 0) << "3: another count, 4: the reader refused, 5: another fault (out of "
                          "memory), 128 + N: signal N";
}
