// Fast line counting of text files, estimated from the first 256 MiB of very large files.
#include "files/base/UTxtFileLineCounter.h"

#include "files/base/UEncodingList.h"
#include "files/base/UFileIoInternal.h"

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// --- Byte kernel
// ----------------------------------------------------------------------------------

void TLineEndCounter::Add(const char* Data, size_t Size) {
    // Leaves a pending CR as it is, since an empty piece says nothing about the byte after it;
    // Data[0] below also needs at least one byte.
    if (Size == 0)
        return;
    // A CR that ended the previous piece is settled by this piece's first byte: "a\r" then "b"
    // counts it here, while "a\r" then "\nb" leaves the one break to the LF below.
    if (HasPendingCr_) {
        if (Data[0] != '\n')
            ++Count_;
        HasPendingCr_ = false;
    }
    size_t Index = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a lane counts an LF, or a CR whose next byte is not LF. Byte lanes
    // hold at most 255 before they are summed.
    const __m128i Lf = _mm_set1_epi8('\n');
    const __m128i Cr = _mm_set1_epi8('\r');
    const __m128i Zero = _mm_setzero_si128();
    // Seventeen bytes are needed, not sixteen, because NextBytes reads one byte past the block. At
    // least one byte therefore remains for the loop below, which is where a CR ending the piece is
    // noted.
    while (Index + 17 <= Size) {
        __m128i Lanes = Zero;
        for (int Round = 0; Round < 255 && Index + 17 <= Size; ++Round, Index += 16) {
            __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + Index));
            __m128i NextBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + Index + 1));
            __m128i IsLf = _mm_cmpeq_epi8(Bytes, Lf);
            __m128i IsLoneCr =
                _mm_andnot_si128(_mm_cmpeq_epi8(NextBytes, Lf), _mm_cmpeq_epi8(Bytes, Cr));
            // A matching lane holds 0xFF, which is -1, so subtracting it adds one to that lane's
            // count.
            Lanes = _mm_sub_epi8(Lanes, _mm_or_si128(IsLf, IsLoneCr));
        }
        // Adds up each half's eight lanes into its low 16 bits (at most 8 * 255 = 2040); element 4
        // is the upper half's sum.
        __m128i Sums = _mm_sad_epu8(Lanes, Zero);
        Count_ += _mm_cvtsi128_si32(Sums) + _mm_extract_epi16(Sums, 4);
    }
#endif
    for (; Index < Size; ++Index) {
        char Byte = Data[Index];
        if (Byte == '\n') {
            ++Count_;
        } else if (Byte == '\r') {
            if (Index + 1 == Size)
                HasPendingCr_ = true;
            else if (Data[Index + 1] != '\n')
                ++Count_;
        }
    }
}

// Counts a CR that ended the last piece, as no LF can follow it any more. Clearing the flag keeps
// a second call from counting it again.
void TLineEndCounter::Finish() {
    if (HasPendingCr_)
        ++Count_;
    HasPendingCr_ = false;
}

// --- Counter
// --------------------------------------------------------------------------------------

TCountLineResult TTxtFileLineCounter::Count() const {
    // Two-byte encodings need their own count: the byte 0A also occurs inside other characters,
    // such as U+010A, and would be taken for a line feed.
    std::string Key = NormalizeEncodingName(DetectFileEncoding(FileName_));
    if (Key == "ucs2le")
        return CountUcs2(/*BigEndian=*/false);
    if (Key == "ucs2be")
        return CountUcs2(/*BigEndian=*/true);
    return CountBytes();
}

TCountLineResult TTxtFileLineCounter::CountBytes() const {
    files_internal::TReadFile File;
    File.Open(FileName_);
    File.AdviseSequential();
    const int64_t FileSize = File.Size();
    const int64_t Span = std::min(FileSize, SampleSize);
    auto Buffer = std::make_unique<char[]>(
        static_cast<size_t>(std::min(ReadSize, std::max<int64_t>(Span, 1))));
    TLineEndCounter Counter;
    int64_t Position = 0;
    char LastByte = 0;
    while (Position < Span) {
        int64_t Got = File.ReadAt(Buffer.get(), std::min(ReadSize, Span - Position), Position);
        if (Got <= 0)
            break; // the file was shortened while counting: count what was read
        Counter.Add(Buffer.get(), static_cast<size_t>(Got));
        LastByte = Buffer[static_cast<size_t>(Got - 1)];
        Position += Got;
    }
    Counter.Finish();

    TCountLineResult Result;
    Result.Count = Counter.Count();
    // Only a sample read in full is scaled; a file shortened meanwhile keeps its plain count. The
    // result is rounded to thousands: 1,000,300 breaks in a sample of a file 2.5 times its size
    // give 2500.75, so 2,501,000.
    if (FileSize > Span && Position == Span) {
        Result.Estimated = true;
        double Scaled = static_cast<double>(FileSize) / static_cast<double>(SampleSize) *
                        static_cast<double>(Result.Count) / 1000.0;
        Result.Count = static_cast<int64_t>(std::nearbyint(Scaled)) * 1000;
    } else if (Position > 0 && LastByte != '\n' && LastByte != '\r') {
        ++Result.Count; // a last line without a line break
    }
    // Rounding can bring a small estimate to 0: 200 breaks in half the file give 0.4 thousand. A
    // file with content has at least one line; an empty one stays at 0.
    if (Position > 0 && Result.Count == 0)
        Result.Count = 1;
    return Result;
}

// Reads to the end whatever the file's size, so this count is never an estimate.
TCountLineResult TTxtFileLineCounter::CountUcs2(bool BigEndian) const {
    files_internal::TReadFile File;
    File.Open(FileName_);
    File.AdviseSequential();
    auto Buffer = std::make_unique<char[]>(static_cast<size_t>(ReadSize));
    const auto* Units = reinterpret_cast<const unsigned char*>(Buffer.get());
    auto UnitAt = [&](size_t Offset) {
        return BigEndian ? static_cast<uint16_t>((Units[Offset] << 8) | Units[Offset + 1])
                         : static_cast<uint16_t>((Units[Offset + 1] << 8) | Units[Offset]);
    };
    TCountLineResult Result;
    int64_t Position = 0;
    bool HasPendingCr = false;
    uint16_t LastUnit = 0;
    int64_t UnitsSeen = 0;
    for (;;) {
        // Reads stay even-sized from offset 0, so no unit is split between two reads.
        int64_t Got = File.ReadAt(Buffer.get(), ReadSize, Position);
        if (Got <= 0)
            break;
        Position += Got;
        // Drops an odd last byte, which is no whole unit.
        size_t End = static_cast<size_t>(Got) & ~static_cast<size_t>(1);
        for (size_t Offset = 0; Offset < End; Offset += 2) {
            uint16_t Unit = UnitAt(Offset);
            // A CR waits for the next unit, also across reads, so CR LF counts once and CR CR
            // twice.
            if (HasPendingCr) {
                if (Unit != 0x000A)
                    ++Result.Count;
                HasPendingCr = false;
            }
            if (Unit == 0x000A)
                ++Result.Count;
            else if (Unit == 0x000D)
                HasPendingCr = true;
        }
        if (End > 0) {
            LastUnit = UnitAt(End - 2);
            UnitsSeen += static_cast<int64_t>(End / 2);
        }
        if (Got < ReadSize)
            break;
    }
    // A CR ending the file is counted here, and LastUnit then keeps the next check from adding a
    // line for it.
    if (HasPendingCr)
        ++Result.Count;
    if (UnitsSeen > 0 && LastUnit != 0x000A && LastUnit != 0x000D)
        ++Result.Count; // a last line without a line break
    return Result;
}

TCountLineResult CountFileLines(const std::string& FileName) {
    return TTxtFileLineCounter(FileName).Count();
}
