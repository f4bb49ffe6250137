#include "site/search_index.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "site/link_resolution.h"
#include "site/search_page.h"
#include "site/site_threads.h"
#include "system/drawer_files.h"

namespace quirlin::site {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
void AppendEscaped(std::string& out, char32_t c) {
    static const char kHex[] = "0123456789abcdef";
    auto unit = [&](unsigned u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(u >> shift) & 15];
    };
    if (c >= 0x10000) {
        c -= 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
    } else {
        unit(static_cast<unsigned>(c));
    }
}

// A character of a JavaScript string in a file that begins with the byte
// order mark: the quote, the backslash, control characters, "<", ">", "&",
// the line and paragraph separators and the byte order mark escaped.
void AppendJsChar(std::string& out, char32_t c) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == 0x2028 ||
        c == 0x2029 || c == 0xFEFF || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
        AppendEscaped(out, c);
    else
        AppendUtf8(out, c);
}

// The next character of UTF-8 text at `p`; U+FFFD for a broken sequence.
char32_t NextUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0)
        return 0xFFFD;
    char32_t c = lead & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        if (p == end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

// The bytes of ASCII that AppendJsChar writes as they are.
struct PlainJsBytes {
    bool plain[128] = {};
    constexpr PlainJsBytes() {
        for (int c = 0x20; c < 0x7F; ++c)
            plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
    }
};
constexpr PlainJsBytes kPlainJs;

// The length of the run of plain ASCII at the start of `text`.
std::size_t PlainRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* start = p;
    while (p < end && *p < 0x80 && kPlainJs.plain[*p])
        ++p;
    return static_cast<std::size_t>(p - start);
}

void AppendJsUtf8(std::string& out, std::string_view text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t run = PlainRun(p, end);
        out.append(reinterpret_cast<const char*>(p), run);
        p += run;
        if (p < end)
            AppendJsChar(out, NextUtf8(p, end));
    }
    out += '"';
}

// File names and page names are bytes; the pages show them as ISO-8859-1.
void AppendJsLatin1(std::string& out, std::string_view text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t run = PlainRun(p, end);
        out.append(reinterpret_cast<const char*>(p), run);
        p += run;
        if (p < end)
            AppendJsChar(out, *p++);
    }
    out += '"';
}

// A "\\uXXXX" escape at `at` (two for a character beyond the first plane)
// as the character it stands for.
bool ReadJsEscape(std::string_view text, std::size_t& at, char32_t& code) {
    if (at + 6 > text.size() || text[at + 1] != 'u')
        return false;
    unsigned unit = 0;
    if (std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16).ptr != text.data() + at + 6)
        return false;
    at += 6;
    code = unit;
    if (unit >= 0xD800 && unit < 0xDC00 && at + 6 <= text.size() && text[at] == '\\' && text[at + 1] == 'u') {
        unsigned low = 0;
        if (std::from_chars(text.data() + at + 2, text.data() + at + 6, low, 16).ptr == text.data() + at + 6 &&
            low >= 0xDC00 && low < 0xE000) {
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
        }
    }
    return true;
}

// A string as AppendJsUtf8 or AppendJsLatin1 wrote it, from its opening quote
// at `at`, as UTF-8 or, `latin1`, as the bytes of its characters.
bool ReadJsString(std::string_view text, std::size_t& at, std::string& value, bool latin1) {
    value.clear();
    if (at >= text.size() || text[at] != '"')
        return false;
    ++at;
    auto put = [&](char32_t c) {
        if (!latin1)
            AppendUtf8(value, c);
        else if (c < 0x100)
            value += static_cast<char>(c);
        else
            return false;
        return true;
    };
    while (at < text.size()) {
        // A run of plain ASCII in one piece, as most of a list or a word is.
        std::size_t plain = at;
        while (plain < text.size() && text[plain] != '"' && text[plain] != '\\' &&
               static_cast<unsigned char>(text[plain]) < 0x80)
            ++plain;
        value.append(text, at, plain - at);
        at = plain;
        if (at == text.size())
            break;
        const char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            if (latin1 || static_cast<unsigned char>(c) < 0x80) {
                const auto* p = reinterpret_cast<const unsigned char*>(text.data() + at);
                const auto* start = p;
                if (!put(NextUtf8(p, reinterpret_cast<const unsigned char*>(text.data() + text.size()))))
                    return false;
                at += static_cast<std::size_t>(p - start);
            } else {
                value += c;
                ++at;
            }
            continue;
        }
        char32_t code = 0;
        if (!ReadJsEscape(text, at, code) || !put(code))
            return false;
    }
    return false;
}

bool Expect(std::string_view text, std::size_t& at, std::string_view what) {
    if (text.substr(at, what.size()) != what)
        return false;
    at += what.size();
    return true;
}

std::string Hex(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

// The anchor of a node in the single file, as a fragment: the anchor's
// characters (its bytes as ISO-8859-1) as UTF-8, "%"-escaped where a URL needs it.
std::string FragmentOf(std::string_view anchor) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    auto escape = [&](unsigned char b) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    };
    for (unsigned char c : anchor) {
        if (c >= 0x80) {
            escape(static_cast<unsigned char>(0xC0 | (c >> 6)));
            escape(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            escape(c);
        }
    }
    return out;
}

// work(t) for every t below `threads`, each on a thread of its own.
void ForEachThread(int threads, const std::function<void(int)>& work) {
    const std::size_t count = threads > 1 ? static_cast<std::size_t>(threads) : 1;
    OnThreads(count, count, [&](std::size_t t) { work(static_cast<int>(t)); });
}

// A guide's list of a word, as the build meets it.
struct GuideList {
    std::uint64_t key = 0;   // the word's first eight bytes, the first highest (zeros after its end)
    std::string_view word, list;
    std::uint32_t guide = 0, lastPage = 0;
};

std::uint64_t SortKey(std::string_view word) {
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < 8; ++k)
        key = key << 8 | (k < word.size() ? static_cast<unsigned char>(word[k]) : 0u);
    return key;
}

// By the words' bytes, then the guides' order, as a stable sort would. Where the keys differ they
// order the words as their bytes do.
bool ListBefore(const GuideList& a, const GuideList& b) {
    if (a.key != b.key)
        return a.key < b.key;
    // The first eight bytes (or all of the shorter word) are the same.
    if (a.word.size() > 8 && b.word.size() > 8) {
        const int order = a.word.substr(8).compare(b.word.substr(8));
        if (order != 0)
            return order < 0;
    } else if (a.word.size() != b.word.size()) {
        return a.word.size() < b.word.size();
    }
    // A word twice in a guide (an index edited by hand): in the order of its text.
    return a.guide != b.guide ? a.guide < b.guide : a.list.data() < b.list.data();
}

// A word file: its name, then its words and their lists.
std::string WordFileStart(const std::string& name) {
    return std::string(kByteOrderMark) + "QuirlinSearch.words(\"" + name + "\",{";
}

std::size_t SearchNumberLength(std::uint32_t value) {
    std::size_t n = 1;
    while (value >>= 5)
        ++n;
    return n;
}

// A word's lists of all guides (in their order) as one: each guide's list
// follows the pages before it, so only its first number, which counts from
// the guide's first page, changes. A list whose first number is none, or
// whose pages do not follow the last list's, is passed over. With `out`
// null only the length is counted; false when no list is taken.
bool MergeLists(const GuideList* from, const GuideList* to, const std::vector<std::uint32_t>& firstPage,
                std::string* out, std::size_t& length) {
    length = 0;
    bool any = false;
    std::int64_t lastPage = -1;
    for (const GuideList* entry = from; entry != to; ++entry) {
        std::size_t at = 0;
        std::uint32_t delta = 0;
        if (!ReadSearchNumber(entry->list, at, delta) || delta == 0)
            continue;
        any = true;
        const std::int64_t page = firstPage[entry->guide] + static_cast<std::int64_t>(delta) - 1;
        if (page <= lastPage)
            continue;
        const auto step = static_cast<std::uint32_t>(page - lastPage);
        length += SearchNumberLength(step) + entry->list.size() - at;
        if (out) {
            AppendSearchNumber(*out, step);
            out->append(entry->list.substr(at));
        }
        lastPage = firstPage[entry->guide] + static_cast<std::int64_t>(entry->lastPage);
    }
    return any;
}

// The words of one sorted run, each with the lists of all guides merged.
struct MergedWord {
    const GuideList* from;
    const GuideList* to;
    std::size_t length;
};

void AppendWords(std::string& out, const MergedWord* from, const MergedWord* to,
                 const std::vector<std::uint32_t>& firstPage) {
    std::size_t length = 0;
    for (const MergedWord* entry = from; entry != to; ++entry) {
        if (out.back() != '{')
            out += ",\n";
        AppendJsUtf8(out, entry->from->word);
        out += ":\"";
        out.reserve(out.size() + entry->length + 2);
        MergeLists(entry->from, entry->to, firstPage, &out, length);
        out += '"';
    }
}

constexpr std::string_view kWordFileEnd = "});\n";

}  // namespace

std::string SearchHref(const std::string& sitePath, std::string_view pageName, bool singleFile) {
    if (singleFile)
        return RelativeHref("", sitePath + "/main.html") + "#" + FragmentOf(pageName);
    return RelativeHref("", sitePath + "/" + std::string(pageName));
}

namespace {

using GiveFile = std::function<void(const std::string&, std::string&&)>;
using PageOf = std::pair<const SearchPage*, const std::string*>;   // a page and its guide's site path

// The files of pages, kPagesPerFile of them each, made on the threads.
void GivePageFiles(const std::vector<PageOf>& pages, int threads, const GiveFile& give) {
    const std::size_t pageFiles = (pages.size() + kPagesPerFile - 1) / kPagesPerFile;
    std::atomic<std::size_t> next{0};
    ForEachThread(threads, [&](int) {
        for (std::size_t file; (file = next.fetch_add(1)) < pageFiles;) {
            std::string out = std::string(kByteOrderMark) + "QuirlinSearch.pages(" + std::to_string(file) + ",[";
            const std::size_t last = std::min(pages.size(), (file + 1) * kPagesPerFile);
            for (std::size_t k = file * kPagesPerFile; k < last; ++k) {
                const SearchPage& page = *pages[k].first;
                if (k > file * kPagesPerFile)
                    out += ",\n";
                out += '[';
                AppendJsLatin1(out, page.name);
                out += ',';
                AppendJsUtf8(out, page.title);
                out += ',';
                AppendJsLatin1(out, *pages[k].second);
                out += ',';
                AppendJsUtf8(out, page.excerpt);
                out += ']';
            }
            out += "]);\n";
            give("p-" + std::to_string(file) + ".js", std::move(out));
        }
    });
}

// Every guide's lists of the group's words, sorted by the words (a word's
// lists stay in the guides' order), merged: one entry per word.
void MergeGroup(std::size_t group, const std::vector<SearchGuide>& guides, const std::vector<std::uint32_t>& firstPage,
                std::vector<GuideList>& lists, std::vector<MergedWord>& merged) {
    lists.clear();
    for (std::size_t g = 0; g < guides.size(); ++g) {
        const GuideSearchWords* words = guides[g].words;
        if (!words || !words->Grouped())
            continue;
        words->ForEachOfGroup(group, [&](const GuideWord& entry) {
            if (!entry.word.empty())
                lists.push_back(
                    {SortKey(entry.word), entry.word, entry.postings, static_cast<std::uint32_t>(g), entry.lastPage});
        });
    }
    std::sort(lists.begin(), lists.end(), ListBefore);
    merged.clear();
    const GuideList* const listsEnd = lists.data() + lists.size();
    for (const GuideList* from = lists.data(); from != listsEnd;) {
        const GuideList* to = from + 1;
        while (to != listsEnd && to->key == from->key && to->word == from->word)
            ++to;
        std::size_t length = 0;
        if (MergeLists(from, to, firstPage, nullptr, length))
            merged.push_back({from, to, length});
        from = to;
    }
}

// The group's merged words into its files. The starts of two letters of a
// group share its file; a start too big for that has a file for each start
// of three letters (the word of the two letters alone in a file of its own),
// and is named in `splits`.
void GiveGroupFiles(std::size_t group, const std::vector<MergedWord>& merged,
                    const std::vector<std::uint32_t>& firstPage, std::vector<std::string>& splits,
                    const GiveFile& give) {
    std::string groupFile;
    const MergedWord* const end = merged.data() + merged.size();
    for (const MergedWord* from = merged.data(); from != end;) {
        const std::string_view start = WordStart(from->from->word, 2);
        const MergedWord* to = from;
        std::size_t size = 0;
        for (; to != end && WordStart(to->from->word, 2) == start; ++to)
            size += to->from->word.size() + to->length + 4;
        if (size <= kSplitBytes) {
            if (groupFile.empty())
                groupFile = WordFileStart("g-" + std::to_string(group) + ".js");
            AppendWords(groupFile, from, to, firstPage);
        } else {
            splits.push_back(Hex(start));
            while (from != to) {
                const std::string_view third = WordStart(from->from->word, 3);
                const MergedWord* next = from;
                while (next != to && WordStart(next->from->word, 3) == third)
                    ++next;
                const std::string name = "w-" + Hex(third) + ".js";
                std::string file = WordFileStart(name);
                AppendWords(file, from, next, firstPage);
                give(name, std::move(file.append(kWordFileEnd)));
                from = next;
            }
        }
        from = to;
    }
    if (!groupFile.empty())
        give("g-" + std::to_string(group) + ".js", std::move(groupFile.append(kWordFileEnd)));
}

// index.js: the count of pages, the pages per file and the starts split.
std::string IndexFile(std::uint32_t pageCount, std::vector<std::vector<std::string>>& splits) {
    std::vector<std::string> split;
    for (const std::vector<std::string>& found : splits)
        split.insert(split.end(), found.begin(), found.end());
    std::sort(split.begin(), split.end());
    std::string index = std::string(kByteOrderMark) + "QuirlinSearch.index({\"pages\":" + std::to_string(pageCount) +
                        ",\"perFile\":" + std::to_string(kPagesPerFile) + ",\"split\":[";
    for (std::size_t k = 0; k < split.size(); ++k)
        index += (k ? ",\"" : "\"") + split[k] + "\"";
    return index + "]});\n";
}

}  // namespace

bool BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads, const SearchFileSink& sink) {
    std::atomic<bool> ok{true};
    const GiveFile give = [&](const std::string& name, std::string&& bytes) {
        if (!sink(name, std::move(bytes)))
            ok = false;
    };
    // The pages, numbered in the guides' order.
    std::vector<std::uint32_t> firstPage(guides.size() + 1, 0);
    for (std::size_t g = 0; g < guides.size(); ++g)
        firstPage[g + 1] = firstPage[g] + (guides[g].words ? static_cast<std::uint32_t>(guides[g].words->pages.size()) : 0);
    const std::uint32_t pageCount = firstPage.back();
    // Every page by its number, then the files of pages on the threads.
    std::vector<PageOf> pages;
    pages.reserve(pageCount);
    for (const SearchGuide& guide : guides)
        if (guide.words)
            for (const SearchPage& page : guide.words->pages)
                pages.emplace_back(&page, &guide.sitePath);
    threads = std::clamp(threads, 1, static_cast<int>(kWordGroups));
    GivePageFiles(pages, threads, give);
    // The words, a group of starts of two letters at a time, merged straight
    // into the group's files.
    std::vector<std::vector<std::string>> splits(static_cast<std::size_t>(threads));
    std::atomic<std::size_t> nextGroup{0};
    ForEachThread(threads, [&](int t) {
        std::vector<GuideList> lists;
        std::vector<MergedWord> merged;
        for (std::size_t group; (group = nextGroup.fetch_add(1)) < kWordGroups;) {
            MergeGroup(group, guides, firstPage, lists, merged);
            GiveGroupFiles(group, merged, firstPage, splits[t], give);
        }
    });
    give("index.js", IndexFile(pageCount, splits));
    give("search.js", SearchScript());
    return ok;
}

SearchFiles BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads) {
    SearchFiles files;
    std::mutex lock;
    // The sink takes every file: the index is whole.
    (void)BuildSearchIndex(guides, threads, [&](const std::string& name, std::string&& bytes) {
        const std::lock_guard<std::mutex> hold(lock);
        files[name] = std::move(bytes);
        return true;
    });
    return files;
}

namespace {

// The word whose list is being made for a guide, that list and the last page of it.
struct LastList {
    std::size_t serial = 0;
    std::int64_t page = -1;
    std::string list;
};

// Whose each page was: its guide and its number there.
struct PageOwner {
    GuideSearchWords* guide = nullptr;
    std::uint32_t local = 0;
    LastList* last = nullptr;
};

// The count of pages index.js names; none when it is not this program's, or
// names more pages than the files of pages there can hold (an index.js put
// there by hand asks for no more memory than the folder's files).
std::optional<std::uint32_t> IndexedPages(std::string_view text, const std::vector<std::string>& names) {
    std::size_t at = 0;
    std::uint32_t pageCount = 0;
    if (!Expect(text, at, kByteOrderMark) || !Expect(text, at, "QuirlinSearch.index({\"pages\":") ||
        std::from_chars(text.data() + at, text.data() + text.size(), pageCount).ec != std::errc{})
        return std::nullopt;
    const std::size_t pageFiles = static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.rfind("p-", 0) == 0; }));
    if (pageCount > pageFiles * kPagesPerFile)
        return std::nullopt;
    return pageCount;
}

// The pages of every guide, from the files of pages, and whose each was.
void ReadPages(const sys::FileLock& folder, std::uint32_t pageCount, std::map<std::string, GuideSearchWords>& guides,
               std::map<const GuideSearchWords*, LastList>& lasts, std::vector<PageOwner>& owners) {
    std::string text, href, title, sitePath, excerpt;
    for (std::uint32_t file = 0; file * kPagesPerFile < pageCount; ++file) {
        if (!sys::ReadFileIn(folder, ("p-" + std::to_string(file) + ".js").c_str(), text))
            continue;
        std::size_t at = 0;
        if (!Expect(text, at, kByteOrderMark) ||
            !Expect(text, at, "QuirlinSearch.pages(" + std::to_string(file) + ",["))
            continue;
        for (std::uint32_t k = 0; k < kPagesPerFile && file * kPagesPerFile + k < pageCount; ++k) {
            if (k > 0 && !Expect(text, at, ",\n"))
                break;
            if (!Expect(text, at, "[") || !ReadJsString(text, at, href, true) || !Expect(text, at, ",") ||
                !ReadJsString(text, at, title, false) || !Expect(text, at, ",") ||
                !ReadJsString(text, at, sitePath, true) || !Expect(text, at, ",") ||
                !ReadJsString(text, at, excerpt, false) || !Expect(text, at, "]"))
                break;
            GuideSearchWords& guide = guides[sitePath];
            LastList& last = lasts[&guide];
            owners[file * kPagesPerFile + k] = {&guide, static_cast<std::uint32_t>(guide.pages.size()), &last};
            guide.pages.push_back({href, title, excerpt});
        }
    }
}

// One word's list of the index made anew for each guide it names, with the
// guide's own page numbers.
void SplitWordList(const std::string& word, const std::string& postings, std::size_t serial, std::uint32_t pageCount,
                   const std::vector<PageOwner>& owners, std::vector<const PageOwner*>& touched) {
    std::size_t p = 0;
    std::int64_t page = -1;
    std::uint32_t delta = 0, countFlag = 0, first = 0;
    touched.clear();
    while (ReadSearchNumber(postings, p, delta) && ReadSearchNumber(postings, p, countFlag) &&
           ReadSearchNumber(postings, p, first)) {
        page += delta;
        if (delta == 0 || page >= pageCount)
            break;
        const PageOwner& owner = owners[static_cast<std::size_t>(page)];
        if (!owner.guide)
            continue;
        LastList& last = *owner.last;
        if (last.serial != serial) {
            last.serial = serial;
            last.page = -1;
            last.list.clear();
            touched.push_back(&owner);
        }
        AppendSearchNumber(last.list, static_cast<std::uint32_t>(owner.local - last.page));
        AppendSearchNumber(last.list, countFlag);
        AppendSearchNumber(last.list, first);
        last.page = owner.local;
    }
    // Each guide's list of the word, once it is whole.
    for (const PageOwner* owner : touched)
        owner->guide->Add(word, owner->last->list, static_cast<std::uint32_t>(owner->last->page));
}

// The words of every file of words, into the guides whose pages they name.
void ReadWords(const sys::FileLock& folder, const std::vector<std::string>& names, std::uint32_t pageCount,
               const std::vector<PageOwner>& owners) {
    std::size_t serial = 0;
    std::string text, word, postings;
    std::vector<const PageOwner*> touched;
    for (const std::string& name : names) {
        if ((name.rfind("w-", 0) != 0 && name.rfind("g-", 0) != 0) || !sys::ReadFileIn(folder, name.c_str(), text))
            continue;
        std::size_t at = 0;
        if (!Expect(text, at, kByteOrderMark) || !Expect(text, at, "QuirlinSearch.words(\"" + name + "\",{"))
            continue;
        while (at < text.size() && text[at] == '"') {
            if (!ReadJsString(text, at, word, false) || !Expect(text, at, ":") ||
                !ReadJsString(text, at, postings, true) || word.empty())
                break;
            SplitWordList(word, postings, ++serial, pageCount, owners, touched);
            if (!Expect(text, at, ",\n"))
                break;
        }
    }
}

}  // namespace

bool ReadSearchIndex(const sys::FileLock& destination, std::map<std::string, GuideSearchWords>& guides) {
    guides.clear();
    sys::LockHandle folder = sys::MakeFolderIn(destination, kSearchFolder);
    std::string text;
    if (!folder || !sys::ReadFileIn(*folder, "index.js", text))
        return false;
    const auto names = sys::PlainFilesIn(*folder);
    if (!names)
        return false;
    const std::optional<std::uint32_t> pageCount = IndexedPages(text, *names);
    if (!pageCount)
        return false;
    std::map<const GuideSearchWords*, LastList> lasts;
    std::vector<PageOwner> owners(*pageCount);
    ReadPages(*folder, *pageCount, guides, lasts, owners);
    ReadWords(*folder, *names, *pageCount, owners);
    for (auto& [path, guide] : guides)
        GroupWords(guide);
    return true;
}

SearchFileWriter::SearchFileWriter(const sys::FileLock& destination)
    : folder_(sys::MakeFolderIn(destination, kSearchFolder)) {
    // Without an index before, no file can be as it is to be: none is read.
    std::string before;
    compare_ = folder_ && sys::ReadFileIn(*folder_, "index.js", before);
}

bool SearchFileWriter::Write(const std::string& name, const std::string& bytes) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        names_.insert(name);
    }
    if (!folder_) {
        ok_ = false;
        return false;
    }
    std::string before;
    if (compare_ && sys::ReadFileIn(*folder_, name.c_str(), before) && before == bytes)
        return true;
    if (!sys::ReplaceFileIn(*folder_, name.c_str(), bytes)) {
        ok_ = false;
        return false;
    }
    ++count_;
    return true;
}

bool SearchFileWriter::Finish(std::size_t& written) {
    written = count_;
    if (!folder_)
        return false;
    // Index files of an earlier run that this one does not have.
    if (const auto names = sys::PlainFilesIn(*folder_))
        for (const std::string& name : *names) {
            const bool ours = name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0 &&
                              (name.rfind("w-", 0) == 0 || name.rfind("g-", 0) == 0 || name.rfind("p-", 0) == 0);
            if (ours && !names_.count(name))
                (void)sys::DeleteIn(folder_.get(), name.c_str());   // an old part left is never loaded
        }
    return ok_;
}

bool WriteSearchFiles(const sys::FileLock& destination, const SearchFiles& files, std::size_t& written,
                      int threads) {
    written = 0;
    SearchFileWriter writer(destination);
    std::vector<const std::pair<const std::string, std::string>*> all;
    for (const auto& file : files)
        all.push_back(&file);
    std::atomic<std::size_t> next{0};
    ForEachThread(std::max(1, threads), [&](int) {
        for (std::size_t k; (k = next.fetch_add(1)) < all.size();)
            (void)writer.Write(all[k]->first, all[k]->second);   // Finish tells of any that failed
    });
    return writer.Finish(written);
}

}  // namespace quirlin::site
