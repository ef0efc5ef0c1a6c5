// A plain recent list stored as a text file, newest first, with a limit per file extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Recent list of lines (for example session file paths) in a text file: one entry a line, lines
/// ended by CR LF (LF alone also read), no header, entry 0 the newest. The file is loaded by the
/// constructor and written in full after every change; a missing file is an empty list.
class TMRUListFileStore {
public:
    /// Keeps both values and loads the file when it exists (links followed). An existing file
    /// that cannot be read as a list (a folder, a FIFO, over 64 MB, a link loop, unreadable, a
    /// NUL byte) is set aside as a damaged settings file is: the list is empty, the file is left
    /// as it is and never written, and a warning naming it and why is noted once per process.
    TMRUListFileStore(std::string FileName, int32_t MaxCount);

    /// Whether the file was set aside when the list was loaded.
    bool IsSetAside() const { return SetAside_; }

    const std::string& FileName() const { return FileName_; }
    /// Limit of lines per file extension.
    int32_t MaxCount() const { return MaxCount_; }
    const std::vector<std::string>& Lines() const { return Lines_; }

    /// Inserts Line as entry 0; when more than MaxCount lines then share its extension (compared
    /// exactly, ".LDR" apart from ".ldr"; no extension counts as one kind), the oldest of them is
    /// dropped; saves (nothing while the file is set aside). No duplicate check: callers ask
    /// Contains first. Throws EKestrova for a line holding a line break, EInOutError when the file
    /// cannot be written.
    void Add(const std::string& Line);
    /// Removes the line at Index (0-based) and saves; an index out of range, or a file set aside,
    /// does nothing.
    void Delete(int64_t Index);
    /// Whether a line equal to Line exists, ignoring ASCII letter case.
    bool Contains(const std::string& Line) const;
    int64_t GetCount() const { return static_cast<int64_t>(Lines_.size()); }
    /// Line Index (0 is the newest); throws std::out_of_range for a bad index.
    const std::string& GetLine(int64_t Index) const {
        return Lines_.at(static_cast<size_t>(Index));
    }

    /// Writes all lines to FileName (safely, replacing the file; a missing folder is created with
    /// mode 0700, a new file gets 0600). Throws EInOutError on failure.
    void Save() const;

    /// The extension rule of the limit: the text from the last "." after the last "/", "\" or ":",
    /// that dot included; empty when there is none or the dot starts a name.
    static std::string LineExtension(const std::string& Line);

private:
    void Load();

    std::string FileName_;
    int32_t MaxCount_;
    std::vector<std::string> Lines_;
    bool SetAside_ = false;
};
