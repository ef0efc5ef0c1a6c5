// DES by the standard's tables; bit 1 is the most significant bit of the first byte.
#include "platform/crypto/Des.h"

#include <cstddef>

// Entries count from 1 at the top bit: 58 comes first, so bit 58 of the block becomes bit 1 of the
// result.
static const uint8_t InitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// Undoes InitialPermutation: that moves bit 58 to place 1, and entry 58 here is 1, which moves it
// back. A change to one table needs the matching change in the other.
static const uint8_t FinalPermutation[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

// Widens 32 bits to 48: each run of six is a group of four bits with the neighbouring bit on
// either side, wrapping round, so the first six are 32, 1, 2, 3, 4, 5.
static const uint8_t Expansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

static const uint8_t PPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                         26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                         3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Leaves out 8, 16 and so on to 64, the lowest bit of each key byte, which is why parity has no
// effect. The first 28 entries form the left half and the last 28 the right.
static const uint8_t PermutedChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                            10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                            63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                            14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries draw on bits 1 to 28, the left half, and the other 24 on the right half.
static const uint8_t PermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so after the last round both halves are back where they started.
static const uint8_t LeftShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// One box per six-bit group, each stored as four rows of 16 values from 0 to 15, hence the index
// Row * 16 + Column.
static const uint8_t SBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Applies a permutation table: output bit i (from the top) is input bit Table[i] of an InBits-bit
// value.
static uint64_t Permute(uint64_t Input, const uint8_t* Table, int OutBits, int InBits) {
    uint64_t Output = 0;
    // The shift InBits - Table[Index] turns a place counted from the top into one counted from the
    // low end: entry 58 of a 64-bit value is read with a shift of 6.
    for (int Index = 0; Index < OutBits; ++Index)
        Output = (Output << 1) | ((Input >> (InBits - Table[Index])) & 1);
    return Output;
}

// The first byte ends in the top bits, where the tables start counting, whatever the machine's
// byte order.
static uint64_t LoadBlock(const uint8_t Bytes[8]) {
    uint64_t Value = 0;
    for (int Index = 0; Index < 8; ++Index)
        Value = (Value << 8) | Bytes[Index];
    return Value;
}

static void StoreBlock(uint64_t Value, uint8_t Bytes[8]) {
    for (int Index = 7; Index >= 0; --Index) {
        Bytes[Index] = static_cast<uint8_t>(Value & 0xFF);
        Value >>= 8;
    }
}

// Half must have nothing above bit 27, or the right shift would bring stray bits down. 0x8000000
// turned by 1 gives 1: the mask drops the bit shifted out at the top.
static uint32_t Rotate28(uint32_t Half, int Count) {
    return ((Half << Count) | (Half >> (28 - Count))) & 0x0FFFFFFF;
}

DesCipher::DesCipher(const uint8_t Key[8]) {
    const uint64_t Choice = Permute(LoadBlock(Key), PermutedChoice1, 56, 64);
    uint32_t Left = static_cast<uint32_t>(Choice >> 28) & 0x0FFFFFFF;
    uint32_t Right = static_cast<uint32_t>(Choice) & 0x0FFFFFFF;
    for (int Round = 0; Round < 16; ++Round) {
        // The turns add up from round to round, so the keys must be made in order.
        Left = Rotate28(Left, LeftShifts[Round]);
        Right = Rotate28(Right, LeftShifts[Round]);
        const uint64_t Joined = (static_cast<uint64_t>(Left) << 28) | Right;
        RoundKeys_[static_cast<std::size_t>(Round)] = Permute(Joined, PermutedChoice2, 48, 56);
    }
}

// The cipher function f(R, K): expansion, key mixing, S-boxes, permutation P.
static uint32_t Feistel(uint32_t Right, uint64_t RoundKey) {
    const uint64_t Mixed = Permute(Right, Expansion, 48, 32) ^ RoundKey;
    uint32_t Substituted = 0;
    for (int Box = 0; Box < 8; ++Box) {
        const unsigned Six = static_cast<unsigned>(Mixed >> (42 - 6 * Box)) & 0x3F;
        // The outer two bits pick the row, the inner four the column: 011011 in the first box
        // gives row 1, column 13, entry 29, which is 5.
        const unsigned Row = ((Six & 0x20) >> 4) | (Six & 1);
        const unsigned Column = (Six >> 1) & 0x0F;
        Substituted = (Substituted << 4) | SBoxes[Box][Row * 16 + Column];
    }
    return static_cast<uint32_t>(Permute(Substituted, PPermutation, 32, 32));
}

// Both directions run the same 16 rounds; deciphering only takes the round keys from last to
// first. The whole block is read before Out is written, so one buffer can serve for both.
void DesCipher::Crypt(const uint8_t In[8], uint8_t Out[8], bool Decrypt) const {
    const uint64_t Permuted = Permute(LoadBlock(In), InitialPermutation, 64, 64);
    uint32_t Left = static_cast<uint32_t>(Permuted >> 32);
    uint32_t Right = static_cast<uint32_t>(Permuted);
    for (int Round = 0; Round < 16; ++Round) {
        const uint64_t Key = RoundKeys_[static_cast<std::size_t>(Decrypt ? 15 - Round : Round)];
        const uint32_t Next = Left ^ Feistel(Right, Key);
        Left = Right;
        Right = Next;
    }
    // The halves are swapped once more before the final permutation.
    const uint64_t PreOutput = (static_cast<uint64_t>(Right) << 32) | Left;
    StoreBlock(Permute(PreOutput, FinalPermutation, 64, 64), Out);
}

void DesCipher::EncryptBlock(const uint8_t In[8], uint8_t Out[8]) const {
    Crypt(In, Out, false);
}

void DesCipher::DecryptBlock(const uint8_t In[8], uint8_t Out[8]) const {
    Crypt(In, Out, true);
}
