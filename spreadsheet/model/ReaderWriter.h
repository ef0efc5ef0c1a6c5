// The frame every spreadsheet file format plugs into: the reader and writer bases with their file
// entry points, limits and per-sheet helpers, and the registry of formats through which the
// workbook finds a reader or writer by id, by file content or by file name.
#pragma once

#include "platform/base/ByteStream.h"
#include "spreadsheet/model/SpreadsheetTypes.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TsWorkbook;
class TsWorksheet;
class TsCells;

/// An existing output file that may not be replaced.
class EFCreateError : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// A file opened for reading as a stream (others may read and write it meanwhile). Throws
/// EInOutError naming the file when it cannot be opened.
class TsFileReadStream : public ByteStream {
public:
    explicit TsFileReadStream(const std::string& AFileName);
    ~TsFileReadStream() override;
    TsFileReadStream(const TsFileReadStream&) = delete;
    TsFileReadStream& operator=(const TsFileReadStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    /// Throws EStreamError: the stream is read-only.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, SeekOrigin Origin) override;
    int64_t Size() override;

private:
    std::string FFileName;
    std::FILE* FFile = nullptr;
};

/// A read-write stream on a new temporary file in AFolder (the system's temporary folder when
/// empty) whose name starts with APrefix; the file is gone from the folder at once and freed with
/// the stream. Throws EInOutError naming the file when it cannot be made, written or read.
class TsTempFileStream : public ByteStream {
public:
    TsTempFileStream(const std::string& APrefix, const std::string& AFolder);
    ~TsTempFileStream() override;
    TsTempFileStream(const TsTempFileStream&) = delete;
    TsTempFileStream& operator=(const TsTempFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, SeekOrigin Origin) override;

private:
    std::FILE* FFile = nullptr;
    std::string FFileName;
};

/// Saves the bytes under a temporary name in the file's folder and renames that over the file,
/// so the file is either the old one or the whole new one. A symbolic link keeps pointing to its
/// file, which is the one replaced; a FIFO or character device is written straight through; a
/// folder is refused. Throws EInOutError naming the file.
void SaveFileAtomically(const std::string& AFileName, const std::string& ABytes);
/// The same for bytes that AWrite writes to the stream it is given (the temporary file, written
/// in order): a large file need not be held whole first. An exception from AWrite removes the
/// temporary file and passes on.
void SaveFileAtomically(const std::string& AFileName,
                        const std::function<void(ByteStream&)>& AWrite);

/// A file saved as SaveFileAtomically saves it, written over time: the temporary file (or the
/// pipe) is opened at once and written in order, and Commit puts it in the file's place.
/// Destroyed before Commit, it removes the temporary file: the file stays as it was. Throws
/// EInOutError naming the file.
class TsFileSave {
public:
    explicit TsFileSave(const std::string& AFileName);
    ~TsFileSave();
    TsFileSave(const TsFileSave&) = delete;
    TsFileSave& operator=(const TsFileSave&) = delete;

    ByteStream& Stream() { return *FStream; }
    /// Flushes the file to the disk and renames it over the file (a pipe is closed).
    void Commit();

private:
    void Fail(int AErrno);

    std::string FFileName;
    /// Where the temporary file goes; empty for a pipe or device written straight.
    std::string FTarget;
    std::string FTemp;
    int FFd = -1;
    std::unique_ptr<ByteStream> FStream;
};

/// What a file format can hold. The base values are the classic sheet's; each format's
/// constructor sets its own.
struct TsFormatLimits {
    int32_t RowLimit = 65536;
    int32_t ColLimit = 256;
    int32_t PaletteLimit = INT32_MAX;
    int32_t SheetNameLimit = INT32_MAX;
    int32_t TextCellLimit = 0;
};

/// Stream parameters handed through to readers and writers; the system passes none.
using TsStreamParams = uint32_t;

/// Root of readers and writers: the workbook in work, the sheet in work and the limits.
class TsBasicSpreadReaderWriter {
public:
    explicit TsBasicSpreadReaderWriter(TsWorkbook* AWorkbook) : Workbook(AWorkbook) {}
    virtual ~TsBasicSpreadReaderWriter() = default;
    TsBasicSpreadReaderWriter(const TsBasicSpreadReaderWriter&) = delete;
    TsBasicSpreadReaderWriter& operator=(const TsBasicSpreadReaderWriter&) = delete;

    TsFormatLimits GetLimitations() const { return Limits; }

    TsWorkbook* Workbook;
    TsWorksheet* Worksheet = nullptr;
    TsFormatLimits Limits;
};

/// Base of every format reader.
class TsCustomSpreadReader : public TsBasicSpreadReaderWriter {
public:
    explicit TsCustomSpreadReader(TsWorkbook* AWorkbook);

    /// Whether the content could be this format: the base accepts anything that is not a zip
    /// archive. The stream position is kept.
    static bool CheckFileFormat(ByteStream& AStream);
    /// Copies the whole file into memory, then reads it with ReadFromStream.
    virtual void ReadFromFile(const std::string& AFileName, const std::string& APassword,
                              TsStreamParams AParams);
    /// Base: splits the stream into lines and hands them to ReadFromStrings.
    virtual void ReadFromStream(ByteStream& AStream, const std::string& APassword,
                                TsStreamParams AParams);
    /// Fills FileNumFormats with the format's built-in number formats; base: none. A format's
    /// constructor calls its own.
    virtual void AddBuiltinNumFormats() {}
    /// Base: refuses ("Tried to read a spreadsheet using an unsupported format").
    virtual void ReadFromStrings(const std::vector<std::string>& AStrings, TsStreamParams AParams);

    /// After a sheet is read: drops trailing column records that only repeat one width up to the
    /// format's column limit, and folds equal widths into the default.
    void FixCols(TsWorksheet* AWorksheet);
    /// After a sheet is read: folds equal row heights into the default.
    void FixRows(TsWorksheet* AWorksheet);

    bool VirtualModeOn = false;
    std::vector<std::string> FileNumFormats;
};

/// Base of every format writer.
class TsCustomSpreadWriter : public TsBasicSpreadReaderWriter {
public:
    explicit TsCustomSpreadWriter(TsWorkbook* AWorkbook) : TsBasicSpreadReaderWriter(AWorkbook) {}

    /// Logs rows and columns beyond the limits; throws for a sheet name that is too long.
    virtual void CheckLimitations();
    /// Produces the whole file in memory, then saves it under a temporary name in the target's
    /// folder and renames it over the target, so a failed write leaves an old file as it was.
    virtual void WriteToFile(const std::string& AFileName, bool AOverwriteExisting,
                             TsStreamParams AParams);
    /// Base: writes the lines of WriteToStrings.
    virtual void WriteToStream(ByteStream& AStream, TsStreamParams AParams);
    /// Base: refuses ("Tried to write a spreadsheet using an unsupported format").
    virtual void WriteToStrings(std::vector<std::string>& AStrings, TsStreamParams AParams);

    /// Puts the format's own built-in number formats first into OutputNumFormats; base: none.
    /// A format's constructor calls its own.
    virtual void AddBuiltinNumFormats() {}
    /// Appends the workbook's number formats not yet in OutputNumFormats, so built-in ones keep
    /// their places.
    virtual void ListAllNumFormats();
    /// Position of the format text in OutputNumFormats (ASCII letter case ignored), -1 if none.
    int32_t IndexOfNumFormatText(const std::string& AText) const;

    /// Used area of the sheet, clipped to the limits.
    virtual void GetSheetDimensions(TsWorksheet* AWorksheet, uint32_t& AFirstRow,
                                    uint32_t& ALastRow, uint32_t& AFirstCol, uint32_t& ALastCol);
    void WriteCellsToStream(ByteStream& AStream, const TsCells& ACells);
    /// Hands the cell to the writer of its kind, then its comment to WriteComment.
    virtual void WriteCellToStream(ByteStream& AStream, TCell* ACell);

    virtual void WriteBlank(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TCell* ACell) = 0;
    virtual void WriteBool(ByteStream& AStream, uint32_t ARow, uint32_t ACol, bool AValue,
                           TCell* ACell) = 0;
    virtual void WriteComment(ByteStream& AStream, TCell* ACell) {}
    virtual void WriteDateTime(ByteStream& AStream, uint32_t ARow, uint32_t ACol, double AValue,
                               TCell* ACell) = 0;
    virtual void WriteError(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TsErrorValue AValue,
                            TCell* ACell) = 0;
    virtual void WriteFormula(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TCell* ACell) {}
    virtual void WriteLabel(ByteStream& AStream, uint32_t ARow, uint32_t ACol,
                            const std::string& AValue, TCell* ACell) = 0;
    virtual void WriteNumber(ByteStream& AStream, uint32_t ARow, uint32_t ACol, double AValue,
                             TCell* ACell) = 0;

    std::vector<std::string> OutputNumFormats;
};

// ---------------------------------------------------------------------------------------------
// Format registry
// ---------------------------------------------------------------------------------------------

/// How to make a format's reader: its constructor and its content check.
struct TsSpreadReaderClass {
    std::function<std::unique_ptr<TsCustomSpreadReader>(TsWorkbook*)> Create;
    std::function<bool(ByteStream&)> CheckFileFormat;
    explicit operator bool() const { return static_cast<bool>(Create); }
};

struct TsSpreadWriterClass {
    std::function<std::unique_ptr<TsCustomSpreadWriter>(TsWorkbook*)> Create;
    explicit operator bool() const { return static_cast<bool>(Create); }
};

/// A reader class over the given reader type, with its content check.
template <typename TReader> TsSpreadReaderClass SpreadReaderClass() {
    return {[](TsWorkbook* W) { return std::make_unique<TReader>(W); },
            [](ByteStream& S) { return TReader::CheckFileFormat(S); }};
}
template <typename TWriter> TsSpreadWriterClass SpreadWriterClass() {
    return {[](TsWorkbook* W) { return std::make_unique<TWriter>(W); }};
}

using TsSpreadFormatIDArray = std::vector<TsSpreadFormatID>;

enum TsSpreadFormatKind : int32_t { sfkReader = 0, sfkWriter = 1, sfkAny = 2 };

struct TsSpreadFormatData {
    TsSpreadFormatID Id;
    std::string DisplayName;
    std::string ShortName;
    std::vector<std::string> Extensions; ///< each with its leading "."; the first is the default
    TsSpreadReaderClass ReaderClassRef;
    TsSpreadWriterClass WriterClassRef;

    std::string ExtensionAt(size_t AIndex) const { return Extensions.at(AIndex); }
    size_t ExtensionCount() const { return Extensions.size(); }
};

/// The formats known to the process, in registry order (which lookups may change).
class TsSpreadFormatRegistry {
public:
    TsSpreadFormatID Register(TsSpreadFormatID AFormatID, TsSpreadReaderClass AReader,
                              TsSpreadWriterClass AWriter, const std::string& AFormatName,
                              const std::string& ATechnicalName,
                              const std::vector<std::string>& AExtensions);
    int32_t IndexOfId(TsSpreadFormatID AId) const;
    const TsSpreadFormatData* EntryOf(TsSpreadFormatID AId);
    /// Moves the priority formats to the front for good, then lists the ids of the kind.
    TsSpreadFormatIDArray ListFormats(TsSpreadFormatKind AKind,
                                      const TsSpreadFormatIDArray& APriorityFormats);
    /// Ids of the kind registered for the file name's extension (letter case ignored).
    TsSpreadFormatIDArray ListFormatsForFile(TsSpreadFormatKind AKind, const std::string& AFileName,
                                             TsSpreadFormatID APriorityFormat = -1);
    std::string DefaultExtensionOf(TsSpreadFormatID AId);
    TsSpreadReaderClass ReaderClassOf(TsSpreadFormatID AId);
    TsSpreadWriterClass WriterClassOf(TsSpreadFormatID AId);
    size_t Count() const { return FEntries.size(); }
    const TsSpreadFormatData& EntryAt(size_t AIndex) const { return *FEntries.at(AIndex); }

private:
    std::vector<std::unique_ptr<TsSpreadFormatData>> FEntries;
    const TsSpreadFormatData* FCacheEntry = nullptr;
    TsSpreadFormatID FCacheId = -1;
};

/// The process's registry.
TsSpreadFormatRegistry& SpreadFormatRegistry();
/// Registers the formats this build has, in their fixed order; later calls do nothing. Called
/// once at start-up (and by anything that reads or writes a workbook before that).
void RegisterBuiltinSpreadFormats();

TsSpreadFormatID RegisterSpreadFormat(TsSpreadFormatID AFormatID, TsSpreadReaderClass AReader,
                                      TsSpreadWriterClass AWriter, const std::string& AFormatName,
                                      const std::string& ATechnicalName,
                                      const std::vector<std::string>& AExtensions);
TsSpreadFormatIDArray ListSpreadFormats(TsSpreadFormatKind AKind,
                                        const TsSpreadFormatIDArray& APriorityFormats = {});
TsSpreadFormatIDArray ListSpreadFormatsForFile(TsSpreadFormatKind AKind,
                                               const std::string& AFileName,
                                               TsSpreadFormatID APriorityFormat = -1);
std::string DefaultSpreadFormatExtension(TsSpreadFormatID AId);
TsSpreadReaderClass SpreadReaderClassOf(TsSpreadFormatID AId);
TsSpreadWriterClass SpreadWriterClassOf(TsSpreadFormatID AId);

/// The file name's extension with its ".", lower-cased (ASCII); "" when the name part has none.
std::string LowerFileExtension(const std::string& AFileName);

/// Creates the registered reader (writer) for the id; throws ESpreadsheetReadError (Writer)
/// "Tried to read (write) a spreadsheet using an unsupported format" when there is none.
std::unique_ptr<TsCustomSpreadReader>
CreateSpreadReader(TsWorkbook* AWorkbook, TsSpreadFormatID AFormatID, TsStreamParams AParams = 0);
std::unique_ptr<TsCustomSpreadWriter>
CreateSpreadWriter(TsWorkbook* AWorkbook, TsSpreadFormatID AFormatID, TsStreamParams AParams = 0);
