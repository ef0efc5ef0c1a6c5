// The about box: product name with the build's architecture, version, home page and notice.
#pragma once

#include <QDialog>

class QLabel;

/// Made per showing and freed after it.
class TAboutBoxDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBoxDialog(QWidget* Parent = nullptr);

    QLabel* ProductName;
    QLabel* VersionLabel;
    QLabel* HyperLink;
    QLabel* Copyright;
};

/// "Version %s.%s (Release %s Build %s)" from the four parts of a full version text
/// ("7.4.3.221028"); missing parts are empty.
std::string AboutVersionText(const std::string& FullVersion);
