// The SQL window's pictures for kestrova_screens.
#include "app/main/KestrovaScreensSql.h"

#include "app/window/USessionSaveForm.h"
#include "ui/sql/UFieldEditForm.h"
#include "ui/sql/UFieldEditor.h"
#include "ui/main/UFormManager.h"
#include "ui/main/UMainForm.h"
#include "ui/dialogs/USimpleBatchFileCreateDlg.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlResultModel.h"
#include "ui/base/UTextViewerForm.h"

#include "platform/db/VirtualTable.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <string>

namespace {

/// A small picture for the picture viewer.
std::string SamplePicture() {
    QImage Picture(160, 100, QImage::Format_RGB32);
    Picture.fill(QColor(230, 240, 250));
    QPainter Painter(&Picture);
    Painter.setBrush(QColor(200, 60, 40));
    Painter.drawEllipse(QPoint(80, 50), 36, 36);
    // The painter has to be finished with the image before the image is saved.
    Painter.end();
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Picture.save(&Buffer, "PNG");
    // The size is passed because PNG data holds zero bytes; built from the pointer alone, the
    // string would end at the first of them.
    return std::string(Png.constData(), static_cast<size_t>(Png.size()));
}

} // namespace

bool RenderSqlWindowScreens(const TScreenRenderer& Render) {
    bool AllSaved = true;
    // An in-memory table takes the place of a query result, so these pictures need no database.
    // Its fields are defined before Open, and the records are added after it.
    db::VirtualTable Table;
    Table.AddField("ID", TFieldType::ftInteger);
    Table.AddField("NOTES", TFieldType::ftOraClob);
    Table.AddField("PHOTO", TFieldType::ftOraBlob);
    Table.AddField("CREATED", TFieldType::ftDateTime);
    Table.Open();
    Table.AppendRecord({"1",
                        "Harbour district, north side.\nSurveyed in spring; the second survey "
                        "found two more wells.\nSee the attached photo.",
                        SamplePicture(), "2024-02-29 13:45:10"});
    // The length is explicit because the value is bytes, not text: 2 letters, 4 escaped bytes and
    // the 7 characters of " record" make 13. It is no picture, so the blob editor has something to
    // show as hexadecimal.
    Table.AppendRecord(
        {"2", "Hill town.", std::string("KV\x01\x02\x03\xff record", 13), "1999-12-31 23:59:59"});
    Table.First();
    TSqlResultModel Model;
    Model.Attach(&Table);

    // Binds an editor to one cell, then renders its form. Source, field and row (from 0) are set
    // before FormShow, which loads the cell's value. The form is reached through the editor, so
    // the editor must outlive the call.
    auto Editor = [&](TFieldEditor& Item, const char* Field, int Row, const std::string& Name) {
        Item.SetDataSource(&Model);
        Item.SetDataField(Field);
        Item.SetReadOnly(true);
        Item.SetRow(Row);
        TCommonFieldEditForm& Form = Item.GetEditForm();
        Form.FormShow();
        return Render(Form, Name);
    };
    TStringEditor Text;
    AllSaved &= Editor(Text, "NOTES", 0, "FieldEditor-Text");
    TDateEditor Date;
    AllSaved &= Editor(Date, "CREATED", 0, "FieldEditor-Date");
    TBlobEditor Picture;
    AllSaved &= Editor(Picture, "PHOTO", 0, "FieldEditor-Picture");
    TBlobEditor Bytes;
    AllSaved &= Editor(Bytes, "PHOTO", 1, "FieldEditor-Hex");

    TTextViewerForm Viewer;
    Viewer.SetCaption("PHOTO");
    Viewer.memLog->setPlainText("4B5601020 3FF207265636F7264");
    AllSaved &= Render(Viewer, "TextViewerForm");

    TSessionSaveForm Save;
    // Written straight into the widgets, because Execute, which would copy Description and
    // FileName there, is not called.
    Save.lblDescription->setText("Save Session (Table To File  SCOTT.CITIES -> cities.csv)");
    Save.edtSessionFile->setText("/home/user/Documents/cities.uld");
    AllSaved &= Render(Save, "SessionSaveDlg");
    TSimpleBatchFileCreateDlg Batch;
    Batch.SetSessionFile("/home/user/Documents/cities.uld");
    AllSaved &= Render(Batch, "SimpleBatchFileCreateDlg");
    return AllSaved;
}

bool RenderSqlResultScreen(TMainForm& MainForm, const std::string& Sql,
                           const TScreenRenderer& Render) {
    TSqlForm* Page = MainForm.GetFormManager().NewQuery();
    Page->SetSql(Sql);
    Page->RunQuery();
    // The query may still be running when RunQuery returns; without this wait the picture could
    // show a grid without its rows.
    Page->WaitForRun();
    return Render(MainForm, "MainForm-SqlResult");
}
