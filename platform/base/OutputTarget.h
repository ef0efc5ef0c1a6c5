// Where the bytes of a file the user names as output go: the one decision between a file replaced
// through a temporary file, the file a symbolic link points to, a pipe or device written straight
// through, and a folder refused; and the naming and clean-up of the temporary files.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

/// How an output is written.
enum class OutputKind {
    /// A regular file, or none yet: the bytes go to a temporary file beside it that takes its
    /// name when complete.
    File,
    /// A FIFO or a character device: the bytes go straight to it, in order; nothing is renamed
    /// and nothing is backed up.
    Stream,
};

/// What a user-named output resolves to.
struct OutputTarget {
    /// The file the bytes go to: the name given, or the file its symbolic links end at (a
    /// dangling link gives the file it names, created there).
    std::string Path;
    OutputKind Kind = OutputKind::File;
    /// Whether Path exists now.
    bool Exists = false;
    /// Why the output cannot be written ("it is a folder", "it is neither a file nor a pipe nor
    /// a character device", the system's reason for a link that cannot be followed); empty when
    /// it can be tried.
    std::string Problem;

    bool IsStream() const { return Kind == OutputKind::Stream; }
};

/// Resolves a user-named output; a folder, a socket or block device, or a link that cannot be
/// followed gives a Problem. A name of one of the process's open descriptors ("/dev/stdout",
/// "/dev/fd/N", "/proc/self/fd/N", or a link to one) gives a Stream with Path "/dev/fd/N", written
/// through that descriptor whatever it is open on.
OutputTarget ResolveOutputTarget(const std::string& FileName);

/// Whether an output this process resolved is the file its standard output is open on, by any
/// name ("/dev/stdout", "/dev/fd/1", or the path of the pipe, device or file descriptor 1 is open
/// on; device and inode compared): the program's own lines then keep off standard output, which
/// carries the file's bytes.
bool StandardOutputTakesData();

/// The temporary file of an output, in the same folder: ".<name>.kestrova-<host>-<process id>.tmp"
/// for this process. Path is the resolved target.
std::string OutputTempName(const std::string& Path);

/// Looks at the temporary files of Path in its folder (other than Own): removes those a run of
/// this program on this host left when it ended without finishing (its process is gone and no one
/// holds the file), and tells whether one is being written now (another writer holds it).
[[nodiscard]] bool SweepOutputTemps(const std::string& Path, const std::string& Own);

/// 0666 less the process's file-creation mask: the permissions of a new file.
unsigned DefaultNewFileMode();

/// Creates the temporary file TempName (or takes over an unlocked leftover of that name), empty,
/// with permissions Mode, opened for writing and locked. -1 with errno set when it cannot be made;
/// EBUSY when another writer holds it.
[[nodiscard]] int CreateOutputTemp(const std::string& TempName, unsigned Mode);

/// The reason for an errno of CreateOutputTemp: "it is in use by another program" for EBUSY, the
/// system's own text otherwise.
std::string OutputTempProblem(int Error);

/// A program that writes to a pipe is ended by the system when the reader goes away, without a
/// word; ignored (unless the program's caller chose otherwise), the write fails with "Broken pipe"
/// and whoever writes says so instead.
void IgnoreBrokenPipeSignal();

/// Opens a FIFO or character device for writing in order; a "/dev/fd/N" path gives a copy of the
/// process's descriptor N. A FIFO without a reader waits for one,
/// as any program writing to it would; OnWait is called first so the user learns why. A later
/// write to a pipe whose reader has gone fails with "Broken pipe" instead of ending the program.
/// Throws EInOutError "Cannot open file "<name>". <reason>".
int OpenOutputStream(const std::string& Path, const std::function<void()>& OnWait);

/// One write of up to Size bytes to Fd, as ::write. To a pipe or socket it first waits until there
/// is room, looking at a stop of the run (EStopRequested) meanwhile, and writes no more than the
/// room there is, so that a reader that never reads cannot hold it.
ssize_t WriteSomeUnlessStopped(int Fd, const char* Data, size_t Size);

/// Writes all bytes to Fd in order (see WriteSomeUnlessStopped). Returns 0, or the errno of the
/// failed write.
[[nodiscard]] int WriteAllBytes(int Fd, const char* Data, size_t Size);
