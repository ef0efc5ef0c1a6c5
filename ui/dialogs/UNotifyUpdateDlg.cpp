// The update notice window.
#include "ui/dialogs/UNotifyUpdateDlg.h"

#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the update notice window and connects it to the update checker's free functions. The
// static NotifyUpdate and CheckUpdate each make a presenter and pass it to the function of the
// same name; that function reports back through ShowNotice or ShowError. ShowNotice makes a fresh
// dialog, fills it with SetTexts and runs it through the prompt service. The reminder tick is
// written when it is clicked, not when the window closes.
static QLabel* NoticeLabel(QWidget* Parent, const char* Name, const char* Text) {
    auto* Label = new QLabel(Text, Parent);
    Label->setObjectName(Name);
    QFont Font("Tahoma");
    Font.setPixelSize(13);
    Label->setFont(Font);
    return Label;
}

// The caption and texts set here are placeholders until SetTexts replaces them; the link stays
// empty until then.
TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("NotifyUpdateDlg");
    setWindowTitle("Upgrade Notify");
    setMinimumSize(460, 163);
    // The selector names the class, so the colour applies to the dialog and not to its labels or
    // button. It has to change along with the class name.
    setStyleSheet("TNotifyUpdateDlg { background-color: #FFFBF0; }");
    auto* Layout = new QVBoxLayout(this);
    auto* Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::Box);
    auto* BevelLayout = new QVBoxLayout(Bevel);
    lblHeader = NoticeLabel(Bevel, "lblHeader", "Updates are available for ");
    lblNotify = NoticeLabel(Bevel, "lblNotify", "Please download and install latest version from ");
    lblLink = NoticeLabel(Bevel, "lblLink", "");
    lblLink->setTextFormat(Qt::RichText);
    lblLink->setOpenExternalLinks(true);
    lblLink->setCursor(Qt::PointingHandCursor);
    BevelLayout->addWidget(lblHeader);
    BevelLayout->addWidget(lblNotify);
    BevelLayout->addWidget(lblLink);
    Layout->addWidget(Bevel);
    auto* Bottom = new QHBoxLayout;
    chkNotShow = new QCheckBox("Do not remind me again", this);
    chkNotShow->setObjectName("chkNotShow");
    Bottom->addWidget(chkNotShow);
    Bottom->addStretch();
    auto* Close = new QPushButton("Close", this);
    Close->setObjectName("btnClose");
    Bottom->addWidget(Close);
    Layout->addLayout(Bottom);
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(chkNotShow, &QCheckBox::clicked, this, Guarded([this] { chkNotShowClick(); }));
}

void TNotifyUpdateDlg::SetTexts(const TUpdateNoticeTexts& Texts) {
    setWindowTitle(QString::fromStdString(Texts.Caption));
    lblHeader->setText(QString::fromStdString(Texts.Header));
    lblNotify->setText(QString::fromStdString(Texts.Notify));
    // The link goes into both the attribute and the visible text, so it is escaped first: a quote
    // in it would otherwise end the attribute early, and an ampersand could be read as an entity.
    const QString Link = QString::fromStdString(Texts.Link).toHtmlEscaped();
    lblLink->setText("<a href=\"" + Link + "\" style=\"color: blue;\">" + Link + "</a>");
}

void TNotifyUpdateDlg::chkNotShowClick() {
    // The box has already switched when clicked is emitted, so isChecked gives the new state.
    WriteNotNotifyUpdate(chkNotShow->isChecked());
}

// The leading :: picks the free function. Without it the name would find this static member, which
// takes no presenter.
void TNotifyUpdateDlg::NotifyUpdate() {
    TWindowUpdateNoticePresenter Presenter;
    ::NotifyUpdate(Presenter);
}

// Needs the leading :: for the same reason as NotifyUpdate.
void TNotifyUpdateDlg::CheckUpdate() {
    TWindowUpdateNoticePresenter Presenter;
    ::CheckUpdate(Presenter);
}

void TWindowUpdateNoticePresenter::ShowNotice(const TUpdateNoticeTexts& Texts) {
    TNotifyUpdateDlg Dialog(QApplication::activeWindow());
    // The texts go in before the dialog runs, so the placeholders are not what the user sees.
    Dialog.SetTexts(Texts);
    GetPrompt().ExecDialog(Dialog);
}

void TWindowUpdateNoticePresenter::ShowError(const std::string& Text) {
    GetPrompt().ShowError(Text);
}
