// The HTML destination: a bare page with a fixed style sheet and one table of the rows.
#include "files/writers/UHtmlWriter.h"

#include "files/base/UEncodingList.h"

// Writes the rows as one HTML table: Open puts out the page head and a row of column names, Write
// one table row per record, and Close the closing tags. Open and Write share the buffer FText,
// which each starts afresh, and names and values enter it through AppendEscaped. The encoding has
// to be set before Open, because the page declares its character set there.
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
        // Text that needs no escape is copied in runs: for "a<b", "a" and the entity are added at
        // Index 1, Plain becomes 2, and the append after the loop adds "b".
        Out.append(Text.substr(Plain, Index - Plain));
        Out += Entity;
        Plain = Index + 1;
    }
    Out.append(Text.substr(Plain));
}

std::string THtmlWriter::CharsetName(const std::string& Encoding) {
    return CharsetLabel(Encoding, TCharsetLabelFor::Html);
}

void THtmlWriter::Open() {
    PrepareDateFormats();
    OpenFile();
    // Set only after OpenFile returns, so an opening that throws does not mark the page as begun
    // for Close.
    FOpened = true;
    // Without a declared character set a reader guesses one, and non-ASCII text reads wrong.
    FText = "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
            CharsetName(FEncoding) +
            "\">\r\n"
            "<style type=\"text/css\">\r\n"
            "body { padding:0px; margin: 0px auto; text-align: center; background-color: "
            "#DEE3E7;}\r\n"
            "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
            "table { width: 90%; border-collapse: collapse; }\r\n"
            "td { border: 1px outset #D1D7DC;}\r\n"
            "</style>\r\n"
            "</head>\r\n"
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

/// A value is escaped and written a block of this size at a time.
static constexpr size_t HtmlBlockBytes = size_t{1} << 20;

void THtmlWriter::AppendValue(std::string_view Value) {
    while (FText.size() + Value.size() > HtmlBlockBytes) {
        // The cut is made before escaping, so it cannot split an entity. The room counts unescaped
        // bytes, and FText may therefore pass the block size: a double quote grows from 1 byte to
        // 6.
        const size_t Cut =
            Utf8CutFrom(Value, HtmlBlockBytes > FText.size() ? HtmlBlockBytes - FText.size() : 0);
        AppendEscaped(FText, Value.substr(0, Cut));
        Value.remove_prefix(Cut);
        WriteText(FText);
        FText.clear();
    }
    AppendEscaped(FText, Value);
}

void THtmlWriter::Write() {
    WriteDatesInTheirFormats();
    BeginRow();
    FText = "<tr>\r\n";
    for (size_t Position = 0; Position < FValues.size(); ++Position) {
        FText += "<td>";
        AppendValue(ValueAt(Position));
        FText += "</td>\r\n";
    }
    FText += "</tr>\r\n";
    WriteText(FText);
    if (FText.capacity() > (size_t{4} << 20))
        std::string().swap(FText);
}

void THtmlWriter::Close() {
    // The closing tags have to go out before the base closes the file. Resetting FOpened
    // afterwards keeps a second Close from writing them again.
    if (FOpened && IsFileOpen())
        WriteText("</table>\r\n</body>\r\n</html>");
    FOpened = false;
    TFlatFileWriter::Close();
}
