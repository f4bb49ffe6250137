/*
 * Turns values, source paths and version marks into the text that a site's store files hold, reads
 * them back, and opens, sets aside and tidies the files of the store's folder. Writing escapes a
 * value so that tabs and line ends can serve as separators, and reading splits at the tabs first
 * and unescapes afterwards. A source is kept as its root's place and the path below it, and
 * becomes a real path again only while the digest stored for that place matches the root given
 * now. The folder functions work beneath a lock that the caller holds, and report failure by their
 * result.
 */
#include "site/site_store.h"

#include <charconv>

#include "site/site_catalog.h"
#include "system/drawer_files.h"
#include "system/file_replacing.h"
#include "system/file_tree.h"

namespace quirlin::site {

// After escaping, no raw tab or line end is left in the value. The backslash is escaped too, so
// that a backslash followed by "n" in the original does not come back as a line end.
std::string EscapeStoreValue(std::string_view value) {
    if (value.find_first_of("\\\t\n\r") == std::string_view::npos)
        return std::string(value);
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        const char* escape = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (escape)
            out += escape;
        else
            out += c;
    }
    return out;
}

std::string UnescapeStoreValue(std::string_view field) {
    if (field.find('\\') == std::string_view::npos)
        return std::string(field);
    std::string out;
    out.reserve(field.size());
    for (std::size_t k = 0; k < field.size(); ++k) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (field[k] != '\\' || k + 1 == field.size()) {
            out += field[k];
            continue;
        }
        const char c = field[++k];
        // Any other escaped character stands for itself, which is also how a doubled backslash
        // becomes one.
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

// Splitting comes before unescaping, so an escaped tab inside a value never splits it. An empty
// value gives one empty field, and a tab at the end gives a last empty field.
std::vector<std::string> StoreFields(std::string_view value) {
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
        const std::size_t tab = value.find('\t', at);
        fields.push_back(UnescapeStoreValue(value.substr(at, tab == std::string_view::npos ? tab : tab - at)));
        if (tab == std::string_view::npos)
            return fields;
        at = tab + 1;
    }
}

namespace {

// On false, `value` must not be used: "12x" is refused, yet from_chars has already stored 12. A
// number too large for the type is refused as well.
template <typename Number>
bool ReadWholeNumber(std::string_view field, Number& value) {
    // from_chars takes no "+" and no blank: a field is the number's digits alone.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return !field.empty() && error == std::errc() && end == field.data() + field.size();
}

constexpr std::string_view kVersionStart = "quirlin-site ";

}  // namespace

bool ReadStoreNumber(std::string_view field, long& value) { return ReadWholeNumber(field, value); }
bool ReadStoreNumber(std::string_view field, long long& value) { return ReadWholeNumber(field, value); }
bool ReadStoreNumber(std::string_view field, unsigned long& value) { return ReadWholeNumber(field, value); }
bool ReadStoreNumber(std::string_view field, unsigned long long& value) { return ReadWholeNumber(field, value); }

std::string StoreVersionLine(std::string_view kind, int version) {
    return std::string(kVersionStart) + std::string(kind) + " " + std::to_string(version);
}

// The blank that ends `start` keeps a kind from matching a longer one that begins with it. With
// kind "k", the first line "quirlin-site k 2" gives 2, while "quirlin-site k 2 " gives nothing,
// since the digits must reach the line's end.
std::optional<int> StoreVersionOf(std::string_view text, std::string_view kind) {
    const std::string_view line = text.substr(0, text.find('\n'));
    const std::string start = std::string(kVersionStart) + std::string(kind) + " ";
    if (line.substr(0, start.size()) != start)
        return std::nullopt;
    int version = 0;
    const std::string_view number = line.substr(start.size());
    if (number.empty() || number.front() == '-' || !ReadWholeNumber(number, version))
        return std::nullopt;
    return version;
}

// The 128-bit FNV-1a hash, whose product wraps modulo 2^128. Stored digests are compared as text,
// so a change here would make every one of them mismatch.
std::string StoreDigest(std::string_view text) {
    __extension__ using Wide = unsigned __int128;
    const Wide prime = (static_cast<Wide>(0x1000000ULL) << 64) | 0x13BULL;
    Wide hash = (static_cast<Wide>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
    // Taken as unsigned, since a negative char would be sign-extended and flip the upper bits of
    // the hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= prime;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(32, '0');
    // Filled from the last digit back, so leading zeros stay and the length is always 32.
    for (int k = 31; k >= 0; --k, hash >>= 4)
        out[static_cast<std::size_t>(k)] = kDigits[static_cast<unsigned>(hash & 15)];
    return out;
}

std::vector<std::string> RootDigests(const std::vector<SourceRoot>& roots) {
    std::vector<std::string> digests;
    digests.reserve(roots.size());
    for (const SourceRoot& root : roots)
        digests.push_back(StoreDigest(root.folder));
    return digests;
}

// With the roots "/a" and "/b", "/b/c/d" becomes "2/c/d". The slash in the prefix keeps "/ab/x"
// from counting as below "/a". Where roots nest, the first that matches wins; a path below none,
// or a root itself, gives an empty name.
std::string StoreSourceName(const std::vector<std::string>& rootFolders, std::string_view realPath) {
    for (std::size_t k = 0; k < rootFolders.size(); ++k) {
        const std::string prefix = rootFolders[k] == "/" ? rootFolders[k] : rootFolders[k] + "/";
        if (realPath.size() > prefix.size() && realPath.substr(0, prefix.size()) == prefix)
            return std::to_string(k + 1) + "/" + std::string(realPath.substr(prefix.size()));
    }
    return "";
}

std::string StoreSourceName(const std::vector<SourceRoot>& roots, std::string_view realPath) {
    std::vector<std::string> folders;
    for (const SourceRoot& root : roots)
        folders.push_back(root.folder);
    return StoreSourceName(folders, realPath);
}

// The reverse of StoreSourceName: "2/c/d" becomes "/b/c/d" if the second root is "/b" and
// `stored[1]` is its digest. The range checks on `place` must stay ahead of the two lookups by
// `place - 1`.
std::string RealPathOfStoreSource(const std::vector<SourceRoot>& roots, const std::vector<std::string>& stored,
                                  std::string_view name) {
    const std::size_t slash = name.find('/');
    unsigned long place = 0;
    if (slash == std::string_view::npos || !ReadStoreNumber(name.substr(0, slash), place) || place == 0 ||
        place > roots.size() || place > stored.size() || stored[place - 1] != StoreDigest(roots[place - 1].folder))
        return "";
    const std::string_view below = name.substr(slash + 1);
    if (!sys::IsPlainRelativePath(below))
        return "";
    const std::string& folder = roots[place - 1].folder;
    return (folder == "/" ? folder : folder + "/") + std::string(below);
}

std::string WithoutFolders(std::string_view text, const std::vector<std::string>& folders) {
    std::string shown(text);
    for (const std::string& folder : folders) {
        // A folder named from the current one names no place of the machine,
        // and as a bare word ("site") it would cut words out of the text.
        if (folder.empty() || folder.front() != '/')
            continue;
        const std::string prefix = folder == "/" || folder.back() == '/' ? folder : folder + "/";
        // Each pass shortens the text, so the loop ends. Searching from the start again also
        // catches a prefix that an erasure has just joined together.
        for (std::size_t at; (at = shown.find(prefix)) != std::string::npos;)
            shown.erase(at, prefix.size());
    }
    return shown;
}

sys::LockHandle LockStore(const sys::FileLock& site, bool make) {
    if (!make)
        return sys::LockFolderBeneath(site, kStoreFolder, false);
    if (sys::LockHandle store = sys::MakeFolderIn(site, kStoreFolder))
        return store;
    // The state of the release before was a file of this name, read (or set
    // aside) by now; a link planted there is removed itself, never followed.
    if (!sys::DeleteIn(&site, kStoreFolder))
        return nullptr;
    return sys::MakeFolderIn(site, kStoreFolder);
}

// `text` is to be used only when the result is Read, as a read that fails midway is reported as
// Unusable. Only a missing file counts as None.
StoreFileFound ReadStoreFile(const sys::FileLock& folder, const char* name, std::string& text) {
    text.clear();
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenBeneath(&folder, name, sys::MODE_OLDFILE, {}, why);
    if (!file)
        return why == sys::Refusal::Missing ? StoreFileFound::None : StoreFileFound::Unusable;
    const bool read = sys::ReadAll(*file, text);
    sys::Abandon(file);
    return read ? StoreFileFound::Read : StoreFileFound::Unusable;
}

bool SetStoreFileAside(const sys::FileLock& folder, const std::string& name) {
    return sys::RenameIn(&folder, name.c_str(), (name + kSetAsideSuffix).c_str());
}

// Takes the store without making it, so a site that has none is left as it was. The filter accepts
// every name it is asked about.
void RemoveStoreTemporaries(const sys::FileLock& site) {
    const sys::LockHandle store = LockStore(site, false);
    if (!store)
        return;
    auto remove = [](const sys::FileLock& folder) {
        sys::RemoveLeftTemporaries(folder, [](std::string_view) { return true; });
    };
    remove(*store);
    if (const sys::LockHandle words = sys::LockFolderBeneath(*store, kStoreWordsFolder, false))
        remove(*words);
}

}  // namespace quirlin::site
