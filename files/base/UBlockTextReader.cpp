// The one line reader of text files: hands out UTF-8 lines of a file in any encoding, block by
// block.
#include "files/base/UBlockTextReader.h"

#include "files/base/UEncodingList.h"
#include "files/base/UFileIoInternal.h"

#include "core/records/UItemSettingError.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"

#include "support/ULog.h"
#include "support/ULogger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

static constexpr size_t NoPosition = std::string::npos;
static constexpr std::string_view BlockUtf8ByteOrderMark = "\xEF\xBB\xBF";

TBlockTextReader::TBlockTextReader(int64_t BlockSize, int64_t MemoryLimit)
    : BlockSize_(std::max<int64_t>(BlockSize, 1)), MemoryLimit_(MemoryLimit) {}

TBlockTextReader::~TBlockTextReader() = default;

// --- Setup
// ----------------------------------------------------------------------------------------

void TBlockTextReader::SetFileName(const std::string& FileName) {
    FileName_ = FileName;
    File_.reset();
    InMemory_ = false;
    FileSize_ = 0;
    IsShortened_ = false;
    StartPosition_ = 0;
    ReadLimit_ = 0;
    LineMarks_.clear();
    Reset(); // a file that fails to open leaves nothing of the previous one readable

    auto File = std::make_unique<files_internal::TReadFile>();
    File->Open(FileName);
    FileSize_ = File->Size();
    MemoryFilled_ = 0;
    if (FileSize_ <= MemoryLimit_) {
        // The copy is filled block by block as the reading reaches it: a caller that reads only
        // the first lines (a sample, a layout check) does not pay for the whole file.
        ReserveMemory(FileSize_);
        InMemory_ = true;
    } else {
        Memory_.reset();
        MemoryCapacity_ = 0;
    }
    File->AdviseSequential();
    File_ = std::move(File);
    ReadLimit_ = FileSize_;
    Reset();
}

bool TBlockTextReader::FillMemory(int64_t End) {
    End = std::min(End, FileSize_);
    while (MemoryFilled_ < End && File_) {
        const int64_t Got =
            File_->ReadAt(Memory_.get() + MemoryFilled_, End - MemoryFilled_, MemoryFilled_);
        if (Got <= 0) {
            // The file was shortened since it was opened: the line the cut falls in is not whole.
            FileSize_ = MemoryFilled_;
            ReadLimit_ = std::min(ReadLimit_, FileSize_);
            IsShortened_ = true;
            break;
        }
        MemoryFilled_ += Got;
    }
    if (MemoryFilled_ >= FileSize_)
        File_.reset(); // the copy is complete
    return MemoryFilled_ >= End;
}

void TBlockTextReader::TFreeMemory::operator()(char* Block) const {
    std::free(Block);
}

void TBlockTextReader::ReserveMemory(int64_t Size) {
    if (Memory_ && MemoryCapacity_ >= Size)
        return;
    // Filling a fresh buffer costs a page fault per page; huge pages and no zero-fill keep the copy
    // close to the speed of the read itself.
    constexpr size_t HugePage = 2 << 20;
    const size_t Wanted = static_cast<size_t>(std::max<int64_t>(Size, 1));
    Memory_.reset();
    if (Wanted < HugePage) {
        Memory_.reset(static_cast<char*>(std::malloc(Wanted)));
        MemoryCapacity_ = static_cast<int64_t>(Wanted);
    } else {
        size_t Capacity = (Wanted + HugePage - 1) / HugePage * HugePage;
        Memory_.reset(static_cast<char*>(std::aligned_alloc(HugePage, Capacity)));
        if (Memory_)
            ::madvise(Memory_.get(), Capacity, MADV_HUGEPAGE);
        MemoryCapacity_ = static_cast<int64_t>(Capacity);
    }
    if (!Memory_) {
        MemoryCapacity_ = 0;
        throw std::bad_alloc();
    }
}

void TBlockTextReader::SetStartPosition(int64_t Offset) {
    StartPosition_ = std::clamp<int64_t>(Offset, 0, FileSize_);
    LineMarks_.clear();
    Reset();
}

void TBlockTextReader::SetEncodingName(const std::string& Name) {
    if (Name.empty() || IsAutoDetectEncoding(Name)) {
        ApplyEncodingName(DetectFileEncoding(FileName_));
        return;
    }
    if (IsEncodingSet_ && Name == EncodingName_)
        return;
    ApplyEncodingName(Name);
}

void TBlockTextReader::ApplyEncodingName(const std::string& Name) {
    // An unknown code page named for ANSI would read the file as another one's characters.
    if (NormalizeEncodingName(EncodingNameToKey(Name)) == "ansi" && !RefusedAnsiCodePage().empty())
        throw EItemSettingError("The file " + FileName_ +
                                " cannot be read: " + EncodingWriteProblem(Name) + ".");
    EncodingName_ = Name;
    TLog::GetLogger().Debug("BlockTextReader EncodingName " + Name);
    EncodingKey_ = NormalizeEncodingName(Name);
    RawLf_ = EncodeFromUtf8("\n", Name);
    RawCr_ = EncodeFromUtf8("\r", Name);
    LineMarks_.clear();
    Decoder_ = std::make_unique<TTextDecoder>(Name);
    Decoder_->SetFaultList(&Faults_);
    IsEncodingSet_ = true;
}

void TBlockTextReader::Reset() {
    ReadPosition_ = std::min(StartPosition_, ReadLimit_);
    // A streamed file that was closed has nothing left to read again.
    if (!InMemory_ && !File_)
        ReadLimit_ = ReadPosition_;
    if (Decoder_)
        Decoder_->Reset();
    ClearLineState();
}

void TBlockTextReader::ClearLineState() {
    Text_.clear();
    Pos_ = 0;
    NextLf_ = NextCr_ = NoPosition;
    LfScanned_ = CrScanned_ = 0;
    // Only a read from the very start of the file can begin with a byte-order mark.
    IsAtTextStart_ = StartPosition_ == 0;
    CurrentLine_ = {};
    CurrentLineBreak_ = {};
    LineNumber_ = 0;
    IsLineCut_ = false;
    CutText_ = std::string();
    Faults_.clear();
    FaultHead_ = 0;
    HasLineFault_ = false;
}

void TBlockTextReader::CloseFile() {
    if (InMemory_ && File_) {
        // A copy in memory stays readable to its end after the file is released.
        try {
            FillMemory(FileSize_);
        } catch (const std::exception&) {
            FileSize_ = MemoryFilled_;
            ReadLimit_ = std::min(ReadLimit_, FileSize_);
        }
    }
    File_.reset();
    if (!InMemory_)
        ReadLimit_ = ReadPosition_;
}

// --- Reading
// --------------------------------------------------------------------------------------

bool TBlockTextReader::HasNext() const {
    return Pos_ < Text_.size() || ReadPosition_ < ReadLimit_ || IsShortened_;
}

void TBlockTextReader::Next() {
    if (!IsEncodingSet_) {
        if (FileName_.empty()) {
            Decoder_ = std::make_unique<TTextDecoder>(std::string());
            Decoder_->SetFaultList(&Faults_);
        } else {
            SetEncodingName("Auto Detect");
        }
    }
    if (IsLineCut_) {
        IsLineCut_ = false;
        CutText_ = std::string();
    }
    for (;;) {
        size_t LineEnd = 0, NextStart = 0;
        if (!IsAtTextStart_ && FindLineEnd(LineEnd, NextStart)) {
            CurrentLine_ = std::string_view(Text_.data() + Pos_, LineEnd - Pos_);
            CurrentLineBreak_ =
                Text_[LineEnd] == '\n' ? "\n" : (NextStart - LineEnd == 2 ? "\r\n" : "\r");
            Pos_ = NextStart;
            break;
        }
        if (static_cast<int64_t>(Text_.size() - Pos_) > MaxLineSize_ && ReadPosition_ < ReadLimit_)
            [[unlikely]] {
            CutLine();
            ++LineNumber_;
            return;
        }
        const size_t LineSoFar = Text_.size() - Pos_;
        if (ReadBlock()) {
            if (LineSoFar >= static_cast<size_t>(BlockSize_)) {
                ReserveLineRest();
                // A line of many blocks may take seconds to gather.
                if ((LineSoFar >> 20) != ((Text_.size() - Pos_) >> 20))
                    ThrowIfStopRequested("Reading the text file");
            }
            continue;
        }
        // Nothing more to read: the rest is the last line, or the reader is past the end.
        CurrentLine_ = std::string_view(Text_.data() + Pos_, Text_.size() - Pos_);
        CurrentLineBreak_ = {};
        Pos_ = Text_.size();
        break;
    }
    HasLineFault_ = false;
    if (FaultHead_ < Faults_.size()) [[unlikely]]
        TakeLineFault(Pos_);
    ++LineNumber_;
}

void TBlockTextReader::DropPassedText() {
    // Keep only the unfinished line; the scan positions move with it.
    if (Pos_ == 0)
        return;
    {
        auto Shift = [this](size_t& Found, size_t& Scanned) {
            if (Found != NoPosition && Found >= Pos_) {
                Found -= Pos_;
                return;
            }
            Found = NoPosition;
            Scanned = Scanned > Pos_ ? Scanned - Pos_ : 0;
        };
        Shift(NextLf_, LfScanned_);
        Shift(NextCr_, CrScanned_);
        DropTextFaults(Pos_);
        Text_.erase(0, Pos_);
        Pos_ = 0;
    }
    // The room a huge line took goes back once it has passed (not while a line grows into it).
    const size_t Room = Text_.size() + static_cast<size_t>(BlockSize_);
    if (Text_.capacity() > 2 * Room && Text_.capacity() > 4 * static_cast<size_t>(BlockSize_)) {
        std::string Smaller;
        Smaller.reserve(Room);
        Smaller.assign(Text_);
        Text_.swap(Smaller);
    }
}

void TBlockTextReader::ReleaseSpareMemory() {
    CurrentLine_ = {};
    CurrentLineBreak_ = {};
    DropPassedText();
    if (IsLineCut_) {
        IsLineCut_ = false;
        CutText_ = std::string();
    }
}

void TBlockTextReader::ReserveLineRest() {
    // Only where LF and CR bytes are line breaks and the text keeps the size of the bytes.
    if ((EncodingKey_ != "utf8" && EncodingKey_ != "utf8bom") || ReadPosition_ >= ReadLimit_ ||
        Text_.capacity() > Text_.size() + static_cast<size_t>(BlockSize_))
        return;
    int64_t Rest = 0;
    const int64_t Limit = std::min(ReadLimit_ - ReadPosition_, MaxLineSize_);
    if (InMemory_ && !File_) {
        const char* From = Memory_.get() + ReadPosition_;
        for (int64_t At = 0; At < Limit && Rest == At; At += BlockSize_) {
            const size_t Count = static_cast<size_t>(std::min(BlockSize_, Limit - At));
            const void* Lf = std::memchr(From + At, '\n', Count);
            const void* Cr = std::memchr(From + At, '\r', Count);
            const char* Hit = static_cast<const char*>(Lf && Cr ? std::min(Lf, Cr) : Lf ? Lf : Cr);
            Rest = Hit ? Hit - From : At + static_cast<int64_t>(Count);
        }
    } else if (File_) {
        std::string Chunk(static_cast<size_t>(std::min<int64_t>(Limit, 1048576)), '\0');
        while (Rest < Limit) {
            const int64_t Got = File_->ReadAt(
                Chunk.data(), std::min<int64_t>(Limit - Rest, static_cast<int64_t>(Chunk.size())),
                ReadPosition_ + Rest);
            if (Got <= 0)
                break;
            const void* Lf = std::memchr(Chunk.data(), '\n', static_cast<size_t>(Got));
            const void* Cr = std::memchr(Chunk.data(), '\r', static_cast<size_t>(Got));
            const char* Hit = static_cast<const char*>(Lf && Cr ? std::min(Lf, Cr) : Lf ? Lf : Cr);
            if (Hit) {
                Rest += Hit - Chunk.data();
                break;
            }
            Rest += Got;
        }
    }
    // The block that ends the line is decoded whole: room for it too.
    Text_.reserve(Text_.size() + static_cast<size_t>(Rest + BlockSize_));
}

void TBlockTextReader::CutLine() {
    // The head stays readable; the rest of the line is read block by block and dropped.
    HasLineFault_ = false;
    if (FaultHead_ < Faults_.size())
        TakeLineFault(Text_.size());
    CutText_ = std::move(Text_);
    CutText_.erase(0, Pos_);
    CurrentLine_ = CutText_;
    CurrentLineBreak_ = {};
    IsLineCut_ = true;
    auto CountChars = [this](const char* From, size_t Count) {
        if (CountedChar_ != 0)
            CutLineCharCount_ += std::count(From, From + Count, CountedChar_);
    };
    CutLineCharCount_ = 0;
    CountChars(CutText_.data(), CutText_.size());
    Text_ = std::string();
    Pos_ = 0;
    NextLf_ = NextCr_ = NoPosition;
    LfScanned_ = CrScanned_ = 0;
    Faults_.clear();
    FaultHead_ = 0;
    for (;;) {
        size_t LineEnd = 0, NextStart = 0;
        if (FindLineEnd(LineEnd, NextStart)) {
            CountChars(Text_.data() + Pos_, LineEnd - Pos_);
            Pos_ = NextStart;
            break;
        }
        // A CR at the end may be the first half of a CR LF pair: it stays for the next block.
        const size_t Skipped =
            !Text_.empty() && Text_.back() == '\r' ? Text_.size() - 1 : Text_.size();
        CountChars(Text_.data() + Pos_, Skipped - Pos_);
        Pos_ = Skipped;
        if (!ReadBlock()) {
            CountChars(Text_.data() + Pos_, Text_.size() - Pos_);
            Pos_ = Text_.size();
            break;
        }
    }
    while (FaultHead_ < Faults_.size() && Faults_[FaultHead_].TextOffset < Pos_)
        ++FaultHead_;
}

void TBlockTextReader::TakeLineFault(size_t End) {
    if (Faults_[FaultHead_].TextOffset >= End)
        return;
    HasLineFault_ = true;
    LineFault_ = Faults_[FaultHead_];
    while (FaultHead_ < Faults_.size() && Faults_[FaultHead_].TextOffset < End)
        ++FaultHead_;
}

void TBlockTextReader::DropTextFaults(size_t Count) {
    if (Faults_.empty())
        return;
    Faults_.erase(Faults_.begin(), Faults_.begin() + static_cast<std::ptrdiff_t>(FaultHead_));
    FaultHead_ = 0;
    for (TDecodeFault& Fault : Faults_)
        Fault.TextOffset = Fault.TextOffset > Count ? Fault.TextOffset - Count : 0;
}

void TBlockTextReader::ThrowIfShortened() const {
    if (IsShortened_)
        throw EInOutError("The file \"" + FileName_ +
                          "\" was shortened by another program while it was read: line " +
                          std::to_string(LineNumber_ + 1) + " is cut short or missing");
}

bool TBlockTextReader::ReadBlock() {
    if (ReadPosition_ >= ReadLimit_ || (!InMemory_ && !File_)) {
        ThrowIfShortened();
        return false;
    }
    int64_t Count = std::min(BlockSize_, ReadLimit_ - ReadPosition_);
    std::string_view Raw;
    if (InMemory_) {
        if (!FillMemory(ReadPosition_ + Count)) {
            if (ReadPosition_ >= ReadLimit_) {
                ThrowIfShortened();
                return false;
            }
            Count = ReadLimit_ - ReadPosition_;
        }
        Raw = std::string_view(Memory_.get() + ReadPosition_, static_cast<size_t>(Count));
    } else {
        RawBlock_.resize(static_cast<size_t>(Count));
        int64_t Got = File_->ReadAt(RawBlock_.data(), Count, ReadPosition_);
        if (Got < Count) { // the file was shortened since it was opened
            ReadLimit_ = ReadPosition_ + Got;
            IsShortened_ = true;
        }
        Raw = std::string_view(RawBlock_.data(), static_cast<size_t>(Got));
    }
    ReadPosition_ += static_cast<int64_t>(Raw.size());
    const bool IsFinal = ReadPosition_ >= ReadLimit_;

    DropPassedText();
    const size_t FirstNewFault = Faults_.size();
    Decoder_->Decode(Raw, IsFinal, Text_);
    // The decoder counts bytes from the start of this block.
    const int64_t BlockStart = ReadPosition_ - static_cast<int64_t>(Raw.size());
    for (size_t Index = FirstNewFault; Index < Faults_.size(); ++Index)
        Faults_[Index].ByteOffset += BlockStart;
    if (IsAtTextStart_)
        StripByteOrderMark();
    if (IsFinal)
        IsAtTextStart_ = false;
    return true;
}

void TBlockTextReader::StripByteOrderMark() {
    std::string_view Head = std::string_view(Text_).substr(0, BlockUtf8ByteOrderMark.size());
    if (Head.size() < BlockUtf8ByteOrderMark.size() && BlockUtf8ByteOrderMark.starts_with(Head))
        return; // too little text yet to tell
    if (Head == BlockUtf8ByteOrderMark) {
        DropTextFaults(BlockUtf8ByteOrderMark.size());
        Text_.erase(0, BlockUtf8ByteOrderMark.size());
        NextLf_ = NextCr_ = NoPosition;
        LfScanned_ = CrScanned_ = 0;
    }
    IsAtTextStart_ = false;
}

bool TBlockTextReader::FindLineEnd(size_t& LineEnd, size_t& NextStart) {
    const char* Data = Text_.data();
    const size_t Size = Text_.size();
    // Each search resumes where the last one stopped, so every byte is scanned once per character.
    auto Search = [&](char Wanted, size_t& Found, size_t& Scanned) {
        if (Found != NoPosition && Found >= Pos_)
            return;
        size_t From = Found == NoPosition ? std::max(Scanned, Pos_) : Pos_;
        const void* Hit = From < Size ? std::memchr(Data + From, Wanted, Size - From) : nullptr;
        if (Hit) {
            Found = static_cast<size_t>(static_cast<const char*>(Hit) - Data);
        } else {
            Found = NoPosition;
            Scanned = Size;
        }
    };
    Search('\n', NextLf_, LfScanned_);
    Search('\r', NextCr_, CrScanned_);
    size_t End = std::min(NextLf_, NextCr_);
    if (End == NoPosition)
        return false;
    if (End == NextCr_) {
        if (End + 1 < Size) {
            NextStart = End + (Data[End + 1] == '\n' ? 2 : 1);
        } else {
            // A CR at the end of the decoded text may be the first half of a CR LF pair.
            if (ReadPosition_ < ReadLimit_)
                return false;
            NextStart = End + 1;
        }
    } else {
        NextStart = End + 1;
    }
    LineEnd = End;
    return true;
}

// --- The file's own bytes of lines
// ------------------------------------------------------------------------

std::string_view TBlockTextReader::FileBytes(int64_t Offset, int64_t Count, std::string& Buffer) {
    Count = std::min(Count, FileSize_ - Offset);
    if (Count <= 0)
        return {};
    if (InMemory_) {
        FillMemory(Offset + Count);
        Count = std::min(Count, MemoryFilled_ - Offset);
        return Count > 0 ? std::string_view(Memory_.get() + Offset, static_cast<size_t>(Count))
                         : std::string_view();
    }
    if (!File_)
        return {};
    Buffer.resize(static_cast<size_t>(Count));
    const int64_t Got = File_->ReadAt(Buffer.data(), Count, Offset);
    return std::string_view(Buffer.data(), static_cast<size_t>(std::max<int64_t>(Got, 0)));
}

std::string TBlockTextReader::ByteOrderMarkBytes() {
    if (!IsEncodingSet_ || (!InMemory_ && !File_))
        return {};
    // The mark is the encoding's own U+FEFF, which the reading drops from the first line.
    const std::string Mark = EncodeFromUtf8(BlockUtf8ByteOrderMark, EncodingName_);
    if (Mark.empty() || DecodeToUtf8(Mark, EncodingName_) != BlockUtf8ByteOrderMark)
        return {};
    std::string Buffer;
    return FileBytes(0, static_cast<int64_t>(Mark.size()), Buffer) == Mark ? Mark : std::string();
}

int64_t TBlockTextReader::LineStartOffset(int64_t Line) {
    if ((!InMemory_ && !File_) || RawLf_.empty() || RawLf_.size() != RawCr_.size())
        return -1;
    if (LineMarks_.empty())
        LineMarks_.push_back(
            {1, StartPosition_ +
                    (StartPosition_ == 0 ? static_cast<int64_t>(ByteOrderMarkBytes().size()) : 0)});
    const auto Mark = std::prev(std::upper_bound(
        LineMarks_.begin(), LineMarks_.end(), std::max<int64_t>(Line, 1),
        [](int64_t Wanted, const TLineMark& Known) { return Wanted < Known.Line; }));
    int64_t Current = Mark->Line;
    int64_t At = Mark->Offset;
    // The same breaks as the decoded text's: CR LF, LF or a CR alone, a code unit each.
    const size_t Unit = RawLf_.size();
    constexpr int64_t Piece = 1 << 20;
    constexpr int64_t MarkEvery = 4096;
    std::string Buffer;
    while (Current < Line && At < FileSize_) {
        const std::string_view Bytes = FileBytes(At, Piece, Buffer);
        if (Bytes.size() < Unit)
            return FileSize_;
        const size_t Whole = Bytes.size() - Bytes.size() % Unit;
        size_t Pos = 0;
        size_t NextLf = NoPosition, NextCr = NoPosition;
        auto IsUnit = [&](size_t At, const std::string& Wanted) {
            return Bytes.compare(At, Unit, Wanted) == 0;
        };
        auto Find = [&](size_t From) -> size_t {
            if (Unit == 1) {
                // Each search resumes where the last stopped: one scan of each byte.
                auto Search = [&](char Wanted, size_t& Found) {
                    if (Found != NoPosition && Found >= From)
                        return;
                    const void* Hit = std::memchr(Bytes.data() + From, Wanted, Whole - From);
                    Found = Hit ? static_cast<size_t>(static_cast<const char*>(Hit) - Bytes.data())
                                : Whole;
                };
                Search(RawLf_[0], NextLf);
                Search(RawCr_[0], NextCr);
                const size_t Hit = std::min(NextLf, NextCr);
                return Hit < Whole ? Hit : NoPosition;
            }
            for (size_t Cur = From; Cur < Whole; Cur += Unit)
                if (IsUnit(Cur, RawLf_) || IsUnit(Cur, RawCr_))
                    return Cur;
            return NoPosition;
        };
        bool IsPairCut = false;
        while (Current < Line) {
            const size_t Break = Find(Pos);
            if (Break == NoPosition) {
                Pos = Whole;
                break;
            }
            size_t Next = Break + Unit;
            if (IsUnit(Break, RawCr_)) {
                if (Next + Unit <= Whole) {
                    if (IsUnit(Next, RawLf_))
                        Next += Unit;
                } else if (At + static_cast<int64_t>(Next) < FileSize_ && Break > 0) {
                    // The CR's LF, if any, is in the next piece: read on from the CR.
                    Pos = Break;
                    IsPairCut = true;
                    break;
                }
            }
            Pos = Next;
            ++Current;
            if (Current >= LineMarks_.back().Line + MarkEvery)
                LineMarks_.push_back({Current, At + static_cast<int64_t>(Pos)});
        }
        At += static_cast<int64_t>(Pos);
        if (Pos == 0 && !IsPairCut)
            return FileSize_;
    }
    return Current < Line ? FileSize_ : At;
}

bool TBlockTextReader::PutLineBytes(int64_t First, int64_t Last,
                                    const std::function<void(std::string_view)>& Put) {
    const int64_t Start = LineStartOffset(First);
    const int64_t End = Start < 0 ? -1 : LineStartOffset(std::max(Last, First) + 1);
    if (Start < 0 || End < Start)
        return false;
    std::string Buffer;
    // The last code unit put, which a piece may have cut.
    std::string Tail;
    for (int64_t At = Start; At < End;) {
        const std::string_view Bytes = FileBytes(At, std::min(End - At, BlockSize_), Buffer);
        if (Bytes.empty())
            return false;
        Put(Bytes);
        At += static_cast<int64_t>(Bytes.size());
        Tail.append(Bytes.substr(Bytes.size() - std::min(Bytes.size(), RawLf_.size())));
        Tail.erase(0, Tail.size() - std::min(Tail.size(), RawLf_.size()));
    }
    // Only the file's last line can end without a break; a line after it must not join it.
    if (Tail != RawLf_ && Tail != RawCr_)
        Put(RawCr_ + RawLf_);
    return true;
}
