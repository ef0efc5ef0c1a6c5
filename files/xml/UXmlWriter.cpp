// The XML destination: a declaration, a root element and one record element per row.
#include "files/xml/UXmlWriter.h"

#include "files/base/UEncodingList.h"

#include "platform/base/Error.h"
#include "tables/UTableInfo.h"

#include <algorithm>
#include <cstdio>

void TXmlWriter::SetRootName(const std::string& Name) {
    FRootName = Name;
}

void TXmlWriter::SetRecordName(const std::string& Name) {
    FRecordName = Name;
}

void TXmlWriter::SetFieldNodeType(const std::string& NodeType) {
    FFieldNodeType = NodeType;
}

std::string TXmlWriter::DeclaredEncodingName(const std::string& Encoding) {
    // UCS-2 LE goes out with its byte-order mark, which tells the byte order to a reader of UTF-16.
    if (NormalizeEncodingName(EncodingNameToKey(Encoding)) == "ucs2le")
        return "UTF-16";
    return CharsetLabel(Encoding, TCharsetLabelFor::Xml);
}

void TXmlWriter::AppendEscaped(std::string& Out, std::string_view Text, bool InAttribute) {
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
        case '\'':
            Entity = "&apos;";
            break;
        case '"':
            Entity = "&quot;";
            break;
        case '\r':
            // A parser turns a raw carriage return into a line feed.
            Entity = "&#13;";
            break;
        case '\n':
            // In an attribute a raw line break or tab would read back as a blank.
            Entity = InAttribute ? "&#10;" : nullptr;
            break;
        case '\t':
            Entity = InAttribute ? "&#9;" : nullptr;
            break;
        default:
            break;
        }
        if (!Entity)
            continue;
        Out.append(Text.substr(Plain, Index - Plain));
        Out += Entity;
        Plain = Index + 1;
    }
    Out.append(Text.substr(Plain));
}

void TXmlWriter::AppendCData(std::string& Out, std::string_view Text) {
    if (Text.empty())
        return;
    // A section cannot hold its own end marker, and a carriage return inside it would read back
    // as a line feed: such values go out as escaped text.
    if (Text.find("]]>") != std::string_view::npos || Text.find('\r') != std::string_view::npos) {
        AppendEscaped(Out, Text, /*InAttribute=*/false);
        return;
    }
    // Nothing between the tags but the section: every reader takes what stands there as the value.
    Out += "<![CDATA[";
    Out.append(Text);
    Out += "]]>";
}

bool TXmlWriter::IsLobColumn(size_t Position) const {
    return Position < FLobColumns.size() && FLobColumns[Position];
}

void TXmlWriter::CheckValue(size_t Position, const std::string& Name,
                            std::string_view Value) const {
    (void)Position;
    for (size_t Index = 0; Index < Value.size(); ++Index) {
        const unsigned char C = static_cast<unsigned char>(Value[Index]);
        unsigned Code = 0;
        if (C < 0x20 && C != '\t' && C != '\n' && C != '\r')
            Code = C;
        else if (C == 0xEF && Index + 2 < Value.size() &&
                 static_cast<unsigned char>(Value[Index + 1]) == 0xBF &&
                 (static_cast<unsigned char>(Value[Index + 2]) & 0xFE) == 0xBE)
            Code = 0xFFFE + (static_cast<unsigned char>(Value[Index + 2]) & 1);
        else
            continue;
        char Hex[8];
        std::snprintf(Hex, sizeof(Hex), "%04X", Code);
        throw EKestrova("The value of column " + Name + " holds the character U+" + Hex +
                        ", which an XML file cannot hold");
    }
}

void TXmlWriter::Open() {
    PrepareDateFormats();
    if (FRecordName.empty())
        FRecordName = !FTableName.empty() ? FTableName : "Record";
    if (FRootName.empty())
        FRootName = "DataSet";
    if (FFieldNodeType.empty())
        FFieldNodeType = "Child Element";
    FAsAttributes = FFieldNodeType == "Attribute";
    const std::vector<std::string>& Names = GetColumnNames();
    // A name that is no XML name would leave a file no reader accepts: refused before writing.
    const auto CheckName = [this](const std::string& What, const std::string& Name) {
        if (!IsXmlName(Name))
            throw EKestrova("The " + What + " \"" + Name +
                            "\" is not a valid XML name; the XML file " + FFileName +
                            " was not written");
    };
    CheckName("root name", FRootName);
    CheckName("record name", FRecordName);
    for (size_t Position = 0; Position < Names.size(); ++Position) {
        if (Names[Position].empty())
            continue;
        if (std::string Problem = ColumnNameProblem(Names[Position], FAsAttributes);
            !Problem.empty()) {
            Problem[0] = 'T';
            throw EKestrova(Problem + "; the XML file " + FFileName + " was not written");
        }
        if (!FAsAttributes)
            continue;
        for (size_t Earlier = 0; Earlier < Position; ++Earlier)
            if (Names[Earlier] == Names[Position])
                throw EKestrova("The column name \"" + Names[Position] +
                                "\" appears twice; one element cannot hold two attributes of one "
                                "name, the XML file " +
                                FFileName + " was not written");
    }
    // Large-object columns by their source type; a column without a type entry is no such one.
    FLobColumns.assign(Names.size(), 0);
    if (FFieldTypes.Count() > 0)
        for (size_t Position = 0; Position < Names.size() && Position < FSourceColumns.size();
             ++Position) {
            TFieldType Type = TFieldType::ftUnknown;
            if (FFieldTypes.TryGetValue(FSourceColumns[Position], Type) && IsLobFieldType(Type))
                FLobColumns[Position] = 1;
        }
    const std::string Declared = DeclaredEncodingName(FEncoding);
    // Later tables of a many-to-one run write their records under these names too.
    FLayoutNames = Names;
    OpenFile();
    FOpened = true;
    WriteText("<?xml version=\"1.0\" encoding=\"" + Declared + "\"?>\r\n<" + FRootName + ">\r\n");
    ClearValues();
}

/// Values from this size on are written a block at a time.
static constexpr size_t XmlBlockBytes = size_t{1} << 20;

void TXmlWriter::Write() {
    WriteDatesInTheirFormats();
    BeginRow();
    const std::vector<std::string>& Names =
        FLayoutNames.size() == GetColumnNames().size() ? FLayoutNames : GetColumnNames();
    for (size_t Position = 0; Position < Names.size() && Position < FValues.size(); ++Position)
        if (!Names[Position].empty())
            CheckValue(Position, Names[Position], ValueAt(Position));
    FText.clear();
    FText += "  <";
    FText += FRecordName;
    FText += FAsAttributes ? " " : ">\r\n";
    for (size_t Position = 0; Position < Names.size(); ++Position) {
        const std::string& Name = Names[Position];
        if (Name.empty())
            continue;
        const std::string_view Value = ValueAt(Position);
        const bool Large = Value.size() >= XmlBlockBytes;
        if (FAsAttributes) {
            FText += Name;
            FText += "=\"";
            if (Large)
                PutLargeValue(Value, /*InAttribute=*/true, /*AsSection=*/false);
            else
                AppendEscaped(FText, Value, /*InAttribute=*/true);
            FText += "\" ";
            continue;
        }
        FText += "    <";
        FText += Name;
        FText += '>';
        if (Large)
            PutLargeValue(Value, /*InAttribute=*/false, IsLobColumn(Position));
        else if (IsLobColumn(Position))
            AppendCData(FText, Value);
        else
            AppendEscaped(FText, Value, /*InAttribute=*/false);
        FText += "</";
        FText += Name;
        FText += ">\r\n";
    }
    if (FAsAttributes) {
        FText += "/>\r\n";
    } else {
        FText += "  </";
        FText += FRecordName;
        FText += ">\r\n";
    }
    WriteText(FText);
    if (FText.capacity() > (size_t{4} << 20))
        std::string().swap(FText);
}

void TXmlWriter::PutLargeValue(std::string_view Value, bool InAttribute, bool AsSection) {
    if (AsSection && Value.find("]]>") == std::string_view::npos &&
        Value.find('\r') == std::string_view::npos) {
        FText += "<![CDATA[";
        WriteText(FText);
        FText.clear();
        // Converted a block at a time where the encoding is not UTF-8.
        WriteText(Value);
        FText += "]]>";
        return;
    }
    while (!Value.empty()) {
        const size_t Cut = Utf8CutFrom(Value, XmlBlockBytes);
        AppendEscaped(FText, Value.substr(0, Cut), InAttribute);
        Value.remove_prefix(Cut);
        WriteText(FText);
        FText.clear();
    }
}

void TXmlWriter::Close() {
    if (FOpened && IsFileOpen())
        WriteText("</" + FRootName + ">");
    FOpened = false;
    FRecordName.clear();
    TFlatFileWriter::Close();
}
