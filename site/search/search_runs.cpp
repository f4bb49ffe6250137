/*
 * Turns a guide's grouped words into the bytes of a sorted run and reads such runs back a range at
 * a time. EncodeSearchRun builds the bytes and tells SearchRun where the parts lie;
 * ReadSearchRunHead recovers the same offsets from a file already there. ReadSearchRunPages and
 * RunWords then read ranges of the file through RunReader, whose buffer refills as counts and
 * pieces are taken. Writers and readers here share one byte layout, so a change on one side needs
 * the same change on the other.
 */
#include "site/search_runs.h"

#include <algorithm>
#include <vector>

namespace quirlin::site {
namespace {

// ReadSearchRunHead refuses a file that does not begin with these bytes, so a change of the layout
// needs a change here, or old runs would be read by the new rules.
constexpr std::string_view kRunMagic = "QuirlinWords 1\n";
// Refills read at least this much, so that a run is read in few calls.
constexpr std::size_t kReadPiece = 16 * 1024;
// No piece of a run is longer (a word's list, a page's title): a count
// beyond it is a spoilt file's, and no room is taken for it.
constexpr std::size_t kLongestPiece = std::size_t{1} << 28;
// No run's head is bigger: a longer path is none a site gives.
constexpr std::uint64_t kLongestPath = 4096;

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

std::uint64_t Fnv(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// 300 becomes two bytes: its low seven bits, 44, with the high bit set (0xAC), then 300 >> 7 = 2
// (0x02). Zero still writes one byte.
void AppendCount(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    out += static_cast<char>(value);
}

void AppendPiece(std::string& out, std::string_view bytes) {
    AppendCount(out, bytes.size());
    out.append(bytes);
}

// The word's length takes one byte, so the word must have 1 to 255 bytes.
void AppendWordEntry(std::string& out, std::string_view word, std::uint32_t lastPage, std::string_view list) {
    out += static_cast<char>(word.size());
    out.append(word);
    AppendCount(out, lastPage);
    AppendPiece(out, list);
}

// The words of one group of a guide, sorted by their bytes (a word twice
// stays in the order of the text).
std::string SortedGroup(const GuideSearchWords& words, std::size_t group) {
    std::vector<GuideWord> all;
    words.ForEachOfGroup(group, [&](const GuideWord& entry) {
        // An empty word would have the length 0, at which RunWords::Next stops, hiding the words
        // after it.
        if (!entry.word.empty())
            all.push_back(entry);
    });
    std::stable_sort(all.begin(), all.end(), [](const GuideWord& a, const GuideWord& b) { return a.word < b.word; });
    std::string out;
    for (const GuideWord& entry : all)
        AppendWordEntry(out, entry.word, entry.lastPage, entry.postings);
    return out;
}

}  // namespace

// Two paths could share a hash, and so a name; the run therefore holds the path too, and
// ReadSearchRunHead compares it.
std::string SearchRunName(std::string_view sitePath) {
    const std::uint64_t hash = Fnv(kFnvStart, sitePath);
    static const char kHex[] = "0123456789abcdef";
    std::string name = "w-";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += kHex[(hash >> shift) & 15];
    return name;
}

// The pages and words are encoded before the head, which needs their sizes. run.name is left as it
// was.
std::string EncodeSearchRun(std::string_view sitePath, const GuideSearchWords& words, SearchRun& run) {
    std::string pages;
    for (const SearchPage& page : words.pages) {
        AppendPiece(pages, page.name);
        AppendPiece(pages, page.title);
        AppendPiece(pages, page.excerpt);
        AppendCount(pages, page.words);
    }
    std::string wordBytes;
    run.groupStart[0] = 0;
    for (std::size_t g = 0; g < kWordGroups; ++g) {
        wordBytes += SortedGroup(words, g);
        // Groups of 10, 0 and 5 bytes give the starts 0, 10, 10, 15: an empty group starts where
        // it ends.
        run.groupStart[g + 1] = wordBytes.size();
    }
    // The content without the hrefs, which name the guide's place.
    std::uint64_t content = kFnvStart;
    for (const SearchPage& page : words.pages) {
        content = Fnv(content, page.title);
        content = Fnv(content, page.excerpt);
        content = Fnv(content, std::to_string(page.words));
    }
    run.content = Fnv(content, wordBytes);
    std::string out(kRunMagic);
    AppendPiece(out, sitePath);
    AppendCount(out, run.content);
    AppendCount(out, words.pages.size());
    AppendCount(out, pages.size());
    for (std::uint64_t start : run.groupStart)
        AppendCount(out, start);
    run.sitePath = std::string(sitePath);
    run.pages = static_cast<std::uint32_t>(words.pages.size());
    // `out` holds just the head here, so its size is where the pages begin; the offsets must be
    // taken before the two parts are appended.
    run.pagesAt = out.size();
    run.pagesBytes = pages.size();
    run.wordsAt = out.size() + pages.size();
    out += pages;
    out += wordBytes;
    return out;
}

// The caller sets run.name and run.sitePath beforehand. After false, some of the other fields may
// already be overwritten.
bool ReadSearchRunHead(const sys::FileLock& folder, SearchRun& run) {
    RunReader reader;
    std::string text;
    std::uint64_t length = 0, pages = 0;
    // The path's length is bounded before its bytes are read, and the count of pages before it is
    // narrowed to 32 bits.
    if (!reader.Open(folder, run.name, 0) || !reader.Bytes(kRunMagic.size(), text) || text != kRunMagic ||
        !reader.Count(length) || length > kLongestPath || !reader.Bytes(length, text) || text != run.sitePath ||
        !reader.Count(run.content) || !reader.Count(pages) || pages == 0 || pages > UINT32_MAX || !reader.Count(run.pagesBytes))
        return false;
    for (std::uint64_t& start : run.groupStart)
        if (!reader.Count(start))
            return false;
    // The counts' own lengths tell where the parts begin.
    std::string head(kRunMagic);
    AppendPiece(head, run.sitePath);
    AppendCount(head, run.content);
    AppendCount(head, pages);
    AppendCount(head, run.pagesBytes);
    for (std::uint64_t start : run.groupStart)
        AppendCount(head, start);
    run.pages = static_cast<std::uint32_t>(pages);
    run.pagesAt = head.size();
    run.wordsAt = head.size() + run.pagesBytes;
    // Ascending starts keep a group's length, the next start less its own, from wrapping below
    // zero.
    if (run.groupStart[0] != 0 || !std::is_sorted(run.groupStart.begin(), run.groupStart.end()))
        return false;
    // The file is as long as its head says: its last byte is there, and no more.
    const std::uint64_t size = run.wordsAt + run.groupStart[kWordGroups];
    std::string last;
    // Opening again at the last byte checks the length without reading the parts: for 500 bytes,
    // byte 499 must be there and byte 500 must not.
    return reader.Open(folder, run.name, size - 1) && reader.Bytes(1, last) && reader.AtEnd();
}

// `take` may already have had some pages when a later one fails, so the caller must be ready to
// drop them on false.
bool ReadSearchRunPages(const sys::FileLock& folder, const SearchRun& run,
                        const std::function<void(SearchPage&&)>& take) {
    RunReader reader;
    // The range stops where the words begin, so a wrong length cannot draw in their bytes; AtEnd
    // below asks that the pages fill it exactly.
    if (!reader.Open(folder, run.name, run.pagesAt, run.pagesBytes))
        return false;
    for (std::uint32_t k = 0; k < run.pages; ++k) {
        SearchPage page;
        std::uint64_t length = 0;
        if (!reader.Count(length) || !reader.Bytes(length, page.name) || !reader.Count(length) ||
            !reader.Bytes(length, page.title) || !reader.Count(length) || !reader.Bytes(length, page.excerpt) ||
            !reader.Count(length) || length > UINT32_MAX)
            return false;
        page.words = static_cast<std::uint32_t>(length);
        take(std::move(page));
    }
    return reader.AtEnd();
}

bool RunReader::Open(const sys::FileLock& folder, const std::string& name, std::uint64_t from, std::uint64_t length) {
    sys::Refusal why = sys::Refusal::None;
    file_ = sys::OpenBeneath(&folder, name.c_str(), sys::MODE_OLDFILE, {}, why);
    buffer_.clear();
    at_ = 0;
    left_ = length;
    if (!file_)
        return false;
    return from == 0 || sys::Seek(*file_, static_cast<long>(from), sys::OFFSET_BEGINNING) >= 0;
}

// Makes `n` unread bytes stand in the buffer from at_ on, or gives false when the range or file
// ends first. left_ counts what is still to be fetched from the file, not what waits in the
// buffer.
bool RunReader::Need(std::size_t n) {
    if (buffer_.size() - at_ >= n)
        return true;
    if (!file_ || n > kLongestPiece)
        return false;
    buffer_.erase(0, at_);
    at_ = 0;
    while (buffer_.size() < n && left_ > 0) {
        // With 5000 bytes waiting and 20000 needed, 15000 are short and 16384 are asked for,
        // unless the range has fewer left.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, std::max(kReadPiece, n - buffer_.size())));
        const std::size_t had = buffer_.size();
        buffer_.resize(had + want);
        const long got = sys::Read(*file_, buffer_.data() + had, static_cast<long>(want));
        buffer_.resize(had + static_cast<std::size_t>(std::max(0L, got)));
        if (got <= 0) {
            // The file's end and a failed read both end the range, so no later call reads again.
            left_ = 0;
            break;
        }
        if (left_ != UINT64_MAX)
            left_ -= static_cast<std::uint64_t>(got);
    }
    return buffer_.size() >= n;
}

// Takes ten bytes at most, enough for 64 bits. 0xAC 0x02 gives 44 + (2 << 7) = 300.
bool RunReader::Count(std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (!Need(1))
            return false;
        const auto c = static_cast<unsigned char>(buffer_[at_++]);
        value |= static_cast<std::uint64_t>(c & 0x7F) << shift;
        if (c < 0x80)
            return true;
    }
    return false;
}

bool RunReader::Bytes(std::size_t n, std::string& out) {
    if (!Need(n))
        return false;
    out.assign(buffer_, at_, n);
    at_ += n;
    return true;
}

bool RunReader::AtEnd() { return !Need(1); }

bool RunWords::Open(const sys::FileLock& folder, const std::string& name, std::uint64_t from, std::uint64_t length,
                    bool withGuide, std::uint32_t guide) {
    withGuide_ = withGuide;
    this->guide = guide;
    return reader_.Open(folder, name, from, length);
}

bool RunWords::Next() {
    std::uint64_t length = 0, value = 0;
    // The length byte lands in `word` itself and must be taken out before the word's own bytes
    // replace it.
    if (!reader_.Bytes(1, word))
        return false;
    length = static_cast<unsigned char>(word[0]);
    if (length == 0 || !reader_.Bytes(length, word))
        return false;
    if (withGuide_) {
        if (!reader_.Count(value) || value > UINT32_MAX)
            return false;
        guide = static_cast<std::uint32_t>(value);
    }
    if (!reader_.Count(value) || value > UINT32_MAX)
        return false;
    lastPage = static_cast<std::uint32_t>(value);
    // The files store no group with a word, so WordGroup must still give what it gave when they
    // were written.
    group = WordGroup(word);
    return reader_.Count(length) && reader_.Bytes(length, list);
}

// The guide comes before the last page, as RunWords::Next reads them when `withGuide` is set.
void AppendMergedWord(std::string& out, std::string_view word, std::uint32_t guide, std::uint32_t lastPage,
                      std::string_view list) {
    out += static_cast<char>(word.size());
    out.append(word);
    AppendCount(out, guide);
    AppendCount(out, lastPage);
    AppendPiece(out, list);
}

}  // namespace quirlin::site
