// The per-user settings files (conf.ini, config.ini) opened for reading: one that cannot be read
// is set aside, so a damaged settings file never stops a task.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IniFile;

/// The settings file read in full: nullptr when it is missing, and also when it cannot be read as
/// a settings file (a folder, a FIFO or a device in its place, a link loop, larger than the INI
/// reader takes, unreadable, a NUL byte). Such a file is set aside: left as it is, read as if
/// missing, so its settings take their defaults, and a warning naming it and why is noted once
/// per process (see SetSettingsFileNoteSink). Nothing here waits for a FIFO's writer.
std::unique_ptr<IniFile> OpenSettingsFile(const std::string& FileName);

/// Notes once per process that FileName is set aside and why, as OpenSettingsFile does: for a
/// per-user file read by its own reader (the list of saved tasks).
void NoteSettingsFileSetAside(const std::string& FileName, const std::string& Why);

/// Notes Note once per process for OnceKey (a warning of a per-user settings file's value).
void NoteSettingsFileOnce(const std::string& OnceKey, const std::string& Note);

/// Whether the settings file is there but set aside (see OpenSettingsFile): a setting remembered
/// by the program is then not written, so the file stays as it is.
bool IsSettingsFileSetAside(const std::string& FileName);

/// Where the warnings of set-aside settings files go: the notes made before the sink was set are
/// handed to it at once, later ones as they are made. An empty function keeps them until a sink
/// is set again.
void SetSettingsFileNoteSink(std::function<void(const std::string&)> Sink);

/// The warnings noted and not yet handed to a sink (they are handed over by this call).
std::vector<std::string> TakeSettingsFileNotes();
