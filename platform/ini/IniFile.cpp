// INI settings files read whole into memory and written back without disturbing untouched lines.
#include "platform/ini/IniFile.h"

#include "platform/ini/IniKeyReads.h"

#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

namespace {

// The kinds Classify gives a line. Other takes text that is no setting: a line without "=", or
// with nothing in front of the "=". Such a line stays in its place and is written back as it was,
// and ReadOtherLines can report it by number.
enum class LineKind : uint8_t { Blank, Comment, Section, Key, Other };

/// One physical line of the file, kept byte for byte (Text without its ending). A file of
/// millions of lines is held line by line: the name and value are places in the text.
struct IniLine {
    // The name and value are held as offsets rather than as views because lines are copied and
    // moved, by MutableData and by insertions into the vector, and a short string keeps its
    // characters inside the object itself. Whoever changes Text must call Classify afterwards, or
    // the offsets describe the old text.
    std::string Text;
    /// Section name or key name, trimmed, and key value, trimmed: offsets and lengths in Text.
    uint32_t NameStart = 0, NameLength = 0, ValueStart = 0, ValueLength = 0;
    LineKind Kind = LineKind::Other;
    /// 0: none (a last line without an ending), 1: "\n", 2: "\r\n", 3: "\r" (a file whose lines
    /// end with a bare carriage return).
    uint8_t EndingKind = 0;

    // Name and Value view into Text: the result is good only until the line is changed, moved or
    // erased, so a caller that keeps one makes a string of it first.
    std::string_view Name() const { return std::string_view(Text).substr(NameStart, NameLength); }
    std::string_view Value() const {
        return std::string_view(Text).substr(ValueStart, ValueLength);
    }
    std::string_view Ending() const {
        return EndingKind == 2 ? "\r\n" : EndingKind == 3 ? "\r" : EndingKind ? "\n" : "";
    }
    // Each ending other than the empty one, CR LF and a bare CR is taken as "\n". The ending is
    // kept as a code of one byte so that a line carries no second string.
    void SetEnding(std::string_view Ending) {
        EndingKind = Ending == "\r\n" ? 2 : Ending == "\r" ? 3 : Ending.empty() ? 0 : 1;
    }
};

/// Line ranges of the occurrences of one section: [Header, End).
struct SectionRange {
    size_t Header;
    size_t End;
};

/// Where each section stands, so a lookup does not walk the whole file: a file of many sections
/// is read in time linear in its size.
struct SectionIndex {
    /// By the name in lower case: its occurrences in file order.
    std::unordered_map<std::string, std::vector<SectionRange>> ByName;
    /// Each name once, as first written, in file order.
    std::vector<std::string> Names;
};

} // namespace

// What one parse of a file gives. Several IniFile objects and the kept last parse may hold the
// same Content, so it is changed only through MutableData, which makes a private copy first when
// somebody else holds it.
struct IniFile::Content {
    /// UTF-8 byte-order mark found at the start of the file, written back as found.
    std::string Bom;
    // The lines in file order. A line's number in messages is its index here plus one, and only
    // the last line may lack an ending: WriteString adds one before it puts a line behind it.
    std::vector<IniLine> Lines;
    /// Ending of new lines: the file's first line ending, CR LF for a new file.
    std::string_view NewLine = "\r\n";
    /// Built when the file is read (a parse shared between readers is never changed); dropped
    /// by a write and built again by the next lookup.
    std::shared_ptr<const SectionIndex> Index;
};

// Blanks only: a form feed or vertical tab at a value's end is a byte of the value, which the
// checks of the value refuse, not layout to pass over.
static const char* const kWhitespace = " \t\r";

static std::string_view TrimView(std::string_view Text) {
    return TrimCharsView(Text, kWhitespace);
}

// Section and key names are compared through this, or through their AsciiLower forms in the index
// and in sets. The two ways must agree on which names are equal, or an indexed lookup and a search
// by FindKey would find different lines.
static bool SameName(std::string_view A, std::string_view B) {
    return SameAsciiText(A, B);
}

// Sets the kind of the line and the places of its name and value from Text alone, so it can be run
// again after a change. For "  Host = db ; x" the name starts at 2 with length 4, and the value
// "db ; x" starts at 9 with length 6: a ";" behind a value does not begin a comment here.
static void Classify(IniLine& Line) {
    Line.NameStart = Line.NameLength = Line.ValueStart = Line.ValueLength = 0;
    const char* const Start = Line.Text.data();
    // Turns a view into an offset from the start of Text. Each view passed in must therefore come
    // from Line.Text itself; one of a copied string would give a meaningless distance.
    const auto Place = [Start](std::string_view Part, uint32_t& At, uint32_t& Length) {
        // An empty part may view no text at all.
        At = Part.empty() ? 0 : static_cast<uint32_t>(Part.data() - Start);
        Length = static_cast<uint32_t>(Part.size());
    };
    std::string_view Trimmed = TrimView(Line.Text);
    if (Trimmed.empty()) {
        Line.Kind = LineKind::Blank;
        return;
    }
    if (Trimmed.front() == ';' || Trimmed.front() == '#') {
        Line.Kind = LineKind::Comment;
        return;
    }
    // The name of a section ends at the first "]", and text behind it is passed over here, for
    // ReadHeaderLinesWithText to find. A "[" without a "]" makes no header: the line falls
    // through, so "[A=1" becomes a key named "[A" and "[A" alone becomes Other.
    if (Trimmed.front() == '[') {
        size_t Close = Trimmed.find(']');
        if (Close != std::string_view::npos) {
            Line.Kind = LineKind::Section;
            Place(TrimView(Trimmed.substr(1, Close - 1)), Line.NameStart, Line.NameLength);
            return;
        }
    }
    // The first "=" divides the line, so a value may hold more of them: "Filter=a=b" has the name
    // Filter and the value "a=b". The line is trimmed already, so an "=" at 0 means that no name
    // stands in front of it.
    size_t Equals = Trimmed.find('=');
    if (Equals == std::string_view::npos || Equals == 0) {
        Line.Kind = LineKind::Other;
        return;
    }
    Line.Kind = LineKind::Key;
    Place(TrimView(Trimmed.substr(0, Equals)), Line.NameStart, Line.NameLength);
    Place(TrimView(Trimmed.substr(Equals + 1)), Line.ValueStart, Line.ValueLength);
}

static IniLine MakeLine(std::string Text, std::string_view Ending) {
    IniLine Line;
    Line.Text = std::move(Text);
    Line.SetEnding(Ending);
    Classify(Line);
    return Line;
}

// Collects the sections in one pass. Each header closes the range opened by the header before it,
// whatever its name, and opens its own up to the end of the file. The index holds line numbers, so
// it is of no use once lines are added or removed; MutableData drops it for that reason.
static std::shared_ptr<const SectionIndex> IndexSections(const std::vector<IniLine>& Lines) {
    auto Index = std::make_shared<SectionIndex>();
    std::vector<SectionRange>* Open = nullptr;
    for (size_t LineIdx = 0; LineIdx < Lines.size(); ++LineIdx) {
        if (Lines[LineIdx].Kind != LineKind::Section)
            continue;
        if (Open)
            Open->back().End = LineIdx;
        const std::string_view Name = Lines[LineIdx].Name();
        // The key is the lower-case name, so "[Main]" and "[MAIN]" share one entry, while Names
        // gets only the first spelling. Open may keep pointing at the entry's vector while later
        // names are added, since an unordered_map leaves its elements where they are when it
        // grows.
        auto [Found, Added] = Index->ByName.try_emplace(AsciiLower(Name));
        if (Added)
            Index->Names.emplace_back(Name);
        Found->second.push_back({LineIdx, Lines.size()});
        Open = &Found->second;
    }
    return Index;
}

// ---------------------------------------------------------------------------------------------
// File access
// ---------------------------------------------------------------------------------------------

static std::string ErrorText(int Error) {
    return std::strerror(Error);
}

// Reads the whole file into Bytes. A missing file gives false with Bytes empty, which Load treats
// as a file without lines; other failures throw EInOutError, so a caller cannot take an unreadable
// file for an empty one.
bool ReadFileIfExists(const std::string& FileName, std::string& Bytes) {
    Bytes.clear();
    // Refused before the open: opening a device can act on it.
    if (const std::string Problem = WholeReadFileProblem(FileName); !Problem.empty())
        throw EInOutError("Cannot read file \"" + FileName + "\": it " + Problem);
    // Without O_NONBLOCK a FIFO put in the file's place would hold the open until a writer came.
    int Fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) {
        if (errno == ENOENT)
            return false;
        throw EInOutError("Cannot read file \"" + FileName + "\": " + ErrorText(errno));
    }
    // The file is checked once more through the open descriptor, because the name may have come to
    // stand for something else between the first check and the open. The descriptor is what the
    // reads below use, so this answer is about the very file being read.
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0) {
        // The error is put aside before close, which may set errno itself and so change the reason
        // given in the message.
        const int Error = errno;
        ::close(Fd);
        throw EInOutError("Cannot read file \"" + FileName + "\": " + ErrorText(Error));
    }
    if (const std::string Problem = WholeReadFileProblem(Info); !Problem.empty()) {
        ::close(Fd);
        throw EInOutError("Cannot read file \"" + FileName + "\": it " + Problem);
    }
    // Room for the whole file at once: grown piece by piece, a big file would be held three
    // times over while its buffer doubles.
    if (S_ISREG(Info.st_mode) && Info.st_size > 0)
        Bytes.reserve(std::min<size_t>(static_cast<size_t>(Info.st_size), MaxWholeReadFileBytes) +
                      1);
    char Buffer[65536];
    for (;;) {
        ssize_t Count = ::read(Fd, Buffer, sizeof Buffer);
        if (Count < 0) {
            // A signal that arrives before any byte was read ends the call with EINTR; nothing is
            // lost by asking again.
            if (errno == EINTR)
                continue;
            int Error = errno;
            ::close(Fd);
            Bytes.clear();
            throw EInOutError("Cannot read file \"" + FileName + "\": " + ErrorText(Error));
        }
        if (Count == 0)
            break;
        Bytes.append(Buffer, static_cast<size_t>(Count));
        // A file that grows while it is read stops at the same limit.
        if (Bytes.size() > MaxWholeReadFileBytes) {
            ::close(Fd);
            Bytes.clear();
            throw EInOutError("Cannot read file \"" + FileName + "\": it is larger than " +
                              std::to_string(MaxWholeReadFileBytes >> 20) + " MB");
        }
    }
    ::close(Fd);
    return true;
}

// Replaces the file by way of a new one: the bytes go to a temporary file, are synced and closed,
// and only then does a rename put it under the target's name. Until that rename the old content
// stands untouched, so a full disk or a killed run does not cost the user the file. Failures throw
// EInOutError. NewFileMode counts only when the target does not exist yet.
void WriteFileSafely(const std::string& FileName, const std::string& Bytes, unsigned NewFileMode) {
    // Always throws, so no statement behind a call of it runs. The reason is passed as a number
    // taken from errno at the call, before another system call can change it.
    auto Fail = [&FileName](int Error) {
        throw EInOutError("Cannot write file \"" + FileName + "\": " + ErrorText(Error));
    };
    // Symbolic links are followed: the file they point to is replaced and they stay.
    const OutputTarget Resolved = ResolveOutputTarget(FileName);
    if (!Resolved.Problem.empty())
        throw EInOutError("Cannot write file \"" + FileName + "\": " + Resolved.Problem);
    const fs::path Target = Resolved.Path;
    mode_t Mode = static_cast<mode_t>(NewFileMode & 07777);
    struct stat Existing {};
    bool Exists = ::stat(Target.c_str(), &Existing) == 0;
    // Only a regular file is replaced: a folder is refused with EISDIR and other things, such as a
    // device, with EINVAL, as the rename would put a plain file in the place of one of them.
    // ENOENT is the one failure of stat that lets the write go on, as a new file.
    if (Exists) {
        if (!S_ISREG(Existing.st_mode))
            Fail(S_ISDIR(Existing.st_mode) ? EISDIR : EINVAL);
        // The rename below would replace even a read-only file; honour its protection instead.
        if (::access(Target.c_str(), W_OK) != 0)
            Fail(errno);
        // The new file takes over the permission bits of the one it replaces, so a file its owner
        // had opened to a group, or closed to it, stays that way after a save.
        Mode = Existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        Fail(errno);
    }

    // A bare file name has no parent path; its folder is the current one. The folder is needed at
    // the end, to sync the rename.
    fs::path Folder = Target.parent_path();
    if (Folder.empty())
        Folder = ".";
    const std::string Template = OutputTempName(Target.string());
    const int Fd = CreateOutputTemp(Template, Mode);
    if (Fd < 0)
        throw EInOutError("Cannot write file \"" + FileName + "\": " + OutputTempProblem(errno));
    // Ends a write that failed while the temporary file is still open: closes it, removes it and
    // throws. After the close below it must not be used, since the descriptor number may by then
    // belong to another file of the process.
    auto Abandon = [&](int Error) {
        ::close(Fd);
        ::unlink(Template.c_str());
        Fail(Error);
    };
    // Leftovers of killed runs go; another run saving the same file now refuses this one.
    if (SweepOutputTemps(Target.string(), Template)) {
        ::close(Fd);
        ::unlink(Template.c_str());
        throw EInOutError("Cannot write file \"" + FileName +
                          "\": it is in use by another program");
    }
    if (Exists && (Existing.st_uid != ::geteuid() || Existing.st_gid != ::getegid())) {
        // Keep the owner when we may (root editing a user's file); a refusal is expected otherwise
        // and only means the replaced file now belongs to us.
        [[maybe_unused]] int Ignored = ::fchown(Fd, Existing.st_uid, Existing.st_gid);
    }
    size_t Written = 0;
    // One write may take fewer bytes than it was given, so the loop goes on from where the last
    // one stopped. With 10 bytes of which 6 were taken, the next call starts at offset 6 and
    // offers 4.
    while (Written < Bytes.size()) {
        ssize_t Count = ::write(Fd, Bytes.data() + Written, Bytes.size() - Written);
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            Abandon(errno);
        }
        Written += static_cast<size_t>(Count);
    }
    // The bytes must be on the disk before the rename is. In the other order a power failure could
    // leave the target's name on a file whose content never arrived, with the old one gone.
    if (::fsync(Fd) != 0)
        Abandon(errno);
    // The result of close counts too, as some file systems report a failed write only then. The
    // descriptor is given up even when close fails, so this path removes the temporary file itself
    // instead of calling Abandon, which would close it a second time.
    if (::close(Fd) != 0) {
        int Error = errno;
        ::unlink(Template.c_str());
        Fail(Error);
    }
    // Within a file system a rename replaces the old file in one step: a reader opening the name
    // gets the old content or the new, and no mixture of them.
    if (::rename(Template.c_str(), Target.c_str()) != 0) {
        int Error = errno;
        ::unlink(Template.c_str());
        Fail(Error);
    }
    // Make the rename itself durable; a folder that cannot be synced still holds the new file.
    int FolderFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FolderFd >= 0) {
        ::fsync(FolderFd);
        ::close(FolderFd);
    }
}

// ---------------------------------------------------------------------------------------------
// IniFile
// ---------------------------------------------------------------------------------------------

IniFile::IniFile(std::string FileName) : FileName_(std::move(FileName)) {}

IniFile::~IniFile() = default;

// The way in for readers: loads the file at the first call and makes sure the section index
// exists. The reference, and the lines and index reached through it, hold only until the next
// write through this object, because MutableData may put another Content in place and drops the
// index.
const IniFile::Content& IniFile::Data() {
    if (!Content_)
        Load();
    // Only this file's own copy lacks it: a write dropped it.
    if (!Content_->Index)
        Content_->Index = IndexSections(Content_->Lines);
    return *Content_;
}

// The way in for writers. The kept last parse counts as a holder as well, so the first write after
// a load usually copies the lines; later ones find the copy unshared and change it in place. The
// index goes because the write may shift line numbers. Call it only when something will be
// changed, and fetch no index data beforehand that is still needed afterwards.
IniFile::Content& IniFile::MutableData() {
    if (!Content_)
        Load();
    // The lines may be shared with the other readers of the file: a write changes a copy.
    if (Content_.use_count() > 1)
        Content_ = std::make_shared<Content>(*Content_);
    Content_->Index.reset();
    return *Content_;
}

namespace {

/// The file a parse was kept for: the same bytes while none of these changed.
struct FileStamp {
    // The name is part of the stamp as it was given: two spellings of one path do not match, and
    // the second is then simply parsed again.
    std::string Name;
    dev_t Device = 0;
    ino_t Inode = 0;
    // A stat gives no negative size for a regular file, so a stamp that was never filled matches
    // none that StampOf made.
    off_t Size = -1;
    timespec Modified{};
    timespec Changed{};
    // The device and inode tell a file replaced by a rename from the old one, even when size and
    // times agree, and the change time catches a rewrite whose modification time was set back
    // afterwards.
    bool operator==(const FileStamp& Other) const {
        const auto Same = [](const timespec& A, const timespec& B) {
            return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
        };
        return Name == Other.Name && Device == Other.Device && Inode == Other.Inode &&
               Size == Other.Size && Same(Modified, Other.Modified) && Same(Changed, Other.Changed);
    }
};

/// The last file parsed. The option models of a session each open the session file: a file of
/// millions of lines is parsed once and held once, not once for each of them.
std::mutex LastParseLock;
// This and the variables after it describe one kept parse together, so they are read and set under
// LastParseLock. A stamp of one parse beside the hash or time of another would let Load take stale
// lines for current ones.
FileStamp LastParseStamp;
// Held without its type. Load puts in a Content and casts it back to one, so nothing else may be
// stored here.
std::shared_ptr<const void> LastParse;
/// When the kept parse's bytes were read, and their hash.
timespec LastParseReadAt{};
uint64_t LastParseHash = 0;
/// The run the kept parse was read in (0: none), and the run now open (0: none).
uint64_t LastParseRun = 0;
uint64_t OpenRun = 0;
// Only counts up, so a scope gets a number no earlier scope had. A parse kept from a run that has
// ended can then not pass for one of the run now open.
uint64_t RunsOpened = 0;

// Gives false, and leaves the stamp as it was, when the file is missing or is no regular file.
// Load then neither takes the kept parse nor keeps the new one.
bool StampOf(const std::string& FileName, FileStamp& Stamp) {
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return false;
    Stamp.Name = FileName;
    Stamp.Device = Info.st_dev;
    Stamp.Inode = Info.st_ino;
    Stamp.Size = Info.st_size;
    Stamp.Modified = Info.st_mtim;
    Stamp.Changed = Info.st_ctim;
    return true;
}

timespec TimeNow() {
    timespec Now{};
    ::clock_gettime(CLOCK_REALTIME, &Now);
    return Now;
}

/// A file's times move in clock ticks (seconds on some file systems): a rewrite of the same size
/// within the tick of the read leaves its stamp as it was. A stamp this close to the read is
/// trusted only when the bytes still hash alike.
bool StampMayHideARewrite(const FileStamp& Stamp, const timespec& ReadAt) {
    // Example: a file last changed at second 100 and read at second 102 gives 103 >= 102, so its
    // stamp is not enough and the bytes are hashed. Read at second 104, 103 >= 104 fails and the
    // stamp alone decides. The later of the two times is used, since either can move with a
    // rewrite.
    constexpr time_t TickMargin = 3;
    return std::max(Stamp.Modified.tv_sec, Stamp.Changed.tv_sec) + TickMargin >= ReadAt.tv_sec;
}

/// A hash of bytes given in pieces of any size (the same bytes hash alike however they were cut),
/// taken eight bytes at a step: a session file of a megabyte is hashed at each of the many opens
/// of a session's read.
class BytesHash {
public:
    // Whole words are taken straight from the input only while nothing is pending; otherwise
    // Pending_ is filled up first, so words are cut at the same places however the bytes come.
    // "abcde" followed by "fghij" mixes "abcdefgh" and leaves "ij" pending, just as "abcdefghij"
    // in one piece does. After each call fewer than eight bytes are pending.
    void Add(std::string_view Bytes) {
        Length_ += Bytes.size();
        while (!Bytes.empty()) {
            if (PendingCount_ == 0 && Bytes.size() >= sizeof(uint64_t)) {
                uint64_t Word = 0;
                std::memcpy(&Word, Bytes.data(), sizeof Word);
                Mix(Word);
                Bytes.remove_prefix(sizeof Word);
                continue;
            }
            const size_t Take = std::min(sizeof(uint64_t) - PendingCount_, Bytes.size());
            std::memcpy(Pending_ + PendingCount_, Bytes.data(), Take);
            PendingCount_ += Take;
            Bytes.remove_prefix(Take);
            if (PendingCount_ == sizeof(uint64_t)) {
                uint64_t Word = 0;
                std::memcpy(&Word, Pending_, sizeof Word);
                Mix(Word);
                PendingCount_ = 0;
            }
        }
    }

    // Works on a copy, so more bytes can be added after the value was asked for. The rest is
    // filled up with zero bytes and mixed as one more word, and the length follows: without it,
    // "a" and "a" with a NUL byte behind it would give the same value.
    uint64_t Value() const {
        BytesHash Last = *this;
        uint64_t Word = 0;
        std::memcpy(&Word, Pending_, PendingCount_);
        Last.Mix(Word);
        Last.Mix(Length_);
        return Last.Hash_;
    }

private:
    // The order of the words matters, as each step builds on the hash so far. The multiplication
    // wraps at 64 bits and carries differences only upwards; the shift brings the high bits down
    // again, so that the next word meets them in the low ones too.
    void Mix(uint64_t Word) {
        Hash_ = (Hash_ ^ Word) * 0x9e3779b97f4a7c15ULL;
        Hash_ ^= Hash_ >> 29;
    }

    uint64_t Hash_ = 0xcbf29ce484222325ULL;
    uint64_t Length_ = 0;
    char Pending_[sizeof(uint64_t)] = {};
    size_t PendingCount_ = 0;
};

uint64_t HashOfBytes(std::string_view Bytes) {
    BytesHash Hash;
    Hash.Add(Bytes);
    return Hash.Value();
}

/// The hash of the file's bytes, read a piece at a time; nullopt when it cannot be read.
std::optional<uint64_t> HashOfFile(const std::string& FileName) {
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        return std::nullopt;
    BytesHash Hash;
    char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(Fd, Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        // An unreadable file gives nullopt, which equals no kept hash. Load then goes on to read
        // the file afresh, and the reading there names the reason.
        if (Count < 0) {
            ::close(Fd);
            return std::nullopt;
        }
        if (Count == 0)
            break;
        Hash.Add(std::string_view(Buffer, static_cast<size_t>(Count)));
    }
    ::close(Fd);
    return Hash.Value();
}

} // namespace

/// How the text shows itself as UTF-16: its byte-order mark, or a NUL byte beside each letter of
/// its first characters; empty when it does not.
static std::string Utf16Mark(std::string_view Bytes) {
    if (Bytes.substr(0, 2) == "\xFF\xFE" || Bytes.substr(0, 2) == "\xFE\xFF")
        return "it begins with a UTF-16 byte-order mark";
    if (Bytes.size() < 4)
        return "";
    const bool Low = Bytes[0] != '\0' && Bytes[1] == '\0' && Bytes[2] != '\0' && Bytes[3] == '\0';
    const bool High = Bytes[0] == '\0' && Bytes[1] != '\0' && Bytes[2] == '\0' && Bytes[3] != '\0';
    return Low || High ? "a NUL byte stands beside each of its first letters" : "";
}

// Fills Content_, from the kept last parse when the file is still the same and otherwise by
// reading it. A missing file gives a Content without lines, so lookups yield their defaults and a
// later write creates the file. When reading throws, Content_ and the kept parse stay as they
// were, and the next lookup tries again.
void IniFile::Load() {
    FileStamp Before;
    const bool Stamped = StampOf(FileName_, Before);
    if (Stamped) {
        std::lock_guard<std::mutex> Guard(LastParseLock);
        // The cheap tests come first. The stamp must match; then it is enough that the stamp is
        // old compared with the read, or that the parse was read in the run still open. Only when
        // neither holds is the file hashed. A run thus sees one state of a file whose stamp has
        // not moved, without hashing it at each open.
        if (LastParse && LastParseStamp == Before &&
            (!StampMayHideARewrite(Before, LastParseReadAt) ||
             (OpenRun != 0 && LastParseRun == OpenRun) || HashOfFile(FileName_) == LastParseHash)) {
            // The const is cast away only to fit the type of Content_. The kept parse has its
            // index already, so Data adds nothing to it, and MutableData copies it before a write.
            Content_ = std::const_pointer_cast<Content>(
                std::static_pointer_cast<const Content>(LastParse));
            return;
        }
    }
    auto Loaded = std::make_shared<Content>();
    std::string Bytes;
    // Taken before the first byte is read. Taken afterwards, a slow read could move the time past
    // the margin of StampMayHideARewrite, and a rewrite during the read would not be suspected.
    const timespec ReadAt = TimeNow();
    if (ReadFileIfExists(FileName_, Bytes)) {
        Loaded->Lines.reserve(static_cast<size_t>(std::count(Bytes.begin(), Bytes.end(), '\n')) +
                              1);
        // Rest is a view that moves forward over Bytes, so no line costs a copy of what follows
        // it. Bytes itself stays whole, byte-order mark included, because its hash is compared
        // later with that of the whole file.
        std::string_view Rest = Bytes;
        if (Rest.substr(0, 3) == "\xEF\xBB\xBF") {
            Loaded->Bom = "\xEF\xBB\xBF";
            Rest.remove_prefix(3);
        }
        // Read as UTF-8, UTF-16 text would show as NUL bytes between its letters.
        if (const std::string Wide = Utf16Mark(Rest); !Wide.empty())
            throw EInOutError("Cannot read file \"" + FileName_ + "\": it is UTF-16 text (" + Wide +
                              "); save it as UTF-8");
        bool EndingFound = false;
        while (!Rest.empty()) {
            // A line ends with LF, CR LF or a CR alone.
            const size_t Break = Rest.find_first_of("\r\n");
            std::string_view Text = Rest.substr(0, Break);
            // Set only to literals, which last as long as the program: NewLine keeps such a view
            // after Bytes is gone.
            std::string_view Ending;
            if (Break == std::string_view::npos) {
                Rest = {};
            } else {
                // "a\r\nb" breaks at 1; the byte behind is "\n", so the ending is CR LF and three
                // bytes are taken off. A "\r" as the last byte of the file has nothing behind it
                // and counts as a bare CR. A file that ends with a line ending leaves Rest empty,
                // so no empty last line is made up.
                if (Rest[Break] == '\n')
                    Ending = "\n";
                else if (Break + 1 < Rest.size() && Rest[Break + 1] == '\n')
                    Ending = "\r\n";
                else
                    Ending = "\r";
                Rest.remove_prefix(Break + Ending.size());
                if (!EndingFound) {
                    Loaded->NewLine = Ending;
                    EndingFound = true;
                }
            }
            Loaded->Lines.push_back(MakeLine(std::string(Text), Ending));
            // Values reach file names and statements, where a NUL byte would cut them short.
            if (Text.find('\0') != std::string_view::npos) {
                // The line was added before this test, so the number of lines so far is its number
                // counted from one, and its parsed name can be given in the message.
                const IniLine& Line = Loaded->Lines.back();
                throw EInOutError("Cannot read file \"" + FileName_ + "\": line " +
                                  std::to_string(Loaded->Lines.size()) + " holds a NUL byte" +
                                  (Line.Kind == LineKind::Key
                                       ? " in the value of key \"" + std::string(Line.Name()) + "\""
                                       : std::string()));
            }
        }
    }
    // Built before the Content is handed out or kept: once shared it must not change, and Data
    // would otherwise have to fill in the index of a parse other objects are reading.
    Loaded->Index = IndexSections(Loaded->Lines);
    Content_ = Loaded;
    // Kept only when the file did not change while it was read.
    FileStamp After;
    // The two stamps enclose the read. When they differ, the bytes may be partly old and partly
    // new; this object still uses them, but no later one gets them from the kept parse.
    if (Stamped && StampOf(FileName_, After) && After == Before) {
        std::lock_guard<std::mutex> Guard(LastParseLock);
        LastParseStamp = std::move(After);
        LastParse = std::move(Loaded);
        LastParseReadAt = ReadAt;
        // Records the run open at the time of the read, 0 for none. Load asks for a run other than
        // 0, so parses made outside a run do not vouch for one another.
        LastParseRun = OpenRun;
        // Hashed only where the stamp alone will not be trusted.
        LastParseHash = StampMayHideARewrite(LastParseStamp, ReadAt) ? HashOfBytes(Bytes) : 0;
    }
}

// The search without an index, for use while lines are being changed. A range that still reaches
// to the end of the lines is the open one, and the next header of whatever name closes it. Two
// headers of the same section in a row give two ranges, the first without content.
static std::vector<SectionRange> FindSections(const std::vector<IniLine>& Lines,
                                              const std::string& Section) {
    std::vector<SectionRange> Ranges;
    for (size_t Index = 0; Index < Lines.size(); ++Index) {
        if (Lines[Index].Kind != LineKind::Section)
            continue;
        if (!Ranges.empty() && Ranges.back().End == Lines.size())
            Ranges.back().End = Index;
        if (SameName(Lines[Index].Name(), Section))
            Ranges.push_back({Index, Lines.size()});
    }
    return Ranges;
}

/// The occurrences of the section as the index holds them (none when missing).
static const std::vector<SectionRange>& IndexedSections(const SectionIndex& Index,
                                                        const std::string& Section) {
    // One empty list for all misses, so that the function can give a reference in both cases. The
    // result lives as long as the index it came from; EraseSection copies it for that reason.
    static const std::vector<SectionRange> None;
    const auto Found = Index.ByName.find(AsciiLower(Section));
    return Found == Index.ByName.end() ? None : Found->second;
}

/// The same as FindKey, through the index of a file read and not written since.
static size_t FindIndexedKey(const std::vector<IniLine>& Lines, const SectionIndex& Index,
                             const std::string& Section, const std::string& Key) {
    // The occurrences of a section are searched in file order and the first matching line wins, so
    // a key repeated further down has no effect on reads. Lines above the first header lie in no
    // range and are not found.
    for (const SectionRange& Range : IndexedSections(Index, Section))
        for (size_t LineIdx = Range.Header + 1; LineIdx < Range.End; ++LineIdx)
            if (Lines[LineIdx].Kind == LineKind::Key && SameName(Lines[LineIdx].Name(), Key))
                return LineIdx;
    return std::string::npos;
}

/// Index of the first line of the key in the section; npos when missing.
static size_t FindKey(const std::vector<IniLine>& Lines, const std::string& Section,
                      const std::string& Key) {
    // Searches in the same order as FindIndexedKey, so that WriteString changes the very line a
    // read takes its value from.
    for (const SectionRange& Range : FindSections(Lines, Section))
        for (size_t Index = Range.Header + 1; Index < Range.End; ++Index)
            if (Lines[Index].Kind == LineKind::Key && SameName(Lines[Index].Name(), Key))
                return Index;
    return std::string::npos;
}

// Texts are stored as single lines: a break inside one would make the rest a line of its own at
// the next read, and that line could even look like a key or a header.
static void CheckNoLineBreak(const std::string& Text, const char* What) {
    if (Text.find_first_of("\r\n") != std::string::npos)
        throw EKestrova(std::string("INI ") + What + " contains a line break: \"" + Text + "\"");
}

// Refuses what Classify would not read back as the same name. A "]" would end the header early, so
// "[a]b]" reads as section "a"; an "=" in a key would move part of the name into the value; and a
// key beginning with ";", "#" or "[" could read as a comment or a header.
static void CheckWritable(const std::string& Section, const std::string& Key,
                          const std::string& Value) {
    CheckNoLineBreak(Section, "section name");
    CheckNoLineBreak(Key, "key name");
    CheckNoLineBreak(Value, "value");
    std::string_view TrimmedSection = TrimView(Section);
    if (TrimmedSection.empty() || Section.find(']') != std::string::npos)
        throw EKestrova("Invalid INI section name: \"" + Section + "\"");
    std::string_view TrimmedKey = TrimView(Key);
    if (TrimmedKey.empty() || Key.find('=') != std::string::npos || TrimmedKey.front() == ';' ||
        TrimmedKey.front() == '#' || TrimmedKey.front() == '[')
        throw EKestrova("Invalid INI key name: \"" + Key + "\"");
}

// Gives Default only when the key is missing: "Key=" is present and gives an empty text. The read
// is noted before the lookup, so a recorder also learns of keys the file does not have, which
// CheckIniSectionKeys needs to suggest the name a misspelt key was meant to have.
std::string IniFile::ReadString(const std::string& Section, const std::string& Key,
                                const std::string& Default) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Text);
    const Content& File = Data();
    const auto& Lines = File.Lines;
    size_t Index = FindIndexedKey(Lines, *File.Index, Section, Key);
    return Index == std::string::npos ? Default : std::string(Lines[Index].Value());
}

// Reads like ReadString, but under the kind Columns, by which CheckIniSectionKeys later refuses
// quotes around the list and control bytes in the names. A missing key and an empty one both give
// an empty text.
std::string IniFile::ReadColumns(const std::string& Section, const std::string& Key) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Columns);
    const Content& File = Data();
    const size_t Index = FindIndexedKey(File.Lines, *File.Index, Section, Key);
    return Index == std::string::npos ? std::string() : std::string(File.Lines[Index].Value());
}

// The value is given as it stands, quotes included. The kind Name has CheckIniSectionKeys look for
// control bytes in it.
std::string IniFile::ReadName(const std::string& Section, const std::string& Key,
                              const std::string& Default) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Name);
    const Content& File = Data();
    const size_t Index = FindIndexedKey(File.Lines, *File.Index, Section, Key);
    return Index == std::string::npos ? Default : std::string(File.Lines[Index].Value());
}

std::string IniFile::ReadFileText(const std::string& Section, const std::string& Key,
                                  const std::string& Default) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::FileText);
    const Content& File = Data();
    const size_t Index = FindIndexedKey(File.Lines, *File.Index, Section, Key);
    return Index == std::string::npos ? Default : std::string(File.Lines[Index].Value());
}

// The note carries Words along with the kind Layout. CheckIniSectionKeys has no test for this
// kind; the blanks that trimming takes from such a value are the matter of CheckIniLayoutBlanks.
std::string IniFile::ReadLayout(const std::string& Section, const std::string& Key,
                                const std::vector<std::string>& Words) {
    NoteIniLayoutRead(FileName_, Section, Key, Words);
    const Content& File = Data();
    const size_t Index = FindIndexedKey(File.Lines, *File.Index, Section, Key);
    return Index == std::string::npos ? std::string() : std::string(File.Lines[Index].Value());
}

// A Default is given back as it is, without expansion. When the path is refused, the reason goes
// to Problem and the result is the path unexpanded, though perhaps already without its pair of
// quotes; a caller that passes no Problem does not learn of the refusal.
std::string IniFile::ReadPath(const std::string& Section, const std::string& Key,
                              const std::string& Default, std::string* Problem) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Path);
    if (Problem)
        Problem->clear();
    const auto& Lines = Data().Lines;
    const size_t Index = FindKey(Lines, Section, Key);
    if (Index == std::string::npos)
        return Default;
    std::string Path(Lines[Index].Value());
    std::string Found = ExpandSettingPath(Key, Path);
    if (Problem)
        *Problem = std::move(Found);
    return Path;
}

// Example: "/data/$old" is stored as '/data/$old', and ExpandSettingPath takes the quotes off and
// leaves the "$" alone. Written bare, it would be read as naming the variable "old". A path
// already in double quotes gets single ones around them, and since reading removes one pair only,
// the inner pair comes back.
void IniFile::WritePath(const std::string& Section, const std::string& Key,
                        const std::string& Path) {
    // A path that reading would change ("~" or "$" in a file's own name, a quote at an end) is
    // written between single quotes, which reading takes off and leaves the rest as it stands.
    const bool Changes =
        !Path.empty() &&
        (Path.front() == '~' || Path.find('$') != std::string::npos || Path.front() == '"' ||
         Path.front() == '\'' || Path.back() == '"' || Path.back() == '\'');
    WriteString(Section, Key, Changes ? "'" + Path + "'" : Path);
}

// A value found in Words comes back in the spelling of the list, so callers can compare it
// exactly: with the word "None", "NONE" gives "None". A value that is no word is given back as it
// stands rather than replaced by Default, so the caller can still refuse it by name.
std::string IniFile::ReadWord(const std::string& Section, const std::string& Key,
                              const std::vector<std::string>& Words, const std::string& Default,
                              bool EmptyTaken) {
    NoteIniWordRead(FileName_, Section, Key, Words, EmptyTaken);
    const Content& File = Data();
    const auto& Lines = File.Lines;
    const size_t Index = FindIndexedKey(Lines, *File.Index, Section, Key);
    if (Index == std::string::npos)
        return Default;
    const std::string_view Value = Lines[Index].Value();
    if (Value.empty() && EmptyTaken)
        return Default;
    if (std::optional<std::string> Word = IniWordOf(Value, Words))
        return *Word;
    return std::string(Value);
}

std::string IniFile::ReadUntrimmedString(const std::string& Section, const std::string& Key,
                                         const std::string& Default) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Text);
    const Content& File = Data();
    const auto& Lines = File.Lines;
    const size_t Index = FindIndexedKey(Lines, *File.Index, Section, Key);
    if (Index == std::string::npos)
        return Default;
    // Goes back to the whole line, since Value has lost its blanks. The search starts behind the
    // name and stops at the "=" that divides the line: "Sep = ; " gives " ; ", with both blanks.
    const IniLine& Line = Lines[Index];
    const size_t Equals = Line.Text.find('=', Line.NameStart + Line.NameLength);
    return Equals == std::string::npos ? std::string() : Line.Text.substr(Equals + 1);
}

// Changes the first line of the key, or adds a line when there is none. Names are checked before
// the data is touched, so a refusal leaves everything as it was. Nothing reaches the disk until
// UpdateFile.
void IniFile::WriteString(const std::string& Section, const std::string& Key,
                          const std::string& Value) {
    CheckWritable(Section, Key, Value);
    Content& File = MutableData();
    auto& Lines = File.Lines;
    const std::string Name(TrimView(Key));

    size_t Existing = FindKey(Lines, Section, Name);
    if (Existing != std::string::npos) {
        IniLine& Line = Lines[Existing];
        // An equal value leaves the line exactly as the user wrote it.
        if (Line.Value() == TrimView(Value))
            return;
        // The name keeps the spelling in the file, while blanks around it and the "=" go: "Host =
        // a" becomes "Host=b". The new text is complete before it is assigned, which matters
        // because Name views the text being replaced.
        Line.Text = std::string(Line.Name()) + "=" + Value;
        Classify(Line);
        Modified_ = true;
        return;
    }

    std::vector<SectionRange> Ranges = FindSections(Lines, Section);
    size_t InsertAt;
    // The new line goes behind the last key or other text of the section's first occurrence, so
    // the blank lines and comments that often introduce the next section stay below it. With the
    // header at 0, a key at 1, a comment at 2, a blank line at 3 and the next header at 4, it is
    // inserted at 2. A section without such lines gets it right below the header.
    if (!Ranges.empty()) {
        InsertAt = Ranges.front().Header + 1;
        for (size_t Index = InsertAt; Index < Ranges.front().End; ++Index)
            if (Lines[Index].Kind == LineKind::Key || Lines[Index].Kind == LineKind::Other)
                InsertAt = Index + 1;
    } else {
        // A new section goes to the end of the file, set off by one blank line unless the file is
        // empty or ends with one already. A last line without an ending must get one first, or the
        // header would be joined to its text.
        if (!Lines.empty() && Lines.back().Kind != LineKind::Blank) {
            if (Lines.back().Ending().empty())
                Lines.back().SetEnding(File.NewLine);
            Lines.push_back(MakeLine("", File.NewLine));
        }
        if (!Lines.empty() && Lines.back().Ending().empty())
            Lines.back().SetEnding(File.NewLine);
        Lines.push_back(MakeLine("[" + std::string(TrimView(Section)) + "]", File.NewLine));
        InsertAt = Lines.size();
    }
    // The same care for the key itself: the line in front of it may be the last one of the file
    // and have no ending, and "A=1" and "B=2" would then be written as "A=1B=2".
    if (InsertAt > 0 && Lines[InsertAt - 1].Ending().empty())
        Lines[InsertAt - 1].SetEnding(File.NewLine);
    Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(InsertAt),
                 MakeLine(Name + "=" + Value, File.NewLine));
    Modified_ = true;
}

// Takes the whole text or nothing: "12a" stops at the "a" and fails, as do an empty text and a
// number beyond 64 bits. The "+" is taken off because from_chars knows only the minus sign. After
// a failure Value may still hold a partial number, so callers look at the result first.
static bool ParseInt64(std::string_view Text, int64_t& Value) {
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    if (Text.empty())
        return false;
    auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc() && End == Text.data() + Text.size();
}

// A number too big for int gives Default and is not cut to the nearest limit: 3000000000 is above
// INT_MAX, so the default is used.
int IniFile::ReadInteger(const std::string& Section, const std::string& Key, int Default) {
    int64_t Value = ReadInt64(Section, Key, Default);
    if (Value < INT_MIN || Value > INT_MAX)
        return Default;
    return static_cast<int>(Value);
}

// ReadString notes the key as well, so one call leaves two notes, Integer and Text. That does no
// harm to the check, which tests a value against each note of its key and has no test for Text.
int64_t IniFile::ReadInt64(const std::string& Section, const std::string& Key, int64_t Default) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Integer);
    int64_t Value = 0;
    return ParseInt64(ReadString(Section, Key), Value) ? Value : Default;
}

void IniFile::WriteInteger(const std::string& Section, const std::string& Key, int64_t Value) {
    WriteString(Section, Key, std::to_string(Value));
}

bool IniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Boolean);
    // An empty value counts as not given. A text IniBoolWord does not know is not replaced by
    // Default: it is true only when it begins with "1", so "1x" is true and "maybe" is false even
    // where Default is true.
    std::string Value = ReadString(Section, Key);
    if (Value.empty())
        return Default;
    if (const std::optional<bool> Word = IniBoolWord(Value))
        return *Word;
    return Value.front() == '1';
}

void IniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value) {
    WriteString(Section, Key, Value ? "1" : "0");
}

bool IniFile::SectionExists(const std::string& Section) {
    return !IndexedSections(*Data().Index, Section).empty();
}

bool IniFile::ValueExists(const std::string& Section, const std::string& Key) {
    NoteIniKeyRead(FileName_, Section, Key, IniKeyReadKind::Text);
    const Content& File = Data();
    return FindIndexedKey(File.Lines, *File.Index, Section, Key) != std::string::npos;
}

/// Key lines of the section, first line of each key name only.
static std::vector<const IniLine*> UniqueKeys(const std::vector<IniLine>& Lines,
                                              const SectionIndex& Sections,
                                              const std::string& Section) {
    // Holds pointers into Lines, good only while the lines are not changed. A key name is taken
    // once across all occurrences of the section, at the line a lookup would find, so the values
    // listed are the ones reads give.
    std::vector<const IniLine*> Keys;
    std::unordered_set<std::string> Seen;
    for (const SectionRange& Range : IndexedSections(Sections, Section)) {
        for (size_t Index = Range.Header + 1; Index < Range.End; ++Index) {
            const IniLine& Line = Lines[Index];
            if (Line.Kind == LineKind::Key && Seen.insert(AsciiLower(Line.Name())).second)
                Keys.push_back(&Line);
        }
    }
    return Keys;
}

std::vector<std::string> IniFile::ReadSection(const std::string& Section) {
    std::vector<std::string> Names;
    for (const IniLine* Key : UniqueKeys(Data().Lines, *Data().Index, Section))
        Names.push_back(std::string(Key->Name()));
    return Names;
}

std::vector<IniFile::RepeatedKey> IniFile::ReadRepeatedKeys(const std::string& Section) {
    std::vector<RepeatedKey> Repeated;
    // The first line of each key, and how many times it occurs.
    std::map<std::string, std::pair<size_t, size_t>> Seen;
    const Content& File = Data();
    const auto& Lines = File.Lines;
    for (const SectionRange& Range : IndexedSections(*File.Index, Section))
        for (size_t Index = Range.Header + 1; Index < Range.End; ++Index) {
            if (Lines[Index].Kind != LineKind::Key)
                continue;
            auto& [First, Count] = Seen[AsciiLower(std::string(Lines[Index].Name()))];
            if (++Count == 1)
                First = Index;
            else if (Count == 2)
                Repeated.push_back({std::string(Lines[First].Name()), First + 1, Index + 1});
        }
    return Repeated;
}

std::vector<IniFile::OtherLine> IniFile::ReadOtherLines(const std::string& Section) {
    std::vector<OtherLine> Found;
    const Content& File = Data();
    const auto& Lines = File.Lines;
    for (const SectionRange& Range : IndexedSections(*File.Index, Section))
        for (size_t Index = Range.Header + 1; Index < Range.End; ++Index)
            if (Lines[Index].Kind == LineKind::Other)
                Found.push_back({Index + 1, std::string(TrimView(Lines[Index].Text))});
    return Found;
}

/// Whether a key name begins or ends with a quote.
static bool IsQuotedKeyName(std::string_view Name) {
    const auto Quote = [](char Char) { return Char == '"' || Char == '\''; };
    return !Name.empty() && (Quote(Name.front()) || Quote(Name.back()));
}

std::vector<IniFile::OtherLine> IniFile::ReadQuotedKeyLines(const std::string& Section) {
    std::vector<OtherLine> Found;
    const Content& File = Data();
    const auto& Lines = File.Lines;
    for (const SectionRange& Range : IndexedSections(*File.Index, Section))
        for (size_t Index = Range.Header + 1; Index < Range.End; ++Index)
            if (Lines[Index].Kind == LineKind::Key && IsQuotedKeyName(Lines[Index].Name()))
                Found.push_back({Index + 1, std::string(TrimView(Lines[Index].Text))});
    std::sort(Found.begin(), Found.end(),
              [](const OtherLine& A, const OtherLine& B) { return A.LineNumber < B.LineNumber; });
    return Found;
}

std::vector<IniFile::OtherLine> IniFile::ReadHeaderLinesWithText() {
    std::vector<OtherLine> Found;
    const auto& Lines = Data().Lines;
    for (size_t Index = 0; Index < Lines.size(); ++Index) {
        if (Lines[Index].Kind != LineKind::Section)
            continue;
        const std::string_view Trimmed = TrimView(Lines[Index].Text);
        // A line of the kind Section has a "]", as Classify asks for one, so the search succeeds.
        // In "[A] x" it stands at 2 and the text is five long: 3 < 5, so text follows it. Trailing
        // blanks were trimmed and do not count.
        if (Trimmed.find(']') + 1 < Trimmed.size())
            Found.push_back({Index + 1, std::string(Trimmed)});
    }
    return Found;
}

std::vector<IniFile::OtherLine> IniFile::ReadLinesAboveFirstSection() {
    std::vector<OtherLine> Found;
    const auto& Lines = Data().Lines;
    // Stops at the first header; without one the whole file is above it. No lookup finds a key
    // there, so a setting written above its section would otherwise go unnoticed.
    for (size_t Index = 0; Index < Lines.size() && Lines[Index].Kind != LineKind::Section; ++Index)
        if (Lines[Index].Kind == LineKind::Key || Lines[Index].Kind == LineKind::Other)
            Found.push_back({Index + 1, std::string(TrimView(Lines[Index].Text))});
    return Found;
}

size_t IniFile::SectionOccurrences(const std::string& Section) {
    return IndexedSections(*Data().Index, Section).size();
}

std::vector<IniFile::OtherLine> IniFile::ReadSectionHeaders() {
    std::vector<OtherLine> Found;
    const Content& File = Data();
    for (const std::string& Name : File.Index->Names) {
        const std::vector<SectionRange> Ranges = IndexedSections(*File.Index, Name);
        if (!Ranges.empty())
            Found.push_back({Ranges.front().Header + 1, Name});
    }
    return Found;
}

std::vector<std::string> IniFile::ReadSections() {
    return Data().Index->Names;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& Section) {
    std::vector<std::string> Values;
    for (const IniLine* Key : UniqueKeys(Data().Lines, *Data().Index, Section))
        Values.push_back(std::string(Key->Name()) + "=" + std::string(Key->Value()));
    return Values;
}

void IniFile::EraseSection(const std::string& Section) {
    // A copy and not a reference: MutableData drops the index that holds the list, possibly
    // freeing it, while the ranges are still needed for the erasing.
    const std::vector<SectionRange> Ranges = IndexedSections(*Data().Index, Section);
    if (Ranges.empty())
        return;
    auto& Lines = MutableData().Lines;
    // Erased from the last range to the first, so the numbers of those still to come stay right.
    // With [2, 5) and [8, 10), taking 8 and 9 first leaves 2 to 4 in place; the other way round,
    // the second range would have moved to [5, 7). Comments and blank lines up to the next header
    // go with the section.
    for (auto Range = Ranges.rbegin(); Range != Ranges.rend(); ++Range)
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(Range->Header),
                    Lines.begin() + static_cast<std::ptrdiff_t>(Range->End));
    if (!Ranges.empty())
        Modified_ = true;
}

void IniFile::DeleteKey(const std::string& Section, const std::string& Key) {
    // Looks first through the readers' way in, so that a missing key costs neither a copy of
    // shared lines nor the index, and leaves the file unmodified.
    if (FindKey(Data().Lines, Section, Key) == std::string::npos)
        return;
    auto& Lines = MutableData().Lines;
    // All lines of the key go, not just the first: a repeated one further down would otherwise
    // come into force once the first was gone. Each erase shifts the lines behind it, so the place
    // is searched anew.
    for (size_t Index = FindKey(Lines, Section, Key); Index != std::string::npos;
         Index = FindKey(Lines, Section, Key)) {
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(Index));
        Modified_ = true;
    }
}

namespace {

std::mutex ScratchFilesMutex;
// A multiset, as one name may be registered by several ScratchIniFile objects at a time; it stays
// a scratch file until the last of them is gone. Names are compared as texts, so the IniFile must
// be given the same spelling.
std::multiset<std::string> ScratchFiles;

bool IsScratchFile(const std::string& FileName) {
    const std::lock_guard<std::mutex> Lock(ScratchFilesMutex);
    return ScratchFiles.contains(FileName);
}

/// Replaces the content of a scratch file as it stands.
void WriteScratchFile(const std::string& FileName, const std::string& Bytes) {
    // Opened without O_CREAT, so the file must exist already, and with O_NOFOLLOW, so a symbolic
    // link in its place is refused. The content is cut off and written in place, without the
    // temporary file, the syncs and the rename of WriteFileSafely.
    const int Fd = ::open(FileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (Fd < 0)
        throw EInOutError("Cannot write file \"" + FileName + "\": " + ErrorText(errno));
    size_t Written = 0;
    while (Written < Bytes.size()) {
        const ssize_t Count = ::write(Fd, Bytes.data() + Written, Bytes.size() - Written);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0) {
            const int Error = errno;
            ::close(Fd);
            throw EInOutError("Cannot write file \"" + FileName + "\": " + ErrorText(Error));
        }
        Written += static_cast<size_t>(Count);
    }
    if (::close(Fd) != 0)
        throw EInOutError("Cannot write file \"" + FileName + "\": " + ErrorText(errno));
}

} // namespace

IniFileRunScope::IniFileRunScope() {
    std::lock_guard<std::mutex> Guard(LastParseLock);
    // Scopes nest: with run 1 open, an inner scope opens run 2, and its end brings back 1. They
    // must end in the reverse order of their start. The open run belongs to the whole process and
    // not to a thread. A parse kept by the inner run does not count as one of the outer.
    Outer_ = OpenRun;
    OpenRun = ++RunsOpened;
}

IniFileRunScope::~IniFileRunScope() {
    std::lock_guard<std::mutex> Guard(LastParseLock);
    OpenRun = Outer_;
}

ScratchIniFile::ScratchIniFile(std::string FileName) : FileName_(std::move(FileName)) {
    const std::lock_guard<std::mutex> Lock(ScratchFilesMutex);
    ScratchFiles.insert(FileName_);
}

ScratchIniFile::~ScratchIniFile() {
    const std::lock_guard<std::mutex> Lock(ScratchFilesMutex);
    // Erasing by the iterator takes out one entry; erasing by the name would take out all equal
    // ones and end the registration of other objects too.
    ScratchFiles.erase(ScratchFiles.find(FileName_));
}

// Puts the file together from the byte-order mark and each line's text and ending, so lines that
// were not changed come out byte for byte as they were read. The mode 0600 matters only for a file
// that does not exist yet. A write that throws leaves Modified_ set, so the call can be repeated.
void IniFile::UpdateFile() {
    if (!Modified_ || !Content_)
        return;
    std::string Bytes = Content_->Bom;
    for (const IniLine& Line : Content_->Lines) {
        Bytes += Line.Text;
        Bytes += Line.Ending();
    }
    if (IsScratchFile(FileName_))
        WriteScratchFile(FileName_, Bytes);
    else
        WriteFileSafely(FileName_, Bytes, 0600);
    Modified_ = false;
}

// ---------------------------------------------------------------------------------------------
// Value conventions
// ---------------------------------------------------------------------------------------------

std::string JoinIniList(const std::vector<std::string>& Items) {
    std::string Value;
    for (size_t Index = 0; Index < Items.size(); ++Index) {
        // The list has no way to write a "|" inside an item, so one is refused here, where it
        // would come back as two items. Text that may hold one goes through EncodeListMarks first.
        if (Items[Index].find('|') != std::string::npos)
            throw EKestrova("List item contains \"|\": \"" + Items[Index] + "\"");
        if (Index > 0)
            Value += '|';
        Value += Items[Index];
    }
    return Value;
}

// Empty items are kept: "a||b" gives three and "a|" gives two, the last one empty. An empty text
// gives no items at all, so a list of one empty item does not come back as it was.
std::vector<std::string> SplitIniList(const std::string& Value) {
    std::vector<std::string> Items;
    if (Value.empty())
        return Items;
    size_t Start = 0;
    for (;;) {
        size_t Bar = Value.find('|', Start);
        Items.push_back(Value.substr(Start, Bar - Start));
        if (Bar == std::string::npos)
            return Items;
        Start = Bar + 1;
    }
}

// Writes the characters named in Marks as words between braces, so that they can stand in a "|"
// list or beside "#" parts. With "|" as the mark, "a|{bar}" becomes "a{bar}{brace}bar}", and
// DecodeListMarks turns it back. Braces that begin none of the three names stay as they are.
std::string EncodeListMarks(const std::string& Text, std::string_view Marks) {
    std::string Value;
    for (size_t Index = 0; Index < Text.size(); ++Index) {
        const char C = Text[Index];
        // A text holding a mark's own name keeps it: its brace is written as "{brace}".
        if (C == '{' &&
            (Text.compare(Index, 5, "{bar}") == 0 || Text.compare(Index, 6, "{hash}") == 0 ||
             Text.compare(Index, 7, "{brace}") == 0))
            Value += "{brace}";
        else if (C == '|' && Marks.find('|') != std::string_view::npos)
            Value += "{bar}";
        else if (C == '#' && Marks.find('#') != std::string_view::npos)
            Value += "{hash}";
        else
            Value += C;
    }
    return Value;
}

std::string DecodeListMarks(const std::string& Text) {
    if (Text.find('{') == std::string::npos)
        return Text;
    std::string Value;
    // What was put into Value is not looked at again, so "{brace}bar}" gives "{bar}" and not "|".
    // Each step adds one less than the length of the name, since the loop itself adds the last
    // one.
    for (size_t Index = 0; Index < Text.size(); ++Index) {
        if (Text.compare(Index, 5, "{bar}") == 0) {
            Value += '|';
            Index += 4;
        } else if (Text.compare(Index, 6, "{hash}") == 0) {
            Value += '#';
            Index += 5;
        } else if (Text.compare(Index, 7, "{brace}") == 0) {
            Value += '{';
            Index += 6;
        } else {
            Value += Text[Index];
        }
    }
    return Value;
}

static const std::string kLineBreakTag = "{<br>}";
static const std::string kBraceTag = "{brace}";

// CR LF, CR and LF each become one tag, so a text of several lines fits into one value and passes
// the check of WriteString. Which ending it was is not kept: decoding gives CR LF for each.
std::string EncodeIniLineBreaks(const std::string& Text) {
    std::string Value;
    Value.reserve(Text.size());
    for (size_t Index = 0; Index < Text.size(); ++Index) {
        char C = Text[Index];
        if (C == '\r') {
            if (Index + 1 < Text.size() && Text[Index + 1] == '\n')
                ++Index;
            Value += kLineBreakTag;
        } else if (C == '\n') {
            Value += kLineBreakTag;
        } else if (C == '{' && (Text.compare(Index, kLineBreakTag.size(), kLineBreakTag) == 0 ||
                                Text.compare(Index, kBraceTag.size(), kBraceTag) == 0)) {
            // A text holding a tag's own name keeps it: its brace is written as "{brace}".
            Value += kBraceTag;
        } else {
            Value += C;
        }
    }
    return Value;
}

std::string DecodeIniLineBreaks(const std::string& Value) {
    std::string Text;
    Text.reserve(Value.size());
    size_t Start = 0;
    for (;;) {
        // Copies whole stretches between braces and looks closer only at a "{". One that begins
        // neither tag is an ordinary character, and the search goes on right behind it. As in
        // DecodeListMarks, decoded text is not read a second time.
        const size_t Tag = Value.find('{', Start);
        if (Tag == std::string::npos) {
            Text.append(Value, Start, std::string::npos);
            return Text;
        }
        Text.append(Value, Start, Tag - Start);
        if (Value.compare(Tag, kLineBreakTag.size(), kLineBreakTag) == 0) {
            Text += "\r\n";
            Start = Tag + kLineBreakTag.size();
        } else if (Value.compare(Tag, kBraceTag.size(), kBraceTag) == 0) {
            Text += '{';
            Start = Tag + kBraceTag.size();
        } else {
            Text += '{';
            Start = Tag + 1;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Key reads
// ---------------------------------------------------------------------------------------------

static thread_local IniKeyReadRecorder* CurrentKeyReadRecorder = nullptr;

// The live recorders of a thread form a chain through Previous_, innermost first, and the chain
// holds their addresses. They must end in the reverse order of their start, and each sees only the
// reads made on its own thread.
IniKeyReadRecorder::IniKeyReadRecorder() : Previous_(CurrentKeyReadRecorder) {
    CurrentKeyReadRecorder = this;
}

IniKeyReadRecorder::~IniKeyReadRecorder() {
    CurrentKeyReadRecorder = Previous_;
}

// Every live recorder takes the note: an inner check of a section's keys must not hide the reads
// from an outer recorder that watches the whole run.
void NoteIniKeyRead(const std::string& FileName, const std::string& Section, const std::string& Key,
                    IniKeyReadKind Kind) {
    for (IniKeyReadRecorder* Recorder = CurrentKeyReadRecorder; Recorder;
         Recorder = Recorder->Previous_)
        Recorder->Reads_.push_back({FileName, Section, Key, Kind});
}

// Keeps the words and whether an empty value is taken beside the read, so that CheckIniSectionKeys
// can later judge the value by the same rules ReadWord went by.
void NoteIniWordRead(const std::string& FileName, const std::string& Section,
                     const std::string& Key, const std::vector<std::string>& Words,
                     bool EmptyTaken) {
    for (IniKeyReadRecorder* Recorder = CurrentKeyReadRecorder; Recorder;
         Recorder = Recorder->Previous_)
        Recorder->Reads_.push_back(
            {FileName, Section, Key, IniKeyReadKind::Word, Words, EmptyTaken});
}

void NoteIniLayoutRead(const std::string& FileName, const std::string& Section,
                       const std::string& Key, const std::vector<std::string>& Words) {
    for (IniKeyReadRecorder* Recorder = CurrentKeyReadRecorder; Recorder;
         Recorder = Recorder->Previous_)
        Recorder->Reads_.push_back({FileName, Section, Key, IniKeyReadKind::Layout, Words});
}

// Noted under the kind Text, for which CheckIniSectionKeys has no test; the message in Said is
// what the entry is for. NoteIniValueTakenInPart does the same but fills the field after this one,
// so the order of the braces' parts must follow that of IniKeyRead.
void NoteIniDefaultTaken(const std::string& FileName, const std::string& Section,
                         const std::string& Key, const std::string& Said) {
    for (IniKeyReadRecorder* Recorder = CurrentKeyReadRecorder; Recorder;
         Recorder = Recorder->Previous_)
        Recorder->Reads_.push_back({FileName, Section, Key, IniKeyReadKind::Text, {}, false, Said});
}

void NoteIniValueTakenInPart(const std::string& FileName, const std::string& Section,
                             const std::string& Key, const std::string& Said) {
    for (IniKeyReadRecorder* Recorder = CurrentKeyReadRecorder; Recorder;
         Recorder = Recorder->Previous_)
        Recorder->Reads_.push_back(
            {FileName, Section, Key, IniKeyReadKind::Text, {}, false, {}, Said});
}

// Gives the word in the spelling of the list, not in that of the text. When two words differ only
// in letter case, the first one is given.
std::optional<std::string> IniWordOf(std::string_view Text, const std::vector<std::string>& Words) {
    for (const std::string& Word : Words)
        if (SameAsciiText(Text, Word))
            return Word;
    return std::nullopt;
}

std::string IniWordRefusal(std::string_view Key, std::string_view Value,
                           const std::vector<std::string>& Words) {
    std::string Text = IniSettingForMessage(Key, Value) + " is none of the words ";
    for (size_t WordIdx = 0; WordIdx < Words.size(); ++WordIdx)
        Text += (WordIdx == 0 ? "\"" : ", \"") + Words[WordIdx] + "\"";
    return Text + " (in any letter case)";
}

/// The byte as a message names it.
static std::string LayoutByteName(char Byte) {
    return Byte == ' '    ? "a blank"
           : Byte == '\t' ? "a tab"
                          : "the byte " + EscapeBytesForMessage(std::string_view(&Byte, 1));
}

/// A layout character in quotes that do not clash with it: a quote key's value is often `"`.
static std::string QuotedLayoutValue(std::string_view Value) {
    const char Quote = Value.find('"') == std::string_view::npos ? '"' : '\'';
    return Quote + IniNameForMessage(Value) + Quote;
}

// Compares the raw text of a value with what trimming leaves of it, since for a separator or quote
// character a blank may be the very thing meant. Nothing taken away gives an empty result, plain
// blanks around a character give a warning, and a value of blanks alone, or a tab or other such
// byte at an end, gives a refusal.
IniLayoutBlanksCheck CheckIniLayoutBlanks(std::string_view Key, std::string_view Raw,
                                          const std::vector<std::string>& Words) {
    IniLayoutBlanksCheck Check;
    const std::string_view Value = TrimView(Raw);
    if (Value.size() == Raw.size())
        return Check;
    // The number of bytes taken off in front. A trimmed view that is empty may not point into Raw,
    // so all of Raw then counts as the front. For a blank, a tab and ";" it is 2, which makes Lead
    // the first two bytes and Trail empty.
    const size_t Before =
        static_cast<size_t>(Value.empty() ? Raw.size() : Value.data() - Raw.data());
    const std::string_view Lead = Raw.substr(0, Before);
    const std::string_view Trail = Raw.substr(std::min(Raw.size(), Before + Value.size()));
    bool TakesTab = false;
    std::string Hint;
    // Builds the advice from those words the key takes and this code can explain: "TAB" and "None"
    // give " (TAB for a tab, None for no quote)". With none of them the hint stays empty and the
    // message ends without it.
    for (const std::string& Word : Words) {
        TakesTab |= SameAsciiText(Word, "TAB");
        const std::string Meaning = SameAsciiText(Word, "TAB")          ? "a tab"
                                    : SameAsciiText(Word, "WHITESPACE") ? "a blank"
                                    : SameAsciiText(Word, "None")       ? "no quote"
                                                                        : "";
        if (!Meaning.empty())
            Hint += (Hint.empty() ? " (" : ", ") + Word + " for " + Meaning;
    }
    if (!Hint.empty())
        Hint += ")";
    if (Value.empty()) {
        // A lone tab is the tab the key was given, as the word TAB is.
        if (TakesTab && std::count(Raw.begin(), Raw.end(), '\t') == 1 &&
            Raw.find_first_not_of(" \t") == std::string_view::npos)
            return Check;
        // Raw is a lone tab here only when the key does not take the word TAB, as the test above
        // has let the other case go.
        const bool Tab = Raw == "\t";
        Check.Refusal = IniSettingForMessage(Key, Raw) + " holds nothing but " +
                        (Tab ? "a tab, which is"
                         : Raw.find_first_not_of(' ') == std::string_view::npos
                             ? "blanks, which are"
                             : "blanks and tabs, which are") +
                        " taken away as the line's layout, leaving it empty: give the character" +
                        Hint;
        return Check;
    }
    const auto Odd = [](std::string_view Part) { return Part.find_first_not_of(' '); };
    // Looks for a removed byte that is not a plain blank, which leaves a tab or a CR. When both
    // ends have one, the message shows the byte in front and says "at its ends".
    const size_t LeadOdd = Odd(Lead), TrailOdd = Odd(Trail);
    if (LeadOdd != std::string_view::npos || TrailOdd != std::string_view::npos) {
        // Which of the two the user meant, the character or the tab, cannot be told.
        const char Byte = LeadOdd != std::string_view::npos ? Lead[LeadOdd] : Trail[TrailOdd];
        const std::string Where = LeadOdd == std::string_view::npos    ? "at its end"
                                  : TrailOdd == std::string_view::npos ? "at its start"
                                                                       : "at its ends";
        Check.Refusal = IniSettingForMessage(Key, Raw) + " has " + LayoutByteName(Byte) + " " +
                        Where + ", which is taken away as the line's layout, leaving " +
                        QuotedLayoutValue(Value) + ": write the value without it" + Hint;
        return Check;
    }
    Check.Warning = "the blanks around " + IniNameForMessage(Key) +
                    "'s value are taken away as the line's layout: it is read as " +
                    QuotedLayoutValue(Value);
    return Check;
}

// Knows more forms than the refusal's text offers, so that older values keep their meaning: "y",
// "n" and whole numbers such as "-1" or "2", which are true, or "00", which is false. A text that
// is none of these, the empty one included, gives nullopt and leaves the decision to the caller.
std::optional<bool> IniBoolWord(std::string_view Text) {
    const std::string Lower = AsciiLower(Text);
    for (const char* Word : {"1", "true", "yes", "on", "y"})
        if (Lower == Word)
            return true;
    for (const char* Word : {"0", "false", "no", "off", "n"})
        if (Lower == Word)
            return false;
    // A whole number other than 0 and 1, as older files may hold.
    int64_t Number = 0;
    if (ParseInt64(Text, Number))
        return Number != 0;
    return std::nullopt;
}

// Narrower than IniBoolWord on purpose of the check only: "y" or "2" is still read as true, but
// CheckIniSectionKeys refuses it, as it does an empty value.
bool IsIniBoolSetting(std::string_view Text) {
    for (const char* Word : {"1", "0", "-1", "true", "false", "yes", "no", "on", "off"})
        if (SameAsciiText(Text, Word))
            return true;
    return false;
}

std::string IniBoolRefusal(std::string_view Key, std::string_view Value) {
    return IniSettingForMessage(Key, Value) +
           " is neither true nor false: write 1 or 0, true or false, yes or no, on or off (in any "
           "letter case)";
}

bool IsIniWholeNumber(std::string_view Text) {
    int64_t Number = 0;
    return ParseInt64(Text, Number);
}

// Where is joined to the text as it is, so it must bring its own leading blank. Up to ten keys are
// named; with twelve, ten names are followed by " and 2 more".
std::string UnreadKeysWarning(const std::vector<std::string>& Unread, const std::string& Where,
                              const std::string& Reader) {
    if (Unread.empty())
        return {};
    if (Unread.size() == 1)
        return "Key " + IniNameForMessage(Unread.front()) + Where + " is read by no " + Reader;
    constexpr size_t NamedUnread = 10;
    std::string Names;
    const size_t Shown = std::min(Unread.size(), NamedUnread);
    for (size_t Index = 0; Index < Shown; ++Index)
        Names += (Index == 0 ? "" : ", ") + IniNameForMessage(Unread[Index]);
    if (Unread.size() > Shown)
        Names += " and " + std::to_string(Unread.size() - Shown) + " more";
    return std::to_string(Unread.size()) + " keys" + Where + " are read by no " + Reader + ": " +
           Names;
}

std::string IniTextForMessage(std::string_view Text) {
    constexpr size_t Shown = 200;
    if (Text.size() <= Shown)
        return std::string(Text);
    size_t Cut = Shown;
    // Moves the cut back to the first byte of a UTF-8 character, as bytes of the form 10xxxxxx
    // continue one. When a character of two bytes lies at 199 and 200, the byte at 200 is such a
    // one, so the cut goes to 199 and the character is left out whole.
    while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
        --Cut;
    return std::string(Text.substr(0, Cut)) + "... (" + std::to_string(Text.size()) +
           " bytes in all)";
}

// Shortens each text between two quotes on its own, so a message with one huge value keeps its
// other words. In 'a "b" c' the quotes stand at 2 and 4; the part up to the first is copied, "b"
// goes through IniTextForMessage, and the search goes on at 5. From a quote without a partner on,
// the rest is copied as it is.
std::string QuotedRunsForMessage(std::string_view Message) {
    std::string Text;
    size_t At = 0;
    while (At < Message.size()) {
        const size_t Open = Message.find('"', At);
        const size_t Close = Open == std::string_view::npos ? Open : Message.find('"', Open + 1);
        if (Close == std::string_view::npos) {
            Text += Message.substr(At);
            break;
        }
        Text += Message.substr(At, Open + 1 - At);
        Text += IniTextForMessage(Message.substr(Open + 1, Close - Open - 1));
        Text += '"';
        At = Close + 1;
    }
    return Text;
}

// Like the other refusals here, gives an empty text when there is nothing to refuse. A pair needs
// two characters, so a value that is one quote alone passes this test.
std::string IniColumnsQuoteRefusal(std::string_view Key, std::string_view Value) {
    if (Value.size() < 2 || (Value.front() != '"' && Value.front() != '\'') ||
        Value.back() != Value.front())
        return "";
    return IniSettingForMessage(Key, Value) +
           " stands between quotes, which would be taken into the column names: name the "
           "columns without quotes (" +
           IniSettingForMessage(Key, Value.substr(1, Value.size() - 2)) + ")";
}

static bool IsControlByte(char Byte) {
    // The cast matters where char is signed: the bytes of UTF-8 letters beyond ASCII would be
    // negative there and count as below 0x20.
    return static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7f;
}

std::string IniObjectNameRefusal(std::string_view Key, std::string_view Value,
                                 std::string_view What) {
    const auto Control = std::find_if(Value.begin(), Value.end(), IsControlByte);
    if (Control == Value.end())
        return "";
    return IniSettingForMessage(Key, Value) + " holds the control byte " +
           EscapeBytesForMessage(std::string_view(&*Control, 1)) + ", which no " +
           std::string(What) + " holds: write the value without it";
}

std::string IniColumnsControlRefusal(std::string_view Key, std::string_view Value) {
    size_t Start = 0;
    // The bound is "<=" so that the empty entry behind a final separator is still visited; Start
    // then goes one past the size and ends the loop.
    while (Start <= Value.size()) {
        size_t End = Value.find_first_of("|,", Start);
        if (End == std::string_view::npos)
            End = Value.size();
        // Blanks around a name are the user's layout; a control byte among them is not.
        const std::string_view Name = TrimCharsView(Value.substr(Start, End - Start), " ");
        if (const auto Control = std::find_if(Name.begin(), Name.end(), IsControlByte);
            Control != Name.end()) {
            const size_t At = static_cast<size_t>(Control - Name.begin());
            // A field list's entry is the name and its "#" parts; the column is the name.
            std::string_view Column = Name;
            // The "#" is searched from the control byte on, so the name shown in the message still
            // contains the byte complained of. In "ID,\tName" the second entry has its tab at 0,
            // which is reported as "at its start".
            if (const size_t Hash = Name.find('#', At); Hash != std::string_view::npos)
                Column = Name.substr(0, Hash);
            const std::string Where = At == 0                 ? "at its start"
                                      : At + 1 == Name.size() ? "at its end"
                                                              : "inside it";
            return IniSettingForMessage(Key, Value) + " names the column \"" +
                   IniNameForMessage(Column) + "\", which has the control byte " +
                   EscapeBytesForMessage(std::string_view(&*Control, 1)) + " " + Where +
                   ": no column is named with one, and it would be matched away or written into "
                   "scripts and headers as it stands; write the name without it";
        }
        Start = End + 1;
    }
    return "";
}

std::string IniFileTextRefusal(std::string_view Key, std::string_view Value) {
    for (size_t At = 0; At < Value.size(); ++At) {
        std::string_view Bad;
        // Control bytes are judged one at a time. U+FFFE and U+FFFF take three bytes in UTF-8, so
        // three are compared from each position; near the end substr gives fewer, which match
        // neither.
        if (IsControlByte(Value[At]))
            Bad = Value.substr(At, 1);
        else if (Value.substr(At, 3) == "\xEF\xBF\xBE" || Value.substr(At, 3) == "\xEF\xBF\xBF")
            Bad = Value.substr(At, 3);
        if (Bad.empty())
            continue;
        return IniSettingForMessage(Key, Value) + " holds " +
               (Bad.size() == 1 ? "the control byte " + EscapeBytesForMessage(Bad)
                                : std::string(Bad[2] == '\xBE' ? "U+FFFE" : "U+FFFF")) +
               ", which the file's XML cannot hold (no reader would open it): write the value "
               "without it";
    }
    return "";
}

bool IsIniQuotedName(std::string_view Text) {
    return Text.size() >= 2 && (Text.front() == '\'' || Text.front() == '"') &&
           Text.back() == Text.front();
}

// A name that begins or ends with a blank or a quote needs the outer quotes: the blank would be
// trimmed away as layout, and a quote would be taken for one of a pair. Inner quotes are not
// doubled, as the pair is told by the first and last character only.
std::string IniQuotedNameForStore(const std::string& Name, bool Quote) {
    const auto Kept = [](char C) { return C == ' ' || C == '\t' || C == '\'' || C == '"'; };
    if (Quote || (!Name.empty() && (Kept(Name.front()) || Kept(Name.back()))))
        return "'" + Name + "'";
    return Name;
}

// Refuses a name whose ends do not match, a lone quote character and two different quotes
// included. Names in a proper pair and names without a quote at either end pass, as does an empty
// one.
std::string IniHalfQuotedNameRefusal(std::string_view Key, std::string_view Name) {
    const auto Quote = [](char C) { return C == '\'' || C == '"'; };
    if (Name.empty() || IsIniQuotedName(Name) || (!Quote(Name.front()) && !Quote(Name.back())))
        return "";
    return IniSettingForMessage(Key, Name) +
           " has a quote at one end but not at the other: give the name between a pair of "
           "quotes, or without quotes";
}

std::string IniSettingForMessage(std::string_view Key, std::string_view Value) {
    return IniNameForMessage(Key) + "=" + IniNameForMessage(Value);
}

std::string IniNameForMessage(std::string_view Text) {
    // Blanks alone would be invisible in a message, so each is shown as "\x20", at most 200 of
    // them, followed by the full count when there are more.
    if (!Text.empty() && Text.find_first_not_of(' ') == std::string_view::npos) {
        std::string Shown;
        for (size_t At = 0; At < std::min<size_t>(Text.size(), 200); ++At)
            Shown += "\\x20";
        return Text.size() > 200 ? Shown + "... (" + std::to_string(Text.size()) + " bytes in all)"
                                 : Shown;
    }
    // Shortened first and escaped afterwards: the limit then counts the bytes of the value itself,
    // and the cut cannot fall inside an escape.
    return EscapeBytesForMessage(IniTextForMessage(Text));
}

// Expects a line from ReadQuotedKeyLines, which has an "=". Quotes are taken from both ends of the
// name to show the setting as it should be written: for the line "Host"=db the advice is Host=db.
std::string IniQuotedKeyRefusal(const IniFile::OtherLine& Line) {
    const std::string_view Text = Line.Text;
    const std::string_view Name = TrimView(Text.substr(0, Text.find('=')));
    const std::string_view Bare = TrimCharsView(Name, "\"'");
    return "line " + std::to_string(Line.LineNumber) + ", \"" + IniNameForMessage(Text) +
           "\", writes the key " + IniNameForMessage(Bare) +
           " with quotes, and no setting's name holds a quote: write the key without them (" +
           IniSettingForMessage(Bare, TrimView(Text.substr(Text.find('=') + 1))) + ")";
}

std::string IniHeaderTextRefusal(const IniFile::OtherLine& Line) {
    const std::string_view Text = Line.Text;
    const size_t Close = Text.find(']');
    return "line " + std::to_string(Line.LineNumber) + ", \"" + IniNameForMessage(Text) +
           "\", holds \"" + IniNameForMessage(TrimView(Text.substr(Close + 1))) +
           "\" after the closing \"]\" of its section's name: a section header is " +
           IniNameForMessage(Text.substr(0, Close + 1)) + " alone on its line";
}

// Changes Path in place and gives an empty text when it can be used, or the reason when it cannot.
// With DIR set to /data, "$DIR/x" becomes "/data/x". After a refusal Path holds no finished path,
// though a pair of quotes may be gone already, so callers must look at the result first. An empty
// path is no problem here.
std::string ExpandSettingPath(std::string_view Key, std::string& Path) {
    // A path copied from a shell often keeps its quotes: one pair around the whole is taken off,
    // as the shell would, rather than naming a file whose name begins with a quote. As in the
    // shell, "~" is a plain letter inside either quotes and "$NAME" inside single quotes.
    char Quote = 0;
    if (Path.size() >= 2 && (Path.front() == '"' || Path.front() == '\'') &&
        Path.back() == Path.front()) {
        Quote = Path.front();
        Path = Path.substr(1, Path.size() - 2);
    }
    // A quote at one end alone is a pair half typed: the shell would refuse it too.
    else if (!Path.empty() && (Path.front() == '"' || Path.front() == '\'' || Path.back() == '"' ||
                               Path.back() == '\''))
        return IniSettingForMessage(Key, Path) + " has a quote at one end but not at the other: " +
               "give the path between a pair of quotes, or without quotes";
    if (Path.empty())
        return "";
    const std::string Given = IniSettingForMessage(Key, Path);
    if (Path.size() >= 2 && std::isalpha(static_cast<unsigned char>(Path[0])) && Path[1] == ':')
        return Given + " begins with a drive letter; give a path of this system";
    if (Path.find('\\') != std::string::npos)
        return Given + " holds a backslash; folders are separated by /";
    std::string Expanded;
    size_t At = 0;
    // Inside single quotes nothing is replaced: the text is taken whole and At is set to the end,
    // which skips the loop below. The tests of length still apply.
    if (Quote == '\'') {
        Expanded = Path;
        At = Path.size();
    } else if (Path[0] == '~' && Quote == 0) {
        // Only "~" alone or in front of a "/" stands for HOME. The loop goes on behind it, so
        // "~/$NAME" has its variable replaced as well.
        if (Path.size() > 1 && Path[1] != '/')
            return Given + " names another user's home folder; give the folder itself";
        const char* Home = std::getenv("HOME");
        if (!Home || !*Home)
            return Given + " begins with ~, but HOME is not set";
        Expanded = Home;
        At = 1;
    }
    while (At < Path.size()) {
        if (Path[At] != '$') {
            Expanded += Path[At++];
            continue;
        }
        // For "${A}b" End starts at 2, the name is "A" and End stops at the brace at 3, so the
        // loop goes on at 4 with "b". Without braces the name runs as far as letters, digits and
        // "_" reach, so "$A_b" asks for "A_b".
        const bool Braced = At + 1 < Path.size() && Path[At + 1] == '{';
        size_t End = At + (Braced ? 2 : 1);
        const size_t NameStart = End;
        while (End < Path.size() &&
               (std::isalnum(static_cast<unsigned char>(Path[End])) || Path[End] == '_'))
            ++End;
        const std::string Name = Path.substr(NameStart, End - NameStart);
        if (Braced && (End >= Path.size() || Path[End] != '}'))
            return Given + " holds an unclosed ${";
        // A "$" with no name behind it is an ordinary character: it is copied alone, and what
        // follows is looked at in its turn.
        if (Name.empty()) {
            Expanded += Path[At++];
            continue;
        }
        // An unset variable is refused, since leaving it out would quietly name another place; one
        // set to an empty text is taken. The value goes straight to Expanded, so a "$" within it
        // is not replaced again.
        const char* Value = std::getenv(Name.c_str());
        if (!Value)
            return Given + " names $" + Name + ", which is not set";
        Expanded += Value;
        At = End + (Braced ? 1 : 0);
    }
    // A name no file system here takes fails only when the first file is written: refuse it now.
    constexpr size_t LongestPath = 4095;
    constexpr size_t LongestName = 255;
    if (Expanded.size() > LongestPath)
        return Given + " is longer than a path may be (" + std::to_string(LongestPath) + " bytes)";
    // Measures each part between slashes after the expansion, as a variable may bring in a long
    // name. A part of 255 bytes passes and one of 256 does not; doubled slashes give parts of
    // length 0.
    for (size_t Start = 0; Start < Expanded.size();) {
        size_t End = Expanded.find('/', Start);
        if (End == std::string::npos)
            End = Expanded.size();
        if (End - Start > LongestName)
            return Given + " holds a name longer than a file or folder name may be (" +
                   std::to_string(LongestName) + " bytes)";
        Start = End + 1;
    }
    Path = std::move(Expanded);
    return "";
}

// True for one letter changed, two neighbours swapped, or one letter too many or too few, letter
// case aside. Equal names give false, as they are no misspelling.
bool IniKeysOneLetterApart(std::string_view A, std::string_view B) {
    const std::string X = AsciiLower(A);
    const std::string Y = AsciiLower(B);
    if (X == Y)
        return false;
    if (X.size() == Y.size()) {
        std::vector<size_t> Differ;
        for (size_t At = 0; At < X.size(); ++At)
            if (X[At] != Y[At])
                Differ.push_back(At);
        if (Differ.size() == 1)
            return true;
        // The swap: "hots" and "host" differ at 2 and 3, and the letters there are each other's.
        // Two differences apart from each other, or not crosswise equal, do not count.
        return Differ.size() == 2 && Differ[1] == Differ[0] + 1 && X[Differ[0]] == Y[Differ[1]] &&
               X[Differ[1]] == Y[Differ[0]];
    }
    const std::string& Longer = X.size() > Y.size() ? X : Y;
    const std::string& Shorter = X.size() > Y.size() ? Y : X;
    if (Longer.size() != Shorter.size() + 1)
        return false;
    // Leaves out one letter of the longer name at a time: "port" without its letter at 1 is "prt",
    // so these two are one letter apart.
    for (size_t At = 0; At < Longer.size(); ++At)
        if (Longer.substr(0, At) + Longer.substr(At + 1) == Shorter)
            return true;
    return false;
}

// Names only the first repeated key, since the caller reports one error at a time. The list is a
// value of its own and outlives the temporary IniFile it was read from.
std::string IniRepeatedKeyRefusal(const std::string& FileName, const std::string& Section) {
    // An edit appended below the old line would otherwise be passed over.
    for (const IniFile::RepeatedKey& Key : IniFile(FileName).ReadRepeatedKeys(Section))
        return "the key " + IniNameForMessage(Key.Name) + " is given twice, on line " +
               std::to_string(Key.FirstLine) + " and on line " + std::to_string(Key.SecondLine) +
               "; keep the one you mean";
    return {};
}

// Holds the keys a section has against the reads a run made, and judges each value by the kinds it
// was read as. At most one error is given: a line that reads as no setting, a misspelt key or a
// repeated key goes before a bad value. Unread keys and repeated sections are only warnings.
IniSectionKeysCheck CheckIniSectionKeys(const std::string& FileName, const std::string& Section,
                                        const std::vector<IniKeyRead>& Reads,
                                        const std::string& Where) {
    IniSectionKeysCheck Check;
    // Groups the reads by lower-case key, as a key may be read more than once and under several
    // kinds. The pointers go into Reads, so that vector must not grow during the call; note that
    // ReadString below adds to the recorders still alive on this thread.
    std::map<std::string, std::vector<const IniKeyRead*>> ReadKeys;
    for (const IniKeyRead& Read : Reads)
        if (Read.FileName == FileName && AsciiLower(Read.Section) == AsciiLower(Section))
            ReadKeys[AsciiLower(Read.Key)].push_back(&Read);
    IniFile Ini(FileName);
    const std::vector<std::string> Keys = Ini.ReadSection(Section);
    std::set<std::string> Present;
    for (const std::string& Key : Keys)
        Present.insert(AsciiLower(Key));
    std::string Misspelt;
    // The first line of the section, in file order, that no setting would read as written: no
    // "=", a key between quotes, a header with more after its "]". Passed over, its setting would
    // take its default: a tunnel asked for by "UseSSH 1" would be skipped.
    size_t MisreadLine = 0;
    // Keeps the problem with the lowest line number, whatever order the calls come in. The first
    // entry of each list is enough, as the lists are in file order.
    const auto Misread = [&](size_t LineNumber, std::string Problem) {
        if (MisreadLine == 0 || LineNumber < MisreadLine) {
            MisreadLine = LineNumber;
            Misspelt = std::move(Problem);
        }
    };
    if (const auto Other = Ini.ReadOtherLines(Section); !Other.empty())
        Misread(Other.front().LineNumber, "line " + std::to_string(Other.front().LineNumber) +
                                              ", \"" + IniNameForMessage(Other.front().Text) +
                                              "\", is no setting: a setting is written Key=Value");
    if (const auto Quoted = Ini.ReadQuotedKeyLines(Section); !Quoted.empty())
        Misread(Quoted.front().LineNumber, IniQuotedKeyRefusal(Quoted.front()));
    for (const IniFile::OtherLine& Header : Ini.ReadHeaderLinesWithText()) {
        const std::string_view Name =
            TrimView(std::string_view(Header.Text).substr(1, Header.Text.find(']') - 1));
        if (SameName(Name, Section)) {
            Misread(Header.LineNumber, IniHeaderTextRefusal(Header));
            break;
        }
    }
    // The first error stays, so values are reported in the order of the file. An empty text, which
    // the refusals give for a good value, changes nothing.
    const auto SetError = [&Check](const std::string& Error) {
        if (Check.Error.empty())
            Check.Error = Error;
    };
    std::vector<std::string> Unread;
    for (const std::string& Key : Keys) {
        const auto Found = ReadKeys.find(AsciiLower(Key));
        if (Found == ReadKeys.end()) {
            std::string Meant;
            // Suggests a key that was read but is absent from the section, since one that is
            // present was not meant by this line. Keys under four letters are left out, as too
            // many short names lie one letter apart. Only the first suspect becomes the error;
            // later ones join the unread keys.
            for (const auto& [Lower, Read] : ReadKeys)
                if (!Present.count(Lower) && Key.size() >= 4 &&
                    IniKeysOneLetterApart(Key, Read.front()->Key))
                    Meant = Read.front()->Key;
            if (!Meant.empty() && Misspelt.empty())
                Misspelt = "no setting reads " + IniNameForMessage(Key) +
                           "; is it a misspelling of " + Meant + "?";
            else
                Unread.push_back(Key);
            continue;
        }
        const std::string Value = Ini.ReadString(Section, Key);
        for (const IniKeyRead* Read : Found->second) {
            // A fresh copy for each read, as ExpandSettingPath changes the path it is given: a
            // second note of the same key must be tested on the value in the file, not on an
            // expanded one.
            std::string Path = Value;
            if (Read->Kind == IniKeyReadKind::Word && !(Value.empty() && Read->EmptyTaken) &&
                !IniWordOf(Value, Read->Words))
                SetError(IniWordRefusal(Key, Value, Read->Words));
            else if (Read->Kind == IniKeyReadKind::Integer && !IsIniWholeNumber(Value))
                SetError(IniSettingForMessage(Key, Value) + " is not a whole number");
            else if (Read->Kind == IniKeyReadKind::Boolean && !IsIniBoolSetting(Value))
                SetError(IniBoolRefusal(Key, Value));
            else if (Read->Kind == IniKeyReadKind::Path)
                SetError(ExpandSettingPath(Key, Path));
            else if (Read->Kind == IniKeyReadKind::Columns) {
                SetError(IniColumnsQuoteRefusal(Key, Value));
                SetError(IniColumnsControlRefusal(Key, Value));
            } else if (Read->Kind == IniKeyReadKind::Name)
                SetError(IniObjectNameRefusal(Key, Value, "name of a table, schema or view"));
            else if (Read->Kind == IniKeyReadKind::FileText)
                SetError(IniFileTextRefusal(Key, Value));
        }
    }
    if (std::string Warning = UnreadKeysWarning(Unread, Where, "setting"); !Warning.empty())
        Check.Warnings.push_back(std::move(Warning));
    // Asked for only when nothing else was found, so a misread line or a misspelling keeps its
    // place as the error.
    if (Misspelt.empty())
        Misspelt = IniRepeatedKeyRefusal(FileName, Section);
    if (const size_t Times = Ini.SectionOccurrences(Section); Times > 1)
        Check.Warnings.push_back("Section [" + Section + "] occurs " + std::to_string(Times) +
                                 " times in session file " + FileName);
    // A misspelt key is the cause of what its setting then lacks: it is named first.
    if (!Misspelt.empty())
        Check.Error = Misspelt;
    return Check;
}
