// A plain-text editor's text as it was given: every line keeps its own line end (LF, CR LF, CR or
// the paragraph separator) and a no-break space stays one. The editor's own plain-text export
// writes LF everywhere and a space for U+00A0.
#pragma once

#include <QString>

class QPlainTextEdit;
class QTextCursor;
class QTextDocument;

/// Replaces the editor's text; each line remembers its line end, and a line split by Enter or a
/// paste takes the end of the line it was split from. Leaves the undo history empty.
void SetRawText(QPlainTextEdit& Edit, const QString& Text);

/// The document's text with each line's own line end; lines without one (typed into an empty
/// editor) end with Ending.
QString RawText(const QTextDocument& Document, const QString& Ending = QStringLiteral("\n"));

/// The selected text of the cursor, as RawText gives it.
QString RawSelectedText(const QTextCursor& Cursor, const QString& Ending = QStringLiteral("\n"));
