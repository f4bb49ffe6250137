#include "site/search_index.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <thread>
#include <unordered_map>

#include "site/link_resolution.h"
#include "site/search_page.h"
#include "system/drawer_files.h"

namespace quirlin::site {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";

// A number as the search script reads it: five bits to a character, the
// highest first; every character but the last has 32 added.
void AppendNumber(std::string& out, std::uint32_t value) {
    char groups[8];
    int n = 0;
    do {
        groups[n++] = static_cast<char>(value & 31);
        value >>= 5;
    } while (value);
    while (n-- > 0)
        out += kDigits[groups[n] + (n > 0 ? 32 : 0)];
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 36;
    return c == '-' ? 62 : c == '_' ? 63 : -1;
}

// The number at `at` of a list of numbers; false at its end or at a character
// that is none of ours.
bool ReadNumber(std::string_view list, std::size_t& at, std::uint32_t& value) {
    value = 0;
    for (int digits = 0; at < list.size() && digits < 7; ++digits) {
        const int d = DigitValue(list[at++]);
        if (d < 0)
            return false;
        value = value * 32 + static_cast<std::uint32_t>(d & 31);
        if (d < 32)
            return true;
    }
    return false;
}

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
    for (unsigned char c : text)
        AppendJsChar(out, c);
    out += '"';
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
        if (at + 6 > text.size() || text[at + 1] != 'u')
            return false;
        unsigned unit = 0;
        if (std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16).ptr != text.data() + at + 6)
            return false;
        at += 6;
        char32_t code = unit;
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

// The first `letters` characters of a UTF-8 word (all of it when shorter).
std::string_view Start(std::string_view word, std::size_t letters) {
    std::size_t k = 0;
    for (std::size_t seen = 0; k < word.size(); ++k) {
        if ((static_cast<unsigned char>(word[k]) & 0xC0) != 0x80 && seen++ == letters)
            break;
    }
    return word.substr(0, k);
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

void ForEachThread(int threads, const std::function<void(int)>& work) {
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& thread : pool)
        thread.join();
}

struct WordPostings {
    std::string encoded;
    std::int64_t lastPage = -1;
};

// The words of one start of two letters, sorted.
using StartWords = std::map<std::string, WordPostings>;

std::string WordFile(std::string_view start, const StartWords& words, bool thirdLetter) {
    std::string out(kByteOrderMark);
    out += "QuirlinSearch.words(\"" + Hex(start) + "\",{";
    bool first = true;
    for (const auto& [word, postings] : words) {
        if (thirdLetter && Start(word, 3) != start)
            continue;
        if (!first)
            out += ",\n";
        first = false;
        AppendJsUtf8(out, word);
        out += ":\"";
        out += postings.encoded;
        out += '"';
    }
    out += "});\n";
    return out;
}

}  // namespace

std::string SearchHref(const std::string& sitePath, std::string_view pageName, bool singleFile) {
    if (singleFile)
        return RelativeHref("", sitePath + "/main.html") + "#" + FragmentOf(pageName);
    return RelativeHref("", sitePath + "/" + std::string(pageName));
}

SearchFiles BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads) {
    SearchFiles files;
    // The pages, numbered in the guides' order.
    std::vector<std::uint32_t> firstPage(guides.size() + 1, 0);
    for (std::size_t g = 0; g < guides.size(); ++g)
        firstPage[g + 1] = firstPage[g] + (guides[g].words ? static_cast<std::uint32_t>(guides[g].words->pages.size()) : 0);
    const std::uint32_t pageCount = firstPage.back();
    std::string pageFile;
    std::size_t fileNumber = 0, inFile = 0;
    auto closePageFile = [&] {
        pageFile += "]);\n";
        files["p-" + std::to_string(fileNumber) + ".js"] = std::move(pageFile);
        pageFile.clear();
        ++fileNumber;
        inFile = 0;
    };
    for (std::size_t g = 0; g < guides.size(); ++g) {
        if (!guides[g].words)
            continue;
        for (const SearchPage& page : guides[g].words->pages) {
            if (pageFile.empty())
                pageFile = std::string(kByteOrderMark) + "QuirlinSearch.pages(" + std::to_string(fileNumber) + ",[";
            else
                pageFile += ",\n";
            pageFile += '[';
            AppendJsLatin1(pageFile, page.name);
            pageFile += ',';
            AppendJsUtf8(pageFile, page.title);
            pageFile += ',';
            AppendJsLatin1(pageFile, guides[g].sitePath);
            pageFile += ',';
            AppendJsUtf8(pageFile, page.excerpt);
            pageFile += ']';
            if (++inFile == kPagesPerFile)
                closePageFile();
        }
    }
    if (!pageFile.empty())
        closePageFile();

    // The words, each thread taking the starts of two letters that hash to it.
    threads = std::max(1, threads);
    std::vector<SearchFiles> made(static_cast<std::size_t>(threads));
    std::vector<std::vector<std::string>> splits(static_cast<std::size_t>(threads));
    ForEachThread(threads, [&](int t) {
        std::unordered_map<std::string, StartWords> starts;
        const std::hash<std::string_view> hasher;
        for (std::size_t g = 0; g < guides.size(); ++g) {
            if (!guides[g].words)
                continue;
            const std::string_view text = guides[g].words->words;
            const std::uint32_t pages = firstPage[g + 1] - firstPage[g];
            for (std::size_t at = 0; at < text.size();) {
                std::size_t end = text.find('\n', at);
                if (end == std::string_view::npos)
                    end = text.size();
                const std::string_view line = text.substr(at, end - at);
                at = end + 1;
                const std::size_t tab = line.find('\t');
                if (tab == std::string_view::npos || tab == 0)
                    continue;
                const std::string_view word = line.substr(0, tab);
                const std::string_view start = Start(word, 2);
                if (threads > 1 && static_cast<int>(hasher(start) % static_cast<std::size_t>(threads)) != t)
                    continue;
                WordPostings& postings = starts[std::string(start)][std::string(word)];
                // "page count flag first;" for each page.
                const char* p = line.data() + tab + 1;
                const char* const stop = line.data() + line.size();
                while (p < stop) {
                    std::uint32_t values[4] = {};
                    bool read = true;
                    for (std::uint32_t& value : values) {
                        const auto [next, error] = std::from_chars(p, stop, value);
                        if (error != std::errc{}) {
                            read = false;
                            break;
                        }
                        p = next < stop ? next + 1 : next;
                    }
                    if (!read || values[0] >= pages || values[1] == 0 || values[1] > 0x7FFFFFFF)
                        break;
                    const std::uint32_t page = firstPage[g] + values[0];
                    if (static_cast<std::int64_t>(page) <= postings.lastPage)
                        break;
                    AppendNumber(postings.encoded, static_cast<std::uint32_t>(page - postings.lastPage));
                    AppendNumber(postings.encoded, values[1] * 2 + (values[2] ? 1 : 0));
                    AppendNumber(postings.encoded, values[3]);
                    postings.lastPage = page;
                }
            }
        }
        for (const auto& [start, words] : starts) {
            std::size_t size = 0;
            for (const auto& [word, postings] : words)
                size += word.size() + postings.encoded.size() + 4;
            if (size <= kSplitBytes) {
                made[t]["w-" + Hex(start) + ".js"] = WordFile(start, words, false);
                continue;
            }
            // Too big: one file for each start of three letters (the word of
            // the two letters alone in a file of its own).
            splits[t].push_back(Hex(start));
            std::string_view third;
            for (const auto& [word, postings] : words)
                if (Start(word, 3) != third) {
                    third = Start(word, 3);
                    made[t]["w-" + Hex(third) + ".js"] = WordFile(third, words, true);
                }
        }
    });
    std::vector<std::string> split;
    for (int t = 0; t < threads; ++t) {
        files.merge(made[t]);
        split.insert(split.end(), splits[t].begin(), splits[t].end());
    }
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

bool ReadSearchIndex(const sys::FileLock& destination, std::map<std::string, GuideSearchWords>& guides) {
    guides.clear();
    sys::LockHandle folder = sys::MakeFolderIn(destination, kSearchFolder);
    std::string text;
    if (!folder || !sys::ReadFileIn(*folder, "index.js", text))
        return false;
    std::size_t at = 0;
    std::uint32_t pageCount = 0;
    if (!Expect(text, at, kByteOrderMark) || !Expect(text, at, "QuirlinSearch.index({\"pages\":") ||
        std::from_chars(text.data() + at, text.data() + text.size(), pageCount).ec != std::errc{} ||
        pageCount > 100000000)
        return false;
    // Whose each page was: its guide and its number there.
    struct Owner {
        GuideSearchWords* guide = nullptr;
        std::uint32_t local = 0;
    };
    std::vector<Owner> owners(pageCount);
    std::string href, title, sitePath, excerpt;
    for (std::uint32_t file = 0; file * kPagesPerFile < pageCount; ++file) {
        if (!sys::ReadFileIn(*folder, ("p-" + std::to_string(file) + ".js").c_str(), text))
            continue;
        at = 0;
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
            owners[file * kPagesPerFile + k] = {&guide, static_cast<std::uint32_t>(guide.pages.size())};
            guide.pages.push_back({href, title, excerpt});
        }
    }
    // The words, each guide's line of a word begun at its first page.
    std::unordered_map<const GuideSearchWords*, std::size_t> lastWord;
    std::size_t serial = 0;
    std::string word, postings;
    if (const auto names = sys::PlainFilesIn(*folder))
        for (const std::string& name : *names) {
            if (name.rfind("w-", 0) != 0 || !sys::ReadFileIn(*folder, name.c_str(), text))
                continue;
            at = 0;
            if (!Expect(text, at, kByteOrderMark) || !Expect(text, at, "QuirlinSearch.words(\""))
                continue;
            at = text.find('{', at);
            if (at == std::string::npos)
                continue;
            ++at;
            while (at < text.size() && text[at] == '"') {
                if (!ReadJsString(text, at, word, false) || !Expect(text, at, ":") ||
                    !ReadJsString(text, at, postings, true))
                    break;
                ++serial;
                std::size_t p = 0;
                std::int64_t page = -1;
                std::uint32_t delta = 0, countFlag = 0, first = 0;
                while (ReadNumber(postings, p, delta) && ReadNumber(postings, p, countFlag) &&
                       ReadNumber(postings, p, first)) {
                    page += delta;
                    if (delta == 0 || page >= pageCount)
                        break;
                    const Owner& owner = owners[static_cast<std::size_t>(page)];
                    if (!owner.guide)
                        continue;
                    std::string& line = owner.guide->words;
                    std::size_t& last = lastWord[owner.guide];
                    if (last != serial) {
                        if (last != 0)
                            line += '\n';
                        line += word;
                        line += '\t';
                        last = serial;
                    }
                    line += std::to_string(owner.local) + ' ' + std::to_string(countFlag / 2) +
                            ((countFlag & 1) ? " 1 " : " 0 ") + std::to_string(first) + ';';
                }
                if (!Expect(text, at, ",\n"))
                    break;
            }
        }
    for (auto& [path, guide] : guides)
        if (!guide.words.empty())
            guide.words += '\n';
    return true;
}

bool WriteSearchFiles(const sys::FileLock& destination, const SearchFiles& files, std::size_t& written) {
    written = 0;
    sys::LockHandle folder = sys::MakeFolderIn(destination, kSearchFolder);
    if (!folder)
        return false;
    bool ok = true;
    std::string before;
    for (const auto& [name, bytes] : files) {
        if (sys::ReadFileIn(*folder, name.c_str(), before) && before == bytes)
            continue;
        if (sys::ReplaceFileIn(*folder, name.c_str(), bytes))
            ++written;
        else
            ok = false;
    }
    // Index files of an earlier run that this one does not have.
    if (const auto names = sys::PlainFilesIn(*folder))
        for (const std::string& name : *names) {
            const bool ours = name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0 &&
                              (name.rfind("w-", 0) == 0 || name.rfind("p-", 0) == 0);
            if (ours && !files.count(name))
                sys::DeleteIn(folder.get(), name.c_str());
        }
    return ok;
}

}  // namespace quirlin::site
