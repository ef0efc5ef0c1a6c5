// The SQL editor: plain text in a fixed font with a gutter of line numbers.
#pragma once

#include <QPlainTextEdit>

/// A plain-text editor with line numbers in a gutter on its left.
class TSqlCodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TSqlCodeEditor(QWidget* Parent = nullptr);

    /// The gutter's width for the current number of lines.
    int GutterWidth() const;
    QWidget* GetGutter() const { return FGutter; }
    /// Paints the visible lines' numbers; called by the gutter.
    void PaintGutter(QPaintEvent* Event);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void UpdateGutterWidth();
    void UpdateGutter(const QRect& Rect, int ScrolledBy);

    QWidget* FGutter;
};
