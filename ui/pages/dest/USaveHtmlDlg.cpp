// The wizard page that names an HTML table output file.
#include "ui/pages/dest/USaveHtmlDlg.h"

#include "core/options/dest/UHtmlExportOptions.h"

TSaveHtmlDlg::TSaveHtmlDlg(QWidget* Parent)
    : TSaveFileDlg({.FormName = "SaveHtmlDlg",
                    .NullIfTitle = "NULLIF",
                    .NumberRows = true,
                    .EncodingCaption = "Encoding:",
                    .Filter = "HTML files (*.html;*.htm)|*.html;*.htm",
                    .DefaultExt = "html"},
                   Parent) {}

// Nothing of its own to show or store; the cast still refuses a task of another format.
void TSaveHtmlDlg::LoadExportOptions() {
    ExportOptionsAs<THtmlExportOptions>();
}

void TSaveHtmlDlg::SaveExportOptions() {
    ExportOptionsAs<THtmlExportOptions>();
}
