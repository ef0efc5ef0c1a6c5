// Guards the batch binding of numbers: the shortcut that binds a plain number straight from the row
// gives the very text the full conversion binds, and leaves every other value (blanks, N/A, "-",
// separators, parentheses, quotes, special values, refused layouts) to it.
#include "database/UDatabaseRegistration.h"
#include "database/readwrite/UOneByOneExecutor.h"

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"
#include "tables/UDBImportSettings.h"
#include "tables/USqlCreator.h"
#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// What the full conversion binds: the text, "<null>", or "<refused> " and the message.
std::string FullBinding(TSqlCreator& Creator, const std::string& Value, bool FloatingPoint,
                        char DecimalSeparator) {
    try {
        std::string Bound;
        if (!ConvertBoundNumber(Creator, 0, Value, FloatingPoint, DecimalSeparator, Bound))
            return "<null>";
        return Bound;
    } catch (const EKestrova& Error) {
        return std::string("<refused> ") + Error.what();
    }
}

// A one-column table whose number kind is fixed by First.
struct TNumberColumn {
    TTableStruct Table;
    TSqlCreator Creator;

    TNumberColumn(TFieldType Type, const std::string& DBType) {
        Table.SetDBType("Oracle");
        Table.FSchema = "BENCH";
        Table.FTableName = "NUMBERS";
        Table.FFieldNames.Add("AMOUNT");
        Table.FSelectedFieldNames.Add("AMOUNT");
        Table.FFieldTypes.Add("AMOUNT", Type);
        Table.FFieldDBTypes.SetValue("AMOUNT", DBType);
        Creator.SetTableStruct(&Table);
        Creator.Prepare();
    }
};

} // namespace

TEST(NumberBindingTest, ThePlainNumberShortcutBindsWhatTheFullConversionBinds) {
    RegisterDatabaseLayer();
    const std::string Values[] = {
        // plain, signed, leading zeros, fractions, exponents
        "0", "7", "42", "-42", "+42", "007", "-007", "00.50", "123456789012345678901234567890",
        "12.5", "-12.50", ".5", "5.", "-.5", "1e5", "1E-5", "-2.5e+10", "1e", "e5", "1.2.3",
        // blanks and control characters around, inside
        " 42", "42 ", "\t42\r",
        "\x01"
        "42\x1f",
        "4 2", "4\t2", "", " ", "\t", "\x01",
        // the words and marks that bind null
        "-", "--", " - ", "N/A", "n/a", "NA", "na",
        // separators
        "1,234", "1,234.5", "12,5", "1.234,5", "1,23", "0,5", "1.234", "-1,234,567.89", "1,2,3",
        // parentheses
        "(5)", "(5.25)", " (5) ", "(-5)", "(5", "5)", "()", "NumberLong(42)", "NumberInt(7)",
        // quotes, currency, words, special values
        "'42'", "\"42\"", "$42", "US$1,234.50", "abc", "12abc", "0x1F", "1F", "true", "nan", "NaN",
        "inf", "-Infinity", "+inf",
        // too many digits for NUMBER(12,2) and NUMBER(10): the server judges them alike
        "12345678901.234", "99999999999999999999"};

    struct TConfig {
        const char* Name;
        char SystemSeparator;
        char ConfiguredSeparator;
        TFieldType Type;
        const char* DBType;
        const char* First; // fixes the column's kind
    };
    const TConfig Configs[] = {
        {"point integer", '.', '.', TFieldType::ftInteger, "NUMBER(10)", "1"},
        {"point amount", '.', '.', TFieldType::ftFloat, "NUMBER(12,2)", "1.5"},
        {"point double", '.', '.', TFieldType::ftFloat, "BINARY_DOUBLE", "1.5"},
        {"comma configured", '.', ',', TFieldType::ftFloat, "NUMBER(12,2)", "1,5"},
        {"comma locale", ',', ',', TFieldType::ftFloat, "NUMBER(12,2)", "1,5"},
        {"comma locale, point configured", ',', '.', TFieldType::ftFloat, "NUMBER(12,2)", "1.5"},
        {"comma layout found", '.', '.', TFieldType::ftFloat, "NUMBER(12,2)", "1,5"},
        {"dollar layout found", '.', '.', TFieldType::ftFloat, "NUMBER(12,2)", "$1.50"},
        {"kind not fixed yet", '.', '.', TFieldType::ftInteger, "NUMBER(10)", nullptr},
    };
    for (const TConfig& Config : Configs) {
        SCOPED_TRACE(Config.Name);
        FormatSettings Settings = FormatSettings::Defaults();
        Settings.DecimalSeparator = Config.SystemSeparator;
        ScopedFormatSettings Pinned(Settings);
        const char SavedSeparator = TDBImportSettings::DecimalSeparator;
        TDBImportSettings::DecimalSeparator = Config.ConfiguredSeparator;
        TNumberColumn Column(Config.Type, Config.DBType);
        TDBImportSettings::DecimalSeparator = SavedSeparator;
        const bool FloatingPoint = std::string_view(Config.DBType) == "BINARY_DOUBLE";
        const char BindSeparator = Config.SystemSeparator;
        if (Config.First)
            (void)FullBinding(Column.Creator, Config.First, FloatingPoint, BindSeparator);

        int Shortcuts = 0;
        bool FirstTaken = false;
        for (const std::string& Value : Values) {
            SCOPED_TRACE("value '" + Value + "'");
            std::string_view Plain;
            const bool Taken = PlainBoundNumber(Column.Creator, 0, Value, BindSeparator, Plain);
            // The full conversion after the shortcut's look: the look changes nothing.
            const std::string Full =
                FullBinding(Column.Creator, Value, FloatingPoint, BindSeparator);
            if (&Value == &Values[0])
                FirstTaken = Taken;
            if (!Taken)
                continue;
            ++Shortcuts;
            EXPECT_EQ(std::string(Plain), Full);
            // The shortcut's text is the value's own, not a copy that could outlive it.
            EXPECT_GE(Plain.data(), Value.data());
            EXPECT_LE(Plain.data() + Plain.size(), Value.data() + Value.size());
        }
        // A column whose kind is not fixed yet has its first number read by the full conversion
        // (which fixes and logs the kind); only the point layout's kind takes the shortcut.
        EXPECT_FALSE(!Config.First && FirstTaken);
        const std::string_view First = Config.First ? Config.First : "0";
        if (First == "1" || First == "1.5" || First == "0")
            EXPECT_GE(Shortcuts, 10);
        else
            EXPECT_EQ(Shortcuts, 0);
    }
}

TEST(NumberBindingTest, FullConversionOfTheCommonValues) {
    RegisterDatabaseLayer();
    TNumberColumn Column(TFieldType::ftFloat, "NUMBER(12,2)");
    struct TCase {
        const char* Value;
        const char* Bound;
    };
    const TCase Cases[] = {
        {"1.5", "1.5"},     {" 42\t", "42"},
        {"-", "<null>"},    {"N/A", "<null>"},
        {"(5)", "-5"},      {"1,234.5", "1234.5"},
        {"00.50", "00.50"}, {"abc", "<refused> 'abc' is not a valid number"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(FullBinding(Column.Creator, Case.Value, false, '.'), Case.Bound);
    }
}
