/*
 * Builds the site's search index as JavaScript files held in memory, reads such files back into
 * word lists for each guide, and writes them to the search folder. Building numbers the pages of
 * the guides in one row, then shifts each guide's word lists to those numbers and joins them, with
 * the work shared among threads that own separate results. Reading goes the other way: a site page
 * number is turned back into a guide and a number within it. The reader expects the builder's text
 * byte for byte, so a change to a prefix, a separator or the order of fields has to be made on
 * both sides.
 */
#include "site/search_index.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "site/link_resolution.h"
#include "site/search_page.h"
#include "site/site_threads.h"
#include "system/drawer_files.h"

namespace quirlin::site {
namespace {

// The index, page and word files begin with these three bytes, and ReadSearchIndex passes over a
// file of pages or words that lacks them.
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
    // The caller makes sure that `p` is before `end`. One byte at least is used up here, so a loop
    // over broken text still comes to its end.
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    // The number of bytes that follow the lead; -1 is a continuation byte (0x80 to 0xBF) standing
    // where a character should begin.
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0)
        return 0xFFFD;
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or three more
    // bytes. For C3 B3 that is 3, then (3 << 6) | 0x33 = 0xF3, "ó".
    char32_t c = lead & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        // The byte that does not fit is left unread, so the next call begins with it and a good
        // character after a broken one is not lost.
        if (p == end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

void AppendJsUtf8(std::string& out, std::string_view text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
        AppendJsChar(out, NextUtf8(p, end));
    out += '"';
}

// File names and page names are bytes; the pages show them as ISO-8859-1.
void AppendJsLatin1(std::string& out, std::string_view text) {
    out += '"';
    // The byte must be taken as unsigned: 0xE9 is then U+00E9, where a negative char would turn
    // into a huge character number.
    for (unsigned char c : text)
        AppendJsChar(out, c);
    out += '"';
}

// A string as AppendJsUtf8 or AppendJsLatin1 wrote it, from its opening quote
// at `at`, as UTF-8 or, `latin1`, as the bytes of its characters.
bool ReadJsString(std::string_view text, std::size_t& at, std::string& value, bool latin1) {
    // On success `at` stands behind the closing quote. On failure `at` and `value` may be left
    // halfway, so callers give up the rest of the file.
    value.clear();
    if (at >= text.size() || text[at] != '"')
        return false;
    ++at;
    // With `latin1` a character from U+0100 up has no byte of its own, and the whole string is
    // refused rather than changed.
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
            // For `latin1` the UTF-8 sequence is decoded back to one byte, C3 B3 to F3. Otherwise
            // the bytes are copied one at a time, as the value is UTF-8 like the file.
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
        // The bound covers the whole escape, backslash, "u" and four digits, before any of it is
        // looked at.
        if (at + 6 > text.size() || text[at + 1] != 'u')
            return false;
        unsigned unit = 0;
        // from_chars stops at the first character that is no hex digit, so comparing the end
        // pointer demands all four digits.
        if (std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16).ptr != text.data() + at + 6)
            return false;
        at += 6;
        char32_t code = unit;
        // A high surrogate is joined with a low one right behind it: D83D and DE00 give 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. Without a fitting partner `at` stays before the next
        // escape, which is then read by itself.
        if (unit >= 0xD800 && unit < 0xDC00 && at + 6 <= text.size() && text[at] == '\\' && text[at + 1] == 'u') {
            unsigned low = 0;
            if (std::from_chars(text.data() + at + 2, text.data() + at + 6, low, 16).ptr == text.data() + at + 6 &&
                low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                at += 6;
            }
        }
        if (!put(code))
            return false;
    }
    // The text ended before a closing quote, as in a file cut short.
    return false;
}

// Moves `at` past `what` only on a match. `at` may equal the size of the text but not exceed it,
// since substr throws beyond the end.
bool Expect(std::string_view text, std::size_t& at, std::string_view what) {
    if (text.substr(at, what.size()) != what)
        return false;
    at += what.size();
    return true;
}

// Makes file names from the starts of words: "kr" becomes "6b72", so letters of any script give
// plain ASCII names, with two digits a byte.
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
        // A byte from 0x80 up takes two bytes in UTF-8, each escaped: 0xF3 gives 0xC0 | 3 and 0x80
        // | 0x33, written "%C3%B3".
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
    // A count of zero or less still means one thread, so the work is not dropped.
    const std::size_t count = threads > 1 ? static_cast<std::size_t>(threads) : 1;
    OnThreads(count, count, [&](std::size_t t) { work(static_cast<int>(t)); });
}

// The list of one word over the whole site while it is built: for each page the distance from the
// page before, then the count with its flag, then the first position.
struct WordPostings {
    std::string encoded;
    // The last site page in `encoded`, counted from 0. Starting at -1 makes the first distance at
    // least 1, which leaves 0 free to mean a broken list.
    std::int64_t lastPage = -1;
};

// A word and its list, sorted by the words.
using SortedWord = std::pair<std::string_view, const WordPostings*>;

// A word file: its name, then its words and their lists.
std::string WordFileStart(const std::string& name) {
    // The name inside the file repeats the file's own name; ReadSearchIndex skips a file where the
    // two differ.
    return std::string(kByteOrderMark) + "QuirlinSearch.words(\"" + name + "\",{";
}

void AppendWords(std::string& out, const SortedWord* from, const SortedWord* to) {
    for (const SortedWord* entry = from; entry != to; ++entry) {
        // An opening brace at the end means that no word is in yet. Words end in a quote, so the
        // test also holds when a later call adds another start to the same file.
        if (out.back() != '{')
            out += ",\n";
        AppendJsUtf8(out, entry->first);
        out += ":\"";
        // The list goes in unescaped, so the characters that AppendSearchNumber makes must be ones
        // a JavaScript string can hold as they stand.
        out += entry->second->encoded;
        out += '"';
    }
}

constexpr std::string_view kWordFileEnd = "});\n";

}  // namespace

std::string SearchHref(const std::string& sitePath, std::string_view pageName, bool singleFile) {
    // The fragment is added behind the finished href, so the escapes FragmentOf made are not
    // touched again.
    if (singleFile)
        return RelativeHref("", sitePath + "/main.html") + "#" + FragmentOf(pageName);
    return RelativeHref("", sitePath + "/" + std::string(pageName));
}

// Gives the files by name without touching the disk. A guide with null `words` adds no pages or
// words. The result does not depend on the number of threads, which lets WriteSearchFiles
// recognise unchanged files.
SearchFiles BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads) {
    SearchFiles files;
    // The pages, numbered in the guides' order.
    std::vector<std::uint32_t> firstPage(guides.size() + 1, 0);
    // Running sums: guides with 3, no and 2 pages give 0, 3, 3, 5. The last entry is the number of
    // all pages.
    for (std::size_t g = 0; g < guides.size(); ++g)
        firstPage[g + 1] = firstPage[g] + (guides[g].words ? static_cast<std::uint32_t>(guides[g].words->pages.size()) : 0);
    const std::uint32_t pageCount = firstPage.back();
    // Every page by its number, then the files of pages on the threads.
    std::vector<std::pair<const SearchPage*, const std::string*>> pages;
    pages.reserve(pageCount);
    // This must visit the pages in the same order as the sums above, or the words would point to
    // the wrong pages. The pointers lead into `guides`, which has to stay unchanged during the
    // build.
    for (const SearchGuide& guide : guides)
        if (guide.words)
            for (const SearchPage& page : guide.words->pages)
                pages.emplace_back(&page, &guide.sitePath);
    // Rounded up, so a last file that is only partly full counts: at 200 pages a file, 401 pages
    // would need 3 files.
    const std::size_t pageFiles = (pages.size() + kPagesPerFile - 1) / kPagesPerFile;
    std::vector<std::string> pageFileText(pageFiles);
    {
        std::atomic<std::size_t> next{0};
        ForEachThread(std::max(1, threads), [&](int) {
            // The counter hands each file number to one thread, and that thread writes only its
            // own string, so the texts need no lock.
            for (std::size_t file; (file = next.fetch_add(1)) < pageFiles;) {
                std::string& out = pageFileText[file];
                out = std::string(kByteOrderMark) + "QuirlinSearch.pages(" + std::to_string(file) + ",[";
                const std::size_t last = std::min(pages.size(), (file + 1) * kPagesPerFile);
                for (std::size_t k = file * kPagesPerFile; k < last; ++k) {
                    const SearchPage& page = *pages[k].first;
                    if (k > file * kPagesPerFile)
                        out += ",\n";
                    // A row is name, title, place of the guide, excerpt. ReadSearchIndex reads the
                    // four in this order, with the same choice of Latin-1 or UTF-8 for each.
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
            }
        });
    }
    for (std::size_t file = 0; file < pageFiles; ++file)
        files["p-" + std::to_string(file) + ".js"] = std::move(pageFileText[file]);

    // The words, each thread taking the starts of two letters that hash to it.
    threads = std::clamp(threads, 1, static_cast<int>(kWordGroups));
    std::size_t wordCount = 0;
    for (const SearchGuide& guide : guides)
        wordCount += guide.words ? guide.words->words.size() : 0;
    std::vector<SearchFiles> made(static_cast<std::size_t>(threads));
    std::vector<std::vector<std::string>> splits(static_cast<std::size_t>(threads));
    ForEachThread(threads, [&](int t) {
        // Keyed by the guides' own words, which outlive the build.
        std::unordered_map<std::string_view, WordPostings> lists;
        lists.reserve(wordCount / static_cast<std::size_t>(threads) / 2 + 16);
        for (std::size_t g = 0; g < guides.size(); ++g) {
            const GuideSearchWords* words = guides[g].words;
            // The last group boundary must equal the number of words. A guide whose words were
            // changed without GroupWords afterwards is left out here, though its pages keep their
            // numbers.
            if (!words || words->groupStart[kWordGroups] != words->words.size())
                continue;
            // With 4 threads, thread 1 takes groups 1, 5, 9 and so on. All lists of a word fall to
            // one thread, so they can be joined without locks.
            for (std::size_t group = static_cast<std::size_t>(t); group < kWordGroups;
                 group += static_cast<std::size_t>(threads)) {
                for (std::uint32_t k = words->groupStart[group]; k < words->groupStart[group + 1]; ++k) {
                    const GuideWord& entry = words->words[k];
                    const std::string_view word = words->WordOf(entry), list = words->PostingsOf(entry);
                    if (word.empty())
                        continue;
                    // The guide's list follows the pages before it: only its first
                    // number, which counts from the guide's first page, changes.
                    std::size_t at = 0;
                    std::uint32_t delta = 0;
                    if (!ReadSearchNumber(list, at, delta) || delta == 0)
                        continue;
                    WordPostings& postings = lists[word];
                    // Distances start at 1: in a guide whose first page is 3, a first distance of
                    // 2 is site page 4. If the word was last on page 1, the number written is 3.
                    const std::int64_t page = firstPage[g] + static_cast<std::int64_t>(delta) - 1;
                    // Pages in a list must rise, so a list that does not go beyond the last page
                    // is dropped. A list made just now passes, as its last page is -1.
                    if (page <= postings.lastPage)
                        continue;
                    AppendSearchNumber(postings.encoded, static_cast<std::uint32_t>(page - postings.lastPage));
                    // The later distances run between pages of the same guide, so they stay right
                    // after the shift and are copied without decoding.
                    postings.encoded.append(list.substr(at));
                    // The next guide's distance is counted from here, so the entry's own last page
                    // has to agree with its list.
                    postings.lastPage = firstPage[g] + entry.lastPage;
                }
            }
        }
        std::vector<SortedWord> sorted;
        sorted.reserve(lists.size());
        // The entries point into `lists`, which must not change until the files are made.
        for (const auto& [word, postings] : lists)
            sorted.emplace_back(word, &postings);
        // Sorting brings words with the same start together, which the loops below depend on, and
        // frees the output from the order of the hash table.
        std::sort(sorted.begin(), sorted.end(),
                  [](const SortedWord& a, const SortedWord& b) { return a.first < b.first; });
        // The starts of two letters of a group share its file; a start too
        // big for that has a file for each start of three letters (the word of
        // the two letters alone in a file of its own).
        std::map<std::size_t, std::string> groupFiles;
        const SortedWord* const end = sorted.data() + sorted.size();
        for (const SortedWord* from = sorted.data(); from != end;) {
            const std::string_view start = WordStart(from->first, 2);
            const SortedWord* to = from;
            std::size_t size = 0;
            // An estimate: the growth from escapes is not counted. The limit is for one start, so
            // a group file with several starts may be larger.
            for (; to != end && WordStart(to->first, 2) == start; ++to)
                size += to->first.size() + to->second->encoded.size() + 4;
            if (size <= kSplitBytes) {
                // Other starts of this group are met by the same thread, so no second thread makes
                // a file of this name.
                const std::size_t group = WordGroup(start);
                std::string& file = groupFiles[group];
                if (file.empty())
                    file = WordFileStart("g-" + std::to_string(group) + ".js");
                AppendWords(file, from, to);
            } else {
                // The start goes into the "split" list of index.js, which tells which starts have
                // files of three letters.
                splits[t].push_back(Hex(start));
                while (from != to) {
                    // For a split "kr", the word "kr" itself goes to w-6b72.js and "kra" and
                    // "krak" go to w-6b7261.js.
                    const std::string_view third = WordStart(from->first, 3);
                    const SortedWord* next = from;
                    while (next != to && WordStart(next->first, 3) == third)
                        ++next;
                    const std::string name = "w-" + Hex(third) + ".js";
                    std::string file = WordFileStart(name);
                    AppendWords(file, from, next);
                    made[t][name] = file.append(kWordFileEnd);
                    from = next;
                }
            }
            from = to;
        }
        // The end is added only now, because any later start could still have put words into a
        // group's file.
        for (auto& [group, file] : groupFiles)
            made[t]["g-" + std::to_string(group) + ".js"] = file.append(kWordFileEnd);
    });
    std::vector<std::string> split;
    for (int t = 0; t < threads; ++t) {
        // merge moves the entries without copying their texts. It would leave behind a name
        // already present, but the threads make different names.
        files.merge(made[t]);
        split.insert(split.end(), splits[t].begin(), splits[t].end());
    }
    // The starts come in an order that depends on the number of threads; sorted, they give the
    // same index.js each time.
    std::sort(split.begin(), split.end());
    std::string index = std::string(kByteOrderMark) + "QuirlinSearch.index({\"pages\":" + std::to_string(pageCount) +
                        ",\"perFile\":" + std::to_string(kPagesPerFile) + ",\"split\":[";
    for (std::size_t k = 0; k < split.size(); ++k)
        index += (k ? ",\"" : "\"") + split[k] + "\"";
    index += "]});\n";
    files["index.js"] = std::move(index);
    files["search.js"] = SearchScript();
    return files;
}

// Rebuilds the guides, keyed by their place in the site, from the files of an earlier run. False
// means the folder, its listing or the head of index.js could not be used, and `guides` is then
// empty. Broken files of pages or words do not fail the read: what can be read of them is kept, so
// true does not promise a complete index.
bool ReadSearchIndex(const sys::FileLock& destination, std::map<std::string, GuideSearchWords>& guides) {
    guides.clear();
    sys::LockHandle folder = sys::MakeFolderIn(destination, kSearchFolder);
    std::string text;
    if (!folder || !sys::ReadFileIn(*folder, "index.js", text))
        return false;
    std::size_t at = 0;
    std::uint32_t pageCount = 0;
    // Only the head up to the number of pages is checked; the rest of index.js is not needed here.
    if (!Expect(text, at, kByteOrderMark) || !Expect(text, at, "QuirlinSearch.index({\"pages\":") ||
        std::from_chars(text.data() + at, text.data() + text.size(), pageCount).ec != std::errc{})
        return false;
    // No more pages than the files of pages there can hold: an index.js put
    // there by hand asks for no more memory than the folder's files.
    const auto names = sys::PlainFilesIn(*folder);
    if (!names)
        return false;
    const std::size_t pageFiles = static_cast<std::size_t>(
        std::count_if(names->begin(), names->end(), [](const std::string& name) { return name.rfind("p-", 0) == 0; }));
    // This must come before `owners` is sized by the number from the file.
    if (pageCount > pageFiles * kPagesPerFile)
        return false;
    // Whose each page was: its guide and its number there.
    struct Owner {
        // Stays null for a page whose row could not be read. The pointers here lead into `guides`
        // and `lasts`, maps whose entries keep their addresses as more are added.
        GuideSearchWords* guide = nullptr;
        std::uint32_t local = 0;
        // The word whose list the guide's text ends in, and the last page of it.
        std::size_t* serial = nullptr;
        std::int64_t* lastPage = nullptr;
    };
    struct Last {
        // 0 stands for no word yet, as the words are numbered from 1.
        std::size_t serial = 0;
        std::int64_t page = -1;
    };
    std::map<const GuideSearchWords*, Last> lasts;
    std::vector<Owner> owners(pageCount);
    std::string href, title, sitePath, excerpt;
    for (std::uint32_t file = 0; file * kPagesPerFile < pageCount; ++file) {
        // The pages of a missing file keep their numbers, so those of later files still find the
        // right owner.
        if (!sys::ReadFileIn(*folder, ("p-" + std::to_string(file) + ".js").c_str(), text))
            continue;
        at = 0;
        if (!Expect(text, at, kByteOrderMark) ||
            !Expect(text, at, "QuirlinSearch.pages(" + std::to_string(file) + ",["))
            continue;
        for (std::uint32_t k = 0; k < kPagesPerFile && file * kPagesPerFile + k < pageCount; ++k) {
            // The rows before a broken one are kept; those behind it are lost, as there is no
            // telling where the next begins.
            if (k > 0 && !Expect(text, at, ",\n"))
                break;
            if (!Expect(text, at, "[") || !ReadJsString(text, at, href, true) || !Expect(text, at, ",") ||
                !ReadJsString(text, at, title, false) || !Expect(text, at, ",") ||
                !ReadJsString(text, at, sitePath, true) || !Expect(text, at, ",") ||
                !ReadJsString(text, at, excerpt, false) || !Expect(text, at, "]"))
                break;
            GuideSearchWords& guide = guides[sitePath];
            Last& last = lasts[&guide];
            // The number within the guide is the count of its pages so far, so the owner must be
            // set before the page is added.
            owners[file * kPagesPerFile + k] = {&guide, static_cast<std::uint32_t>(guide.pages.size()), &last.serial,
                                                &last.page};
            guide.pages.push_back({href, title, excerpt});
        }
    }
    // The words: each guide's list of a word made anew from its pages, with
    // its own numbers.
    std::size_t serial = 0;
    std::string word, postings;
    {
        for (const std::string& name : *names) {
            if ((name.rfind("w-", 0) != 0 && name.rfind("g-", 0) != 0) ||
                !sys::ReadFileIn(*folder, name.c_str(), text))
                continue;
            at = 0;
            if (!Expect(text, at, kByteOrderMark) || !Expect(text, at, "QuirlinSearch.words(\"" + name + "\",{"))
                continue;
            while (at < text.size() && text[at] == '"') {
                if (!ReadJsString(text, at, word, false) || !Expect(text, at, ":") ||
                    !ReadJsString(text, at, postings, true) || word.empty())
                    break;
                // A new number for each word makes the guides' marks out of date at once, without
                // a pass over all guides to reset them.
                ++serial;
                std::size_t p = 0;
                std::int64_t page = -1;
                std::uint32_t delta = 0, countFlag = 0, first = 0;
                while (ReadSearchNumber(postings, p, delta) && ReadSearchNumber(postings, p, countFlag) &&
                       ReadSearchNumber(postings, p, first)) {
                    // Distances add up from -1, so 1 and then 2 mean pages 0 and 2. The sum is
                    // kept before any skipping, as the next distance counts from this page even if
                    // it has no owner.
                    page += delta;
                    // Ends a list that repeats a page or leaves the range, before the number is
                    // used as an index. The pages taken so far remain.
                    if (delta == 0 || page >= pageCount)
                        break;
                    const Owner& owner = owners[static_cast<std::size_t>(page)];
                    if (!owner.guide)
                        continue;
                    // The guide's list of this word grows at the end of its text
                    // until the word is done.
                    GuideSearchWords& guide = *owner.guide;
                    // The first page of this guide for this word opens an empty entry. Later pages
                    // of the same guide add to it.
                    if (*owner.serial != serial) {
                        guide.Add(word, {}, 0);
                        *owner.serial = serial;
                        *owner.lastPage = -1;
                    }
                    GuideWord& entry = guide.words.back();
                    const std::size_t before = guide.text.size();
                    // Undoes the shift of BuildSearchIndex: site page 4 in a guide that starts at
                    // 3 is local page 1, and 1 - (-1) writes 2 as its first distance.
                    AppendSearchNumber(guide.text, static_cast<std::uint32_t>(owner.local - *owner.lastPage));
                    AppendSearchNumber(guide.text, countFlag);
                    AppendSearchNumber(guide.text, first);
                    // The length grows by the bytes just added. It describes the list only while
                    // nothing else is put at the end of this guide's text.
                    entry.postingsLength += static_cast<std::uint32_t>(guide.text.size() - before);
                    entry.lastPage = owner.local;
                    *owner.lastPage = owner.local;
                }
                // After the last word the closing brace stands here, which ends the file's loop in
                // the normal case too.
                if (!Expect(text, at, ",\n"))
                    break;
            }
        }
    }
    // The words were added in the order of the files; BuildSearchIndex takes only guides whose
    // groups have been set.
    for (auto& [path, guide] : guides)
        GroupWords(guide);
    return true;
}

// Brings the folder in line with `files`. `written` counts the files really replaced, not those
// found unchanged. One failed write makes the result false, but the other files are still written.
bool WriteSearchFiles(const sys::FileLock& destination, const SearchFiles& files, std::size_t& written,
                      int threads) {
    written = 0;
    sys::LockHandle folder = sys::MakeFolderIn(destination, kSearchFolder);
    if (!folder)
        return false;
    std::vector<const std::pair<const std::string, std::string>*> all;
    // The map cannot be reached by number, so pointers to its entries let the threads share them
    // out by a counter.
    for (const auto& file : files)
        all.push_back(&file);
    std::atomic<std::size_t> next{0}, count{0};
    std::atomic<bool> ok{true};
    // Without an index before, no file can be as it is to be: none is read.
    std::string before;
    const bool compare = sys::ReadFileIn(*folder, "index.js", before);
    ForEachThread(std::max(1, threads), [&](int) {
        // A buffer for each thread; it hides the outer one, which the threads would otherwise
        // overwrite for one another.
        std::string before;
        for (std::size_t k; (k = next.fetch_add(1)) < all.size();) {
            const auto& [name, bytes] = *all[k];
            if (compare && sys::ReadFileIn(*folder, name.c_str(), before) && before == bytes)
                continue;
            if (sys::ReplaceFileIn(*folder, name.c_str(), bytes))
                ++count;
            else
                ok = false;
        }
    });
    written = count;
    // Index files of an earlier run that this one does not have.
    if (const auto names = sys::PlainFilesIn(*folder))
        for (const std::string& name : *names) {
            // Only the numbered and lettered parts are candidates, so index.js, search.js and
            // foreign files in the folder stay.
            const bool ours = name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0 &&
                              (name.rfind("w-", 0) == 0 || name.rfind("g-", 0) == 0 || name.rfind("p-", 0) == 0);
            // A part that cannot be deleted does not change the result.
            if (ours && !files.count(name))
                (void)sys::DeleteIn(folder.get(), name.c_str());   // an old part left is never loaded
        }
    return ok;
}

}  // namespace quirlin::site
