// Guards the task kinds: kind texts and their types, section detection, the unload file type, the
// one/many tests, the session-file settings and extension tables, and the kind model's round trip.
#include "core/model/UConvertTypeOptions.h"

#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Checks how a conversion's kind is worked out from a kind text, from the section of a session
// file, or from the file's extension, by comparing results with tables of literal cases. The
// session-file tests go from finding the section, through reading the types stored in it, to the
// fallback on the extension. Loops name the current row with SCOPED_TRACE, so a failure tells
// which input caused it. Tests that need files write them into a TempDir of their own, so they
// share no files and need no order among themselves.
TEST(ConvertTypeOptions, CreateByConvertTypeSplitsAtTheFirstTo) {
    struct Case {
        const char* Kind;
        const char* Source;
        const char* Dest;
    };
    const Case Cases[] = {
        {"TableSetToSelectFileSet", "TableSet", "SelectFileSet"},
        {"TxtSetToTable", "TxtSet", "Table"},
        {"TxtToTable", "Txt", "Table"},
        {"RdfToTable", "Rdf", "Table"},
        {"QueryToSelectFile", "Query", "SelectFile"},
        {"NoKindHere", "", ""},
        {"", "", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Kind);
        auto Options = TConvertTypeOptions::CreateByConvertType(C.Kind);
        // A text without "To", even an empty one, still gives an object and not null: "NoKindHere"
        // stays in ConvertType while both types are empty. The ASSERT stops the test before a null
        // pointer would be dereferenced below.
        ASSERT_TRUE(Options);
        EXPECT_EQ(Options->ConvertType, C.Kind);
        EXPECT_EQ(Options->SourceType, C.Source);
        EXPECT_EQ(Options->DestType, C.Dest);
        // The kind text says nothing about where the source is stored, so this field must stay
        // empty.
        EXPECT_EQ(Options->SourceStoreType, "");
    }
}

TEST(ConvertTypeOptions, OneAndManyItemTests) {
    struct Case {
        const char* Source;
        const char* Dest;
        // At most one of the three is true in a row. What counts is whether each side is a set:
        // TxtSet to Table is many to one, TableSet to TxtSet many to many.
        bool Is1To1, IsNTo1, IsNToN;
    };
    const Case Cases[] = {
        {"Txt", "Table", true, false, false},
        {"Table", "Excel", true, false, false},
        {"TxtSet", "Table", false, true, false},
        {"TableSet", "Csv", false, true, false},
        {"TableSet", "TxtSet", false, false, true},
        // A single source into a set is none of the three.
        {"Table", "TxtSet", false, false, false},
        {"", "", true, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Source) + " -> " + C.Dest);
        TConvertTypeOptions Options;
        // ConvertType stays empty here, so the answers can come only from the two types. Two empty
        // types count as one to one, since neither is a set.
        Options.SourceType = C.Source;
        Options.DestType = C.Dest;
        EXPECT_EQ(Options.Is1To1(), C.Is1To1);
        EXPECT_EQ(Options.IsNTo1(), C.IsNTo1);
        EXPECT_EQ(Options.IsNToN(), C.IsNToN);
    }
}

TEST(ConvertTypeOptions, GetSessionSectionTakesTheFirstKnownSectionInFixedOrder) {
    struct Case {
        const char* Text;
        const char* Section;
    };
    // Section names match in any letter case but come back in one fixed spelling, so "[EXPORT]"
    // gives "Export". The whole name has to match: "[unloading]" is not taken for Unload. A
    // readable file without a known section gives an empty text, not an error.
    const Case Cases[] = {
        {"[Unload]\r\nDestType=Txt\r\n", "Unload"},
        {"[Load]\r\n[Unload]\r\n", "Load"},
        {"[Unload]\r\n[Load]\r\n", "Load"}, // order of the search, not of the file
        {"[EXPORT]\n[Convert]\n", "Export"},
        {"[import]\n", "Import"},
        {"[SourceDB]\nUser=a\n[convert]\n", "Convert"},
        {"[SourceDB]\nUser=a\n", ""},
        {"[unloading]\n", ""},
        {"", ""},
    };
    TempDir Dir;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        // The same file is rewritten for each row, so a result remembered by file name would fail
        // from the second row on.
        WriteFile(Dir.File("s.ldr"), C.Text);
        EXPECT_EQ(TConvertTypeOptions::GetSessionSection(Dir.File("s.ldr")), C.Section);
    }
}

TEST(ConvertTypeOptions, UnreadableSessionFileFails) {
    TempDir Dir;
    // A file that can't be read raises, which keeps it apart from a readable file without a usable
    // section, where the first call gives an empty text and the second gives null.
    EXPECT_THROW(TConvertTypeOptions::GetSessionSection(Dir.File("missing.ldr")), EInOutError);
    EXPECT_THROW(TConvertTypeOptions::CreateBySessionFile(Dir.File("missing.ldr")), EInOutError);
}

TEST(ConvertTypeOptions, CreateBySessionFileNeedsBothTypes) {
    TempDir Dir;
    WriteFile(Dir.File("full.ldr"),
              "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\n"
              "SourceStoreType=Url\r\n");
    auto Full = TConvertTypeOptions::CreateBySessionFile(Dir.File("full.ldr"));
    ASSERT_TRUE(Full);
    EXPECT_EQ(Full->ConvertType, "CsvToTable");
    EXPECT_EQ(Full->SourceType, "Csv");
    EXPECT_EQ(Full->DestType, "Table");
    EXPECT_EQ(Full->SourceStoreType, "Url");

    // There is no ConvertType to fill the gap, so the missing SourceType leaves the task
    // incomplete and the result is null.
    WriteFile(Dir.File("nosource.ldr"), "[Load]\r\nDestType=Table\r\n");
    EXPECT_EQ(TConvertTypeOptions::CreateBySessionFile(Dir.File("nosource.ldr")), nullptr);
    // An unknown kind fills nothing. The source type stays missing although "Csv" stands before
    // "To" in the text, so splitting the kind text alone is not enough here.
    WriteFile(Dir.File("unknown.ldr"), "[Load]\r\nConvertType=CsvToNowhere\r\nDestType=Table\r\n");
    EXPECT_EQ(TConvertTypeOptions::CreateBySessionFile(Dir.File("unknown.ldr")), nullptr);
    // The section's own task kind fills a missing or empty type, before the extension would.
    WriteFile(Dir.File("kindonly.ldr"),
              "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=\r\n");
    auto KindOnly = TConvertTypeOptions::CreateBySessionFile(Dir.File("kindonly.ldr"));
    ASSERT_TRUE(KindOnly);
    EXPECT_EQ(KindOnly->SourceType, "Table");
    EXPECT_EQ(KindOnly->DestType, "SelectFile");
    // Both types are present, but under a section that is not a known one, so they are not used.
    WriteFile(Dir.File("nosection.ldr"), "[Other]\r\nSourceType=Csv\r\nDestType=Table\r\n");
    EXPECT_EQ(TConvertTypeOptions::CreateBySessionFile(Dir.File("nosection.ldr")), nullptr);
}

TEST(ConvertTypeOptions, ReadUnloadDestType) {
    struct Case {
        const char* Text;
        const char* Expected;
    };
    // DestType decides unless it is missing, SelectFile or SelectFileSet; then FileType does. Csv
    // is reported as Txt whichever key it came from. A file with only a Load section gives an
    // empty text. An unknown word such as zzz comes back as written, without an error, and is left
    // to UnloadFileTypeProblem to report.
    const Case Cases[] = {
        {"[Unload]\nDestType=SelectFile\nFileType=csv\n", "Txt"},
        {"[Unload]\nDestType=SelectFile\nFileType=Excel\n", "Excel"},
        {"[Unload]\nFileType=CSV\n", "Txt"},
        {"[Unload]\nDestType=Json\nFileType=Excel\n", "Json"},
        {"[Unload]\nDestType=Csv\n", "Txt"},
        {"[Unload]\nDestType=TxtSet\n", "TxtSet"},
        {"[Load]\nDestType=Json\n", ""},
        // A kind word in any letter case is the kind; a set's file kind is FileType's too.
        {"[Unload]\nDestType=selectfile\nFileType=xML\n", "Xml"},
        {"[Unload]\nDestType=SelectFileSet\nFileType=json\n", "Json"},
        {"[Unload]\nDestType=SelectFile\nFileType=zzz\n", "zzz"},
    };
    TempDir Dir;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        WriteFile(Dir.File("u.uld"), C.Text);
        EXPECT_EQ(TConvertTypeOptions::ReadUnloadDestType(Dir.File("u.uld")), C.Expected);
    }
}

namespace {

// One session file with the start of the message expected for it.
struct TUnloadFileTypeCase {
    // Becomes the last part of the generated test's name, so it has to be unique in the table and
    // hold only letters, digits or underscores, as GoogleTest requires.
    const char* Name;
    const char* Text;
    /// The start of the problem told; empty when FileType names a kind or does not decide.
    const char* Problem;
};

// DestTypeDecides and UnknownWord hold the same FileType=zzz. Only the second is a problem,
// because DestType=Csv already settles the kind of file and FileType is then not judged.
const TUnloadFileTypeCase UnloadFileTypeCases[] = {
    {"KindInAnotherCase", "[Unload]\nDestType=SelectFile\nFileType=tsv\n", ""},
    {"DestTypeDecides", "[Unload]\nDestType=Csv\nFileType=zzz\n", ""},
    {"UnknownWord", "[Unload]\nDestType=SelectFile\nFileType=zzz\n",
     "FileType=zzz is none of the words \"Excel\", \"Json\", \"Xml\", \"Html\", \"Sql\", "
     "\"Txt\", \"Csv\", \"Tsv\" (in any letter case): it names the kind of file "
     "DestType=SelectFile writes"},
    {"ATableOfASet", "[Unload]\nDestType=SelectFileSet\nFileType=Table\n",
     "FileType=Table is none of the words"},
    {"Missing", "[Unload]\nDestType=SelectFile\n",
     "FileType is missing: DestType=SelectFile writes"},
};

// Adds nothing but the parameter type; the test body makes its own folder and file.
class UnloadFileTypeTest : public ::testing::TestWithParam<TUnloadFileTypeCase> {};

} // namespace

// FileType decides the kind of file only where DestType leaves it open; there it names a kind of
// file, or the task is refused naming it: an unknown word made no task, and "Table" a load of a
// table, both told as a DestType the file never held.
TEST_P(UnloadFileTypeTest, AFileTypeThatDecidesNamesAKindOfFileOrIsTheProblem) {
    TempDir Dir;
    WriteFile(Dir.File("u.uld"), GetParam().Text);
    const std::string Problem = TConvertTypeOptions::UnloadFileTypeProblem(Dir.File("u.uld"));
    // The empty case needs its own branch, because starts_with with an empty text is true for any
    // message and would let an unexpected problem pass. Problem is turned into a std::string since
    // it is a plain pointer.
    if (std::string(GetParam().Problem).empty())
        EXPECT_EQ(Problem, "");
    else
        EXPECT_TRUE(Problem.starts_with(GetParam().Problem)) << Problem;
}

// Each row becomes a test of its own, shown by its Name in place of a number, so adding or moving
// rows does not rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, UnloadFileTypeTest, ::testing::ValuesIn(UnloadFileTypeCases),
                         [](const ::testing::TestParamInfo<TUnloadFileTypeCase>& Info) {
                             return std::string(Info.param.Name);
                         });

TEST(ConvertTypeOptions, KindOfASessionFileFallsBackToItsExtension) {
    struct Case {
        // The extension of this name is part of the input: it supplies the kind when the contents
        // don't.
        const char* Name;
        const char* Text;
        const char* Kind;
        const char* Source;
        const char* Dest;
    };
    // The fallback keeps sets apart from single files. For a.ula, FileType=Json gives JsonSet
    // because the kind ends in a set, while for a.uld FileType=csv gives Txt, the same folding as
    // in ReadUnloadDestType. In b.uld the stored SelectFile names no file kind, so FileType=Excel
    // replaces it. The extension matches in any letter case, as a.LDR shows.
    const Case Cases[] = {
        {"a.xlf", "[Other]\nx=1\n", "ExcelToTable", "Excel", "Table"},
        {"a.LDR", "", "TxtToTable", "Txt", "Table"},
        // No SourceType stored: the extension gives the kind, the file its written file type.
        {"a.uld", "[Unload]\nFileType=csv\n", "TableToSelectFile", "Table", "Txt"},
        {"a.ula", "[Unload]\nFileType=Json\n", "TableSetToSelectFileSet", "TableSet", "JsonSet"},
        // A saved task keeps its stored destination type.
        {"b.ula",
         "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=TxtSet\n",
         "TableSetToSelectFileSet", "TableSet", "TxtSet"},
        {"b.uld",
         "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=SelectFile\nFileType="
         "Excel\n",
         "TableToSelectFile", "Table", "Excel"},
        {"a.foo", "[Other]\n", "", "", ""},
    };
    TempDir Dir;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteFile(Dir.File(C.Name), C.Text);
        auto Options = TConvertTypeOptions::CreateForSessionFile(Dir.File(C.Name));
        // Where CreateBySessionFile gives null for a file without a known section, this call gives
        // an object. For a.foo, whose extension is unknown too, its kind and types are empty.
        ASSERT_TRUE(Options);
        EXPECT_EQ(Options->ConvertType, C.Kind);
        EXPECT_EQ(Options->SourceType, C.Source);
        EXPECT_EQ(Options->DestType, C.Dest);
    }
}

TEST(ConvertTypeOptions, CreateCopyFillsMissingTypesFromTheKind) {
    TConvertTypeOptions Original;
    Original.ConvertType = "TxtSetToTable";
    Original.SourceStoreType = "File";
    // Both types of the original are still empty, so the copy takes them from "TxtSetToTable". The
    // store type can't be derived from the kind and is copied as it is.
    auto Copy = TConvertTypeOptions::CreateCopy(Original);
    EXPECT_EQ(Copy->SourceType, "TxtSet");
    EXPECT_EQ(Copy->DestType, "Table");
    EXPECT_EQ(Copy->SourceStoreType, "File");

    // A type that is already set wins over the kind: Csv is kept although the kind says TxtSet.
    // With nothing left to fill, the copy equals the original in every field that SameAs compares.
    Original.SourceType = "Csv";
    Original.DestType = "Table";
    EXPECT_TRUE(TConvertTypeOptions::CreateCopy(Original)->SameAs(Original));
}

TEST(ConvertTypeOptions, SameAsComparesEveryFieldExactly) {
    // Builds a fresh, equal object for each use, so that every row below changes one field and
    // leaves no trace for the next.
    auto Make = [] {
        auto Options = TConvertTypeOptions::CreateByConvertType("TxtToTable");
        Options->SourceStoreType = "File";
        return Options;
    };
    auto Base = Make();
    EXPECT_TRUE(Make()->SameAs(*Base));
    using Field = std::string TConvertTypeOptions::*;
    // Pairs a pointer to a member with its new value. "txttotable" and "table" differ from the
    // base only in letter case, which proves the comparison exact. A field added to the model
    // needs a row here to be covered.
    const std::pair<Field, const char*> Changes[] = {
        {&TConvertTypeOptions::ConvertType, "txttotable"},
        {&TConvertTypeOptions::SourceType, "Csv"},
        {&TConvertTypeOptions::DestType, "table"},
        {&TConvertTypeOptions::SourceStoreType, "Url"},
    };
    for (const auto& [Member, Value] : Changes) {
        SCOPED_TRACE(Value);
        auto Other = Make();
        (*Other).*Member = Value;
        // Asked in both directions, since the answer must not depend on which object is the
        // receiver.
        EXPECT_FALSE(Other->SameAs(*Base));
        EXPECT_FALSE(Base->SameAs(*Other));
    }
}

TEST(ConvertTypeOptions, RoundTripsThroughItsSectionLeavingOtherKeys) {
    TempDir Dir;
    const std::string File = Dir.File("t.uls");
    // FileType is not a field of this model and has to survive the save. SourceType=Old is one of
    // its keys and has to be replaced by TableSet.
    WriteFile(File, "[Unload]\r\nFileType=Excel\r\nSourceType=Old\r\n");
    auto Saved = TConvertTypeOptions::CreateByConvertType("TableSetToSelectFile");
    // Makes the stored type differ from the SelectFile that the kind would give, so loading has to
    // read the key and can't pass by splitting the kind.
    Saved->DestType = "Excel";
    Saved->SaveToFile(File, "Unload");

    TConvertTypeOptions Loaded;
    Loaded.SourceStoreType = "stale"; // every field is overwritten, missing keys give empty
    Loaded.LoadFromFile(File, "Unload");
    EXPECT_TRUE(Loaded.SameAs(*Saved));
    EXPECT_EQ(Loaded.SourceStoreType, "");
    // The search includes the line ending, so the untouched line must also keep its CRLF.
    EXPECT_NE(ReadFile(File).find("FileType=Excel\r\n"), std::string::npos);
}

TEST(ConvertTypeOptions, KindDescription) {
    TConvertTypeOptions Options;
    Options.ConvertType = "TxtToTable";
    Options.SourceType = "Txt";
    Options.DestType = "Table";
    // The four values all differ, so two fields swapped in the description would show.
    Options.SourceStoreType = "Url";
    EXPECT_EQ(Options.GetKindDescription(),
              "ConvertType: TxtToTable, SourceType: Txt, DestType: Table, SourceStoreType: Url");
}

TEST(ConvertTypeOptions, SessionFileSettingsByKind) {
    struct Case {
        const char* Kind;
        TSessionFileSetting Setting;
    };
    // A setting holds the file dialog filter (label and pattern with a bar between them), the
    // extension without its dot, and the section the task is stored in. All single-file load kinds
    // share this one, and the load kinds of sets share Ldm.
    const TSessionFileSetting Ldr{"Load File(*.ldr)|*.ldr", "ldr", "Load"};
    const TSessionFileSetting Ldm{"Load Files(*.ldm)|*.ldm", "ldm", "Load"};
    // The rows stand in the order of KnownSessionFileSettings, which the loop compares by
    // position. A kind added to that table has to be added here at the same place.
    const Case Cases[] = {
        {"TxtToTable", Ldr},
        {"CsvToTable", Ldr},
        {"TsvToTable", Ldr},
        {"ExcelToTable", Ldr},
        {"XmlToTable", Ldr},
        {"JsonToTable", Ldr},
        {"RdfToTable", Ldr},
        {"TxtSetToTable", Ldm},
        {"CsvSetToTable", Ldm},
        {"TsvSetToTable", Ldm},
        {"ExcelSetToTable", Ldm},
        {"XmlSetToTable", Ldm},
        {"JsonSetToTable", Ldm},
        {"TableToSelectFile", {"Export From Table Session(*.uld)|*.uld", "uld", "Unload"}},
        {"QueryToSelectFile", {"Export From Query Session(*.ulq)|*.ulq", "ulq", "Unload"}},
        {"TableSetToSelectFile", {"Export Similar Tables Session(*.uls)|*.uls", "uls", "Unload"}},
        {"TableSetToSelectFileSet", {"Batch Unload Session(*.ula)|*.ula", "ula", "Unload"}},
    };
    // This has to be an ASSERT: the loop indexes the known table up to the number of rows here and
    // would read past its end if that table were shorter.
    ASSERT_EQ(KnownSessionFileSettings().size(), std::size(Cases));
    for (size_t CaseIdx = 0; CaseIdx < std::size(Cases); ++CaseIdx) {
        const auto& C = Cases[CaseIdx];
        SCOPED_TRACE(C.Kind);
        EXPECT_EQ(KnownSessionFileSettings()[CaseIdx].ConvertType, C.Kind);
        EXPECT_EQ(GetKindSessionFileSetting(C.Kind), C.Setting);
    }
    // The lookup is exact. Rdf has a kind for a single file but none for a set, and another letter
    // case is not matched; both give an empty setting instead of an error.
    EXPECT_EQ(GetKindSessionFileSetting("RdfSetToTable"), TSessionFileSetting{});
    EXPECT_EQ(GetKindSessionFileSetting("txttotable"), TSessionFileSetting{});
}

TEST(ConvertTypeOptions, ExtensionTable) {
    struct Case {
        const char* Ext;
        const char* Kind;
    };
    // Unlike the kind lookup, this one ignores letter case and wants the leading dot, so "ldr" as
    // stored in a setting finds nothing. The relation is not the reverse of the settings either:
    // CsvToTable is saved as ldr, but .ldr alone leads back to TxtToTable, and .xlf appears in no
    // setting.
    const Case Cases[] = {
        {".ldr", "TxtToTable"},
        {".LDR", "TxtToTable"},
        {".ldm", "TxtSetToTable"},
        {".xlf", "ExcelToTable"},
        {".uld", "TableToSelectFile"},
        {".ulq", "QueryToSelectFile"},
        {".uls", "TableSetToSelectFile"},
        {".Ula", "TableSetToSelectFileSet"},
        {"ldr", ""},
        {".xls", ""},
        {"", ""},
    };
    // The count and the first entry pin the table itself, which the lookups below would not notice
    // growing or being reordered.
    EXPECT_EQ(KnownSessionFileExts().size(), 7u);
    EXPECT_EQ(KnownSessionFileExts().front().Ext, ".ldr");
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Ext);
        EXPECT_EQ(GetConvertTypeByExt(C.Ext), C.Kind);
    }
}
