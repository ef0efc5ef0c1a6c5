// Guards the file stream of the text destinations and the progress-reporting stream adapter.
#include "files/base/UStreamAdapter.h"

#include "tests/common/TestSupport.h"

#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These tests write through real files in a temporary folder and check what comes back. The first
// sends data through a buffered TFileStream and reads it again before and after closing. The
// second puts such a stream inside a TStreamAdapter, which passes writes on and reports the
// percent reached through OnProgress.
TEST(FileStream, BufferedWritesReachTheFileAndReadBack) {
    testsupport::TempDir Dir;
    const std::string File = Dir.File("s.bin");
    TFileStream Stream;
    Stream.Open(File, TFileMode::fmCreate);
    // One and a half buffers, so this write cannot fit into the buffer whole.
    std::string Big(3 * TFileStream::WriteBufferSize / 2, 'x');
    Stream.WriteBuffer("head");
    Stream.WriteBuffer(Big);
    Stream.WriteBuffer("tail");
    // The 8 is "head" plus "tail". The stream is still open, so the size must include bytes still
    // buffered.
    EXPECT_EQ(Stream.GetSize(), static_cast<int64_t>(Big.size() + 8));
    Stream.SetPosition(0);
    char Head[4];
    EXPECT_EQ(Stream.Read(Head, 4), 4);
    EXPECT_EQ(std::string(Head, 4), "head");
    Stream.Close();
    EXPECT_EQ(testsupport::ReadFile(File), "head" + Big + "tail");
    EXPECT_THROW(Stream.WriteBuffer("x"), EInOutError);
    EXPECT_THROW(TFileStream().Open(Dir.File("no/such/folder/f"), TFileMode::fmCreate),
                 EInOutError);
}

TEST(StreamAdapter, ReportsThePercentOfTheTargetWritten) {
    testsupport::TempDir Dir;
    auto Target = std::make_unique<TFileStream>();
    Target->Open(Dir.File("d.bin"), TFileMode::fmCreate);
    TStreamAdapter Adapter(std::move(Target), 2048);
    std::vector<int32_t> Reports;
    Adapter.OnProgress = [&Reports](TStreamAdapter&, int32_t Percent) {
        Reports.push_back(Percent);
    };
    std::string Chunk(512, 'a');
    for (int Index = 0; Index < 4; ++Index)
        Adapter.WriteBuffer(Chunk);
    // Each chunk is 512 of 2048 bytes, a quarter.
    EXPECT_EQ(Reports, (std::vector<int32_t>{25, 50, 75, 100}));
    EXPECT_EQ(Adapter.GetSize(), 2048);

    // Without a known size the percent stays 0 and nothing divides by zero.
    auto Unknown = std::make_unique<TFileStream>();
    Unknown->Open(Dir.File("u.bin"), TFileMode::fmCreate);
    TStreamAdapter Unsized(std::move(Unknown), 0);
    Unsized.Progress();
    EXPECT_EQ(Unsized.GetPercent(), 0);
    Unsized.WriteBuffer("abc");
    // With a target of 0, the first bytes written turn the percent to 100.
    EXPECT_EQ(Unsized.GetPercent(), 100);
}

} // namespace
