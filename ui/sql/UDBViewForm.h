// The views of one field of the result grid's current row: text, date and time, hexadecimal bytes
// and picture. The cell editors show one or more of them as tabs.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <string>

class QAction;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class TFieldDataLink;

/// Base of a view of one field. Bind shows the link's field at the link's row; Unbind lets go.
class TDBViewForm : public QWidget {
    Q_OBJECT
public:
    explicit TDBViewForm(QWidget* Parent = nullptr);

    /// The filter of the load and save questions: "All (*.*)|*.*" here.
    virtual std::string GetFileFilter() const;
    /// Whether the shown value was changed and not yet given to the link.
    virtual bool IsModified() const { return FModified; }
    /// Gives a changed value to the link; nothing here.
    virtual void UpdateData() {}
    virtual void Bind(TFieldDataLink* Link);
    virtual void Unbind() { FDataLink = nullptr; }
    /// Writes the field's value to the file: its bytes here. Throws EInOutError naming the file
    /// when it cannot be written.
    virtual void SaveToFile(const std::string& FileName);
    /// Reads the file into the field; the link refuses it when it is read-only.
    virtual void LoadFromFile(const std::string& FileName);
    /// Asks for a font for the view; nothing here.
    virtual void ChooseFont() {}

    TFieldDataLink* GetDataLink() const { return FDataLink; }
    /// The search actions the view supplies (null when none).
    QAction* FindAction = nullptr;
    QAction* FindNextAction = nullptr;
    QAction* ReplaceAction = nullptr;

protected:
    /// The field's value at the link's row; empty for NULL or without a link.
    std::string FieldValue() const;
    bool FieldIsNull() const;

    TFieldDataLink* FDataLink = nullptr;
    bool FModified = false;
};

/// The field as text (caption "Text"), in the font stored in conf.ini App/Font.
class TMemoDBViewForm : public TDBViewForm {
    Q_OBJECT
public:
    explicit TMemoDBViewForm(QWidget* Parent = nullptr);

    /// "Text file (*.txt)|*.txt|All (*.*)|*.*".
    std::string GetFileFilter() const override;
    bool IsModified() const override;
    /// Gives the memo's text to the link as the value to write.
    void UpdateData() override;
    void Bind(TFieldDataLink* Link) override;
    void Unbind() override;
    /// Writes the shown text as UTF-8.
    void SaveToFile(const std::string& FileName) override;
    void LoadFromFile(const std::string& FileName) override;
    /// A font question; the chosen font is used and stored in conf.ini.
    void ChooseFont() override;
    /// Selects the next occurrence of the last searched text, from the top again at the end;
    /// false when there is none.
    bool FindNext();
    /// The replace question: find and replace texts, then Replace (the next occurrence) or
    /// Replace All. Nothing for a read-only text.
    void AskReplace();
    /// Replaces the selected searched text, or the next occurrence; false when there is none.
    bool ReplaceNext();
    /// Replaces every occurrence as one edit; their count.
    int ReplaceAllText();

    QPlainTextEdit* DBMemo;

private:
    QString FFindText;
    QString FReplaceText;
};

/// The field as a date and time (caption "DateTime"); "NULL" for an empty value. The picker holds
/// the date and time to the second; the fraction of a second (of a timestamp) and the zone (of a
/// value that has one) are shown and edited beside it, and kept when the picker changes.
class TDateDBViewForm : public TDBViewForm {
    Q_OBJECT
public:
    explicit TDateDBViewForm(QWidget* Parent = nullptr);

    std::string GetFileFilter() const override;
    bool IsModified() const override;
    /// Gives the value to the link ("yyyy-mm-dd hh:mm:ss", the fraction and the zone as shown;
    /// empty for "NULL").
    void UpdateData() override;
    void Bind(TFieldDataLink* Link) override;
    void Unbind() override;
    /// Writes the value's text (as UpdateData gives it) as UTF-8.
    void SaveToFile(const std::string& FileName) override;
    void LoadFromFile(const std::string& FileName) override;

    QDateTimeEdit* DateTimePicker;
    /// Stands in for the picker when a date lies before the year 100, which the picker cannot
    /// hold: "yyyy-mm-dd hh:mm:ss", Up and Down step the part under the cursor.
    QLineEdit* edtEarlyDate;
    /// The digits of the fraction of a second, without the point.
    QLineEdit* edtFraction;
    /// The zone: "+hh", "+hh:mm" or "-hh:mm".
    QLineEdit* edtZone;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    /// Shows the text of a value in the picker and the fraction and zone boxes; false when it is
    /// no date.
    bool ShowValue(const QString& Text);
    /// The value as shown, in the layer's form; empty for "NULL".
    std::string ValueText() const;
    /// Starts an edit when the shown value differs from the bound one, drops it when it is back.
    void ValueChanged();
    /// Shows the fraction and zone boxes the field's values need.
    void ShowParts(bool Fraction, bool Zone);
    /// The early-date box in place of the picker, or the picker.
    void ShowEarly(bool Early);
    /// Up (+1) or Down (-1) on the part of the early date under the cursor.
    void StepEarlyDate(int Step);

    /// The value as bound: a value set back to it is no change.
    QDateTime FBoundValue;
    QString FBoundEarly;
    QString FBoundFraction;
    QString FBoundZone;
    QWidget* FParts;
    QLabel* FFractionLabel;
    QLabel* FZoneLabel;
};

/// The field's bytes as a hexadecimal dump (caption "Hex"): offset, sixteen bytes, their
/// printable characters.
class THexDBViewForm : public TDBViewForm {
    Q_OBJECT
public:
    explicit THexDBViewForm(QWidget* Parent = nullptr);

    void Bind(TFieldDataLink* Link) override;
    void Unbind() override;

    QPlainTextEdit* memHex;
};

/// The field's bytes as a picture (caption "Picture"), or a note when they are no picture.
class TImageDBViewForm : public TDBViewForm {
    Q_OBJECT
public:
    explicit TImageDBViewForm(QWidget* Parent = nullptr);

    void Bind(TFieldDataLink* Link) override;
    void Unbind() override;
    /// Whether the bound value is a picture the window can show.
    bool HasPicture() const { return FHasPicture; }

    QLabel* imgData;

private:
    QScrollArea* FScroll;
    bool FHasPicture = false;
};

/// The hexadecimal dump of the bytes: lines of "oooooooo  hh hh ... |cccc|", each ended by CR LF.
std::string HexDump(const std::string& Bytes);
