// Guards a workbook that records which of its sheets a run split a table into, when the run that
// writes it again fails: the file size limit and a full device while it is written, a kill and a
// stop while it is written (held by the table's read waiting on the test's advisory lock). The
// earlier workbook stays as it was, byte for byte, with its records: the next run still removes
// the further sheets it recorded. Each case runs the built KestrovaCmd with default signal
// dispositions; the sheets are read back by openpyxl or xlrd.
#include "tests/app/RunFaultsFixture.h"
#include "tests/common/PythonPeers.h"

#include <map>
#include <optional>
#include <utility>

using namespace runfaults;

namespace {

/// Prints the sheet names of each workbook named: "F\t<workbook>", then its sheet names, one a
/// line.
const char* const SheetNamesScript = R"PY(
import sys
for name in sys.argv[1:]:
    print("F\t" + name)
    if name.endswith(".xlsx"):
        import openpyxl
        book = openpyxl.load_workbook(name, read_only=True)
        print("\n".join(sheet.title for sheet in book.worksheets))
    else:
        import xlrd
        print("\n".join(xlrd.open_workbook(name, on_demand=True).sheet_names()))
)PY";

class WorkbookRecordFaultsDbTest : public RunFaultsDbTest {
protected:
    /// Looked up without importing them: the read imports them again.
    static bool HavePeers() { return testsupport::PythonFinds({"openpyxl", "xlrd"}); }

    /// The sheet names of each workbook, read by one python run: a start that imports the sheet
    /// modules takes most of a second of CPU time.
    std::map<std::string, std::vector<std::string>>
    SheetNames(const std::vector<std::string>& Books) {
        WriteFile(Dir.File("names.py"), SheetNamesScript);
        std::string Command = "/usr/bin/python3 " + Quote(Dir.File("names.py"));
        for (const std::string& Book : Books)
            Command += " " + Quote(Book);
        int Code = -1;
        const std::string Out = RunCommand(Command + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Out;
        std::map<std::string, std::vector<std::string>> Names;
        std::string Book;
        std::istringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);)
            if (Line.rfind("F\t", 0) == 0)
                Names[Book = Line.substr(2)];
            else if (!Line.empty())
                Names[Book].push_back(Line);
        return Names;
    }

    /// An unload of the view into Book's sheet RS, replacing it, Limit rows a sheet.
    std::string Session(const std::string& View, const std::string& Book, int Limit) {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
               "SourceSchema=" +
               Db().User + "\nSourceTable=" + View + "\nDestFile=" + Book +
               "\nSheetName=RS\nSaveType=Replace\nRecordLimit=" + std::to_string(Limit) + "\n";
    }
};

// The earlier workbook, split by a run into RS, RS_2 and RS_3, is written again into one sheet
// under a fault: the run fails naming why, the workbook is as it was (its backup too, and no
// temporary file left by a run that could clean up), and a later run removes the further sheets it
// records.
TEST_F(WorkbookRecordFaultsDbTest, AFailedSaveKeepsTheWorkbookAndItsRecords) {
    if (!HavePeers())
        GTEST_SKIP() << "openpyxl and xlrd are needed to read the workbooks back";
    constexpr long Rows = 15000;
    constexpr long HeldRow = 10000;
    CreateTable("RECORDED");
    FillTable("RECORDED", Rows);
    // The view's rows come through a function whose row HeldRow waits for the test's lock.
    const std::string Owner = "\"" + Db().User + "\"";
    const std::string View = Sql("{RECORDED_V}");
    const std::string Function = Owner + ".\"" + Sql("{RECORDED_HOLD}") + "\"";
    const long Key =
        static_cast<long>(std::hash<std::string>{}(Sql("{RECORDED_HOLD}")) & 0x3FFFFFFF);
    RunAsAdministrator("drop view if exists " + Owner + ".\"" + View + "\"");
    RunAsAdministrator("create or replace function " + Function +
                       "(id numeric) returns boolean language plpgsql as $f$ begin if id = " +
                       std::to_string(HeldRow) + " then perform pg_advisory_lock(" +
                       std::to_string(Key) + "); perform pg_advisory_unlock(" +
                       std::to_string(Key) + "); end if; return true; end $f$; create view " +
                       Owner + ".\"" + View + "\" as select * from " + Owner + ".\"" +
                       Sql("{RECORDED}") + "\" where " + Function + "(\"ID\"); " +
                       "grant select on " + Owner + ".\"" + View + "\" to " + Owner);
    struct TCase {
        const char* Name;
        /// Mounts a small device at the workbook's folder.
        bool OnDevice;
        std::string Prefix;
        /// The signal sent while the table's read is held; 0: not held.
        int Signal;
        /// A line of the log that says why, empty for a kill.
        const char* Reason;
    };
    const TCase Cases[] = {
        // The workbook takes far more than 64 KiB; the log far less.
        {"a file size limit", false, "ulimit -f 64; ", 0, "File too large"},
        {"a full device", true, "", 0, "No space left on device"},
        {"a kill while it is written", false, "", SIGKILL, ""},
        {"a stop while it is written", false, "", SIGTERM, "Stopped by SIGTERM"},
    };
    const std::string Folder = Dir.File("books");
    std::filesystem::create_directories(Folder);
    // The earlier workbook of each format, made once: every case starts from a copy of it (the
    // split run is the same for all, its 15,000 rows the larger part of a case's time).
    const std::vector<std::string> Exts = {"xlsx", "xls"};
    std::map<std::string, std::string> EarlierBooks;
    for (const std::string& Ext : Exts) {
        const std::string Book = Dir.File("earlier." + Ext);
        WriteFile(Dir.File("split.uld"), Session(View, Book, 6000));
        std::filesystem::remove(Log);
        ASSERT_EQ(Wait(Start(Args("split.uld"))), ExitSucceeded) << ReadFile(Log);
        EarlierBooks[Ext] = Book;
    }
    const std::vector<std::string> Split = {"RS", "RS_2", "RS_3"};
    {
        auto Names = SheetNames({EarlierBooks["xlsx"], EarlierBooks["xls"]});
        for (const std::string& Ext : Exts)
            ASSERT_EQ(Names[EarlierBooks[Ext]], Split) << Ext;
    }
    // The workbook each case's last run left, and what to say of it: read back together at the
    // end.
    std::vector<std::pair<std::string, std::string>> Finals;
    for (const std::string& Ext : Exts) {
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(std::string(Case.Name) + ", " + Ext);
            const std::string Book = Folder + "/split." + Ext;
            std::filesystem::remove(Book);
            std::filesystem::remove(Book + ".bak");
            std::filesystem::copy_file(EarlierBooks[Ext], Book);
            const std::string Earlier = ReadFile(Book);

            std::optional<TMountedFolder> Device;
            const std::string Moved = Dir.File("split_moved." + Ext);
            if (Case.OnDevice) {
                std::filesystem::rename(Book, Moved);
                const std::string Size = "size=" + std::to_string(Earlier.size() / 1024 + 24) + "k";
                Device.emplace(Folder, 0, Size);
                if (!Device->Mounted()) {
                    std::filesystem::rename(Moved, Book);
                    std::cout << "Not root or no tmpfs: the full device is not tried.\n";
                    continue;
                }
                std::filesystem::copy_file(Moved, Book);
            }
            WriteFile(Dir.File("one.uld"), Session(View, Book, 1048576));
            std::filesystem::remove(Log);
            int Exit = -1;
            if (Case.Signal != 0) {
                HoldStall(Key);
                const pid_t Child = Start(Args("one.uld"));
                const bool Held =
                    WaitUntil(Child, [&] { return ChildWaitsOnLock(Child, "advisory"); });
                if (Held)
                    kill(Child, Case.Signal);
                Exit = Wait(Child);
                ReleaseStall(Key);
                ASSERT_TRUE(Held) << ReadFile(Log);
            } else {
                Exit = Wait(Start(Args("one.uld"), Case.Prefix));
            }
            const std::string LogText = ReadFile(Log);

            EXPECT_NE(Exit, ExitSucceeded) << LogText;
            if (Case.Signal == SIGKILL) {
                EXPECT_EQ(Exit, 128 + SIGKILL);
            } else {
                EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
            }
            if (*Case.Reason) {
                EXPECT_GE(LinesContaining(LogText, Case.Reason), 1) << LogText;
            }
            EXPECT_TRUE(ReadFile(Book) == Earlier) << "the earlier workbook was changed";
            // A workbook added to is backed up as the run starts: the backup is the same.
            if (std::filesystem::exists(Book + ".bak")) {
                EXPECT_TRUE(ReadFile(Book + ".bak") == Earlier);
            }
            if (Case.Signal != SIGKILL)
                ExpectNoUnfinishedFiles(Folder);
            if (Device) {
                // The workbook the fault left goes back to the folder under the device.
                std::filesystem::copy_file(Book, Moved,
                                           std::filesystem::copy_options::overwrite_existing);
                Device.reset();
                std::filesystem::rename(Moved, Book);
            }

            // Its records are whole: the next run, unhindered, leaves one sheet, and cleans up.
            std::filesystem::remove(Log);
            EXPECT_EQ(Wait(Start(Args("one.uld"))), ExitSucceeded) << ReadFile(Log);
            ExpectNoUnfinishedFiles(Folder);
            const std::string Final = Dir.File("final" + std::to_string(Finals.size()) + "." + Ext);
            std::filesystem::copy_file(Book, Final);
            Finals.emplace_back(Final, std::string(Case.Name) + ", " + Ext + "\n" + ReadFile(Log));
        }
    }
    std::vector<std::string> Books;
    for (const auto& [Book, Said] : Finals)
        Books.push_back(Book);
    auto Names = SheetNames(Books);
    for (const auto& [Book, Said] : Finals)
        EXPECT_EQ(Names[Book], std::vector<std::string>{"RS"}) << Said;
}

} // namespace
