// Fixture helpers of the text-file tests: iconv-made files and reading every line of a reader.
#pragma once

#include "files/UBlockTextReader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace textfixtures
