// The JSON destination: one object per row, in one of four layouts.
#include "files/json/UJsonWriter.h"

#include "files/json/JsonTools.h"
#include "files/base/UEncodingList.h"
#include "files/json/UJsonFormatDetector.h"
#include "files/base/UTxtFileUtils.h"

#include "platform/text/DateTime.h"
#include "support/UStrUtils.h"
#include "tables/UDateFormatParser.h"
#include "tables/UDateValueWriter.h"
#include "tables/UTableInfo.h"

#include <algorithm>
#include <memory>

void TJsonWriter::SetJsonFormat(const std::string& Format) {
    FJsonFormat = Format;
}

void TJsonWriter::SetArrayName(const std::string& Name) {
    FArrayName = Name;
}

void TJsonWriter::ReadSourceSample(const TSampleRows& SampleRows) {
    if (!FDestOptions)
        return;
    // The numbers are found from the sample; the dates keep the formats the column map gives
    // them, and a column without one is written as it is read.
    const TTextList Formats = FDestOptions->FDateFormats;
    FDestOptions->DetectDateAndNumberFields(SampleRows);
    FDestOptions->FDateFormats = Formats;
}

void TJsonWriter::Open() {
    PrepareDateFormats();
    FEncodingKey = EncodingNameToKey(FEncoding);
    FDecimalSeparator = GetSystemDecimalSeparator();
    FColumnCount = GetColumnNames().size();
    if (FJsonFormat == "Array With Name")
        FLayout = TLayout::ArrayWithName;
    else if (FJsonFormat == "Array Without Name")
        FLayout = TLayout::ArrayWithoutName;
    else if (FJsonFormat == "One By One")
        FLayout = TLayout::OneByOne;
    else
        FLayout = TLayout::Lines;
    FRowPending = false;
    // Later tables of a many-to-one run write their records under these names too.
    FLayoutNames = GetColumnNames();
    OpenFile();
    FOpened = true;
    if (FArrayName.empty())
        FArrayName = !FTableName.empty() ? FTableName : ExtractFileNameNoExt(FFileName);
    if (FLayout == TLayout::ArrayWithName) {
        std::string Header = "{\r\n\t";
        Header += EncodeJsonString(FArrayName);
        Header += ":\r\n\t[\r\n";
        WriteText(Header);
    } else if (FLayout == TLayout::ArrayWithoutName) {
        WriteText("[\r\n");
    }
    ClearValues();
}

/// Appends the text with backslashes and quotes escaped, and every control character too (raw
/// ones would make the file invalid JSON).
static void AppendEscaped(std::string& Out, std::string_view Text) {
    const std::string Encoded = EncodeJsonString(Text);
    Out.append(Encoded, 1, Encoded.size() - 2);
}

/// Text is written a block at a time from this size on.
static constexpr size_t JsonBlockBytes = size_t{1} << 20;

bool TJsonWriter::QuotedAsItIs(size_t Position, const std::string& Name,
                               std::string_view Value) const {
    if (FDestOptions) {
        const std::string Format = FDestOptions->FDateFormats.Value(Name);
        if (!Format.empty() && Format != "Not A Date")
            return false;
    }
    if (FDecimalSeparator != '.' && IsFloat(Position))
        return false;
    if (IsTextColumn(Position))
        return true;
    return !TJsonFormatDetector::IsObjectText(Value) && !TJsonFormatDetector::IsArrayText(Value) &&
           !IsNumericOrBoolean(Position, Name);
}

void TJsonWriter::AppendLargeText(std::string_view Value) {
    FText += '"';
    while (!Value.empty()) {
        const size_t Cut = Utf8CutFrom(Value, JsonBlockBytes);
        AppendEscaped(FText, Value.substr(0, Cut));
        Value.remove_prefix(Cut);
        WriteText(FText);
        FText.clear();
    }
    FText += '"';
}

bool TJsonWriter::IsFloat(size_t Position) const {
    if (Position >= FSourceColumns.size())
        return false;
    TFieldType Type = TFieldType::ftUnknown;
    return FFieldTypes.TryGetValue(FSourceColumns[Position], Type) && Type == TFieldType::ftFloat;
}

bool TJsonWriter::IsTextColumn(size_t Position) const {
    if (Position >= FSourceColumns.size())
        return false;
    TFieldType Type = TFieldType::ftUnknown;
    return FFieldTypes.TryGetValue(FSourceColumns[Position], Type) &&
           (IsStringFieldType(Type) || IsTextLobFieldType(Type));
}

bool TJsonWriter::IsNumericOrBoolean(size_t Position, const std::string& Name) const {
    if (FFieldTypes.Count() > 0) {
        if (Position >= FSourceColumns.size())
            return false;
        TFieldType Type = TFieldType::ftUnknown;
        if (!FFieldTypes.TryGetValue(FSourceColumns[Position], Type))
            return false;
        return IsNumericFieldType(Type) || Type == TFieldType::ftBoolean;
    }
    return FDestOptions && FDestOptions->FNumericFieldNames.Contains(Name);
}

std::string TJsonWriter::FormatValue(size_t Position, const std::string& Name,
                                     const std::string& Value) {
    // A NULL is JSON's null; where the engine marks NULLs, a text "null" is a text like any other.
    if (Value == "null" && IsNullAt(Position))
        return "null";
    // A date is the text of its column's format, written before (WriteDatesInTheirFormats).
    if (WritesDateAt(Position)) {
        if (Value.empty())
            return "null";
        std::string Out = "\"";
        AppendEscaped(Out, Value);
        Out += '"';
        return Out;
    }
    std::string Text = Value;
    if (FDecimalSeparator != '.' && IsFloat(Position)) {
        const size_t Separator = Text.find(FDecimalSeparator);
        if (Separator != std::string::npos)
            Text[Separator] = '.';
    }
    bool Bare = false;
    if (IsTextColumn(Position)) {
        // A text that looks like JSON is still a text: a reader gets back the same characters.
    } else if (TJsonFormatDetector::IsObjectText(Text) || TJsonFormatDetector::IsArrayText(Text))
        Bare = IsStrictJsonText(Text);
    else if (IsNumericOrBoolean(Position, Name))
        Bare = Text.empty() || Text == "true" || Text == "false" || IsStrictJsonNumber(Text);
    if (Bare)
        return Text.empty() ? "null" : Text;
    std::string Out = "\"";
    AppendEscaped(Out, Text);
    Out += '"';
    return Out;
}

void TJsonWriter::Write() {
    WriteDatesInTheirFormats();
    BeginRow();
    FText.clear();
    if (FRowPending)
        FText += ",\r\n";
    const char* Indent = "";
    const char* MemberIndent = "";
    switch (FLayout) {
    case TLayout::ArrayWithName:
        Indent = "\t\t";
        MemberIndent = "\t\t\t";
        break;
    case TLayout::ArrayWithoutName:
        Indent = "\t";
        MemberIndent = "\t\t";
        break;
    case TLayout::OneByOne:
        MemberIndent = "\t";
        break;
    case TLayout::Lines:
        break;
    }
    const bool MultiLine = FLayout != TLayout::Lines;
    FText += Indent;
    FText += MultiLine ? "{\r\n" : "{";
    const std::vector<std::string>& Names = GetColumnNames();
    for (size_t Position = 0; Position < FColumnCount && Position < Names.size(); ++Position) {
        const std::string& Name = Names[Position];
        if (Name.empty())
            continue;
        const std::string_view Value = ValueAt(Position);
        FText += MemberIndent;
        FText += '"';
        AppendEscaped(FText, Position < FLayoutNames.size() && !FLayoutNames[Position].empty()
                                 ? FLayoutNames[Position]
                                 : Name);
        FText += "\":";
        if (Value.size() >= JsonBlockBytes && QuotedAsItIs(Position, Name, Value)) {
            // A huge text is escaped and written a block at a time, never copied whole.
            AppendLargeText(Value);
        } else if (Position < FIsView.size() && FIsView[Position]) {
            FText += FormatValue(Position, Name, std::string(Value));
        } else {
            static const std::string None;
            FText +=
                FormatValue(Position, Name, Position < FValues.size() ? FValues[Position] : None);
        }
        if (Position + 1 < FColumnCount)
            FText += ',';
        if (MultiLine)
            FText += "\r\n";
    }
    FText += Indent;
    if (FLayout == TLayout::ArrayWithName || FLayout == TLayout::ArrayWithoutName) {
        FText += "}";
        FRowPending = true;
    } else {
        // One object after another needs no comma: the file stays a valid stream of JSON texts.
        FText += "}\r\n";
    }
    WriteText(FText);
    if (FText.capacity() > (size_t{4} << 20))
        std::string().swap(FText);
}

void TJsonWriter::Close() {
    if (FOpened && IsFileOpen()) {
        // The last row of an array ends without its comma.
        std::string Tail;
        if (FRowPending)
            Tail = "\r\n";
        if (FLayout == TLayout::ArrayWithName)
            Tail += "\t]\r\n}";
        else if (FLayout == TLayout::ArrayWithoutName)
            Tail += "]";
        if (!Tail.empty())
            WriteText(Tail);
    }
    FRowPending = false;
    FOpened = false;
    TFlatFileWriter::Close();
}
