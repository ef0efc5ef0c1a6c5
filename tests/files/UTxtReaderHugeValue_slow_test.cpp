// Guards the memory of the delimited-text source on one huge value: a 32 MiB value in a data row
// or in the header line is read whole in a child held to its address space now plus four times the
// value, from a file copied into memory and from a streamed one. The bound is held from the child's
// own start, so a copy more passes it at this size as at a larger one (KESTROVA_HUGE_VALUE_MIB sets
// another; bench/huge_value_tests.sh runs larger ones).
#include "files/text/UTxtReader.h"
#include "platform/base/Error.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const size_t ValueSize = [] {
    const char* Given = std::getenv("KESTROVA_HUGE_VALUE_MIB");
    return (Given && std::atol(Given) > 0 ? static_cast<size_t>(std::atol(Given)) : size_t{32})
           << 20;
}();

/// The value's byte at Index: letters, a quote every 4096 bytes and, when asked, a CR LF pair
/// before every 4096th byte.
char ValueByte(size_t Index, bool WithQuotes, bool WithLineBreaks) {
    const size_t InPage = Index % 4096;
    if (WithQuotes && InPage == 100)
        return '"';
    if (WithLineBreaks && InPage == 4094)
        return '\r';
    if (WithLineBreaks && InPage == 4095)
        return '\n';
    return static_cast<char>('a' + Index % 23);
}

using testsupport::AddressSpaceInUse;

struct THugeCase {
    const char* Name;
    /// The huge value is the header's first column name, else row 1's second value.
    bool InHeader;
    bool Quoted;
    bool WithQuotes;
    bool WithLineBreaks;
    /// Read from disk block by block instead of from a copy in memory.
    bool Streamed;
};

/// The value's bytes repeat with this period (the page of 4096 and the 23 letters).
constexpr size_t Period = 4096 * 23;

/// One period of the value's bytes from its start; the value is Period bytes of it at a time.
std::string ValuePeriod(const THugeCase& Case) {
    std::string Text(Period, ' ');
    for (size_t Index = 0; Index < Period; ++Index)
        Text[Index] = ValueByte(Index, Case.WithQuotes, Case.WithLineBreaks);
    return Text;
}

/// Writes the file of a case: a header "id,big" (or the huge name and "b"), a row with the huge
/// value and a small row after it.
void WriteHugeFile(const std::string& File, const THugeCase& Case) {
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    // One period as the file holds it (a quote doubled), written again and again.
    std::string Written;
    for (const char Byte : ValuePeriod(Case)) {
        Written += Byte;
        if (Byte == '"')
            Written += '"';
    }
    const std::string Piece = ValuePeriod(Case);
    auto WriteValue = [&] {
        if (Case.Quoted)
            std::fputc('"', Out);
        size_t Done = 0;
        for (; Done + Period <= ValueSize; Done += Period)
            std::fwrite(Written.data(), 1, Written.size(), Out);
        for (; Done < ValueSize; ++Done) {
            const char Byte = Piece[Done % Period];
            std::fputc(Byte, Out);
            if (Byte == '"')
                std::fputc('"', Out);
        }
        if (Case.Quoted)
            std::fputc('"', Out);
    };
    if (Case.InHeader) {
        WriteValue();
        std::fputs(",b\n1,2\n", Out);
    } else {
        std::fputs("id,big\n1,", Out);
        WriteValue();
        std::fputs("\n2,end\n", Out);
    }
    std::fclose(Out);
}

/// Exit codes of the child.
enum : int { Intact = 0, Refused = 2, Wrong = 3, OutOfMemory = 4, OtherError = 5 };

bool IsTheValue(std::string_view Value, const THugeCase& Case) {
    if (Value.size() != ValueSize)
        return false;
    const std::string Piece = ValuePeriod(Case);
    for (size_t Index = 0; Index < ValueSize; Index += Period)
        if (Value.substr(Index, Period) != std::string_view(Piece).substr(0, ValueSize - Index))
            return false;
    return true;
}

int TxtReaderHugeValueReadInChild(const std::string& File, const THugeCase& Case) {
    const rlimit Limit{AddressSpaceInUse() + 4 * ValueSize, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &Limit) != 0)
        return OtherError;
    try {
        TTxtReader Reader(4194304, Case.Streamed ? 0 : 104857599);
        Reader.SetFileName(File);
        Reader.SetDelimiter(',').SetQuoteChar('"').SetMultiLine(Case.WithLineBreaks);
        Reader.SetHasHeader(true);
        Reader.Open();
        if (Case.InHeader) {
            if (!IsTheValue(Reader.GetColumnName(0), Case))
                return Wrong;
        }
        Reader.GotoIndex(0);
        if (!Reader.HasNext())
            return Wrong;
        Reader.Next();
        if (!Reader.GetRecordFault().empty())
            return Wrong;
        if (Case.InHeader ? Reader.ValueView(0) != "1" || Reader.ValueView(1) != "2"
                          : Reader.ValueView(0) != "1" || !IsTheValue(Reader.ValueView(1), Case))
            return Wrong;
        if (!Case.InHeader) {
            Reader.Next();
            if (Reader.ValueView(0) != "2" || Reader.ValueView(1) != "end")
                return Wrong;
        }
        return Reader.HasNext() ? Wrong : Intact;
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    } catch (const EKestrova& Error) {
        return std::string(Error.what()).find("the most a column name may have") !=
                       std::string::npos
                   ? Refused
                   : OtherError;
    } catch (...) {
        return OtherError;
    }
}

TEST(TxtReaderHugeValue, OneHugeValueIsReadWithinFourTimesItsSize) {
    const THugeCase Cases[] = {
        {"quoted value", false, true, false, false, false},
        {"quoted value, streamed", false, true, false, false, true},
        {"unquoted value", false, false, false, false, false},
        {"value with doubled quotes", false, true, true, false, false},
        {"value over many lines", false, true, false, true, true},
        {"header name", true, true, false, false, false},
        {"header name, streamed", true, false, false, false, true},
    };
    testsupport::TempDir Dir;
    const std::string File = Dir.File("huge.csv");
    for (const THugeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteHugeFile(File, Case);
        std::fflush(nullptr);
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0)
            ::_exit(TxtReaderHugeValueReadInChild(File, Case));
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFEXITED(Status)) << "killed by signal " << WTERMSIG(Status);
        // A name has a limit of its own, far below a value's: refused as it is met.
        EXPECT_EQ(WEXITSTATUS(Status), Case.InHeader ? Refused : Intact)
            << "2: refused as a name, 3: value wrong, 4: out of memory, 5: another error";
    }
}

} // namespace
