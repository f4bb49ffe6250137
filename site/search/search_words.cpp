/*
 * Cuts the text of a guide's pages into folded words and gathers, for each word, the pages it is
 * on. The collector is driven page by page: PageStarted, the title's characters, TitleEnded, the
 * text's characters, PageEnded, and Finish after the last page. Characters go through Take, or a
 * quicker ASCII path in Text, into a word buffer; EndWord counts the finished word in a hash
 * table, and PageEnded adds the page's counts to each word's list. Finish writes the entries into
 * one string ordered by WordGroup, which GuideSearchWords::Next can walk. GroupWords does the same
 * ordering for words put in by Add.
 */
#include "site/search_words.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quirlin::site {
namespace {

// The Latin letters from U+00C0 to U+024F without case and accents; "" where
// the letter stays itself.
const char* const kLatinFolds[0x250 - 0xC0] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00C0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "ss",  // U+00D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // U+00E0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",  // U+00F0
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",  // U+0100
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",  // U+0110
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",  // U+0120
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",  // U+0130
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",  // U+0140
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",  // U+0150
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",  // U+0160
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "",  // U+0170
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // U+0180
    "", "", "f", "", "", "", "", "", "", "", "", "", "", "", "", "",  // U+0190
    "o", "o", "", "", "", "", "", "", "", "", "", "", "", "", "", "u",  // U+01A0
    "u", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // U+01B0
    "", "", "", "", "", "", "", "", "", "", "", "", "", "a", "a", "i",  // U+01C0
    "i", "o", "o", "u", "u", "u", "u", "u", "u", "u", "u", "u", "u", "", "a", "a",  // U+01D0
    "a", "a", "", "", "", "", "g", "g", "k", "k", "o", "o", "o", "o", "", "",  // U+01E0
    "j", "", "", "", "g", "g", "", "", "n", "n", "a", "a", "", "", "", "",  // U+01F0
    "a", "a", "a", "a", "e", "e", "e", "e", "i", "i", "i", "i", "o", "o", "o", "o",  // U+0200
    "r", "r", "r", "r", "u", "u", "u", "u", "s", "s", "t", "t", "", "", "h", "h",  // U+0210
    "", "", "", "", "", "", "a", "a", "e", "e", "o", "o", "o", "o", "o", "o",  // U+0220
    "o", "o", "y", "y", "", "", "", "", "", "", "", "", "", "", "", "",  // U+0230
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // U+0240
};

}  // namespace

// Gives the count of characters put in `out`: 0 where `c` parts words, otherwise 1 or 2. "É" gives
// "e", "ß" gives "ss". Callers must not read `out` beyond that count.
int FoldSearchCharacter(char32_t c, char32_t out[2]) {
    if (c < 0x80) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
            out[0] = c;
            return 1;
        }
        if (c >= 'A' && c <= 'Z') {
            out[0] = c + 32;
            return 1;
        }
        return 0;
    }
    // From U+0080 to U+00BF and at the signs × and ÷ there is no entry to look up; they part
    // words. This check also keeps the table index below from going under zero.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7)
        return 0;
    if (c < 0x250) {
        const char* fold = kLatinFolds[c - 0xC0];
        // An empty fold still means a letter, which stands for itself; it is not the same as
        // giving 0, which would end the word.
        if (fold[0] == '\0') {
            out[0] = c;
            return 1;
        }
        // No fold in the table is longer than two letters, so `out` has room; a longer one would
        // be cut here.
        out[0] = static_cast<unsigned char>(fold[0]);
        if (fold[1] == '\0')
            return 1;
        out[1] = static_cast<unsigned char>(fold[1]);
        return 2;
    }
    // Greek and Cyrillic capitals become small letters.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        c += 0x20;
    else if (c == 0x386)
        c = 0x3AC;
    else if (c >= 0x388 && c <= 0x38A)
        c += 0x25;
    else if (c == 0x38C)
        c = 0x3CC;
    else if (c == 0x38E || c == 0x38F)
        c += 0x3F;
    else if (c >= 0x400 && c <= 0x40F)
        c += 0x50;
    else if (c >= 0x410 && c <= 0x42F)
        c += 0x20;
    else if (c >= 0x460 && c <= 0x4FF && c != 0x482 && (c < 0x483 || c > 0x489) && c % 2 == 0 &&
             !(c >= 0x4C1 && c <= 0x4CE))
        c += 1;
    else if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1)
        c += 1;
    // Punctuation, symbols, box drawing, the replacement character and the like part words.
    if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || c >= 0xFE00 || (c >= 0x482 && c <= 0x489) ||
        (c >= 0x37E && c <= 0x387 && c != 0x386))
        return 0;
    // Outside the Latin table case is folded but accents stay: U+0386 becomes U+03AC, still
    // accented. Letters of scripts not handled above, such as Chinese, are kept as they are.
    out[0] = c;
    return 1;
}

namespace {

// A character as UTF-8 at `out` (room for four bytes); the count of bytes.
std::size_t PutUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    // U+0436 is split into its upper bits, 0x10, and its lower six, 0x36, giving the bytes 0xD0
    // 0xB6.
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace

// Characters that part words are left out without splitting: "A-B" gives "ab". A caller with
// several words must divide them first.
std::string FoldedWord(std::u32string_view word) {
    std::string folded;
    char32_t out[2];
    for (char32_t c : word) {
        const int n = FoldSearchCharacter(c, out);
        for (int k = 0; k < n; ++k)
            AppendUtf8(folded, out[k]);
    }
    return folded;
}

namespace {

// A character's place is its value. The first 32, "0" to "V", end a number; the other 32, from
// "W", say that more digits follow. ReadSearchNumber works out the same values by ranges, so the
// order here must not change alone.
const char kNumberDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";

// The search form of each byte of ASCII: the letter or digit, 0 where it parts words.
struct AsciiFolds {
    char fold[128] = {};
    // Must agree with what FoldSearchCharacter does below 0x80, since Text uses this table and
    // Take that function for the same text.
    constexpr AsciiFolds() {
        for (int c = 0; c < 128; ++c)
            fold[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ? static_cast<char>(c)
                      : (c >= 'A' && c <= 'Z')                        ? static_cast<char>(c + 32)
                                                                     : 0;
    }
};
constexpr AsciiFolds kAscii;

}  // namespace

// Counts the bytes that begin a character and stops before the one after the last wanted. For
// "éab" and 2 letters the result is three bytes, "éa". A shorter word comes back whole.
std::string_view WordStart(std::string_view word, std::size_t letters) {
    std::size_t k = 0;
    for (std::size_t seen = 0; k < word.size(); ++k)
        if ((static_cast<unsigned char>(word[k]) & 0xC0) != 0x80 && seen++ == letters)
            break;
    return word.substr(0, k);
}

// The hash takes the first two characters, so "kick" and "kiosk" share a group, and words with a
// given start of two letters or more are found in one group. A change here would disagree with the
// groups of runs already written.
std::size_t WordGroup(std::string_view word) {
    // FNV-1a, the same on every machine.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : WordStart(word, 2))
        hash = (hash ^ c) * 16777619u;
    return hash % kWordGroups;
}

namespace {

void AppendCount(std::string& out, std::uint32_t value) {
    while (value >= 0x80) {
        out += static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Must give the number of bytes AppendCount writes: 1 for 127, 2 for 128, 3 for 16384.
std::size_t CountLength(std::uint32_t value) {
    std::size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// Reads at most five bytes, enough for 32 bits, and none from `end` on. `at` moves on even when
// the result is false.
bool ReadCount(std::string_view text, std::size_t& at, std::size_t end, std::uint32_t& value) {
    value = 0;
    for (int shift = 0; at < end && shift < 35; shift += 7) {
        const auto c = static_cast<unsigned char>(text[at++]);
        value |= static_cast<std::uint32_t>(c & 0x7F) << shift;
        if (c < 0x80)
            return true;
    }
    return false;
}

// The grouping passes lay out their text by this sum before AppendEntry writes a byte, so the two
// must agree. A word of 5 bytes with last page 200 and 9 bytes of postings takes 1 + 5 + 2 + 1 + 9
// = 18.
std::size_t EntryLength(std::size_t word, std::size_t postings, std::uint32_t lastPage) {
    return 1 + word + CountLength(lastPage) + CountLength(static_cast<std::uint32_t>(postings)) + postings;
}

void AppendEntry(std::string& out, std::string_view word, std::string_view postings, std::uint32_t lastPage) {
    out += static_cast<char>(word.size());
    out.append(word);
    AppendCount(out, lastPage);
    AppendCount(out, static_cast<std::uint32_t>(postings.size()));
    out.append(postings);
}

}  // namespace

// The entry's word and postings are views into `text` and last until it changes. On false `at` may
// stand in the middle of an entry, so the walk cannot go on from there.
bool GuideSearchWords::Next(std::size_t& at, std::size_t end, GuideWord& entry) const {
    end = std::min(end, text.size());
    if (at >= end)
        return false;
    const std::size_t wordLength = static_cast<unsigned char>(text[at]);
    // Lengths are compared with the bytes left, not added to `at`, so that a large one cannot
    // overflow; `at` is below `end` here, so the subtraction does not wrap.
    if (wordLength > end - at - 1)
        return false;
    entry.word = std::string_view(text).substr(at + 1, wordLength);
    at += 1 + wordLength;
    std::uint32_t length = 0;
    if (!ReadCount(text, at, end, entry.lastPage) || !ReadCount(text, at, end, length) || length > end - at)
        return false;
    entry.postings = std::string_view(text).substr(at, length);
    at += length;
    return true;
}

// A word too long, or a list that would take the text past 32-bit offsets, is dropped without a
// sign to the caller. groupStart is not touched; GroupWords sets it afterwards.
void GuideSearchWords::Add(std::string_view word, std::string_view list, std::uint32_t lastPage) {
    if (word.size() > kLongestWordBytes || list.size() > 0xFFFFFFFFu - text.size())
        return;
    AppendEntry(text, word, list, lastPage);
}

// A counting sort in two passes: sizes by group, then copies to the places these give. Words of
// one group keep their order. The group is held in eight bits, so kWordGroups must not exceed 256.
void GroupWords(GuideSearchWords& words) {
    // Each word's group, then the text again with the groups one after the other.
    std::array<std::uint32_t, kWordGroups + 1> start{};
    std::vector<std::pair<std::uint8_t, GuideWord>> all;
    GuideWord entry;
    for (std::size_t at = 0; words.Next(at, words.text.size(), entry);) {
        const auto group = static_cast<std::uint8_t>(WordGroup(entry.word));
        start[group + 1] += static_cast<std::uint32_t>(EntryLength(entry.word.size(), entry.postings.size(), entry.lastPage));
        all.emplace_back(group, entry);
    }
    // Each size was added one place up, so summing turns sizes into starts: 10, 4 and 5 bytes give
    // 0, 10, 14, 19. The last is the whole length.
    for (std::size_t g = 0; g < kWordGroups; ++g)
        start[g + 1] += start[g];
    std::string grouped(start[kWordGroups], '\0');
    std::array<std::uint32_t, kWordGroups + 1> next = start;
    std::string piece;
    for (const auto& [group, word] : all) {
        piece.clear();
        AppendEntry(piece, word.word, word.postings, word.lastPage);
        // The piece replaces as many bytes as it has, so what stands elsewhere in the string does
        // not move.
        grouped.replace(next[group], piece.size(), piece);
        next[group] += static_cast<std::uint32_t>(piece.size());
    }
    // The entries in `all` are views into the old text, so it may be replaced only after the last
    // one is copied.
    words.text = std::move(grouped);
    words.groupStart = start;
}

// 100 is 3 * 32 + 4: the last digit is "4", and before it 3 + 32 = 35 gives "Z", so "Z4". 32 bits
// need seven digits at most, which fit the buffer. The last digit marks its own end, so numbers
// need no separator.
void AppendSearchNumber(std::string& out, std::uint32_t value) {
    // Written from the end of a buffer, the lowest five bits last.
    char digits[8];
    char* at = digits + sizeof digits;
    *--at = kNumberDigits[value & 31];
    for (value >>= 5; value; value >>= 5)
        *--at = kNumberDigits[(value & 31) + 32];
    out.append(at, static_cast<std::size_t>(digits + sizeof digits - at));
}

// For "Z4", "Z" is 35: its low five bits give 3 and more follows; "4" makes 3 * 32 + 4 = 100 and
// ends the number. A text that stops after "Z" gives false.
bool ReadSearchNumber(std::string_view text, std::size_t& at, std::uint32_t& value) {
    value = 0;
    for (int digits = 0; at < text.size() && digits < 7; ++digits) {
        const char c = text[at++];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                      : c >= 'a' && c <= 'z' ? c - 'a' + 36
                      : c == '-'             ? 62
                      : c == '_'             ? 63
                                             : -1;
        if (d < 0)
            return false;
        value = value * 32 + static_cast<std::uint32_t>(d & 31);
        if (d < 32)
            return true;
    }
    return false;
}

void SearchWordsCollector::PageStarted(std::string_view pageName) {
    open_ = true;
    inTitle_ = true;
    // As if a blank had gone before, so that blanks at the start of the title are not shown.
    lastBlank_ = true;
    wordBytes_ = 0;
    wordLength_ = 0;
    position_ = 0;
    excerptLength_ = titleLength_ = 0;
    gap_ = 0;
    page_ = SearchPage{std::string(pageName), {}, {}, 0};
    // When the page before was not ended, its words still carry the mark; without clearing it
    // EndWord would add to their old counts.
    for (std::uint32_t k : pageWords_)
        entries_[k].onPage = false;
    pageWords_.clear();
}

void SearchWordsCollector::TitleEnded() {
    // The title's last word must end while inTitle_ is still set, or it would count as a word of
    // the text.
    EndWord();
    if (pages_.empty() && !guideName_.empty()) {
        // The guide's own name counts as its first page's title, unseen: a
        // reader who asks for "Kickstart" means Kickstart.guide.
        hidden_ = true;
        // A capital after a small letter starts a new word: "AmigaFAQ" gives "amiga" and "faq", as
        // the "A" and "Q" follow capitals. The blank to begin with keeps the first letter from
        // being split off.
        unsigned char before = ' ';
        for (unsigned char c : guideName_) {
            if (c >= 'A' && c <= 'Z' && before >= 'a' && before <= 'z')
                Take(' ');   // the words of a name like "AmigaFAQ"
            Take(c);
            before = c;
        }
        EndWord();
        hidden_ = false;
    }
    inTitle_ = false;
    lastBlank_ = true;
    gap_ = 0;
}

namespace {

// The first eight bytes of a word as one number, zeros after its end.
std::uint64_t HeadOf(std::string_view word) {
    std::uint64_t head = 0;
    // The number differs with the machine's byte order, which does no harm as it serves just for
    // hashing and comparing in memory and is not written out.
    std::memcpy(&head, word.data(), std::min<std::size_t>(word.size(), 8));
    return head;
}

}  // namespace

// Finds the word's entry or makes one, in a table with linear probing. A slot holds the hash's
// upper 32 bits above the entry's index plus one; 0 is an empty slot. The reference lasts until
// the next new word, which may move entries_.
SearchWordsCollector::Entry& SearchWordsCollector::EntryOf(std::string_view word) {
    const std::uint64_t head = HeadOf(word);
    std::uint64_t hash = (head ^ word.size()) * 0x9E3779B97F4A7C15ull;
    for (std::size_t k = 8; k < word.size(); k += 8)
        hash = (hash ^ HeadOf(word.substr(k))) * 0x9E3779B97F4A7C15ull;
    const auto key = static_cast<std::uint32_t>(hash >> 32);
    // Kept at most half full, so a probe meets an empty slot and ends. With 512 entries 2 * 513 is
    // more than 1024, and the table grows to 2048. Sizes must stay powers of two for the masks
    // below.
    if (table_.size() < 2 * (entries_.size() + 1)) {
        // Twice as many places again, every entry put back by its hash.
        std::vector<std::uint64_t> bigger(std::max<std::size_t>(1024, table_.size() * 2), 0);
        for (std::uint64_t slot : table_) {
            if (slot == 0)
                continue;
            // The slot keeps the very bits the place is chosen by, so the words need not be hashed
            // again.
            std::size_t at = (slot >> 32) & (bigger.size() - 1);
            while (bigger[at] != 0)
                at = (at + 1) & (bigger.size() - 1);
            bigger[at] = slot;
        }
        table_ = std::move(bigger);
    }
    for (std::size_t at = key & (table_.size() - 1);; at = (at + 1) & (table_.size() - 1)) {
        const std::uint64_t slot = table_[at];
        if (slot == 0) {
            Entry entry;
            entry.head = head;
            // An offset, not a pointer, since words_ may move as it grows.
            entry.word = static_cast<std::uint32_t>(words_.size());
            entry.wordLength = static_cast<std::uint32_t>(word.size());
            words_.append(word);
            entries_.push_back(std::move(entry));
            // The size after the push is the index plus one, so a used slot is not 0 even when the
            // hash's bits are.
            table_[at] = static_cast<std::uint64_t>(key) << 32 | entries_.size();
            return entries_.back();
        }
        if ((slot >> 32) == key) {
            // Equal hash bits do not prove equal words. The head and length settle words of up to
            // eight bytes; longer ones compare the rest too.
            Entry& entry = entries_[(slot & 0xFFFFFFFFu) - 1];
            if (entry.head == head && entry.wordLength == word.size() &&
                (word.size() <= 8 || std::memcmp(words_.data() + entry.word + 8, word.data() + 8, word.size() - 8) == 0))
                return entry;
        }
    }
}

// Bytes from 0x80 up are passed on as the characters of the same number, so 0xE9 is "é". A word
// may run on from one call to the next, as the end of `text` does not end it.
void SearchWordsCollector::Text(std::string_view text) {
    if (!open_)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // Plain ASCII once the excerpt is full, as most text is: runs of
        // letters and digits by a table look-up each.
        if (*p >= 0x80 || inTitle_ || excerptLength_ < kExcerptCharacters) {
            Take(*p++);
            continue;
        }
        if (kAscii.fold[*p] == 0) {
            // The word is ended once for a whole run of separators, which are then skipped.
            EndWord();
            for (++p; p < end && *p < 0x80 && kAscii.fold[*p] == 0; ++p) {
            }
            continue;
        }
        // In locals: a store into the word's bytes could be any member's.
        std::size_t bytes = wordBytes_, length = wordLength_;
        char* const word = word_.data();
        // Letters past kLongestWord are passed over, not made a new word, just as Take does; the
        // two paths must cut a word at the same length.
        for (char folded; p < end && *p < 0x80 && (folded = kAscii.fold[*p]) != 0; ++p)
            if (length < kLongestWord) {
                word[bytes++] = folded;
                ++length;
            }
        wordBytes_ = bytes;
        wordLength_ = length;
    }
}

void SearchWordsCollector::Character(char32_t character) { Take(character); }

void SearchWordsCollector::Take(char32_t c) {
    if (!open_)
        return;
    // What the result shows: the title, and the opening of the text.
    const bool blank = c <= ' ' || c == 0xA0;
    char32_t folded[2];
    const int n = FoldSearchCharacter(c, folded);
    // The text's gaps between words keep a few of their characters: a line
    // of dashes or a box of ASCII art takes no room from the words.
    gap_ = n == 0 && !blank ? gap_ + 1 : blank ? gap_ : 0;
    std::string& shown = inTitle_ ? page_.title : page_.excerpt;
    std::size_t& length = inTitle_ ? titleLength_ : excerptLength_;
    // In the text, signs beyond kLongestGap are not shown until a letter or digit sets the count
    // back. A blank leaves it, so "- - - -" uses up the allowance as "----" does.
    const bool show = !hidden_ && length < (inTitle_ ? kTitleCharacters : kExcerptCharacters) &&
                      (inTitle_ || blank || gap_ <= kLongestGap);
    // A run of blanks, line ends and tabs among them, shows as one space: "a", line end, two
    // blanks, "b" gives "a b".
    if (show && !(blank && lastBlank_)) {
        AppendUtf8(shown, blank ? U' ' : c);
        ++length;
    }
    // Signs left out do not change this, so the blanks on either side of them do not become two
    // spaces.
    if (show)
        lastBlank_ = blank;
    if (n == 0) {
        EndWord();
        return;
    }
    // wordLength_ counts characters and wordBytes_ their UTF-8 bytes; the limit is on characters,
    // so word_ needs room for the longest word in its widest form.
    for (int k = 0; k < n && wordLength_ < kLongestWord; ++k, ++wordLength_)
        wordBytes_ += PutUtf8(word_.data() + wordBytes_, folded[k]);
}

void SearchWordsCollector::EndWord() {
    if (wordLength_ == 0)
        return;
    // A word of one character finds too much to be worth its room.
    if (wordLength_ > 1) {
        Entry& entry = EntryOf(std::string_view(word_.data(), wordBytes_));
        // The first time on this page: what the entry holds from an earlier page is already in its
        // list, so the counts start anew. pageWords_ keeps the index because entries_ may move.
        if (!entry.onPage) {
            entry.count = 0;
            entry.first = position_;
            entry.title = false;
            entry.onPage = true;
            pageWords_.push_back(static_cast<std::uint32_t>(&entry - entries_.data()));
        }
        ++entry.count;
        entry.title = entry.title || inTitle_;
    }
    // Words of one character count too: in "a big dog", "dog" is at 2. Title words do not move the
    // position, so a word met in the title has 0 as its first place.
    if (!inTitle_)
        ++position_;
    wordBytes_ = 0;
    wordLength_ = 0;
}

void SearchWordsCollector::PageEnded() {
    if (!open_)
        return;
    EndWord();
    open_ = false;
    page_.words = position_;
    while (!page_.excerpt.empty() && page_.excerpt.back() == ' ')
        page_.excerpt.pop_back();
    while (!page_.title.empty() && page_.title.back() == ' ')
        page_.title.pop_back();
    // The page's number is its index in pages_, so it must be taken before the page is added.
    const auto number = static_cast<std::uint32_t>(pages_.size());
    pages_.push_back(std::move(page_));
    page_ = {};
    for (std::uint32_t k : pageWords_) {
        Entry* entry = &entries_[k];
        // Three numbers for a page: the step from the word's last page, twice the count plus 1 if
        // it is in the title, and the first place. After page 3, a word three times on page 7,
        // first at 40 and not in the title, adds 4, 6 and 40, written "46X8".
        AppendSearchNumber(entry->encoded, static_cast<std::uint32_t>(number - entry->lastPage));
        AppendSearchNumber(entry->encoded, entry->count * 2 + (entry->title ? 1 : 0));
        AppendSearchNumber(entry->encoded, entry->first);
        entry->lastPage = number;
        entry->onPage = false;
    }
    pageWords_.clear();
}

// Empties the collector: pages, entries and word bytes are moved out or given up, so call it once,
// after the last page.
GuideSearchWords SearchWordsCollector::Finish() {
    if (open_)
        PageEnded();   // a page cut short by a failure: what it showed
    GuideSearchWords result;
    result.pages = std::move(pages_);
    // The words straight into their groups, each entry let go once written.
    std::array<std::uint32_t, kWordGroups + 1> start{};
    std::vector<std::uint8_t> group(entries_.size());
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const Entry& entry = entries_[k];
        // Words not on an ended page have no list to write. The loop that writes must pass over
        // the same entries, or the offsets counted here would not fit.
        if (entry.lastPage < 0 || entry.wordLength > kLongestWordBytes)
            continue;
        group[k] = static_cast<std::uint8_t>(WordGroup(WordOf(entry)));
        start[group[k] + 1] += static_cast<std::uint32_t>(
            EntryLength(entry.wordLength, entry.encoded.size(), static_cast<std::uint32_t>(entry.lastPage)));
    }
    for (std::size_t g = 0; g < kWordGroups; ++g)
        start[g + 1] += start[g];
    result.text.assign(start[kWordGroups], '\0');
    std::array<std::uint32_t, kWordGroups + 1> next = start;
    std::string piece;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        Entry& entry = entries_[k];
        if (entry.lastPage < 0 || entry.wordLength > kLongestWordBytes)
            continue;
        piece.clear();
        AppendEntry(piece, WordOf(entry), entry.encoded, static_cast<std::uint32_t>(entry.lastPage));
        result.text.replace(next[group[k]], piece.size(), piece);
        next[group[k]] += static_cast<std::uint32_t>(piece.size());
        entry = Entry{};
    }
    result.groupStart = start;
    entries_.clear();
    entries_.shrink_to_fit();
    // WordOf needs these bytes for the entries, so they can go only after the last entry is
    // written.
    words_.clear();
    words_.shrink_to_fit();
    table_.clear();
    table_.shrink_to_fit();
    pages_.clear();
    return result;
}

}  // namespace quirlin::site
