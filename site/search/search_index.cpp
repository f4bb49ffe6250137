#include "site/search_index.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "site/link_resolution.h"
#include "site/search_page.h"
#include "site/search_runs.h"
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

// What the ranking needs of the pages: where each guide's begin (and the
// count of all pages at the end), the words of each page's text and their mean.
struct PageNumbers {
    std::vector<std::uint32_t> firstPage{0};
    std::vector<std::uint32_t> words;
    double meanWords = 1;

    void Add(std::uint32_t pages) { firstPage.push_back(firstPage.back() + pages); }
    void EndPages() {
        double all = 0;
        for (std::uint32_t w : words)
            all += w;
        meanWords = words.empty() || all == 0 ? 1 : all / static_cast<double>(words.size());
    }
};

// A page's weight for a word that its text holds `count` times, by BM25's
// saturation of the count and its normalisation of the page's length.
std::uint32_t Weight(std::uint32_t count, std::uint32_t words, double meanWords) {
    const double tf = count;
    const double norm = kRankK1 * (1 - kRankB + kRankB * words / meanWords);
    const long weight = std::lround(kWeightScale * tf * (kRankK1 + 1) / (tf + norm));
    return static_cast<std::uint32_t>(std::max(1L, weight));
}

struct Hit {
    std::uint32_t page, weight, title, first;
};

// The pages of the guides' lists of a word as one list, in the pages'
// numbers: each guide's list counts from its own first page. A list whose
// numbers are none, or lead past its guide's pages, is taken as far as it goes.
void GatherHits(const GuideList* from, const GuideList* to, const PageNumbers& numbers, std::vector<Hit>& hits) {
    hits.clear();
    std::int64_t lastPage = -1;
    for (const GuideList* entry = from; entry != to; ++entry) {
        std::size_t at = 0;
        std::uint32_t delta = 0, countFlag = 0, first = 0;
        std::int64_t page = static_cast<std::int64_t>(numbers.firstPage[entry->guide]) - 1;
        const std::int64_t end = numbers.firstPage[entry->guide + 1];
        while (ReadSearchNumber(entry->list, at, delta) && ReadSearchNumber(entry->list, at, countFlag) &&
               ReadSearchNumber(entry->list, at, first) && delta > 0 && (page += delta) < end) {
            if (page <= lastPage)
                continue;
            const auto number = static_cast<std::uint32_t>(page);
            hits.push_back({number, Weight(countFlag >> 1, numbers.words[number], numbers.meanWords), countFlag & 1, first});
            lastPage = page;
        }
    }
}

// A word's list: the count of pages that hold it, then the best kMostPostings
// of them (a title first, then by weight) in the order of their numbers: for
// each, its number less the one before (the first: its number plus one), its
// weight times two plus one when the title holds it, and the number of the
// word of its text where it first stands. False when no page holds it.
bool MergeLists(const GuideList* from, const GuideList* to, const PageNumbers& numbers, std::string& out,
                std::uint32_t& pages, std::vector<Hit>& hits) {
    GatherHits(from, to, numbers, hits);
    pages = static_cast<std::uint32_t>(hits.size());
    if (hits.empty())
        return false;
    AppendSearchNumber(out, static_cast<std::uint32_t>(hits.size()));
    if (hits.size() > kMostPostings) {
        const auto better = [](const Hit& a, const Hit& b) {
            return a.title != b.title ? a.title > b.title : a.weight != b.weight ? a.weight > b.weight : a.page < b.page;
        };
        std::nth_element(hits.begin(), hits.begin() + kMostPostings, hits.end(), better);
        hits.resize(kMostPostings);
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.page < b.page; });
    }
    std::int64_t last = -1;
    for (const Hit& hit : hits) {
        AppendSearchNumber(out, static_cast<std::uint32_t>(hit.page - last));
        AppendSearchNumber(out, hit.weight * 2 + hit.title);
        AppendSearchNumber(out, hit.first);
        last = hit.page;
    }
    return true;
}

constexpr std::string_view kWordFileEnd = "});\n";

void AppendWord(std::string& out, std::string_view word, std::string_view list) {
    if (out.back() != '{')
        out += ",\n";
    AppendJsUtf8(out, word);
    out += ":\"";
    out += list;
    out += '"';
}

using Give = std::function<void(const std::string&, std::string&&)>;
// Words whose lists were cut to kMostPostings, with the count of their pages.
using CommonWords = std::vector<std::pair<std::uint32_t, std::string>>;

// The files of a group's words, given them one at a time in the order of
// their bytes: the starts of two letters share the group's file; a start too
// big for that, or one that would make the group's file too big, has a file
// for each start of one letter more (the word of those letters alone in a
// file of its own), split again where that is too big. No more is held than
// a start's words up to the split at each length and the files being filled.
class WordFiles {
public:
    WordFiles(std::size_t group, const Give& give, std::vector<std::string>& splits, CommonWords& common)
        : group_(group), give_(give), splits_(splits), common_(common) {}

    void Add(std::string_view word, std::string&& list, std::uint32_t pages) {
        if (pages > kMostPostings)
            common_.emplace_back(pages, std::string(word));
        AddAt(0, word, std::move(list));
    }

    void End() {
        EndFrom(0);
        if (!groupFile_.empty())
            give_("g-" + std::to_string(group_) + ".js", std::move(groupFile_.append(kWordFileEnd)));
        groupFile_.clear();
    }

private:
    // The words of a start of kFirstLetters + depth letters: held until they
    // are too many, then split by the next letter.
    struct Level {
        std::string start;
        std::vector<std::pair<std::string, std::string>> held;
        std::size_t bytes = 0;
        bool split = false;
    };
    static constexpr std::size_t kFirstLetters = 2;

    void AddAt(std::size_t depth, std::string_view word, std::string&& list) {
        for (;; ++depth) {
            const std::string_view start = WordStart(word, kFirstLetters + depth);
            if (depth < levels_.size() && levels_[depth].start != start)
                EndFrom(depth);
            if (depth == levels_.size())
                levels_.push_back(Level{std::string(start), {}, 0, false});
            if (!levels_[depth].split)
                break;
        }
        Level& level = levels_[depth];
        level.bytes += word.size() + list.size() + 4;
        level.held.emplace_back(std::string(word), std::move(list));
        if (level.bytes > kSplitBytes)
            Split(depth);
    }

    // A start split whose words no longer fit: they go by the next letter.
    // A start that is one whole word (shorter than its length) cannot be.
    bool Split(std::size_t depth) {
        Level& level = levels_[depth];
        if (std::none_of(level.held.begin(), level.held.end(),
                         [&](const auto& held) { return held.first.size() > level.start.size(); }))
            return false;
        level.split = true;
        splits_.push_back(Hex(level.start));
        std::vector<std::pair<std::string, std::string>> held = std::move(level.held);
        level.held.clear();
        level.bytes = 0;
        for (auto& [w, l] : held)
            AddAt(depth + 1, w, std::move(l));
        return true;
    }

    // The starts from `depth` on have all their words.
    void EndFrom(std::size_t depth) {
        while (levels_.size() > depth) {
            const std::size_t last = levels_.size() - 1;
            // (A word takes two bytes more in a file than it is counted for the split.)
            if (last == 0 && !levels_[0].split &&
                groupFile_.size() + levels_[0].bytes + 2 * levels_[0].held.size() + kWordFileEnd.size() > kGroupFileBytes &&
                !levels_[0].held.empty() && Split(0)) {
                continue;   // its words are a level deeper now
            }
            Level level = std::move(levels_.back());
            levels_.pop_back();
            if (level.split || level.held.empty())
                continue;
            std::string& file = last == 0 ? groupFile_ : wordFile_;
            if (last > 0)
                file = WordFileStart("w-" + Hex(level.start) + ".js");
            else if (file.empty())
                file = WordFileStart("g-" + std::to_string(group_) + ".js");
            for (const auto& [w, l] : level.held)
                AppendWord(file, w, l);
            if (last > 0)
                give_("w-" + Hex(level.start) + ".js", std::move(wordFile_.append(kWordFileEnd)));
        }
    }

    std::size_t group_;
    const Give& give_;
    std::vector<std::string>& splits_;
    CommonWords& common_;
    std::string groupFile_, wordFile_;
    std::vector<Level> levels_;
};

// The files of pages, given the pages in their order.
class PageFiles {
public:
    explicit PageFiles(const Give& give) : give_(give) {}

    void Add(const SearchPage& page, const std::string& sitePath, const std::vector<std::string>& also) {
        if (inFile_ == 0)
            out_ = std::string(kByteOrderMark) + "QuirlinSearch.pages(" + std::to_string(file_) + ",[";
        else
            out_ += ",\n";
        out_ += '[';
        AppendJsLatin1(out_, page.name);
        out_ += ',';
        AppendJsUtf8(out_, page.title);
        out_ += ',';
        AppendJsLatin1(out_, sitePath);
        out_ += ',';
        AppendJsUtf8(out_, page.excerpt);
        // The packages that hold the same guide, folded under this one.
        if (!also.empty()) {
            out_ += ",[";
            for (std::size_t k = 0; k < also.size(); ++k) {
                out_ += k ? "," : "";
                AppendJsLatin1(out_, also[k]);
            }
            out_ += ']';
        }
        out_ += ']';
        if (++inFile_ == kPagesPerFile)
            End();
    }

    void End() {
        if (inFile_ == 0)
            return;
        out_ += "]);\n";
        give_("p-" + std::to_string(file_) + ".js", std::move(out_));
        out_.clear();
        ++file_;
        inFile_ = 0;
    }

private:
    const Give& give_;
    std::string out_;
    std::size_t file_ = 0, inFile_ = 0;
};

// index.js, which names the split starts of every group, and the script.
void GiveIndex(const Give& give, std::uint32_t pageCount, const std::vector<std::vector<std::string>>& splits,
               const std::vector<CommonWords>& commons) {
    std::vector<std::string> split;
    for (const auto& some : splits)
        split.insert(split.end(), some.begin(), some.end());
    std::sort(split.begin(), split.end());
    CommonWords common;
    for (const auto& some : commons)
        common.insert(common.end(), some.begin(), some.end());
    std::sort(common.begin(), common.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    common.resize(std::min(common.size(), kCommonWordsShown));
    std::string index = std::string(kByteOrderMark) + "QuirlinSearch.index({\"pages\":" + std::to_string(pageCount) +
                        ",\"perFile\":" + std::to_string(kPagesPerFile) + ",\"split\":[";
    for (std::size_t k = 0; k < split.size(); ++k)
        index += (k ? ",\"" : "\"") + split[k] + "\"";
    // The commonest words first: a query of several looks up the rarest.
    index += "],\"common\":[";
    for (std::size_t k = 0; k < common.size(); ++k) {
        index += k ? "," : "";
        AppendJsUtf8(index, common[k].second);
    }
    index += "]});\n";
    give("index.js", std::move(index));
    give("search.js", SearchScript());
}

// A source of a merge: a guide's run or a merge file, and where the words of
// each group begin in it.
struct MergeInput {
    std::string name;
    std::uint32_t guide = 0;
    bool merged = false;
    std::uint64_t wordsAt = 0;
    std::array<std::uint64_t, kWordGroups + 1> groupStart{};
};

// Calls take(words) with the words of groups `first` to `last` (not
// included) of the inputs, in the order of their groups, then their bytes, a
// word's in the guides' order.
template <typename Take>
bool MergeInputs(const sys::FileLock& folder, const MergeInput* from, const MergeInput* to, std::size_t first,
                 std::size_t last, Take&& take) {
    std::vector<RunWords> sources(static_cast<std::size_t>(to - from));
    std::vector<std::size_t> heap;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const MergeInput& input = from[k];
        const std::uint64_t begin = input.groupStart[first], end = input.groupStart[last];
        if (begin == end)
            continue;
        if (!sources[k].Open(folder, input.name, input.wordsAt + begin, end - begin, input.merged, input.guide))
            return false;
        if (sources[k].Next())
            heap.push_back(k);
    }
    const auto after = [&](std::size_t a, std::size_t b) {
        if (sources[a].group != sources[b].group)
            return sources[a].group > sources[b].group;
        const int order = sources[a].word.compare(sources[b].word);
        return order != 0 ? order > 0 : sources[a].guide > sources[b].guide;
    };
    std::make_heap(heap.begin(), heap.end(), after);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), after);
        RunWords& source = sources[heap.back()];
        take(static_cast<const RunWords&>(source));
        if (source.Next())
            std::push_heap(heap.begin(), heap.end(), after);
        else
            heap.pop_back();
    }
    return true;
}

constexpr std::size_t kMergeWrite = 64 * 1024;

// Merges the inputs `from` to `to`, every group, into a new merge file.
bool MergeBatch(const sys::FileLock& folder, const MergeInput* from, const MergeInput* to, MergeInput& merged) {
    sys::FileHandle out = sys::CreateUniqueIn(&folder, kMergeStem, merged.name);
    if (!out)
        return false;
    merged.merged = true;
    bool written = true;
    std::uint64_t bytes = 0;
    std::size_t group = 0;
    // Written a piece of kMergeWrite bytes at a time: each Write is a call of the system.
    std::string piece;
    const auto put = [&] {
        written = sys::Write(*out, piece.data(), static_cast<long>(piece.size())) && written;
        piece.clear();
    };
    const bool read = MergeInputs(folder, from, to, 0, kWordGroups, [&](const RunWords& w) {
        while (group < w.group)
            merged.groupStart[++group] = bytes + piece.size();
        AppendMergedWord(piece, w.word, w.guide, w.lastPage, w.list);
        if (piece.size() >= kMergeWrite) {
            bytes += piece.size();
            put();
        }
    });
    bytes += piece.size();
    put();
    while (group < kWordGroups)
        merged.groupStart[++group] = bytes;
    return sys::Close(out) && read && written;
}

// Merges the inputs a fan-in at a time, on the threads, into merge files
// until no more than a fan-in are left; the names of the files made go to `made`.
bool MergeDown(const sys::FileLock& folder, std::size_t fanIn, int threads, std::vector<MergeInput>& inputs,
               std::vector<std::string>& made) {
    while (inputs.size() > fanIn) {
        std::vector<MergeInput> next((inputs.size() + fanIn - 1) / fanIn);
        std::atomic<std::size_t> nextBatch{0};
        std::atomic<bool> ok{true};
        ForEachThread(threads, [&](int) {
            for (std::size_t b; (b = nextBatch.fetch_add(1)) < next.size();) {
                const std::size_t at = b * fanIn;
                if (!MergeBatch(folder, inputs.data() + at, inputs.data() + std::min(inputs.size(), at + fanIn), next[b]))
                    ok = false;
            }
        });
        for (const MergeInput& input : next)
            if (!input.name.empty())
                made.push_back(input.name);
        if (!ok)
            return false;
        inputs = std::move(next);
    }
    return true;
}

// The words of a group from every input, merged into the group's files.
bool MergeGroup(const sys::FileLock& folder, const std::vector<MergeInput>& inputs, std::size_t group,
                const PageNumbers& numbers, WordFiles& files) {
    // A word's lists of all guides, then merged as one.
    struct Held {
        std::string list;
        std::uint32_t guide = 0, lastPage = 0;
    };
    std::vector<Held> same;
    std::vector<GuideList> lists;
    std::vector<Hit> hits;
    std::size_t used = 0;
    std::string current;
    const auto flush = [&] {
        lists.clear();
        for (std::size_t k = 0; k < used; ++k)
            lists.push_back({0, current, same[k].list, same[k].guide, same[k].lastPage});
        std::string merged;
        std::uint32_t pages = 0;
        if (used && MergeLists(lists.data(), lists.data() + lists.size(), numbers, merged, pages, hits))
            files.Add(current, std::move(merged), pages);
        used = 0;
    };
    const bool ok = MergeInputs(folder, inputs.data(), inputs.data() + inputs.size(), group, group + 1,
                                [&](const RunWords& w) {
        if (w.word != current) {
            flush();
            current = w.word;
        }
        if (used == same.size())
            same.emplace_back();
        same[used++] = {w.list, w.guide, w.lastPage};
    });
    flush();
    return ok;
}

}  // namespace

std::string SearchHref(const std::string& sitePath, std::string_view pageName, bool singleFile) {
    if (singleFile)
        return RelativeHref("", sitePath + "/main.html") + "#" + FragmentOf(pageName);
    return RelativeHref("", sitePath + "/" + std::string(pageName));
}

bool BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads, const SearchFileSink& sink) {
    std::atomic<bool> ok{true};
    const Give give = [&](const std::string& name, std::string&& bytes) {
        if (!sink(name, std::move(bytes)))
            ok = false;
    };
    // The pages, numbered in the guides' order.
    PageNumbers numbers;
    PageFiles pages(give);
    for (const SearchGuide& guide : guides) {
        numbers.Add(guide.words ? static_cast<std::uint32_t>(guide.words->pages.size()) : 0);
        if (guide.words)
            for (const SearchPage& page : guide.words->pages) {
                pages.Add(page, guide.sitePath, guide.also);
                numbers.words.push_back(page.words);
            }
    }
    pages.End();
    numbers.EndPages();
    // The words, a group of starts of two letters at a time: every guide's
    // lists of the group's words, sorted by the words (a word's lists stay in
    // the guides' order), then merged straight into the group's files.
    threads = std::clamp(threads, 1, static_cast<int>(kWordGroups));
    std::vector<std::vector<std::string>> splits(static_cast<std::size_t>(threads));
    std::vector<CommonWords> commons(static_cast<std::size_t>(threads));
    std::atomic<std::size_t> nextGroup{0};
    ForEachThread(threads, [&](int t) {
        std::vector<GuideList> lists;
        std::vector<Hit> hits;
        for (std::size_t group; (group = nextGroup.fetch_add(1)) < kWordGroups;) {
            lists.clear();
            for (std::size_t g = 0; g < guides.size(); ++g) {
                const GuideSearchWords* words = guides[g].words;
                if (!words || !words->Grouped())
                    continue;
                words->ForEachOfGroup(group, [&](const GuideWord& entry) {
                    if (!entry.word.empty())
                        lists.push_back({SortKey(entry.word), entry.word, entry.postings, static_cast<std::uint32_t>(g),
                                         entry.lastPage});
                });
            }
            std::sort(lists.begin(), lists.end(), ListBefore);
            WordFiles files(group, give, splits[static_cast<std::size_t>(t)], commons[static_cast<std::size_t>(t)]);
            const GuideList* const listsEnd = lists.data() + lists.size();
            for (const GuideList* from = lists.data(); from != listsEnd;) {
                const GuideList* to = from + 1;
                while (to != listsEnd && to->key == from->key && to->word == from->word)
                    ++to;
                std::string merged;
                std::uint32_t pages = 0;
                if (MergeLists(from, to, numbers, merged, pages, hits))
                    files.Add(from->word, std::move(merged), pages);
                from = to;
            }
            files.End();
        }
    });
    GiveIndex(give, numbers.firstPage.back(), splits, commons);
    return ok;
}

bool BuildSearchIndexFromRuns(const sys::FileLock& folder, const std::vector<SearchRun>& guides, int threads,
                              std::size_t fanIn, const SearchFileSink& sink) {
    std::atomic<bool> ok{true};
    const Give give = [&](const std::string& name, std::string&& bytes) {
        if (!sink(name, std::move(bytes)))
            ok = false;
    };
    PageNumbers numbers;
    PageFiles pages(give);
    for (const SearchRun& guide : guides) {
        numbers.Add(guide.name.empty() ? 0 : guide.pages);
        std::uint32_t read = 0;
        if (!guide.name.empty() && (!ReadSearchRunPages(folder, guide, [&](SearchPage&& page) {
                                       pages.Add(page, guide.sitePath, guide.also);
                                       numbers.words.push_back(page.words);
                                       ++read;
                                   }) || read != guide.pages))
            return false;   // the numbers of every later page would be wrong
    }
    pages.End();
    numbers.EndPages();
    threads = std::clamp(threads, 1, static_cast<int>(kWordGroups));
    // The runs merged down to a fan-in of merge files, then each group of
    // them on the threads.
    std::vector<MergeInput> inputs;
    for (std::size_t g = 0; g < guides.size(); ++g)
        if (!guides[g].name.empty())
            inputs.push_back({guides[g].name, static_cast<std::uint32_t>(g), false, guides[g].wordsAt, guides[g].groupStart});
    std::vector<std::string> made;
    if (!MergeDown(folder, std::max<std::size_t>(2, fanIn), threads, inputs, made))
        ok = false;
    std::vector<std::vector<std::string>> splits(static_cast<std::size_t>(threads));
    std::vector<CommonWords> commons(static_cast<std::size_t>(threads));
    std::atomic<std::size_t> nextGroup{0};
    ForEachThread(ok ? threads : 0, [&](int t) {
        for (std::size_t group; ok && (group = nextGroup.fetch_add(1)) < kWordGroups;) {
            WordFiles files(group, give, splits[static_cast<std::size_t>(t)], commons[static_cast<std::size_t>(t)]);
            if (!MergeGroup(folder, inputs, group, numbers, files))
                ok = false;
            files.End();
        }
    });
    for (const std::string& name : made)
        (void)sys::DeleteIn(&folder, name.c_str());   // a file left is removed by the next run
    GiveIndex(give, numbers.firstPage.back(), splits, commons);
    return ok;
}

SearchFiles BuildSearchIndex(const std::vector<SearchGuide>& guides, int threads) {
    SearchFiles files;
    std::mutex lock;
    BuildSearchIndex(guides, threads, [&](const std::string& name, std::string&& bytes) {
        const std::lock_guard<std::mutex> hold(lock);
        files[name] = std::move(bytes);
        return true;
    });
    return files;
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
            writer.Write(all[k]->first, all[k]->second);
    });
    return writer.Finish(written);
}

}  // namespace quirlin::site
