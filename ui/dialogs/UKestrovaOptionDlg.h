// The "Options" dialog: read buffer, Oracle date language, default field type, decimal separator
// and whether an empty export still creates its file.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

/// Reads the settings classes when made and writes them back, each saving its own section of
/// config.ini, on OK. Cancel saves nothing.
class TKestrovaOptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit TKestrovaOptionDlg(QWidget* Parent = nullptr);

    /// Fills the controls from the settings classes.
    void FormCreate();
    /// Copies the controls into the settings classes and saves them; then closes with OK. An
    /// empty decimal-separator text keeps the separator as it was.
    void btnOKBtnClick();

    QSpinBox* edtReadBuffer;
    QComboBox* cbbNLS_DATE_LANGUAGE;
    QComboBox* cbbDefaultFieldType;
    QComboBox* cbbDecimalSeparator;
    QCheckBox* chkNotCreateEmptyFile;

private:
    /// The field types of the application's database kind, the builder's default chosen.
    void FillFieldTypes();
};
