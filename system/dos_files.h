#pragma once
// Files, lines, formatted output, locks and the current directory, over POSIX.
//
// Output is buffered in the handle. Every write operation returns true when it
// wrote and false when it failed; a write that fails, at once or only when the
// buffer is flushed or the file closed (a full disk), makes that call and every
// later write fail, and makes Close report failure: no failed write is ever
// taken for a good one. A read error is not the end of the file: a reader that
// gets no line asks ReadFailed which it was.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sys {

constexpr long MODE_OLDFILE = 1005;    // existing file, read
constexpr long MODE_NEWFILE = 1006;    // new or emptied file, write
constexpr long MODE_READWRITE = 1004;  // existing file, write (used to append)
constexpr long OFFSET_BEGINNING = -1;
constexpr long OFFSET_END = 1;
constexpr long SHARED_LOCK = -2;

struct FileLock;

/// An open file or in-memory sink with its buffer. The buffer is the handle's
/// own: readers get lines through FGetsView and FGets, writers put bytes through
/// FPuts, FPutC and the output cursor below, and nothing else reaches into it.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    /// Writes nothing: an output handle must be closed (Close), which tells
    /// whether its last bytes were written. A debug build reports one that was
    /// not, as a bug.
    ~File();

    /// A write failed; every later write fails too.
    [[nodiscard]] bool Failed() const { return state_.failed; }
    /// A read failed (an error, not the end of the file).
    [[nodiscard]] bool ReadFailed() const { return state_.readFailed; }

    /// What the file operations keep of a handle.
    struct State {
        int fd = -1;
        std::string* memory = nullptr;  // in-memory sink instead of a descriptor (tests)
        long memoryLimit = -1;          // bytes the sink takes before it reports a full disk
        bool failed = false;
        bool readFailed = false;
        bool writing = false;
        std::unique_ptr<char[]> buffer;
        std::size_t capacity = 0;
        std::size_t used = 0;           // output: bytes waiting; input: bytes held
        std::size_t readPos = 0;        // input: next byte to hand out
        bool atEnd = false;
        std::atomic<std::int64_t>* budget = nullptr;   // bytes the writes may still take (ChargeWrites)
    };

private:
    friend struct FileAccess;   // the file operations
    State state_;
};

/// The file operations' way to a handle's state; no other code uses it.
struct FileAccess {
    static File::State& Of(File& file) { return file.state_; }
    static const File::State& Of(const File& file) { return file.state_; }
};

using FileHandle = std::unique_ptr<File>;

/// Opens a file: MODE_OLDFILE for reading, MODE_NEWFILE creates or empties it for
/// writing, MODE_READWRITE opens an existing file for writing. Null on failure.
[[nodiscard]] FileHandle Open(const char* name, long mode);

/// Open for a name inside the locked drawer (the current directory when null).
[[nodiscard]] FileHandle OpenIn(const FileLock* drawer, const char* name, long mode);

/// Which file a name leads to: its file system and its number there.
struct FileId {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const FileId&) const = default;
};

/// Why OpenBeneath or OpenPlainFile gave no handle.
enum class Refusal {
    None,
    Missing,       // nothing has the name
    Failed,        // the system refused (no such folder, no permission, ...)
    Link,          // a symbolic link stands in the name
    NotPlainFile,  // a FIFO, a device, a socket or a drawer
    Kept,          // the file is one of those that must not be written
};

/// Opens a name (which may hold folder parts) inside the locked drawer (the
/// current directory when null) without following a symbolic link anywhere in
/// it, without blocking, and only when it is a plain file: MODE_NEWFILE creates
/// or empties it, MODE_READWRITE opens it for writing, MODE_OLDFILE for reading.
/// A file whose identity is among `kept` is neither emptied nor opened for
/// writing. Null on failure, with `why` telling the reason. Links in the drawer's
/// own name (as the user gave it) are followed: the lock is taken on it.
[[nodiscard]] FileHandle OpenBeneath(const FileLock* drawer, const char* name, long mode, std::span<const FileId> kept,
                       Refusal& why);

/// OpenBeneath's walk, one folder part at a time, for a kernel without openat2:
/// what runs there, and the twin that the tests hold openat2's form to.
[[nodiscard]] FileHandle OpenBeneathByParts(const FileLock* drawer, const char* name, long mode, std::span<const FileId> kept,
                              Refusal& why);

/// How WalkDownFrom takes the folder parts of a name.
struct PartRules {
    bool make = false;            // a missing folder is made
    bool passOverEmpty = true;    // an empty or "." part is passed over ("a//b", "./a"); else refused
};

/// The one walk down a name's folders inside a folder: the parts of `folders`
/// (split at "/") below the folder `at` (a descriptor, or AT_FDCWD), entered one
/// at a time, never through a symbolic link; ".." or an absolute name is
/// refused (EXDEV). A new O_PATH descriptor of the last folder ("" gives `at`'s
/// own folder), which the caller closes; -1 with errno otherwise (ELOOP where
/// a link stands in a folder's place).
[[nodiscard]] int WalkDownFrom(int at, std::string_view folders, PartRules rules);

/// Makes the folders that a name's parts before its last one name, inside the
/// locked drawer (the current directory when null), one part at a time; a folder
/// already there is taken as it is. Never through a symbolic link, never for an
/// absolute name or one with a ".." part. False with `why` telling the reason
/// (Link when a link stands in a folder's place).
[[nodiscard]] bool MakeFoldersBeneath(const FileLock* drawer, const char* name, Refusal& why);

/// Opens a file named by the user for reading, without blocking, only when it is
/// a plain file (a link to one is fine). Null on failure, with the reason.
[[nodiscard]] FileHandle OpenPlainFile(const char* name, Refusal& why);

/// The identity of an open file; false when it cannot be told.
[[nodiscard]] bool IdentityOf(const File& file, FileId& id);

/// Creates a new file of a name no other file has, beginning with `stem`,
/// inside the locked drawer; `made` receives the name. Never through a link.
[[nodiscard]] FileHandle CreateUniqueIn(const FileLock* drawer, std::string_view stem, std::string& made);

/// The process that made a name of CreateUniqueIn's ("stem.PID-N-TIME"), with
/// the stem in `stem`; no value for any other name.
[[nodiscard]] std::optional<long> TemporaryNameOwner(std::string_view name, std::string_view* stem = nullptr);

/// Gives the file `from` of the drawer the name `to` in it, in one step: a file
/// that had the name is replaced, a link that had it is replaced, never followed.
[[nodiscard]] bool RenameIn(const FileLock* drawer, const char* from, const char* to);

/// Removes the file `name` of the drawer; false when it could not.
[[nodiscard]] bool DeleteIn(const FileLock* drawer, const char* name);

/// An output handle that collects everything in `sink`; after `limit` bytes
/// (when not negative) every write fails as on a full disk.
[[nodiscard]] FileHandle OpenMemory(std::string& sink, long limit = -1);

/// The bytes that the files charged to it may still take, shared by any number
/// of files and threads.
using WriteBudget = std::atomic<std::int64_t>;

/// Every later write to the file takes its bytes from the budget; one that the
/// budget no longer covers fails as on a full disk (and every write after it).
void ChargeWrites(File& file, WriteBudget* budget);

/// Flushes and closes the handle and resets it. False when any write to it failed,
/// the final flush included.
[[nodiscard]] bool Close(FileHandle& file);

/// Closes a handle whose outcome does not matter any more: an input, or an
/// output whose failure has been told already (what it holds goes out as far
/// as it can, as Close writes it).
void Abandon(FileHandle& file);

/// Reads up to `length` bytes; the count, 0 at the end, -1 on error.
[[nodiscard]] long Read(File& file, void* buffer, long length);

/// Writes `length` bytes.
[[nodiscard]] bool Write(File& file, const void* buffer, long length);

/// Moves to `position` from the start (OFFSET_BEGINNING) or the end (OFFSET_END).
/// Returns the previous position, or -1 on failure.
[[nodiscard]] long Seek(File& file, long position, long mode);

/// Reads the next line whole, whatever its length, with its line feed if it has
/// one, into `line` (which is replaced). False at the end of the file or on a
/// read error (ReadFailed tells).
[[nodiscard]] bool FGets(File& file, std::string& line);

/// FGetsView for a line that does not lie whole in what the buffer holds: the
/// buffer is refilled, or the line gathered in `spill`.
[[nodiscard]] bool FGetsViewRefilling(File& file, std::string& spill, std::string_view& line);

/// Reads the next line like FGets, without copying it where it can be helped: the
/// view is into the handle's buffer when the line lies whole in it, and into
/// `spill` otherwise. A view into the buffer ends in its line feed but has no NUL
/// after it. Valid until the next read from the handle. False at the end of the
/// file or on a read error (ReadFailed tells).
/// Most lines lie whole in the buffer; they cost no call but memchr's.
[[nodiscard]] inline bool FGetsView(File& file, std::string& spill, std::string_view& line) {
    File::State& f = FileAccess::Of(file);
    const std::size_t left = f.used - f.readPos;
    if (left > 0) {
        const char* start = f.buffer.get() + f.readPos;
        if (const void* newline = std::memchr(start, '\n', left)) {
            const auto n = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
            f.readPos += n;
            line = std::string_view(start, n);
            return true;
        }
    }
    return FGetsViewRefilling(file, spill, line);
}

/// Where in `text` (which begins at the start of a line) the first line that
/// begins with `c` starts, or `length` when no line does; `lineFeeds` is set to
/// the count of line feeds before that place. Sixteen bytes to a test where the
/// machine has them: a page of running text holds few lines of interest.
std::size_t FindLineStartingWith(const char* text, std::size_t length, char c, long& lineFeeds);

/// The same find, one byte at a time: what a machine without SSE2 runs, and the
/// twin that the tests hold the sixteen-byte form to.
std::size_t FindLineStartingWithPlain(const char* text, std::size_t length, char c, long& lineFeeds);
#ifdef __SSE2__
std::size_t FindLineStartingWithSse2(const char* text, std::size_t length, char c, long& lineFeeds);
#endif

/// Passes over the lines that lie whole in the read buffer from here on and do
/// not begin with `c`, as FGetsView would hand them out one by one, and returns
/// how many. It stops before a line that begins with `c`, before a line that the
/// buffer does not hold whole, and at the end of the buffer; reading goes on from
/// there. For a reader that looks only at lines beginning with `c`: it saves a
/// call per line.
long SkipLinesNotStartingWith(File& file, char c);

[[nodiscard]] bool FlushOutput(File& file);

// The buffer never stays full: the write that fills it flushes it, so that on a
// sink without buffer room (capacity 1) the failing byte is the one reported.
[[nodiscard]] inline bool FPutC(File& file, int c) {
    File::State& f = FileAccess::Of(file);
    if (f.failed)
        return false;
    f.buffer[f.used++] = static_cast<char>(c);
    return f.used < f.capacity || FlushOutput(file);
}

[[nodiscard]] bool WriteLong(File& file, const char* text, std::size_t length);

// Writers of many small pieces put them straight into the output buffer, with
// one test of the room for a whole stretch instead of one call per piece. A
// stretch of n bytes may be placed at the cursor while n < OutputRoom (the
// buffer never stays full, as above); a piece that does not fit goes through
// FPuts, which flushes, writes through or fails exactly as for any write. The
// cursor must not be used once the handle has failed.
inline char* OutputCursor(File& file) {
    File::State& f = FileAccess::Of(file);
    return f.buffer.get() + f.used;
}
inline std::size_t OutputRoom(const File& file) {
    const File::State& f = FileAccess::Of(file);
    return f.capacity - f.used;
}
inline void SetOutputCursor(File& file, const char* cursor) {
    File::State& f = FileAccess::Of(file);
    f.used = static_cast<std::size_t>(cursor - f.buffer.get());
}

/// Writes the text.
[[nodiscard]] inline bool FPuts(File& file, std::string_view text) {
    File::State& f = FileAccess::Of(file);
    if (f.failed)
        return false;
    if (text.empty())   // its data may be null, which memcpy must not be given
        return true;
    if (text.size() < f.capacity - f.used) {
        std::memcpy(f.buffer.get() + f.used, text.data(), text.size());
        f.used += text.size();
        return true;
    }
    return WriteLong(file, text.data(), text.size());
}

/// printf-style output into the file.
[[nodiscard]] bool FPrintf(File& file, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// printf-style formatting into a string of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes the text to the console (standard output).
void PutStr(std::string_view text);

/// Writes the text to standard error, after what standard output holds, so a
/// terminal shows both in the order they were told.
void PutErr(std::string_view text);

struct FileLock {
    int fd = -1;
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
};
using LockHandle = std::unique_ptr<FileLock>;

/// A lock on whatever exists under the name (file or drawer); null when nothing does.
[[nodiscard]] LockHandle Lock(const char* name, long mode);
/// Lock for a name inside the locked drawer (the current directory when null).
[[nodiscard]] LockHandle LockIn(const FileLock* drawer, const char* name, long mode);
inline void UnLock(LockHandle& lock) { lock.reset(); }

/// True when the lock is on a drawer that could be entered.
[[nodiscard]] bool CanEnter(const FileLock& lock);

/// Makes the locked drawer the current directory and returns a lock on the one
/// that was current before, for the caller to restore. Null (and nothing changed)
/// when the lock is not on a drawer that can be entered.
[[nodiscard]] LockHandle CurrentDir(const FileLock& lock);

/// Appends `name` to `path` with a "/" between them unless the path is empty or
/// ends in ":" or "/"; an absolute name replaces the path. False, and the path
/// unchanged, when the result would not fit into `size` bytes with its terminator.
[[nodiscard]] bool AddPart(std::string& path, std::string_view name, std::size_t size);

}  // namespace sys
