// Every name of every encoding of the list (its key, its shown name, the names a web page or an
// XML declaration gives it) reads a file written in that encoding as written, in any letter case,
// through each reader that is told an encoding.
#include "core/ports/USourceReaderMakers.h"
#include "core/records/UDataReader.h"
#include "files/base/UEncodingList.h"
#include "files/base/UFileLineCountCache.h"
#include "files/json/UJsonReader.h"
#include "files/text/UTxtSourceReader.h"
#include "platform/text/TextBasics.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

/// A reader that is told an encoding: how a file of one value is written for it, and how its
/// first value is read under a name.
struct TEncodedReader {
    const char* Kind;
    std::string (*Document)(const std::string& Value);
    std::function<std::string(const std::string& File, const std::string& Encoding)> ReadValue;
};

void PrintTo(const TEncodedReader& Reader, std::ostream* Out) {
    *Out << Reader.Kind;
}

std::string ReadFirstValue(TDataReader& Reader) {
    Reader.Open();
    Reader.GotoIndex(0);
    if (!Reader.HasNext())
        return "(no record)";
    Reader.Next();
    std::string Value = Reader.GetValue(0);
    Reader.Close();
    return Value;
}

const TEncodedReader Readers[] = {
    {"Text", [](const std::string& Value) { return "v\n" + Value + "\n"; },
     [](const std::string& File, const std::string& Encoding) {
         TFileLineCountCache::Clear();
         TTxtReaderMaker Previous = SetTxtReaderMaker({});
         RegisterTxtReaderMaker();
         TMadeSourceReader<TTxtReaderSettings> Made = NewTxtSourceReader();
         SetTxtReaderMaker(std::move(Previous));
         Made.Settings->SetFileName(File);
         Made.Settings->SetEncodingName(Encoding);
         Made.Settings->SetDelimiter(',');
         Made.Settings->SetQuoteChar('"');
         Made.Settings->SetHasHeader(true);
         Made.Settings->SetStartRow(1);
         return ReadFirstValue(*Made.Reader);
     }},
    {"Json", [](const std::string& Value) { return "[{\"v\": \"" + Value + "\"}]"; },
     [](const std::string& File, const std::string& Encoding) {
         TJsonReaderMaker Previous = SetJsonReaderMaker({});
         RegisterJsonReaderMaker();
         TMadeSourceReader<TJsonReaderSettings> Made = NewJsonSourceReader();
         SetJsonReaderMaker(std::move(Previous));
         Made.Settings->SetFileName(File);
         Made.Settings->SetEncodingName(Encoding);
         Made.Settings->SetDataItemPath("[]");
         return ReadFirstValue(*Made.Reader);
     }},
};

/// Characters beyond ASCII that one code page or another holds.
const char* const Candidates[] = {"\xC3\xA9",     "\xC3\x9F",     "\xE2\x82\xAC", "\xD0\x96",
                                  "\xCE\xBB",     "\xC4\x9B",     "\xC5\x91",     "\xD7\x90",
                                  "\xD8\xB9",     "\xE0\xB8\x81", "\xE6\x97\xA5", "\xED\x95\x9C",
                                  "\xE4\xB8\xAD", "\xC4\x85",     "\xE1\xBB\x87", "\xC5\x9F"};

/// A value of the characters the encoding holds, each read back as itself.
std::string HeldValue(const std::string& Key) {
    std::string Value = "a";
    for (const char* Character : Candidates) {
        const std::string Bytes = EncodeFromUtf8(Character, Key);
        if (Bytes != "?" && DecodeToUtf8(Bytes, Key) == Character)
            Value += Character;
    }
    return Value + "z";
}

/// Every name of the entry, as written, in lower case and in upper case.
std::set<std::string> NamesOf(const TEncodingEntry& Entry) {
    const std::string Key(Entry.Key);
    std::set<std::string> Names;
    for (const std::string& Name :
         {Key, std::string(Entry.DisplayName), CharsetLabel(Key, TCharsetLabelFor::Html),
          CharsetLabel(Key, TCharsetLabelFor::Xml)}) {
        Names.insert(Name);
        Names.insert(AsciiLower(Name));
        Names.insert(AsciiUpper(Name));
    }
    return Names;
}

class EncodingNamesEveryReaderTest : public ::testing::TestWithParam<TEncodedReader> {};

TEST_P(EncodingNamesEveryReaderTest, EveryNameOfEveryEncodingReadsItsFileAsWritten) {
    const TEncodedReader& Reader = GetParam();
    testsupport::TempDir Dir;
    int Index = 0;
    for (const TEncodingEntry& Entry : EncodingList()) {
        const std::string Key(Entry.Key);
        const std::string Value = HeldValue(Key);
        const std::string File = Dir.File("f" + std::to_string(Index++) + ".dat");
        testsupport::WriteFile(File, std::string(ByteOrderMark(Key)) +
                                         EncodeFromUtf8(Reader.Document(Value), Key));
        ASSERT_GT(Value.size(), 2u) << Key << " holds none of the characters tried";
        for (const std::string& Name : NamesOf(Entry)) {
            std::string Read;
            try {
                Read = Reader.ReadValue(File, Name);
            } catch (const std::exception& Error) {
                Read = std::string("refused: ") + Error.what();
            }
            EXPECT_EQ(Read, Value) << Reader.Kind << " file in " << Key << " read as " << Name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, EncodingNamesEveryReaderTest, ::testing::ValuesIn(Readers),
                         [](const ::testing::TestParamInfo<TEncodedReader>& Info) {
                             return std::string(Info.param.Kind);
                         });

} // namespace
