// The read-only text window: a text, or a text file or its first lines.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QPlainTextEdit;

/// Fills the window with a read-only, unwrapped memo (objectName "memLog") and returns it: the body
/// of every window that only shows a text.
QPlainTextEdit* AddReadOnlyMemo(QDialog* Window);

/// A modal window that shows a text read-only (objectName "TextViewerForm").
class TTextViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextViewerForm(QWidget* Parent = nullptr);

    /// Shows the file's text in a new viewer, modally: the whole file, or, when 0 < LineLimit <
    /// the file's line count, its first LineLimit lines and a "..." line under the caption "The
    /// first <limit> lines of <file>". Encoding is an encoding name ("Auto Detect" or empty to
    /// detect). Throws EInOutError when the file cannot be read.
    static void ShowFile(const std::string& FileName, const std::string& Encoding,
                         int64_t LineLimit, QWidget* Parent = nullptr);
    /// Puts the text into the memo and shows the window modally.
    void ShowText(const std::string& Text);
    void SetCaption(const std::string& Caption);

    QPlainTextEdit* memLog;
};
