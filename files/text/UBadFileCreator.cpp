// The bad-row file: the rejected rows of one task item as comma-separated text in the product
// folder.
#include "files/text/UBadFileCreator.h"

#include "files/text/UTxtWriter.h"

#include "core/records/UDataReader.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/text/FileWriteCheck.h"
#include "platform/text/Paths.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TBadFileCreator::TBadFileCreator() {
    MakeWriter();
}

TBadFileCreator::~TBadFileCreator() = default;

void TBadFileCreator::MakeWriter() {
    FWriter = std::make_unique<TTxtWriter>();
    FWriter->SetEncoding("utf8bom");
}

void TBadFileCreator::RowsReachedTheFile() {
    // The earlier run's file gives way only to rows: a run killed or failing before its first row
    // is on the disk leaves it in place. From then on the rows refused before a kill are in the
    // bad-row file itself, where the user looks.
    if (FKeptSize > FHeadSize)
        FWriter->TakeTargetsPlace();
}

std::string TBadFileCreator::NameOfItsOwn(const std::string& Wanted) {
    const std::string Leaf = ExtractFileName(Wanted);
    const std::string Folder = Wanted.substr(0, Wanted.size() - Leaf.size());
    const std::string Ext = ExtractFileExt(Leaf);
    const std::string Stem = Leaf.substr(0, Leaf.size() - Ext.size());
    for (int Number = 1;; ++Number) {
        const std::string Name = Number == 1 ? Leaf : Stem + "_" + std::to_string(Number) + Ext;
        const auto [At, Added] = FNamesGiven.emplace(Name, Wanted);
        if (Added || At->second == Wanted)
            return Folder + Name;
    }
}

void TBadFileCreator::Init(TDataReader& Reader) {
    if (FOpened)
        Finish();
    FReader = &Reader;
    FFileName = Reader.GetBadFileName();
    if (!FFileName.empty())
        FFileName = NameOfItsOwn(FFileName);
    FWriter->SetDelimiterText(",");
    FWriter->SetQuoteChar('"');
    FKeepsBytes = Reader.KeepsRecordBytes();
    // Bytes kept as read go out as they are: no mark or header of the writer's own.
    FWriter->SetEncoding(FKeepsBytes ? "utf8" : "utf8bom");
    FWriter->SetHeader(Reader.HasHeader() && !FKeepsBytes);
    FColumnCount = Reader.GetColumnCount();
    // The names are taken when the first row is rejected: a huge header is not copied for an
    // item that rejects nothing.
    FWriter->SetColumnNames({});
    FWriter->SetSourceColumns({});
    FHolding = false;
    FHeldRows.clear();
    FRowsNotWritten.clear();
}

void TBadFileCreator::Reset() {
    FHasRows = false;
    FFailure.clear();
}

void TBadFileCreator::CheckCanCreate() {
    if (FOpened || FFileName.empty())
        return;
    // The folder is made at the first rejected row: an item that rejects none writes nothing
    // there, and one whose folder cannot be made fails at that row with the reason.
    const std::string Folder = ProductDataFolder("Kestrova");
    if (!DirectoryExists(Folder))
        return;
    const std::string FileName = Folder + ExtractFileName(FFileName);
    // Tried without opening it: a pipe's reader would see the end of data before the rows.
    const std::string Problem = FileWriteProblem(FileName);
    if (Problem.empty())
        return;
    throw EInOutError("Cannot create the bad-row file \"" + FileName + "\": " + Problem);
}

void TBadFileCreator::OpenOnFirstUse() {
    if (FOpened)
        return;
    if (!FReader)
        throw EKestrova("TBadFileCreator: Init was not called before the first rejected row.");
    FHasRows = false;
    FKeptSize = 0;
    // The product folder is private to the user (rejected rows are the user's data).
    FFileName = EnsureProductDataFolder() + ExtractFileName(FFileName);
    FWriter->SetFileName(FFileName);
    std::vector<std::string> Names;
    Names.reserve(static_cast<size_t>(std::max(FColumnCount, 0)));
    for (int Index = 0; Index < FColumnCount; ++Index)
        Names.push_back(FReader->GetColumnName(Index));
    FWriter->SetColumnNames(std::move(Names));
    FWriter->Open();
    FOpened = true;
    if (FKeepsBytes)
        FWriter->WriteText(FReader->GetHeadBytes());
    FKeptSize = FWriter->FlushToFile();
    FHeadSize = FKeptSize;
    // The head is in the file from the first row on; only rows wait.
    FWriter->SetHolding(FHolding);
    FHeldRows.clear();
    FHeldSpills = FWriter->GetHeldSpills();
}

TRowPosition TBadFileCreator::CurrentPosition() const {
    if (!FReader) {
        TRowPosition None;
        None.Record = -1;
        return None;
    }
    return FReader->GetRowPosition();
}

void TBadFileCreator::HoldRows() {
    FHolding = true;
    if (FOpened)
        FWriter->SetHolding(true);
}

std::vector<TRowPosition> TBadFileCreator::TakeRowsNotWritten() {
    return std::exchange(FRowsNotWritten, {});
}

void TBadFileCreator::ReleaseRows(int64_t Record) {
    if (!FOpened || FHeldRows.empty() || !FFailure.empty())
        return;
    // The held bytes are taken out whole: the rows below point into them while they are written.
    const std::string Held = std::exchange(FWriter->HeldBytes(), std::string());
    // The rows the reader refused wait beside the ones the server refused later: the file takes
    // them in the source's order, so that it loads again as the source would.
    struct TOutRow {
        TRowPosition Position;
        std::string_view Bytes;
    };
    std::vector<TOutRow> Out;
    std::string Kept;
    std::vector<THeldRow> StillHeld;
    size_t Start = 0;
    for (const THeldRow& Row : FHeldRows) {
        const std::string_view Bytes(Held.data() + Start, Row.End - Start);
        if (Record < 0 || Row.Position.Record <= Record) {
            Out.push_back({Row.Position, Bytes});
        } else {
            Kept.append(Bytes);
            StillHeld.push_back({Row.Position, Kept.size()});
        }
        Start = Row.End;
    }
    Kept.append(Held, Start);
    std::stable_sort(Out.begin(), Out.end(), [](const TOutRow& Left, const TOutRow& Right) {
        return Left.Position.Record < Right.Position.Record;
    });
    FWriter->HeldBytes() = std::move(Kept);
    FHeldRows = std::move(StillHeld);
    for (size_t Index = 0; Index < Out.size(); ++Index) {
        try {
            // Each row onto the disk before the next: a file that fills up keeps the ones before.
            FWriter->WriteThrough(Out[Index].Bytes);
            FKeptSize = FWriter->FlushToFile();
            RowsReachedTheFile();
        } catch (const EKestrova& Error) {
            FFailure = Error.what();
            for (size_t Left = Index; Left < Out.size(); ++Left)
                FRowsNotWritten.push_back(Out[Left].Position);
            KeepWrittenRows();
            throw;
        }
    }
}

void TBadFileCreator::Keep(const std::function<void()>& Put, const TRowPosition& Position) {
    if (!FFailure.empty())
        throw EInOutError(FFailure);
    try {
        OpenOnFirstUse();
        Put();
        if (FHolding) {
            // Held bytes that went to the file for their amount took every row before with them.
            if (const int64_t Spills = FWriter->GetHeldSpills(); Spills != FHeldSpills) {
                FHeldSpills = Spills;
                FHeldRows.clear();
            }
            if (const size_t End = FWriter->HeldBytes().size();
                End > (FHeldRows.empty() ? 0 : FHeldRows.back().End))
                FHeldRows.push_back({Position, End});
        }
        // Each row reaches the file before the next: a file that fails later keeps it.
        FKeptSize = FWriter->FlushToFile();
        RowsReachedTheFile();
        FHasRows = true;
    } catch (const EKestrova& Error) {
        FFailure = Error.what();
        KeepWrittenRows();
        throw;
    }
}

void TBadFileCreator::KeepWrittenRows() {
    // The rows still held never reach the file: the caller names them.
    for (THeldRow& Row : FHeldRows)
        FRowsNotWritten.push_back(std::move(Row.Position));
    FHeldRows.clear();
    std::sort(FRowsNotWritten.begin(), FRowsNotWritten.end(),
              [](const TRowPosition& Left, const TRowPosition& Right) {
                  return Left.Record < Right.Record;
              });
    if (!FOpened)
        return;
    FOpened = false;
    try {
        if (FKeptSize > FHeadSize)
            FWriter->CloseKeeping(FKeptSize);
        else
            FWriter->Abort();
    } catch (const EKestrova& Error) {
        TLog::GetLogger().Error(Error.what());
    }
}

void TBadFileCreator::PutRecordBytes(const TRowPosition& Position) {
    // A huge record goes to the file a piece at a time, never held whole.
    if (!FReader->PutRecordBytes(Position, [this](std::string_view Bytes) {
            FWriter->WriteText(Bytes);
            FWriter->FlushToFile();
        }))
        throw EInOutError("The source can no longer give the bytes of its " +
                          RowPositionText(Position) + " for the bad-row file \"" + FFileName +
                          "\"");
}

void TBadFileCreator::WriteRow() {
    if (FKeepsBytes && FReader) {
        Keep([this] { PutRecordBytes(FReader->GetRowPosition()); }, CurrentPosition());
        return;
    }
    Keep(
        [this] {
            FWriter->ClearValues();
            for (int Index = 0; Index < FColumnCount; ++Index)
                FWriter->SetValue(Index, FReader->GetValue(Index));
            FWriter->Write();
        },
        CurrentPosition());
}

void TBadFileCreator::WriteRowValues(const TRowPosition& Position,
                                     const std::vector<std::string>& Values) {
    if (FKeepsBytes && FReader) {
        Keep([&] { PutRecordBytes(Position); }, Position);
        return;
    }
    Keep(
        [&] {
            FWriter->ClearValues();
            for (int Index = 0; Index < FColumnCount; ++Index)
                FWriter->SetValue(Index, static_cast<size_t>(Index) < Values.size()
                                             ? Values[static_cast<size_t>(Index)]
                                             : std::string());
            FWriter->Write();
        },
        Position);
}

void TBadFileCreator::WriteRejectedRow(const std::string& Reason) {
    if (FKeepsBytes && FReader) {
        Keep([this] { PutRecordBytes(FReader->GetRowPosition()); }, CurrentPosition());
        return;
    }
    Keep(
        [&] {
            std::vector<std::string> Values =
                FReader ? FReader->GetRecordValues() : std::vector<std::string>();
            Values.push_back(Reason);
            FWriter->WriteValues(Values);
        },
        CurrentPosition());
}

namespace {

/// Where each row of the destination's failed-row text ends: every value is quoted there, so a
/// line break outside quotes ends a row. Empty when the text does not hold Rows rows.
std::vector<size_t> BadFileRowEnds(std::string_view Text, size_t Rows) {
    std::vector<size_t> Ends;
    bool Quoted = false;
    for (size_t At = 0; At < Text.size(); ++At) {
        if (Text[At] == '"')
            Quoted = !Quoted;
        else if (!Quoted && Text[At] == '\n')
            Ends.push_back(At + 1);
    }
    if (Ends.size() != Rows || (!Ends.empty() && Ends.back() != Text.size()))
        Ends.clear();
    return Ends;
}

} // namespace

void TBadFileCreator::AppendText(const std::string& Text,
                                 const std::vector<TRowPosition>& Positions) {
    // Row by row, each with its place: held rows go to the file in the source's order.
    if (FKeepsBytes && FReader && !Positions.empty()) {
        for (const TRowPosition& Position : Positions)
            Keep([&] { PutRecordBytes(Position); }, Position);
        return;
    }
    // The open writer appends the text unchanged (its encoding keeps UTF-8 bytes), so rows written
    // later in the same item follow it in the same file.
    if (const std::vector<size_t> Ends = BadFileRowEnds(Text, Positions.size());
        FHolding && Ends.size() > 1) {
        size_t Start = 0;
        for (size_t Index = 0; Index < Ends.size(); ++Index) {
            const std::string_view Row = std::string_view(Text).substr(Start, Ends[Index] - Start);
            Keep([&] { FWriter->WriteText(Row); }, Positions[Index]);
            Start = Ends[Index];
        }
        return;
    }
    // Held until the commit of its last row.
    TRowPosition Last;
    Last.Record = -1;
    for (const TRowPosition& Position : Positions)
        if (Position.Record > Last.Record)
            Last = Position;
    Keep([&] { FWriter->WriteText(Text); }, Last);
}

void TBadFileCreator::AppendRows(const std::vector<TRowPosition>& Positions,
                                 const TPutRow& PutRow) {
    if (FKeepsBytes && FReader && !Positions.empty()) {
        for (const TRowPosition& Position : Positions)
            Keep([&] { PutRecordBytes(Position); }, Position);
        return;
    }
    // Each row with its place, as AppendText splits its text; a huge line goes to the file a
    // piece at a time, never held whole.
    for (size_t Row = 0; Row < Positions.size(); ++Row)
        Keep(
            [&] {
                PutRow(Row, [this](std::string_view Piece) {
                    // A slice at a time: rows held for a commit go on to the file past their
                    // bound, never a huge value held whole.
                    constexpr size_t Slice = size_t{256} << 10;
                    while (Piece.size() > Slice) {
                        FWriter->WriteText(Piece.substr(0, Slice));
                        FWriter->FlushToFile();
                        Piece.remove_prefix(Slice);
                    }
                    FWriter->WriteText(Piece);
                });
            },
            Positions[Row]);
}

void TBadFileCreator::Finish() {
    // The rows still held go in the source's order, each whole before the next.
    ReleaseRows(-1);
    if (FOpened) {
        FOpened = false;
        FWriter->Close();
    }
    // A file that failed before it took a row leaves the earlier one as it was: that one is not
    // stale, this item's rows never replaced it.
    if (FHasRows || !FFailure.empty() || FFileName.empty())
        return;
    // A file of this name is an earlier run's, maybe of another task whose source has the same
    // name: its rows are the user's until a run has rows of its own to put in its place (the
    // earlier file then becomes the backup). It stays, and the log says it is not this run's.
    const std::string Earlier = ProductDataFolder("Kestrova") + ExtractFileName(FFileName);
    // The hidden files a killed run of an earlier version left for it are no one's rows.
    (void)SweepOutputTemps(Earlier, "");
    if (FileExists(Earlier))
        TLog::GetLogger().Info("The bad-row file " + Earlier +
                               " is an earlier run's: this run refused no row and left it as it "
                               "was.");
}

void RegisterBadFileCreator() {
    SetBadRowSinkMaker([] { return std::make_unique<TBadFileCreator>(); });
}
