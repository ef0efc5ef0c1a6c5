// An Excel 2007+ XML workbook of plain number and text cells written as the rows come, without
// the workbook model: each sheet part is rendered and deflated row by row into a temporary file,
// and put into the package behind its head (which gives the sheet's extent) when the sheet ends,
// so memory stays the same whatever the number of rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TMappedFile;
class TsFileSave;
class ZipBackgroundDeflater;
class ZipEntryDeflater;
class ZipReader;
class ZipWriter;

/// Writes sheets one after the other, each from its first row to its last; within a sheet the
/// rows come in rising order and the cells of a row from left to right. Texts are written as
/// inline strings (no shared-string table to keep), numbers as numbers, with the default cell
/// format. The package is written into a temporary file beside the file (a pipe or device is
/// written straight), which Save puts in the file's place once the workbook is complete; until
/// then, and when the writer is destroyed unsaved, the file stays as it was.
class TsOOXMLStreamWriter {
public:
    /// Opens the temporary file; throws EInOutError naming the file when it cannot be written.
    explicit TsOOXMLStreamWriter(const std::string& AFileName);
    /// Adds to the existing workbook AExisting (the file itself, read through any link): the new
    /// sheets come after its own, and Save copies each of its other parts as it is, still
    /// compressed, but for the sheets removed with RemoveSheet (and the formula chain, when one
    /// is). Throws EKestrova when the package cannot be added to this way (no transitional
    /// workbook part, a damaged archive or part): the workbook model then has to do it.
    TsOOXMLStreamWriter(const std::string& AFileName, const std::string& AExisting);
    ~TsOOXMLStreamWriter();
    TsOOXMLStreamWriter(const TsOOXMLStreamWriter&) = delete;
    TsOOXMLStreamWriter& operator=(const TsOOXMLStreamWriter&) = delete;

    /// Ends the sheet being written, if any, and starts the next one under the name (checked at
    /// Save, as the model's writer does).
    void StartSheet(const std::string& AName);
    /// A number cell; NaN and infinities become the #NUM! error, as in the model's writer.
    void WriteNumber(uint32_t ARow, uint32_t ACol, double AValue);
    /// A text cell; characters that XML cannot hold are dropped. An empty text writes nothing.
    void WriteText(uint32_t ARow, uint32_t ACol, std::string_view AText);
    /// Ends the last sheet, writes the rest of the package and puts the temporary file in the
    /// file's place. Throws EKestrova "File cannot be written because the name of worksheet
    /// "<name>" is too long (max 31 characters)." for a long name, and the file layer's error when
    /// the file cannot be written; the old file then stays as it was.
    void Save();
    /// Cells written so far, over all sheets.
    uint64_t CellCount() const { return FCellCount; }
    /// The sheets of the existing workbook, in its order, less those removed.
    std::vector<std::string> ExistingSheetNames() const;
    /// Leaves the existing workbook's sheet of exactly that name out.
    void RemoveSheet(const std::string& AName);
    /// A name and the text it holds.
    using TTextName = std::pair<std::string, std::string>;
    /// The names local to the existing sheet of exactly that name whose value is a text.
    std::vector<TTextName> ExistingTextNames(const std::string& ASheet) const;
    /// Gives the sheet being written a name local to it holding the text.
    void AddTextName(const std::string& AName, const std::string& AText);
    /// The names of the existing workbook local to a place past its last sheet (left by a program
    /// that removed or moved sheets) whose value is a text.
    const std::vector<TTextName>& StrayTextNames() const { return FStrayTextNames; }
    /// At Save, every name AName local to a place in the existing workbook goes, and each of its
    /// sheets kept that ATexts names (sheet, text) gets one holding the text.
    void RestateExistingTextNames(const std::string& AName, std::vector<TTextName> ATexts);

private:
    /// A sheet of the existing workbook: its name, relationship and part.
    struct TOldSheet {
        std::string Name;
        std::string RelId;
        std::string Part;
        bool Removed = false;
        std::vector<TTextName> TextNames;
    };
    /// The name of the next sheet's part, taken by no part of the package.
    std::string NextSheetPart() const;
    /// Maps the existing workbook and reads its archive's directory.
    void OpenExisting(const std::string& AExisting);
    /// Save when adding to an existing workbook: its parts copied, the three that list the sheets
    /// written anew.
    void SaveIntoExisting();
    /// A sheet's deflated rows, kept in a file of their own until its extent is known.
    struct TSheetSpool;
    void BeginCell(uint32_t ARow, uint32_t ACol);
    void FlushPiece(bool ALast);
    void FinishSheet();

    // Destroyed in reverse order: the thread first, then the sheet's deflater and spool, then the
    // archive, then the temporary file.
    std::unique_ptr<TsFileSave> FFile;
    std::unique_ptr<ZipWriter> FZip;
    /// The spool of the sheet being written and the deflater that fills it.
    std::unique_ptr<TSheetSpool> FSpool;
    std::unique_ptr<ZipEntryDeflater> FSheetDeflater;
    std::unique_ptr<ZipBackgroundDeflater> FBackground;
    std::vector<std::string> FSheetNames;
    std::vector<std::string> FSheetParts;
    /// The text names of each sheet written, by its place in FSheetNames.
    std::vector<std::vector<TTextName>> FSheetTextNames;
    // The existing workbook added to (empty when none): its entries' names, its file mapped and
    // its archive (while read), its sheets, and where its workbook part and that part's
    // relationships are.
    std::string FExisting;
    std::vector<std::string> FOldEntries;
    std::unique_ptr<TMappedFile> FOldFile;
    std::unique_ptr<ZipReader> FOld;
    std::vector<TOldSheet> FOldSheets;
    std::vector<TTextName> FStrayTextNames;
    /// The name RestateExistingTextNames restates (empty when none), and its texts by sheet.
    std::string FRestatedName;
    std::vector<TTextName> FRestatedTexts;
    std::string FWorkbookPart;
    std::string FWorkbookRels;
    /// The sheet part being written; nullptr when none is open. Its deflated bytes go to the
    /// spool, after the room kept for the part's head, which holds the sheet's extent.
    ZipEntryDeflater* FDeflater = nullptr;
    /// The CRC of the rows rendered so far, and the extent of the sheet's cells (no cell while
    /// FFirstRow is -1).
    uint32_t FRowsCrc = 0;
    int64_t FFirstRow = -1;
    uint32_t FLastRow = 0;
    uint32_t FFirstCol = 0;
    uint32_t FLastCol = 0;
    /// The rendered bytes not yet handed to the deflater.
    std::string FPiece;
    /// The row open in the current sheet; -1 before its first cell.
    int64_t FOpenRow = -1;
    uint64_t FCellCount = 0;
};
