// Tells the layouts of a JSON file apart from its first lines: one object per line, one
// pretty-printed object after another, or a single document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// Layout tests over the first lines of a file (at most 5 non-comment lines for the one-line test,
/// 100 for the multiple-line test) and the text tests the JSON destination shares. A line is read
/// as it streams by, never held: a one-line document of any size costs its scan alone.
class TJsonFormatDetector {
public:
    TJsonFormatDetector();
    ~TJsonFormatDetector();

    /// One compact object per line ("{...}" or "{...},"), comment lines allowed; a file with
    /// exactly one such line is not.
    bool IsOneLine(const std::string& FileName, const std::string& Encoding);
    /// A "{" alone on the first line, and somewhere a "}" or "}," in the first column followed
    /// (over comments and blank lines) by a "{" alone.
    bool IsMultipleLine(const std::string& FileName, const std::string& Encoding);
    /// The first line, trimmed, starts with "[".
    static bool IsArray(const std::string& FileName, const std::string& Encoding);
    /// "#..." or "//..." or "/*...*/".
    static bool IsComment(std::string_view Line);
    /// Starts with "[" and ends with "]" (not trimmed).
    static bool IsArrayText(std::string_view Text);
    /// Starts with "{" and ends with "}" (not trimmed).
    static bool IsObjectText(std::string_view Text);
};

/// The text without blanks and control characters at both ends.
std::string_view TrimJsonLine(std::string_view Line);

/// The bracket depth of JSON text given a line at a time, strings passed over.
class TJsonLineDepth {
public:
    void Add(std::string_view Line);
    /// Whether every bracket opened so far is closed again.
    bool IsClosed() const { return FDepth <= 0; }
    void Clear() { FDepth = 0; }

private:
    int64_t FDepth = 0;
};
/// The text without blanks and control characters at its right end.
std::string_view TrimJsonLineRight(std::string_view Line);
