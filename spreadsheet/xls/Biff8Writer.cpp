// The Excel 97-2003 writer.
#include "spreadsheet/xls/Biff8Writer.h"

#include "platform/base/ByteStream.h"
#include "platform/text/Charset.h"
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/cfb/CompoundFileStreams.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Largest body a record may have; the four header bytes come on top. WriteSST opens a CONTINUE
// record when it runs out of room, while WriteLabel has no continuation and shortens the text
// instead.
constexpr uint16_t BIFF8_MAX_RECORD_BODY = 8224;
// A range takes four words, so a full record has a body of 2 + 1026 * 8 = 8210 bytes and stays
// below BIFF8_MAX_RECORD_BODY.
constexpr size_t MERGED_RANGES_PER_RECORD = 1026;

// A key that tells every text-and-runs pair apart (the text's length keeps a text from
// passing for another text with runs).
std::string SSTKey(const std::string& AText, const TsRichTextParams& ARuns) {
    // The text "abc" with one run from character 2 in font 5 gives "3:abc;2,5". Without the
    // length, a plain text that itself reads "abc;2,5" would get the same key. Collecting, looking
    // up and streaming must all build the key here, or equal texts would not meet.
    std::string Key = std::to_string(AText.size());
    Key += ':';
    Key += AText;
    for (const TsRichTextParam& Run : ARuns) {
        Key += ';';
        Key += std::to_string(Run.FirstIndex);
        Key += ',';
        Key += std::to_string(Run.FontIndex);
    }
    return Key;
}

// UTF-16 offset of every code point, so runs counted in characters land on code units.
std::vector<uint32_t> CodeUnitOffsets(const std::u16string& AText) {
    // Low surrogates (DC00 to DFFF) are passed over, so a pair counts as one character that sits
    // at its first unit. The letter "a", a pair and the letter "b" make four units and give the
    // offsets 0, 1, 3.
    std::vector<uint32_t> Offsets;
    for (uint32_t I = 0; I < AText.size(); ++I)
        if (AText[I] < 0xDC00 || AText[I] > 0xDFFF)
            Offsets.push_back(I);
    return Offsets;
}

// The runs as (first code unit, file font) pairs; a run starting beyond the text ends the
// list.
std::vector<std::pair<uint16_t, uint16_t>>
FileRuns(const TsRichTextParams& ARuns, const std::u16string& AText, uint32_t ACharCount) {
    std::vector<std::pair<uint16_t, uint16_t>> Result;
    if (ARuns.empty())
        return Result;
    const std::vector<uint32_t> Offsets = CodeUnitOffsets(AText);
    for (const TsRichTextParam& Run : ARuns) {
        // FirstIndex counts characters from 1. With the offsets 0, 1, 3, a run with FirstIndex 3
        // becomes character 2 and starts at code unit 3.
        const int64_t Char = static_cast<int64_t>(Run.FirstIndex) - 1;
        // Stopping drops this run and the ones after it, so the runs have to come in rising order.
        // ACharCount is the length left after truncation, which keeps runs from pointing into the
        // part that was cut off.
        if (Char < 0 || static_cast<size_t>(Char) >= Offsets.size() ||
            Offsets[static_cast<size_t>(Char)] >= ACharCount)
            break;
        // The file's font numbers leave out 4: fonts 0 to 3 keep their number, 4 becomes 5, 5
        // becomes 6. A negative index falls back to font 0.
        const int32_t Font = std::max(Run.FontIndex, 0);
        Result.emplace_back(static_cast<uint16_t>(Offsets[static_cast<size_t>(Char)]),
                            static_cast<uint16_t>(Font >= 4 ? Font + 1 : Font));
    }
    return Result;
}

bool IsAsciiOnly(const std::string& AText) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast. WriteSST depends on the answer when it takes one byte for one character.
    return std::all_of(AText.begin(), AText.end(),
                       [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

// A GUID in its 16-byte form.
void PutGuid(TsBIFFRecordBuffer& ABody, uint32_t AData1, uint16_t AData2, uint16_t AData3,
             const uint8_t (&AData4)[8]) {
    // The first three parts go out as integers and the last eight bytes one by one in the given
    // order, which is how a GUID is laid out in its binary form.
    ABody.DWord(AData1);
    ABody.Word(AData2);
    ABody.Word(AData3);
    for (const uint8_t Byte : AData4)
        ABody.Byte(Byte);
}

std::u16string Utf16OrReplaced(const std::string& AText) {
    // Bad UTF-8 is repaired with replacement characters and converted a second time, so names,
    // captions and links are still written. Cell texts are stricter: WriteLabel and
    // WriteStreamedText throw instead.
    std::u16string Result;
    if (Utf8ToUtf16Units(AText, Result))
        return Result;
    Utf8ToUtf16Units(ToUtf8(AText, "UTF-8", CharsetErrorMode::Replace), Result);
    return Result;
}

// The scheme before the first ":" when it is made of URI scheme characters; else empty.
std::string HyperlinkProtocol(const std::string& ATarget) {
    const size_t Colon = ATarget.find(':');
    if (Colon == std::string::npos || Colon == 0)
        return "";
    for (size_t I = 0; I < Colon; ++I) {
        const char C = ATarget[I];
        if (!(std::isalnum(static_cast<unsigned char>(C)) || C == '+' || C == '-' || C == '.'))
            return "";
    }
    return ATarget.substr(0, Colon);
}

bool SameAsciiCase(const std::string& A, const char* B) {
    // The sizes are compared first because std::equal walks Other by the length of A and would
    // read past the end of a shorter one. The casts are needed as tolower is undefined for
    // negative char values.
    const std::string Other(B);
    return A.size() == Other.size() &&
           std::equal(A.begin(), A.end(), Other.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

void AppendRecord(std::string& AOut, uint16_t AId, std::string_view ABody) {
    // Id and body length go low byte first, so a number record with its 14 bytes of body begins 03
    // 02 0E 00. Nothing splits a long body here; the callers stay far below the limit, with at
    // most 9 + 2 * 255 = 519 bytes for a streamed text.
    AOut += static_cast<char>(AId & 0xFF);
    AOut += static_cast<char>(AId >> 8);
    AOut += static_cast<char>(ABody.size() & 0xFF);
    AOut += static_cast<char>(ABody.size() >> 8);
    AOut.append(ABody);
}

} // namespace

// =============================================================================================
// Construction
// =============================================================================================

TsSpreadBIFF8Writer::TsSpreadBIFF8Writer(TsWorkbook* AWorkbook) : TsSpreadBIFFWriter(AWorkbook) {
    PopulatePalette(AWorkbook);
    SetBIFFFormatLimits();
    FDateMode = dm1900;
    // The model's long texts are gathered once, at construction. A cell that gets a new long text
    // afterwards is not in the table unless an equal text is, and WriteLabel then writes it as a
    // plain label. Streamed texts join the same table later.
    CollectSSTStrings();
}

void TsSpreadBIFF8Writer::PopulatePalette(TsWorkbook* AWorkbook) {
    FPalette->Clear();
    FPalette->AddBuiltinColors(true);
    FPalette->CollectFromWorkbook(*AWorkbook);
    // The standard colours only fill the places that the built-in and workbook colours have left
    // free, so the workbook's own colours come first when the palette runs full.
    for (size_t I = 16; I < PALETTE_BIFF8.size() && FPalette->Count() < BIFF_MAX_PALETTE_SIZE; ++I)
        FPalette->AddColor(PALETTE_BIFF8[I], true);
}

uint16_t TsSpreadBIFF8Writer::GetPrintOptions() const {
    // Worksheet is the sheet that WriteWorkbook is busy with. It is set to null after the sheet
    // loop, so the options can be asked for only while a sheet is being written.
    uint16_t Result = TsSpreadBIFFWriter::GetPrintOptions();
    if (Worksheet->PageLayout.Options.Contains(pgoCommentsAtEnd))
        Result |= 0x0200;
    return Result;
}

void TsSpreadBIFF8Writer::CollectSSTStrings() {
    // Starting from nothing also discards streamed texts. Once streaming has begun this must not
    // run again, because the records already built hold indexes into the old table.
    FSSTRefCount = 0;
    FSSTEntries.clear();
    FSSTIndex.clear();
    for (int32_t S = 0; S < Workbook->GetWorksheetCount(); ++S) {
        const TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(S);
        for (auto E = Sheet->Cells().GetEnumerator(); E.MoveNext();) {
            const TCell* Cell = E.GetCurrent();
            // The length is in UTF-8 bytes, and WriteLabel uses the same bound. The two have to
            // agree: a text of 255 bytes goes into its cell's own record, one of 256 bytes is
            // collected here and looked up there.
            if (Cell->ContentType != ckText || Cell->UTF8StringValue.size() < 256)
                continue;
            // Every cell with a long text counts, repeated texts too. Three cells of which two are
            // equal give a reference count of 3 and two entries, and WriteSST writes both numbers.
            ++FSSTRefCount;
            const TsRichTextParams& Runs = Cell->RichTextParams();
            // The index offered is the next free position, and it is stored only for a new key.
            // Pushing the entry at once keeps map and vector in step; an index in the map is the
            // text's position in the file's table.
            const auto [It, Added] = FSSTIndex.try_emplace(
                SSTKey(Cell->UTF8StringValue, Runs), static_cast<int32_t>(FSSTEntries.size()));
            if (Added)
                FSSTEntries.push_back({Cell->UTF8StringValue, Runs});
        }
    }
}

int32_t TsSpreadBIFF8Writer::FindSSTIndex(const std::string& AText,
                                          const TsRichTextParams& ARuns) const {
    // -1 is an ordinary answer: the caller then writes the text into the cell's own record.
    const auto It = FSSTIndex.find(SSTKey(AText, ARuns));
    return It == FSSTIndex.end() ? -1 : It->second;
}

// =============================================================================================
// Entry points
// =============================================================================================

void TsSpreadBIFF8Writer::WriteToStream(ByteStream& AStream, TsStreamParams) {
    // Both buffers are reserved up front: growing them piece by piece would copy the whole
    // file many times over.
    size_t Cells = 0;
    for (int32_t S = 0; S < Workbook->GetWorksheetCount(); ++S)
        Cells += Workbook->GetWorksheetByIndex(S)->GetCellCount();
    size_t Streamed = 0;
    for (const TsStreamedSheet& Sheet : FStreamedSheets)
        Streamed += Sheet.Records.size();
    if (FSpill) {
        // The workbook stream and the compound file are built in temporary files too: memory
        // holds a piece of them at a time.
        TsTempFileStream Book(".kestrova-book", FSpillFolder);
        // The workbook stream has to be complete before it is wrapped in the compound file, since
        // WriteWorkbook goes back in it to fill in the sheet offsets. AStream itself receives just
        // the finished bytes.
        WriteWorkbook(Book);
        TsTempFileStream File(".kestrova-file", FSpillFolder);
        TOLEStorage().WriteCompoundStream(File, Book, "Workbook");
        // The copy starts at the current position, so the file has to be rewound first.
        File.SetPosition(0);
        AStream.CopyFrom(File, File.Size());
        return;
    }
    std::string FileBuffer;
    {
        std::string BookBuffer;
        // An estimate, not a limit: 1000 model cells and no streamed ones reserve 65536 + 24000 =
        // 89536 bytes, and the string still grows if that is too little.
        BookBuffer.reserve(65536 + 24 * Cells + Streamed);
        MemoryStream Book(std::move(BookBuffer));
        WriteWorkbook(Book);
        // The compound file adds its own tables to the stream, so the reserve is a little larger
        // than the stream: 6400000 bytes give 6400000 + 100000 + 65536 = 6565536.
        FileBuffer.reserve(static_cast<size_t>(Book.Size() + Book.Size() / 64 + 65536));
        MemoryStream File(std::move(FileBuffer));
        TOLEStorage().WriteCompoundStream(File, Book, "Workbook");
        FileBuffer = File.TakeBytes();
        // The workbook stream goes before the file is copied on: one copy less at the peak.
    }
    AStream.WriteBuffer(FileBuffer);
}

// =============================================================================================
// Cells that come row by row
// =============================================================================================

void TsSpreadBIFF8Writer::SpillStreamedSheetsTo(const std::string& AFolder) {
    // The folder is kept because WriteToStream later puts its own temporary files there, and
    // FSpill being set is what selects that route. Choose the folder before cells are streamed: a
    // second call replaces the file that offsets of spilled sheets refer to.
    FSpillFolder = AFolder;
    FSpill = std::make_unique<TsTempFileStream>(".kestrova-cells", AFolder);
}

void TsSpreadBIFF8Writer::BeginStreamedSheet() {
    // The previous sheet is flushed completely before the new one notes its start. Each sheet's
    // spilled records thus form one unbroken stretch of the file, which SpillStart and SpillLength
    // describe. The flush must also precede emplace_back, after which back() is the new sheet.
    if (!FStreamedSheets.empty())
        SpillRecords(FStreamedSheets.back(), /*AAll=*/true);
    FStreamedSheets.emplace_back();
    if (FSpill)
        FStreamedSheets.back().SpillStart = FSpill->Size();
}

void TsSpreadBIFF8Writer::SpillRecords(TsStreamedSheet& ASheet, bool AAll) {
    // Pieces of this size keep the writes few.
    constexpr size_t SpillBytes = 1024 * 1024;
    // Without a spill file the records simply stay in memory. With one, they wait until a full
    // piece has gathered, unless AAll asks for the rest as well.
    if (!FSpill || ASheet.Records.empty() || (!AAll && ASheet.Records.size() < SpillBytes))
        return;
    // Only the sheet at the end of the list still receives records, so its stretch is the last one
    // in the file and can grow without running into another. The length is raised after the write
    // and the buffer emptied, so no record is held twice.
    FSpill->SetPosition(ASheet.SpillStart + ASheet.SpillLength);
    FSpill->WriteBuffer(ASheet.Records);
    ASheet.SpillLength += static_cast<int64_t>(ASheet.Records.size());
    ASheet.Records.clear();
}

// Keeps the smallest rectangle around the cells seen so far. WriteStreamedSheet needs it because
// the sheet's dimensions are written before the cells, and streamed cells cannot be looked up in
// the model. The list must not be empty here; the callers test that.
void TsSpreadBIFF8Writer::NoteStreamedCell(uint32_t ARow, uint32_t ACol) {
    TsStreamedSheet& Sheet = FStreamedSheets.back();
    Sheet.FirstRow = std::min(Sheet.FirstRow, ARow);
    Sheet.LastRow = std::max(Sheet.LastRow, ARow);
    Sheet.FirstCol = std::min(Sheet.FirstCol, ACol);
    Sheet.LastCol = std::max(Sheet.LastCol, ACol);
}

void TsSpreadBIFF8Writer::WriteStreamedNumber(uint32_t ARow, uint32_t ACol, double AValue) {
    // Cells outside the limits, or arriving before BeginStreamedSheet, are dropped without an
    // error. The test has to come first, as back() on an empty list is undefined.
    if (FStreamedSheets.empty() || !InLimits(ARow, ACol)) [[unlikely]]
        return;
    NoteStreamedCell(ARow, ACol);
    TsBIFFRecordBuffer& Body = FLabelBody;
    Body.Clear();
    Body.Word(static_cast<uint16_t>(ARow));
    Body.Word(static_cast<uint16_t>(ACol));
    // Streamed cells carry no format of their own and take that of index 0, as WriteLabel does for
    // a text without a cell.
    Body.Word(GetXFIndex(0));
    uint64_t Bits;
    // Copying the bytes gives the bit pattern of the double without an invalid pointer cast. The
    // low half is written first: 1.0 has the pattern 3FF0000000000000 and becomes the words 0 and
    // 0x3FF00000.
    std::memcpy(&Bits, &AValue, 8);
    Body.DWord(static_cast<uint32_t>(Bits));
    Body.DWord(static_cast<uint32_t>(Bits >> 32));
    AppendRecord(FStreamedSheets.back().Records, 0x0203, Body.Data);
    SpillRecords(FStreamedSheets.back(), /*AAll=*/false);
}

void TsSpreadBIFF8Writer::WriteStreamedText(uint32_t ARow, uint32_t ACol,
                                            const std::string& AText) {
    if (FStreamedSheets.empty() || AText.empty() || !InLimits(ARow, ACol)) [[unlikely]]
        return;
    std::u16string& Units = FUnits;
    if (!Utf8ToUtf16Units(AText, Units))
        throw ESpreadsheetWriteError("Expected UTF8 text, but probably ANSI text found in cell " +
                                     TsWorksheet::GetCellString(ARow, ACol) + ".");
    if (Units.size() > static_cast<size_t>(BIFF_MAX_CELL_TEXT_LENGTH)) {
        // If the last unit kept is a high surrogate, its partner lies beyond the limit, so the cut
        // moves back by one unit. The user is told of the truncation through the workbook's error
        // messages, and writing goes on.
        size_t Count = static_cast<size_t>(BIFF_MAX_CELL_TEXT_LENGTH);
        if (Units[Count - 1] >= 0xD800 && Units[Count - 1] <= 0xDBFF)
            --Count;
        Units.resize(Count);
        Workbook->AddErrorMsgFmt(
            "Text value exceeds the %d character limit in cell %s and has been truncated.",
            BIFF_MAX_CELL_TEXT_LENGTH, TsWorksheet::GetCellString(ARow, ACol).c_str());
    }
    NoteStreamedCell(ARow, ACol);
    TsBIFFRecordBuffer& Body = FLabelBody;
    Body.Clear();
    Body.Word(static_cast<uint16_t>(ARow));
    Body.Word(static_cast<uint16_t>(ACol));
    Body.Word(GetXFIndex(0));
    std::string& Out = FStreamedSheets.back().Records;
    if (Units.size() >= 256) {
        // As the model's texts: long ones go to the string table, which continues over records.
        std::string Bytes;
        Bytes.reserve(2 * Units.size());
        for (const char16_t U : Units) {
            Bytes += static_cast<char>(U & 0xFF);
            Bytes += static_cast<char>(U >> 8);
        }
        // The table text is made from the units and not from AText, because the units may have
        // been cut above. Key and stored text then describe the same string.
        std::string Text = ToUtf8(Bytes, "UTF-16LE", CharsetErrorMode::Replace);
        // The table is shared with the model's texts, so a streamed text equal to a collected one
        // without runs reuses its index.
        const auto [It, Added] =
            FSSTIndex.try_emplace(SSTKey(Text, {}), static_cast<int32_t>(FSSTEntries.size()));
        // The text may be moved away only now that its key has been built. For a repeated text
        // nothing is stored, but the reference count still rises.
        if (Added)
            FSSTEntries.push_back({std::move(Text), {}});
        ++FSSTRefCount;
        Body.DWord(static_cast<uint32_t>(It->second));
        AppendRecord(Out, 0x00FD, Body.Data);
        SpillRecords(FStreamedSheets.back(), /*AAll=*/false);
        return;
    }
    Body.Word(static_cast<uint16_t>(Units.size()));
    // Texts of Latin-1 letters only take one byte a character.
    const bool Wide = std::any_of(Units.begin(), Units.end(), [](char16_t U) { return U > 0xFF; });
    // One unit above 0xFF makes the whole text wide. A text whose highest letter is U+00E9 takes
    // one byte a character, while a single U+20AC doubles the size of all of it. The flag tells
    // readers which form follows.
    Body.Byte(Wide ? 1 : 0);
    if (Wide) {
        Body.Utf16(Units);
    } else {
        for (const char16_t U : Units)
            Body.Byte(static_cast<uint8_t>(U));
    }
    AppendRecord(Out, 0x0204, Body.Data);
    SpillRecords(FStreamedSheets.back(), /*AAll=*/false);
}

void TsSpreadBIFF8Writer::WriteStreamedSheet(ByteStream& AStream, TsStreamedSheet& ASheet) {
    // FirstRow still holds its starting value when no cell was noted, and the dimensions then
    // become all zero.
    const bool Empty = ASheet.FirstRow == UINT32_MAX;
    TsBIFFRecordBuffer Body;
    Body.DWord(Empty ? 0 : ASheet.FirstRow);
    // The end is written as one past the last row and column: cells in rows 2 to 5 give 2 and 6.
    Body.DWord(Empty ? 0 : ASheet.LastRow + 1);
    Body.Word(static_cast<uint16_t>(Empty ? 0 : ASheet.FirstCol));
    Body.Word(static_cast<uint16_t>(Empty ? 0 : ASheet.LastCol + 1));
    Body.Word(0);
    WriteBIFFRecord(AStream, 0x0200, Body.Data);
    // The spilled records are the older ones, so they go first and the rest in memory follows. The
    // other way round the cells would no longer be in the order in which they were streamed.
    if (ASheet.SpillLength > 0) {
        FSpill->SetPosition(ASheet.SpillStart);
        AStream.CopyFrom(*FSpill, ASheet.SpillLength);
    }
    AStream.WriteBuffer(ASheet.Records);
    // Written into the workbook stream: the sheet's copy can go.
    std::string().swap(ASheet.Records);
}

void TsSpreadBIFF8Writer::WriteWorkbook(ByteStream& AStream) {
    // This has to come before the globals, because the writers of external books, external sheets
    // and names all go by the list it builds.
    CollectExternData();

    WriteBOF(AStream, 0x0005);
    WriteCODEPAGE(AStream, "ucs2le");
    WriteWINDOWPROTECT(AStream, Workbook->Protection.Contains(bpLockWindows));
    WritePROTECT(AStream, Workbook->Protection.Contains(bpLockStructure));
    WritePASSWORD(AStream, Workbook->CryptoInfo);
    WriteWINDOW1(AStream);
    WriteFonts(AStream);
    WriteNumFormats(AStream);
    WritePALETTE(AStream);
    WriteXFRecords(AStream);
    WriteSTYLE(AStream);

    // The sheet records name each sheet before its place in the stream is known. WriteBOUNDSHEET
    // returns where the missing offset belongs, and the list keeps these places in sheet order for
    // the loop below.
    FSheetIndexPos.clear();
    for (int32_t S = 0; S < Workbook->GetWorksheetCount(); ++S)
        FSheetIndexPos.push_back(WriteBOUNDSHEET(AStream, Workbook->GetWorksheetByIndex(S)));

    WriteEXTERNBOOK(AStream);
    WriteEXTERNSHEET(AStream);
    WriteDefinedNames(AStream);
    // The string table is written once, here, so streaming must be over by now. A text added
    // afterwards would have an index in its cell record but no entry in the file.
    WriteSST(AStream);
    WriteEOF(AStream);

    for (int32_t S = 0; S < Workbook->GetWorksheetCount(); ++S) {
        TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(S);
        // Several of the writers called below, such as WriteHeaderFooter and WriteSHEETEXT, take
        // no sheet argument and read this member instead.
        Worksheet = Sheet;

        // The current position is where the sheet starts. It is written over the zero left in the
        // sheet's record, and the stream then returns to go on. The offset counts from the start
        // of the stream, so the workbook has to begin at position 0.
        const int64_t Here = AStream.Position();
        AStream.SetPosition(FSheetIndexPos[static_cast<size_t>(S)]);
        TsBIFFRecordBuffer Offset;
        Offset.DWord(static_cast<uint32_t>(Here));
        AStream.WriteBuffer(Offset.Data);
        AStream.SetPosition(Here);

        WriteBOF(AStream, 0x0010);
        WriteINDEX(AStream);
        WritePRINTHEADERS(AStream);
        WritePRINTGRIDLINES(AStream);
        WriteDEFAULTROWHEIGHT(AStream, Sheet);
        WriteWSBOOL(AStream);
        WriteHORIZONTALPAGEBREAKS(AStream, Sheet);
        WriteVERTICALPAGEBREAKS(AStream, Sheet);
        WriteHeaderFooter(AStream, true);
        WriteHeaderFooter(AStream, false);
        WriteHCENTER(AStream);
        WriteVCENTER(AStream);
        for (int32_t Margin = 0; Margin < 4; ++Margin)
            WriteMARGIN(AStream, Margin);
        WritePAGESETUP(AStream);
        WriteSHEETEXT(AStream);
        if (Sheet->IsProtected()) {
            WritePROTECT(AStream, true);
            WriteOBJECTPROTECT(AStream, Sheet);
            WritePASSWORD(AStream, Sheet->CryptoInfo);
        }
        WriteDEFCOLWIDTH(AStream, Sheet);
        WriteColInfos(AStream, Sheet);
        // Streamed sheets are matched to worksheets by position: the first one begun supplies
        // worksheet 0. The model's own cells and rows of such a sheet are not written; sheets past
        // the streamed ones come from the model.
        if (static_cast<size_t>(S) < FStreamedSheets.size()) {
            WriteStreamedSheet(AStream, FStreamedSheets[static_cast<size_t>(S)]);
        } else {
            WriteDIMENSIONS(AStream, Sheet);
            WriteRows(AStream, Sheet);
            WriteCellsToStream(AStream, Sheet->Cells());
        }
        WriteWINDOW2(AStream, Sheet);
        WriteSCL(AStream, Sheet);
        // The pane found while writing the panes is handed to the selection, so these two calls
        // cannot change places.
        const uint8_t Pane = WritePANE(AStream, Sheet, true);
        WriteSELECTION(AStream, Sheet, Pane);
        WriteHyperlinks(AStream, Sheet);
        WriteMergedCells(AStream, Sheet);
        WriteEOF(AStream);
    }
    FSheetIndexPos.clear();
    Worksheet = nullptr;
}

// =============================================================================================
// Stream structure and globals
// =============================================================================================

void TsSpreadBIFF8Writer::WriteBOF(ByteStream& AStream, uint16_t ADataType) {
    TsBIFFRecordBuffer Body;
    // ADataType tells the parts of the stream apart: WriteWorkbook passes 0x0005 for the globals
    // and 0x0010 for a sheet. Each part is closed by its own WriteEOF.
    Body.Word(0x0600);
    Body.Word(ADataType);
    Body.Word(0x1FD2);
    Body.Word(0x07CD);
    Body.DWord(0);
    Body.DWord(0);
    WriteBIFFRecord(AStream, 0x0809, Body.Data);
}

void TsSpreadBIFF8Writer::WriteEOF(ByteStream& AStream) {
    WriteBIFFRecord(AStream, 0x000A, {});
}

int64_t TsSpreadBIFF8Writer::WriteBOUNDSHEET(ByteStream& AStream, TsWorksheet* AWorksheet) {
    const std::u16string Name = Utf16OrReplaced(AWorksheet->Name());
    // The length field is a single byte, so at most 255 code units are kept. It counts units, not
    // characters, and so matches what Utf16 writes.
    const size_t Length = std::min<size_t>(Name.size(), 255);
    TsBIFFRecordBuffer Body;
    Body.DWord(0);
    Body.Byte(AWorksheet->SheetOptions.Contains(soHidden) ? 1 : 0);
    Body.Byte(0);
    Body.Byte(static_cast<uint8_t>(Length));
    Body.Byte(1);
    Body.Utf16(std::u16string_view(Name).substr(0, Length));
    // The position is taken before the record is written and skips the header, so it points to the
    // first field of the body. That field is the zero offset which WriteWorkbook fills in later;
    // no other field may be put in front of it.
    const int64_t Position = AStream.Position() + BIFF_RECORD_HEADER_SIZE;
    WriteBIFFRecord(AStream, 0x0085, Body.Data);
    return Position;
}

void TsSpreadBIFF8Writer::CollectExternData() {
    // A second pass throws if the first one found a sheet with a print range or repeated rows or
    // columns. If it found none, the pointer was reset and the call may be repeated.
    if (FExternSheets)
        throw EKestrova("[TsSpreadBIFF8Writer.CollectExternData] Can be entered only once.");
    FExternSheets = std::make_unique<std::vector<TsExternSheet>>();
    for (int32_t S = 0; S < Workbook->GetWorksheetCount(); ++S) {
        const TsPageLayout& Layout = Workbook->GetWorksheetByIndex(S)->PageLayout;
        if (Layout.PrintRanges.empty() && !Layout.HasRepeatedCols() && !Layout.HasRepeatedRows())
            continue;
        const auto Sheet = static_cast<uint16_t>(S);
        const bool Known = std::any_of(
            FExternSheets->begin(), FExternSheets->end(), [&](const TsExternSheet& Entry) {
                return Entry.FirstSheet == Sheet && Entry.LastSheet == Sheet;
            });
        // Book 0 is the one book that WriteEXTERNBOOK writes, and each entry spans a single sheet.
        // With print settings on sheets 0 and 2 the list becomes {0, 0, 0} and {0, 2, 2}.
        if (!Known)
            FExternSheets->push_back({0, Sheet, Sheet});
    }
    // A null pointer, not an empty list, stands for "no entries". WriteEXTERNBOOK,
    // WriteEXTERNSHEET and WriteDefinedNames test for it and then leave out their records.
    if (FExternSheets->empty())
        FExternSheets.reset();
}

void TsSpreadBIFF8Writer::WriteEXTERNBOOK(ByteStream& AStream) {
    if (!FExternSheets)
        return;
    TsBIFFRecordBuffer Body;
    // The references go to sheets of this workbook alone, so the body is the number of its sheets
    // and a fixed word, without a document name or sheet names.
    Body.Word(static_cast<uint16_t>(Workbook->GetWorksheetCount()));
    Body.Word(0x0401);
    WriteBIFFRecord(AStream, 0x01AE, Body.Data);
}

void TsSpreadBIFF8Writer::WriteEXTERNSHEET(ByteStream& AStream) {
    if (!FExternSheets)
        return;
    TsBIFFRecordBuffer Body;
    // The count is followed by three words for each entry. Print names refer to an entry by its
    // position, so the list must be written in the order it was collected.
    Body.Word(static_cast<uint16_t>(FExternSheets->size()));
    for (const TsExternSheet& Entry : *FExternSheets) {
        Body.Word(Entry.BookIndex);
        Body.Word(Entry.FirstSheet);
        Body.Word(Entry.LastSheet);
    }
    WriteBIFFRecord(AStream, 0x0017, Body.Data);
}

void TsSpreadBIFF8Writer::WriteDefinedNames(ByteStream& AStream) {
    // A sheet's names that hold a text: the formula one string token.
    for (int32_t S = 0; S < Workbook->GetWorksheetCount(); ++S)
        for (const TsWorksheet::TsTextName& Entry : Workbook->GetWorksheetByIndex(S)->TextNames) {
            const std::u16string Name = Utf16OrReplaced(Entry.Name);
            const std::u16string Text = Utf16OrReplaced(Entry.Text);
            // Both counts take a byte: a longer name or text is not written at all.
            if (Name.empty() || Name.size() > 255 || Text.size() > 255)
                continue;
            TsBIFFRecordBuffer Body;
            Body.Word(0);
            Body.Byte(0);
            Body.Byte(static_cast<uint8_t>(Name.size()));
            // The formula's size is its token byte, count byte and option byte plus two bytes for
            // each unit: the text "abc" takes 3 + 2 * 3 = 9 bytes.
            Body.Word(static_cast<uint16_t>(3 + 2 * Text.size()));
            Body.Word(0);
            // The sheet number counts from 1 here, since 0 marks a name that belongs to the whole
            // workbook.
            Body.Word(static_cast<uint16_t>(S + 1));
            Body.DWord(0);
            Body.Byte(1);
            Body.Utf16(Name);
            Body.Byte(0x17);
            Body.Byte(static_cast<uint8_t>(Text.size()));
            Body.Byte(1);
            Body.Utf16(Text);
            WriteBIFFRecord(AStream, 0x0018, Body.Data);
        }
    if (!FExternSheets)
        return;
    // This loop passes over sheets by the same test and in the same order as CollectExternData, so
    // the counter is the sheet's position in that list. With settings on sheets 0 and 2, sheet 2
    // gets index 1. A change to one of the tests needs the same change in the other.
    uint16_t ExternIndex = 0;
    for (int32_t S = 0; S < Workbook->GetWorksheetCount(); ++S) {
        TsWorksheet* Sheet = Workbook->GetWorksheetByIndex(S);
        const TsPageLayout& Layout = Sheet->PageLayout;
        const bool HasRanges = !Layout.PrintRanges.empty();
        const bool HasTitles = Layout.HasRepeatedCols() || Layout.HasRepeatedRows();
        if (!HasRanges && !HasTitles)
            continue;
        if (HasRanges)
            WriteNAME(AStream, Sheet, 0x06, ExternIndex);
        if (HasTitles)
            WriteNAME(AStream, Sheet, 0x07, ExternIndex);
        // Advanced once for each sheet, not for each name, as the print ranges and the titles of a
        // sheet share one entry.
        ++ExternIndex;
    }
}

void TsSpreadBIFF8Writer::WriteNAME(ByteStream& AStream, TsWorksheet* AWorksheet,
                                    uint8_t ABuiltinName, uint16_t AExternSheetIndex) {
    const TsPageLayout& Layout = AWorksheet->PageLayout;
    TsBIFFRecordBuffer Formula;
    // Appends one area operand of 11 bytes: the token, the index of the external sheet entry and
    // four words. Both rows come before both columns, unlike the order of the fields in many other
    // places.
    const auto Area = [&](uint32_t R1, uint32_t R2, uint32_t C1, uint32_t C2) {
        Formula.Byte(0x3B);
        Formula.Word(AExternSheetIndex);
        Formula.Word(static_cast<uint16_t>(R1));
        Formula.Word(static_cast<uint16_t>(R2));
        Formula.Word(static_cast<uint16_t>(C1));
        Formula.Word(static_cast<uint16_t>(C2));
    };
    if (ABuiltinName == 0x06) {
        for (size_t I = 0; I < Layout.PrintRanges.size(); ++I) {
            const TsCellRange& Range = Layout.PrintRanges[I];
            Area(Range.Row1, Range.Row2, Range.Col1, Range.Col2);
            // Formulas are stored with the operator after its operands, so the union token follows
            // every area but the first. Ranges A, B, C give A B union C union, which is 3 * 11 + 2
            // = 35 bytes.
            if (I > 0)
                Formula.Byte(0x10);
        }
    } else {
        const bool HasCols = Layout.HasRepeatedCols();
        if (HasCols) {
            // UINT32_MAX as Last means that only the first column is given; First 2 without a Last
            // repeats just column 2. Rows are treated alike below.
            const uint32_t Last = Layout.RepeatedCols.Last == UINT32_MAX ? Layout.RepeatedCols.First
                                                                         : Layout.RepeatedCols.Last;
            // Repeated columns run over the full height of the sheet and repeated rows over its
            // full width, columns 0 to 0xFF. When both exist, the union token joins the two areas.
            Area(0, 0xFFFF, Layout.RepeatedCols.First, Last);
        }
        if (Layout.HasRepeatedRows()) {
            const uint32_t Last = Layout.RepeatedRows.Last == UINT32_MAX ? Layout.RepeatedRows.First
                                                                         : Layout.RepeatedRows.Last;
            Area(Layout.RepeatedRows.First, Last, 0, 0xFF);
            if (HasCols)
                Formula.Byte(0x10);
        }
    }
    TsBIFFRecordBuffer Body;
    Body.Word(0x0020);
    Body.Byte(0);
    Body.Byte(1);
    // The formula is built in its own buffer beforehand because its size stands in front of it in
    // the record.
    Body.Word(static_cast<uint16_t>(Formula.Size()));
    Body.Word(0);
    Body.Word(static_cast<uint16_t>(Workbook->GetWorksheetIndex(AWorksheet) + 1));
    Body.DWord(0);
    Body.Byte(0);
    Body.Byte(ABuiltinName);
    Body.Bytes(Formula.Data);
    WriteBIFFRecord(AStream, 0x0018, Body.Data);
}

void TsSpreadBIFF8Writer::WriteSST(ByteStream& AStream) {
    if (FSSTEntries.empty())
        return;
    // A record's size is unknown while it is being filled. StartRecord writes a zero and notes its
    // place, and PatchSize puts in the real number once the record is complete. CurrentSize counts
    // the body alone and has to follow each write, as the room left is worked out from it.
    int64_t SizePos = 0;
    uint32_t CurrentSize = 0;
    const auto StartRecord = [&](uint16_t AId) {
        TsBIFFRecordBuffer Header;
        Header.Word(AId);
        Header.Word(0);
        SizePos = AStream.Position() + 2;
        AStream.WriteBuffer(Header.Data);
        CurrentSize = 0;
    };
    const auto PatchSize = [&]() {
        const int64_t Here = AStream.Position();
        AStream.SetPosition(SizePos);
        TsBIFFRecordBuffer Size;
        Size.Word(static_cast<uint16_t>(CurrentSize));
        AStream.WriteBuffer(Size.Data);
        AStream.SetPosition(Here);
    };

    StartRecord(0x00FC);
    TsBIFFRecordBuffer Counts;
    Counts.DWord(FSSTRefCount);
    Counts.DWord(static_cast<uint32_t>(FSSTEntries.size()));
    AStream.WriteBuffer(Counts.Data);
    // The two counts have been written past the Piece buffer, so their eight bytes are entered by
    // hand.
    CurrentSize = 8;

    TsBIFFRecordBuffer Piece;
    for (const TsSSTEntry& Entry : FSSTEntries) {
        const std::string& Text = Entry.Text;
        const bool Wide = !IsAsciiOnly(Text);
        std::u16string Units;
        std::string CharBytes;
        uint32_t CharCount = 0;
        if (Wide) {
            Units = Utf16OrReplaced(Text);
            CharCount = static_cast<uint32_t>(Units.size());
        } else {
            // In a plain ASCII text each byte is one code unit. The units are still needed,
            // because FileRuns places the runs by them.
            Units.assign(Text.begin(), Text.end());
            CharCount = static_cast<uint32_t>(Text.size());
        }
        if (CharCount > static_cast<uint32_t>(BIFF_MAX_CELL_TEXT_LENGTH)) {
            CharCount = static_cast<uint32_t>(BIFF_MAX_CELL_TEXT_LENGTH);
            // Never leave half of a surrogate pair at the cut.
            if (Wide && Units[CharCount - 1] >= 0xD800 && Units[CharCount - 1] <= 0xDBFF)
                --CharCount;
            Workbook->AddErrorMsgFmt(
                "Text value exceeds the %d character limit and has been truncated.",
                BIFF_MAX_CELL_TEXT_LENGTH);
        }
        if (Wide) {
            TsBIFFRecordBuffer Bytes;
            Bytes.Utf16(std::u16string_view(Units).substr(0, CharCount));
            CharBytes = std::move(Bytes.Data);
        } else {
            CharBytes = Text.substr(0, CharCount);
        }
        // The runs are worked out after the cut, so none of them starts in the part that is not
        // written, and the number in the header matches the list.
        const auto Runs = FileRuns(Entry.Runs, Units, CharCount);

        // Each pass of the loop fills what is left of the current record and then opens another if
        // the entry is not finished. State, CharPos and RunPos remember where the next pass has to
        // go on, so an entry may spread over several records.
        enum { Header, Chars, RunList, Done } State = Header;
        size_t CharPos = 0;
        size_t RunPos = 0;
        while (State != Done) {
            const uint32_t Room = BIFF8_MAX_RECORD_BODY - CurrentSize;
            Piece.Clear();
            if (State == Header) {
                const uint32_t HeaderSize = Runs.empty() ? 3 : 5;
                // The header is never split and is written only if two more bytes fit, enough for
                // a first character in either form. An entry without runs needs 3 + 2 = 5 bytes;
                // with less room nothing is written and the header moves to a new record.
                if (Room >= HeaderSize + 2) {
                    Piece.Word(static_cast<uint16_t>(CharCount));
                    Piece.Byte(static_cast<uint8_t>((Wide ? 1 : 0) | (Runs.empty() ? 0 : 8)));
                    if (!Runs.empty())
                        Piece.Word(static_cast<uint16_t>(Runs.size()));
                    State = Chars;
                }
            }
            bool StoppedInChars = false;
            if (State == Chars) {
                const size_t Left = CharBytes.size() - CharPos;
                const size_t Space = Room - Piece.Size();
                // When all remaining characters fit, the runs may follow in the same pass, as the
                // next block tests the state again.
                if (Left <= Space) {
                    Piece.Bytes(std::string_view(CharBytes).substr(CharPos));
                    CharPos = CharBytes.size();
                    State = Runs.empty() ? Done : RunList;
                } else {
                    size_t Take = Space;
                    // A two-byte character must not be torn apart. In a record that starts with an
                    // option byte the room is 8224 - 1 = 8223, so 8222 bytes or 4111 units are
                    // taken.
                    if (Wide && Take % 2 == 1)
                        --Take;
                    // A pair of UTF-16 units stays in one record: readers decode each piece.
                    if (Wide && Take >= 2 &&
                        (static_cast<unsigned char>(CharBytes[CharPos + Take - 1]) & 0xFC) == 0xD8)
                        Take -= 2;
                    Piece.Bytes(std::string_view(CharBytes).substr(CharPos, Take));
                    CharPos += Take;
                    StoppedInChars = true;
                }
            }
            if (State == RunList) {
                // A run of four bytes stays whole. Runs that do not fit go to the next record,
                // which then begins directly with the next run.
                while (RunPos < Runs.size() && Room - Piece.Size() >= 4) {
                    Piece.Word(Runs[RunPos].first);
                    Piece.Word(Runs[RunPos].second);
                    ++RunPos;
                }
                if (RunPos == Runs.size())
                    State = Done;
            }
            AStream.WriteBuffer(Piece.Data);
            CurrentSize += static_cast<uint32_t>(Piece.Size());
            if (State != Done) {
                PatchSize();
                StartRecord(INT_EXCEL_ID_CONTINUE);
                // A record that goes on in the middle of the characters has to begin by repeating
                // whether they take one or two bytes. Where the break fell before the header or
                // within the runs there is no such byte, and adding one would shift what follows.
                if (StoppedInChars) {
                    const char Option = Wide ? 1 : 0;
                    AStream.WriteBuffer(std::string_view(&Option, 1));
                    CurrentSize = 1;
                }
            }
        }
    }
    // Inside the loop a record gets its size only when another one follows, so the last record is
    // still open here.
    PatchSize();
}

// =============================================================================================
// Cells
// =============================================================================================

void TsSpreadBIFF8Writer::WriteLabel(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                                     const std::string& AValue, TCell* ACell) {
    // A cell beyond the format's sheet is skipped without an error.
    if (!InLimits(ARow, ACol))
        return;
    const TsRichTextParams& Runs = ACell != nullptr ? ACell->RichTextParams() : TsRichTextParams{};
    if (AValue.size() >= 256) {
        // Long texts normally sit in the table since construction, and the cell then stores a
        // four-byte index. A miss falls through to the plain label below.
        const int32_t Index = FindSSTIndex(AValue, Runs);
        if (Index >= 0) {
            const uint32_t Tail = static_cast<uint32_t>(Index);
            WriteCellRecord(AStream, 0x00FD, ARow, ACol, ACell, &Tail, 4);
            return;
        }
    }
    // Buffers are kept between cells: most sheets are mostly short texts.
    std::u16string& Units = FUnits;
    if (!Utf8ToUtf16Units(AValue, Units))
        throw ESpreadsheetWriteError("Expected UTF8 text, but probably ANSI text found in cell " +
                                     TsWorksheet::GetCellString(ARow, ACol) + ".");
    // The check comes after the conversion, so an empty text leaves no record at all.
    if (Units.empty())
        return;
    size_t Count = Units.size();
    if (Count > static_cast<size_t>(BIFF_MAX_CELL_TEXT_LENGTH)) {
        Count = static_cast<size_t>(BIFF_MAX_CELL_TEXT_LENGTH);
        if (Units[Count - 1] >= 0xD800 && Units[Count - 1] <= 0xDBFF)
            --Count;
        Workbook->AddErrorMsgFmt(
            "Text value exceeds the %d character limit in cell %s and has been truncated.",
            BIFF_MAX_CELL_TEXT_LENGTH, TsWorksheet::GetCellString(ARow, ACol).c_str());
    }
    // The full units are passed together with the shortened count, so runs that start in the cut
    // part are left out.
    const auto FileRunList = FileRuns(Runs, Units, static_cast<uint32_t>(Count));
    // A text longer than a record holds (only texts that missed the string table) is cut
    // to what fits.
    const size_t Fixed = 9 + (FileRunList.empty() ? 0 : 2 + 4 * FileRunList.size());
    if (Fixed + 2 * Count > BIFF8_MAX_RECORD_BODY)
        Count = (BIFF8_MAX_RECORD_BODY - Fixed) / 2;

    TsBIFFRecordBuffer& Body = FLabelBody;
    Body.Clear();
    Body.Word(static_cast<uint16_t>(ARow));
    Body.Word(static_cast<uint16_t>(ACol));
    Body.Word(GetXFIndex(ACell != nullptr ? ACell->FormatIndex : 0));
    Body.Word(static_cast<uint16_t>(Count));
    Body.Byte(1);
    Body.Utf16(std::u16string_view(Units).substr(0, Count));
    if (!FileRunList.empty()) {
        Body.Word(static_cast<uint16_t>(FileRunList.size()));
        for (const auto& [First, Font] : FileRunList) {
            Body.Word(First);
            Body.Word(Font);
        }
    }
    // The record's id depends on the runs: the plain form has no place for the run list, so a text
    // with runs needs the other one.
    WriteBIFFRecord(AStream, FileRunList.empty() ? 0x0204 : 0x00D6, Body.Data);
}

// =============================================================================================
// Style records
// =============================================================================================

void TsSpreadBIFF8Writer::WriteFonts(ByteStream& AStream) {
    // Fonts are written in the order of the model, since formats and text runs refer to them by
    // number.
    for (int32_t I = 0; I < Workbook->GetFontCount(); ++I)
        WriteFONT(AStream, Workbook->GetFont(I));
}

void TsSpreadBIFF8Writer::WriteFONT(ByteStream& AStream, const TsFont* AFont) {
    // A null entry writes no record, while a font without a name or with a size of zero or less
    // stops the whole export with an exception.
    if (AFont == nullptr)
        return;
    if (AFont->FontName.empty())
        throw ESpreadsheetWriteError("Font name not specified.");
    if (AFont->Size <= 0)
        throw ESpreadsheetWriteError("Font size not specified.");
    const std::u16string Name = Utf16OrReplaced(AFont->FontName);
    const size_t Length = std::min<size_t>(Name.size(), 255);
    const bool Bold = AFont->Style.Contains(fssBold);
    const bool Underline = AFont->Style.Contains(fssUnderline);
    uint16_t Flags = 0;
    if (Bold)
        Flags |= 0x0001;
    if (AFont->Style.Contains(fssItalic))
        Flags |= 0x0002;
    if (Underline)
        Flags |= 0x0004;
    if (AFont->Style.Contains(fssStrikeOut))
        Flags |= 0x0008;
    // The size is stored in twentieths of a point: 10 points give 200. A size too large for the
    // field, or one that cannot be rounded, becomes 0x7FFF, about 1638 points.
    int64_t Twips = 0;
    if (!TryRoundHalfAway(AFont->Size * 20.0, Twips) || Twips > 0x7FFF)
        Twips = 0x7FFF;
    TsBIFFRecordBuffer Body;
    Body.Word(static_cast<uint16_t>(Twips));
    Body.Word(Flags);
    Body.Word(PaletteIndex(AFont->Color));
    // Bold is given twice, as a flag above and as a weight here, so a change has to touch both
    // places.
    Body.Word(Bold ? 700 : 400);
    Body.Word(static_cast<uint16_t>(AFont->Position));
    Body.Byte(Underline ? 1 : 0);
    Body.Byte(0);
    Body.Byte(0);
    Body.Byte(0);
    Body.Byte(static_cast<uint8_t>(Length));
    Body.Byte(1);
    Body.Utf16(std::u16string_view(Name).substr(0, Length));
    WriteBIFFRecord(AStream, 0x0031, Body.Data);
}

void TsSpreadBIFF8Writer::WriteFORMAT(ByteStream& AStream, const std::string& AFormatString,
                                      int32_t AFormatIndex) {
    const std::u16string Text = Utf16OrReplaced(AFormatString);
    // At most 255 units of a number format are kept, and the length written is that of the
    // shortened text.
    const size_t Length = std::min<size_t>(Text.size(), 255);
    TsBIFFRecordBuffer Body;
    Body.Word(static_cast<uint16_t>(AFormatIndex));
    Body.Word(static_cast<uint16_t>(Length));
    Body.Byte(1);
    Body.Utf16(std::u16string_view(Text).substr(0, Length));
    WriteBIFFRecord(AStream, 0x041E, Body.Data);
}

void TsSpreadBIFF8Writer::WriteSTYLE(ByteStream& AStream) {
    TsBIFFRecordBuffer Body;
    Body.Word(0x8000);
    Body.Byte(0);
    Body.Byte(0xFF);
    WriteBIFFRecord(AStream, 0x0293, Body.Data);
}

void TsSpreadBIFF8Writer::WriteXF(ByteStream& AStream, const TsCellFormat* AFormatRecord,
                                  uint8_t AXFType_Prot) {
    const TsCellFormat* F = AFormatRecord;
    uint16_t Font = 0;
    uint16_t NumFormat = 0;
    uint16_t TypeProt = 0;
    uint8_t Align = 0x20;
    uint8_t Rotation = 0;
    uint8_t Indent = 0;
    uint32_t Border1 = 0;
    uint32_t Border2 = 0;
    uint16_t Pattern = 0;
    if (F == nullptr) {
        // Without a format only the low three bits of the argument count. The value 5 has bits of
        // the mask 0x05 and becomes 0xFFF5, while 2 has none and stays 2.
        TypeProt = AXFType_Prot & 0x07;
        if ((AXFType_Prot & 0x05) != 0)
            TypeProt |= 0xFFF0;
    } else {
        // A field of the format counts only if it is marked as used. Otherwise the starting value
        // above remains, so stale values in unused fields do not reach the file.
        const TsUsedFormattingFields& Used = F->UsedFormattingFields;
        if (Used.Contains(uffFont))
            Font = FileFontIndex(F->FontIndex);
        if (Used.Contains(uffNumberFormat)) {
            // The model's index is not the file's index, so the format is looked up by its text. A
            // text that is not found gives -1, which becomes format 0.
            const TsNumFormatParams* Params = Workbook->GetNumberFormat(F->NumberFormatIndex);
            if (Params != nullptr)
                NumFormat = static_cast<uint16_t>(
                    std::max(IndexOfNumFormatText(Params->GetNumFormatStr()), 0));
        }
        if (F->Protection.Contains(cpLockCell))
            TypeProt |= 0x0001;
        if (F->Protection.Contains(cpHideFormulas))
            TypeProt |= 0x0002;
        // Codes by alignment and rotation, in the order of their enumerations.
        static const uint8_t VertCodes[] = {0x20, 0x00, 0x10, 0x20};
        static const uint8_t RotationCodes[] = {0, 180, 90, 255};
        // Alignment starts again from zero here, without the 0x20 of the empty record. Horizontal
        // alignment takes the low bits, vertical alignment the bits above 0x08, and 0x08 itself is
        // word wrap, so the parts can be joined with "or".
        Align = Used.Contains(uffHorAlign) ? static_cast<uint8_t>(F->HorAlignment & 0x03) : 0;
        Align |= VertCodes[F->VertAlignment & 0x03];
        if (Used.Contains(uffWordWrap))
            Align |= 0x08;
        if (Used.Contains(uffTextRotation))
            Rotation = RotationCodes[F->TextRotation & 0x03];
        // The direction takes the two highest bits of the byte: a value of 2 gives 0x80.
        if (Used.Contains(uffBiDi) && F->BiDiMode != bdDefault)
            Indent = static_cast<uint8_t>(static_cast<uint32_t>(F->BiDiMode) << 6);
        if (Used.Contains(uffBorder)) {
            const auto& Styles = F->BorderStyles;
            const auto Color = [&](TsCellBorder B) {
                return static_cast<uint32_t>(PaletteIndex(Styles[B].Color) & 0x7F);
            };
            const auto Code = [&](TsCellBorder B) {
                return static_cast<uint32_t>(LineStyleToExcelCode(Styles[B].LineStyle) & 0x0F);
            };
            // Border1 holds four line styles of four bits in bits 0 to 15, the west colour in bits
            // 16 to 22, the east colour in 23 to 29, and the two diagonals in 30 and 31. The masks
            // in the helpers keep a value from spilling into its neighbour. Styles are set only
            // for borders that are present.
            Border1 |= Color(cbWest) << 16;
            Border1 |= Color(cbEast) << 23;
            if (F->Border.Contains(cbWest))
                Border1 |= Code(cbWest);
            if (F->Border.Contains(cbEast))
                Border1 |= Code(cbEast) << 4;
            if (F->Border.Contains(cbNorth))
                Border1 |= Code(cbNorth) << 8;
            if (F->Border.Contains(cbSouth))
                Border1 |= Code(cbSouth) << 12;
            if (F->Border.Contains(cbDiagDown))
                Border1 |= 0x40000000;
            if (F->Border.Contains(cbDiagUp))
                Border1 |= 0x80000000;
            // Border2 holds three colours of seven bits from bit 0 on: north, south and diagonal.
            // The diagonal line style begins at bit 21 and the fill style, added further down, at
            // bit 26.
            Border2 |= Color(cbNorth);
            Border2 |= Color(cbSouth) << 7;
            Border2 |= Color(cbDiagUp) << 14;
            // The record has room for just one diagonal style and colour, so both diagonals take
            // those of cbDiagUp, even if only the other one is drawn.
            if (F->Border.Contains(cbDiagUp) || F->Border.Contains(cbDiagDown))
                Border2 |= Code(cbDiagUp) << 21;
        }
        if (Used.Contains(uffBackground)) {
            Border2 |= static_cast<uint32_t>(FillStyleToExcelCode(F->Background.Style) & 0x3F)
                       << 26;
            // Transparent colours get the fixed indexes 64 and 65 in place of a palette entry.
            // With both transparent the word is 64 | (65 << 7) = 0x20C0.
            const uint16_t Fg = F->Background.FgColor == scTransparent
                                    ? 64
                                    : (PaletteIndex(F->Background.FgColor) & 0x7F);
            const uint16_t Bg = F->Background.BgColor == scTransparent
                                    ? 65
                                    : (PaletteIndex(F->Background.BgColor) & 0x7F);
            Pattern = static_cast<uint16_t>(Fg | (Bg << 7));
        }
    }
    TsBIFFRecordBuffer Body;
    Body.Word(Font);
    Body.Word(NumFormat);
    Body.Word(TypeProt);
    Body.Byte(Align);
    Body.Byte(Rotation);
    Body.Byte(Indent);
    Body.Byte(0x3F);
    Body.DWord(Border1);
    Body.DWord(Border2);
    Body.Word(Pattern);
    WriteBIFFRecord(AStream, 0x00E0, Body.Data);
}

// =============================================================================================
// Sheet records
// =============================================================================================

void TsSpreadBIFF8Writer::WriteINDEX(ByteStream& AStream) {
    TsBIFFRecordBuffer Body;
    // The index record is sixteen zero bytes; it carries no positions of rows.
    for (int I = 0; I < 4; ++I)
        Body.DWord(0);
    WriteBIFFRecord(AStream, 0x020B, Body.Data);
}

void TsSpreadBIFF8Writer::WriteDIMENSIONS(ByteStream& AStream, TsWorksheet* AWorksheet) {
    uint32_t FirstRow = 0;
    uint32_t LastRow = 0;
    uint32_t FirstCol = 0;
    uint32_t LastCol = 0;
    GetSheetDimensions(AWorksheet, FirstRow, LastRow, FirstCol, LastCol);
    TsBIFFRecordBuffer Body;
    Body.DWord(FirstRow);
    // The ends are one past the last row and column, in the same layout that WriteStreamedSheet
    // uses for streamed cells.
    Body.DWord(LastRow + 1);
    Body.Word(static_cast<uint16_t>(FirstCol));
    Body.Word(static_cast<uint16_t>(LastCol + 1));
    Body.Word(0);
    WriteBIFFRecord(AStream, 0x0200, Body.Data);
}

void TsSpreadBIFF8Writer::WriteHeaderFooter(ByteStream& AStream, bool AIsHeader) {
    const TsPageLayout& Layout = Worksheet->PageLayout;
    const std::string& Text = AIsHeader ? Layout.Headers[1] : Layout.Footers[1];
    // No text means no record. The text is the element with index 1 of the current sheet's headers
    // or footers.
    if (Text.empty())
        return;
    const std::u16string Units = Utf16OrReplaced(Text);
    // Longer texts do not fit the record's limit.
    const size_t Length = std::min<size_t>(Units.size(), 255);
    TsBIFFRecordBuffer Body;
    Body.Word(static_cast<uint16_t>(Length));
    Body.Byte(1);
    Body.Utf16(std::u16string_view(Units).substr(0, Length));
    WriteBIFFRecord(AStream, AIsHeader ? 0x0014 : 0x0015, Body.Data);
}

void TsSpreadBIFF8Writer::WriteSHEETEXT(ByteStream& AStream) {
    // A sheet without a tab colour gets no record, so readers keep their default.
    if (Worksheet->TabColor() == scNotDefined)
        return;
    TsBIFFRecordBuffer Body;
    Body.Word(0x0862);
    Body.Word(0);
    Body.DWord(0);
    Body.DWord(0);
    Body.DWord(0x14);
    Body.Word(PaletteIndex(Worksheet->TabColor()));
    Body.Word(0);
    WriteBIFFRecord(AStream, 0x0862, Body.Data);
}

void TsSpreadBIFF8Writer::WriteWINDOW2(ByteStream& AStream, TsWorksheet* AWorksheet) {
    uint16_t Options = 0x00B0;
    if (AWorksheet->SheetOptions.Contains(soShowGridLines))
        Options |= 0x0002;
    if (AWorksheet->SheetOptions.Contains(soShowHeaders))
        Options |= 0x0004;
    // The option to freeze panes counts only if at least one pane has a size; without one there is
    // nothing to freeze.
    if (AWorksheet->SheetOptions.Contains(soHasFrozenPanes) &&
        (AWorksheet->LeftPaneWidth > 0 || AWorksheet->TopPaneHeight > 0))
        Options |= 0x0008;
    const TsWorksheet* Active = Workbook->ActiveWorksheet();
    // Exactly the active sheet gets these bits. If the workbook names none, the first sheet stands
    // in.
    if (AWorksheet == Active || (Active == nullptr && Workbook->GetWorksheetIndex(AWorksheet) == 0))
        Options |= 0x0600;
    if (AWorksheet->BiDiMode() == bdRTL)
        Options |= 0x0040;
    TsBIFFRecordBuffer Body;
    Body.Word(Options);
    for (int I = 0; I < 6; ++I)
        Body.Word(0);
    Body.DWord(0);
    WriteBIFFRecord(AStream, 0x023E, Body.Data);
}

void TsSpreadBIFF8Writer::WriteMergedCells(ByteStream& AStream, TsWorksheet* AWorksheet) {
    // Ranges that start beyond the format's sheet cannot be written; ones that reach beyond it
    // keep the part inside.
    std::vector<TsCellRange> Ranges;
    for (auto E = AWorksheet->MergedCells().GetEnumerator(); E.MoveNext();) {
        const TsCellRange& Range = *E.GetCurrent();
        if (!InLimits(Range.Row1, Range.Col1))
            continue;
        // The last valid row and column are one below the limits, because indexes count from 0.
        // The start was tested above, so the clipped range cannot end before it begins.
        Ranges.push_back({Range.Row1, Range.Col1,
                          std::min(Range.Row2, static_cast<uint32_t>(Limits.RowLimit - 1)),
                          std::min(Range.Col2, static_cast<uint32_t>(Limits.ColLimit - 1))});
    }
    // The ranges are collected first because the count stands at the head of each record. 2500
    // ranges make three records of 1026, 1026 and 448; no range at all makes none.
    for (size_t Start = 0; Start < Ranges.size(); Start += MERGED_RANGES_PER_RECORD) {
        const size_t Count = std::min(MERGED_RANGES_PER_RECORD, Ranges.size() - Start);
        TsBIFFRecordBuffer Body;
        Body.Word(static_cast<uint16_t>(Count));
        for (size_t I = Start; I < Start + Count; ++I) {
            Body.Word(static_cast<uint16_t>(Ranges[I].Row1));
            Body.Word(static_cast<uint16_t>(Ranges[I].Row2));
            Body.Word(static_cast<uint16_t>(Ranges[I].Col1));
            Body.Word(static_cast<uint16_t>(Ranges[I].Col2));
        }
        WriteBIFFRecord(AStream, 0x00E5, Body.Data);
    }
}

// =============================================================================================
// Hyperlinks
// =============================================================================================

void TsSpreadBIFF8Writer::WriteHyperlinks(ByteStream& AStream, TsWorksheet* AWorksheet) {
    for (auto E = AWorksheet->Hyperlinks().GetEnumerator(); E.MoveNext();) {
        const TsHyperlink& Link = *E.GetCurrent();
        // Links beyond the format's sheet, or without a cell or target, are not written.
        if (!InLimits(Link.Row, Link.Col) || Link.Target.empty() ||
            AWorksheet->FindCell(Link.Row, Link.Col) == nullptr)
            continue;
        const TsCellRange Cell{Link.Row, Link.Col, Link.Row, Link.Col};
        // The cell's text is passed as the caption, so WriteHLINK can leave it out when it equals
        // the target.
        WriteHLINK(AStream, Cell, Link.Target,
                   AWorksheet->ReadAsText(AWorksheet->FindCell(Link.Row, Link.Col)));
        // The tooltip is a record of its own, written right after its link and over the same
        // cells.
        if (!Link.Tooltip.empty())
            WriteHLINKTOOLTIP(AStream, Cell, Link.Tooltip);
    }
    // A range's link is one record over the range, as it was read; the part of it past the
    // format's sheet is past every cell this file can hold.
    for (const TsHyperlinkRange& Link : AWorksheet->HyperlinkRanges()) {
        if (!InLimits(Link.Range.Row1, Link.Range.Col1) || Link.Target.empty())
            continue;
        TsCellRange Range = Link.Range;
        // The end is clipped to the last row and column of the format; only the start had to lie
        // inside.
        Range.Row2 = std::min(Range.Row2, static_cast<uint32_t>(Limits.RowLimit) - 1);
        Range.Col2 = std::min(Range.Col2, static_cast<uint32_t>(Limits.ColLimit) - 1);
        // A range has no single cell whose text could serve as caption. Passing the target for
        // both makes WriteHLINK see no difference and store no caption, unless the link is
        // internal.
        WriteHLINK(AStream, Range, Link.Target, Link.Target);
        if (!Link.Tooltip.empty())
            WriteHLINKTOOLTIP(AStream, Range, Link.Tooltip);
    }
}

void TsSpreadBIFF8Writer::WriteHLINK(ByteStream& AStream, const TsCellRange& ARange,
                                     const std::string& ATarget, const std::string& ADisplayText) {
    if (ATarget.empty())
        return;
    const std::string& DisplayText = ADisplayText;
    std::string LinkPart;
    std::string Bookmark;
    SplitHyperlink(ATarget, LinkPart, Bookmark);
    const std::string Protocol = HyperlinkProtocol(ATarget);
    bool HasFileName = false;
    std::string FileName;
    // A target without a scheme is a file name as it stands, while a "file" address has to be
    // turned into one first. For other schemes FileName stays empty and the link part is written
    // as an address.
    if (Protocol.empty()) {
        HasFileName = true;
        FileName = LinkPart;
    } else if (SameAsciiCase(Protocol, "file")) {
        HasFileName = true;
        FileName = FileURIToFileName(LinkPart);
    }
    std::replace(FileName.begin(), FileName.end(), '/', '\\');
    // A target that has a bookmark but no link part leads to a place in this workbook.
    const bool Internal = LinkPart.empty() && !Bookmark.empty();

    // The bits say which blocks follow, so they must agree with what is written below. A web
    // address of scheme "http" with a bookmark and a differing caption gives 0x01 | 0x02 | 0x14 |
    // 0x08 = 0x1F. An internal link starts with 0x1C, caption and bookmark included.
    uint32_t Flags = Internal ? 0x1C : 0x01;
    if (SameAsciiCase(Protocol, "file") || SameAsciiCase(Protocol, "http") ||
        SameAsciiCase(Protocol, "ftp"))
        Flags |= 0x02;
    if (DisplayText != ATarget)
        Flags |= 0x14;
    if (!Bookmark.empty())
        Flags |= 0x08;

    TsBIFFRecordBuffer Body;
    Body.Word(static_cast<uint16_t>(ARange.Row1));
    Body.Word(static_cast<uint16_t>(ARange.Row2));
    Body.Word(static_cast<uint16_t>(ARange.Col1));
    Body.Word(static_cast<uint16_t>(ARange.Col2));
    PutGuid(Body, 0x79EAC9D0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B});
    Body.DWord(2);
    Body.DWord(Flags);
    // Both bits of 0x14 have to be set, as they are for internal links and differing captions. The
    // length counts characters with the closing zero: "abc" gives 4.
    if ((Flags & 0x14) == 0x14) {
        const std::u16string Text = Utf16OrReplaced(DisplayText);
        Body.DWord(static_cast<uint32_t>(Text.size() + 1));
        Body.Utf16(Text);
        Body.Word(0);
    }
    // An internal link has no block for a file or address; its caption is followed directly by the
    // bookmark.
    if (!LinkPart.empty()) {
        if (HasFileName) {
            PutGuid(Body, 0x00000303, 0x0000, 0x0000,
                    {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
            std::string Ansi = FromUtf8(FileName, "CP1252", CharsetErrorMode::Replace);
            const bool Absolute =
                (Ansi.size() >= 3 && std::isalpha(static_cast<unsigned char>(Ansi[0])) &&
                 Ansi[1] == ':' && (Ansi[2] == '\\' || Ansi[2] == '/')) ||
                (Ansi.size() >= 2 && (Ansi[0] == '\\' || Ansi[0] == '/') &&
                 (Ansi[1] == '\\' || Ansi[1] == '/'));
            // Leading steps up are taken off and counted, but only for relative names:
            // "..\..\a.xls" becomes the count 2 and the name "a.xls", whose length with the
            // closing zero is 6.
            uint16_t UpLevels = 0;
            if (!Absolute)
                while (Ansi.compare(0, 3, "..\\") == 0) {
                    Ansi.erase(0, 3);
                    ++UpLevels;
                }
            Body.Word(UpLevels);
            Body.DWord(static_cast<uint32_t>(Ansi.size() + 1));
            Body.Bytes(Ansi);
            Body.Byte(0);
            Body.DWord(0xDEADFFFF);
            for (int I = 0; I < 5; ++I)
                Body.DWord(0);
            // The narrow name above may have lost characters outside CP1252, so the full name
            // follows in UTF-16. It is made from FileName and still contains its leading "..\"
            // steps.
            const std::u16string Wide = Utf16OrReplaced(FileName);
            // The first size covers what follows it: four bytes of length, two of the fixed word
            // and the name. "a.xls" has five units and gives 16 and then 10. This name has no
            // closing zero.
            Body.DWord(static_cast<uint32_t>(2 * Wide.size() + 6));
            Body.DWord(static_cast<uint32_t>(2 * Wide.size()));
            Body.Word(3);
            Body.Utf16(Wide);
        } else {
            PutGuid(Body, 0x79EAC9E0, 0xBAF9, 0x11CE,
                    {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B});
            const std::u16string Url = Utf16OrReplaced(LinkPart);
            // For an address the length is in bytes and includes the closing zero: 10 units give 2
            // * 11 = 22. The caption and the bookmark count characters instead.
            Body.DWord(static_cast<uint32_t>(2 * (Url.size() + 1)));
            Body.Utf16(Url);
            Body.Word(0);
        }
    }
    if (!Bookmark.empty()) {
        const std::u16string Location = Utf16OrReplaced(Bookmark);
        // The bookmark is the last block, and its length counts characters with the closing zero,
        // as for the caption.
        Body.DWord(static_cast<uint32_t>(Location.size() + 1));
        Body.Utf16(Location);
        Body.Word(0);
    }
    WriteBIFFRecord(AStream, 0x01B8, Body.Data);
}

void TsSpreadBIFF8Writer::WriteHLINKTOOLTIP(ByteStream& AStream, const TsCellRange& ARange,
                                            const std::string& ATooltip) {
    const std::u16string Text = Utf16OrReplaced(ATooltip);
    TsBIFFRecordBuffer Body;
    // The body repeats the record's id before the range. The text has no length field: it runs to
    // its closing zero at the end of the record.
    Body.Word(0x0800);
    Body.Word(static_cast<uint16_t>(ARange.Row1));
    Body.Word(static_cast<uint16_t>(ARange.Row2));
    Body.Word(static_cast<uint16_t>(ARange.Col1));
    Body.Word(static_cast<uint16_t>(ARange.Col2));
    Body.Utf16(Text);
    Body.Word(0);
    WriteBIFFRecord(AStream, 0x0800, Body.Data);
}
