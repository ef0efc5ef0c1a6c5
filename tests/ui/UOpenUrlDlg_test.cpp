// Guards the local name the URL page proposes for a download.
#include "ui/pages/source/UOpenUrlDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs ProposedDownloadName over a table of URLs and source kinds. The name is the last part of
// the path without its query, with the extension of the kind: table.csv asked for as Excel becomes
// table.xls. Workbook extensions are kept, in lower case, and a URL ending in a slash gives the
// name "a".
TEST(ProposedDownloadNameTest, LastPartWithoutQueryWithTheKindsExtensionAWorkbookKeepingItsOwn) {
    struct Case {
        const char* Url;
        const char* Kind;
        const char* Expected;
    };
    const std::vector<Case> Cases = {
        {"https://example.org/files/data.csv?x=1", "Csv", "data.csv"},
        {"https://example.org/files/", "Txt", "a.txt"},
        {"https://example.org/book.xlsx", "Excel", "book.xlsx"},
        {"https://example.org/types2.XLSX?dl=1", "Excel", "types2.xlsx"},
        {"https://example.org/macros.xlsm", "Excel", "macros.xlsm"},
        {"https://example.org/old.xls", "Excel", "old.xls"},
        {"https://example.org/export?id=7", "Excel", "export.xls"},
        {"https://example.org/table.csv", "Excel", "table.xls"},
        {"http://example.org/feed?format=json", "Json", "feed.json"},
        {"http://example.org/a.b.tsv", "Tsv", "a.b.tsv"},
    };
    // The URL is printed on failure, since all cases share this one line.
    for (const Case& Item : Cases)
        EXPECT_EQ(ProposedDownloadName(Item.Url, Item.Kind), Item.Expected) << Item.Url;
}
