// Guards the DES block cipher against the standard's known answers and the openssl command.
#include "platform/crypto/Des.h"

#include <gtest/gtest.h>
#include <random>

#include "tests/common/TestSupport.h"

// Checks DES block encryption and decryption on fixed key, plaintext and ciphertext triples, then
// encryption of random data against the openssl program. Bytes are compared as hex text, which
// keeps a mismatch readable. This helper writes two uppercase digits per byte, high half first, so
// expected values in the table must be uppercase too.
static std::string ToHex(const uint8_t* Bytes, size_t Count) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    for (size_t Index = 0; Index < Count; ++Index) {
        Text += Digits[Bytes[Index] >> 4];
        Text += Digits[Bytes[Index] & 15];
    }
    return Text;
}

static std::vector<uint8_t> FromHex(const std::string& Text) {
    std::vector<uint8_t> Bytes;
    // Testing Pos + 1 avoids subtracting from an unsigned size, which would wrap on empty text. An
    // odd last digit is ignored.
    for (size_t Pos = 0; Pos + 1 < Text.size(); Pos += 2)
        Bytes.push_back(static_cast<uint8_t>(std::stoi(Text.substr(Pos, 2), nullptr, 16)));
    return Bytes;
}

TEST(Des, KnownAnswers) {
    struct Case {
        const char* Key;
        const char* Plain;
        const char* Cipher;
    };
    const Case Cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Key);
        // The key vector is a temporary that is destroyed when this statement ends.
        const DesCipher Cipher(FromHex(Item.Key).data());
        uint8_t Out[8];
        Cipher.EncryptBlock(FromHex(Item.Plain).data(), Out);
        EXPECT_EQ(ToHex(Out, 8), Item.Cipher);
        // Input and output are the same buffer, so this also checks that a block can be decrypted
        // in place.
        Cipher.DecryptBlock(Out, Out);
        EXPECT_EQ(ToHex(Out, 8), Item.Plain);
    }
}

TEST(Des, MatchesOpensslOnRandomKeysAndBlocks) {
    if (!testsupport::HaveProgram("openssl"))
        GTEST_SKIP() << "openssl not installed";
    testsupport::TempDir Dir;
    std::mt19937 Random(46);
    for (int Round = 0; Round < 4; ++Round) {
        uint8_t Key[8];
        for (uint8_t& Byte : Key)
            Byte = static_cast<uint8_t>(Random());
        // 64 bytes are eight whole blocks; with -nopad, openssl needs a multiple of 8.
        std::string Plain(64, '\0');
        for (char& Byte : Plain)
            Byte = static_cast<char>(Random());
        testsupport::WriteFile(Dir.File("plain.bin"), Plain);
        int ExitCode = -1;
        const std::string Expected = testsupport::RunCommand(
            "openssl enc -des-ecb -nopad -provider legacy -provider default -K " + ToHex(Key, 8) +
                " -in " + Dir.File("plain.bin"),
            &ExitCode);
        // OpenSSL 3 keeps single DES in its legacy provider, which an installation may lack, so a
        // failed command skips the test.
        if (ExitCode != 0)
            GTEST_SKIP() << "openssl has no legacy provider here";
        const DesCipher Cipher(Key);
        std::string Actual(Plain.size(), '\0');
        // ECB mode encrypts each block on its own, so separate EncryptBlock calls must match the
        // openssl output for the whole text.
        for (size_t Pos = 0; Pos < Plain.size(); Pos += 8)
            Cipher.EncryptBlock(reinterpret_cast<const uint8_t*>(Plain.data() + Pos),
                                reinterpret_cast<uint8_t*>(Actual.data() + Pos));
        EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(Actual.data()), Actual.size()),
                  ToHex(reinterpret_cast<const uint8_t*>(Expected.data()), Expected.size()));
    }
}
