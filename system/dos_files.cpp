#include "system/dos_files.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sys {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

File::State& St(File& file) { return FileAccess::Of(file); }

bool WriteAll(File& file, const char* data, std::size_t length) {
    if (St(file).budget) {
        const auto bytes = static_cast<std::int64_t>(length);
        if (St(file).budget->fetch_sub(bytes) < bytes) {
            errno = EFBIG;
            return false;
        }
    }
    if (St(file).memory) {
        if (St(file).memoryLimit >= 0) {
            std::size_t room = static_cast<std::size_t>(St(file).memoryLimit) > St(file).memory->size()
                                   ? static_cast<std::size_t>(St(file).memoryLimit) - St(file).memory->size()
                                   : 0;
            if (length > room) {
                St(file).memory->append(data, room);
                return false;
            }
            // The buffer may hold no more than the sink still takes, so that
            // the write that overflows it is the one that fails, as a full disk
            // shows it without buffering.
            St(file).capacity = std::min(St(file).capacity, room - length + 1);
        }
        St(file).memory->append(data, length);
        return true;
    }
    while (length > 0) {
        ssize_t n = ::write(St(file).fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

FileHandle MakeHandle(int fd, bool writing, std::size_t capacity = kBufferSize) {
    auto file = std::make_unique<File>();
    St(*file).fd = fd;
    St(*file).writing = writing;
    St(*file).capacity = capacity;
    // Not zero-filled: a page handle is opened for every node, and clearing its
    // buffer would cost more than the page's own bytes.
    St(*file).buffer = std::make_unique_for_overwrite<char[]>(capacity);
    return file;
}

bool FillInput(File& file) {
    if (St(file).atEnd || St(file).fd < 0)
        return false;
    for (;;) {
        ssize_t n = ::read(St(file).fd, St(file).buffer.get(), St(file).capacity);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                St(file).readFailed = true;
            St(file).atEnd = true;
            St(file).used = St(file).readPos = 0;
            return false;
        }
        St(file).used = static_cast<std::size_t>(n);
        St(file).readPos = 0;
        return true;
    }
}

}  // namespace

File::~File() {
#ifndef NDEBUG
    // Close resets the handle, so only an output handle that was never closed
    // gets here still writing: its last bytes would be lost without a word.
    // A run that ran out of memory leaves its page so, after its message.
    if (state_.writing && !state_.failed && std::uncaught_exceptions() == 0) {
        std::fputs("sys::File: an output file was destroyed without Close\n", stderr);
        std::abort();
    }
#endif
    if (state_.fd >= 0)
        ::close(state_.fd);
}

FileLock::~FileLock() {
    if (fd >= 0)
        ::close(fd);
}

FileHandle Open(const char* name, long mode) { return OpenIn(nullptr, name, mode); }

FileHandle OpenIn(const FileLock* drawer, const char* name, long mode) {
    const int at = drawer ? drawer->fd : AT_FDCWD;
    int fd = -1;
    if (mode == MODE_OLDFILE)
        fd = ::openat(at, name, O_RDONLY | O_CLOEXEC);
    else if (mode == MODE_NEWFILE)
        fd = ::openat(at, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    else if (mode == MODE_READWRITE)
        fd = ::openat(at, name, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (mode == MODE_OLDFILE) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
    }
    return MakeHandle(fd, mode != MODE_OLDFILE);
}

namespace {

int AtOf(const FileLock* drawer) { return drawer ? drawer->fd : AT_FDCWD; }

// Every open of these never blocks: a FIFO without a writer, or a device, would
// otherwise hold the run for ever before it could be refused.
constexpr int kNeverBlocks = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

int FlagsOf(long mode) {
    if (mode == MODE_NEWFILE)
        return O_WRONLY | O_CREAT | kNeverBlocks;   // emptied only once it is known to be a plain file
    if (mode == MODE_READWRITE)
        return O_WRONLY | kNeverBlocks;
    return O_RDONLY | kNeverBlocks;
}

Refusal RefusalOf(int error) {
    switch (error) {
    case ELOOP:
        return Refusal::Link;
    case ENXIO:   // a FIFO that nobody reads, a device without its driver
        return Refusal::NotPlainFile;
    case ENOENT:
        return Refusal::Missing;
    default:
        return Refusal::Failed;
    }
}

/// -1 when the kernel does not know openat2 (or a sandbox keeps it away: some
/// answer EPERM for calls they do not know); `unsupported` then tells.
int OpenByOpenat2(int at, const char* name, int flags, bool& unsupported) {
    unsupported = false;
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? 0666 : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, at, name, &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno == EINTR)
            continue;
        if (errno == ENOSYS || errno == EPERM)
            unsupported = true;
        return -1;
    }
#else
    (void)at, (void)name, (void)flags;
    unsupported = true;
    return -1;
#endif
}

/// Tells a link from anything else after an open of `part` inside `dir` failed.
void NoteLinkAt(int dir, const char* part) {
    const int error = errno;
    struct stat st;
    errno = ::fstatat(dir, part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : error;
}

}  // namespace

int WalkDownFrom(int at, std::string_view folders, PartRules rules) {
    if (!folders.empty() && folders.front() == '/') {
        errno = EXDEV;
        return -1;
    }
    int dir = ::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t start = 0; dir >= 0 && start <= folders.size() && !folders.empty();) {
        std::size_t slash = folders.find('/', start);
        if (slash == std::string_view::npos)
            slash = folders.size();
        const std::string part(folders.substr(start, slash - start));
        start = slash + 1;
        if (part.empty() || part == "." || part == "..") {
            if (part == ".." || !rules.passOverEmpty) {
                ::close(dir);
                errno = part == ".." ? EXDEV : ENOENT;
                return -1;
            }
            continue;
        }
        // Made or found, then entered without following a link: what stands
        // under the name may change in between, but no link is entered.
        int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && rules.make && (::mkdirat(dir, part.c_str(), 0777) == 0 || errno == EEXIST))
            next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            NoteLinkAt(dir, part.c_str());
        const int error = errno;
        ::close(dir);
        errno = error;
        dir = next;
    }
    return dir;
}

namespace {

int OpenPartByPart(int at, const char* name, int flags) {
    const std::string_view whole(name);
    if (whole.empty() || whole.front() == '/') {
        errno = whole.empty() ? ENOENT : EXDEV;
        return -1;
    }
    const std::size_t slash = whole.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        errno = last == ".." ? EXDEV : EISDIR;
        return -1;
    }
    FileLock above;
    if (slash != std::string_view::npos && (above.fd = WalkDownFrom(at, whole.substr(0, slash), {})) < 0)
        return -1;
    const std::string part(last);
    for (;;) {
        const int fd = ::openat(above.fd >= 0 ? above.fd : at, part.c_str(), flags | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

/// The descriptor once it is known to be a plain file that may be opened so;
/// -1 (and the descriptor closed) when it is not.
int AcceptPlainFile(int fd, long mode, std::span<const FileId> kept, Refusal& why) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        why = Refusal::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        why = Refusal::NotPlainFile;
    } else if (mode != MODE_OLDFILE &&
               std::find(kept.begin(), kept.end(),
                         FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) !=
                   kept.end()) {
        why = Refusal::Kept;
    } else if (mode == MODE_NEWFILE && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        why = Refusal::Failed;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        why = Refusal::None;
        return fd;
    }
    ::close(fd);
    return -1;
}

FileHandle HandleOfAccepted(int fd, long mode, std::span<const FileId> kept, Refusal& why) {
    if (fd < 0) {
        why = RefusalOf(errno);
        return nullptr;
    }
    fd = AcceptPlainFile(fd, mode, kept, why);
    if (fd < 0)
        return nullptr;
    return MakeHandle(fd, mode != MODE_OLDFILE);
}

}  // namespace

FileHandle OpenBeneath(const FileLock* drawer, const char* name, long mode, std::span<const FileId> kept,
                       Refusal& why) {
    bool unsupported = false;
    const int fd = OpenByOpenat2(AtOf(drawer), name, FlagsOf(mode), unsupported);
    if (unsupported)
        return OpenBeneathByParts(drawer, name, mode, kept, why);
    return HandleOfAccepted(fd, mode, kept, why);
}

FileHandle OpenBeneathByParts(const FileLock* drawer, const char* name, long mode, std::span<const FileId> kept,
                              Refusal& why) {
    return HandleOfAccepted(OpenPartByPart(AtOf(drawer), name, FlagsOf(mode)), mode, kept, why);
}

bool MakeFoldersBeneath(const FileLock* drawer, const char* name, Refusal& why) {
    const std::string_view whole(name);
    why = Refusal::None;
    const std::size_t slash = whole.rfind('/');
    if (slash == std::string_view::npos)
        return true;
    FileLock folder;
    folder.fd = WalkDownFrom(AtOf(drawer), whole.substr(0, slash), {.make = true});
    if (folder.fd < 0) {
        why = RefusalOf(errno);
        return false;
    }
    return true;
}

FileHandle OpenPlainFile(const char* name, Refusal& why) {
    int fd;
    do
        fd = ::open(name, FlagsOf(MODE_OLDFILE));
    while (fd < 0 && errno == EINTR);
    return HandleOfAccepted(fd, MODE_OLDFILE, {}, why);
}

bool IdentityOf(const File& file, FileId& id) {
    struct stat st;
    if (FileAccess::Of(file).fd < 0 || ::fstat(FileAccess::Of(file).fd, &st) != 0)
        return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

FileHandle CreateUniqueIn(const FileLock* drawer, std::string_view stem, std::string& made) {
    static std::atomic<unsigned> counter{0};
    if (stem.find('/') != std::string_view::npos)
        return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = std::string(stem) + Format(".%ld-%u-%lx", static_cast<long>(::getpid()), counter++,
                                          static_cast<unsigned long>(std::time(nullptr)));
        // O_EXCL never follows a link: a name that anything has, even a dangling
        // link, is passed over; so what it opens is a new plain file, which
        // never blocks.
        const int fd = ::openat(AtOf(drawer), made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                0666);
        if (fd >= 0)
            return MakeHandle(fd, true);
        if (errno != EEXIST && errno != EINTR)
            return nullptr;
    }
    return nullptr;
}

std::optional<long> TemporaryNameOwner(std::string_view name, std::string_view* stem) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    const std::string_view suffix = name.substr(dot + 1);
    const std::size_t first = suffix.find('-');
    const std::size_t second = first == std::string_view::npos ? first : suffix.find('-', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto all = [](std::string_view part, const char* digits) {
        return !part.empty() && part.size() <= 18 && part.find_first_not_of(digits) == std::string_view::npos;
    };
    const std::string_view pid = suffix.substr(0, first), count = suffix.substr(first + 1, second - first - 1),
                           time = suffix.substr(second + 1);
    if (!all(pid, "0123456789") || !all(count, "0123456789") || !all(time, "0123456789abcdef"))
        return std::nullopt;
    if (stem)
        *stem = name.substr(0, dot);
    return std::stol(std::string(pid));
}

bool RenameIn(const FileLock* drawer, const char* from, const char* to) {
    return ::renameat(AtOf(drawer), from, AtOf(drawer), to) == 0;
}

bool DeleteIn(const FileLock* drawer, const char* name) { return ::unlinkat(AtOf(drawer), name, 0) == 0; }

FileHandle OpenMemory(std::string& sink, long limit) {
    // A sink with a limit buffers no more than it takes (WriteAll keeps it so),
    // so that the write that overflows it is the one that fails.
    const std::size_t capacity =
        limit >= 0 ? std::min(kBufferSize, static_cast<std::size_t>(limit) + 1) : kBufferSize;
    FileHandle file = MakeHandle(-1, true, capacity);
    St(*file).memory = &sink;
    St(*file).memoryLimit = limit;
    return file;
}

void ChargeWrites(File& file, WriteBudget* budget) { St(file).budget = budget; }

bool FlushOutput(File& file) {
    if (St(file).failed)
        return false;
    if (St(file).used > 0) {
        bool ok = WriteAll(file, St(file).buffer.get(), St(file).used);
        St(file).used = 0;
        if (!ok) {
            St(file).failed = true;
            return false;
        }
    }
    return true;
}

bool Close(FileHandle& file) {
    if (!file)
        return false;
    bool ok = true;
    if (St(*file).writing)
        ok = FlushOutput(*file);
    if (St(*file).fd >= 0) {
        if (::close(St(*file).fd) != 0)
            ok = false;
        St(*file).fd = -1;
    }
    St(*file).used = 0;
    St(*file).writing = false;
    file.reset();
    return ok;
}

void Abandon(FileHandle& file) {
    [[maybe_unused]] const bool closed = Close(file);
}

bool WriteLong(File& file, const char* text, std::size_t length) {
    if (!FlushOutput(file))
        return false;
    if (length >= St(file).capacity) {
        if (!WriteAll(file, text, length)) {
            St(file).failed = true;
            return false;
        }
        return true;
    }
    if (length > 0)   // an empty text may come without any storage at all
        std::memcpy(St(file).buffer.get(), text, length);
    St(file).used = length;
    return true;
}

long Read(File& file, void* buffer, long length) {
    if (length <= 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    long total = 0;
    while (total < length) {
        if (St(file).readPos == St(file).used && !FillInput(file))
            break;
        std::size_t n = std::min(static_cast<std::size_t>(length - total), St(file).used - St(file).readPos);
        std::memcpy(out + total, St(file).buffer.get() + St(file).readPos, n);
        St(file).readPos += n;
        total += static_cast<long>(n);
    }
    return total == 0 && St(file).readFailed ? -1 : total;
}

bool Write(File& file, const void* buffer, long length) {
    return length >= 0 && WriteLong(file, static_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

long Seek(File& file, long position, long mode) {
    if (St(file).fd < 0)
        return -1;
    off_t now = ::lseek(St(file).fd, 0, SEEK_CUR);
    if (now < 0)
        return -1;
    long previous;
    if (St(file).writing) {
        previous = static_cast<long>(now) + static_cast<long>(St(file).used);
        if (!FlushOutput(file))
            return -1;
    } else {
        previous = static_cast<long>(now) - static_cast<long>(St(file).used - St(file).readPos);
    }
    off_t target = ::lseek(St(file).fd, position, mode == OFFSET_END ? SEEK_END : SEEK_SET);
    if (target < 0)
        return -1;
    St(file).used = St(file).readPos = 0;
    St(file).atEnd = false;
    return previous;
}

namespace {

// A line longer than the buffer: its end is looked for ahead in the file, so
// that its storage is taken once at its full size. Grown by doubling, it would at
// one moment hold the old and the new copy, nearly three times the line. A pipe
// cannot be read ahead; there the line grows as it comes.
void ReserveLongLine(File& file, std::string& line) {
    off_t at = ::lseek(St(file).fd, 0, SEEK_CUR);
    if (at < 0)
        return;
    std::size_t length = line.size() + (St(file).used - St(file).readPos);
    auto probe = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        ssize_t n = ::pread(St(file).fd, probe.get(), kBufferSize, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const void* newline = std::memchr(probe.get(), '\n', static_cast<std::size_t>(n));
        if (newline) {
            length += static_cast<std::size_t>(static_cast<const char*>(newline) - probe.get()) + 1;
            break;
        }
        length += static_cast<std::size_t>(n);
        at += n;
    }
    line.reserve(length);
}

// Appends up to and including the next line feed, or up to the end of the file.
// False when nothing was left to append.
bool AppendLine(File& file, std::string& line) {
    for (bool reserved = false;;) {
        if (St(file).readPos == St(file).used && !FillInput(file))
            return !line.empty();
        const char* start = St(file).buffer.get() + St(file).readPos;
        std::size_t left = St(file).used - St(file).readPos;
        const void* newline = std::memchr(start, '\n', left);
        if (newline) {
            std::size_t n = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
            line.append(start, n);
            St(file).readPos += n;
            return true;
        }
        if (!reserved && St(file).fd >= 0 && line.size() + left >= kBufferSize) {
            ReserveLongLine(file, line);
            reserved = true;
        }
        line.append(start, left);
        St(file).readPos = St(file).used;
    }
}

// The find from `p` on, one byte at a time, with `feeds` line feeds counted before
// `p`: the whole of the plain form, and the tail of the SSE2 one.
std::size_t FindLineStartingWithFrom(const char* text, std::size_t length, char c, std::size_t p, long feeds,
                                     long& lineFeeds) {
    for (; p < length; ++p) {
        if (text[p - 1] == '\n') {
            ++feeds;
            if (text[p] == c) {
                lineFeeds = feeds;
                return p;
            }
        }
    }
    lineFeeds = feeds + (text[length - 1] == '\n' ? 1 : 0);
    return length;
}

}  // namespace

std::size_t FindLineStartingWithPlain(const char* text, std::size_t length, char c, long& lineFeeds) {
    lineFeeds = 0;
    if (length == 0 || text[0] == c)
        return 0;
    // A line starts with `c` at p when text[p - 1] is a line feed and text[p] is c.
    return FindLineStartingWithFrom(text, length, c, 1, 0, lineFeeds);
}

#ifdef __SSE2__
std::size_t FindLineStartingWithSse2(const char* text, std::size_t length, char c, long& lineFeeds) {
    lineFeeds = 0;
    if (length == 0 || text[0] == c)
        return 0;
    std::size_t p = 1;
    long feeds = 0;
    // The line feeds are counted in sixteen byte counters, which are added up
    // before any can overflow: a count per block would cost more than the test.
    const __m128i lineFeed = _mm_set1_epi8('\n'), wanted = _mm_set1_epi8(c), zero = _mm_setzero_si128();
    __m128i counters = zero;
    int rounds = 0;
    auto addUp = [&] {
        const __m128i sums = _mm_sad_epu8(counters, zero);
        feeds += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        counters = zero;
        rounds = 0;
    };
    for (; p + 16 <= length; p += 16) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p - 1));
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
        const __m128i feedsHere = _mm_cmpeq_epi8(before, lineFeed);
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(feedsHere, _mm_cmpeq_epi8(at, wanted))));
        if (found != 0) {
            // The line feed right before the find is counted; none after it.
            addUp();
            const int k = std::countr_zero(found);
            const auto feedMask = static_cast<unsigned>(_mm_movemask_epi8(feedsHere));
            lineFeeds = feeds + std::popcount(feedMask & ((2u << k) - 1));
            return p + static_cast<std::size_t>(k);
        }
        counters = _mm_sub_epi8(counters, feedsHere);   // a match is -1
        if (++rounds == 255)
            addUp();
    }
    addUp();
    return FindLineStartingWithFrom(text, length, c, p, feeds, lineFeeds);
}
#endif

std::size_t FindLineStartingWith(const char* text, std::size_t length, char c, long& lineFeeds) {
#ifdef __SSE2__
    return FindLineStartingWithSse2(text, length, c, lineFeeds);
#else
    return FindLineStartingWithPlain(text, length, c, lineFeeds);
#endif
}

long SkipLinesNotStartingWith(File& file, char c) {
    const char* const start = St(file).buffer.get() + St(file).readPos;
    const std::size_t left = St(file).used - St(file).readPos;
    long lines = 0;
    const std::size_t found = FindLineStartingWith(start, left, c, lines);
    if (found < left) {
        St(file).readPos += found;
        return lines;
    }
    // None begins with `c`: up to the last whole line, which all the line feeds end.
    if (lines > 0) {
        const void* last = ::memrchr(start, '\n', left);
        St(file).readPos += static_cast<std::size_t>(static_cast<const char*>(last) - start) + 1;
    }
    return lines;
}

bool FGets(File& file, std::string& line) {
    line.clear();
    return AppendLine(file, line);
}

bool FGetsViewRefilling(File& file, std::string& spill, std::string_view& line) {
    if (St(file).readPos == St(file).used && !FillInput(file))
        return false;
    const char* start = St(file).buffer.get() + St(file).readPos;
    std::size_t left = St(file).used - St(file).readPos;
    if (const void* newline = std::memchr(start, '\n', left)) {
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
        St(file).readPos += n;
        line = std::string_view(start, n);
        return true;
    }
    spill.clear();
    AppendLine(file, spill);
    line = spill;
    return true;
}

bool FPrintf(File& file, const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return false;
    if (static_cast<std::size_t>(n) < sizeof small)
        return FPuts(file, std::string_view(small, static_cast<std::size_t>(n)));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    big.resize(static_cast<std::size_t>(n));
    return FPuts(file, big);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

void PutStr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void PutErr(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

LockHandle Lock(const char* name, long mode) { return LockIn(nullptr, name, mode); }

LockHandle LockIn(const FileLock* drawer, const char* name, long /*mode*/) {
    int fd = ::openat(drawer ? drawer->fd : AT_FDCWD, name, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto lock = std::make_unique<FileLock>();
    lock->fd = fd;
    return lock;
}

bool CanEnter(const FileLock& lock) {
    // Looking up "." inside needs the same search right that entering it does.
    const int fd = ::openat(lock.fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

LockHandle CurrentDir(const FileLock& lock) {
    int previous = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0)
        return nullptr;
    if (::fchdir(lock.fd) != 0) {
        ::close(previous);
        return nullptr;
    }
    auto old = std::make_unique<FileLock>();
    old->fd = previous;
    return old;
}

bool AddPart(std::string& path, std::string_view name, std::size_t size) {
    std::string joined;
    if (!name.empty() && name.front() == '/')
        joined = std::string(name);
    else if (path.empty() || path.back() == ':' || path.back() == '/')
        joined = path + std::string(name);
    else
        joined = path + "/" + std::string(name);
    if (joined.size() + 1 > size)
        return false;
    path = std::move(joined);
    return true;
}

}  // namespace sys
