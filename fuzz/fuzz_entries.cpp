#include "fuzz/fuzz_entries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/option_set.h"
#include "engine/option_table.h"
#include "engine/text_line.h"
#include "system/dos_files.h"
#include "system/icon_format.h"
#include "system/read_args.h"
#include "system/requester.h"

namespace quirlin::fuzz {
namespace {

namespace fs = std::filesystem;

/// Ends the process the way the fuzzer and the tests notice: a report on
/// standard error and an abort, so the input is kept as a crash.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz entry: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

int SwallowRequester(const char*, const char*, const char*) { return 0; }

std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

// The option line's two switch bytes hold the option table's first sixteen
// switches, one bit each; fields reach the others.
constexpr std::size_t kSwitchBits = 16;

/// Every switch of the option table, in its order, so that a new one is fuzzed
/// without a line here.
std::vector<long OptionSet::*> TableSwitches() {
    std::vector<long OptionSet::*> switches;
    for (const OptionRow& row : OptionTable())
        if (row.flag)
            switches.push_back(row.flag);
    return switches;
}

/// The text options that a field of the option line can set: every text option
/// of the table but the two the fuzzer owns (the guide and the drawer) and the
/// character set, which has a field byte of its own. The two file options get a
/// file of the drawer holding the field's value.
std::vector<const char* OptionSet::*> TableTexts() {
    std::vector<const char* OptionSet::*> texts;
    for (const OptionRow& row : OptionTable())
        if (row.text && row.kind == OptionKind::Keyword && row.text != &OptionSet::TO &&
            row.text != &OptionSet::CHARSET)
            texts.push_back(row.text);
    return texts;
}

void WriteWhole(const std::string& path, std::string_view bytes) {
    sys::FileHandle file = sys::Open(path.c_str(), sys::MODE_NEWFILE);
    if (!file || !sys::Write(*file, bytes.data(), static_cast<long>(bytes.size())) || !sys::Close(file))
        Broken("cannot write into the temporary drawer");
}

std::string CurrentDirectory() {
    std::error_code error;
    fs::path here = fs::current_path(error);
    if (error)
        Broken("the current directory is gone");
    return here.string();
}

/// A fresh drawer for one run, removed with all it holds when the object goes.
struct TemporaryDrawer {
    std::string path;
    TemporaryDrawer() {
        std::string pattern = (fs::temp_directory_path() / "quirlin-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            Broken("no temporary drawer");
        path = pattern;
    }
    ~TemporaryDrawer() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    TemporaryDrawer(const TemporaryDrawer&) = delete;
    TemporaryDrawer& operator=(const TemporaryDrawer&) = delete;
};

}  // namespace

void PrepareProcess(bool quiet) {
    sys::SetRequesterHook(SwallowRequester);
    if (quiet) {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            std::fflush(stdout);
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
}

void SetOptionLineSwitches(std::string_view optionLine, OptionSet& options) {
    const std::vector<long OptionSet::*> tableSwitches = TableSwitches();
    unsigned switches = 0;
    if (optionLine.size() > 0)
        switches |= static_cast<unsigned char>(optionLine[0]);
    if (optionLine.size() > 1)
        switches |= static_cast<unsigned>(static_cast<unsigned char>(optionLine[1])) << 8;
    for (std::size_t bit = 0; bit < kSwitchBits && bit < tableSwitches.size(); ++bit)
        if (switches & (1u << bit))
            options.*tableSwitches[bit] = 1;
    if (tableSwitches.size() <= kSwitchBits)
        return;
    std::string_view fields = optionLine.size() > 2 ? optionLine.substr(2) : std::string_view();
    while (!fields.empty()) {
        const std::size_t cut = fields.find('\x1f');
        const std::string_view field = fields.substr(0, cut);
        fields = cut == std::string_view::npos ? std::string_view() : fields.substr(cut + 1);
        if (field.empty() || static_cast<unsigned char>(field[0]) != 0xFF)
            continue;
        const std::size_t count = field.size() > 1 ? static_cast<unsigned char>(field[1]) : 0;
        options.*tableSwitches[kSwitchBits + count % (tableSwitches.size() - kSwitchBits)] = 1;
    }
}

// Input of a conversion: when the first byte is "@", the bytes are the document and
// every option is off. Otherwise the first line is the option line and the rest the
// document. Of the option line, the first two bytes are the first sixteen switches
// of the option table, one bit each in its order (low bit first); the rest is split
// at every 0x1F byte into fields, whose first byte chooses a text option of
// TableTexts (modulo their number) and whose other bytes are its value (a NUL ends
// it, as in a C string); a first byte 0xFF turns on a switch beyond the sixteen,
// the one its next byte counts to (modulo their number; none counts 0: the full
// format), and 0xFE names the character set.
void FuzzConversion(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = AsText(data, size);
    std::string_view document = input;
    std::string_view optionLine;
    if (!input.empty() && input.front() != '@') {
        const std::size_t end = input.find('\n');
        optionLine = input.substr(0, end);
        document = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }

    TemporaryDrawer drawer;
    const std::string guidePath = drawer.path + "/input.guide";
    const std::string outPath = drawer.path + "/out";
    if (!fs::create_directory(outPath))
        Broken("no output drawer");
    WriteWhole(guidePath, document);

    // What another user may have planted in the drawer, under names a document
    // can give its pages and a button: nothing may be written through any of it.
    const std::string victimPath = drawer.path + "/victim";
    const std::string elsewherePath = drawer.path + "/elsewhere";
    const std::string_view victimText = "the victim's own file";
    WriteWhole(victimPath, victimText);
    std::error_code planting;
    fs::create_directory(elsewherePath, planting);
    fs::create_symlink(victimPath, outPath + "/link.html", planting);
    fs::create_symlink(drawer.path + "/made", outPath + "/dangling.html", planting);
    fs::create_directory_symlink(elsewherePath, outPath + "/sub", planting);
    fs::create_symlink(victimPath, outPath + "/home.gif", planting);
    if (planting || ::mkfifo((outPath + "/fifo.html").c_str(), 0600) != 0 ||
        ::mkfifo((outPath + "/find.gif").c_str(), 0600) != 0)
        Broken("cannot plant the links and FIFOs");
    const std::set<std::string> planted = {"link.html", "dangling.html", "sub", "home.gif", "fifo.html", "find.gif"};

    OptionSet options;
    SetLabelDefaults(options);
    std::deque<std::string> values;   // the texts the option slots point to
    std::set<std::string> expected = {"input.guide", "out", "victim", "elsewhere"};

    SetOptionLineSwitches(optionLine, options);
    const std::vector<const char* OptionSet::*> tableTexts = TableTexts();

    std::string_view fields = optionLine.size() > 2 ? optionLine.substr(2) : std::string_view();
    while (!fields.empty()) {
        const std::size_t cut = fields.find('\x1f');
        const std::string_view field = fields.substr(0, cut);
        fields = cut == std::string_view::npos ? std::string_view() : fields.substr(cut + 1);
        if (field.empty())
            continue;
        if (static_cast<unsigned char>(field[0]) == 0xFF)
            continue;   // a switch, set above
        if (static_cast<unsigned char>(field[0]) == 0xFE) {
            values.emplace_back(field.substr(1));
            options.CHARSET = values.back().c_str();
            continue;
        }
        const std::size_t which = static_cast<unsigned char>(field[0]) % tableTexts.size();
        const std::string_view value = field.substr(1);
        const char* OptionSet::*slot = tableTexts[which];
        if (slot == &OptionSet::HTMLHEADF || slot == &OptionSet::HTMLFOOTF) {
            const std::string name = slot == &OptionSet::HTMLHEADF ? "head.txt" : "foot.txt";
            WriteWhole(drawer.path + "/" + name, value);
            expected.insert(name);
            values.push_back(drawer.path + "/" + name);
        } else {
            values.emplace_back(value);
        }
        options.*slot = values.back().c_str();
    }
    values.push_back(guidePath);
    options.FILE = values.back().c_str();
    values.push_back(outPath);
    options.TO = values.back().c_str();

    const std::string before = CurrentDirectory();
    // As the window runs it: no progress lines.
    RunConsole console;
    console.progress = false;
    (void)RunConversion(options, console);   // any outcome will do: what it leaves behind is checked
    if (CurrentDirectory() != before)
        Broken("the run left the current directory changed");

    // Nothing may have been written beside the destination drawer, and inside it
    // only plain files and the folders the document's own names lead to.
    for (const fs::directory_entry& entry : fs::directory_iterator(drawer.path))
        if (!expected.count(entry.path().filename().string()))
            Broken("the run wrote outside the destination drawer");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(outPath))
        if (!planted.count(entry.path().filename().string()) && !entry.is_regular_file() && !entry.is_directory())
            Broken("the run made something that is not a file in the destination drawer");
    for (const std::string& name : planted)
        if (!fs::is_symlink(outPath + "/" + name) && !fs::is_fifo(outPath + "/" + name))
            Broken("the run replaced a link or FIFO planted in the drawer");
    if (!fs::is_empty(elsewherePath) || fs::file_size(victimPath) != victimText.size())
        Broken("the run wrote through a link planted in the drawer");
}

// Input of a text line: the first byte holds the switches NOLINKS (bit 0),
// NOEMAIL (1), NOWARN (2), MSDOS (3), SMARTWRAP (4) and a LINKADD (5); with bit 6
// the second byte times 4 is the number of bytes the page takes before it fails
// as a full disk. The rest is the line.
void FuzzTextLine(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    const unsigned flags = data[0];
    std::size_t start = 1;
    long limit = -1;
    if (flags & 0x40) {
        if (size < 2)
            return;
        limit = static_cast<long>(data[1]) * 4;
        start = 2;
    }
    const std::string line(AsText(data + start, size - start));

    OptionSet options;
    options.NOLINKS = flags & 0x01;
    options.NOEMAIL = (flags >> 1) & 1;
    options.NOWARN = (flags >> 2) & 1;
    options.MSDOS = (flags >> 3) & 1;
    options.SMARTWRAP = (flags >> 4) & 1;
    options.LINKADD = (flags & 0x20) ? "docs/" : nullptr;

    std::string sink;
    sys::FileHandle page = sys::OpenMemory(sink, limit);
    const RunConsole console;
    const Run run(options, console);
    RunChanges changes;
    const bool converted = ConvertTextLine(*page, run, changes, line, 1);
    const bool failedWrite = page->Failed();
    const bool closed = sys::Close(page);
    if (converted && failedWrite)
        Broken("a line whose writing failed was taken for converted");
    if (failedWrite && closed)
        Broken("a page whose writing failed closed as good");
    if (limit < 0 && !closed)
        Broken("a page without a limit failed to close");
    if (limit < 0 && sink.find('\0') != std::string::npos)
        Broken("a NUL reached the page unencoded");
}

// Input of the template parser: the arguments, separated by NUL bytes.
void FuzzReadArgs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    const std::string_view input = AsText(data, size);
    std::size_t start = 0;
    while (start <= input.size() && !input.empty()) {
        const std::size_t nul = input.find('\0', start);
        args.emplace_back(input.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos)
            break;
        start = nul + 1;
    }

    // Every slot starts with a mark, so that a slot the parser writes shows.
    static const char kUntouched[] = "untouched";
    constexpr long kUntouchedFlag = 7;
    OptionSet set;
    std::vector<sys::ArgSlot> slots;
    for (const OptionRow& slot : OptionTable()) {
        sys::ArgSlot target;
        if (slot.text) {
            set.*slot.text = kUntouched;
            target.text = &(set.*slot.text);
        } else {
            set.*slot.flag = kUntouchedFlag;
            target.flag = &(set.*slot.flag);
        }
        slots.push_back(target);
    }

    std::unique_ptr<sys::RDArgs> parsed = sys::ReadArgs(KeywordTemplate().c_str(), slots, args);
    for (const OptionRow& slot : OptionTable()) {
        if (slot.text) {
            const char* value = set.*slot.text;
            if (!parsed && value != kUntouched)
                Broken("a failed parse wrote a text slot");
            if (parsed && value != kUntouched) {
                // The value must lie in the parse record and be terminated there.
                bool owned = false;
                for (const std::string& held : parsed->values)
                    owned |= value == held.c_str();
                if (!owned)
                    Broken("a text slot points outside the parse record");
                volatile std::size_t length = std::strlen(value);
                (void)length;
            }
        } else {
            const long value = set.*slot.flag;
            if (!parsed && value != kUntouchedFlag)
                Broken("a failed parse wrote a switch slot");
            if (parsed && value != kUntouchedFlag && value != -1)
                Broken("a switch slot got a value that is not -1");
        }
    }
    if (parsed && set.FILE == kUntouched)
        Broken("a parse without the required FILE succeeded");
    sys::FreeArgs(parsed);
}

void FuzzIcon(const std::uint8_t* data, std::size_t size) {
    sys::DiskObjectHandle icon = sys::ParseIcon(AsText(data, size));
    if (!icon)
        return;
    const std::string encoded = sys::EncodeIcon(*icon);
    sys::DiskObjectHandle again = sys::ParseIcon(encoded);
    if (!again)
        Broken("an icon that was read does not read again once written");
    if (again->toolTypes != icon->toolTypes)
        Broken("an icon written back reads with other tooltypes");
    if (again->type != icon->type || again->defaultTool != icon->defaultTool)
        Broken("an icon written back reads with another type or default tool");
    if (sys::EncodeIcon(*again) != encoded)
        Broken("writing an icon twice gives other bytes");
}

}  // namespace quirlin::fuzz
