// One sheet of an XLSX package read row by row, for a source that walks the sheet once.
#include "spreadsheet/xlsx/XlsxSheetStream.h"

#include "platform/base/Error.h"

#include "platform/zip/ZipReader.h"
#include "spreadsheet/xlsx/XlsxReader.h"

#include <unistd.h>

#include <algorithm>

namespace {

/// Cells a block of rows gathers before the caller gets it.
constexpr size_t CellsPerBlock = 8192;
/// Blocks read ahead of the caller.
constexpr size_t BlocksAhead = 3;

/// Thrown inside a pass to end it early; never leaves the pass.
struct TPassStopped {};

/// Drops the mapped pages of a sheet part's compressed bytes that unpacking has left behind, so a
/// pass over a large file does not keep the whole file resident. Pages dropped too early are read
/// again from the file; nothing is lost.
class TReleaseBehind {
public:
    explicit TReleaseBehind(const TMappedFile* AFile) : FFile(AFile) {}

    void operator()(const ZipEntryInfo& AEntry, uint64_t AUnpacked) {
        if (!FFile || AEntry.UncompressedSize == 0)
            return;
        const char* const Map = FFile->Bytes().data();
        const uint64_t MapSize = FFile->Bytes().size();
        const uint64_t Header = AEntry.LocalHeaderOffset;
        if (Header + 30 > MapSize)
            return;
        const auto Get16 = [&](uint64_t At) {
            return static_cast<uint64_t>(static_cast<unsigned char>(Map[At])) |
                   static_cast<uint64_t>(static_cast<unsigned char>(Map[At + 1])) << 8;
        };
        const uint64_t Data = Header + 30 + Get16(Header + 26) + Get16(Header + 28);
        // The compressed share of what is unpacked, less a margin for the unpacking ahead.
        const uint64_t Share = static_cast<uint64_t>(static_cast<double>(AEntry.CompressedSize) *
                                                     static_cast<double>(AUnpacked) /
                                                     static_cast<double>(AEntry.UncompressedSize));
        constexpr uint64_t Margin = 2u << 20;
        if (Share <= Margin)
            return;
        const uint64_t Page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const uint64_t From = (Data + Page - 1) / Page * Page;
        const uint64_t To = std::min<uint64_t>(Data + Share - Margin, MapSize) / Page * Page;
        if (To < From + (8u << 20) || To <= FDone)
            return;
        const uint64_t Start = std::max(From, FDone);
        FFile->Release(Start, To);
        FDone = To;
    }

private:
    const TMappedFile* FFile;
    uint64_t FDone = 0;
};

} // namespace

void TXlsxSheetStream::Read(TsWorkbook& ABook, TsSheetRowSink& ASink) {
    // Set up as a whole-file read sets the workbook up.
    ABook.FileName = FFileName;
    ABook.MemoryLimit = FMemoryLimit;
    ABook.PrepareBeforeReading();
    ABook.SetReadWriteFlag(1);
    ABook.DisableNotifications();
    TsSpreadOOXMLReader Reader(&ABook);
    Reader.RowSink = &ASink;
    Reader.SharedStringsGiven = FSharedStrings.get();
    if (FPieceBytes > 0)
        Reader.UnpackPieceBytes = FPieceBytes;
    // Bytes another program cut off read as zeros: whatever the reader made of them, say why.
    const auto ThrowIfShrunk = [this] {
        if (FMapped && FMapped->Shrunk())
            throw ESpreadsheetReadError("The file \"" + FFileName +
                                        "\" was shortened by another program while it was read.");
    };
    try {
        Reader.ReadPackage(FBytes);
    } catch (...) {
        ThrowIfShrunk();
        throw;
    }
    ThrowIfShrunk();
    if (!FSharedStrings)
        FSharedStrings = std::make_unique<TsSharedStringTable>(std::move(Reader.FSharedStrings));
}

TXlsxSheetStream::TXlsxSheetStream(const std::string& AFileName)
    : FFileName(AFileName), FMemoryLimit(SpreadsheetMemoryLimit()) {
    // The setting is read here, once: the passes run on a thread of their own.
    try {
        FMapped = std::make_unique<TMappedFile>(AFileName);
    } catch (const EKestrova& Error) {
        throw ESpreadsheetReadError(Error.what());
    }
    if (FMapped->Bytes().empty())
        throw ESpreadsheetReadError("\"" + AFileName + "\" is not a valid spreadsheet file");
    FBytes = FMapped->Bytes();
    ReadWorkbookParts();
}

TXlsxSheetStream::TXlsxSheetStream(const std::string& AName, std::string ABytes,
                                   uint64_t AMemoryLimit, size_t APieceBytes)
    : FFileName(AName), FOwned(std::move(ABytes)), FMemoryLimit(AMemoryLimit),
      FPieceBytes(APieceBytes) {
    FBytes = FOwned;
    ReadWorkbookParts();
}

void TXlsxSheetStream::ReadWorkbookParts() {
    FBook = std::make_unique<TsWorkbook>();
    TsWorkbook& Book = *FBook;
    TsSheetRowSink Sink; // no sheet: the workbook-level parts only
    Read(Book, Sink);
    Book.SetReadWriteFlag(0);
    Book.EnableNotifications();
    for (int32_t I = 0; I < Book.GetWorksheetCount(); ++I) {
        FSheetNames.push_back(Book.GetWorksheetByIndex(I)->Name());
        FSheetHidden.push_back(Book.GetWorksheetByIndex(I)->SheetOptions.Contains(soHidden));
        FSheetChart.push_back(Book.GetWorksheetByIndex(I)->ChartSheet);
    }
    FNotes = Book.GetErrorLog();
    FLargestSheet = LargestSheetIn(FFileName, FBytes);
}

uint64_t TXlsxSheetStream::LargestSheetIn(const std::string& AName, std::string_view ABytes) {
    ZipReader Zip(AName);
    Zip.Open(ABytes);
    uint64_t Largest = 0;
    for (const ZipEntryInfo& Entry : Zip.Entries())
        if (Entry.Name.find("worksheets/") != std::string::npos)
            Largest = std::max(Largest, Entry.UncompressedSize);
    return Largest;
}

uint64_t TXlsxSheetStream::LargestSheetBytesOf(const std::string& AFileName) {
    std::unique_ptr<TMappedFile> Mapped;
    try {
        Mapped = std::make_unique<TMappedFile>(AFileName);
    } catch (const EKestrova& Error) {
        throw ESpreadsheetReadError(Error.what());
    }
    return LargestSheetIn(AFileName, Mapped->Bytes());
}

TXlsxSheetStream::~TXlsxSheetStream() {
    Stop(); // the pass reads the mapping
}

int32_t TXlsxSheetStream::IndexOfSheet(const std::string& AName) const {
    const TsWorksheet* Sheet = FBook->GetWorksheetByName(AName);
    return Sheet ? FBook->GetWorksheetIndex(Sheet) : -1;
}

const TsSheetShape& TXlsxSheetStream::Shape(int32_t ASheet) {
    if (const auto Found = FShapes.find(ASheet); Found != FShapes.end())
        return Found->second;
    TsSheetShape Result;
    uint32_t LastRow = 0, LastCol = 0;
    int64_t RowElement = -1;
    TsWorkbook Book;
    TsWorksheet* Sheet = nullptr;
    std::vector<std::pair<uint32_t, std::string>> FirstCells;
    TsSheetRowSink Sink;
    Sink.Sheet = ASheet;
    Sink.PlacesOnly = true;
    Sink.OnSheetStart = [&] { Sheet = Book.GetWorksheetByIndex(ASheet); };
    Sink.OnRow = [&](uint32_t ARow) {
        if (static_cast<int64_t>(ARow) <= RowElement)
            Result.RowsInOrder = false;
        RowElement = ARow;
        // Only the first row's values are wanted (its texts name the columns).
        Sink.PlacesOnly = ARow != 0;
    };
    Sink.OnCell = [&](const TCell& ACell) {
        if (static_cast<int64_t>(ACell.Row) != RowElement)
            Result.RowsInOrder = false;
        LastRow = std::max(LastRow, ACell.Row);
        LastCol = std::max(LastCol, ACell.Col);
        if (Sink.PlacesOnly ? Sink.CellHasValue : ACell.ContentType != ckEmpty) {
            Result.ValueRowCount = std::max(Result.ValueRowCount, ACell.Row + 1);
            Result.ValueColCount = std::max(Result.ValueColCount, ACell.Col + 1);
        }
        if (!Sink.PlacesOnly && ACell.Row == 0)
            FirstCells.emplace_back(ACell.Col, Sheet->ReadAsText(&ACell));
    };
    Sink.OnFault = [&](uint32_t ARow, uint32_t ACol, std::string AMessage) {
        Result.ValueRowCount = std::max(Result.ValueRowCount, ARow + 1);
        Result.ValueColCount = std::max(Result.ValueColCount, ACol + 1);
        if (ARow == 0)
            Result.FirstRowFaults.push_back({ARow, ACol, std::move(AMessage)});
    };
    Sink.OnUnpacked = TReleaseBehind(FMapped.get());
    Read(Book, Sink);
    // What else the read put on the sheet: column records, merged ranges, comments, hyperlinks.
    if (Sheet) {
        Sheet->UpdateCaches();
        LastRow = std::max(LastRow, Sheet->GetLastRowIndex());
        LastCol = std::max(LastCol, Sheet->GetLastColIndex());
        for (const TCell& Cell : Sheet->Cells().Tree())
            if (std::string Text = Sheet->ReadAsValueText(&Cell); !Text.empty()) {
                Result.Shown[Cell.Row].emplace_back(Cell.Col, std::move(Text));
                Result.ValueRowCount = std::max(Result.ValueRowCount, Cell.Row + 1);
                Result.ValueColCount = std::max(Result.ValueColCount, Cell.Col + 1);
            }
    }
    if (Sink.LastRecordRow)
        LastRow = std::max(LastRow, *Sink.LastRecordRow);
    Result.RowCount = LastRow + 1;
    Result.ColCount = LastCol + 1;
    // Of two cells in one place the later wins, as it overwrites the earlier in the workbook.
    Result.ValueColCount = std::min(Result.ValueColCount, Result.ColCount);
    Result.FirstRow.assign(Result.ValueColCount, std::string());
    for (auto& [Col, Text] : FirstCells)
        if (Col < Result.ValueColCount)
            Result.FirstRow[Col] = std::move(Text);
    if (const auto Shown = Result.Shown.find(0); Shown != Result.Shown.end())
        for (const auto& [Col, Text] : Shown->second)
            if (Col < Result.ValueColCount && Result.FirstRow[Col].empty())
                Result.FirstRow[Col] = Text;
    return FShapes.emplace(ASheet, std::move(Result)).first->second;
}

// --- A pass over the rows ---------------------------------------------------------------------

void TXlsxSheetStream::Start(int32_t ASheet, std::vector<bool> AShownColumns) {
    Stop();
    FStop = false;
    FReady.clear();
    FSpare.clear();
    FCurrent = TBlock();
    FNextRow = 0;
    FPassEnded = false;
    FPassSheet = ASheet;
    FThread =
        std::thread([this, ASheet, Shown = std::move(AShownColumns)] { RunPass(ASheet, Shown); });
}

void TXlsxSheetStream::Stop() {
    if (FThread.joinable()) {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FStop = true;
        }
        FTaken.notify_all();
        FThread.join();
    }
    FReady.clear();
    FCurrent = TBlock();
    FPassSheet = -1;
}

bool TXlsxSheetStream::Deliver(TBlock ABlock) {
    std::unique_lock<std::mutex> Guard(FLock);
    FTaken.wait(Guard, [this] { return FStop || FReady.size() < BlocksAhead; });
    if (FStop)
        return false;
    FReady.push_back(std::move(ABlock));
    Guard.unlock();
    FFilled.notify_one();
    return true;
}

void TXlsxSheetStream::RunPass(int32_t ASheet, const std::vector<bool>& AShownColumns) {
    TBlock Block;
    size_t BlockCells = 0;
    size_t RowsUsed = 0;
    // A block the caller gave back, emptied here, or a new one.
    auto FreshBlock = [&] {
        TBlock Fresh;
        {
            std::lock_guard<std::mutex> Guard(FLock);
            if (!FSpare.empty()) {
                Fresh = std::move(FSpare.back());
                FSpare.pop_back();
            }
        }
        Fresh.Last = false;
        Fresh.Tail.clear();
        Fresh.Error = nullptr;
        RowsUsed = 0;
        return Fresh;
    };
    try {
        TsWorkbook Book;
        TsWorksheet* Sheet = nullptr;
        size_t NotesTaken = 0;
        auto TakeNotes = [&](std::vector<std::string>& AInto) {
            const std::vector<std::string>& Log = Book.GetErrorLog();
            for (; NotesTaken < Log.size(); ++NotesTaken)
                AInto.push_back(Log[NotesTaken]);
        };
        bool HaveRow = false;
        // The row in work: the next of the block's rows, its buffers kept from earlier use.
        auto CurrentRow = [&]() -> TsStreamedRow& {
            if (RowsUsed == Block.Rows.size())
                Block.Rows.emplace_back();
            return Block.Rows[RowsUsed];
        };
        auto StartRow = [&](uint32_t ARow) {
            TsStreamedRow& Row = CurrentRow();
            Row.Row = ARow;
            Row.Cells.clear();
            Row.Texts.clear();
            Row.Faults.clear();
            Row.Notes.clear();
            HaveRow = true;
        };
        auto FinishRow = [&] {
            if (!HaveRow)
                return;
            HaveRow = false;
            // A row finished after bytes were found cut off may be made of the zeros read in
            // their place: it is not handed on, and the pass ends with the reason.
            if (FMapped && FMapped->Shrunk())
                throw ESpreadsheetReadError("The file \"" + FFileName +
                                            "\" was shortened by another program while it was "
                                            "read: row " +
                                            std::to_string(Block.Rows[RowsUsed].Row + 1) +
                                            " and the rows after it are not read.");
            TsStreamedRow& Row = Block.Rows[RowsUsed];
            // Cells out of column order are put in order; of two in one place the later wins,
            // as it overwrites the earlier in the workbook.
            const auto ByCol = [](const TsStreamedRow::TCellText& A,
                                  const TsStreamedRow::TCellText& B) { return A.Col < B.Col; };
            bool Strict = true;
            for (size_t I = 1; I < Row.Cells.size() && Strict; ++I)
                Strict = Row.Cells[I - 1].Col < Row.Cells[I].Col;
            if (!Strict) {
                std::stable_sort(Row.Cells.begin(), Row.Cells.end(), ByCol);
                size_t Kept = 0;
                for (size_t I = 0; I < Row.Cells.size(); ++I) {
                    if (Kept > 0 && Row.Cells[Kept - 1].Col == Row.Cells[I].Col)
                        Row.Cells[Kept - 1] = Row.Cells[I];
                    else
                        Row.Cells[Kept++] = Row.Cells[I];
                }
                Row.Cells.resize(Kept);
            }
            TakeNotes(Row.Notes);
            BlockCells += Row.Cells.size() + 1;
            ++RowsUsed;
            if (BlockCells >= CellsPerBlock) {
                Block.Rows.resize(RowsUsed);
                if (!Deliver(std::move(Block)))
                    throw TPassStopped();
                Block = FreshBlock();
                BlockCells = 0;
            }
        };
        TsSheetRowSink Sink;
        Sink.Sheet = ASheet;
        Sink.OnSheetStart = [&] {
            // The workbook-level parts' notes were told when the file was opened.
            NotesTaken = Book.GetErrorLog().size();
            Sheet = Book.GetWorksheetByIndex(ASheet);
        };
        Sink.OnRow = [&](uint32_t ARow) {
            FinishRow();
            StartRow(ARow);
        };
        Sink.OnCell = [&](const TCell& ACell) {
            TsStreamedRow& Row = Block.Rows[RowsUsed];
            const uint32_t At = static_cast<uint32_t>(Row.Texts.size());
            const bool Shown = ACell.Col < AShownColumns.size() && AShownColumns[ACell.Col];
            if (ACell.ContentType == ckText && ACell.UTF8StringValue.size() > 0 &&
                !(Shown && Sheet->TextShownByFormat(&ACell))) {
                // A text reads as itself either way: it goes into the row without a copy between.
                Row.Texts += ACell.UTF8StringValue.view();
            } else {
                Row.Texts +=
                    Shown ? Sheet->ReadAsShownText(&ACell) : Sheet->ReadAsValueText(&ACell);
                // A shown text this program cannot write is not put in its place.
                if (Shown)
                    if (std::string Fault = Sheet->ShownTextFault(&ACell); !Fault.empty())
                        Row.Faults.push_back({ACell.Row, ACell.Col, std::move(Fault)});
            }
            Row.Cells.push_back({ACell.Col, At, static_cast<uint32_t>(Row.Texts.size() - At),
                                 ACell.ContentType == ckNumber,
                                 ACell.ContentType == ckDateTime && !Shown});
        };
        Sink.OnFault = [&](uint32_t ARow, uint32_t ACol, std::string AMessage) {
            Block.Rows[RowsUsed].Faults.push_back({ARow, ACol, std::move(AMessage)});
        };
        Sink.OnUnpacked = TReleaseBehind(FMapped.get());
        Read(Book, Sink);
        FinishRow();
        Block.Rows.resize(RowsUsed);
        if (NotesTaken == 0 && !Sheet)
            NotesTaken = Book.GetErrorLog().size();
        TakeNotes(Block.Tail);
        Block.Last = true;
        Deliver(std::move(Block));
    } catch (const TPassStopped&) {
    } catch (...) {
        Block.Rows.resize(RowsUsed);
        Block.Last = true;
        Block.Error = std::current_exception();
        Deliver(std::move(Block));
    }
}

TsStreamedRow* TXlsxSheetStream::Next(std::vector<std::string>& ATail) {
    for (;;) {
        if (FNextRow < FCurrent.Rows.size())
            return &FCurrent.Rows[FNextRow++];
        if (FPassEnded || FPassSheet < 0) {
            // A pass that failed keeps failing: the rows it did not read are not empty rows.
            if (FPassEnded && FCurrent.Error)
                std::rethrow_exception(FCurrent.Error);
            return nullptr;
        }
        if (FCurrent.Last) {
            FPassEnded = true;
            if (FCurrent.Error)
                std::rethrow_exception(FCurrent.Error);
            ATail = std::move(FCurrent.Tail);
            return nullptr;
        }
        {
            std::unique_lock<std::mutex> Guard(FLock);
            FFilled.wait(Guard, [this] { return !FReady.empty(); });
            // The block read is given back to be emptied and filled again by the pass.
            if (!FCurrent.Rows.empty())
                FSpare.push_back(std::move(FCurrent));
            FCurrent = std::move(FReady.front());
            FReady.pop_front();
        }
        FTaken.notify_one();
        FNextRow = 0;
    }
}
