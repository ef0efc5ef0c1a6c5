// The update notice window: "Upgrade Notify" at start when a newer version exists, "Check Update"
// when the user asks.
#pragma once

#include "core/app/UUpdateChecker.h"

#include <QDialog>

class QCheckBox;
class QLabel;

/// The notice window, made per showing.
class TNotifyUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNotifyUpdateDlg(QWidget* Parent = nullptr);

    /// Shows the texts (caption, the two lines and the link).
    void SetTexts(const TUpdateNoticeTexts& Texts);
    /// Writes NotNotifyUpdate at once: "-1" ticked, "0" cleared.
    void chkNotShowClick();

    /// The automatic check of a start (a notice only when a newer version exists).
    static void NotifyUpdate();
    /// The check the user asked for; always answers.
    static void CheckUpdate();

    QLabel* lblHeader;
    QLabel* lblNotify;
    QLabel* lblLink;
    QCheckBox* chkNotShow;
};

/// Shows the notice window through the prompt service; check errors as an error box.
class TWindowUpdateNoticePresenter : public TUpdateNoticePresenter {
public:
    void ShowNotice(const TUpdateNoticeTexts& Texts) override;
    void ShowError(const std::string& Text) override;
};
