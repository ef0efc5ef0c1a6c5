// The destination page of a task that writes one HTML file per source item: the folder and the
// encoding.
#pragma once

#include "ui/pages/dest/USaveSetDlg.h"

class TSaveFileSetDlg : public TSaveSetDlg {
    Q_OBJECT
public:
    explicit TSaveFileSetDlg(QWidget* Parent = nullptr);
};
