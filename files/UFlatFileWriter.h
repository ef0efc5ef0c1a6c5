// Base of the text destinations: the output byte stream with backup, byte-order mark and conversion
// from UTF-8 into the destination encoding.
#pragma once

#include "files/UFileWriter.h"

#include <memory>
#include <string>
#include <string_view>

class TFileStream;

/// A file destination that writes text. OpenFile is the first step of every text destination's
/// Open (the engine's "BeforeWork"); Close ("AfterWork") and Flush close the file.
class TFlatFileWriter : public TFileWriter {
public:
    TFlatFileWriter();
    ~TFlatFileWriter() override;

    /// Creates the output file: missing folders are made; an existing file becomes
    /// "<file>.bak" (an older backup is deleted first); then an empty file is created, opened and
    /// locked, and the encoding's byte-order mark is written. File errors throw EInOutError.
    void OpenFile();
    /// Writes the byte-order mark of the encoding (EF BB BF for utf8bom, FF FE for ucs2le, FE FF
    /// for ucs2be; nothing for the others).
    void WriteByteOrderMark();
    /// Writes UTF-8 text at the end of the file, converted into the destination encoding (utf8 and
    /// utf8bom as they are; characters a code page cannot hold become "?").
    void WriteText(std::string_view Text);
    /// Whether the output file is open.
    bool IsFileOpen() const;

    /// Writes what is pending and closes the file (a write error throws EInOutError).
    void Close() override;
    /// The same as Close.
    void Flush() override;

protected:
    /// Converts and writes text collected for a non-UTF-8 encoding.
    void FlushPendingText();
    void CloseStream();

    std::unique_ptr<TFileStream> FStream;
    /// Whether the destination encoding keeps UTF-8 bytes as they are (taken at OpenFile).
    bool FIsUtf8Output = true;
    /// UTF-8 text not yet converted: conversion runs over large pieces, not line by line.
    std::string FPendingText;
};
