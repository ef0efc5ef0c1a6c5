// The shared texts of an XLSX package as the reader keeps them.
#include "spreadsheet/xlsx/SharedStringTable.h"

#include "platform/base/Error.h"
#include "spreadsheet/model/ReaderWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

/// Gives a buffer room for at least ANeeded items, half again as much as before at least: realloc
/// moves a large buffer by remapping its pages, without a second copy beside the first.
template <typename T> void Grow(T*& AData, uint64_t& ARoom, uint64_t ANeeded) {
    if (ANeeded <= ARoom) [[likely]]
        return;
    // With 4096 bytes of room and 4097 needed, the new room is 6144, so adding texts one by one
    // rarely reallocates. A first allocation takes at least 4096 bytes, which is 512 ends.
    uint64_t Room = std::max<uint64_t>(ANeeded, ARoom + ARoom / 2);
    Room = std::max<uint64_t>(Room, 4096 / sizeof(T));
    if (Room > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated; AData still owns it when bad_alloc is thrown.
    void* Moved = std::realloc(AData, static_cast<size_t>(Room * sizeof(T)));
    if (!Moved)
        throw std::bad_alloc();
    AData = static_cast<T*>(Moved);
    ARoom = Room;
}

/// Gives back the room past the first ASize items.
template <typename T> void Fit(T*& AData, uint64_t& ARoom, uint64_t ASize) {
    if (ASize == ARoom)
        return;
    // Emptied by hand, since realloc to zero bytes does not behave the same everywhere.
    if (ASize == 0) {
        std::free(AData);
        AData = nullptr;
        ARoom = 0;
        return;
    }
    // A failed shrink is no error: the larger block and its room stay in use.
    if (void* Moved = std::realloc(AData, static_cast<size_t>(ASize * sizeof(T)))) {
        AData = static_cast<T*>(Moved);
        ARoom = ASize;
    }
}

} // namespace

TsSharedStringTable::TsSharedStringTable() = default;

TsSharedStringTable::~TsSharedStringTable() {
    std::free(FText);
    std::free(FEnds);
}

// The file receives the same bytes from offset 0, so the ends already recorded hold as file
// offsets and FTextSize goes on counting.
void TsSharedStringTable::Spill() {
    FSpill = std::make_unique<TsTempFileStream>("kestrova-texts-", std::string());
    if (FTextSize > 0)
        FSpill->Write(FText, static_cast<int64_t>(FTextSize));
    std::free(FText);
    FText = nullptr;
    FTextRoom = 0;
}

std::string_view TsSharedStringTable::ReadBack(uint64_t ABegin, uint64_t ASize) const {
    FReadBack.resize(static_cast<size_t>(ASize));
    FSpill->Seek(static_cast<int64_t>(ABegin), SeekOrigin::Beginning);
    int64_t Done = 0;
    // One Read may give fewer bytes than asked, so the loop goes on until the whole text is there.
    while (Done < static_cast<int64_t>(ASize)) {
        const int64_t Got =
            FSpill->Read(FReadBack.data() + Done, static_cast<int64_t>(ASize) - Done);
        if (Got <= 0)
            throw EInOutError("The temporary file of the shared texts ends before its texts");
        Done += Got;
    }
    // The next Add writes at the end again.
    FSpill->Seek(0, SeekOrigin::End);
    return FReadBack;
}

TsSharedStringTable::TsSharedStringTable(TsSharedStringTable&& AOther) noexcept
    : FText(std::exchange(AOther.FText, nullptr)), FTextSize(std::exchange(AOther.FTextSize, 0)),
      FTextRoom(std::exchange(AOther.FTextRoom, 0)), FEnds(std::exchange(AOther.FEnds, nullptr)),
      FCount(std::exchange(AOther.FCount, 0)), FEndsRoom(std::exchange(AOther.FEndsRoom, 0)),
      FRuns(std::move(AOther.FRuns)), FRich(std::move(AOther.FRich)),
      FSpillBytes(AOther.FSpillBytes), FSpill(std::move(AOther.FSpill)) {}

TsSharedStringTable& TsSharedStringTable::operator=(TsSharedStringTable&& AOther) noexcept {
    if (this != &AOther) {
        // Clear releases what this table held before the swaps, so AOther is left empty; the two
        // spill bounds change places.
        Clear();
        std::swap(FText, AOther.FText);
        std::swap(FTextSize, AOther.FTextSize);
        std::swap(FTextRoom, AOther.FTextRoom);
        std::swap(FEnds, AOther.FEnds);
        std::swap(FCount, AOther.FCount);
        std::swap(FEndsRoom, AOther.FEndsRoom);
        FRuns.swap(AOther.FRuns);
        FRich.swap(AOther.FRich);
        std::swap(FSpillBytes, AOther.FSpillBytes);
        FSpill.swap(AOther.FSpill);
    }
    return *this;
}

std::span<const TsRichTextParam> TsSharedStringTable::RichText(size_t AIndex) const {
    if ((FEnds[AIndex] & RichFlag) == 0)
        return {};
    // Add appends entries with a growing index, so FRich is sorted and can be searched by halves.
    // The flag tested above means the entry exists, hence no check against the end.
    const auto Found =
        std::lower_bound(FRich.begin(), FRich.end(), AIndex,
                         [](const TRichEntry& AEntry, uint64_t AAt) { return AEntry.Index < AAt; });
    return std::span<const TsRichTextParam>(FRuns).subspan(Found->FirstRun, Found->RunCount);
}

void TsSharedStringTable::Add(std::string_view AText, const TsRichTextParams& ARichText) {
    // With a bound of 10 and 8 bytes held, a text of 3 moves the 8 to the file first and is then
    // written after them.
    if (!FSpill && FSpillBytes > 0 && FTextSize + AText.size() > FSpillBytes) [[unlikely]]
        Spill();
    if (!FSpill)
        Grow(FText, FTextRoom, FTextSize + AText.size());
    // Both buffers have their room before anything is recorded: if Grow throws, FCount and
    // FTextSize are unchanged.
    Grow(FEnds, FEndsRoom, FCount + 1);
    if (!ARichText.empty()) {
        // FRuns.size() is taken before the insert, so it is the position of this text's first run.
        FRich.push_back({FCount, FRuns.size(), ARichText.size()});
        FRuns.insert(FRuns.end(), ARichText.begin(), ARichText.end());
    }
    if (FSpill)
        FSpill->Write(AText.data(), static_cast<int64_t>(AText.size()));
    else if (!AText.empty())
        std::memcpy(FText + FTextSize, AText.data(), AText.size());
    FTextSize += AText.size();
    // Ends accumulate: "ab" then "cde" gives 2 and 5, and the second text is bytes 2 to 5. With
    // runs, the 5 also carries the top bit, which readers mask off.
    FEnds[FCount++] = FTextSize | (ARichText.empty() ? 0 : RichFlag);
}

void TsSharedStringTable::Trim() {
    if (!FSpill)
        Fit(FText, FTextRoom, FTextSize);
    Fit(FEnds, FEndsRoom, FCount);
    FRuns.shrink_to_fit();
    FRich.shrink_to_fit();
}

// The spill bound survives, and without FSpill the next Add collects in memory again.
void TsSharedStringTable::Clear() {
    std::free(FText);
    std::free(FEnds);
    FText = nullptr;
    FEnds = nullptr;
    FTextSize = FTextRoom = FCount = FEndsRoom = 0;
    FRuns = {};
    FRich = {};
    FSpill.reset();
    FReadBack = {};
}

// Counts room, not contents: one short plain text in a new table makes 4096 + 512 * 8 = 8192
// bytes. Spilled texts add nothing, as FTextRoom is then 0.
uint64_t TsSharedStringTable::Bytes() const {
    return FTextRoom + FEndsRoom * sizeof(uint64_t) + FRuns.capacity() * sizeof(TsRichTextParam) +
           FRich.capacity() * sizeof(TRichEntry);
}
