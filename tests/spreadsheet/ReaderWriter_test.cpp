// Guards the reader/writer frame: the format registry (registration checks and ids, the
// priority moves, lists by file name), the start-up registration, the workbook's candidate
// search when reading, saving through a temporary file (a failing writer, a folder that refuses
// writes, a target that cannot be replaced), the limit check, sheet dimensions, cell dispatch
// and the row and column fix-up after a sheet is read.
#include "spreadsheet/model/ReaderWriter.h"

#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Returns the message of the std::exception that Action throws, so a test can compare the exact
// text. If nothing is thrown the result is "(no error)", which makes the comparison fail visibly
// instead of passing unnoticed.
template <typename F> std::string ReaderWriterErrorText(F&& Action) {
    try {
        Action();
    } catch (const std::exception& E) {
        return E.what();
    }
    return "(no error)";
}

// A line format for the tests: the first line is "TESTFMT", each further line "row,col,text".
class TLineReader : public TsCustomSpreadReader {
public:
    using TsCustomSpreadReader::TsCustomSpreadReader;
    // Peeks at the first seven bytes and puts the stream back where it was, so the check consumes
    // nothing. A file shorter than seven bytes gives a smaller Got and is refused.
    static bool CheckFileFormat(ByteStream& S) {
        const int64_t Start = S.Position();
        char Head[7] = {};
        const int64_t Got = S.Read(Head, 7);
        S.SetPosition(Start);
        return Got == 7 && std::string(Head, 7) == "TESTFMT";
    }
    void ReadFromStrings(const std::vector<std::string>& Lines, TsStreamParams) override {
        // Logged before the header check, so that an attempt which is then rejected still shows up
        // in Tried.
        Tried.push_back("line");
        if (Lines.empty() || Lines[0] != "TESTFMT")
            throw ESpreadsheetReadError("not a line file");
        TsWorksheet* Sheet = Workbook->AddWorksheet("Lines");
        for (size_t I = 1; I < Lines.size(); ++I) {
            // Only the first two commas separate fields; later ones stay in the text. For
            // "2,1,beta" A is 1 and B is 3, which gives row 2, column 1 and the text "beta".
            const size_t A = Lines[I].find(',');
            const size_t B = Lines[I].find(',', A + 1);
            Sheet->WriteText(std::stoul(Lines[I].substr(0, A)),
                             std::stoul(Lines[I].substr(A + 1, B - A - 1)), Lines[I].substr(B + 1));
        }
    }
    // Static because the tests that read through a workbook hold no reader object to ask. Both
    // test readers append to it, so a test must clear it before the read it wants to observe.
    static inline std::vector<std::string> Tried;
};

// Accepts every file by content and always fails, after leaving a sheet behind.
class TFailingReader : public TsCustomSpreadReader {
public:
    using TsCustomSpreadReader::TsCustomSpreadReader;
    static bool CheckFileFormat(ByteStream&) { return true; }
    void ReadFromStrings(const std::vector<std::string>&, TsStreamParams) override {
        TLineReader::Tried.push_back("failing");
        // The sheet is added before the throw, so the workbook is already partly filled when the
        // error arrives.
        Workbook->AddWorksheet("Partial");
        throw ESpreadsheetReadError("broken");
    }
};

struct TWritten {
    std::vector<std::string> Calls;
};

// Serves two kinds of test: WriteToStrings produces the text for whole-file saves, while the
// overrides for single cells log their calls so that the dispatch can be checked without any file
// format.
class TLineWriter : public TsCustomSpreadWriter {
public:
    using TsCustomSpreadWriter::TsCustomSpreadWriter;
    // Puts the cells of all sheets one after another under a single header. The format records
    // neither sheet names nor sheet borders, so reading it back gives one sheet called "Lines".
    void WriteToStrings(std::vector<std::string>& Lines, TsStreamParams) override {
        Lines.push_back("TESTFMT");
        for (int32_t I = 0; I < Workbook->GetWorksheetCount(); ++I) {
            Worksheet = Workbook->GetWorksheetByIndex(I);
            for (auto E = Worksheet->Cells().GetEnumerator(); E.MoveNext();) {
                const TCell* C = E.GetCurrent();
                Lines.push_back(std::to_string(C->Row) + "," + std::to_string(C->Col) + "," +
                                Worksheet->ReadAsText(C));
            }
        }
        // Fails after the lines are complete, so the error comes late in a save and not before any
        // work is done.
        if (FailAfterLines)
            throw ESpreadsheetWriteError("writer gave up");
    }
    // This and the following overrides leave the stream alone and log only the kind and the
    // position, for example "blank@1,1".
    void WriteBlank(ByteStream&, uint32_t R, uint32_t C, TCell*) override { Log("blank", R, C); }
    void WriteBool(ByteStream&, uint32_t R, uint32_t C, bool, TCell*) override {
        Log("bool", R, C);
    }
    // A comment arrives without row and column arguments, so the position is taken from the cell
    // itself.
    void WriteComment(ByteStream&, TCell* Cell) override { Log("comment", Cell->Row, Cell->Col); }
    void WriteDateTime(ByteStream&, uint32_t R, uint32_t C, double, TCell*) override {
        Log("date", R, C);
    }
    void WriteError(ByteStream&, uint32_t R, uint32_t C, TsErrorValue, TCell*) override {
        Log("error", R, C);
    }
    void WriteFormula(ByteStream&, uint32_t R, uint32_t C, TCell*) override {
        Log("formula", R, C);
    }
    void WriteLabel(ByteStream&, uint32_t R, uint32_t C, const std::string&, TCell*) override {
        Log("label", R, C);
    }
    void WriteNumber(ByteStream&, uint32_t R, uint32_t C, double, TCell*) override {
        Log("number", R, C);
    }
    void Log(const char* What, uint32_t R, uint32_t C) {
        Calls.push_back(std::string(What) + "@" + std::to_string(R) + "," + std::to_string(C));
    }
    std::vector<std::string> Calls;
    // Static because WriteToFile takes a format id and the test cannot reach the writer used. It
    // affects each later save through this class, so a test that sets it must reset it.
    static inline bool FailAfterLines = false;
};

class TBiffLikeWriter : public TLineWriter {
public:
    explicit TBiffLikeWriter(TsWorkbook* W) : TLineWriter(W) {
        // The limits are counts, not last indexes: 65536 rows end at index 65535 and 256 columns
        // at index 255.
        Limits.RowLimit = 65536;
        Limits.ColLimit = 256;
        Limits.SheetNameLimit = 31;
    }
};

// The test formats live in the process registry under fresh user ids, apart from the ids that
// the real formats take.
struct TTestFormats {
    // Can be read and written, with the extension .tln.
    TsSpreadFormatID Line;
    // Has a reader but no writer, so saving with it must be refused.
    TsSpreadFormatID Failing;
    // Has a writer but no reader, so reading with it must be refused.
    TsSpreadFormatID WriterOnly;
};

// The local static registers the formats once per process, whichever test asks first. Tests should
// take the ids from the result, since user ids depend on the position in the registry.
const TTestFormats& TestFormats() {
    static const TTestFormats Formats = [] {
        // Registering the built-in formats first keeps the positions, and so the user ids, the
        // same whether or not the start-up test has already run.
        RegisterBuiltinSpreadFormats();
        TTestFormats F{};
        F.Line = RegisterSpreadFormat(sfidUser, SpreadReaderClass<TLineReader>(),
                                      SpreadWriterClass<TLineWriter>(), "Test lines", "TESTLINES",
                                      {".tln"});
        // Also claims .tln as its second extension, so it competes with the line reader for the
        // same files.
        F.Failing = RegisterSpreadFormat(sfidUser, SpreadReaderClass<TFailingReader>(), {},
                                         "Test failing", "TESTFAIL", {".tfl", ".tln"});
        F.WriterOnly = RegisterSpreadFormat(sfidUser, {}, SpreadWriterClass<TBiffLikeWriter>(),
                                            "Test limited", "TESTLIM", {".tlm"});
        return F;
    }();
    return Formats;
}

// An empty class object marks a direction that the format does not support; it tests as false.
TsSpreadReaderClass NoReader() {
    return {};
}
TsSpreadWriterClass SomeWriter() {
    return SpreadWriterClass<TLineWriter>();
}

// --- Registry ----------------------------------------------------------------------------------

TEST(SpreadFormatRegistry, RegistrationChecksAndUserIds) {
    // A registry of its own, so the odd ids and names used here do not reach the formats of the
    // process.
    TsSpreadFormatRegistry R;
    EXPECT_EQ(R.Register(2, NoReader(), SomeWriter(), "Two", "TWO", {".two"}), 2);
    struct Case {
        TsSpreadFormatID Id;
        std::vector<std::string> Ext;
        std::string Name, Tech, Error;
    };
    // Each row breaks exactly one rule: an id already taken, no extension, an empty display name,
    // an empty short name.
    const std::vector<Case> Cases = {
        {2, {".x"}, "A", "B", "[RegisterSpreadFormat] Spreadsheet format is already registered."},
        {3,
         {},
         "A",
         "B",
         "[RegisterSpreadFormat] File extensions needed for registering a file format."},
        {3, {".x"}, "", "B", "[RegisterSpreadFormat] File format name is not specified."},
        {3, {".x"}, "A", "", "[RegisterSpreadFormat] File format name is not specified."},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ReaderWriterErrorText(
                      [&] { R.Register(C.Id, NoReader(), SomeWriter(), C.Name, C.Tech, C.Ext); }),
                  C.Error);
    // The four refused calls must leave no entry behind; the positions used for the user ids below
    // rely on that.
    EXPECT_EQ(R.Count(), 1u);
    // A user format takes the negative of its position, moved past the fixed ids.
    EXPECT_EQ(R.Register(sfidUser, NoReader(), SomeWriter(), "U", "U", {".u"}), -12);
    // The position is 2 here, and -2 is moved on by 11 to -13.
    EXPECT_EQ(R.Register(sfidUser, NoReader(), SomeWriter(), "U", "U", {".u"}), -13);
    // The ids 3 to 9 fill positions 3 to 9, which brings the next user format to position 10.
    for (TsSpreadFormatID Id = 3; Id <= 9; ++Id)
        R.Register(Id, NoReader(), SomeWriter(), "F", "F", {".f"});
    ASSERT_EQ(R.Count(), 10u);
    // Position 10 is the edge: -10 is still moved by 11, to -21. The next one, at position 11,
    // gets -11 unmoved.
    EXPECT_EQ(R.Register(sfidUser, NoReader(), SomeWriter(), "U", "U", {".u"}), -21);
    EXPECT_EQ(R.Register(sfidUser, NoReader(), SomeWriter(), "U", "U", {".u"}), -11);
}

// The registry as the four file formats will fill it.
void RegisterClassicFormats(TsSpreadFormatRegistry& R) {
    // Three entries share .xls, so a file name alone can yield several candidates. Ids 0, 1 and 8
    // can only be read, 9 can only be written, and 2 and 4 can do both.
    const auto Reader = SpreadReaderClass<TLineReader>();
    R.Register(0, Reader, {}, "Excel 2.1", "BIFF2", {".xls"});
    R.Register(1, Reader, {}, "Excel 5", "BIFF5", {".xls"});
    R.Register(2, Reader, SomeWriter(), "Excel 97-2003", "BIFF8", {".xls"});
    R.Register(4, Reader, SomeWriter(), "Excel 2007+ XML", "OOXML", {".xlsx", ".xlsm"});
    R.Register(8, Reader, {}, "WikiTable (Pipes)", "WIKITABLE_PIPES", {".wikitable_pipes"});
    R.Register(9, {}, SomeWriter(), "WikiTable (WikiMedia)", "WIKITABLE_WIKIMEDIA",
               {".wikitable_wikimedia"});
}

TEST(SpreadFormatRegistry, PriorityMovesAreKeptAndFileListsFollowThem) {
    // The order of the calls in this test matters: ListFormats reorders the registry itself, and
    // each expectation builds on the moves made before it.
    TsSpreadFormatRegistry R;
    RegisterClassicFormats(R);
    EXPECT_EQ(R.ListFormatsForFile(sfkReader, "/data/book.xls"), (TsSpreadFormatIDArray{0, 1, 2}));
    // A priority id goes first for one call only.
    EXPECT_EQ(R.ListFormatsForFile(sfkReader, "book.xls", 1), (TsSpreadFormatIDArray{1, 0, 2}));
    // Back to registration order, which shows that the priority id of the previous call was not
    // kept.
    EXPECT_EQ(R.ListFormatsForFile(sfkReader, "book.xls"), (TsSpreadFormatIDArray{0, 1, 2}));

    // Here the move stays: 2 goes to the front and the others keep their order. Id 9 is absent
    // because it has no reader.
    EXPECT_EQ(R.ListFormats(sfkReader, {2}), (TsSpreadFormatIDArray{2, 0, 1, 4, 8}));
    // Asking again for an id that is already in front changes nothing.
    EXPECT_EQ(R.ListFormats(sfkReader, {2}), (TsSpreadFormatIDArray{2, 0, 1, 4, 8}));
    // The stored order is now 2, 0, 1, 4, 8, 9; keeping those with a writer leaves 2, 4, 9.
    EXPECT_EQ(R.ListFormats(sfkWriter, {}), (TsSpreadFormatIDArray{2, 4, 9}));
    // Several priority ids keep their given order at the front, followed by the rest as they
    // stood.
    EXPECT_EQ(R.ListFormats(sfkAny, {4, 9}), (TsSpreadFormatIDArray{4, 9, 2, 0, 1, 8}));
    // A kind value of 7 gives the same list as sfkAny, and an empty priority list moves nothing.
    EXPECT_EQ(R.ListFormats(static_cast<TsSpreadFormatKind>(7), {}),
              (TsSpreadFormatIDArray{4, 9, 2, 0, 1, 8}));
    // Brings 2 back to the front, giving 2, 4, 9, 0, 1, 8. That is why the .xls case below expects
    // 2, 0, 1.
    R.ListFormats(sfkAny, {2});

    struct Case {
        std::string File;
        TsSpreadFormatIDArray Ids;
    };
    // Letter case is ignored, and only the last extension of the file name counts: a dot in a
    // folder name does not, and "book.xls.bak" ends in .bak.
    const std::vector<Case> Cases = {
        {"/data/book.xls", {2, 0, 1}},
        {"/Data.Dir/BOOK.XLSM", {4}},
        {"book.xlsx", {4}},
        {"book", {}},
        {"/data.xls/book", {}},
        {"book.xls.bak", {}},
        {"", {}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(R.ListFormatsForFile(sfkReader, C.File), C.Ids) << C.File;
    EXPECT_EQ(R.ListFormatsForFile(sfkWriter, "a.xls"), (TsSpreadFormatIDArray{2}));

    // The default is the first extension in the registered list; an unknown id gives an empty
    // text.
    EXPECT_EQ(R.DefaultExtensionOf(4), ".xlsx");
    EXPECT_EQ(R.DefaultExtensionOf(3), "");
    // The cache answers "none" for an unknown id and still finds entries after moves.
    EXPECT_FALSE(R.ReaderClassOf(3));
    // Id 9 is registered but has no reader, and the answer is the same as for an unknown id.
    EXPECT_FALSE(R.ReaderClassOf(9));
    EXPECT_TRUE(R.WriterClassOf(9));
    // Moves entry 9 from the end to the front after it has been looked up, so a remembered
    // position would now point at another format.
    R.ListFormats(sfkAny, {9});
    EXPECT_TRUE(R.WriterClassOf(9));
    EXPECT_EQ(R.EntryAt(0).ShortName, "WIKITABLE_WIKIMEDIA");
}

TEST(SpreadFormatRegistry, StartupCallRegistersTheBuiltFormatsOnce) {
    RegisterBuiltinSpreadFormats();
    // The second call must not run into the error for an id that is already registered.
    RegisterBuiltinSpreadFormats();
    // Other tests may have added user formats to this shared registry. Their ids are negative, so
    // keeping only ids from 0 up makes the result independent of the test order.
    TsSpreadFormatIDArray Fixed;
    for (size_t I = 0; I < SpreadFormatRegistry().Count(); ++I)
        if (SpreadFormatRegistry().EntryAt(I).Id >= 0)
            Fixed.push_back(SpreadFormatRegistry().EntryAt(I).Id);
    // Each file format built into this layer adds its id here in order.
    EXPECT_EQ(Fixed, (TsSpreadFormatIDArray{sfidBIFF2, sfidBIFF5, sfidBIFF8, sfidOOXML}));
    const TsSpreadFormatData* Ooxml = SpreadFormatRegistry().EntryOf(sfidOOXML);
    // Stops the test here if the entry is missing, since the next lines dereference the pointer.
    ASSERT_NE(Ooxml, nullptr);
    EXPECT_EQ(Ooxml->DisplayName, "Excel 2007+ XML");
    EXPECT_EQ(Ooxml->ShortName, "OOXML");
    EXPECT_EQ(Ooxml->Extensions, (std::vector<std::string>{".xlsx", ".xlsm"}));
    EXPECT_TRUE(SpreadReaderClassOf(sfidOOXML));
    EXPECT_TRUE(SpreadWriterClassOf(sfidOOXML));
    EXPECT_EQ(SpreadFormatRegistry().EntryOf(sfidBIFF8)->DisplayName, "Excel 97-2003");
    EXPECT_EQ(SpreadFormatRegistry().EntryOf(sfidBIFF8)->ShortName, "BIFF8");
    EXPECT_EQ(SpreadFormatRegistry().EntryOf(sfidBIFF8)->Extensions,
              std::vector<std::string>{".xls"});
    EXPECT_TRUE(SpreadReaderClassOf(sfidBIFF8));
    EXPECT_TRUE(SpreadWriterClassOf(sfidBIFF8));
    // BIFF2 is registered, yet has no writer: being in the registry is not enough to be writable.
    EXPECT_EQ(ReaderWriterErrorText([] { CreateSpreadWriter(nullptr, sfidBIFF2); }),
              "Tried to write a spreadsheet using an unsupported format");
    EXPECT_EQ(ReaderWriterErrorText([] { CreateSpreadReader(nullptr, 3); }),
              "Tried to read a spreadsheet using an unsupported format");
}

// --- Workbook reading and writing --------------------------------------------------------------

TEST(WorkbookFiles, WritesAndReadsBackThroughTheRegistry) {
    const TTestFormats& F = TestFormats();
    TempDir Dir;
    const std::string Name = Dir.File("book.tln");
    TsWorkbook Out;
    TsWorksheet* Sheet = Out.AddWorksheet("S");
    Sheet->WriteText(0, 0, "alpha");
    Sheet->WriteText(2, 1, "beta");
    Out.WriteToFile(Name, F.Line);
    EXPECT_EQ(ReadFile(Name), "TESTFMT\n0,0,alpha\n2,1,beta\n");
    // Saving also records the format used in the workbook.
    EXPECT_EQ(Out.FormatID, F.Line);
    EXPECT_EQ(Out.ReadWriteFlag(), 0);

    // The list is shared by all tests in the process, so it is emptied to show only the attempts
    // of the read below.
    TLineReader::Tried.clear();
    TsWorkbook In;
    In.ReadFromFile(Name);
    // Both test readers accept the file by content; the one whose own extension the file has
    // is tried first and succeeds.
    EXPECT_EQ(TLineReader::Tried, std::vector<std::string>{"line"});
    ASSERT_EQ(In.GetWorksheetCount(), 1);
    EXPECT_EQ(In.GetWorksheetByIndex(0)->ReadAsTextAt(2, 1), "beta");
    EXPECT_EQ(In.FormatID, F.Line);
    EXPECT_EQ(In.ReadWriteFlag(), 0);
    EXPECT_EQ(In.NotifyLock(), 0);
}

TEST(WorkbookFiles, ReadFailuresNameTheFile) {
    const TTestFormats& F = TestFormats();
    TempDir Dir;
    const std::string Other = Dir.File("other.txt");
    WriteFile(Other, "no format knows this\n");
    // Cleared once for both reads below, so the single "failing" entry expected afterwards also
    // shows that the missing file reached no reader.
    TLineReader::Tried.clear();
    TsWorkbook Book;
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.ReadFromFile(Dir.File("missing.tln")); }),
              "File \"" + Dir.File("missing.tln") + "\" not found.");
    // Every candidate fails: the failing reader (content check says yes) and nothing else; its
    // reason is told.
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.ReadFromFile(Other); }),
              "\"" + Other + "\" is not a valid spreadsheet file: broken");
    EXPECT_EQ(TLineReader::Tried, std::vector<std::string>{"failing"});
    // A read in which every candidate failed leaves no format set, and the flag and the lock count
    // are back at zero.
    EXPECT_EQ(Book.FormatID, sfidUnknown);
    EXPECT_EQ(Book.ReadWriteFlag(), 0);
    EXPECT_EQ(Book.NotifyLock(), 0);
    // A read with one format passes its error on.
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.ReadFromFileWithFormat(Other, F.Line); }),
              "not a line file");
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.ReadFromFileWithFormat(Other, F.WriterOnly); }),
              "Tried to read a spreadsheet using an unsupported format");
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.WriteToFile(Dir.File("x"), F.Failing); }),
              "Tried to write a spreadsheet using an unsupported format");
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.WriteToFile(Dir.File("x"), sfidUser); }),
              "[TsWorkbook.WriteToFile] Don't call this method for user-provided file formats.");
    // Both refused saves must stop before anything is created under the target name.
    EXPECT_FALSE(std::filesystem::exists(Dir.File("x")));
}

TEST(WorkbookFiles, AFailedSaveLeavesTheOldFileAsItWas) {
    const TTestFormats& F = TestFormats();
    TempDir Dir;
    const std::string Name = Dir.File("keep.tln");
    WriteFile(Name, "old content\n");
    TsWorkbook Book;
    Book.AddWorksheet("S")->WriteText(0, 0, "new");

    // With the last argument false an existing file is refused; the saves below pass true to
    // replace it.
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.WriteToFile(Name, F.Line, false); }),
              "File \"" + Name + "\" already exists.");
    EXPECT_EQ(ReadFile(Name), "old content\n");

    TLineWriter::FailAfterLines = true;
    EXPECT_EQ(ReaderWriterErrorText([&] { Book.WriteToFile(Name, F.Line, true); }),
              "writer gave up");
    // This line is reached although the save throws, because ReaderWriterErrorText catches the
    // exception. Without the reset the successful save below would fail too.
    TLineWriter::FailAfterLines = false;
    EXPECT_EQ(ReadFile(Name), "old content\n");
    EXPECT_EQ(Book.ReadWriteFlag(), 0);

    // The same workbook can be saved after a failed attempt, so the failure left it usable.
    Book.WriteToFile(Name, F.Line, true);
    EXPECT_EQ(ReadFile(Name), "TESTFMT\n0,0,new\n");
    // No temporary file is left behind, after failures or success.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WorkbookFiles, SavingIntoAFolderThatRefusesWritesFails) {
    const TTestFormats& F = TestFormats();
    TempDir Dir;
    TsWorkbook Book;
    Book.AddWorksheet("S")->WriteText(0, 0, "x");
    // A folder of the kernel's process table refuses new files even for the superuser; for
    // others a folder without write permission does.
    std::string Folder = "/proc/self";
    // Permission bits do not hold back the superuser, so the locked folder is used only for other
    // users.
    if (geteuid() != 0) {
        Folder = Dir.File("locked");
        std::filesystem::create_directory(Folder);
        // Read and execute stay granted so that the folder can still be searched; the existence
        // check below needs that to look up the name.
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    }
    const std::string Name = Folder + "/book.tln";
    const std::string Error = ReaderWriterErrorText([&] { Book.WriteToFile(Name, F.Line, true); });
    // Searching backwards from position 0 is a test for the beginning of the text. The system's
    // reason after the colon is left open.
    EXPECT_EQ(Error.rfind("Cannot write file \"" + Name + "\": ", 0), 0u) << Error;
    EXPECT_FALSE(std::filesystem::exists(Name));

    // A target that cannot be replaced (a folder of that name) keeps its place, and the
    // temporary file goes.
    const std::string Blocked = Dir.File("blocked.tln");
    std::filesystem::create_directory(Blocked);
    // Makes the blocking folder non-empty, so its content can show afterwards that the folder was
    // not touched.
    std::filesystem::create_directory(Blocked + "/inside");
    EXPECT_EQ(ReaderWriterErrorText([&] {
                  Book.WriteToFile(Blocked, F.Line, true);
              }).rfind("Cannot write file \"" + Blocked + "\": ", 0),
              0u);
    EXPECT_TRUE(std::filesystem::is_directory(Blocked + "/inside"));
    // Looks for a leftover whose name contains ".blocked". The target "blocked.tln" has no dot
    // before that word and so does not match.
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_EQ(Entry.path().filename().string().find(".blocked"), std::string::npos);
}

// --- Writer helpers ----------------------------------------------------------------------------

TEST(SpreadWriter, LimitCheckLogsRowsAndColumnsAndStopsLongSheetNames) {
    TsWorkbook Book;
    // Exactly 31 characters, the longest name that the limit allows.
    TsWorksheet* Sheet = Book.AddWorksheet(std::string(31, 'a'));
    TBiffLikeWriter W(&Book);
    // The last cell within the limits: it makes 65536 rows and 256 columns, which must log
    // nothing.
    Sheet->WriteText(65535, 255, "x");
    Book.UpdateCaches();
    W.CheckLimitations();
    EXPECT_TRUE(Book.GetErrorLog().empty());
    // One step further in both directions gives 65537 rows and 257 columns. Each excess is logged
    // as its own message and the check does not throw.
    Sheet->WriteText(65536, 256, "y");
    Book.UpdateCaches();
    W.CheckLimitations();
    EXPECT_EQ(Book.GetErrorLog(),
              (std::vector<std::string>{"This workbook contains 65537 rows, but the selected file "
                                        "format does not support more than 65536 rows.",
                                        "This workbook contains 257 columns, but the selected "
                                        "file format does not support more than 256 columns."}));
    // Thirty-one letters of two bytes each still pass: the limit counts characters.
    std::string Wide;
    // Each round adds one character of two bytes in UTF-8, 62 bytes in all, which a limit on bytes
    // would refuse.
    for (int I = 0; I < 31; ++I)
        Wide += "\xC3\xA9";
    Book.AddWorksheet(Wide);
    EXPECT_NO_THROW(W.CheckLimitations());
    // One character too many. Unlike too many rows or columns, this stops the write with an
    // exception.
    Book.AddWorksheet(std::string(32, 'b'));
    EXPECT_EQ(ReaderWriterErrorText([&] { W.CheckLimitations(); }),
              "File cannot be written because the name of worksheet \"" + std::string(32, 'b') +
                  "\" is too long (max 31 characters).");
}

TEST(SpreadWriter, SheetDimensionsAreClippedToTheLimits) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TBiffLikeWriter W(&Book);
    uint32_t R1, R2, C1, C2;
    // A sheet without cells gives zeros for all four values.
    W.GetSheetDimensions(Sheet, R1, R2, C1, C2);
    EXPECT_EQ((std::vector<uint32_t>{R1, R2, C1, C2}), (std::vector<uint32_t>{0, 0, 0, 0}));
    // The two cells span rows 5 to 70000 and columns 3 to 300. The ends are cut to the last valid
    // indexes 65535 and 255, while the starts stay as they are.
    Sheet->WriteText(70000, 3, "far");
    Sheet->WriteText(5, 300, "wide");
    W.GetSheetDimensions(Sheet, R1, R2, C1, C2);
    EXPECT_EQ((std::vector<uint32_t>{R1, R2, C1, C2}), (std::vector<uint32_t>{5, 65535, 3, 255}));
}

TEST(SpreadWriter, CellsGoToTheWriterOfTheirKind) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TLineWriter W(&Book);
    // WriteToStrings sets this member itself; here the cells are written directly, so the test
    // must set it.
    W.Worksheet = Sheet;
    Sheet->WriteNumber(0, 0, 1.5);
    Sheet->WriteText(0, 1, "t");
    Sheet->WriteBoolValue(Sheet->GetCell(0, 2), true);
    Sheet->WriteErrorValue(Sheet->GetCell(0, 3), errDivideByZero);
    Sheet->WriteDateTime(1, 0, 45000);
    Sheet->WriteBlank(Sheet->GetCell(1, 1));
    TCell* Formula = Sheet->WriteNumber(2, 0, 3);
    // The flag outweighs the content: the cell holds the number 3 but is expected as
    // "formula@2,0".
    Formula->Flags.Include(cfFormula);
    // Formula content without the flag is not written at all, so the expected calls have no entry
    // for 2,1.
    Sheet->GetCell(2, 1)->ContentType = ckFormula;
    // A cell with nothing but a comment is written as a blank first and then as a comment. An
    // empty comment, as in the next line, leaves just the blank.
    Sheet->WriteComment(3, 0, "note");
    Sheet->WriteCommentToCell(Sheet->GetCell(3, 1), "");
    MemoryStream S;
    W.WriteCellsToStream(S, Sheet->Cells());
    EXPECT_EQ(W.Calls, (std::vector<std::string>{"number@0,0", "label@0,1", "bool@0,2", "error@0,3",
                                                 "date@1,0", "blank@1,1", "formula@2,0",
                                                 "blank@3,0", "comment@3,0", "blank@3,1"}));
}

TEST(SpreadWriter, NumberFormatListKeepsBuiltinPlacesAndIgnoresLetterCase) {
    TsWorkbook Book;
    Book.AddNumberFormat("General");
    Book.AddNumberFormat("GENERAL");
    Book.AddNumberFormat("0.00");
    Book.AddNumberFormat("dd/mm/yyyy");
    TLineWriter W(&Book);
    // These two stand for places already given out. Listing must append behind them, because the
    // index of an entry must not shift.
    W.OutputNumFormats = {"0.00", "#,##0"};
    W.ListAllNumFormats();
    // "GENERAL" counts as a repeat of "General" and "0.00" is already at index 0, so only two
    // entries are added, at 2 and 3.
    EXPECT_EQ(W.OutputNumFormats,
              (std::vector<std::string>{"0.00", "#,##0", "General", "dd/mm/yyyy"}));
    EXPECT_EQ(W.IndexOfNumFormatText("DD/MM/YYYY"), 3);
    EXPECT_EQ(W.IndexOfNumFormatText("0.000"), -1);
}

// --- Reader fix-up -----------------------------------------------------------------------------

TEST(SpreadReaderFixUp, TrailingColumnsUpToTheLimitGo) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TLineReader R(&Book);
    // Columns 0 to 9 get the different widths 10 to 19, and columns 10 to 255 all get 30. The
    // differing widths also keep the folding of equal widths out of this test.
    for (uint32_t C = 0; C < 256; ++C) {
        TsColRecord Rec;
        Rec.Width = C < 10 ? 10.0f + static_cast<float>(C) : 30.0f;
        Rec.WidthType = cwtCustom;
        Sheet->WriteColInfo(C, Rec);
    }
    // A cell in the first row does not keep its column: the records from 10 to 255 are still
    // dropped, although this cell is in column 255.
    Sheet->WriteText(0, 255, "only in the first row");
    Sheet->WriteText(4, 9, "x");
    R.FixCols(Sheet);
    EXPECT_EQ(Sheet->GetColCount(), 10u);
    EXPECT_NE(Sheet->FindCol(9), nullptr);

    // Fewer records than the limit: the first step does nothing.
    TsWorksheet* Short = Book.AddWorksheet("T");
    // The same widths as above, but with 200 records and no run up to column 255, so the trailing
    // equal ones stay.
    for (uint32_t C = 0; C < 200; ++C) {
        TsColRecord Rec;
        Rec.Width = C < 10 ? 10.0f + static_cast<float>(C) : 30.0f;
        Rec.WidthType = cwtCustom;
        Short->WriteColInfo(C, Rec);
    }
    R.FixCols(Short);
    EXPECT_EQ(Short->GetColCount(), 200u);
}

TEST(SpreadReaderFixUp, EqualColumnWidthsBecomeTheDefault) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TLineReader R(&Book);
    // Differences of a thousandth still count as equal, so these three records fold into the
    // default width.
    const std::vector<float> Widths = {20.0f, 20.001f, 19.999f};
    for (uint32_t C = 0; C < Widths.size(); ++C)
        Sheet->WriteColInfo(C, TsColRecord{0, Widths[C], cwtCustom, 0, {}});
    // This record and the next have the common width but carry something more, a hidden flag and a
    // non-zero fourth field. Dropping them would lose that, so they are the two that remain.
    Sheet->WriteColInfo(3, TsColRecord{0, 20.0f, cwtCustom, 0, TsRowColRecordFlags{rcfHidden}});
    Sheet->WriteColInfo(4, TsColRecord{0, 20.0f, cwtCustom, 5, {}});
    R.FixCols(Sheet);
    EXPECT_FLOAT_EQ(Sheet->DefaultColWidth, 20.0f);
    EXPECT_EQ(Sheet->GetColCount(), 2u);
    EXPECT_NE(Sheet->FindCol(3), nullptr);
    EXPECT_NE(Sheet->FindCol(4), nullptr);

    // Widths that differ stay as they are.
    TsWorksheet* Mixed = Book.AddWorksheet("M");
    Mixed->WriteColInfo(0, TsColRecord{0, 20.0f, cwtCustom, 0, {}});
    Mixed->WriteColInfo(1, TsColRecord{0, 21.0f, cwtCustom, 0, {}});
    R.FixCols(Mixed);
    EXPECT_EQ(Mixed->GetColCount(), 2u);
    EXPECT_FLOAT_EQ(Mixed->DefaultColWidth, 25.4f);
}

TEST(SpreadReaderFixUp, EqualRowHeightsBecomeTheDefault) {
    struct Case {
        std::vector<float> Heights;
        // Row of the only cell. Rows beyond the records take the default height, so changing the
        // default would change them too.
        uint32_t LastCellRow;
        bool Folded;
    };
    const std::vector<Case> Cases = {
        {{15.0f, 15.0005f}, 1, true},        // close heights, records reach the last row
        {{15.0f, 16.0f}, 1, false},          // different heights
        {{15.0f}, 0, false},                 // a single record stays
        {{15.0f, 15.0f}, 9, false},          // rows below would change height
        {{5.2916665f, 5.2916665f}, 9, true}, // ... unless the height is the default already
    };
    for (const Case& C : Cases) {
        // A new workbook for each case, since a folded case changes the default height of its
        // sheet.
        TsWorkbook Book;
        TsWorksheet* Sheet = Book.AddWorksheet("S");
        TLineReader R(&Book);
        for (uint32_t I = 0; I < C.Heights.size(); ++I)
            Sheet->WriteRowInfo(I, TsRowRecord{0, C.Heights[I], rhtCustom, 0, {}});
        Sheet->WriteText(C.LastCellRow, 0, "x");
        Sheet->UpdateCaches();
        R.FixRows(Sheet);
        EXPECT_EQ(Sheet->GetRowCount(), C.Folded ? 0u : C.Heights.size()) << C.Heights.size();
        // The new default is the height of the first record and not an average: the first case
        // expects 15.0, not 15.00025.
        if (C.Folded)
            EXPECT_FLOAT_EQ(Sheet->DefaultRowHeight, C.Heights[0]);
        else
            EXPECT_FLOAT_EQ(Sheet->DefaultRowHeight, 5.2916665f);
    }
}

} // namespace
