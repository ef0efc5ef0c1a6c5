// The views of one field of the result grid's current row.
#include "ui/sql/UDBViewForm.h"

#include "ui/sql/UFieldEditor.h"
#include "ui/sql/USqlResultModel.h"
#include "ui/base/UFontText.h"
#include "ui/base/UPromptService.h"
#include "ui/base/URawText.h"

#include "files/base/UTxtFileUtils.h"
#include "platform/base/Error.h"
#include "support/UConf.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QInputDialog>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Shows one field of a result row as text, as a date, as a hex dump or as a picture. Each view
// reads its value through the link given to Bind, and treats a missing link as an empty, read-only
// field. The text and date views fill their controls with signals blocked, so only later changes
// reach the link's Edit; UpdateData then passes the edited text to SetEditValue. The date view
// also keeps the values it was bound with, so that a change taken back ends the edit. Unbind
// empties the controls first and leaves the link to the base class last.
QVBoxLayout* FlatLayout(QWidget* Owner) {
    auto* Layout = new QVBoxLayout(Owner);
    Layout->setContentsMargins(0, 0, 0, 0);
    return Layout;
}

/// The font of the stored description, from the dialog's font for the parts it does not hold.
QFont ToQFont(const TFontDesc& Desc, QFont Font) {
    // An empty name or a size of 0 or less leaves that part of the passed font as it is.
    if (!Desc.Name.empty())
        Font.setFamily(QString::fromStdString(Desc.Name));
    if (Desc.Size > 0)
        Font.setPointSize(Desc.Size);
    Font.setBold(Desc.Bold);
    Font.setItalic(Desc.Italic);
    Font.setUnderline(Desc.Underline);
    Font.setStrikeOut(Desc.StrikeOut);
    return Font;
}

// A font sized in pixels reports a point size of -1, so 10 is stored for it. QFont carries no
// colour, which is why the caller passes one in.
TFontDesc ToFontDesc(const QFont& Font, int32_t Color) {
    TFontDesc Desc;
    Desc.Name = Font.family().toStdString();
    Desc.Size = Font.pointSize() > 0 ? Font.pointSize() : 10;
    Desc.Bold = Font.bold();
    Desc.Italic = Font.italic();
    Desc.Underline = Font.underline();
    Desc.StrikeOut = Font.strikeOut();
    Desc.Color = Color;
    return Desc;
}

/// The stored colour as the toolkit's colour; system colours read as the palette's text colour.
QColor ToQColor(int32_t Color, const QColor& SystemText) {
    // A set bit in the top byte marks a system colour, which has no red, green and blue to unpack.
    if ((static_cast<uint32_t>(Color) & 0xFF000000u) != 0)
        return SystemText;
    // Red is in the lowest byte: 0x0000FF gives (255, 0, 0) and 0xFF0000 gives (0, 0, 255).
    // ChooseFont packs the colour in the same order.
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

} // namespace

// Builds one line for every 16 bytes: offset, hex pairs, then the printable characters. The three
// bytes "Hi" and a line feed give "00000000  48 69 0A ", thirteen blank cells and " |Hi.|". Empty
// input gives an empty text.
std::string HexDump(const std::string& Bytes) {
    std::string Text;
    // The longest piece is the offset: up to 16 hex digits on a 64-bit system, two spaces and the
    // closing zero make 19 characters.
    char Buffer[32];
    for (size_t Offset = 0; Offset < Bytes.size(); Offset += 16) {
        std::snprintf(Buffer, sizeof Buffer, "%08zX  ", Offset);
        Text += Buffer;
        std::string Printable;
        for (size_t Index = Offset; Index < Offset + 16; ++Index) {
            if (Index < Bytes.size()) {
                // Where char is signed, a byte from 0x80 up would be widened as a negative number
                // and print as FFFFFF80 instead of 80.
                const auto Byte = static_cast<unsigned char>(Bytes[Index]);
                std::snprintf(Buffer, sizeof Buffer, "%02X ", Byte);
                Text += Buffer;
                Printable += Byte >= 32 && Byte < 127 ? static_cast<char>(Byte) : '.';
            } else {
                // A missing byte takes the same three characters as a printed one, so the text
                // column of a short last line starts where the others do.
                Text += "   ";
            }
        }
        Text += " |" + Printable + "|\r\n";
    }
    return Text;
}

// --- TDBViewForm ---------------------------------------------------------------------------------

TDBViewForm::TDBViewForm(QWidget* Parent) : QWidget(Parent) {}

std::string TDBViewForm::GetFileFilter() const {
    return "All (*.*)|*.*";
}

// Keeps only the pointer, so the link has to outlive the binding. The derived views call this
// first, because FieldValue and FieldIsNull read FDataLink.
void TDBViewForm::Bind(TFieldDataLink* Link) {
    FDataLink = Link;
}

// Gives an empty string without a link, which looks the same as an empty value; FieldIsNull tells
// the two apart.
std::string TDBViewForm::FieldValue() const {
    return FDataLink ? FDataLink->Value() : std::string();
}

bool TDBViewForm::FieldIsNull() const {
    return !FDataLink || FDataLink->IsNull();
}

// Writes the field's value as the link gives it. The text and date views override this to write
// what their controls hold.
void TDBViewForm::SaveToFile(const std::string& FileName) {
    WriteTextFile(FieldValue(), FileName);
}

// Loads nothing itself: it is the check that the derived loaders run first, so a read-only field
// throws before the file is read or a control changes.
void TDBViewForm::LoadFromFile(const std::string& FileName) {
    if (!FDataLink || FDataLink->GetReadOnly())
        throw EKestrova("The field " + (FDataLink ? FDataLink->GetDataField() : std::string()) +
                        " is read-only.");
}

// --- TMemoDBViewForm -----------------------------------------------------------------------------

TMemoDBViewForm::TMemoDBViewForm(QWidget* Parent) : TDBViewForm(Parent) {
    setObjectName("MemoDBViewForm");
    setWindowTitle("Text");
    DBMemo = new QPlainTextEdit(this);
    DBMemo->setObjectName("DBMemo");
    DBMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Stays read-only until Bind finds a link that can be written.
    DBMemo->setReadOnly(true);
    FlatLayout(this)->addWidget(DBMemo);
    FindAction = new QAction("Find", this);
    FindAction->setObjectName("actFind");
    FindAction->setShortcut(QKeySequence::Find);
    FindNextAction = new QAction("Find Next", this);
    FindNextAction->setObjectName("actFindNext");
    FindNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    connect(FindAction, &QAction::triggered, this, [this] {
        QInputDialog Ask(this);
        Ask.setObjectName("FindDialog");
        Ask.setWindowTitle("Find");
        Ask.setLabelText("Text to find:");
        Ask.setTextValue(FFindText);
        // A cancelled dialog or an empty text keeps the previous search text, so Find Next goes on
        // with that one.
        if (GetPrompt().ExecDialog(Ask) != QDialog::Accepted || Ask.textValue().isEmpty())
            return;
        FFindText = Ask.textValue();
        FindNext();
    });
    connect(FindNextAction, &QAction::triggered, this, [this] { FindNext(); });
    ReplaceAction = new QAction("Replace", this);
    ReplaceAction->setObjectName("actReplace");
    ReplaceAction->setShortcut(QKeySequence::Replace);
    ReplaceAction->setEnabled(false);
    connect(ReplaceAction, &QAction::triggered, this, [this] { AskReplace(); });
    // Typing starts an edit of the field (the link refuses it when read-only).
    connect(DBMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (FDataLink)
            FDataLink->Edit();
    });
    // ChooseFont writes this entry, so a font chosen in one view is taken up by the views created
    // after it.
    const std::string Stored = ReadConf("Font");
    if (!Stored.empty()) {
        // The present font fills the description first, as the starting value for anything the
        // stored text does not set.
        TFontDesc Desc = ToFontDesc(DBMemo->font(), 0);
        StringToFont(Stored, Desc, /*WithColor=*/true);
        DBMemo->setFont(ToQFont(Desc, DBMemo->font()));
        QPalette Colors = DBMemo->palette();
        Colors.setColor(QPalette::Text, ToQColor(Desc.Color, Colors.color(QPalette::Text)));
        DBMemo->setPalette(Colors);
    }
}

// Asks for both texts and runs one replacement or all of them. The dialog's fields are read after
// it has closed, which works because Ask lives on the stack until this method returns.
void TMemoDBViewForm::AskReplace() {
    if (DBMemo->isReadOnly())
        return;
    QDialog Ask(this);
    Ask.setObjectName("ReplaceDialog");
    Ask.setWindowTitle("Replace");
    auto* Layout = new QGridLayout(&Ask);
    auto* Find = new QLineEdit(FFindText, &Ask);
    Find->setObjectName("edtFindText");
    auto* With = new QLineEdit(FReplaceText, &Ask);
    With->setObjectName("edtReplaceText");
    Layout->addWidget(new QLabel("Text to find:", &Ask), 0, 0);
    Layout->addWidget(Find, 0, 1);
    Layout->addWidget(new QLabel("Replace with:", &Ask), 1, 0);
    Layout->addWidget(With, 1, 1);
    auto* Buttons = new QDialogButtonBox(&Ask);
    QPushButton* One = Buttons->addButton("Replace", QDialogButtonBox::AcceptRole);
    One->setObjectName("btnReplace");
    One->setDefault(true);
    QPushButton* All = Buttons->addButton("Replace All", QDialogButtonBox::ActionRole);
    All->setObjectName("btnReplaceAll");
    QPushButton* Cancel = Buttons->addButton(QDialogButtonBox::Cancel);
    Cancel->setObjectName("btnCancel");
    Layout->addWidget(Buttons, 2, 0, 1, 2);
    // Has to differ from QDialog::Rejected (0) and QDialog::Accepted (1), since all three come
    // back through the same result.
    constexpr int ReplaceAll = 2;
    // The button box's own signals are not connected, so each button ends the dialog itself with
    // its own result.
    connect(One, &QPushButton::clicked, &Ask, [&Ask] { Ask.done(QDialog::Accepted); });
    connect(All, &QPushButton::clicked, &Ask, [&Ask] { Ask.done(ReplaceAll); });
    connect(Cancel, &QPushButton::clicked, &Ask, &QDialog::reject);
    const int Answer = GetPrompt().ExecDialog(Ask);
    // Leaving here keeps the remembered texts. Only the search text must be filled: an empty
    // replacement is accepted and deletes what is found.
    if (Answer == QDialog::Rejected || Find->text().isEmpty())
        return;
    FFindText = Find->text();
    FReplaceText = With->text();
    if (Answer == ReplaceAll)
        ReplaceAllText();
    else
        ReplaceNext();
}

// Gives true only when a text was replaced; FindNext's wrap to the top means that matches above
// the cursor are reached too.
bool TMemoDBViewForm::ReplaceNext() {
    if (FFindText.isEmpty() || DBMemo->isReadOnly())
        return false;
    // A selection that is the searched text is replaced; otherwise the next one is found first.
    if (DBMemo->textCursor().selectedText() != FFindText && !FindNext())
        return false;
    // Inserting over a selection replaces it and leaves the cursor behind the new text, so the
    // next call searches on from there.
    DBMemo->textCursor().insertText(FReplaceText);
    return true;
}

// Replaces throughout the document, wherever the user's cursor stands, and gives the number of
// replacements. Replacing "a" with "aa" in "aba" gives "aabaa" and 2.
int TMemoDBViewForm::ReplaceAllText() {
    if (FFindText.isEmpty() || DBMemo->isReadOnly())
        return 0;
    QTextCursor At = DBMemo->document()->find(FFindText, QTextCursor(DBMemo->document()));
    if (At.isNull())
        return 0;
    // One undo step; the search goes on after each replacement, so a replacement that holds
    // the searched text is not replaced again.
    int Count = 0;
    // An edit block belongs to the document, not to the cursor that opens it, so the insertions
    // made through At fall into it as well.
    QTextCursor Edit(DBMemo->document());
    Edit.beginEditBlock();
    while (!At.isNull()) {
        At.insertText(FReplaceText);
        ++Count;
        At = DBMemo->document()->find(FFindText, At);
    }
    Edit.endEditBlock();
    return Count;
}

// Searches on from the cursor and selects the match. When the second search fails too, the cursor
// is left at the top of the text.
bool TMemoDBViewForm::FindNext() {
    if (FFindText.isEmpty())
        return false;
    if (DBMemo->find(FFindText))
        return true;
    // From the top once more before giving up.
    DBMemo->moveCursor(QTextCursor::Start);
    return DBMemo->find(FFindText);
}

std::string TMemoDBViewForm::GetFileFilter() const {
    return "Text file (*.txt)|*.txt|All (*.*)|*.*";
}

bool TMemoDBViewForm::IsModified() const {
    // Any change of the text after binding started the edit (text set by a program included).
    return FDataLink && FDataLink->Editing();
}

// Hands over the whole text as UTF-8, the encoding that Bind reads it in.
void TMemoDBViewForm::UpdateData() {
    if (FDataLink)
        FDataLink->SetEditValue(RawText(*DBMemo->document()).toStdString());
}

void TMemoDBViewForm::Bind(TFieldDataLink* Link) {
    TDBViewForm::Bind(Link);
    // Filling the control would emit textChanged, and its handler would start an edit of a field
    // the user has not touched.
    const QSignalBlocker Filling(DBMemo);
    const std::string Value = FieldValue();
    // Passing the length keeps the text behind a zero byte, where a plain C string would end.
    SetRawText(*DBMemo, QString::fromUtf8(Value.data(), static_cast<qsizetype>(Value.size())));
    DBMemo->setReadOnly(!Link || Link->GetReadOnly());
    ReplaceAction->setEnabled(!DBMemo->isReadOnly());
    DBMemo->document()->setModified(false);
}

// The link is still set while the text is cleared, so without the blocker the clearing would count
// as an edit of the field.
void TMemoDBViewForm::Unbind() {
    const QSignalBlocker Clearing(DBMemo);
    DBMemo->clear();
    TDBViewForm::Unbind();
}

// Writes the control's text, so changes not yet handed to the link are in the file.
void TMemoDBViewForm::SaveToFile(const std::string& FileName) {
    WriteTextFile(RawText(*DBMemo->document()).toStdString(), FileName);
}

void TMemoDBViewForm::LoadFromFile(const std::string& FileName) {
    TDBViewForm::LoadFromFile(FileName);
    // The loaded text is an edit like a typed one.
    SetRawText(*DBMemo, QString::fromStdString(ReadTextFileDecoded(FileName, "Auto Detect")));
    DBMemo->document()->setModified(true);
}

void TMemoDBViewForm::ChooseFont() {
    QFontDialog Dialog(DBMemo->font(), this);
    Dialog.setObjectName("dlgFontText");
    if (GetPrompt().ExecDialog(Dialog) != QDialog::Accepted)
        return;
    DBMemo->setFont(Dialog.selectedFont());
    const QColor Text = DBMemo->palette().color(QPalette::Text);
    // The layout that ToQColor unpacks: (255, 128, 0) becomes 255 + 128 * 256 = 33023. The top
    // byte stays 0, so the colour reads back as a fixed one and not as a system colour.
    const int32_t Color = Text.red() | (Text.green() << 8) | (Text.blue() << 16);
    WriteConf("Font", FontToString(ToFontDesc(Dialog.selectedFont(), Color), /*WithColor=*/true));
}

// --- TDateDBViewForm -----------------------------------------------------------------------------

TDateDBViewForm::TDateDBViewForm(QWidget* Parent) : TDBViewForm(Parent) {
    setObjectName("DateDBViewForm");
    setWindowTitle("DateTime");
    DateTimePicker = new QDateTimeEdit(this);
    DateTimePicker->setObjectName("DateTimePicker");
    DateTimePicker->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    DateTimePicker->setCalendarPopup(true);
    // The earliest date stands for an empty value and reads "NULL".
    DateTimePicker->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    DateTimePicker->setSpecialValueText("NULL");
    DateTimePicker->setReadOnly(true);
    // A changed date starts an edit of the field (the link refuses it when read-only); a date set
    // back to the bound one ends it, so nothing is asked about.
    connect(DateTimePicker, &QDateTimeEdit::dateTimeChanged, this, [this] { ValueChanged(); });
    // A click into the date picks the part under the mouse whole, so typed digits replace it.
    if (auto* Text = DateTimePicker->findChild<QLineEdit*>())
        Text->installEventFilter(this);
    // Takes the picker's place for dates before the year 100; ShowEarly shows one of the two at a
    // time. The mask holds the separators at fixed positions, which StepEarlyDate counts on.
    edtEarlyDate = new QLineEdit(this);
    edtEarlyDate->setObjectName("edtEarlyDate");
    edtEarlyDate->setInputMask("9999-99-99 99:99:99");
    edtEarlyDate->setReadOnly(true);
    edtEarlyDate->installEventFilter(this);
    edtEarlyDate->hide();
    // textEdited reports typing only, not setText. That is why Bind needs no blocker for the line
    // edits, and why StepEarlyDate calls ValueChanged itself.
    connect(edtEarlyDate, &QLineEdit::textEdited, this, [this] { ValueChanged(); });
    // The picker holds no more than milliseconds and no zone: the rest of the value stands beside
    // it, so that what was read is written back.
    FParts = new QWidget(this);
    auto* Parts = new QHBoxLayout(FParts);
    Parts->setContentsMargins(0, 0, 0, 0);
    FFractionLabel = new QLabel("Fraction", FParts);
    edtFraction = new QLineEdit(FParts);
    edtFraction->setObjectName("edtFraction");
    // Nine digits reach down to nanoseconds. The validator limits typing, not what setText puts
    // in.
    edtFraction->setValidator(
        new QRegularExpressionValidator(QRegularExpression("\\d{0,9}"), edtFraction));
    edtFraction->setReadOnly(true);
    FFractionLabel->setBuddy(edtFraction);
    FZoneLabel = new QLabel("Zone", FParts);
    edtZone = new QLineEdit(FParts);
    edtZone->setObjectName("edtZone");
    // Every part is optional so that half-typed zones such as "+" or "+02:" are accepted on the
    // way to "+02:00".
    edtZone->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[+-]?\\d{0,2}(:\\d{0,2})?"), edtZone));
    edtZone->setReadOnly(true);
    FZoneLabel->setBuddy(edtZone);
    Parts->addWidget(FFractionLabel);
    Parts->addWidget(edtFraction, 1);
    Parts->addWidget(FZoneLabel);
    Parts->addWidget(edtZone);
    connect(edtFraction, &QLineEdit::textEdited, this, [this] { ValueChanged(); });
    connect(edtZone, &QLineEdit::textEdited, this, [this] { ValueChanged(); });
    ShowParts(false, false);
    auto* Layout = FlatLayout(this);
    Layout->addWidget(DateTimePicker);
    Layout->addWidget(edtEarlyDate);
    Layout->addWidget(FParts);
    Layout->addStretch();
}

std::string TDateDBViewForm::GetFileFilter() const {
    return "Text file (*.txt)|*.txt|All (*.*)|*.*";
}

// Asks the link and not the controls, so the answer follows the Edit and Cancel calls of
// ValueChanged.
bool TDateDBViewForm::IsModified() const {
    return FDataLink && FDataLink->Editing();
}

void TDateDBViewForm::ShowParts(bool Fraction, bool Zone) {
    FFractionLabel->setVisible(Fraction);
    edtFraction->setVisible(Fraction);
    FZoneLabel->setVisible(Zone);
    edtZone->setVisible(Zone);
    FParts->setVisible(Fraction || Zone);
}

// Compares the whole state with the one Bind kept. Bound to 2024-05-01, a change to 2024-05-02
// calls Edit, and going back to 2024-05-01 calls Cancel, provided that fraction and zone match as
// well.
void TDateDBViewForm::ValueChanged() {
    if (!FDataLink || DateTimePicker->isReadOnly())
        return;
    // isHidden tells only whether the control itself was hidden. isVisible would also be false
    // while the form around it is not shown, and an early date would then be missed.
    if (DateTimePicker->dateTime() == FBoundValue && edtFraction->text() == FBoundFraction &&
        edtZone->text() == FBoundZone &&
        (edtEarlyDate->isHidden() ? FBoundEarly.isEmpty() : edtEarlyDate->text() == FBoundEarly))
        FDataLink->Cancel();
    else
        FDataLink->Edit();
}

// Joins the parts into the form that ParseDateValue reads: 2024-05-01 10:00:00 with fraction 250
// and zone +02:00 gives "2024-05-01 10:00:00.250+02:00".
std::string TDateDBViewForm::ValueText() const {
    // The earliest date reads "NULL" and writes an empty value.
    const QDateTime Value = DateTimePicker->dateTime();
    // The picker stands at its minimum for an early date too. Without the isHidden test such a
    // date would be written as an empty value.
    if (edtEarlyDate->isHidden() && Value == DateTimePicker->minimumDateTime())
        return std::string();
    QString Text =
        edtEarlyDate->isHidden() ? Value.toString("yyyy-MM-dd HH:mm:ss") : edtEarlyDate->text();
    if (!edtFraction->text().isEmpty())
        Text += "." + edtFraction->text();
    Text += edtZone->text();
    return Text.toStdString();
}

void TDateDBViewForm::UpdateData() {
    if (FDataLink)
        FDataLink->SetEditValue(ValueText());
}

namespace {

/// A value in the layer's form: "yyyy-mm-dd hh:mm:ss" with an optional fraction and zone, a date
/// alone, or a time alone. False when the text is none of them.
bool ParseDateValue(const QString& Text, QDateTime& Value, QString& Fraction, QString& Zone) {
    Fraction.clear();
    Zone.clear();
    // The first 19 characters are exactly "yyyy-MM-dd HH:mm:ss"; whatever follows them is matched
    // separately below.
    Value = QDateTime::fromString(Text.left(19), "yyyy-MM-dd HH:mm:ss");
    if (Value.isValid()) {
        // For "2024-05-01 10:00:00.123456 +05:30" the rest is ".123456 +05:30", which gives the
        // fraction "123456" and the zone "+05:30". Both are optional, and the fraction is kept as
        // text so that no digit is lost.
        static const QRegularExpression Rest(
            QStringLiteral("^(?:\\.(\\d+))?\\s*([+-]\\d{2}(?::\\d{2}){0,2})?$"));
        const QRegularExpressionMatch Match = Rest.match(Text.mid(19));
        if (Match.hasMatch()) {
            Fraction = Match.captured(1);
            Zone = Match.captured(2);
        }
        return true;
    }
    // A date alone gets midnight as its time.
    Value = QDateTime(QDate::fromString(Text.left(10), "yyyy-MM-dd"), QTime(0, 0));
    // A time alone is placed on 1899-12-30, so "14:30:00" becomes 14:30 on that day.
    if (!Value.isValid())
        Value = QDateTime(QDate(1899, 12, 30), QTime::fromString(Text.left(8), "HH:mm:ss"));
    return Value.isValid();
}

} // namespace

// Swaps the picker and the line edit. The rest of the class tells by edtEarlyDate->isHidden()
// which of them holds the value, so visibility must be changed here and nowhere else.
void TDateDBViewForm::ShowEarly(bool Early) {
    DateTimePicker->setVisible(!Early);
    edtEarlyDate->setVisible(Early);
    if (!Early)
        edtEarlyDate->clear();
}

// Moves the part under the cursor by Step, as the arrow keys do in the picker. In "0044-03-15
// 12:30:45" with the cursor at position 6, a step of 1 gives "0044-04-15 12:30:45".
void TDateDBViewForm::StepEarlyDate(int Step) {
    const QString Text = edtEarlyDate->text();
    const QDate Date = QDate::fromString(Text.left(10), "yyyy-MM-dd");
    const QTime Time = QTime::fromString(Text.mid(11, 8), "HH:mm:ss");
    // A half-filled mask does not parse, and the key then changes nothing.
    if (!Date.isValid() || !Time.isValid())
        return;
    // Counted in UTC: no zone's rules reach back to such years.
    QDateTime Value(Date, Time, Qt::UTC);
    // Read before setText, which moves the cursor to the end; put back afterwards, so that
    // repeated key presses step the same part.
    const int At = edtEarlyDate->cursorPosition();
    // Positions 0 to 4 are the year, 5 to 7 the month, 8 to 10 the day, 11 to 13 the hour, 14 to
    // 16 the minute and the rest the second. Larger units follow: an hour added at 23:30 gives the
    // next day, and a month added to 31 January gives the last day of February.
    if (At <= 4)
        Value = Value.addYears(Step);
    else if (At <= 7)
        Value = Value.addMonths(Step);
    else if (At <= 10)
        Value = Value.addDays(Step);
    else
        Value = Value.addSecs(Step * (At <= 13 ? 3600 : At <= 16 ? 60 : 1));
    edtEarlyDate->setText(Value.toString("yyyy-MM-dd HH:mm:ss"));
    edtEarlyDate->setCursorPosition(At);
    ValueChanged();
}

bool TDateDBViewForm::ShowValue(const QString& Text) {
    QDateTime Value;
    QString Fraction;
    QString Zone;
    const bool IsDate = ParseDateValue(Text, Value, Fraction, Zone);
    // The picker holds no date before the year 100 (its earliest date stands for NULL).
    const bool Early = IsDate && Value.date() < DateTimePicker->minimumDate();
    // Comes before the picker is set: when signals are not blocked, setting it runs ValueChanged,
    // which looks at which control is shown.
    ShowEarly(Early);
    if (Early)
        edtEarlyDate->setText(Value.date().toString("yyyy-MM-dd") + " " +
                              Value.time().toString("HH:mm:ss"));
    DateTimePicker->setDateTime(IsDate && !Early ? Value : DateTimePicker->minimumDateTime());
    edtFraction->setText(Fraction);
    edtZone->setText(Zone);
    return IsDate;
}

bool TDateDBViewForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == edtEarlyDate && Event->type() == QEvent::KeyPress &&
        !edtEarlyDate->isReadOnly()) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        // Returning true keeps the key from the line edit, so it only steps the date.
        if (Key == Qt::Key_Up || Key == Qt::Key_Down) {
            StepEarlyDate(Key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    const auto* Text = qobject_cast<QLineEdit*>(Watched);
    // A selection made by dragging the mouse is left alone; only a plain click selects a whole
    // part.
    if (Text && Event->type() == QEvent::MouseButtonRelease && !Text->hasSelectedText()) {
        // After the line edit has taken the release, which would not keep a selection made now.
        QTimer::singleShot(0, DateTimePicker, [Picker = DateTimePicker] {
            // The picker is the timer's context object, so Qt drops the call if the picker is
            // destroyed before it runs.
            const QDateTimeEdit::Section Under = Picker->currentSection();
            if (Under != QDateTimeEdit::NoSection && !Picker->isReadOnly())
                Picker->setSelectedSection(Under);
        });
    }
    return TDBViewForm::eventFilter(Watched, Event);
}

void TDateDBViewForm::Bind(TFieldDataLink* Link) {
    TDBViewForm::Bind(Link);
    // Setting the date would run ValueChanged, which would compare it with the values of the field
    // bound before.
    const QSignalBlocker Filling(DateTimePicker);
    const bool ReadOnly = !Link || Link->GetReadOnly();
    DateTimePicker->setReadOnly(ReadOnly);
    edtEarlyDate->setReadOnly(ReadOnly);
    edtFraction->setReadOnly(ReadOnly);
    edtZone->setReadOnly(ReadOnly);
    if (FieldIsNull()) {
        ShowEarly(false);
        DateTimePicker->setDateTime(DateTimePicker->minimumDateTime());
        edtFraction->clear();
        edtZone->clear();
    } else {
        ShowValue(QString::fromStdString(FieldValue()));
    }
    // Read back from the controls after filling, not from the field's text, so that ValueChanged
    // compares like with like. A field holding only "2024-05-01" is kept as midnight of that day.
    FBoundValue = DateTimePicker->dateTime();
    // With an input mask even a cleared line edit gives its separators as text, so an empty string
    // is stored when it is not in use.
    FBoundEarly = edtEarlyDate->isHidden() ? QString() : edtEarlyDate->text();
    FBoundFraction = edtFraction->text();
    FBoundZone = edtZone->text();
    // A timestamp's column has a fraction even where a value has none.
    const TSqlResultModel* Model = Link ? Link->GetDataSource() : nullptr;
    // Without a model or a field the type counts as a plain date and time, which by itself shows
    // neither fraction nor zone.
    const TFieldType Type =
        Model && Link->HasField() ? Model->FieldType(Link->FieldColumn()) : TFieldType::ftDateTime;
    const bool IsTimeStamp = Type == TFieldType::ftTimeStamp ||
                             Type == TFieldType::ftOraTimeStamp ||
                             Type == TFieldType::ftTimeStampOffset;
    // A part that the value holds is shown whatever the column's type, since ValueText writes it
    // back in any case.
    ShowParts(IsTimeStamp || !FBoundFraction.isEmpty(),
              Type == TFieldType::ftTimeStampOffset || !FBoundZone.isEmpty());
}

// As in the text view, the controls are reset with the picker's signals blocked while the link is
// still set.
void TDateDBViewForm::Unbind() {
    const QSignalBlocker Clearing(DateTimePicker);
    ShowEarly(false);
    DateTimePicker->setDateTime(DateTimePicker->minimumDateTime());
    edtFraction->clear();
    edtZone->clear();
    TDBViewForm::Unbind();
}

void TDateDBViewForm::SaveToFile(const std::string& FileName) {
    WriteTextFile(FieldIsNull() ? std::string() : ValueText(), FileName);
}

void TDateDBViewForm::LoadFromFile(const std::string& FileName) {
    TDBViewForm::LoadFromFile(FileName);
    // The file's text in the view's form; an empty file is an empty value.
    const QString Text =
        QString::fromStdString(ReadTextFileDecoded(FileName, "Auto Detect")).trimmed();
    QDateTime Value;
    QString Fraction;
    QString Zone;
    if (!Text.isEmpty() && !ParseDateValue(Text, Value, Fraction, Zone))
        throw EKestrova("The file " + FileName + " holds no date: " + Text.left(40).toStdString());
    // Signals are not blocked here, so setting the picker can already run ValueChanged before the
    // fraction and zone are in place.
    if (Text.isEmpty()) {
        ShowEarly(false);
        DateTimePicker->setDateTime(DateTimePicker->minimumDateTime());
        edtFraction->clear();
        edtZone->clear();
    } else {
        ShowValue(Text);
    }
    // Called last because ValueChanged may have cancelled the edit on the way. A loaded value
    // counts as an edit even when it equals the bound one.
    if (FDataLink)
        FDataLink->Edit();
}

// --- THexDBViewForm ------------------------------------------------------------------------------

THexDBViewForm::THexDBViewForm(QWidget* Parent) : TDBViewForm(Parent) {
    setObjectName("HexDBViewForm");
    setWindowTitle("Hex");
    memHex = new QPlainTextEdit(this);
    memHex->setObjectName("memHex");
    memHex->setReadOnly(true);
    memHex->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The dump's columns line up only in a fixed-width font; the style hint asks for a similar one
    // where this font is not installed.
    QFont Font("Courier New");
    Font.setStyleHint(QFont::TypeWriter);
    memHex->setFont(Font);
    FlatLayout(this)->addWidget(memHex);
}

void THexDBViewForm::Bind(TFieldDataLink* Link) {
    TDBViewForm::Bind(Link);
    // The dump is built once for each binding and holds 79 characters for every full 16 bytes, so
    // the text is almost five times as long as the value.
    memHex->setPlainText(QString::fromStdString(HexDump(FieldValue())));
}

void THexDBViewForm::Unbind() {
    memHex->clear();
    TDBViewForm::Unbind();
}

// --- TImageDBViewForm ----------------------------------------------------------------------------

TImageDBViewForm::TImageDBViewForm(QWidget* Parent) : TDBViewForm(Parent) {
    setObjectName("ImageDBViewForm");
    setWindowTitle("Picture");
    FScroll = new QScrollArea(this);
    imgData = new QLabel(FScroll);
    imgData->setObjectName("imgData");
    imgData->setAlignment(Qt::AlignCenter);
    FScroll->setWidget(imgData);
    // The label grows to fill the area, which centres small pictures and the messages; a larger
    // picture gets scroll bars.
    FScroll->setWidgetResizable(true);
    FlatLayout(this)->addWidget(FScroll);
}

void TImageDBViewForm::Bind(TFieldDataLink* Link) {
    TDBViewForm::Bind(Link);
    const std::string Bytes = FieldValue();
    QImage Picture;
    // No format is passed, so Qt recognises it from the data itself. An empty value is not tried
    // and counts as no picture.
    FHasPicture =
        !Bytes.empty() && Picture.loadFromData(reinterpret_cast<const uchar*>(Bytes.data()),
                                               static_cast<int>(Bytes.size()));
    if (FHasPicture) {
        imgData->setPixmap(QPixmap::fromImage(Picture));
    } else {
        imgData->setPixmap(QPixmap());
        // An empty value that is not null gets the second message.
        imgData->setText(FieldIsNull() ? "NULL" : "The value is not a picture.");
    }
}

void TImageDBViewForm::Unbind() {
    imgData->setPixmap(QPixmap());
    imgData->clear();
    // Reset here so that the flag does not go on speaking of a picture that is no longer shown.
    FHasPicture = false;
    TDBViewForm::Unbind();
}
