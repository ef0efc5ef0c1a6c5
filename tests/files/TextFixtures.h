// Fixture helpers of the text-file tests: iconv-made files and reading every line of a reader.
#pragma once

#include "files/base/UBlockTextReader.h"
#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace textfixtures {

/// UTF-8 text converted to Charset by the iconv program (the reference converter).
inline std::string IconvFromUtf8(const testsupport::TempDir& Dir, const std::string& Text,
                                 const std::string& Charset) {
    const std::string In = Dir.File("iconv-in.txt");
    const std::string Out = Dir.File("iconv-out.bin");
    testsupport::WriteFile(In, Text);
    int Code = 0;
    testsupport::RunCommand("iconv -f UTF-8 -t " + Charset + " '" + In + "' > '" + Out + "'",
                            &Code);
    EXPECT_EQ(Code, 0) << "iconv to " << Charset;
    return testsupport::ReadFile(Out);
}

/// Bytes in Charset converted to UTF-8 by the iconv program.
inline std::string IconvToUtf8(const testsupport::TempDir& Dir, const std::string& Bytes,
                               const std::string& Charset) {
    const std::string In = Dir.File("iconv-in.bin");
    const std::string Out = Dir.File("iconv-out.txt");
    testsupport::WriteFile(In, Bytes);
    int Code = 0;
    testsupport::RunCommand("iconv -f " + Charset + " -t UTF-8 '" + In + "' > '" + Out + "'",
                            &Code);
    EXPECT_EQ(Code, 0) << "iconv from " << Charset;
    return testsupport::ReadFile(Out);
}

/// Every line the reader hands out while HasNext holds.
inline std::vector<std::string> ReadAllLines(TBlockTextReader& Reader) {
    std::vector<std::string> Lines;
    while (Reader.HasNext()) {
        Reader.Next();
        Lines.emplace_back(Reader.CurrentLine());
    }
    return Lines;
}

/// Opens FileName with the given block size and encoding ("" detects) and reads every line.
inline std::vector<std::string>
ReadFileLines(const std::string& FileName, const std::string& Encoding,
              int64_t BlockSize = TBlockTextReader::DefaultBlockSize,
              int64_t MemoryLimit = TBlockTextReader::DefaultMemoryLimit) {
    TBlockTextReader Reader(BlockSize, MemoryLimit);
    Reader.SetFileName(FileName);
    Reader.SetEncodingName(Encoding);
    return ReadAllLines(Reader);
}

/// The rows python3's csv.reader reads from the file in the encoding (a python codec name), blanks
/// after a delimiter skipped as the text source does; Quote is its quote character, the zero
/// character for none.
inline std::vector<std::vector<std::string>> PythonCsvRows(const testsupport::TempDir& Dir,
                                                           const std::string& File,
                                                           const std::string& Encoding,
                                                           char Quote = '"', char Delimiter = ',') {
    const std::string Script = Dir.File("csv_rows.py");
    testsupport::WriteFile(
        Script, "import csv, sys\n"
                "quote, delimiter = chr(int(sys.argv[3])), chr(int(sys.argv[4]))\n"
                "layout = dict(quotechar=quote) if quote != '\\0' else "
                "dict(quotechar=None, quoting=csv.QUOTE_NONE)\n"
                "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                "    for row in csv.reader(f, delimiter=delimiter, skipinitialspace=True, "
                "**layout):\n"
                "        print(' '.join('x' + v.encode('utf-8').hex() for v in row))\n");
    int Code = 0;
    const std::string Output =
        testsupport::RunCommand("python3 '" + Script + "' '" + File + "' " + Encoding + " " +
                                    std::to_string(static_cast<unsigned char>(Quote)) + " " +
                                    std::to_string(static_cast<unsigned char>(Delimiter)),
                                &Code);
    EXPECT_EQ(Code, 0) << Output;
    std::vector<std::vector<std::string>> Rows;
    size_t Start = 0;
    while (Start < Output.size()) {
        const size_t End = Output.find('\n', Start);
        const std::string Line = Output.substr(Start, End - Start);
        Start = End == std::string::npos ? Output.size() : End + 1;
        std::vector<std::string> Row;
        size_t At = 0;
        while (At < Line.size()) {
            size_t Next = Line.find(' ', At);
            if (Next == std::string::npos)
                Next = Line.size();
            std::string Value;
            for (size_t Hex = At + 1; Hex + 1 < Next; Hex += 2)
                Value += static_cast<char>(std::stoi(Line.substr(Hex, 2), nullptr, 16));
            Row.push_back(std::move(Value));
            At = Next + 1;
        }
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

/// Runs Prepare, then reads every record of the reader MakeReader opens, in a forked child held
/// to its present address space plus Room bytes. The child's exit status: 0 when it read Rows
/// records, 3 for another count, 4 when the reader refused, 5 for another fault; 128 + N when
/// signal N ended it.
template <class TPrepare, class TMakeReader>
int CountRecordsInChild(int64_t Rows, size_t Room, TPrepare Prepare, TMakeReader MakeReader) {
    const pid_t Child = ::fork();
    if (Child == 0) {
        Prepare();
        // Heap that earlier tests of this process left free would otherwise lie inside the
        // room, and a read that needs the whole file could pass within it.
        ::malloc_trim(0);
        const std::string Status = testsupport::ReadFile("/proc/self/status");
        const size_t Limit = std::stoul(Status.substr(Status.find("VmSize:") + 7)) * 1024 + Room;
        rlimit Bound{Limit, Limit};
        ::setrlimit(RLIMIT_AS, &Bound);
        int Code = 3;
        try {
            auto Reader = MakeReader();
            Reader->GotoIndex(0);
            int64_t Count = 0;
            while (Reader->HasNext()) {
                Reader->Next();
                (void)Reader->GetValue(0);
                ++Count;
            }
            Code = Count == Rows ? 0 : 3;
        } catch (const EKestrova&) {
            Code = 4;
        } catch (...) {
            Code = 5;
        }
        ::_exit(Code);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

} // namespace textfixtures
