// The XML destination: a declaration, a root element and one record element per row.
#pragma once

#include "files/base/UFlatFileWriter.h"

#include "core/ports/UFileWriterMakers.h"

#include <string>
#include <string_view>
#include <vector>

/// Writes rows as record elements under a root element, the columns as child elements ("Child
/// Element") or as attributes ("Attribute"). Values of large-object source columns go into CDATA
/// sections. The file is written in the encoding asked for, and the declaration names it as XML
/// readers know it (CharsetLabel): "UTF-8", "UTF-16" (UCS-2 LE, with its mark), "UTF-16BE",
/// "UTF-32", "ISO-8859-2", "windows-1252", "CP932".
///
/// What is written is always a well-formed document that reads back into the same values: names
/// that are no XML names, and attributes of names XML keeps for itself, fail the item at Open, a
/// value holding a character XML cannot hold fails its row, and line breaks and tabs that a parser
/// would normalise are written as character references.
class TXmlWriter : public TConfiguredFileWriter<TFlatFileWriter, TXmlWriterSettings> {
public:
    TXmlWriter() = default;

    void SetRootName(const std::string& Name) override;
    void SetRecordName(const std::string& Name) override;
    void SetFieldNodeType(const std::string& NodeType) override;
    /// The source's column names, by position (tests set them without a source structure).
    void SetSourceColumns(const std::vector<std::string>& Columns) { FSourceColumns = Columns; }

    /// Fills in the default names, checks every name, opens the file and writes the declaration
    /// and the root's start tag.
    void Open() override;
    void Write() override;
    /// Writes the root's end tag and closes the file; the record name is forgotten, so a writer
    /// used again takes the next table's name.
    void Close() override;
    bool WritesNullAsEmpty() override { return true; }

    /// The name the declaration gives an encoding (any form of its name).
    static std::string DeclaredEncodingName(const std::string& Encoding);
    /// & < > ' " as entities; in attribute values also tab and line breaks as character
    /// references, in element text the carriage return.
    static void AppendEscaped(std::string& Out, std::string_view Text, bool InAttribute);
    /// Empty stays empty; otherwise the value alone in a CDATA section, or as escaped text when it
    /// holds "]]>" or a carriage return.
    static void AppendCData(std::string& Out, std::string_view Text);

private:
    bool IsLobColumn(size_t Position) const;
    void CheckValue(size_t Position, const std::string& Name, std::string_view Value) const;
    bool ReadsValueViews() const override { return true; }
    /// Writes what FText holds and then the value, as AppendEscaped (AsSection: AppendCData)
    /// gives it, a block at a time: a huge value is never copied whole.
    void PutLargeValue(std::string_view Value, bool InAttribute, bool AsSection);

    std::string FFieldNodeType;
    std::string FRootName;
    std::string FRecordName;
    bool FAsAttributes = false;
    bool FOpened = false;
    /// The column names of the file's layout, taken at Open: every record is written under them.
    std::vector<std::string> FLayoutNames;
    std::vector<char> FLobColumns;
    std::string FText;
};
