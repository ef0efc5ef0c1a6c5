// Guards the text destinations' writing of a huge value, which they take as the engine's view and
// write a block at a time: the file holds what the small value's file holds with the value's
// written form repeated, in every encoding, wherever the blocks fall (characters of two to four
// bytes, quotes, markup and line breaks across their edges).
#include "database/UDatabaseRegistration.h"
#include "files/json/UJsonWriter.h"
#include "files/text/UTxtWriter.h"
#include "files/writers/UHtmlWriter.h"
#include "files/writers/USqlWriter.h"
#include "files/xml/UXmlWriter.h"
#include "tests/common/TestSupport.h"

#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

/// Writes one row (1, Value) into File with the writer Make gives, the value handed on as a view;
/// gives the file's bytes.
std::string WriteOneRow(const std::function<std::unique_ptr<TFlatFileWriter>()>& Make,
                        const std::string& File, const std::string& Encoding, TFieldType Type,
                        const std::string& Value) {
    TTableStruct Struct;
    Struct.FTableName = "T";
    Struct.FFieldTypes.Add("ID", TFieldType::ftInteger);
    Struct.FFieldTypes.Add("V", Type);
    if (Type == TFieldType::ftWideMemo)
        Struct.FFieldDBTypes.SetValue("V", "NCLOB");
    Struct.SetSelectedFieldNames(std::vector<std::string>{"ID", "V"});
    std::unique_ptr<TFlatFileWriter> Writer = Make();
    Writer->SetFileName(File);
    Writer->SetEncoding(Encoding);
    Writer->SetColumnNames(std::vector<std::string>{"ID", "V"});
    Writer->InitBySourceTableStruct(&Struct);
    Writer->Open();
    Writer->ClearValues();
    Writer->SetValueView(0, "1");
    Writer->SetValueView(1, Value);
    Writer->Write();
    Writer->Close();
    return ReadFile(File);
}

/// A script writer of the database kind, inserting into S.T.
std::unique_ptr<TFlatFileWriter> NewScriptWriter(const std::string& Kind) {
    RegisterDatabaseLayer();
    auto Dest = std::make_shared<TTableStruct>();
    Dest->SetDBType(Kind);
    Dest->FSchema = "S";
    Dest->FTableName = "T";
    Dest->FWriteMode = "Insert";
    Dest->SetSelectedFieldNames(std::vector<std::string>{"ID", "V"});
    /// The writer keeps the structure for as long as it lives.
    struct TOwningWriter : TSqlWriter {
        std::shared_ptr<TTableStruct> Structure;
    };
    auto Writer = std::make_unique<TOwningWriter>();
    Writer->Structure = Dest;
    Writer->SetTableInfo(Dest.get());
    return Writer;
}

TEST(HugeValueWriters, AHugeValueIsWrittenAsItsPiecesAreWrittenSmall) {
    TempDir Dir;
    struct TKind {
        const char* Name;
        std::function<std::unique_ptr<TFlatFileWriter>()> Make;
        TFieldType Type;
    };
    const std::vector<TKind> Kinds = {
        {"csv, quotes doubled",
         [] {
             auto Writer = std::make_unique<TTxtWriter>();
             Writer->SetDelimiter(",").SetQuotedBy("\"").SetReplaceCRLF(false);
             return Writer;
         },
         TFieldType::ftMemo},
        {"csv, line breaks replaced",
         [] {
             auto Writer = std::make_unique<TTxtWriter>();
             Writer->SetDelimiter(",").SetQuotedBy("'").SetReplaceCRLF(true);
             return Writer;
         },
         TFieldType::ftMemo},
        {"csv, no quotes",
         [] {
             auto Writer = std::make_unique<TTxtWriter>();
             Writer->SetDelimiter("\t").SetQuotedBy("").SetReplaceCRLF(false);
             return Writer;
         },
         TFieldType::ftMemo},
        {"json", [] { return std::make_unique<TJsonWriter>(); }, TFieldType::ftMemo},
        {"xml, escaped", [] { return std::make_unique<TXmlWriter>(); }, TFieldType::ftString},
        {"xml, section", [] { return std::make_unique<TXmlWriter>(); }, TFieldType::ftMemo},
        {"html", [] { return std::make_unique<THtmlWriter>(); }, TFieldType::ftMemo},
        {"sql, quotes doubled", [] { return NewScriptWriter("PostgreSQL"); }, TFieldType::ftMemo},
        {"sql, backslash escapes", [] { return NewScriptWriter("MySQL"); }, TFieldType::ftMemo},
        {"sql, quotes doubled, national", [] { return NewScriptWriter("SQL Server"); },
         TFieldType::ftWideMemo},
    };
    // "#@" starts the piece and stands nowhere else in a file; the piece's length is no divisor
    // of a block's, so that the blocks cut it everywhere.
    const std::string WithBreaks = "#@ab\"c'd<e>&f\r\ng\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80h\ri\n";
    const std::string WithoutReturns = "#@ab\"c'd<e>&f\ng\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80hi\n";
    for (const TKind& Kind : Kinds)
        for (const std::string Encoding : {"utf8", "ucs2le", "CP1252 (Western European)"})
            for (const std::string& Piece : {WithBreaks, WithoutReturns}) {
                SCOPED_TRACE(std::string(Kind.Name) + ", " + Encoding);
                const std::string File = Dir.File("out");
                const std::string Once = WriteOneRow(Kind.Make, File, Encoding, Kind.Type, Piece);
                const std::string Twice =
                    WriteOneRow(Kind.Make, File, Encoding, Kind.Type, Piece + Piece);
                // The piece's written form: where "#@" stands, as long as the second one adds.
                const std::string Mark = Encoding == "ucs2le" ? std::string("#\0@\0", 4) : "#@";
                const size_t At = Once.find(Mark);
                ASSERT_NE(At, std::string::npos);
                ASSERT_EQ(Once.find(Mark, At + 1), std::string::npos);
                const size_t Length = Twice.size() - Once.size();
                const std::string Form = Twice.substr(At, Length);
                // Some 2.5 MiB: past the size from which a value is viewed and written in blocks.
                const size_t Repeats = (size_t{5} << 19) / Piece.size() + 1;
                std::string Huge;
                std::string Expected = Once.substr(0, At);
                for (size_t Index = 0; Index < Repeats; ++Index) {
                    Huge += Piece;
                    Expected += Form;
                }
                Expected += Once.substr(At + Length);
                const std::string Written = WriteOneRow(Kind.Make, File, Encoding, Kind.Type, Huge);
                ASSERT_EQ(Written.size(), Expected.size());
                EXPECT_TRUE(Written == Expected);
            }
}

} // namespace
