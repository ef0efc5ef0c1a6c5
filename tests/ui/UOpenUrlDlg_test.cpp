// Guards the local name the URL page proposes for a download.
#include "ui/pages/source/UOpenUrlDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ProposedDownloadNameTest, LastPartWithoutQueryAndExtensionWithTheKindsExtension) {
    struct Case {
        const char* Url;
        const char* Kind;
        const char* Expected;
    };
    const std::vector<Case> Cases = {
        {"https://example.org/files/data.csv?x=1", "Csv", "data.csv"},
        {"https://example.org/files/", "Txt", "a.txt"},
        {"https://example.org/book.xlsx", "Excel", "book.xls"},
        {"http://example.org/feed?format=json", "Json", "feed.json"},
        {"http://example.org/a.b.tsv", "Tsv", "a.b.tsv"},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(ProposedDownloadName(Item.Url, Item.Kind), Item.Expected) << Item.Url;
}
