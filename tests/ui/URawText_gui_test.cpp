// A plain-text editor keeps every character and line end it was given: texts of every kind of
// line end and of no-break spaces, through a round trip, typed keys, Enter, a paste and a
// selection.
#include "ui/base/URawText.h"

#include "tests/ui/UiTestSupport.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString U(const char* Text) {
    return QString::fromUtf8(Text);
}

const std::vector<const char*> Texts = {
    "",
    "one line",
    "a\r\nb\u00A0c\rd",
    "lf\nlf\n",
    "crlf\r\ncrlf\r\n",
    "cr\rcr\r",
    "mixed\nends\r\nhere\rand\r\n\r\n\nthere",
    "\u00A0\u00A0lead and trail\u00A0",
    "\r\n",
    "\r\r\n\n\r",
    "tab\there\u2028line separator\u2029paragraph",
};

TEST(RawText, EveryTextComesBackAsItWasGiven) {
    uitest::Application();
    for (const char* Text : Texts) {
        QPlainTextEdit Edit;
        SetRawText(Edit, U(Text));
        EXPECT_EQ(RawText(*Edit.document()).toStdString(), Text);
        // The editor's own export is what loses them.
        QTextCursor All(Edit.document());
        All.select(QTextCursor::Document);
        EXPECT_EQ(RawSelectedText(All).toStdString(), Text);
    }
}

TEST(RawText, TypedKeysEnterAndPasteKeepTheEndsOfTheLinesAround) {
    uitest::Application();
    const struct {
        const char* Given;
        const char* Expected;
    } Cases[] = {
        // X typed at the end.
        {"a\r\nb\u00A0c\rd", "a\r\nb\u00A0c\rdX"},
        // Enter at the end of a CR LF line adds a CR LF line.
        {"crlf\r\nlast", "crlf\r\nlastX\r\n"},
        {"cr\rlast", "cr\rlastX\r"},
        {"lf\nlast", "lf\nlastX\n"},
    };
    for (size_t Index = 0; Index < std::size(Cases); ++Index) {
        QPlainTextEdit Edit;
        SetRawText(Edit, U(Cases[Index].Given));
        Edit.moveCursor(QTextCursor::End);
        QTest::keyClick(&Edit, 'X');
        if (Index > 0)
            QTest::keyClick(&Edit, Qt::Key_Return);
        EXPECT_EQ(RawText(*Edit.document()).toStdString(), Cases[Index].Expected)
            << Cases[Index].Given;
    }
    // Enter inside a CR line splits it into two CR lines; a line pasted into it ends the same.
    QPlainTextEdit Edit;
    SetRawText(Edit, U("ab\rz"));
    Edit.moveCursor(QTextCursor::Start);
    Edit.moveCursor(QTextCursor::NextCharacter);
    QTest::keyClick(&Edit, Qt::Key_Return);
    EXPECT_EQ(RawText(*Edit.document()).toStdString(), "a\rb\rz");
    Edit.textCursor().insertText(U("p\u00A0q\n"));
    EXPECT_EQ(RawText(*Edit.document()).toStdString(), "a\rp\u00A0q\rb\rz");
    // A selection over a line end gives that end.
    QTextCursor Part(Edit.document());
    Part.setPosition(1);
    Part.setPosition(5, QTextCursor::KeepAnchor);
    EXPECT_EQ(RawSelectedText(Part).toStdString(), "\rp\u00A0q");
    // Lines typed into an empty editor end as asked.
    QPlainTextEdit Typed;
    QTest::keyClicks(&Typed, "one");
    QTest::keyClick(&Typed, Qt::Key_Return);
    QTest::keyClicks(&Typed, "two");
    EXPECT_EQ(RawText(*Typed.document(), "\r\n").toStdString(), "one\r\ntwo");
}

} // namespace
