// Times the shell command end to end over the generated guides, each figure as a
// ratio to a baseline timed in the same run on the same file system, and checks
// that the pages are byte for byte the ones recorded.
//
//   quirlin_bench --quirlin build-bench/quirlin --inputs build-bench/inputs
//                 [--checksums bench/checksums.txt] [--record] [--reps 5]
//                 [--disk DIR] [--tmpfs DIR] [--no-tmpfs]
//
// Baselines:
//   escape   a minimal HTML-escaping filter: 1 MiB reads, one table look-up per
//            byte, 1 MiB buffered writes into one file;
//   files    the same number of files of the same sizes as the pages, created
//            one after the other (open, one write, close), after reading the guide.
// Both run in a forked child, so that they pay for a process as the command does.
// Timings are medians over the repetitions; the two sides alternate.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "engine/html_char.h"

namespace {

// ----------------------------------------------------------------------------
// Small helpers

double Now() {
    // The monotonic clock has an arbitrary zero and is not set back when the wall clock is
    // adjusted, so only the difference of two calls has a meaning.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Works on its own copy, so sorting leaves the caller's samples in order. An odd count gives the
// middle sample, an even one the mean of the two in the middle: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Status 2 keeps a run that could not be carried out apart from status 1, which main returns for
// checksum problems.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "quirlin_bench: %s\n", what.c_str());
    std::exit(2);
}

// nftw hands over files and directories alike, and remove handles both. A non-zero result stops
// the walk and becomes nftw's own result, so errno still tells RemoveTree the cause.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A path that does not exist counts as removed, which lets FreshDir and the clean-up in main call
// this freely. FTW_DEPTH visits the contents before their directory, as a directory must be empty
// to be removed, and FTW_PHYS keeps the walk from following symbolic links out of the tree.
void RemoveTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (::nftw(path.c_str(), RemoveEntry, 64, FTW_DEPTH | FTW_PHYS) != 0)
        Die("cannot remove " + path + ": " + std::strerror(errno));
}

// Makes each leading part in turn: "/a/b" makes "/a/" and then "/a/b/". Parts that exist are
// accepted, and the empty pieces from doubled slashes are skipped.
void MakeDirs(const std::string& path) {
    std::string part;
    std::stringstream in(path);
    std::string piece;
    if (!path.empty() && path[0] == '/')
        part = "/";
    while (std::getline(in, piece, '/')) {
        if (piece.empty())
            continue;
        part += piece + "/";
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            Die("cannot make " + part + ": " + std::strerror(errno));
    }
}

void FreshDir(const std::string& path) {
    RemoveTree(path);
    MakeDirs(path);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    if (!in || !out)
        Die("cannot copy " + from + " to " + to);
}

// The path must exist already, or the answer is "?". The name is more than a label: main files its
// results under it and picks the goal for creating files by comparing it with "tmpfs".
std::string FileSystemName(const std::string& path) {
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0)
        return "?";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794C7630: return "overlayfs";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "fs 0x%lx", static_cast<unsigned long>(fs.f_type));
        return text;
    }
    }
}

// ----------------------------------------------------------------------------
// Children

struct ChildResult {
    double seconds = 0;
    long maxRssKiB = 0;
    int status = 0;
};

// The start time is taken by the caller before the fork, so the seconds cover the fork, the whole
// life of the child and the reaping. wait4 is used because it gives the resource usage of this one
// child, not a total over all children.
ChildResult Wait(pid_t pid, double start) {
    ChildResult result;
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            Die("wait4 failed");
    result.seconds = Now() - start;
    result.maxRssKiB = usage.ru_maxrss;
    // Folds both ways of ending into one number as shells do, so that zero means success alone: a
    // child killed by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Called in the child between fork and execv, so the command's output costs no terminal time and
// does not mix with the report. The parent's own descriptors are untouched.
void QuietOutput() {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
}

// args[0] is used as a path, since execv does not search PATH. A command that cannot be started
// shows up as status 127, so callers must check the status before they use the time.
ChildResult RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer. The other entries point into the
    // strings of args, which outlive the call.
    argv.push_back(nullptr);
    double start = Now();
    pid_t pid = ::fork();
    if (pid < 0)
        Die("fork failed");
    if (pid == 0) {
        QuietOutput();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return Wait(pid, start);
}

// Runs a baseline in a child of its own. The work sees a copy of the parent's memory, so nothing
// it changes comes back; true or false returns as exit status 0 or 1.
template <typename Work>
ChildResult RunForked(Work work) {
    // Text still buffered at the fork would exist in both processes, and a child that ends through
    // Die flushes its copy, so it would be printed twice.
    std::fflush(stdout);
    double start = Now();
    pid_t pid = ::fork();
    if (pid < 0)
        Die("fork failed");
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    return Wait(pid, start);
}

// ----------------------------------------------------------------------------
// Baselines

bool WriteAll(int fd, const char* data, std::size_t length) {
    // write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
    // A length of zero succeeds without a call.
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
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

// The filter's table: up to eight bytes for each input byte, and their count.
struct EscapeEntry {
    // Not NUL-terminated; only the first length bytes count. The fixed size lets EscapeFilter copy
    // every entry with the same eight-byte move.
    char text[8];
    std::uint8_t length;
};

// Flattens the converter's own character table, so the baseline writes the same text for each byte
// as that table gives. An entry over eight bytes ends the run instead of being cut.
std::vector<EscapeEntry> MakeEscapeTable() {
    std::vector<EscapeEntry> table(256);
    for (int c = 0; c < 256; ++c) {
        const std::string& text = quirlin::HtmlCharTable()[c];
        if (text.size() > sizeof table[c].text)
            Die("entity too long for the filter's table");
        std::memcpy(table[c].text, text.data(), text.size());
        table[c].length = static_cast<std::uint8_t>(text.size());
    }
    return table;
}

bool EscapeFilter(const std::string& input, const std::string& output) {
    // Initialised at the first call, which happens in the forked child, so each baseline run
    // builds the table anew and pays for it.
    static const std::vector<EscapeEntry> table = MakeEscapeTable();
    constexpr std::size_t kIn = 1 << 20, kOut = 1 << 20;
    int in = ::open(input.c_str(), O_RDONLY);
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0)
        return false;
    // used is below kOut before each copy, so the eight bytes written end at kOut + 7 at the
    // latest. The extra eight bytes of the buffer take up that overhang.
    std::vector<char> inBuffer(kIn), outBuffer(kOut + 8);
    std::size_t used = 0;
    for (;;) {
        ssize_t n = ::read(in, inBuffer.data(), kIn);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const EscapeEntry& e = table[static_cast<unsigned char>(inBuffer[i])];
            // Copies all eight bytes whatever the length, which needs no branch. With a length of
            // 4, used grows by 4 and the next entry overwrites the four spare bytes.
            std::memcpy(outBuffer.data() + used, e.text, 8);
            used += e.length;
            if (used >= kOut) {
                if (!WriteAll(out, outBuffer.data(), used))
                    return false;
                used = 0;
            }
        }
    }
    // Writes what is left below the 1 MiB mark, possibly nothing. The result of close counts too,
    // because some file systems report a failed write only there.
    bool ok = WriteAll(out, outBuffer.data(), used);
    return ::close(out) == 0 && ok && ::close(in) == 0;
}

struct PageFile {
    std::string name;   // relative to the drawer
    std::size_t size;
};

// Only the sizes of the pages matter here; their contents are filler. The folder must exist and
// the names must hold no slash, since no subfolder is made; MeasureCase sees to both.
bool CreateFiles(const std::string& input, const std::string& folder, const std::vector<PageFile>& pages) {
    // The guide is read once, as a splitting program would read it.
    int in = ::open(input.c_str(), O_RDONLY);
    if (in < 0)
        return false;
    std::size_t largest = 0;
    for (const PageFile& p : pages)
        largest = std::max(largest, p.size);
    // Large enough for two uses: the 1 MiB reads of the guide, and the largest page in a single
    // piece, so that each file needs one write call in the normal case.
    std::vector<char> buffer(std::max<std::size_t>(largest, 1 << 20), 'x');
    while (::read(in, buffer.data(), 1 << 20) > 0) {
    }
    ::close(in);
    // The reads have overwritten the filler with text of the guide.
    std::fill(buffer.begin(), buffer.end(), 'x');
    std::string path;
    for (const PageFile& p : pages) {
        path = folder + "/" + p.name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || !WriteAll(fd, buffer.data(), p.size) || ::close(fd) != 0)
            return false;
    }
    return true;
}

// ----------------------------------------------------------------------------
// Pages: their names and sizes, and a checksum over names and contents

struct Walk {
    // Must have no trailing slash, because CollectEntry cuts the names by its length.
    std::string root;
    std::vector<PageFile> files;
};
// nftw passes no user data to its callback, so CollectEntry reaches the list through this pointer.
// It is set only while ListPages walks, which means that two walks cannot run at once.
Walk* currentWalk = nullptr;

int CollectEntry(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_F) {
        // Skips the root and the slash after it: with root "/t/pages", "/t/pages/a/b.html" becomes
        // "a/b.html".
        std::string name = path + currentWalk->root.size() + 1;
        currentWalk->files.push_back({name, static_cast<std::size_t>(st->st_size)});
    }
    return 0;
}

// The walk yields entries in directory order, which can differ between file systems. Sorting by
// name makes the checksum independent of that order.
std::vector<PageFile> ListPages(const std::string& folder) {
    Walk walk{folder, {}};
    currentWalk = &walk;
    if (::nftw(folder.c_str(), CollectEntry, 64, FTW_PHYS) != 0)
        Die("cannot list " + folder);
    currentWalk = nullptr;
    std::sort(walk.files.begin(), walk.files.end(),
              [](const PageFile& a, const PageFile& b) { return a.name < b.name; });
    return walk.files;
}

// FNV-1a, 64 bits, over each page's name, a NUL, and its bytes, in name order.
std::string ChecksumPages(const std::string& folder, const std::vector<PageFile>& pages) {
    std::uint64_t h = 1469598103934665603ULL;
    // h carries over from call to call, so the way a page is split into reads has no influence on
    // the result.
    auto mix = [&h](const char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(data[i]);
            h *= 1099511628211ULL;
        }
    };
    std::vector<char> buffer(1 << 20);
    for (const PageFile& p : pages) {
        // Includes the terminating NUL, which marks where the name ends: a page "a" holding "bc"
        // and a page "ab" holding "c" feed in different bytes.
        mix(p.name.c_str(), p.name.size() + 1);
        int fd = ::open((folder + "/" + p.name).c_str(), O_RDONLY);
        if (fd < 0)
            Die("cannot read " + p.name);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            mix(buffer.data(), static_cast<std::size_t>(n));
        ::close(fd);
    }
    char text[40];
    // ReadChecksums joins its fields into this same form, hash, one space, count, and main
    // compares the two as plain text. A change of format here makes recorded values differ.
    std::snprintf(text, sizeof text, "%016" PRIx64 " %zu", h, pages.size());
    return text;
}

// Maps a guide to "hash count". A missing file gives an empty map, so main reports each guide as
// having no recorded checksum. Lines with fewer than three fields are ignored, and for a repeated
// guide the last line counts.
std::map<std::string, std::string> ReadChecksums(const std::string& path) {
    std::map<std::string, std::string> sums;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, hash, count;
        if (fields >> name >> hash >> count)
            sums[name] = hash + " " + count;
    }
    return sums;
}

// ----------------------------------------------------------------------------
// The cases

enum class Baseline { Escape, Files };

// Ties a guide to the work its conversion is compared with: escaping where bytes dominate,
// creating files where the number of pages does.
struct Case {
    const char* guide;
    Baseline baseline;
};

// main looks up these names as literals when it works out the goals, and builds the line names
// from "line_", the kind and the size, so a renamed guide must change in both places. The order is
// that of the report and of the recorded checksums.
constexpr Case kCases[] = {
    {"big.guide", Baseline::Escape},
    {"nodes20000.guide", Baseline::Files},
    {"nodes2000.guide", Baseline::Files},
    {"line_alnum_10m.guide", Baseline::Escape},
    {"line_alnum_20m.guide", Baseline::Escape},
    {"line_atdot_10m.guide", Baseline::Escape},
    {"line_atdot_20m.guide", Baseline::Escape},
    {"line_brace_10m.guide", Baseline::Escape},
    {"line_brace_20m.guide", Baseline::Escape},
};

struct Measured {
    double quirlin = 0;      // median seconds
    double baseline = 0;     // median seconds
    long maxRssKiB = 0;      // largest of the command's runs
    std::string checksum;
};

// The two scratch folders stay empty here when not given; main then derives them from the inputs
// folder and from the process id.
struct Settings {
    std::string quirlin = "build-bench/quirlin";
    std::string inputs = "build-bench/inputs";
    std::string checksums = "bench/checksums.txt";
    std::string disk;        // scratch folder on the inputs' file system
    std::string tmpfs;       // scratch folder on tmpfs
    bool useTmpfs = true;
    bool record = false;
    int reps = 5;
    int startupRuns = 300;
    std::vector<std::string> only;   // guides to measure; empty for all
};

// Only puts the current folder in front: "bench" in "/work" gives "/work/bench". Parts such as
// ".." stay, and the path need not exist.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char here[4096];
    if (!::getcwd(here, sizeof here))
        Die("getcwd failed");
    return std::string(here) + "/" + path;
}

// Measures one guide in one place. Both sides write below scratch, and their folders are removed
// again before the figures are returned.
Measured MeasureCase(const Settings& s, const Case& c, const std::string& inputs, const std::string& scratch) {
    const std::string guide = inputs + "/" + c.guide;
    const std::string out = scratch + "/pages";
    const std::string base = scratch + "/baseline";
    Measured m;

    // The folder is emptied before RunProgram starts its clock, so deleting old pages is not
    // timed. The peak memory is the largest of all runs, the untimed one included.
    auto runQuirlin = [&]() {
        FreshDir(out);
        ChildResult r = RunProgram({s.quirlin, guide, "TO", out});
        if (r.status != 0)
            Die(std::string("quirlin failed on ") + c.guide + " with status " + std::to_string(r.status));
        m.maxRssKiB = std::max(m.maxRssKiB, r.maxRssKiB);
        return r.seconds;
    };
    // An untimed run warms the caches and gives the pages to check and to copy.
    runQuirlin();
    std::vector<PageFile> pages = ListPages(out);
    // Must come before the names are changed below, as it opens the pages by their real names. The
    // pages of the later, timed runs are not checked.
    m.checksum = ChecksumPages(out, pages);
    // The baseline writes into one flat folder, so "a/b.html" becomes "a_b.html".
    for (PageFile& p : pages)
        std::replace(p.name.begin(), p.name.end(), '/', '_');

    auto runBaseline = [&]() {
        // As for the command, clearing the folder stays outside the measured time; only the forked
        // child is timed.
        FreshDir(base);
        ChildResult r = c.baseline == Baseline::Escape
                            ? RunForked([&] { return EscapeFilter(guide, base + "/escaped.html"); })
                            : RunForked([&] { return CreateFiles(guide, base, pages); });
        if (r.status != 0)
            Die(std::string("baseline failed on ") + c.guide);
        return r.seconds;
    };
    runBaseline();

    std::vector<double> q, b;
    for (int rep = 0; rep < s.reps; ++rep) {
        // Swaps which side goes first, so a drift in the machine's speed, or a gain from running
        // second, does not fall on one side alone.
        if (rep % 2 == 0) {
            q.push_back(runQuirlin());
            b.push_back(runBaseline());
        } else {
            b.push_back(runBaseline());
            q.push_back(runQuirlin());
        }
    }
    RemoveTree(out);
    RemoveTree(base);
    m.quirlin = Median(q);
    m.baseline = Median(b);
    return m;
}

// Any failing run ends the benchmark, as the time of a command that did not work would pull the
// median down unnoticed.
double MeasureStartup(const std::vector<std::string>& command, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        ChildResult r = RunProgram(command);
        if (r.status != 0)
            Die("start-up run failed: " + command[0]);
        t.push_back(r.seconds);
    }
    return Median(t);
}

// Takes the first processor listed and drops the colon and the space after it: "model name : X"
// gives "X". Where no line starts that way the answer is "unknown".
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown";
}

// Prints each goal as it is judged and counts the missed ones. The count is only reported; it has
// no part in the exit status.
struct Verdict {
    int missed = 0;
    void Goal(const char* what, double value, double limit) {
        // A value equal to the limit is met. Zero divided by zero gives a NaN, which compares
        // false and so counts as missed.
        bool met = value <= limit;
        if (!met)
            ++missed;
        std::printf("  %-56s %8.2f  (goal <= %.2f) %s\n", what, value, limit, met ? "met" : "MISSED");
    }
};

void PrintUsage() {
    std::puts("usage: quirlin_bench [--quirlin FILE] [--inputs DIR] [--checksums FILE] [--record]\n"
              "                     [--reps N] [--disk DIR] [--tmpfs DIR] [--no-tmpfs] [--only GUIDE]...\n"
              "                     [--startup-runs N]");
}

}  // namespace

// Measures every chosen guide in each place, then judges the ratios. Returns 0 when the checksums
// agree, 1 when any does not, and 2 for bad arguments or a run broken off by Die.
int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and moves i past it, so the loop does not read the value as
        // an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Die(a + " needs a value");
            return argv[++i];
        };
        // The two counts are raised to at least 1: "--reps 0", or a word, which atoi turns into 0,
        // still gives one run and so a median to divide by.
        if (a == "--quirlin") s.quirlin = value();
        else if (a == "--inputs") s.inputs = value();
        else if (a == "--checksums") s.checksums = value();
        else if (a == "--disk") s.disk = value();
        else if (a == "--tmpfs") s.tmpfs = value();
        else if (a == "--no-tmpfs") s.useTmpfs = false;
        else if (a == "--record") s.record = true;
        else if (a == "--reps") s.reps = std::max(1, std::atoi(value().c_str()));
        else if (a == "--startup-runs") s.startupRuns = std::max(1, std::atoi(value().c_str()));
        else if (a == "--only") s.only.push_back(value());
        else {
            PrintUsage();
            return a == "--help" ? 0 : 2;
        }
    }
    // Recording rewrites the whole file, and guides left out would have no checksum to write.
    if (s.record && !s.only.empty())
        Die("--record measures every guide; leave out --only");
    s.quirlin = AbsolutePath(s.quirlin);
    s.inputs = AbsolutePath(s.inputs);
    // Needs the absolute inputs path from above. A sibling of the inputs folder normally lies on
    // the same file system, so reading and writing are measured on one.
    if (s.disk.empty())
        s.disk = s.inputs + "/../bench-scratch";
    // The process id keeps benchmarks that run at the same time out of each other's folders.
    if (s.tmpfs.empty())
        s.tmpfs = "/dev/shm/quirlin-bench-" + std::to_string(::getpid());
    s.disk = AbsolutePath(s.disk);
    // Checks every guide, even under --only, before any folder is made or any time spent.
    for (const Case& c : kCases)
        if (!Exists(s.inputs + "/" + c.guide))
            Die(s.inputs + "/" + c.guide + " is missing; run bench/make_inputs.py " + s.inputs);

    std::printf("Quirlin benchmark: %ld cores online, %s\n", ::sysconf(_SC_NPROCESSORS_ONLN), CpuModel().c_str());
    std::printf("command %s, %d repetitions, medians\n", s.quirlin.c_str(), s.reps);

    struct Place {
        std::string name, inputs, scratch;
    };
    std::vector<Place> places;
    // The folder has to exist before FileSystemName can ask about it. It is deleted with all its
    // contents at the end, so it must be a folder used for nothing else.
    MakeDirs(s.disk);
    places.push_back({FileSystemName(s.disk), s.inputs, s.disk});
    if (s.useTmpfs) {
        // The guides are copied too, so that here both reading and writing take place in memory.
        // The scratch subfolder is first made by FreshDir.
        MakeDirs(s.tmpfs + "/inputs");
        for (const Case& c : kCases)
            CopyFile(s.inputs + "/" + c.guide, s.tmpfs + "/inputs/" + c.guide);
        places.push_back({FileSystemName(s.tmpfs), s.tmpfs + "/inputs", s.tmpfs + "/scratch"});
    }

    std::map<std::string, std::string> recorded = ReadChecksums(s.checksums);
    // Holds the checksum last seen for each guide over all places; it serves the comparison
    // between file systems and, with --record, the file written at the end.
    std::map<std::string, std::string> found;
    std::map<std::string, std::map<std::string, Measured>> results;   // place -> guide -> figures
    int mismatches = 0;

    for (const Place& place : places) {
        std::printf("\n%s (%s)\n", place.name.c_str(), place.scratch.c_str());
        std::printf("  %-22s %10s %10s %7s %10s  %s\n", "guide", "quirlin ms", "base ms", "ratio", "peak KiB",
                    "pages");
        for (const Case& c : kCases) {
            if (!s.only.empty() && std::find(s.only.begin(), s.only.end(), c.guide) == s.only.end())
                continue;
            Measured m = MeasureCase(s, c, place.inputs, place.scratch);
            results[place.name][c.guide] = m;
            std::string verdict = "checksum ok";
            if (s.record) {
                verdict = "recorded";
            } else if (recorded.count(c.guide) == 0) {
                verdict = "NO RECORDED CHECKSUM";
                ++mismatches;
            } else if (recorded[c.guide] != m.checksum) {
                verdict = "CHECKSUM DIFFERS (" + m.checksum + " vs " + recorded[c.guide] + ")";
                ++mismatches;
            }
            // Applies with --record as well, so output that depends on the file system still makes
            // the run fail. In the first place nothing has been found yet.
            if (found.count(c.guide) && found[c.guide] != m.checksum) {
                verdict += ", DIFFERS BETWEEN FILE SYSTEMS";
                ++mismatches;
            }
            found[c.guide] = m.checksum;
            std::printf("  %-22s %10.1f %10.1f %7.2f %10ld  %s (%s)\n", c.guide, m.quirlin * 1e3, m.baseline * 1e3,
                        m.quirlin / m.baseline, m.maxRssKiB, verdict.c_str(),
                        c.baseline == Baseline::Escape ? "vs escaping filter" : "vs creating the files");
            std::fflush(stdout);
        }
        // On disk this is the whole scratch folder, so the later removal finds nothing left; on
        // tmpfs the copied guides stay until after the loop.
        RemoveTree(place.scratch);
    }
    if (s.useTmpfs)
        RemoveTree(s.tmpfs);
    RemoveTree(s.disk);

    // The goals below divide figures of different guides, which a partial run does not have, so it
    // ends with the checksums alone.
    if (!s.only.empty()) {
        std::printf("\n%d checksum problem(s)\n", mismatches);
        return mismatches ? 1 : 0;
    }
    std::puts("\nstart-up");
    double version = MeasureStartup({s.quirlin, "--version"}, s.startupRuns);
    // Shows what starting and reaping almost any process costs, as a yardstick for the reader. No
    // goal depends on it.
    double truth = MeasureStartup({"/bin/true"}, s.startupRuns);
    std::printf("  quirlin --version %.3f ms, /bin/true %.3f ms (medians of %d runs)\n", version * 1e3, truth * 1e3,
                s.startupRuns);

    Verdict v;
    for (const Place& place : places) {
        auto& r = results[place.name];
        const bool tmpfs = place.name == "tmpfs";
        std::printf("\ngoals on %s\n", place.name.c_str());
        // One conversion runs on one thread; parallel work is many guides at once.
        v.Goal("50 MB guide / escaping filter", r["big.guide"].quirlin / r["big.guide"].baseline, 1.6);
        v.Goal("20,000 nodes / creating the files",
               r["nodes20000.guide"].quirlin / r["nodes20000.guide"].baseline, tmpfs ? 2.0 : 1.3);
        // Ten times the nodes should take about ten times as long; 11.0 leaves a tenth for noise.
        v.Goal("20,000 nodes / 2,000 nodes", r["nodes20000.guide"].quirlin / r["nodes2000.guide"].quirlin, 11.0);
        for (const char* kind : {"alnum", "atdot", "brace"}) {
            std::string small = std::string("line_") + kind + "_10m.guide";
            std::string large = std::string("line_") + kind + "_20m.guide";
            std::string what = std::string("20 MB / 10 MB line of ") + kind;
            // Twice the length should take twice the time. Quadratic work would give a ratio near
            // 4, far over the limit of 2.2.
            v.Goal(what.c_str(), r[large].quirlin / r[small].quirlin, 2.2);
        }
    }
    // Memory is judged by the runs in the first place only, the disk.
    auto& first = results[places.front().name];
    const double base = static_cast<double>(first["nodes2000.guide"].maxRssKiB);
    std::puts("\nmemory (peak resident, KiB)");
    std::printf("  50 MB guide %ld, 2,000 nodes %ld, 20,000 nodes %ld, 20 MB lines %ld / %ld / %ld\n",
                first["big.guide"].maxRssKiB, first["nodes2000.guide"].maxRssKiB, first["nodes20000.guide"].maxRssKiB,
                first["line_alnum_20m.guide"].maxRssKiB, first["line_atdot_20m.guide"].maxRssKiB,
                first["line_brace_20m.guide"].maxRssKiB);
    // A limit of 1.1 lets the big guide use a tenth more than the small one, so memory that grows
    // with the size of the guide misses the goal.
    v.Goal("50 MB guide / 2,000 nodes, peak memory", static_cast<double>(first["big.guide"].maxRssKiB) / base, 1.1);
    for (const char* kind : {"alnum", "atdot", "brace"}) {
        // What a 20 MB line costs beyond the small guide's peak, less the line itself.
        std::string name = std::string("line_") + kind + "_20m.guide";
        std::string what = std::string("20 MB line of ") + kind + ": peak - 2,000 nodes - line, KiB";
        // The line itself is 20e6 / 1024 = 19531.25 KiB. With a peak of 25000 and a base of 5000,
        // 468.75 KiB remain, within the 1024 allowed.
        v.Goal(what.c_str(), static_cast<double>(first[name].maxRssKiB) - base - 20e6 / 1024.0, 1024.0);
    }
    v.Goal("quirlin --version, ms", version * 1e3, 2.0);

    if (s.record) {
        std::ofstream out(s.checksums);
        out << "# FNV-1a 64 over the pages (names and bytes) of each generated guide, and the page count.\n"
               "# Written by quirlin_bench --record; make_inputs.py makes the same guides on every machine.\n";
        // Every guide has an entry in found, since --record excludes --only. Each line has the
        // three fields that ReadChecksums expects.
        for (const Case& c : kCases)
            out << c.guide << " " << found[c.guide] << "\n";
        std::printf("\nchecksums recorded in %s\n", s.checksums.c_str());
    }
    std::printf("\n%d goal(s) missed, %d checksum problem(s)\n", v.missed, mismatches);
    return mismatches ? 1 : 0;
}
