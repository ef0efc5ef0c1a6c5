// Guards the saved-password cipher (known answer, openssl oracle, round trips, errors, pass-phrase
// setting) and the flag texts.
#include "support/UCommonUtils.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

using testsupport::ScopedEnv;

namespace {

// The default pass phrase, whatever the environment running the tests says.
class CipherTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the variable is set up before the
    // test body runs and stays so until it ends, apart from any narrower ScopedEnv inside the
    // body.
    ScopedEnv Phrase_{PassPhraseVariable, std::nullopt};
};

// Only EKestrova is turned into text. Any other exception escapes and fails the test, so the
// error's type is checked along with its message.
std::string ErrorOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EKestrova& Error) {
        return Error.what();
    }
    return "(no error)";
}

// The loop variable must be unsigned: with a signed char, a byte from 0x80 up would be negative
// and index outside Digits. Byte 0xE2 gives "e2".
std::string HexOf(const std::string& Bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string Text;
    for (unsigned char Byte : Bytes) {
        Text += Digits[Byte >> 4];
        Text += Digits[Byte & 15];
    }
    return Text;
}

// The output of mt19937 is fixed by the C++ standard while the library distributions are not, so
// taking the remainder gives the same passwords on every platform.
std::string RandomPassword(std::mt19937& Random, size_t Length) {
    std::string Password;
    for (size_t Index = 0; Index < Length; ++Index)
        Password += static_cast<char>(Random() % 256);
    // EncryptPassword refuses a password that ends in a NUL, so such an ending is replaced. NULs
    // elsewhere are kept, since they must survive a round trip.
    if (!Password.empty() && Password.back() == '\0')
        Password.back() = 'z';
    return Password;
}

// Key text of the default pass phrase: the lower-case hex MD5 of "90867".
const std::string DefaultKeyText = "8c0264dfd420943af76fcb1434c94f9f";

} // namespace

TEST_F(CipherTest, KnownAnswer) {
    EXPECT_EQ(EncryptPassword("secret"), "E0F47FECCDA013A1");
    EXPECT_EQ(DecryptPassword("E0F47FECCDA013A1"), "secret");
    EXPECT_EQ(DecryptPassword("e0949199b728dc04"), "secret") << "lower-case stored form";
    EXPECT_EQ(DecryptPassword("e014AE513b79733E"), "secret");
    // Ties the two interfaces together: the password functions must give what the general hex
    // cipher gives with the default key text.
    EXPECT_EQ(EncryptToHex("secret", DefaultKeyText), "E0F47FECCDA013A1");
}

TEST_F(CipherTest, EmptyPasswordAndLengths) {
    EXPECT_EQ(EncryptPassword(""), "");
    EXPECT_EQ(DecryptPassword(""), "");
    struct Case {
        size_t Length;
        size_t Digits;
    };
    // Input is filled up to whole blocks of 8 bytes, and each byte takes two digits: 9 bytes
    // become 16, hence 32 digits. Length 8 stays at 16 digits, so a full block gets no extra
    // padding block.
    const Case Cases[] = {{1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Length);
        const std::string Stored = EncryptPassword(std::string(Item.Length, 'p'));
        EXPECT_EQ(Stored.size(), Item.Digits);
        EXPECT_EQ(Stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << Stored;
    }
}

TEST_F(CipherTest, RoundTripsRandomPasswords) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 Random(1124);
    for (int Round = 0; Round < 300; ++Round) {
        // Lengths run from 0 to 39, so empty passwords and exact multiples of 8 come up as well.
        const std::string Password = RandomPassword(Random, Random() % 40);
        // The trace shows hex because a random password can hold control characters and invalid
        // UTF-8.
        SCOPED_TRACE(HexOf(Password));
        EXPECT_EQ(DecryptPassword(EncryptPassword(Password)), Password);
    }
    // The explicit lengths are needed, because a string built from a bare literal stops at its
    // first NUL. These cases show that only zeros at the end are taken for padding.
    const std::string Cases[] = {"P\xC3\xA4sswort\xE2\x82\xAC", std::string("ab\0cd", 5),
                                 std::string("\0x", 2), "exactly8", "\xF0\x9F\x94\x91 key"};
    for (const std::string& Password : Cases) {
        SCOPED_TRACE(HexOf(Password));
        EXPECT_EQ(DecryptPassword(EncryptPassword(Password)), Password);
    }
}

TEST_F(CipherTest, MatchesOpensslOnZeroPaddedInput) {
    if (!testsupport::HaveProgram("openssl"))
        GTEST_SKIP() << "openssl not installed";
    testsupport::TempDir Dir;
    std::mt19937 Random(90867);
    // DES takes a key of 8 bytes, here the first eight characters of the key text used as they
    // stand. The -K option wants them in hex, so this gives 16 digits.
    const std::string KeyHex = HexOf(DefaultKeyText.substr(0, 8));
    for (size_t Length : {1u, 5u, 8u, 13u, 24u}) {
        const std::string Password = RandomPassword(Random, Length);
        std::string Padded = Password;
        // The -nopad option needs whole blocks. A length of 13 gets 3 zero bytes, and the outer
        // remainder turns the 8 that a length of 8 would otherwise get into 0.
        Padded.append((8 - Padded.size() % 8) % 8, '\0');
        testsupport::WriteFile(Dir.File("plain.bin"), Padded);
        int ExitCode = -1;
        // OpenSSL 3 keeps single DES in its legacy provider. Naming one provider stops the default
        // one from loading by itself, so both are named.
        const std::string Cipher = testsupport::RunCommand(
            "openssl enc -des-ecb -nopad -provider legacy -provider default -K " + KeyHex +
                " -in " + Dir.File("plain.bin"),
            &ExitCode);
        // A build without that provider, or one that doesn't know the option, exits with an error.
        // That says nothing about the cipher, so the test is skipped rather than failed.
        if (ExitCode != 0)
            GTEST_SKIP() << "openssl has no legacy provider here";
        std::string Expected = HexOf(Cipher);
        for (char& Ch : Expected)
            Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
        EXPECT_EQ(EncryptPassword(Password), Expected) << "length " << Length;
    }
}

TEST_F(CipherTest, ErrorTexts) {
    // With zero padding, a final NUL couldn't be told from the fill bytes when decrypting, so it's
    // rejected instead of being lost.
    EXPECT_EQ(ErrorOf([] { EncryptPassword(std::string("abc\0", 4)); }),
              "Error: the last char is NULL char.");
    EXPECT_EQ(ErrorOf([] { EncryptPassword(std::string(1, '\0')); }),
              "Error: the last char is NULL char.");
    // The text has 16 characters, so the G is part of a complete pair and gets read. Compare
    // PartialInputIsIgnored, where a G left over as the 17th character is not.
    EXPECT_EQ(ErrorOf([] { DecryptPassword("E045EH135Z23740S"); }), "Error: not a Hex String");
    EXPECT_EQ(ErrorOf([] { DecryptPassword("E014 AE513B79733E"); }), "Error: not a Hex String");
    EXPECT_EQ(ErrorOf([] { DecryptPassword("-1"); }), "Error: not a Hex String");
}

TEST_F(CipherTest, PartialInputIsIgnored) {
    EXPECT_EQ(DecryptPassword("E0D76BC811096515A"), "secret") << "a final odd digit";
    EXPECT_EQ(DecryptPassword("E013IM737G35692TS"), "secret")
        << "a final odd character is not read";
    // Twenty digits make 10 bytes: one block of 8 is decrypted and the other 2 bytes are dropped.
    EXPECT_EQ(DecryptPassword("E0CD2B4E02D94DFC3676"), "secret")
        << "bytes after the last whole block";
    // Three bytes don't fill a block, so the result is empty and no error is raised.
    EXPECT_EQ(DecryptPassword("E014AE"), "");
}

TEST_F(CipherTest, PassPhraseIsASetting) {
    const std::string Default = EncryptPassword("secret");
    {
        // This only works if the phrase is looked up on each call: a value cached by the first
        // EncryptPassword above would make Other equal Default.
        ScopedEnv Phrase(PassPhraseVariable, std::string("another phrase"));
        const std::string Other = EncryptPassword("secret");
        EXPECT_NE(Other, Default);
        EXPECT_EQ(DecryptPassword(Other), "secret");
        // A wrong phrase isn't detected as such. Decryption just has to give some other text,
        // without throwing.
        EXPECT_NE(DecryptPassword(Default), "secret");
    }
    {
        ScopedEnv Phrase(PassPhraseVariable, std::string(""));
        EXPECT_EQ(EncryptPassword("secret"), Default) << "an empty setting keeps the default";
    }
}

TEST(UCommonUtils, HexTextToInt) {
    EXPECT_EQ(HexTextToInt(""), 0u);
    EXPECT_EQ(HexTextToInt("0"), 0u);
    EXPECT_EQ(HexTextToInt("Ff"), 255u);
    EXPECT_EQ(HexTextToInt("1a2B"), 0x1A2Bu);
    // Sixteen digits are the most that fit into 64 bits. The 17-digit text below must throw
    // instead of wrapping round.
    EXPECT_EQ(HexTextToInt("FFFFFFFFFFFFFFFF"), UINT64_MAX);
    EXPECT_THROW(HexTextToInt("1FFFFFFFFFFFFFFFF"), EKestrova);
    EXPECT_THROW(HexTextToInt("0x1"), EKestrova);
}

TEST(UCommonUtils, StringCipherWithShortKeyTextZeroExtends) {
    const std::string Short = EncryptString("abc", "k");
    // A key text shorter than 8 bytes is filled with zero bytes, so "k" and "k" followed by seven
    // NULs are the same key. The explicit length 8 keeps those NULs in the string.
    EXPECT_EQ(Short, EncryptString("abc", std::string("k\0\0\0\0\0\0\0", 8)));
    EXPECT_EQ(DecryptString(Short, "k"), "abc");
    EXPECT_EQ(DecryptFromHex(EncryptToHex("abc", "key text"), "key text"), "abc");
}

TEST(UCommonUtils, FlagTexts) {
    EXPECT_EQ(BoolToFlagText(true), "1");
    EXPECT_EQ(BoolToFlagText(false), "0");
    struct Case {
        const char* Text;
        bool IsTrue;
        const char* Normal;
        const char* Check;
    };
    // The three functions differ on purpose in this table: FlagTextIsTrue accepts just "1",
    // NormalizeFlagText also takes "-1" and "True", and FlagTextToCheckText gives "-1" for "1"
    // alone. Matching is exact, so " 1" and "true" count as false throughout.
    const Case Cases[] = {
        {"1", true, "1", "-1"},    {"-1", false, "1", "0"},   {"True", false, "1", "0"},
        {"true", false, "0", "0"}, {"TRUE", false, "0", "0"}, {"0", false, "0", "0"},
        {"", false, "0", "0"},     {" 1", false, "0", "0"},   {"yes", false, "0", "0"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(FlagTextIsTrue(Item.Text), Item.IsTrue);
        EXPECT_EQ(NormalizeFlagText(Item.Text), Item.Normal);
        EXPECT_EQ(FlagTextToCheckText(Item.Text), Item.Check);
    }
}
