// The SQL editor with line numbers.
#include "ui/sql/USqlCodeEditor.h"

#include <QPainter>
#include <QTextBlock>

namespace {

/// The strip left of the text; it only forwards its painting to the editor.
class TLineNumberGutter : public QWidget {
public:
    explicit TLineNumberGutter(TSqlCodeEditor* Editor) : QWidget(Editor), FEditor(Editor) {
        setObjectName("LineNumbers");
    }
    QSize sizeHint() const override { return QSize(FEditor->GutterWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* Event) override { FEditor->PaintGutter(Event); }

private:
    TSqlCodeEditor* FEditor;
};

} // namespace

TSqlCodeEditor::TSqlCodeEditor(QWidget* Parent)
    : QPlainTextEdit(Parent), FGutter(new TLineNumberGutter(this)) {
    QFont Font("Courier New");
    // The hint and the fixed pitch steer Qt to a similar font where this one is not installed.
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    setFont(Font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect& Rect, int ScrolledBy) { UpdateGutter(Rect, ScrolledBy); });
    // The first call is made by hand, as no block count change comes for the empty text. It
    // follows setFont because the width depends on the font.
    UpdateGutterWidth();
}

// For 100 lines the loop runs twice (100, 10), giving three digits. The 8 extra pixels include the
// 4 that PaintGutter leaves free on the right.
int TSqlCodeEditor::GutterWidth() const {
    int Digits = 1;
    for (int Lines = std::max(1, blockCount()); Lines >= 10; Lines /= 10)
        ++Digits;
    // At least two digits wide, so that the text does not move at the tenth line.
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(2, Digits);
}

void TSqlCodeEditor::UpdateGutterWidth() {
    setViewportMargins(GutterWidth(), 0, 0, 0);
}

void TSqlCodeEditor::UpdateGutter(const QRect& Rect, int ScrolledBy) {
    // A scroll moves the painted numbers along with the text; otherwise just the changed strip is
    // repainted.
    if (ScrolledBy != 0)
        FGutter->scroll(0, ScrolledBy);
    else
        FGutter->update(0, Rect.y(), FGutter->width(), Rect.height());
    if (Rect.contains(viewport()->rect()))
        UpdateGutterWidth();
}

void TSqlCodeEditor::resizeEvent(QResizeEvent* Event) {
    QPlainTextEdit::resizeEvent(Event);
    const QRect Area = contentsRect();
    // The gutter lies in the margin that UpdateGutterWidth reserves, so both must use GutterWidth.
    FGutter->setGeometry(QRect(Area.left(), Area.top(), GutterWidth(), Area.height()));
}

// Walks the blocks from the first visible one down to the end of the repainted area, adding up
// their heights. The gutter and the viewport start at the same height, so the editor's block
// positions hold here unchanged.
void TSqlCodeEditor::PaintGutter(QPaintEvent* Event) {
    QPainter Painter(FGutter);
    Painter.fillRect(Event->rect(), palette().color(QPalette::Window));
    Painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock Block = firstVisibleBlock();
    int Number = Block.blockNumber();
    int Top = qRound(blockBoundingGeometry(Block).translated(contentOffset()).top());
    int Bottom = Top + qRound(blockBoundingRect(Block).height());
    while (Block.isValid() && Top <= Event->rect().bottom()) {
        // Blocks above the repainted area are skipped but still counted. Block numbers start at 0,
        // so block 0 is drawn as 1.
        if (Block.isVisible() && Bottom >= Event->rect().top())
            Painter.drawText(0, Top, FGutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                             QString::number(Number + 1));
        Block = Block.next();
        Top = Bottom;
        Bottom = Top + qRound(blockBoundingRect(Block).height());
        ++Number;
    }
}
