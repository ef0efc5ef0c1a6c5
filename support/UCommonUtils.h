// Saved-password cipher (DES in ECB over zero-padded bytes, hex text) and the flag texts of check
// boxes.
#pragma once

#include <cstdint>
#include <string>

/// Environment variable that overrides the cipher's pass phrase (default "90867").
inline constexpr const char* PassPhraseVariable = "KESTROVA_PASS_PHRASE";

/// The stored form of a password: upper-case hex of its DES-enciphered, zero-padded bytes.
/// The empty password gives the empty text. Throws EKestrova "Error: the last char is NULL char."
/// when the password ends with a zero byte.
std::string EncryptPassword(const std::string& Password);
/// The password of a stored form (either letter case). Throws EKestrova "Error: not a Hex String"
/// on a character that is no hex digit. A final odd digit and bytes after the last whole block are
/// ignored.
std::string DecryptPassword(const std::string& StoredForm);

/// EncryptString, then each byte as two upper-case hex digits.
std::string EncryptToHex(const std::string& Text, const std::string& KeyText);
/// The bytes of the digit pairs, then DecryptString.
std::string DecryptFromHex(const std::string& HexText, const std::string& KeyText);
/// Zero-pads Text to a multiple of 8 bytes and enciphers each block with the first 8 bytes of
/// KeyText (zero-extended). Throws "Error: the last char is NULL char." when Text ends with a zero
/// byte.
std::string EncryptString(const std::string& Text, const std::string& KeyText);
/// Deciphers each whole 8-byte block and removes the zero bytes at the end.
std::string DecryptString(const std::string& Bytes, const std::string& KeyText);
/// Value of a text of hex digits, most significant first ("" is 0).
/// Throws EKestrova "Error: not a Hex String" on any other character or more than 16 digits.
uint64_t HexTextToInt(const std::string& Text);

/// "1" for true, "0" for false.
std::string BoolToFlagText(bool Flag);
/// Whether the text is exactly "1".
bool FlagTextIsTrue(const std::string& Text);
/// "1" when the text is exactly "1", "-1" or "True"; otherwise "0".
std::string NormalizeFlagText(const std::string& Text);
/// "-1" when the text is exactly "1"; otherwise "0".
std::string FlagTextToCheckText(const std::string& Text);
