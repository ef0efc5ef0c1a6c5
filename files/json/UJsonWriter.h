// The JSON destination: one object per row, in one of four layouts.
#pragma once

#include "files/base/UFlatFileWriter.h"

#include "core/ports/UFileWriterMakers.h"

#include <string>
#include <vector>

/// Writes rows as JSON objects: "Array With Name" (an object whose one member holds the array),
/// "Array Without Name" (a bare array), "One By One" (indented objects one after another) or,
/// for any other layout name ("JSON Lines", "MongoDB Export Format"), one compact object per line.
///
/// Values are written bare for numeric and boolean source columns (or, without source types, for
/// columns whose sample values are all numbers) and for embedded JSON outside text columns; dates
/// with a detected format go out as yyyy-mm-ddThh:nn:ss.zzzZ; everything else is a quoted string.
/// A NULL is null; a text "null" of a source that marks its NULLs is the string "null".
///
/// What is written is always valid JSON text: control characters inside strings and names are
/// escaped, and a value that would be written bare but is no JSON value is quoted instead.
class TJsonWriter : public TConfiguredFileWriter<TFlatFileWriter, TJsonWriterSettings> {
public:
    TJsonWriter() = default;

    void SetJsonFormat(const std::string& Format) override;
    void SetArrayName(const std::string& Name) override;
    const std::string& GetJsonFormat() const { return FJsonFormat; }
    const std::string& GetArrayName() const { return FArrayName; }
    /// The source's column names, by position (tests set them without a source structure).
    void SetSourceColumns(const std::vector<std::string>& Columns) { FSourceColumns = Columns; }

    /// Opens the file and writes the layout's header.
    void Open() override;
    void Write() override;
    /// Ends the last row and writes the layout's footer, then closes the file.
    void Close() override;
    bool NeedReadSourceSample() override { return true; }
    /// Detects the date and all-number columns of the sample.
    void ReadSourceSample(const TSampleRows& SampleRows) override;

    /// The value as written after the colon of its member.
    std::string FormatValue(size_t Position, const std::string& Name, const std::string& Value);

private:
    enum class TLayout { ArrayWithName, ArrayWithoutName, OneByOne, Lines };
    /// Whether FormatValue gives the value as a quoted, escaped text of its own characters.
    bool QuotedAsItIs(size_t Position, const std::string& Name, std::string_view Value) const;
    /// Writes what FText holds and the value as a quoted, escaped text, a block at a time.
    void AppendLargeText(std::string_view Value);
    bool ReadsValueViews() const override { return true; }
    bool IsNumericOrBoolean(size_t Position, const std::string& Name) const;
    bool IsFloat(size_t Position) const;
    /// Whether the source column at the position is of a text type: its values are strings.
    bool IsTextColumn(size_t Position) const;

    size_t FColumnCount = 0;
    std::string FJsonFormat = "Array With Name";
    std::string FArrayName;
    char FDecimalSeparator = '.';
    std::string FEncodingKey;
    TLayout FLayout = TLayout::ArrayWithName;
    /// The comma and line break after the last row written, held back until the next row: the end
    /// of the array needs the row without its comma.
    bool FRowPending = false;
    bool FOpened = false;
    /// The column names of the file's layout, taken at Open: every record is written under them.
    std::vector<std::string> FLayoutNames;
    std::string FText;
};
