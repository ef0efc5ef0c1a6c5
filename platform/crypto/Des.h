// Single DES block cipher (FIPS 46-3): 64-bit blocks, one 8-byte key, each block on its own.
#pragma once

#include <array>
#include <cstdint>

/// The 16 round keys of one DES key, ready to encipher or decipher blocks.
class DesCipher {
public:
    /// Key: 8 bytes; the parity bits (lowest of each byte) are ignored.
    explicit DesCipher(const uint8_t Key[8]);

    /// Enciphers 8 bytes from In to Out (In and Out may be the same).
    void EncryptBlock(const uint8_t In[8], uint8_t Out[8]) const;
    /// Deciphers 8 bytes from In to Out (In and Out may be the same).
    void DecryptBlock(const uint8_t In[8], uint8_t Out[8]) const;

private:
    void Crypt(const uint8_t In[8], uint8_t Out[8], bool Decrypt) const;

    /// 48-bit round keys, in the low bits.
    std::array<uint64_t, 16> RoundKeys_{};
};
