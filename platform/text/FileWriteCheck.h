// Whether a file can be written now, and if not, why, in the system's own words.
#pragma once

#include <string>

/// Empty when the file can be written now: it opens for reading and writing and no other open
/// file holds a lock on it, or it does not exist and its folder (when that exists) takes new
/// files, or it is a pipe or character device open to writing (not opened to try: its reader
/// would see the end of data). Otherwise the reason: the system's own text ("Permission denied",
/// "Read-only file system"), "it is a folder", "it is neither a file nor a pipe nor a character
/// device", or "it is in use by another program" when another writer holds a lock on it.
std::string FileWriteProblem(const std::string& FileName);

/// "Cannot write \"<file>\": <problem>." for a problem FileWriteProblem gave.
std::string CannotWriteFileText(const std::string& FileName, const std::string& Problem);
