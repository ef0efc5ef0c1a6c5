// The destination page of a task that writes one HTML file per source item.
#include "ui/pages/dest/USaveFileSetDlg.h"

TSaveFileSetDlg::TSaveFileSetDlg(QWidget* Parent)
    : TSaveSetDlg("SaveFileSetDlg", "Data Folder:", "Encoding:", Parent) {}
