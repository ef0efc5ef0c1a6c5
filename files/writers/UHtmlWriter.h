// The HTML destination: a bare page with a fixed style sheet and one table of the rows.
#pragma once

#include "files/base/UFlatFileWriter.h"

#include "core/ports/UFileWriterMakers.h"

#include <string>
#include <string_view>
#include <vector>

/// Writes a page with a fixed style sheet and one table: a row of column names, then one row per
/// record. Names and values are written as text, their markup characters escaped, since the file
/// is opened in a browser.
class THtmlWriter : public TConfiguredFileWriter<TFlatFileWriter, TFileWriterSettings> {
public:
    THtmlWriter() = default;

    /// Opens the file and writes the head, the style sheet and the row of column names.
    void Open() override;
    void Write() override;
    /// Ends the table and the page, then closes the file.
    void Close() override;
    bool WritesNullAsEmpty() override { return true; }

    /// The character set the page declares for an encoding name in any form: the web's label,
    /// which browsers and office programs know ("Shift_JIS" for cp932).
    static std::string CharsetName(const std::string& Encoding);
    /// & < > " ' as entities.
    static void AppendEscaped(std::string& Out, std::string_view Text);

private:
    /// A huge value is read where the source keeps it, never copied whole.
    bool ReadsValueViews() const override { return true; }
    /// Appends Value escaped to FText; past a block, FText is written a block at a time.
    void AppendValue(std::string_view Value);

    bool FOpened = false;
    std::string FText;
};
