// Guards the memory and time of reading one huge term of an RDF file as records: an N-Triples IRI
// of 50 MiB and a Turtle literal of 100 MiB are read through the record source in a child held to
// its address space plus three times the term (and never more than 512 MiB), and the term arrives
// whole.
#include "files/rdf/URdfReader.h"

#include "files/rdf/URdfFileStructCache.h"
#include "tests/common/TestSupport.h"
#include "tests/files/TextFixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
