// Guards the table-description routines: kind names, type classes, value texts, param names.
#include "tables/UTableInfo.h"

#include "platform/text/DateTime.h"

#include <gtest/gtest.h>

// Setting an empty value must add the entry "ID=" rather than drop the name, so that a column with
// an empty default stays distinct from one with no default.
TEST(TTableInfo, ListsStartEmptyAndKeepEmptyValues) {
    TTableInfo Info;
    EXPECT_TRUE(Info.FieldNames.IsEmpty());
    EXPECT_TRUE(Info.IndexTypes.IsEmpty());
    Info.DefaultValues.SetValue("ID", "");
    EXPECT_EQ("ID=", Info.DefaultValues[0]);
}

TEST(DBKindNames, KindToTypeAndBack) {
    // Kinds are matched with their letter case: "MsSql" becomes "SQL Server", while "mssql" is
    // unknown and comes back unchanged.
    const std::pair<const char*, const char*> KindToType[] = {
        {"MsSql", "SQL Server"}, {"Mysql", "MySQL"}, {"Postgres", "PostgreSQL"},
        {"Sqlite", "SQLite"},    {"Dbf", "DBF"},     {"Oracle", "Oracle"},
        {"mssql", "mssql"},
    };
    for (const auto& [Kind, Type] : KindToType)
        EXPECT_EQ(Type, DBKindToDBType(Kind)) << Kind;

    // The way back is looser: "SQL Server 2019" still gives "MsSql", and a name without a match,
    // such as "Azure SQL", passes through. The round trip is not exact, since "Dbf" becomes "DBF"
    // and stays "DBF".
    const std::pair<const char*, const char*> TypeToKind[] = {
        {"SQL Server", "MsSql"},
        {"SQL Server 2019", "MsSql"},
        {"MySQL", "Mysql"},
        {"PostgreSQL", "Postgres"},
        {"SQLite", "Sqlite"},
        {"DBF", "DBF"},
        {"Oracle", "Oracle"},
        {"Azure SQL", "Azure SQL"},
        {"Postgres over MySQL", "Postgres"}, // "postgres" is tried first
    };
    for (const auto& [Type, Kind] : TypeToKind)
        EXPECT_EQ(Kind, DBTypeToDBKind(Type)) << Type;
}

TEST(FieldTypeClasses, MembersOfEachClass) {
    using enum TFieldType;
    for (const TFieldType Type : {ftVarBytes, ftBlob, ftGraphic, ftOraBlob}) {
        EXPECT_TRUE(IsBinaryLobFieldType(Type));
        EXPECT_TRUE(IsLobFieldType(Type));
        EXPECT_FALSE(IsTextLobFieldType(Type));
    }
    for (const TFieldType Type : {ftMemo, ftFmtMemo, ftOraClob, ftWideMemo}) {
        EXPECT_TRUE(IsTextLobFieldType(Type));
        EXPECT_TRUE(IsLobFieldType(Type));
    }
    // ftBytes stays outside the LOB classes although ftVarBytes is inside, so the two must not be
    // treated alike.
    EXPECT_FALSE(IsLobFieldType(ftBytes));
    EXPECT_FALSE(IsLobFieldType(ftString));

    for (const TFieldType Type : {ftDate, ftTime, ftDateTime}) {
        EXPECT_TRUE(IsDateTimeFieldType(Type));
        EXPECT_TRUE(IsDateTimeOrTimeStampFieldType(Type));
    }
    EXPECT_FALSE(IsDateTimeFieldType(ftTimeStamp));
    EXPECT_TRUE(IsDateTimeOrTimeStampFieldType(ftTimeStamp));
    // ftOraTimeStamp fails even the wider test that admits ftTimeStamp; code that handles Oracle
    // time stamps can't rely on that test to find them.
    EXPECT_FALSE(IsDateTimeOrTimeStampFieldType(ftOraTimeStamp));

    for (const TFieldType Type :
         {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint})
        EXPECT_TRUE(IsNumericFieldType(Type)) << FieldTypeName(Type);
    // Some types that hold numbers are left out on purpose of this check: ftBCD is numeric, but
    // ftFMTBcd, ftShortint and ftExtended are not.
    for (const TFieldType Type : {ftBoolean, ftFMTBcd, ftString, ftShortint, ftExtended})
        EXPECT_FALSE(IsNumericFieldType(Type)) << FieldTypeName(Type);

    for (const TFieldType Type : {ftString, ftFixedChar, ftWideString})
        EXPECT_TRUE(IsStringFieldType(Type));
    EXPECT_FALSE(IsStringFieldType(ftMemo));
    EXPECT_FALSE(IsStringFieldType(ftFixedWideChar));
}

TEST(ValueTexts, VarcharNullAndRealValueRules) {
    // A length in parentheses is required, and the N-prefixed spelling is refused even with one.
    EXPECT_TRUE(IsVarcharWithLength("varchar2(10)"));
    EXPECT_FALSE(IsVarcharWithLength("NVARCHAR2(10)"));
    EXPECT_FALSE(IsVarcharWithLength("varchar"));

    // Only the exact lower-case spellings count as null here. An empty text is "not null" for this
    // test, yet has no real value for HasRealValue below.
    EXPECT_FALSE(IsNotNullText("null"));
    EXPECT_FALSE(IsNotNullText("(null)"));
    EXPECT_TRUE(IsNotNullText("NULL"));
    EXPECT_TRUE(IsNotNullText(""));
    for (const char* Real : {"nul", "nulls", "(null", "(null) ", "(NULL)", "none"})
        EXPECT_TRUE(IsNotNullText(Real)) << Real;

    for (const char* Empty : {"", "-", "--", "n/a", "N/A", "na", "NA", "Na"}) {
        EXPECT_FALSE(HasRealValue(Empty)) << Empty;
        EXPECT_FALSE(HasRealValueText(Empty)) << Empty;
    }
    // The placeholders are compared as whole texts without trimming, so "N/A " and "-- " are real
    // values because of their trailing blank.
    for (const char* Real :
         {" ", "0", "---", "nan", "N/A ", "+", "-1", "1-", "N", "N/", "NAN", "n/b", "-- "})
        EXPECT_TRUE(HasRealValue(Real)) << Real;
}

TEST(FieldValueToText, DateKindsAreFormattedAndTimeStampsKeepTheirText) {
    // The text arguments for the date kinds deliberately differ from Value, so each result shows
    // which of the two was used.
    const TDateTime Value = EncodeDateTime(2024, 2, 29, 13, 5, 9, 250);
    EXPECT_EQ("2024-02-29", FieldValueToText(TFieldType::ftDate, Value, "29.02.2024"));
    EXPECT_EQ("13:05:09", FieldValueToText(TFieldType::ftTime, Value, "1:05 PM"));
    EXPECT_EQ("2024-02-29 13:05:09", FieldValueToText(TFieldType::ftDateTime, Value, "x"));
    EXPECT_EQ("2024-02-29 13:05:09.250",
              FieldValueToText(TFieldType::ftTimeStamp, Value, "2024-02-29 13:05:09.250"));
    EXPECT_EQ("42", FieldValueToText(TFieldType::ftInteger, 0, "42"));
}

TEST(ColumnNameToParamName, EdgeTable) {
    // Forty has 40 characters; "p_" plus the first 26 plus "_0" makes exactly the 30 allowed.
    const std::string Forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    // A slash ends the name: "Order Date/Time" keeps "Order Date", and "/x" keeps nothing, giving
    // the same "p__0" as an empty name. Line breaks are dropped, whereas a tab becomes an
    // underscore.
    const std::pair<std::string, std::string> Cases[] = {
        {"Order Date/Time", "p_Order_Date_0"},
        {"a'b", "p_a_b_0"},
        {Forty, "p_" + Forty.substr(0, 26) + "_0"},
        {"/x", "p__0"},
        {"ID", "p_ID_0"},
        {"a.b-c:d\"e\\f?g|h`i~j!k", "p_a_b_c_d_e_f_g_h_i_j_k_0"},
        {"@#$%^&*()[]<>", "p_" + std::string(13, '_') + "_0"},
        {"line\r\nbreak", "p_linebreak_0"},
        // Every character that would end a bind name early.
        {"A=B", "p_A_B_0"},
        {"a,b;c=d+e{f}g", "p_a_b_c_d_e_f_g_0"},
        {"tab\there", "p_tab_here_0"},
        {"Grüße", "p_Grüße_0"},
        {"", "p__0"},
    };
    for (const auto& [Name, Expected] : Cases) {
        const std::string Result = ColumnNameToParamName(Name);
        EXPECT_EQ(Expected, Result) << Name;
        EXPECT_LE(Result.size(), 30u) << Name;
    }
}

TEST(ColumnNameToParamName, CutNeverSplitsAUtf8Character) {
    // 25 ASCII letters put "é" (2 bytes) across the 28-byte limit after "p_".
    const std::string Name = std::string(25, 'a') + "\xC3\xA9" + "zz";
    // "p_" and 25 letters fill 27 bytes, so the two bytes of "é" would end at 29. The whole
    // character is dropped, since a cut at 28 would leave a lone lead byte.
    EXPECT_EQ("p_" + std::string(25, 'a') + "_0", ColumnNameToParamName(Name));
}

TEST(GetLogonDescription, JoinsTheSetPartsWithoutATrailingColon) {
    // Each separator depends on the parts beside it: no "@" without a user, and a port of 0 or -1
    // is left out.
    EXPECT_EQ("scott@db1:1521:ORCL", GetLogonDescription("scott", "db1", 1521, "ORCL"));
    EXPECT_EQ("scott@db1:1521", GetLogonDescription("scott", "db1", 1521, ""));
    EXPECT_EQ("db1", GetLogonDescription("", "db1", 0, ""));
    EXPECT_EQ("ORCL", GetLogonDescription("", "", -1, "ORCL"));
    EXPECT_EQ("", GetLogonDescription("", "", 0, ""));
}

TEST(NumericDisplayFormat, FormatsOfTheNumericKinds) {
    EXPECT_EQ("#0", NumericDisplayFormat(TFieldType::ftInteger, 0));
    EXPECT_EQ("#0", NumericDisplayFormat(TFieldType::ftAutoInc, 0));
    // The size sets the number of decimals for ftBCD but not for ftFloat, whose format has more
    // than the 8 places passed in.
    EXPECT_EQ("#0.##############", NumericDisplayFormat(TFieldType::ftFloat, 8));
    EXPECT_EQ("#0.####", NumericDisplayFormat(TFieldType::ftBCD, 4));
    // ftLargeint and ftCurrency are numeric for IsNumericFieldType but get no format, so callers
    // must handle an empty result.
    EXPECT_FALSE(NumericDisplayFormat(TFieldType::ftLargeint, 0).has_value());
    EXPECT_FALSE(NumericDisplayFormat(TFieldType::ftCurrency, 2).has_value());
}
