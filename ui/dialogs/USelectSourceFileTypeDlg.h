// The "Select Convert Type" dialog of a new load task: where the source is (file or web address)
// and its format.
#pragma once

#include <QDialog>

#include <string>

class QButtonGroup;
class QGroupBox;

/// Made once by the main window and reused, so it keeps the last choice. The caller clears
/// Accepted, shows it modally and reads the choice only when Accepted is set.
class TSelectSourceFileTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSelectSourceFileTypeDlg(QWidget* Parent = nullptr);

    /// For a folder task: hides "From" and the formats no folder task can read (the choice falls
    /// back to the first format when it was one of them).
    void HideFrom();
    /// For a one-file task: shows "From" and every format.
    void ShowFrom();
    /// The kind of the chosen format ("Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Rdf"); raises
    /// EKestrova "Wrong Import File Type: <text>" for an item it does not know.
    std::string GetSourceType() const;
    /// "File" or "Url".
    std::string GetSourceStoreType() const;
    /// Sets Accepted and closes.
    void btnNextClick();

    bool Accepted = false;
    QGroupBox* rgSourceFrom;
    QGroupBox* rgSourceFormat;
    QButtonGroup* FromGroup;
    QButtonGroup* FormatGroup;
};

/// The "Select Convert Type" dialog of a new unload task: the destination's format.
class TSelectDestFileTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSelectDestFileTypeDlg(QWidget* Parent = nullptr);

    /// The kind of the chosen format ("Sql", "Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Html");
    /// raises EKestrova "Wrong Export File Type: <text>" for an item it does not know.
    std::string GetDestType() const;
    /// Sets Accepted and closes.
    void btnNextClick();

    bool Accepted = false;
    QGroupBox* rgTargetFormat;
    QButtonGroup* FormatGroup;
};

/// The kind of a source format item's text; empty when the text is not one.
std::string SourceFormatKind(const std::string& Text);
/// Whether a folder of files of the source kind is offered as a task ("Txt" yes, "Rdf" no).
bool IsFolderSourceKind(const std::string& Kind);
/// The kind of a destination format item's text; empty when the text is not one.
std::string DestFormatKind(const std::string& Text);
