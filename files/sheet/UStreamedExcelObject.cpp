// The workbook wrapper of the spreadsheet source over an XLSX file read row by row.
#include "files/sheet/UStreamedExcelObject.h"

#include "files/sheet/USpsExcelObject.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XlsxSheetStream.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

namespace {

/// A cell text longer than this (1 MiB) moves from the row read into the row held.
constexpr uint32_t HugeCellText = uint32_t{1} << 20;

} // namespace

// The model is kept by reference only, so it must outlive this object.
TStreamedExcelObject::TStreamedExcelObject(TSpsExcelObject& AModel) : FModel(AModel) {}

// Defined here because the header only forward-declares TXlsxSheetStream, and the unique_ptr needs
// the complete type to delete it.
TStreamedExcelObject::~TStreamedExcelObject() = default;

// Must come before LoadWorkbook. Everything derived from the previous stream is reset with it:
// FPending points into that stream's own row, and a kept FModelFailure would make Model() throw
// for the new file. FRowTexts may stay, since FRowSheet at -1 marks no row as held.
void TStreamedExcelObject::UseStream(std::unique_ptr<TXlsxSheetStream> AStream) {
    FStream = std::move(AStream);
    FModelAnswers = false;
    FHeaderFaults.clear();
    FRowSheet = -1;
    FRowAt = 0;
    FPending = nullptr;
    FReadEnded = false;
    FModelFailure = nullptr;
}

void TStreamedExcelObject::LogNotes(const std::vector<std::string>& Notes) const {
    // As the model's read tells its error log: a warning naming the file.
    for (const std::string& Note : Notes)
        TLog::GetLogger().Log(LogLevelWarn, FFileName.empty() ? Note : FFileName + ": " + Note);
}

void TStreamedExcelObject::LoadWorkbook() {
    if (!FStream)
        throw EKestrova("The workbook " + FFileName + " is not open.");
    LogNotes(FStream->Notes());
}

void TStreamedExcelObject::RepeatLoadNotes() {
    if (FModelAnswers)
        FModel.RepeatLoadNotes();
    else if (FStream)
        LogNotes(FStream->Notes());
}

void TStreamedExcelObject::ReadSheetNames() {
    FSheetNames = FStream->SheetNames();
}

// After a hand-over this asks FModel directly, not through Model(), so a stored load failure is
// not thrown again here.
bool TStreamedExcelObject::IsSheetHiddenAt(int32_t Index) const {
    if (FModelAnswers)
        return FModel.IsSheetHiddenAt(Index);
    return FStream && FStream->SheetHidden(Index);
}

bool TStreamedExcelObject::IsChartSheetAt(int32_t Index) const {
    if (FModelAnswers)
        return FModel.IsChartSheetAt(Index);
    return FStream && FStream->SheetIsChart(Index);
}

// Happens at most once per stream. It is const because const questions such as GetRowFault can
// trigger it, hence the mutable fields.
void TStreamedExcelObject::HandToModel() const {
    if (FModelAnswers)
        return;
    if (FStream)
        FStream->Stop();
    TLog::GetLogger().Debug("The sheets of " + FFileName +
                            " cannot be read row by row; the whole workbook is read.");
    // Set before the load, so that a load that throws still leaves the model in charge; later
    // calls then reach Model() and its stored exception instead of the stopped stream.
    FModelAnswers = true;
    // Until now SetSheetIndex kept the index only here, so the model has to be told the current
    // one.
    FModel.SetSheetIndex(FSheetIndex);
    try {
        FModel.OpenFile(FFileName);
    } catch (...) {
        // Every later question fails as the load did, as a load of the file would fail again.
        FModelFailure = std::current_exception();
        throw;
    }
}

TSpsExcelObject& TStreamedExcelObject::Model() const {
    if (FModelFailure)
        std::rethrow_exception(FModelFailure);
    return FModel;
}

// The held row is not dropped: it is matched by FRowSheet, so switching to another sheet and back
// without reading in between still finds it.
void TStreamedExcelObject::SetSheetIndex(int32_t Index) {
    FSheetIndex = Index;
    if (FModelAnswers)
        FModel.SetSheetIndex(Index);
}

void TStreamedExcelObject::SetShownTextColumns(std::vector<bool> Columns) {
    if (Columns == FShownColumns)
        return;
    // The model gets its copy even while the stream answers, so a later hand-over reads with the
    // same columns. The base call comes last because it moves Columns away.
    FModel.SetShownTextColumns(Columns);
    TExcelObject::SetShownTextColumns(std::move(Columns));
    // The rows held were read with the columns as they were.
    CloseSheet();
}

void TStreamedExcelObject::CloseSheet() {
    if (FStream)
        FStream->Stop();
    // No sheet is held from here on, which makes the next MoveToRow start a new pass; that start
    // also resets FReadEnded.
    FRowSheet = -1;
    FRowAt = 0;
    FPending = nullptr;
}

int32_t TStreamedExcelObject::IndexOfSheet(const std::string& Name) const {
    const int32_t Index = FStream ? FStream->IndexOfSheet(Name) : -1;
    // A sheet the stream knows but ReadSheetNames did not list counts as not found; -1 passes
    // through unchanged.
    return Index < static_cast<int32_t>(FSheetNames.size()) ? Index : -1;
}

// This is where it is decided who answers. Rows in order give the stream's count; rows out of
// order or an ordinary read error fall through to HandToModel, and the model counts instead. The
// other sheet questions ask for the row count first and then test FModelAnswers again, since that
// call may have changed it.
int32_t TStreamedExcelObject::GetSheetRowCount(int32_t Index) {
    if (!FModelAnswers) {
        try {
            const TsSheetShape& Shape = FStream->Shape(Index);
            // A stop request and a limit error must be caught ahead of std::exception below, or
            // they would start a whole read of the file.
            if (Shape.RowsInOrder)
                return static_cast<int32_t>(Shape.ValueRowCount);
        } catch (const EStopRequested&) {
            throw;
        } catch (const ESpreadsheetLimitError&) {
            // A whole read would meet the same limit, later and at a greater cost.
            throw;
        } catch (const std::exception& Error) {
            TLog::GetLogger().Debug(std::string("Reading a sheet of ") + FFileName +
                                    " row by row failed: " + Error.what());
        }
        HandToModel();
    }
    return Model().GetSheetRowCount(Index);
}

int32_t TStreamedExcelObject::GetSheetBlankRowsBelow(int32_t Index) {
    // The row count decides who answers.
    const int32_t Rows = GetRowCountAt(Index);
    if (FModelAnswers)
        return Model().GetSheetBlankRowsBelow(Index);
    // With 10 rows in the sheet and the last value in row 7, this gives 10 - 7 = 3.
    return static_cast<int32_t>(FStream->Shape(Index).RowCount) - Rows;
}

int32_t TStreamedExcelObject::GetSheetBlankColumnsRight(int32_t Index) {
    // The row count decides who answers.
    GetRowCountAt(Index);
    if (FModelAnswers)
        return Model().GetSheetBlankColumnsRight(Index);
    const TsSheetShape& Shape = FStream->Shape(Index);
    return static_cast<int32_t>(Shape.ColCount - Shape.ValueColCount);
}

std::vector<std::string> TStreamedExcelObject::GetSheetFirstRow(int32_t Index) {
    // The row count decides who answers.
    GetRowCountAt(Index);
    if (FModelAnswers)
        return Model().GetSheetFirstRow(Index);
    const TsSheetShape& Shape = FStream->Shape(Index);
    std::string Faults;
    for (const TsWorksheet::TCellFault& Fault : Shape.FirstRowFaults)
        Faults += (Faults.empty() ? "cell " : "; cell ") + ::GetCellString(Fault.Row, Fault.Col) +
                  ": " + Fault.Message;
    // Stored even when empty. GetHeaderFaultAt reads it from here after asking for the first row.
    FHeaderFaults[Index] = Faults;
    return Shape.FirstRow;
}

void TStreamedExcelObject::CheckSheetIndex() const {
    if (FSheetIndex < 0 || FSheetIndex >= static_cast<int32_t>(FSheetNames.size())) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(FSheetIndex) + ")");
}

// FRowTexts, FRowNumbers and FRowDates must already have the sheet's width, and FRowFault must be
// empty, as faults are appended to it. Cells right of that width are dropped.
void TStreamedExcelObject::TakeRow(TsStreamedRow& ARow) const {
    // The row's longest text, when huge, takes the row's buffer itself rather than a copy: the
    // others are copied out first.
    const TsStreamedRow::TCellText* Huge = nullptr;
    // Finds the largest text above HugeCellText; one of exactly 1 MiB is still copied.
    for (const TsStreamedRow::TCellText& Cell : ARow.Cells)
        if (Cell.Col < FRowTexts.size() && Cell.Size > HugeCellText &&
            (!Huge || Cell.Size > Huge->Size))
            Huge = &Cell;
    for (const TsStreamedRow::TCellText& Cell : ARow.Cells)
        if (Cell.Col < FRowTexts.size()) {
            if (&Cell != Huge)
                FRowTexts[Cell.Col].assign(ARow.Text(Cell));
            FRowNumbers[Cell.Col] = Cell.Number;
            FRowDates[Cell.Col] = Cell.Date;
        }
    if (Huge) {
        std::string& Text = FRowTexts[Huge->Col];
        // The buffer holds the texts of the whole row, so it is cut down to the one cell: with
        // Begin 10 and Size 2000000 it is resized to 2000010 and then loses its first 10 bytes.
        // Cutting the tail first leaves less to shift.
        Text = std::move(ARow.Texts);
        Text.resize(size_t{Huge->Begin} + Huge->Size);
        Text.erase(0, Huge->Begin);
        // A moved-from string has an unspecified value, so it is emptied explicitly.
        ARow.Texts.clear();
    }
    for (const TsWorksheet::TCellFault& Fault : ARow.Faults)
        FRowFault += (FRowFault.empty() ? "cell " : "; cell ") +
                     ::GetCellString(Fault.Row, Fault.Col) + ": " + Fault.Message;
    LogNotes(ARow.Notes);
}

// The stream only runs forward, so a later row is reached by stepping through those between, and
// an earlier row, another sheet or a pass no longer on this sheet starts again from the top. Each
// step rebuilds the held texts, kinds and fault, so a row the file leaves out comes out blank.
void TStreamedExcelObject::MoveToRow(int32_t Row) const {
    const TsSheetShape& Shape = FStream->Shape(FSheetIndex);
    if (FRowSheet == FSheetIndex && Row == FRowAt)
        return;
    // Swapped with an empty vector because clearing the strings would keep their capacity.
    if (FRowSheet != FSheetIndex || Row < FRowAt || FStream->PassSheet() != FSheetIndex) {
        // The texts of the row held before go first: a huge one is not kept through the read.
        std::vector<std::string>().swap(FRowTexts);
        FStream->Start(FSheetIndex, FShownColumns);
        FRowSheet = FSheetIndex;
        FRowAt = 0;
        FPending = nullptr;
        FReadEnded = false;
    }
    std::vector<std::string> Tail;
    while (FRowAt < Row) {
        ++FRowAt;
        const uint32_t Index = static_cast<uint32_t>(FRowAt - 1);
        // Next is asked only when nothing is pending, as it invalidates the row it gave before. If
        // the file has rows 1 and 5, moving to row 2 fetches row 5, which stays pending while rows
        // 2 to 4 come out blank and is taken at step 5.
        if (!FPending && !FReadEnded) {
            FPending = FStream->Next(Tail);
            if (!FPending) {
                FReadEnded = true;
                LogNotes(Tail);
            }
        }
        // The texts keep their room from row to row.
        FRowTexts.resize(Shape.ColCount);
        for (std::string& Text : FRowTexts)
            Text.clear();
        FRowNumbers.assign(Shape.ColCount, false);
        FRowDates.assign(Shape.ColCount, false);
        FRowFault.clear();
        if (FPending && FPending->Row == Index) {
            TakeRow(*FPending);
            FPending = nullptr;
        }
        // Fills only columns still empty, so a cell's own text wins over the one found with the
        // sheet's shape.
        if (const auto Shown = Shape.Shown.find(Index); Shown != Shape.Shown.end())
            for (const auto& [Col, Text] : Shown->second)
                if (Col < FRowTexts.size() && FRowTexts[Col].empty())
                    FRowTexts[Col] = Text;
        // At the last row what the read notes after the rows is told as well.
        if (static_cast<uint32_t>(FRowAt) >= Shape.RowCount && !FReadEnded) {
            // Runs the pass to its end, so the closing notes are logged even if no further row is
            // asked for.
            while (const TsStreamedRow* Extra = FStream->Next(Tail))
                LogNotes(Extra->Notes);
            FReadEnded = true;
            LogNotes(Tail);
        }
    }
}

std::string TStreamedExcelObject::GetCellText(int32_t Row, int32_t Col) {
    if (FModelAnswers)
        return Model().GetCellText(Row, Col);
    // Reading across the held row ends here without touching the stream. Columns past the sheet's
    // width read as empty.
    if (FRowSheet == FSheetIndex && Row == FRowAt && Col >= 1) [[likely]]
        return static_cast<size_t>(Col) <= FRowTexts.size()
                   ? FRowTexts[static_cast<size_t>(Col - 1)]
                   : std::string();
    CheckSheetIndex();
    if (Row < 1 || Col < 1)
        return {};
    // The sheet's size decides who answers.
    GetRowCountAt(FSheetIndex);
    if (FModelAnswers)
        return Model().GetCellText(Row, Col);
    MoveToRow(Row);
    return static_cast<size_t>(Col) <= FRowTexts.size() ? FRowTexts[static_cast<size_t>(Col - 1)]
                                                        : std::string();
}

// Never moves to another row: on false the caller has to use GetCellText, which does. Unlike the
// model's view, a blank cell of the held row gives true with an empty text.
bool TStreamedExcelObject::CellTextView(int32_t Row, int32_t Col, std::string_view& Text) const {
    if (FModelAnswers)
        return Model().CellTextView(Row, Col, Text);
    if (FRowSheet != FSheetIndex || Row != FRowAt || Col < 1)
        return false;
    Text = static_cast<size_t>(Col) <= FRowTexts.size()
               ? std::string_view(FRowTexts[static_cast<size_t>(Col - 1)])
               : std::string_view();
    return true;
}

bool TStreamedExcelObject::IsNumberCell(int32_t Row, int32_t Col) {
    return CellIsOfKind(Row, Col, false);
}

bool TStreamedExcelObject::IsDateCell(int32_t Row, int32_t Col) {
    return CellIsOfKind(Row, Col, true);
}

bool TStreamedExcelObject::CellIsOfKind(int32_t Row, int32_t Col, bool Date) {
    const auto ModelSays = [&] {
        return Date ? Model().IsDateCell(Row, Col) : Model().IsNumberCell(Row, Col);
    };
    if (FModelAnswers)
        return ModelSays();
    // Tested before the sheet index, as in the model: a row or column below 1 is simply no such
    // cell, even when the current index names no sheet.
    if (Row < 1 || Col < 1)
        return false;
    if (!(FRowSheet == FSheetIndex && Row == FRowAt)) {
        CheckSheetIndex();
        GetRowCountAt(FSheetIndex);
        if (FModelAnswers)
            return ModelSays();
        MoveToRow(Row);
    }
    const std::vector<bool>& Kinds = Date ? FRowDates : FRowNumbers;
    return static_cast<size_t>(Col) <= Kinds.size() && Kinds[static_cast<size_t>(Col - 1)];
}

// A bad sheet index gives an empty text here instead of throwing. Asking about a row other than
// the held one moves to it, which ends the views CellTextView gave out.
std::string TStreamedExcelObject::GetRowFault(int32_t Row) const {
    if (FModelAnswers)
        return Model().GetRowFault(Row);
    if (FSheetIndex < 0 || FSheetIndex >= static_cast<int32_t>(FSheetNames.size()) || Row < 1)
        return {};
    GetRowCountAt(FSheetIndex);
    if (FModelAnswers)
        return Model().GetRowFault(Row);
    MoveToRow(Row);
    return FRowFault;
}

std::string TStreamedExcelObject::GetHeaderFaultAt(int32_t Index) const {
    if (FModelAnswers)
        return Model().GetHeaderFaultAt(Index);
    if (Index < 0 || Index >= static_cast<int32_t>(FSheetNames.size()))
        return {};
    // Called for its side effect: GetSheetFirstRow fills FHeaderFaults for the sheet, or hands the
    // file to the model, hence the second test.
    GetFirstRowAt(Index);
    if (FModelAnswers)
        return Model().GetHeaderFaultAt(Index);
    const auto Found = FHeaderFaults.find(Index);
    return Found == FHeaderFaults.end() ? std::string() : Found->second;
}
