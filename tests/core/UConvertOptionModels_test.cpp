// Guards the session's own small models (miscellaneous, row selection, large objects): their keys,
// defaults, the Boolean reading rule, field-by-field SameAs and the round trip through a file.
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertRowsSelectOptions.h"
#include "core/model/ULobConvertOptions.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Both fields start with values that no default gives, so the checks hold only if LoadFromFile
// overwrites a field whose key is absent from an existing section, with 50 for the count and an
// empty text for the name.
TEST(ConvertMiscOptions, MissingKeysGiveDefaults) {
    TempDir Dir;
    WriteFile(Dir.File("s.ldr"), "[Load]\r\nOther=1\r\n");
    TConvertMiscOptions Misc;
    Misc.ErrorsToAllow = 7;
    Misc.LogFile = "x.log";
    Misc.LoadFromFile(Dir.File("s.ldr"), "Load");
    EXPECT_EQ(Misc.ErrorsToAllow, 50);
    EXPECT_EQ(Misc.LogFile, "");
}

TEST(ConvertMiscOptions, RoundTripAndSameAs) {
    TempDir Dir;
    TConvertMiscOptions Saved;
    // Zero is a real value here and differs from the default of 50, so a save or load that treated
    // it as unset would bring back 50 and fail SameAs.
    Saved.ErrorsToAllow = 0;
    Saved.LogFile = "/tmp/run log.txt";
    Saved.SaveToFile(Dir.File("s.ldr"), "Load");
    // The whole file is compared, which fixes the key order, the CRLF line ends and the blank in
    // the path being written without quotes.
    EXPECT_EQ(ReadFile(Dir.File("s.ldr")),
              "[Load]\r\nErrorsToAllow=0\r\nLogFile=/tmp/run log.txt\r\n");

    TConvertMiscOptions Loaded;
    Loaded.LoadFromFile(Dir.File("s.ldr"), "Load");
    EXPECT_TRUE(Loaded.SameAs(Saved));

    Loaded.LogFile = "/tmp/Run log.txt";
    EXPECT_FALSE(Loaded.SameAs(Saved));
    // Putting the name back leaves ErrorsToAllow as the one difference; otherwise the last check
    // would pass on the name alone.
    Loaded.LogFile = Saved.LogFile;
    Loaded.ErrorsToAllow = 1;
    EXPECT_FALSE(Loaded.SameAs(Saved));
}

TEST(ConvertRowsSelectOptions, MissingKeysGiveDefaults) {
    TempDir Dir;
    // One key is present and two are missing, so the defaults must be applied key by key and not
    // just when the whole section is absent.
    WriteFile(Dir.File("s.ldr"), "[Load]\r\nLoadRowsType=Part\r\n");
    TConvertRowsSelectOptions Rows;
    Rows.LoadRows = 5;
    Rows.SkipRows = 6;
    Rows.LoadFromFile(Dir.File("s.ldr"), "Load");
    EXPECT_EQ(Rows.LoadRowsType, "Part");
    EXPECT_EQ(Rows.LoadRows, 0);
    EXPECT_EQ(Rows.SkipRows, 0);
}

TEST(ConvertRowsSelectOptions, RoundTripKeepsLargeCountsAndComparesEachField) {
    TempDir Dir;
    TConvertRowsSelectOptions Saved;
    Saved.LoadRowsType = "Part";
    Saved.LoadRows = 5000000000LL; // beyond 32 bits
    Saved.SkipRows = 3;
    Saved.SaveToFile(Dir.File("s.ldr"), "Load");

    TConvertRowsSelectOptions Loaded;
    Loaded.LoadFromFile(Dir.File("s.ldr"), "Load");
    EXPECT_TRUE(Loaded.SameAs(Saved));
    // Cut to 32 bits the count would come back as 705032704. The literal is checked as well
    // because SameAs alone compares two objects of the same class.
    EXPECT_EQ(Loaded.LoadRows, 5000000000LL);

    Loaded.LoadRowsType = "part"; // texts compare with regard to case
    EXPECT_FALSE(Loaded.SameAs(Saved));
    Loaded.LoadRowsType = "Part";
    Loaded.SkipRows = 4;
    EXPECT_FALSE(Loaded.SameAs(Saved));
}

// IsPartRows ignores case but wants the whole word: "PART" counts, "Partial" does not. Validate
// refuses negative counts and also unknown types, as "First" with counts of 1 shows, while an
// empty type with zero counts passes.
TEST(ConvertRowsSelectOptions, PartTypeAndValidation) {
    struct Case {
        const char* Type;
        int64_t LoadRows, SkipRows;
        bool IsPart;
        bool Valid;
    };
    const Case Cases[] = {
        {"Part", 10, 2, true, true},
        {"PART", 0, 0, true, true},
        {"part", -1, 0, true, false},
        {"Part", 1, -2, true, false},
        // A count below 0 means nothing, whatever the type.
        {"All", -1, -1, false, false},
        {"", 0, 0, false, true},
        {"All", 0, -1, false, false},
        {"Partial", 1, 1, false, false},
        {"First", 1, 1, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        TConvertRowsSelectOptions Rows;
        Rows.LoadRowsType = C.Type;
        Rows.LoadRows = C.LoadRows;
        Rows.SkipRows = C.SkipRows;
        EXPECT_EQ(Rows.IsPartRows(), C.IsPart);
        // Validate answers with a text and an empty one means valid, so the text itself is printed
        // when a case goes wrong.
        EXPECT_EQ(Rows.Validate().empty(), C.Valid) << Rows.Validate();
    }
    TConvertRowsSelectOptions Negative;
    Negative.LoadRowsType = "Part";
    Negative.LoadRows = -3;
    EXPECT_EQ(Negative.Validate(),
              "LoadRows=-3 is out of range, allowed: 0 to 9223372036854775807");
}

TEST(LobConvertOptions, BooleansReadTheirWordsAndNumbers) {
    struct Case {
        const char* Value;
        bool Expected;
    };
    // The INI library's own rule: the Boolean words, whole numbers, or a value beginning with "1".
    const Case Cases[] = {{"1", true},  {"10", true}, {"True", true}, {"-1", true},  {"yes", true},
                          {"0", false}, {"", false},  {" 1", true},   {"off", false}};
    TempDir Dir;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Value);
        // Both keys get the same text, so the two fields are held to one reading rule. For example
        // "-1" is true as a whole number other than 0, although it does not begin with "1".
        WriteFile(Dir.File("s.uld"), std::string("[Unload]\r\nExportBlob=") + C.Value +
                                         "\r\nExportClob=" + C.Value + "\r\n");
        TLobConvertOptions Lob;
        Lob.LoadFromFile(Dir.File("s.uld"), "Unload");
        EXPECT_EQ(Lob.ExportBlob, C.Expected);
        EXPECT_EQ(Lob.ExportClob, C.Expected);
    }
}

TEST(LobConvertOptions, RoundTripAssignAndSameAs) {
    TempDir Dir;
    TLobConvertOptions Saved;
    Saved.ExportBlob = true;
    Saved.SaveToFile(Dir.File("s.uld"), "Unload");
    // A false value is written out as 0 and not left out, so the file states both choices.
    EXPECT_EQ(ReadFile(Dir.File("s.uld")), "[Unload]\r\nExportBlob=1\r\nExportClob=0\r\n");

    TLobConvertOptions Loaded;
    // Set to true beforehand, so the 0 in the file must be seen to clear it.
    Loaded.ExportClob = true;
    Loaded.LoadFromFile(Dir.File("s.uld"), "Unload");
    EXPECT_TRUE(Loaded.SameAs(Saved));

    TLobConvertOptions Other;
    Other.ExportClob = true;
    EXPECT_FALSE(Other.SameAs(Saved));
    Other.Assign(Saved);
    EXPECT_TRUE(Other.SameAs(Saved));
    // Assign has to carry over false values too, not just switch on what Saved has on.
    EXPECT_FALSE(Other.ExportClob);
}
