#include "workbench/guide_viewer.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/guide_reader.h"
#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "engine/page_names.h"
#include "system/desktop_launch.h"
#include "system/desktop_paths.h"
#include "system/dos_files.h"
#include "system/file_replacing.h"
#include "system/file_tree.h"
#include "system/private_folders.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

// Room enough for the stamp of any path a file system takes.
constexpr long kMaxStampBytes = 65536;
// The readable part of a folder name: enough to tell guides apart by eye.
constexpr std::size_t kMaxStemBytes = 48;

/// What the pages of the cache folder were made from, but the page line.
std::string StampKey(const std::string& realPath, const sys::FileStamp& stamp) {
    return "quirlin-view 1\nguide " + realPath + "\nsize " + std::to_string(stamp.size) + "\nmodified " +
           std::to_string(stamp.modifiedNs) + "\noptions " + kViewOptions + "\nversion " + kProductLine;
}

/// The whole of a small file of the folder, read through its lock; no value
/// when it is not a plain file there or cannot be read whole.
std::optional<std::string> ReadSmallFileIn(const sys::FileLock& folder, const char* name) {
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenBeneath(&folder, name, sys::MODE_OLDFILE, {}, why);
    if (!file)
        return std::nullopt;
    std::string text(kMaxStampBytes, '\0');
    const long n = sys::Read(*file, text.data(), kMaxStampBytes);
    sys::Abandon(file);
    if (n < 0 || n >= kMaxStampBytes)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return text;
}

bool IsPlainFileIn(const sys::FileLock& folder, const std::string& name) {
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenBeneath(&folder, name.c_str(), sys::MODE_OLDFILE, {}, why);
    if (!file)
        return false;
    sys::Abandon(file);
    return true;
}

/// The first page of the pages made before, when the stamp tells they were made
/// from this very guide with these options and the page is still there.
std::optional<std::string> PageMadeBefore(const sys::FileLock& folder, const std::string& key) {
    const std::optional<std::string> stamp = ReadSmallFileIn(folder, kViewStampName);
    const std::string pageLine = "page ";
    if (!stamp || stamp->compare(0, key.size(), key) != 0 || stamp->compare(key.size(), pageLine.size(), pageLine) != 0 ||
        stamp->back() != '\n')
        return std::nullopt;
    std::string page = stamp->substr(key.size() + pageLine.size());
    page.pop_back();
    if (page.empty() || page.find('\n') != std::string::npos || !PageNameStaysInside(page) || !IsPlainFileIn(folder, page))
        return std::nullopt;
    return page;
}

/// Writes the stamp under a fresh name and renames it into place, so that a
/// stamp is always whole. False when it could not be written.
bool WriteStamp(const sys::FileLock& folder, const std::string& text) {
    return sys::ReplaceFileWith(&folder, kViewStampName, text);
}

/// The page of the guide's first node, named as the page writer names it; empty
/// when the guide has none.
std::string FirstPageOf(const std::string& path, const OptionSet& set) {
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(path.c_str(), why);
    if (!file)
        return {};
    std::string line, page;
    for (;;) {
        sys::SkipLinesNotStartingWith(*file, '@');
        if (!ReadGuideLine(*file, line))
            break;
        if (IsNodeLine(line.c_str())) {
            PageNameOf(line.c_str(), page, set);
            break;
        }
    }
    sys::Abandon(file);
    return page;
}

/// Tells the viewer's progress once a conversion has lasted its time, from a
/// thread of its own that ends with the conversion.
class ProgressTeller {
public:
    ProgressTeller(const GuideViewer& viewer, std::string words) {
        if (!viewer.tellProgress)
            return;
        if (viewer.progressAfter <= std::chrono::milliseconds::zero()) {
            viewer.tellProgress(words);   // at once: no time to wait for
            return;
        }
        try {
            thread_ = std::thread([this, &viewer, words = std::move(words)] {
                std::unique_lock lock(mutex_);
                if (ended_.wait_for(lock, viewer.progressAfter, [this] { return done_; }))
                    return;
                lock.unlock();
                viewer.tellProgress(words);
            });
        } catch (const std::system_error&) {
            // No thread to spare: the conversion goes on without the words.
        }
    }
    ~ProgressTeller() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    ProgressTeller(const ProgressTeller&) = delete;
    ProgressTeller& operator=(const ProgressTeller&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

/// The failures a run told, as one line of words.
std::string RunFailures(const std::vector<std::string>& messages) {
    std::string joined;
    for (std::string text : messages) {
        if (text.rfind("**ERROR: ", 0) == 0)
            text.erase(0, 9);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        if (text.empty() || joined.find(text) != std::string::npos)
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += text;
    }
    return joined.empty() ? "the conversion failed." : joined;
}

/// Whether the guide can be read and is an AmigaGuide document, as the scanner
/// tells one; the reason in words when not.
bool CheckGuide(const std::string& guide, std::string& failure) {
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(guide.c_str(), why);
    const int openError = errno;
    if (!file) {
        if (why == sys::Refusal::Missing)
            failure = guide + " does not exist.";
        else if (why == sys::Refusal::NotPlainFile)
            failure = guide + " is no plain file (a folder, a device or a pipe).";
        else
            failure = "Couldn't open " + guide + ": " + std::strerror(openError) + ".";
        return false;
    }
    char head[kGuideStartBytes] = {};
    const long got = sys::Read(*file, head, kGuideStartBytes);
    sys::Abandon(file);
    if (got < 0) {
        failure = "Couldn't read " + guide + ".";
        return false;
    }
    if (!IsGuideStart(head, got)) {
        failure = guide + " is not an AmigaGuide document: it does not begin with @database.";
        return false;
    }
    return true;
}

}  // namespace

std::string ViewFolderName(const std::string& realPath) {
    // FNV-1a over the path's bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : realPath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    std::string name = sys::Format("%016llx-", static_cast<unsigned long long>(hash));
    const std::string file = realPath.substr(realPath.rfind('/') + 1);
    for (std::size_t i = 0; i < file.size() && i < kMaxStemBytes; ++i) {
        const char c = file[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name;
}

ViewOutcome ViewGuide(const std::string& guide, const GuideViewer& viewer) {
    ViewOutcome outcome;
    if (!CheckGuide(guide, outcome.failure))
        return outcome;
    const std::string realPath = sys::RealPath(guide);
    const std::optional<sys::FileStamp> stamp = sys::StampOf(realPath);
    if (realPath.empty() || !stamp) {
        outcome.failure = "Couldn't look at " + guide + ": " + std::strerror(errno) + ".";
        return outcome;
    }

    std::string why;
    sys::LockHandle cache = sys::OpenPrivateFolder(viewer.cacheDirectory, why);
    const std::string name = ViewFolderName(realPath);
    sys::LockHandle folder = cache ? sys::OpenPrivateFolderIn(*cache, name, why) : nullptr;
    // Another view of the same guide converts into the same folder: one at a time.
    if (!folder || !sys::HoldFolderAlone(*folder, why)) {
        outcome.failure = "Couldn't use the cache folder " + viewer.cacheDirectory + ": " + why;
        return outcome;
    }
    outcome.folder = sys::FullPath(viewer.cacheDirectory) + "/" + name;

    const std::string key = StampKey(realPath, *stamp);
    if (std::optional<std::string> page = PageMadeBefore(*folder, key)) {
        outcome.page = *page;
    } else {
        // Whatever the folder holds goes first, the stamp with it: a run that
        // is cut short leaves no stamp, and the next view converts again.
        if (!sys::EmptyFolder(*folder, why)) {
            outcome.failure = "Couldn't empty the cache folder " + outcome.folder + ": " + why;
            return outcome;
        }
        OptionSet set;
        SetLabelDefaults(set);
        const std::string drawer = sys::NameOfLockedFolder(*folder);
        set.FILE = realPath.c_str();
        set.TO = drawer.c_str();
        set.FULLFORMAT = 1;
        set.CHARSET = "AUTO";
        set.NOWARN = 1;
        std::vector<std::string> messages;
        RunConsole console;
        console.progress = false;
        console.write = [](std::string_view) {};
        console.message = [&](const std::string& text) { messages.push_back(text); };
        Outcome converted = Outcome::Failed;
        {
            ProgressTeller teller(viewer, "Converting " + guide + " for reading; its first page opens when its pages are made.");
            converted = RunConversion(set, console);
        }
        if (converted != Outcome::Ok) {
            std::string left;
            (void)sys::EmptyFolder(*folder, left);   // no stamp is written, so what stays is converted anew
            outcome.failure = "Couldn't convert " + guide + ": " + RunFailures(messages);
            return outcome;
        }
        outcome.page = FirstPageOf(realPath, set);
        if (outcome.page.empty() || !IsPlainFileIn(*folder, outcome.page)) {
            outcome.failure = guide + " has no node, so there is no page to show.";
            return outcome;
        }
        // Without its stamp the pages are only made again next time.
        WriteStamp(*folder, key + "page " + outcome.page + "\n");
        outcome.converted = true;
    }

    outcome.url = sys::FileUrl(outcome.folder + "/" + outcome.page);
    if (!viewer.openPage(outcome.url, why)) {
        outcome.failure = "Couldn't open " + outcome.folder + "/" + outcome.page + " in the web browser: " + why + ".";
        return outcome;
    }
    outcome.shown = true;
    return outcome;
}

int RunGuideViewer(const std::string& guide, const std::function<void(const std::string&)>& tell) {
    GuideViewer viewer;
    viewer.cacheDirectory = sys::UserCacheDirectory("quirlin");
    if (viewer.cacheDirectory.empty()) {
        tell("Couldn't show " + guide + ": there is no home folder to keep its pages in (set HOME or XDG_CACHE_HOME).");
        return 10;
    }
    viewer.openPage = [](const std::string& url, std::string& why) { return sys::OpenInBrowser(url, why); };
    viewer.tellProgress = [](const std::string& words) {
        std::string why;
        (void)sys::ShowNotification(kViewerName, "quirlin-gui", kViewerName, words, why);   // only a sign of life
    };
    const ViewOutcome outcome = ViewGuide(guide, viewer);
    if (!outcome.shown) {
        tell(outcome.failure);
        return 10;
    }
    return 0;
}

}  // namespace quirlin
