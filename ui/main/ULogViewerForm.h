// The "Log" window: the program's debug log in a read-only memo.
#pragma once

#include <QDialog>

class QPlainTextEdit;

/// Made per showing, shown modally, freed after.
class TLogViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogViewerForm(QWidget* Parent = nullptr);

    /// Puts the debug log's text into the memo.
    void LoadLog();
    /// Makes, loads and shows the window modally.
    static void ShowLog();

    QPlainTextEdit* memLog;
};
