// The reader of Excel 97-2003 workbooks (BIFF8): the "Workbook" stream of a compound file with
// its shared strings, unicode texts, XF and font records, names, hyperlinks and comments.
#pragma once

#include "spreadsheet/xls/ExcelCommon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A comment reaches the file in pieces: the object's ID in one record, the text in others, and the
// cell in yet another. ID is what lets the pieces be matched again.
struct TBIFF8Comment {
    int32_t ID = 0;
    std::string Text;
};

/// A book that 3D references of the file point into.
struct TsBIFF8ExternBook {
    int32_t Kind = 0; ///< 0 another workbook, 1 this workbook, 2 add-in functions, 3 other
    std::string DocumentURL;
    std::string SheetNames; ///< joined with the character of code 1
};

class TsBIFF8ExternBookList {
public:
    int32_t IndexOfURL(const std::string& AURL) const;
    int32_t AddBook(const std::string& AURL, const std::vector<std::string>& ASheetNames);
    void Append(TsBIFF8ExternBook ABook) { FItems.push_back(std::move(ABook)); }
    /// nullptr for an index outside the list.
    const TsBIFF8ExternBook* GetItem(int32_t AIndex) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

private:
    // The books are held by value, so a pointer into this list goes stale when Append or AddBook
    // makes the vector grow.
    std::vector<TsBIFF8ExternBook> FItems;
};

// The entry {0, 2, 4} stands for the sheets with indexes 2 to 4 of book 0. BookIndex is a position
// in the list of external books, so that list has to keep the order of the file.
struct TsBIFF8XTI {
    uint16_t BookIndex = 0;
    uint16_t FirstSheet = 0;
    uint16_t LastSheet = 0;
};

/// One entry of the shared-string table.
struct TsBIFF8SharedString {
    std::string Text;
    TsRichTextParams Runs; ///< font indexes of the file
};

class TsSpreadBIFF8Reader : public TsSpreadBIFFReader {
public:
    explicit TsSpreadBIFF8Reader(TsWorkbook* AWorkbook);
    ~TsSpreadBIFF8Reader() override;

    static bool CheckStream(ByteStream& AStream);
    static bool CheckFileFormat(ByteStream& AStream);
    void ReadFromStream(ByteStream& AStream, const std::string& APassword,
                        TsStreamParams AParams) override;

    void PopulatePalette() override;
    void ReadFormat(TsBIFFStream& AStream) override;
    void ReadHeaderFooter(TsBIFFStream& AStream, bool AIsHeader) override;
    // BIFF8 gives the row a full word and keeps the two relative flags in the high bits of the
    // column word. Earlier BIFF versions keep the flags with the row, so the address readers need
    // their own version here.
    void ReadRPNCellAddress(TsBIFFStream& AStream, int32_t& ARow, int32_t& ACol,
                            TsCellRefFlags& AFlags) override;
    void ReadRPNCellAddressOffset(TsBIFFStream& AStream, int32_t& ARowOffset, int32_t& AColOffset,
                                  TsCellRefFlags& AFlags) override;
    void ReadRPNCellRangeAddress(TsBIFFStream& AStream, int32_t& ARow1, int32_t& ACol1,
                                 int32_t& ARow2, int32_t& ACol2, TsCellRefFlags& AFlags) override;
    void ReadRPNCellRangeOffset(TsBIFFStream& AStream, int32_t& ARow1, int32_t& ACol1,
                                int32_t& ARow2, int32_t& ACol2, TsCellRefFlags& AFlags) override;
    void ReadRPNSharedRangeOffset(TsBIFFStream& AStream, int32_t& ARow1, int32_t& ACol1,
                                  int32_t& ARow2, int32_t& ACol2, TsCellRefFlags& AFlags) override;
    void ReadRPNSheetIndex(TsBIFFStream& AStream, std::string& ADocument, int32_t& ASheet1,
                           int32_t& ASheet2) override;
    std::string ReadByteLengthString(TsBIFFStream& AStream) override;
    void ReadStringRecord(TsBIFFStream& AStream) override;
    void ReadWorkbookGlobals(TsBIFFStream& AStream) override;
    void ReadWorksheet(TsBIFFStream& AStream) override;

    void ReadBoundsheet(TsBIFFStream& AStream) override;
    void ReadSST(TsBIFFStream& AStream);
    // The cell record holds just an index into the string table, so ReadSST has to run before the
    // first of these records can be resolved.
    void ReadLabelSST(TsBIFFStream& AStream);
    void ReadLabel(TsBIFFStream& AStream) override;
    void ReadRichString(TsBIFFStream& AStream) override;
    void ReadXF(TsBIFFStream& AStream) override;
    void ReadFont(TsBIFFStream& AStream) override;
    void ReadDefinedName(TsBIFFStream& AStream) override;
    void ReadSupBook(TsBIFFStream& AStream);
    void ReadExternSheet8(TsBIFFStream& AStream);
    void ReadSheetLayout(TsBIFFStream& AStream);
    void ReadHyperlink(TsBIFFStream& AStream);
    void ReadHyperlinkToolTip(TsBIFFStream& AStream);
    void ReadObj(TsBIFFStream& AStream);
    void ReadTXO(TsBIFFStream& AStream);
    // A CONTINUE record has no meaning of its own; it extends the record before it. What it is
    // taken for therefore depends on state left by the preceding record, such as the pending
    // comment.
    void ReadContinue(TsBIFFStream& AStream);
    void ReadNote(TsBIFFStream& AStream);

    /// nullptr until the SST record.
    std::unique_ptr<std::vector<TsBIFF8SharedString>> SharedStrings;
    std::vector<TBIFF8Comment> Comments;
    // These three fields carry a comment from one record to the next, so they outlive the single
    // read calls.
    bool CommentPending = false;
    int32_t CommentID = 0;
    int32_t CommentTextLength = 0;
    std::unique_ptr<TsBIFF8ExternBookList> ExternBooks;
    // Formulas refer to an entry by its position, so the order must stay that of the file.
    std::vector<TsBIFF8XTI> ExternSheets;
};
