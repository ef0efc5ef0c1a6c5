// Which errors open the error report: faults of the program only. A failure of what the user asked
// for (a stop, a refused file or setting, the server's answer) is told in a plain box.
#include "platform/base/ProgramFault.h"

#include "core/app/UApp.h"
#include "core/records/UItemSettingError.h"
#include "platform/base/ByteStream.h"
#include "platform/base/StopRequest.h"
#include "platform/db/DbError.h"
#include "platform/regex/Regex.h"
#include "platform/zip/ZipError.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/SpreadsheetTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>

namespace {

// The callable keeps its own copy of Text, because the argument is often a temporary made from a
// literal and is gone when the row runs. E has to be constructible from one string; rows whose
// types need other arguments write out their own lambda.
template <class E> std::function<void()> Throws(const std::string& Text) {
    return [Text] { throw E(Text); };
}

} // namespace

// Each row throws a real exception and catches it as std::exception, so IsProgramFault gets a base
// reference and has to judge the object behind it.
TEST(ProgramFault, OnlyFaultsOfTheProgramAreFaults) {
    struct TCase {
        const char* What;
        std::function<void()> Throw;
        // The answer expected from IsProgramFault: true where the error report should open, false
        // where a plain box is enough.
        bool Fault;
    };
    // The standard types overlap on purpose of the check: filesystem_error and ios_base::failure
    // both derive from std::runtime_error and must give false, while a plain runtime_error must
    // give true. A test for the base class alone would therefore fail some rows.
    const TCase Cases[] = {
        // The user's side: what the system itself refuses, each naming what.
        {"an error of the system", Throws<EKestrova>("The sheet \"S\" of a.xlsx has the columns"),
         false},
        {"a file that cannot be read", Throws<EInOutError>("Cannot open file \"a.csv\"."), false},
        {"a stream", Throws<EStreamError>("read past the end"), false},
        {"an item that cannot go on", Throws<EItemAborted>("the disk is full"), false},
        {"a lost connection", Throws<EConnectionLost>("ORA-03113: end-of-file"), false},
        {"a stop", Throws<EStopRequested>("Stopped by the user"), false},
        {"a refused setting", Throws<EItemSettingError>("Unknown encoding \"x\""), false},
        {"the server's error",
         [] { throw db::EDatabaseError("ORA-00942: table or view does not exist", "ORA-00942"); },
         false},
        {"a logon refused",
         [] {
             throw db::EDatabaseError("ORA-00020: maximum number of processes exceeded",
                                      "ORA-00020");
         },
         false},
        {"a pattern", [] { throw ERegexError("missing )", "(a", 2); }, false},
        {"a zip container", Throws<EZipError>("not a zip file"), false},
        {"a damaged workbook", Throws<ESpreadsheetDamageError>("bad record"), false},
        {"a workbook that cannot be made", Throws<EFCreateError>("Cannot create a.xlsx"), false},
        {"the silent abort", [] { throw EAbort(); }, false},
        {"a file error of the library",
         [] {
             // This type needs an error code as well as a text, so Throws cannot build it.
             throw std::filesystem::filesystem_error(
                 "cannot copy", "/x/a.csv",
                 std::make_error_code(std::errc::no_such_file_or_directory));
         },
         false},
        {"a stream failure of the library", Throws<std::ios_base::failure>("basic_ios::clear"),
         false},
        // Faults of the program: no input of the user's can put them right.
        {"a broken invariant", Throws<EProgramFault>("TTableCreator.Execute: no SQL executor"),
         true},
        {"an index out of range", Throws<std::out_of_range>("vector::_M_range_check"), true},
        {"a logic error", Throws<std::logic_error>("basic_string: construction from null"), true},
        {"a length error", Throws<std::length_error>("a cell text of more than 4 GB"), true},
        {"a bad cast", [] { throw std::bad_cast(); }, true},
        {"out of memory", [] { throw std::bad_alloc(); }, true},
        {"a plain runtime error", Throws<std::runtime_error>("unexpected"), true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        try {
            // Building the table throws nothing; the exception starts here, inside the try block.
            Case.Throw();
            // ADD_FAILURE records the failure and goes on, so one silent row does not hide the
            // results of the rows after it.
            ADD_FAILURE() << "nothing was thrown";
        } catch (const std::exception& Error) {
            EXPECT_EQ(IsProgramFault(Error), Case.Fault) << Error.what();
        }
    }
}
