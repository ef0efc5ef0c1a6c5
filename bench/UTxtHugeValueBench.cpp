// Measures one huge CSV value read through the delimited-text source as the engine reads it (a
// view of each value), beside python3's csv.reader on the same file: wall time and peak resident
// memory of each, in fresh processes.
// Usage: bench_txt_huge_value [value size in MB, default 200] [header|value, default value].
#include "files/text/UTxtReader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds a temporary CSV around one quoted text of Mb times 1,048,576 bytes, placed as a value or
// as a header name, and reads it in two processes. A forked child runs TTxtReader and prints its
// own time and peak; the parent waits for it and then starts python3 on the same file, so the two
// never compete for memory or processor. The file is deleted before the exit code is worked out
// from both runs.
long PeakMb(int Who) {
    rusage Usage{};
    ::getrusage(Who, &Usage);
    // Linux gives ru_maxrss in kilobytes, so 1024 turns it into megabytes.
    return Usage.ru_maxrss / 1024;
}

} // namespace

int main(int Argc, char** Argv) {
    const size_t Mb = Argc > 1 ? std::strtoul(Argv[1], nullptr, 10) : 200;
    const bool InHeader = Argc > 2 && std::string(Argv[2]) == "header";
    const std::string File = (std::filesystem::temp_directory_path() /
                              ("kestrova_huge_" + std::to_string(::getpid()) + ".csv"))
                                 .string();
    {
        std::FILE* Out = std::fopen(File.c_str(), "wb");
        if (!Out)
            return 1;
        std::string Chunk(1u << 20, 'x');
        for (size_t At = 0; At < Chunk.size(); At += 97)
            Chunk[At] = ' ';
        // Value mode yields the lines id,big then 1,"..." then 2,end. Header mode makes the long
        // text the name of column 0, followed by b and the single row 1,2.
        std::fputs(InHeader ? "\"" : "id,big\n1,\"", Out);
        for (size_t Part = 0; Part < Mb; ++Part)
            std::fwrite(Chunk.data(), 1, Chunk.size(), Out);
        std::fputs(InHeader ? "\",b\n1,2\n" : "\"\n2,end\n", Out);
        std::fclose(Out);
    }
    const pid_t Child = ::fork();
    if (Child == 0) {
        const auto Start = std::chrono::steady_clock::now();
        size_t Bytes = 0;
        TTxtReader Reader;
        Reader.SetFileName(File);
        Reader.SetDelimiter(',').SetQuoteChar('"');
        Reader.SetHasHeader(true);
        Reader.Open();
        // In header mode the long text is met here, as the only data row is 1,2.
        Bytes += Reader.GetColumnName(0).size();
        Reader.GotoIndex(0);
        std::string Scratch;
        while (Reader.HasNext()) {
            Reader.Next();
            for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
                Bytes += Reader.FilteredValueView(Index, Scratch).size();
        }
        Reader.Close();
        const double Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        std::printf("kestrova: %zu MB %s, %.2f s, peak %ld MB (%zu bytes read)\n", Mb,
                    InHeader ? "header name" : "value", Seconds, PeakMb(RUSAGE_SELF), Bytes);
        // _exit does not flush stdio, so without this the line would be lost whenever stdout is a
        // pipe or a file.
        std::fflush(stdout);
        ::_exit(0);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    // Python's csv refuses fields above 131,072 characters by default, hence the raised limit. Its
    // sum takes in the whole header row while the child adds only the first name, so the two byte
    // counts can differ slightly.
    const std::string Peer =
        "python3 -c 'import csv,sys,time; csv.field_size_limit(1<<31); t=time.time(); "
        "n=sum(len(v) for r in csv.reader(open(sys.argv[1], newline=\"\")) for v in r); "
        "import resource; print(\"python3 csv: %.2f s, peak %d MB (%d bytes read)\" % "
        "(time.time()-t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss//1024, n))' " +
        File;
    const int PeerStatus = std::system(Peer.c_str());
    std::filesystem::remove(File);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 && PeerStatus == 0 ? 0 : 1;
}
