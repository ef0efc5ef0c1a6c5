// The about box.
#include "ui/dialogs/UAboutBoxDialog.h"

#include "core/app/UUpdateChecker.h"
#include "support/USysInfo.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

// Turns a full version text into the line the about box shows, and builds that box.
// AboutVersionText works on its argument alone: "7.4.3.221028" becomes "Version 7.4 (Release 3
// Build 221028)". The constructor calls it once, creates the widgets, lays them out in a grid
// inside a raised panel and connects OK to accept. The labels kept as members are owned by their
// Qt parents, so the box has nothing to free itself.
std::string AboutVersionText(const std::string& FullVersion) {
    std::vector<std::string> Parts(4);
    size_t PartIndex = 0;
    for (char Character : FullVersion) {
        if (Character == '.') {
            // A fourth dot raises PartIndex to 4, past the last slot, so the loop ends before
            // Parts is indexed with it. For "1.2.3.4.5" the "5" is dropped.
            if (++PartIndex == Parts.size())
                break;
            continue;
        }
        Parts[PartIndex] += Character;
    }
    return "Version " + Parts[0] + "." + Parts[1] + " (Release " + Parts[2] + " Build " + Parts[3] +
           ")";
}

TAboutBoxDialog::TAboutBoxDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName("AboutBoxDialog");
    setWindowTitle("About");
    setMinimumSize(393, 213);
    auto* Layout = new QVBoxLayout(this);
    auto* Panel = new QFrame(this);
    Panel->setFrameShape(QFrame::Panel);
    Panel->setFrameShadow(QFrame::Raised);
    auto* Grid = new QGridLayout(Panel);
    auto* Icon = new QLabel(Panel);
    Icon->setObjectName("ProgramIcon");
    // An application without a window icon gets the style's computer icon, so the label is not
    // left blank.
    Icon->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32)
                        : QApplication::windowIcon().pixmap(32));
    // The icon covers rows 0 and 1 of column 0, beside the product name and the version; the texts
    // start in column 1.
    Grid->addWidget(Icon, 0, 0, 2, 1, Qt::AlignTop);
    ProductName =
        new QLabel(QString::fromStdString("Kestrova (" + GetAppArchitecture() + ")"), Panel);
    ProductName->setObjectName("ProductName");
    Grid->addWidget(ProductName, 0, 1, 1, 2);
    VersionLabel = new QLabel(QString::fromStdString(AboutVersionText(KestrovaFullVersion)), Panel);
    VersionLabel->setObjectName("VersionLabel");
    Grid->addWidget(VersionLabel, 1, 1, 1, 2);
    auto* HyperType = new QLabel("HomePage:", Panel);
    HyperType->setObjectName("HyperType");
    Grid->addWidget(HyperType, 2, 1);
    HyperLink = new QLabel(Panel);
    HyperLink->setObjectName("HyperLink");
    const QString Address = QString::fromStdString(MakerPageUrl(""));
    HyperLink->setTextFormat(Qt::RichText);
    HyperLink->setText("<a href=\"" + Address + "\">" + Address + "</a>");
    // The label opens the address itself, so no slot is connected for it.
    HyperLink->setOpenExternalLinks(true);
    HyperLink->setCursor(Qt::PointingHandCursor);
    Grid->addWidget(HyperLink, 2, 2);
    // The closing year comes from the system clock each time the box is built: in 2031 it reads
    // "2010-2031".
    Copyright = new QLabel("Copyright (C) 2010-" + QDate::currentDate().toString("yyyy") +
                               " The Kestrova makers. All rights reserved.",
                           Panel);
    Copyright->setObjectName("Copyright");
    Grid->addWidget(Copyright, 3, 1, 1, 2);
    auto* Comments = new QLabel("Moves tabular data between files and an Oracle database.", Panel);
    Comments->setObjectName("Comments");
    Comments->setWordWrap(true);
    Grid->addWidget(Comments, 4, 1, 1, 2);
    Layout->addWidget(Panel);
    // Made without a parent; addLayout below hands it to Layout. The stretches on both sides keep
    // OK in the middle.
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    auto* Ok = new QPushButton("OK", this);
    Ok->setObjectName("OKButton");
    Ok->setDefault(true);
    Buttons->addWidget(Ok);
    Buttons->addStretch();
    Layout->addLayout(Buttons);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
}
