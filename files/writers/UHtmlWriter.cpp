// The HTML destination: a bare page with a fixed style sheet and one table of the rows.
#include "files/writers/UHtmlWriter.h"

void THtmlWriter::AppendEscaped(std::string& Out, std::string_view Text) {
    size_t Plain = 0;
    for (size_t Index = 0; Index < Text.size(); ++Index) {
        const char* Entity = nullptr;
        switch (Text[Index]) {
        case '&':
            Entity = "&amp;";
            break;
        case '<':
            Entity = "&lt;";
            break;
        case '>':
            Entity = "&gt;";
            break;
        case '"':
            Entity = "&quot;";
            break;
        case '\'':
            Entity = "&#39;";
            break;
        default:
            continue;
        }
        Out.append(Text.substr(Plain, Index - Plain));
        Out += Entity;
        Plain = Index + 1;
    }
    Out.append(Text.substr(Plain));
}

void THtmlWriter::Open() {
    OpenFile();
    FOpened = true;
    FText = "<html>\r\n"
            "<style type=\"text/css\">\r\n"
            "body { padding:0px; margin: 0px auto; text-align: center; background-color: "
            "#DEE3E7;}\r\n"
            "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
            "table { width: 90%; border-collapse: collapse; }\r\n"
            "td { border: 1px outset #D1D7DC;}\r\n"
            "</style>\r\n"
            "<body>\r\n"
            "<br />\r\n"
            "<table>\r\n"
            "<tr>\r\n";
    for (const std::string& Name : GetColumnNames()) {
        FText += "<td>";
        AppendEscaped(FText, Name);
        FText += "</td>\r\n";
    }
    FText += "</tr>\r\n";
    WriteText(FText);
    ClearValues();
}

void THtmlWriter::Write() {
    FText = "<tr>\r\n";
    for (const std::string& Value : FValues) {
        FText += "<td>";
        AppendEscaped(FText, Value);
        FText += "</td>\r\n";
    }
    FText += "</tr>\r\n";
    WriteText(FText);
}

void THtmlWriter::Close() {
    if (FOpened && IsFileOpen())
        WriteText("</table>\r\n</body>\r\n</html>");
    FOpened = false;
    TFlatFileWriter::Close();
}
