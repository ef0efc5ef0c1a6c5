// A plain-text editor's text with its own line ends and no-break spaces.
#include "ui/base/URawText.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

/// The block format property holding the line's end.
constexpr int LineEndProperty = QTextFormat::UserProperty + 17;

QString LineEndOf(const QTextBlock& Block, const QString& Ending) {
    const QVariant End = Block.blockFormat().property(LineEndProperty);
    return End.isValid() ? End.toString() : Ending;
}

/// The characters of the block between From and To (document positions), with its line end when
/// the range goes past it.
void AppendPart(QString& Out, const QTextBlock& Block, int From, int To, const QString& Ending) {
    const int Start = Block.position();
    const QString Text = Block.text();
    const int Begin = std::max(From - Start, 0);
    const int End = std::min(To - Start, static_cast<int>(Text.size()));
    if (End > Begin)
        Out += Text.mid(Begin, End - Begin);
    // The block's end lies at Start + length - 1.
    if (Block.next().isValid() && To > Start + Block.length() - 1 &&
        From <= Start + Block.length() - 1)
        Out += LineEndOf(Block, Ending);
}

} // namespace

void SetRawText(QPlainTextEdit& Edit, const QString& Text) {
    QTextDocument& Document = *Edit.document();
    const bool Undo = Document.isUndoRedoEnabled();
    Document.setUndoRedoEnabled(false);
    Document.clear();
    QTextCursor Cursor(&Document);
    Cursor.beginEditBlock();
    // The last line has no end of its own: one it gets by Enter is the end of the line above.
    QString LastEnd = QStringLiteral("\n");
    qsizetype LineStart = 0;
    bool First = true;
    const auto AddLine = [&](qsizetype End, const QString& LineEnd) {
        QTextBlockFormat Format = Cursor.blockFormat();
        Format.setProperty(LineEndProperty, LineEnd);
        if (First)
            Cursor.setBlockFormat(Format);
        else
            Cursor.insertBlock(Format);
        First = false;
        if (End > LineStart)
            Cursor.insertText(Text.mid(LineStart, End - LineStart));
    };
    QString PendingEnd;
    for (qsizetype At = 0; At < Text.size(); ++At) {
        const QChar C = Text.at(At);
        QString LineEnd;
        if (C == u'\r')
            LineEnd = At + 1 < Text.size() && Text.at(At + 1) == u'\n' ? QStringLiteral("\r\n")
                                                                       : QStringLiteral("\r");
        else if (C == u'\n' || C == QChar::ParagraphSeparator)
            LineEnd = C;
        else
            continue;
        // A line's end is known only when the line is done: the block is made with it.
        AddLine(At, LineEnd);
        LastEnd = LineEnd;
        At += LineEnd.size() - 1;
        LineStart = At + 1;
    }
    AddLine(Text.size(), LastEnd);
    Cursor.endEditBlock();
    Document.setUndoRedoEnabled(Undo);
    Document.clearUndoRedoStacks();
    Edit.moveCursor(QTextCursor::Start);
}

QString RawText(const QTextDocument& Document, const QString& Ending) {
    QString Out;
    for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
        Out += Block.text();
        if (Block.next().isValid())
            Out += LineEndOf(Block, Ending);
    }
    return Out;
}

QString RawSelectedText(const QTextCursor& Cursor, const QString& Ending) {
    const QTextDocument* Document = Cursor.document();
    if (!Document || !Cursor.hasSelection())
        return QString();
    const int From = Cursor.selectionStart();
    const int To = Cursor.selectionEnd();
    QString Out;
    for (QTextBlock Block = Document->findBlock(From); Block.isValid() && Block.position() < To;
         Block = Block.next())
        AppendPart(Out, Block, From, To, Ending);
    return Out;
}
