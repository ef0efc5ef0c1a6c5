// Saved-password cipher and flag texts.
#include "support/UCommonUtils.h"

#include <cstdlib>
#include <openssl/evp.h>

#include "platform/base/Error.h"
#include "platform/crypto/Des.h"

static const char* const NullCharError = "Error: the last char is NULL char.";
static const char* const NotHexError = "Error: not a Hex String";

// The pass phrase is a setting: the environment may replace the built-in default.
static std::string PassPhrase() {
    const char* Value = std::getenv(PassPhraseVariable);
    // A variable set to the empty text counts as unset, so the default applies.
    if (Value && *Value)
        return Value;
    return "90867";
}

// Lower-case hex MD5 of the pass phrase.
static std::string KeyTextOf(const std::string& Phrase) {
    // The buffer fits the largest digest of the library; MD5 sets Length to 16, which gives 32 hex
    // digits.
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    if (EVP_Digest(Phrase.data(), Phrase.size(), Digest, &Length, EVP_md5(), nullptr) != 1)
        throw EKestrova("MD5 digest is not available");
    static const char Hex[] = "0123456789abcdef";
    std::string Text;
    for (unsigned int Index = 0; Index < Length; ++Index) {
        Text += Hex[Digest[Index] >> 4];
        Text += Hex[Digest[Index] & 0x0F];
    }
    return Text;
}

// The characters themselves are the key bytes, not the values they spell as hex. Of the 32 digits
// from KeyTextOf only the first 8 count; stored passwords depend on this and on their lower case.
static DesCipher CipherOf(const std::string& KeyText) {
    uint8_t Key[8] = {};
    for (size_t Index = 0; Index < 8 && Index < KeyText.size(); ++Index)
        Key[Index] = static_cast<uint8_t>(KeyText[Index]);
    return DesCipher(Key);
}

static int HexDigitValue(char Ch) {
    if (Ch >= '0' && Ch <= '9')
        return Ch - '0';
    if (Ch >= 'A' && Ch <= 'F')
        return Ch - 'A' + 10;
    if (Ch >= 'a' && Ch <= 'f')
        return Ch - 'a' + 10;
    return -1;
}

std::string EncryptString(const std::string& Text, const std::string& KeyText) {
    // DecryptString strips every zero byte at the end, so a text's own final zero would be lost
    // with the padding.
    if (!Text.empty() && Text.back() == '\0')
        throw EKestrova(NullCharError);
    std::string Padded = Text;
    // The outer remainder keeps whole blocks as they are: 5 bytes get 3 zeros, 8 bytes get none
    // rather than 8.
    Padded.append((8 - Padded.size() % 8) % 8, '\0');
    const DesCipher Cipher = CipherOf(KeyText);
    std::string Result(Padded.size(), '\0');
    for (size_t Pos = 0; Pos < Padded.size(); Pos += 8)
        Cipher.EncryptBlock(reinterpret_cast<const uint8_t*>(Padded.data() + Pos),
                            reinterpret_cast<uint8_t*>(Result.data() + Pos));
    return Result;
}

std::string DecryptString(const std::string& Bytes, const std::string& KeyText) {
    const DesCipher Cipher = CipherOf(KeyText);
    // Rounds down to whole blocks: 20 bytes give 16, fewer than 8 give an empty result.
    const size_t Whole = Bytes.size() / 8 * 8;
    std::string Result(Whole, '\0');
    for (size_t Pos = 0; Pos < Whole; Pos += 8)
        Cipher.DecryptBlock(reinterpret_cast<const uint8_t*>(Bytes.data() + Pos),
                            reinterpret_cast<uint8_t*>(Result.data() + Pos));
    while (!Result.empty() && Result.back() == '\0')
        Result.pop_back();
    return Result;
}

std::string EncryptToHex(const std::string& Text, const std::string& KeyText) {
    static const char Hex[] = "0123456789ABCDEF";
    const std::string Bytes = EncryptString(Text, KeyText);
    std::string Result;
    Result.reserve(Bytes.size() * 2);
    // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 127 too.
    for (unsigned char Byte : Bytes) {
        Result += Hex[Byte >> 4];
        Result += Hex[Byte & 0x0F];
    }
    return Result;
}

std::string DecryptFromHex(const std::string& HexText, const std::string& KeyText) {
    std::string Bytes;
    Bytes.reserve(HexText.size() / 2);
    // An unpaired last character is never looked at, so it raises no error even when it is no hex
    // digit.
    for (size_t Pos = 0; Pos + 1 < HexText.size(); Pos += 2)
        Bytes += static_cast<char>(HexTextToInt(HexText.substr(Pos, 2)));
    return DecryptString(Bytes, KeyText);
}

uint64_t HexTextToInt(const std::string& Text) {
    // Sixteen digits fill the 64 bits; one more would push the first out.
    if (Text.size() > 16)
        throw EKestrova(NotHexError);
    uint64_t Value = 0;
    for (char Ch : Text) {
        const int Digit = HexDigitValue(Ch);
        if (Digit < 0)
            throw EKestrova(NotHexError);
        // "1F" gives 1, then 16 + 15 = 31.
        Value = (Value << 4) | static_cast<uint64_t>(Digit);
    }
    return Value;
}

std::string EncryptPassword(const std::string& Password) {
    // The key is derived anew on each call. A password reads back only under the phrase it was
    // stored with.
    return EncryptToHex(Password, KeyTextOf(PassPhrase()));
}

std::string DecryptPassword(const std::string& StoredForm) {
    return DecryptFromHex(StoredForm, KeyTextOf(PassPhrase()));
}

std::string BoolToFlagText(bool Flag) {
    return Flag ? "1" : "0";
}

bool FlagTextIsTrue(const std::string& Text) {
    return Text == "1";
}

std::string NormalizeFlagText(const std::string& Text) {
    // Letter case counts: "true" gives "0".
    return Text == "1" || Text == "-1" || Text == "True" ? "1" : "0";
}

std::string FlagTextToCheckText(const std::string& Text) {
    // "-1" itself gives "0" here; NormalizeFlagText turns it into "1" first.
    return Text == "1" ? "-1" : "0";
}
