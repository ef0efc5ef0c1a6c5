// The "Options" dialog.
#include "ui/dialogs/UKestrovaOptionDlg.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"

#include "database/readwrite/UDBExportSettings.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/readwrite/UDBReadSettings.h"
#include "database/dialects/UTableCreator.h"
#include "tables/UDBImportSettings.h"
#include "tables/UOracleSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

// Edits settings that live in static members of the settings classes. The constructor builds the
// controls and then calls FormCreate, which fills them from those members; OK copies the controls
// back, saves class by class and closes, while Cancel goes straight to reject. The language and
// field type boxes may hold text that is not in their lists, so filling them falls back to the
// edit text when no item matches. That keeps an unlisted value intact from opening the dialog to
// pressing OK.
static QLabel* NamedLabel(QWidget* Parent, const char* Name, const char* Text) {
    auto* Label = new QLabel(Text, Parent);
    Label->setObjectName(Name);
    return Label;
}

TKestrovaOptionDlg::TKestrovaOptionDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("KestrovaOptionDlg");
    setWindowTitle("Options");
    setMinimumSize(362, 217);
    auto* Layout = new QVBoxLayout(this);
    auto* Frame = new QFrame(this);
    Frame->setFrameShape(QFrame::StyledPanel);
    auto* Grid = new QGridLayout(Frame);

    edtReadBuffer = new QSpinBox(Frame);
    edtReadBuffer->setObjectName("edtReadBuffer");
    // No bounds of the form's own: a stored size must come back as it was, not clamped.
    edtReadBuffer->setRange(0, INT_MAX);
    // A starting value only: FormCreate replaces it with the stored size before the dialog is
    // shown.
    edtReadBuffer->setValue(50);
    Grid->addWidget(NamedLabel(Frame, "lblReadBuffer", "Read Buffer Size"), 0, 0);
    Grid->addWidget(edtReadBuffer, 0, 1);
    Grid->addWidget(NamedLabel(Frame, "lblRecords", "records"), 0, 2);

    cbbNLS_DATE_LANGUAGE = new QComboBox(Frame);
    cbbNLS_DATE_LANGUAGE->setObjectName("cbbNLS_DATE_LANGUAGE");
    KeepTypedText(*cbbNLS_DATE_LANGUAGE);
    cbbNLS_DATE_LANGUAGE->addItems({"AMERICAN", "ENGLISH", "FRENCH", "GERMAN", "JAPANESE", "KOREAN",
                                    "RUSSIAN", "SPANISH", "SIMPLIFIED CHINESE",
                                    "TRADITIONAL CHINESE"});
    // Adding items to an empty combo box selects the first one; -1 undoes that, so "AMERICAN" does
    // not look chosen.
    cbbNLS_DATE_LANGUAGE->setCurrentIndex(-1);
    Grid->addWidget(NamedLabel(Frame, "lblNLS_DATE_LANGUAGE", "NLS_DATE_LANGUAGE"), 1, 0);
    Grid->addWidget(cbbNLS_DATE_LANGUAGE, 1, 1, 1, 2);

    cbbDefaultFieldType = new QComboBox(Frame);
    cbbDefaultFieldType->setObjectName("cbbDefaultFieldType");
    KeepTypedText(*cbbDefaultFieldType);
    Grid->addWidget(NamedLabel(Frame, "lblDefaultFieldType", "Default Field Type"), 2, 0);
    Grid->addWidget(cbbDefaultFieldType, 2, 1, 1, 2);

    cbbDecimalSeparator = new QComboBox(Frame);
    cbbDecimalSeparator->setObjectName("cbbDecimalSeparator");
    KeepTypedText(*cbbDecimalSeparator);
    cbbDecimalSeparator->addItems({".", ","});
    cbbDecimalSeparator->setCurrentIndex(0);
    Grid->addWidget(NamedLabel(Frame, "lblDecimalSeparator", "Decimal Separator"), 3, 0);
    Grid->addWidget(cbbDecimalSeparator, 3, 1, 1, 2);

    chkNotCreateEmptyFile =
        new QCheckBox("Do not create exported file when return results is empty", Frame);
    chkNotCreateEmptyFile->setObjectName("chkNotCreateEmptyFile");
    Grid->addWidget(chkNotCreateEmptyFile, 4, 0, 1, 3);
    Layout->addWidget(Frame);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    auto* Ok = new QPushButton("OK", this);
    Ok->setObjectName("btnOKBtn");
    Ok->setDefault(true);
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("btnCancelBtn");
    Buttons->addWidget(Ok);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    connect(Ok, &QPushButton::clicked, this, Guarded([this] { btnOKBtnClick(); }));
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Has to come last, because it writes to the controls created above.
    FormCreate();
}

// Only reads the settings, so it can be called again to discard unsaved edits in the controls.
void TKestrovaOptionDlg::FormCreate() {
    edtReadBuffer->setValue(TDBReadSettings::ReadBuffer);
    // The match is exact and case-sensitive: a stored "american" does not select "AMERICAN" but is
    // kept as typed text by the branch below.
    const int Language =
        cbbNLS_DATE_LANGUAGE->findText(QString::fromStdString(TOracleSettings::NlsDateLanguage),
                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (Language >= 0)
        cbbNLS_DATE_LANGUAGE->setCurrentIndex(Language);
    else
        // A language typed in earlier stays in the box, so OK does not wipe it.
        cbbNLS_DATE_LANGUAGE->setEditText(QString::fromStdString(TOracleSettings::NlsDateLanguage));
    FillFieldTypes();
    // The setting is a single character, turned into a one-character text for the box.
    cbbDecimalSeparator->setCurrentText(QString(QChar(TDBImportSettings::DecimalSeparator)));
    chkNotCreateEmptyFile->setChecked(TDBExportSettings::NotCreateEmptyExportFile);
}

// Rebuilds the list for the database kind of the current source factory. The types and the default
// both come from a table creator made just for this call and freed on return.
void TKestrovaOptionDlg::FillFieldTypes() {
    const TDBObjectFactory* Side = TDBGlobalStore::GetSourceFactory();
    // Without a source factory the list is the one for Oracle.
    const std::string DBType = Side ? Side->GetDBType() : "Oracle";
    cbbDefaultFieldType->clear();
    cbbDefaultFieldType->setCurrentIndex(-1);
    const std::unique_ptr<TTableCreator> Creator = TDBObjectFactory::CreateTableCreator(DBType);
    // A kind without a table creator leaves the box with no items and nothing selected.
    if (!Creator)
        return;
    for (const std::string& Type : Creator->FieldTypes())
        cbbDefaultFieldType->addItem(QString::fromStdString(Type));
    const QString Default = QString::fromStdString(Creator->DefaultFieldType());
    const int Index =
        cbbDefaultFieldType->findText(Default, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Index is -1 when the default is not among the items. The index has to be set before the edit
    // text, because changing it also rewrites the text: in the other order a typed type such as
    // "VARCHAR2(4000)" would be cleared.
    cbbDefaultFieldType->setCurrentIndex(Index);
    if (Index < 0)
        // A type typed in earlier (such as "VARCHAR2(4000)") stays, so OK does not wipe it.
        cbbDefaultFieldType->setEditText(Default);
}

// Each class gets its new values before its own Save, so a Save never writes the old ones. The
// four saves are separate steps: if one throws, the earlier sections are already written, the
// later ones are not, and accept is not reached.
void TKestrovaOptionDlg::btnOKBtnClick() {
    TDBReadSettings::ReadBuffer = edtReadBuffer->value();
    TDBReadSettings::Save();
    TOracleSettings::NlsDateLanguage = cbbNLS_DATE_LANGUAGE->currentText().toStdString();
    TOracleSettings::Save();
    TDBImportSettings::DefaultFieldType = cbbDefaultFieldType->currentText().toStdString();
    const std::string Separator = cbbDecimalSeparator->currentText().toStdString();
    // front must not be called on an empty string, so an empty box leaves the old separator in
    // place. Only the first character counts: ",x" is stored as a comma.
    if (!Separator.empty())
        TDBImportSettings::DecimalSeparator = Separator.front();
    // Saved once for both the field type and the separator, so it has to follow both assignments.
    TDBImportSettings::Save();
    TDBExportSettings::NotCreateEmptyExportFile = chkNotCreateEmptyFile->isChecked();
    TDBExportSettings::Save();
    accept();
}
