// Guards the memory and time of reading one huge term of an RDF file as records: an N-Triples IRI
// of 50 MiB and a Turtle literal of 100 MiB are read through the record source in a child held to
// its address space plus three times the term (and never more than 512 MiB), and the term arrives
// whole.
#include "files/rdf/URdfReader.h"

#include "files/rdf/URdfFileStructCache.h"
#include "files/rdf/URdfLoader.h"
#include "tests/common/TestSupport.h"
#include "tests/files/TextFixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

/// Writes Head, Size bytes of 'x' in 1 MiB pieces, then Tail.
void WriteHuge(const std::string& File, const std::string& Head, size_t Size,
               const std::string& Tail) {
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    std::fputs(Head.c_str(), Out);
    const std::string Piece(1 << 20, 'x');
    for (size_t Written = 0; Written < Size; Written += Piece.size())
        std::fwrite(Piece.data(), 1, std::min(Piece.size(), Size - Written), Out);
    std::fputs(Tail.c_str(), Out);
    ASSERT_EQ(std::fclose(Out), 0);
}

/// Reads every record in a child held to its address space plus Room: 0 when the records were
/// read and the huge term (column Column of record 0) had Size bytes; 1 for another size or count,
/// 2 for a fault, 128 + N for signal N.
int ReadInChild(const std::string& File, size_t Room, int Column, size_t Size) {
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::mallopt(M_ARENA_MAX, 1);
        const std::string Status = testsupport::ReadFile("/proc/self/status");
        const size_t Limit = std::stoul(Status.substr(Status.find("VmSize:") + 7)) * 1024 + Room;
        const rlimit Bound{Limit, Limit};
        ::setrlimit(RLIMIT_AS, &Bound);
        int Code = 1;
        try {
            TRdfFileStructCache::Clear();
            TRdfReader Reader;
            Reader.SetFileName(File);
            Reader.Open();
            Reader.GotoIndex(0);
            int64_t Records = 0;
            bool IsWhole = false;
            std::string Scratch;
            while (Reader.HasNext()) {
                Reader.Next();
                if (Records == 0)
                    IsWhole = Reader.FilteredValueView(Column, Scratch).size() == Size;
                ++Records;
            }
            Code = Records == 2 && IsWhole ? 0 : 1;
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "%s\n", Error.what());
            Code = 2;
        }
        ::_exit(Code);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

} // namespace

TEST(RdfHugeTermsTest, AHugeTermIsReadAsARecordInASmallMultipleOfItsSize) {
    struct Case {
        const char* Name;
        const char* File;
        std::string Head;
        size_t Size;
        std::string Tail;
        int Column;
    };
    const Case Cases[] = {
        {"an N-Triples IRI", "huge.nt", "<http://e.org/", size_t{50} << 20,
         "> <http://e.org/p> \"o\" .\n<http://e.org/b> <http://e.org/p> \"small\" .\n", 0},
        {"a Turtle literal", "huge.ttl", "@prefix ex: <http://e.org/> .\nex:a ex:big \"",
         size_t{100} << 20, "\" ;\n  ex:after \"small\" .\n", 2},
    };
    testsupport::TempDir Dir;
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string File = Dir.File(Item.File);
        WriteHuge(File, Item.Head, Item.Size, Item.Tail);
        // The N-Triples subject is the IRI with its scheme and host: its size as read.
        const size_t Term = Item.Column == 0 ? Item.Size + 13 : Item.Size;
        EXPECT_EQ(ReadInChild(File, 3 * Item.Size, Item.Column, Term), 0)
            << "1: another record count or term size, 2: a fault (out of memory), 128 + N: "
               "signal N";
        std::filesystem::remove(File);
    }
}

/// A huge term is handed on as the statement table holds it. When it lies in the last record of a
/// chunk, the next chunk takes the table's place at the next HasNext: the record read keeps the
/// term whole until it is left, and every record after it reads as the file holds it.
TEST(RdfHugeTermsTest, AHugeTermInTheLastRecordOfAChunkOutlivesTheNextChunk) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Head;
        /// A statement of literal Text about record Index.
        std::function<std::string(size_t Index, const std::string& Text)> Statement;
        size_t Chunk;
    };
    const auto Triple = [](size_t Index, const std::string& Text) {
        return "<http://e.org/r" + std::to_string(Index) + "> <http://e.org/p> \"" + Text +
               "\" .\n";
    };
    const Case Cases[] = {
        {"N-Triples", "chunks.nt", "", Triple, static_cast<size_t>(RdfLineChunk)},
        {"Turtle", "chunks.ttl", "@prefix ex: <http://e.org/> .\n", Triple,
         static_cast<size_t>(RdfStatementChunk)},
    };
    testsupport::TempDir Dir;
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        // The chunk's last record holds 2 MiB; the one after it 21 MiB, so the file is read in
        // chunks; then small ones again.
        const size_t Count = Item.Chunk + 5;
        const auto TextOf = [&](size_t Index) {
            const char Letter = static_cast<char>('a' + Index % 26);
            if (Index + 1 == Item.Chunk)
                return std::string(size_t{2} << 20, Letter);
            if (Index == Item.Chunk)
                return std::string(size_t{21} << 20, Letter);
            return std::string(3, Letter);
        };
        const std::string File = Dir.File(Item.File);
        {
            std::FILE* Out = std::fopen(File.c_str(), "wb");
            ASSERT_NE(Out, nullptr);
            std::fputs(Item.Head, Out);
            for (size_t Index = 0; Index < Count; ++Index) {
                const std::string Line = Item.Statement(Index, TextOf(Index));
                std::fwrite(Line.data(), 1, Line.size(), Out);
            }
            ASSERT_EQ(std::fclose(Out), 0);
        }
        TRdfFileStructCache::Clear();
        TRdfReader Reader;
        Reader.SetFileName(File);
        Reader.Open();
        Reader.GotoIndex(0);
        size_t Records = 0;
        std::string Scratch;
        while (Reader.HasNext()) {
            Reader.Next();
            const std::string Expected = TextOf(Records);
            const std::string Subject = "http://e.org/r" + std::to_string(Records);
            EXPECT_EQ(Reader.FilteredValueView(0, Scratch), Subject);
            EXPECT_EQ(Reader.FilteredValueView(2, Scratch).size(), Expected.size()) << Records;
            EXPECT_TRUE(Reader.FilteredValueView(2, Scratch) == Expected) << Records;
            if (Records + 1 == Item.Chunk) {
                // The next chunk is read in while this record is still the one read.
                ASSERT_TRUE(Reader.HasNext());
                EXPECT_TRUE(Reader.FilteredValueView(2, Scratch) == Expected);
                EXPECT_TRUE(Reader.GetValue(2) == Expected);
            }
            ++Records;
        }
        EXPECT_EQ(Records, Count);
        Reader.Close();
        TRdfFileStructCache::Clear();
        std::filesystem::remove(File);
    }
}
