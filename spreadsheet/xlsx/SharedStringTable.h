// The shared texts of an XLSX package as the reader keeps them: one text buffer and where each
// text ends, so that a table of millions costs its text and 8 bytes a text; texts past a bound
// go to a temporary file, so that a small package of gigabytes of texts holds no gigabytes.
#pragma once

#include "spreadsheet/model/SpreadsheetTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TsTempFileStream;

/// The texts in the order of the file, each with the runs of its formatting (the few formatted
/// texts keep their runs aside). Texts are only added; the buffers grow in place where the
/// system can move their pages. Once the texts pass the spill bound they move to a temporary
/// file (removed when the table goes) and are read back one at a time.
class TsSharedStringTable {
public:
    TsSharedStringTable();
    ~TsSharedStringTable();
    TsSharedStringTable(const TsSharedStringTable&) = delete;
    TsSharedStringTable& operator=(const TsSharedStringTable&) = delete;
    TsSharedStringTable(TsSharedStringTable&& AOther) noexcept;
    TsSharedStringTable& operator=(TsSharedStringTable&& AOther) noexcept;

    /// The most text bytes held in memory before they move to a temporary file (64 MiB).
    static constexpr uint64_t DefaultSpillBytes = uint64_t(64) << 20;
    /// Sets that bound for this table (tests spill small tables); 0 never spills.
    void SetSpillBytes(uint64_t ABytes) { FSpillBytes = ABytes; }
    bool IsSpilled() const { return FSpill != nullptr; }

    uint64_t Count() const { return FCount; }
    /// The text of entry AIndex (< Count()); valid until the next Add or Text.
    std::string_view Text(size_t AIndex) const {
        const uint64_t End = FEnds[AIndex] & EndMask;
        const uint64_t Begin = AIndex == 0 ? 0 : FEnds[AIndex - 1] & EndMask;
        if (FSpill) [[unlikely]]
            return ReadBack(Begin, End - Begin);
        return std::string_view(FText + Begin, End - Begin);
    }
    /// The size in bytes of the text of entry AIndex (< Count()), without reading it back.
    uint64_t TextSize(size_t AIndex) const {
        const uint64_t End = FEnds[AIndex] & EndMask;
        return End - (AIndex == 0 ? 0 : FEnds[AIndex - 1] & EndMask);
    }
    /// Frees the room of the text read back last (a huge one is not kept for the next).
    void ForgetReadBack() const { std::string().swap(FReadBack); }
    /// The runs of entry AIndex; empty for a plain text.
    std::span<const TsRichTextParam> RichText(size_t AIndex) const;

    void Add(std::string_view AText, const TsRichTextParams& ARichText = {});
    /// Gives back the room the buffers hold beyond their contents.
    void Trim();
    void Clear();
    /// The bytes the table holds in memory, room included (what the memory ceiling counts).
    uint64_t Bytes() const;

private:
    /// Moves the texts held so far to a temporary file; the later ones are written there.
    void Spill();
    std::string_view ReadBack(uint64_t ABegin, uint64_t ASize) const;

    /// The top bit of an end marks a text with runs.
    static constexpr uint64_t RichFlag = uint64_t(1) << 63;
    static constexpr uint64_t EndMask = RichFlag - 1;
    /// Where the runs of one formatted text lie in FRuns.
    struct TRichEntry {
        uint64_t Index = 0;
        uint64_t FirstRun = 0;
        uint64_t RunCount = 0;
    };

    /// Buffers of plain bytes, grown with realloc so that large ones move by remapping pages.
    char* FText = nullptr;
    uint64_t FTextSize = 0;
    uint64_t FTextRoom = 0;
    uint64_t* FEnds = nullptr;
    uint64_t FCount = 0;
    uint64_t FEndsRoom = 0;
    std::vector<TsRichTextParam> FRuns;
    std::vector<TRichEntry> FRich;
    uint64_t FSpillBytes = DefaultSpillBytes;
    /// The texts once spilled, FTextSize bytes; FText is then empty.
    std::unique_ptr<TsTempFileStream> FSpill;
    /// The text read back last.
    mutable std::string FReadBack;
};
