/*
 * Finds the plain texts among the files handed to it, gives each an HTML page beside its place in
 * the site, and keeps a state file so that a later run can leave unchanged pages alone. A run goes
 * through ReadLastState, Plan, WritePages and SaveState in that order: Plan consults and then
 * empties what ReadLastState loaded, WritePages marks its texts written, failed or stopped, and
 * SaveState records the written and the kept ones. Links and page names are answered from the
 * index by place that Plan builds. The bytes of a text take one path, from a file or from memory:
 * RenderText cuts them into lines or parts, and LineRenderer escapes, decodes and links them.
 */
#include "site/text_pages.h"

#include <exception>
#include <unordered_set>

#include "engine/address_scan.h"
#include "engine/char_sets.h"
#include "engine/html_char.h"
#include "engine/page_head.h"
#include "engine/version.h"
#include "site/site_threads.h"
#include "site/way_home.h"
#include "system/file_replacing.h"
#include "system/text_compare.h"

namespace quirlin::site {

const char* const kTextStateFileName = ".quirlin-site-texts";

namespace {

// ReadLastState compares this with the whole first line. A state with any other first line counts
// as unread, so no page is kept on its word and none is removed.
constexpr const char* kTextStateHeader = "quirlin-site texts 1";

// A line longer than this is converted in parts, each cut at a blank (which
// no address holds) where the part has one: a text of one huge line takes no
// more memory than this.
constexpr std::size_t kLongestPart = 64 * 1024;

// ESC (0x1b) is among them because a text with ANSI colours is still a text; Plain drops the
// sequences later.
bool IsAllowedControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1b; }

// Renders a text's lines into HTML: every byte escaped as the pages escape
// text, bytes beyond ASCII decoded in the text's set, ANSI colour sequences
// (ESC "[" ... a letter) dropped, a carriage return before a line feed
// dropped, and web and e-mail addresses made links.
struct LineRenderer {
    // Null where the set needs no decoding: the bytes from 128 up then go through the table one by
    // one.
    const CharDecoder* decoder = nullptr;
    bool web = true, email = true;
    long invalid = 0;
    const std::array<std::string, 256>& table = HtmlCharTable();

    // A byte that stands for itself in a page.
    static bool StandsForItself(unsigned char c) {
        // The line feed counts here so that a line's end is copied in the same run as its words.
        // Tabs, other controls and 127 are not covered and go through the table.
        return (c >= ' ' && c < 127 && c != '<' && c != '>' && c != '&' && c != '"') || c == '\n';
    }

    // Copies runs of harmless bytes in one append and handles any other byte singly. Each branch
    // has to move k forward, or the loop would not end.
    void Plain(std::string& out, std::string_view text) {
        for (std::size_t k = 0; k < text.size();) {
            const auto c = static_cast<unsigned char>(text[k]);
            if (StandsForItself(c)) {
                std::size_t end = k + 1;
                while (end < text.size() && StandsForItself(static_cast<unsigned char>(text[end])))
                    ++end;
                out.append(text.data() + k, end - k);
                k = end;
                continue;
            }
            // The sequence ends at its first byte from 0x40 to 0x7e, looked for no farther than 32
            // bytes from the ESC. For ESC "[31m" at k, the "m" is found at k + 4 and reading goes
            // on at k + 5. When no such byte is in reach, the ESC is written through the table and
            // the rest stays as text.
            if (c == 0x1b && k + 1 < text.size() && text[k + 1] == '[') {
                std::size_t end = k + 2;
                while (end < text.size() && end < k + 32 && !(text[end] >= 0x40 && text[end] <= 0x7e))
                    ++end;
                if (end < text.size() && end < k + 32) {
                    k = end + 1;
                    continue;
                }
            }
            // Only the carriage return is skipped; the line feed is written on the next turn. One
            // that stands alone goes through the table.
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
                ++k;
                continue;
            }
            if (c >= 128 && decoder) {
                // DecodeCharAt tells how many bytes the character took, and k moves on by that
                // alone, so the length must not be 0.
                char32_t character = 0;
                const std::size_t length = DecodeCharAt(*decoder, text, k, character, invalid);
                AppendCharacter(out, character);
                k += length;
                continue;
            }
            out += table[c];
            ++k;
        }
    }

    // The table covers codes 0 to 255; beyond it a character becomes a decimal reference, U+20AC
    // for example the number 8364. What comes out of a decoded byte is therefore independent of
    // the page's own character set.
    void AppendCharacter(std::string& out, char32_t character) {
        if (character < 256)
            out += table[character];
        else
            out += "&#" + std::to_string(static_cast<std::uint32_t>(character)) + ";";
    }

    // An address as it stands in an href and as its label: ASCII only, the
    // mark-up characters as references.
    static void Address(std::string& out, std::string_view address) {
        for (char c : address)
            out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : c == '&' ? "&amp;" : std::string(1, c);
    }

    // Whether an address may start in the line: every e-mail address holds an
    // "@", every web prefix a ":" but "www.", whose "." is looked for.
    static bool MayHoldAddress(std::string_view line) {
        if (line.find_first_of("@:") != std::string_view::npos)
            return true;
        for (std::size_t dot = line.find('.'); dot != std::string_view::npos; dot = line.find('.', dot + 1))
            if (dot >= 3 && sys::HasKeywordAt(line, dot - 3, "www.", 4))
                return true;
        return false;
    }

    // Writes a line with its addresses as links. The quick test first spares most of the work for
    // lines that cannot hold an address; the others are scanned run by run.
    void Line(std::string& out, std::string_view line) {
        if ((!web && !email) || !MayHoldAddress(line)) {
            Plain(out, line);
            return;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
        // The first byte not yet written. Whatever lies between two links is handed to Plain in
        // one piece, so that colour sequences and characters of several bytes are still seen whole
        // there.
        std::size_t plainFrom = 0;
        for (std::size_t pos = 0; pos < line.size();) {
            // Every prefix of a web address begins with one of these letters.
            const unsigned char lower = bytes[pos] | 0x20;
            // Setting bit 0x20 folds ASCII capitals, "H" (0x48) to "h" (0x68). This cheap test
            // keeps StartsWebAddress from being asked at every byte.
            const bool prefixLetter = lower == 'f' || lower == 'g' || lower == 'h' || lower == 'm' || lower == 'n' ||
                                      lower == 't' || lower == 'w';
            if (web && prefixLetter && StartsWebAddress(line, pos)) {
                std::size_t end = WebAddressEnd(line, pos);
                // The address is cut at its first blank, control or non-ASCII byte, since Address
                // writes bytes without decoding them. The cut cannot fall on pos itself, where a
                // letter stands.
                for (std::size_t k = pos; k < end; ++k)
                    if (bytes[k] <= ' ' || bytes[k] >= 127) {
                        end = k;
                        break;
                    }
                Plain(out, line.substr(plainFrom, pos - plainFrom));
                const std::string_view address = line.substr(pos, end - pos);
                out += "<a href=\"";
                if (sys::HasKeywordAt(line, pos, "www.", 4))
                    out += "http://";
                Address(out, address);
                out += "\">";
                Address(out, address);
                out += "</a>";
                // Both marks move together: the scan goes on behind the link, and nothing of the
                // link is written again as plain text.
                pos = plainFrom = end;
                continue;
            }
            if (!IsAsciiLetterOrDigit(bytes[pos])) {
                ++pos;
                continue;
            }
            const EmailRun run = AnalyseEmailRun(line, pos);
            // An address that would begin before pos is refused, because the bytes there have been
            // dealt with and may already stand in a link.
            const bool mail = email && run.linkAt != std::string_view::npos && run.linkAt >= pos;
            const std::size_t stop = mail ? run.linkAt : run.end;
            // A web address may begin inside the run. If it comes before the mail address, or
            // before the run's end when there is none, the scan jumps to it and the next turn
            // handles it. It must lie beyond pos, which was already tried above; jumping to pos
            // itself would loop for ever.
            const std::size_t webAt = web ? FindWebStart(line, pos, stop, run.end) : stop;
            if (webAt < stop && webAt > pos) {
                pos = webAt;
                continue;
            }
            if (mail) {
                Plain(out, line.substr(plainFrom, run.linkAt - plainFrom));
                const std::string_view address = line.substr(run.linkAt, run.end - run.linkAt);
                out += "<a href=\"mailto:";
                out += address;
                out += "\">";
                out += address;
                out += "</a>";
                plainFrom = run.end;
            }
            // The whole run is passed over, since it has been analysed as one. The second value
            // guarantees at least one byte of progress.
            pos = std::max(run.end, pos + 1);
        }
        Plain(out, line.substr(plainFrom));
    }
};

// Where a part of a long line ends: after its last blank, else after its last
// ASCII byte (no character of several bytes is cut), else where it must.
std::size_t PartEnd(std::string_view text, std::size_t limit) {
    // The search starts at limit - 1 so that the part, blank included, is at most limit bytes
    // long: with a limit of 8, "ab cdefghij" is cut after 3. A blank at the very start is not
    // taken, as it would make a part of one byte. The text must be longer than limit, which
    // RenderText checks before it asks.
    const std::size_t blank = text.find_last_of(" \t", limit - 1);
    if (blank != std::string_view::npos && blank > 0)
        return blank + 1;
    for (std::size_t k = limit; k > 0; --k)
        if (static_cast<unsigned char>(text[k - 1]) < 128)
            return k;
    return limit;
}

// The callers settle Auto before they come here; if it arrives all the same, it is treated like
// Latin-1, without a decoder.
std::optional<CharDecoder> DecoderFor(CharSetId id) {
    if (id == CharSetId::Latin1 || id == CharSetId::Auto)
        return std::nullopt;
    return MakeCharDecoder(id);
}

// The text from `read` (pieces of it, the last one empty) into `write` (HTML).
template <typename Read, typename Write>
bool RenderText(const Read& read, const Write& write, const CharDecoder* decoder, const OptionSet& options) {
    LineRenderer renderer;
    renderer.decoder = decoder;
    renderer.web = !options.NOLINKS;
    renderer.email = !options.NOLINKS && !options.NOEMAIL;
    // The pieces may end anywhere, so pending carries the unfinished line over to the next piece,
    // while out gathers HTML until there is enough for one write.
    std::string pending, out;
    bool atEnd = false, endsLine = true;   // what was written ends a line (nothing yet: no line to end)
    while (!atEnd) {
        std::string_view piece;
        if (!read(piece))
            return false;
        // The empty piece still runs the loop below once, which is how a last line without a line
        // feed gets written.
        atEnd = piece.empty();
        pending.append(piece);
        std::size_t start = 0;
        for (;;) {
            // A line whose feed is already in pending is taken whole, whatever its length. Only
            // one without a feed is cut, once more than kLongestPart bytes of it are waiting; a
            // shorter rest waits for the next piece, or is the last line when there is none.
            const std::size_t feed = pending.find('\n', start);
            std::size_t end;
            if (feed != std::string::npos)
                end = feed + 1;
            else if (pending.size() - start > kLongestPart)
                end = start + PartEnd(std::string_view(pending).substr(start), kLongestPart);
            else if (atEnd && start < pending.size())
                end = pending.size();
            else
                break;
            renderer.Line(out, std::string_view(pending).substr(start, end - start));
            start = end;
            if (out.size() > kLongestPart) {
                if (!write(out))
                    return false;
                // Must be noted before out is emptied, because the last write may find out empty
                // and then has only this to tell whether the text ended its line.
                endsLine = out.back() == '\n';
                out.clear();
            }
        }
        // Done once for each piece and not after each line, so that the rest of a large piece is
        // not moved again and again.
        pending.erase(0, start);
    }
    // Gives the text a closing line feed if it lacks one: "abc" ends as "abc" and a feed, "abc"
    // with a feed stays as it is, and an empty text gets nothing.
    if (out.empty() ? !endsLine : out.back() != '\n')
        out += '\n';
    return write(out);
}

// Tabs part the fields of the state and line feeds its lines, so neither may stand bare in a path.
// SplitFields undoes this.
std::string EscapeField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            out += '\\';
            out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        } else {
            out += c;
        }
    }
    return out;
}

// Even an empty line gives one empty field, which ReadLastState relies on when it takes the front
// of the options line. Empty fields between tabs are kept, so a text with no character set given
// still has its six. A backslash at the very end stands for itself.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields(1);
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && k + 1 < line.size()) {
            const char next = line[++k];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The number must fill the whole field: "12x" is refused because only 2 of its 3 characters were
// used. An empty field, a word or a number too large for long long is refused as well; value may
// have been changed even when the answer is false.
template <typename Number>
bool ReadNumber(const std::string& text, Number& value) {
    if (text.empty())
        return false;
    std::size_t used = 0;
    try {
        value = static_cast<Number>(std::stoll(text, &used));
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// The head of a text's page, as the site's own pages begin.
std::string PageHead(const std::string& place, const OptionSet& options) {
    std::string head =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
        "\"http://www.w3.org/TR/1998/REC-html40-19980424/loose.dtd\">\n"
        "<html>\n<head>\n<title>" +
        HtmlText(BaseName(place)) + "</title>\n<meta name=\"Generator\" content=\"" + kProductName + " (" +
        ProductPageAddress() + ")\">\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n" + kViewportLine;
    if (options.CSS)
        head += std::string("<link rel=\"stylesheet\" href=\"") + options.CSS + "\" type=\"text/css\">";
    head += "</head>\n<body";
    if (options.BODY)
        head += std::string(" ") + options.BODY;
    head += ">\n";
    // One step up for each folder in the place, so that the link home works from any depth:
    // "docs/old/a.txt" gives "../../".
    std::string up;
    for (char c : place)
        if (c == '/')
            up += "../";
    return head + WayHomeLineFrom(up, place) + "<hr>\n";
}

std::string PageFoot() {
    return std::string("<hr>\n<address>Converted using <a href=\"") + ProductPageAddress() + "\">" + kProductName +
           "</a></address>\n</body>\n</html>\n";
}

}  // namespace

bool LooksLikeText(std::string_view head) {
    if (head.empty())
        return false;
    // A web page under another name ("cheats.htm_Ram") is a page already.
    const std::size_t first = head.find_first_not_of(" \t\r\n\f");
    if (first != std::string_view::npos &&
        (sys::HasKeywordAt(head, first, "<html", 5) || sys::HasKeywordAt(head, first, "<!doctype html", 14)))
        return false;
    // A zero byte refuses the file at once, while other unexpected controls are tolerated up to
    // one in fifty bytes: a head of 100 bytes may hold 2 of them, not 3, and one shorter than 50
    // none.
    std::size_t controls = 0;
    for (unsigned char c : head) {
        if (c == 0)
            return false;
        controls += c < 32 && !IsAllowedControl(c);
    }
    return controls * 50 <= head.size();
}

// Judges by the name alone, before the file is opened. Endings are compared without regard to
// case, so "INDEX.HTM" is kept out too.
bool NameKeepsFromTexts(std::string_view name) {
    if (name.empty() || name[0] == '.')
        return true;
    auto endsWith = [&](std::string_view ending) {
        return name.size() > ending.size() && sys::EqualsIgnoringCase(name.substr(name.size() - ending.size()), ending);
    };
    return endsWith(".html") || endsWith(".htm");
}

// The ending is added, not exchanged, so "a.txt" and "a.doc" get different pages. IsPage and
// IsMade get the place back by taking these five characters off again.
std::string TextPageOf(const std::string& place) { return place + ".html"; }

bool WriteTextBody(sys::File& source, sys::File& page, const char* set, const OptionSet& options,
                   std::string& chosen) {
    // A name that CharSetNamed does not know counts as Latin-1.
    CharSetId id = CharSetNamed(set).value_or(CharSetId::Latin1);
    if (id == CharSetId::Auto) {
        // The text is read below from where DetectCharSet leaves the source, so the page is whole
        // only if that is the beginning.
        const std::optional<CharSetId> found = DetectCharSet(source);
        if (!found)
            return false;
        id = *found;
    }
    const std::optional<CharDecoder> decoder = DecoderFor(id);
    // The name goes into the state and the list of texts; a text read without a decoder is named
    // Latin-1.
    chosen = CharSetName(decoder ? id : CharSetId::Latin1);
    std::vector<char> buffer(65536);
    auto read = [&](std::string_view& piece) {
        const long got = sys::Read(source, buffer.data(), static_cast<long>(buffer.size()));
        if (got < 0 || source.ReadFailed())
            return false;
        // The piece points into buffer and lasts until the next read; RenderText copies it into
        // pending before it asks again. Nothing read gives the empty piece that marks the end.
        piece = std::string_view(buffer.data(), static_cast<std::size_t>(got));
        return true;
    };
    auto write = [&](const std::string& html) { return sys::FPuts(page, html); };
    return sys::FPuts(page, "<pre>\n") && RenderText(read, write, decoder ? &*decoder : nullptr, options) &&
           sys::FPuts(page, "</pre>\n");
}

// The same rendering as WriteTextBody, but in memory and without the surrounding pre element.
std::string TextBodyOf(std::string_view text, const char* set, const OptionSet& options) {
    CharSetId id = CharSetNamed(set).value_or(CharSetId::Latin1);
    if (id == CharSetId::Auto) {
        CharSetSurvey survey;
        survey.Feed(text);
        id = survey.Verdict();
    }
    const std::optional<CharDecoder> decoder = DecoderFor(id);
    std::string html;
    bool given = false;
    auto read = [&](std::string_view& piece) {
        // The whole text comes as the first piece and an empty one follows; an empty text is its
        // own end.
        piece = given ? std::string_view() : text;
        given = true;
        return true;
    };
    auto write = [&](const std::string& part) {
        html += part;
        return true;
    };
    (void)RenderText(read, write, decoder ? &*decoder : nullptr, options);   // neither side fails
    return html;
}

void SiteTexts::ReadLastState(const sys::FileLock& site) {
    // Cleared before anything can fail, so each early return leaves the same answer: no known
    // texts and no state read. Plan then keeps no page and removes none.
    last_.clear();
    lastFingerprint_.clear();
    lastRead_ = false;
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file = sys::OpenBeneath(&site, kTextStateFileName, sys::MODE_OLDFILE, {}, why);
    if (!file)
        return;
    std::string text;
    const bool read = sys::ReadAll(*file, text);
    sys::Abandon(file);
    if (!read)
        return;
    std::map<std::string, TextRecord> texts;
    std::size_t at = 0;
    bool ok = true, header = false;
    while (ok && at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!header) {
            // Until the header has been accepted no other line is looked at; a wrong first line
            // ends the loop.
            ok = header = line == kTextStateHeader;
            continue;
        }
        if (line.substr(0, 8) == "options ") {
            lastFingerprint_ = SplitFields(line.substr(8)).front();
            continue;
        }
        const std::vector<std::string> fields = SplitFields(line.substr(line.substr(0, 5) == "text " ? 5 : 0));
        TextRecord record;
        // The six fields are place, source path, size, time of change, set given and set used.
        // Plan removes pages by these places, so both the place and its page's name must be
        // usable, and one bad line makes the whole state void.
        ok = line.substr(0, 5) == "text " && fields.size() == 6 && IsUsablePlace(fields[0]) &&
             IsUsablePlace(TextPageOf(fields[0])) && ReadNumber(fields[2], record.stamp.size) &&
             ReadNumber(fields[3], record.stamp.modifiedNs);
        if (!ok)
            break;
        record.sourcePath = fields[1];
        record.charSetGiven = fields[4];
        record.charSet = fields[5];
        texts[fields[0]] = std::move(record);
    }
    // A state that cannot be read whole names nothing to remove.
    if (!ok || !header) {
        lastFingerprint_.clear();
        return;
    }
    // The records were gathered in a map of their own, so a state that breaks off halfway leaves
    // nothing behind in last_.
    last_ = std::move(texts);
    lastRead_ = true;
}

void SiteTexts::Plan(const sys::FileLock& site, const std::vector<GuideSource>& others,
                     const std::vector<GuideSource>& guides, const std::vector<CharSetItem>& items,
                     const OptionSet& options, int threads) {
    // Elements of char, not bool: the threads write neighbouring elements at once, and
    // vector<bool> would pack them into shared bytes.
    std::vector<char> isText(others.size(), 0);
    OnThreads(others.size(), ThreadsFor(others.size(), threads, 16), [&](std::size_t k) {
        const GuideSource& file = others[k];
        if (file.stamp.size <= 0 || NameKeepsFromTexts(BaseName(file.sitePath)))
            return;
        // A text of the last run that has not changed is not read again.
        const auto known = last_.find(file.sitePath);
        // The options are not compared here, since they have no say in whether a file is a text.
        // They count further down, where it is decided whether its page can stay.
        if (known != last_.end() && known->second.sourcePath == file.sourcePath && known->second.stamp == file.stamp) {
            isText[k] = 1;
            return;
        }
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle handle = sys::OpenPlainFile(file.sourcePath.c_str(), why);
        if (!handle)
            return;
        // Only the beginning is read; LooksLikeText judges the file by it, so what lies beyond is
        // not examined.
        std::string head(kTextSniffBytes, '\0');
        const long got = sys::Read(*handle, head.data(), static_cast<long>(head.size()));
        sys::Abandon(handle);
        if (got > 0) {
            head.resize(static_cast<std::size_t>(got));
            isText[k] = LooksLikeText(head);
        }
    });
    std::unordered_set<std::string> guideFolders, sources;
    for (const GuideSource& guide : guides)
        guideFolders.insert(guide.sitePath);
    texts_.clear();
    byPlace_.clear();
    leftOut_.clear();
    for (std::size_t k = 0; k < others.size(); ++k) {
        // A source that is listed twice is taken at its first place only. This pass runs on one
        // thread and in the order of others, which decides who wins a place.
        if (!isText[k] || !sources.insert(others[k].sourcePath).second)
            continue;
        const GuideSource& file = others[k];
        const std::string page = TextPageOf(file.sitePath);
        if (!IsUsablePlace(file.sitePath) || !IsUsablePlace(page)) {
            leftOut_.push_back(file.sitePath + " (the site keeps the name " + page + " for itself)");
            continue;
        }
        if (guideFolders.count(page)) {
            leftOut_.push_back(file.sitePath + " (its page " + page + " is the folder of a guide)");
            continue;
        }
        // Two sources may hold the same name, a guide in one, a folder in the
        // other: a page in a guide's folder would take the place of its pages.
        bool inGuide = false;
        // Asks for each folder above the page in turn: for "x/y/a.txt.html" first "x", then "x/y".
        for (std::size_t slash = page.find('/'); slash != std::string::npos && !inGuide;
             slash = page.find('/', slash + 1))
            inGuide = guideFolders.count(page.substr(0, slash)) > 0;
        if (inGuide) {
            leftOut_.push_back(file.sitePath + " (its page " + page + " is in the folder of a guide)");
            continue;
        }
        if (byPlace_.count(file.sitePath)) {
            leftOut_.push_back(file.sourcePath + " (its place " + file.sitePath + " is taken)");
            continue;
        }
        Text text;
        text.source = file;
        text.page = page;
        const char* given = CharSetItemFor(items, file.sourcePath);
        text.charSetGiven = given ? given : "";
        text.record.sourcePath = file.sourcePath;
        text.record.stamp = file.stamp;
        text.record.charSetGiven = text.charSetGiven;
        const auto found = last_.find(file.sitePath);
        // A page is kept only if options, source, stamp and given set are all as they were and the
        // page still exists. The file system is asked last, when all else agrees. The old record
        // is taken over because it holds the set that was found, which is not worked out again for
        // a kept page.
        if (found != last_.end() && lastFingerprint_ == fingerprint_ && found->second.sourcePath == file.sourcePath &&
            found->second.stamp == file.stamp && found->second.charSetGiven == text.charSetGiven &&
            sys::StampBeneath(site, page)) {
            text.current = true;
            text.record = found->second;
        }
        // The index is taken before the push, so it is that of the text added next.
        byPlace_.emplace(file.sitePath, texts_.size());
        texts_.push_back(std::move(text));
    }
    (void)options;
    // The pages of the last run's texts that are gone; each name was checked
    // when the state was read, and is removed beneath the site.
    for (const auto& [place, record] : last_)
        if (!byPlace_.count(place))
            (void)sys::RemoveBeneath(site, TextPageOf(place));   // one left stays as litter
    // The old records have served both their uses, so another Plan needs ReadLastState first.
    // lastRead_ stays, as SaveState still asks for it.
    last_.clear();
}

void SiteTexts::WritePages(const sys::FileLock& site, const std::vector<SourceRoot>& roots, const OptionSet& options,
                           int threads, const std::function<bool()>& stopped) {
    // Each call changes only its own element of texts_, and the list itself does not grow here, so
    // the texts need no lock.
    OnThreads(texts_.size(), ThreadsFor(texts_.size(), threads, 16), [&](std::size_t k) {
        Text& text = texts_[k];
        if (text.current)
            return;
        // Called from several threads at once, so the function handed in must bear that. A text
        // already begun is finished; only those not yet started are left.
        if (stopped()) {
            text.stopped = true;
            return;
        }
        // Set beforehand so that each early return below counts as a failure; it is taken back
        // only when the finished page has replaced the old one.
        text.failed = true;
        const std::string& place = text.source.sitePath;
        sys::Refusal why = sys::Refusal::None;
        // Opened beneath its source folder, through no link, as a plain file.
        sys::FileHandle source =
            sys::OpenBeneath(roots[text.source.root].lock.get(), place.c_str(), sys::MODE_OLDFILE, {}, why);
        if (!source)
            return;
        const std::string pageName = BaseName(text.page);
        const sys::LockHandle folder = sys::LockFolderBeneath(site, FolderOf(place), true);
        // What a killed run was writing of this page goes first.
        if (folder)
            sys::RemoveLeftTemporaries(*folder, [&](std::string_view name) { return name == pageName; });
        sys::Replacement replacing;
        // A folder that could not be locked and a page that could not be begun both end as a null
        // page and share one way out.
        sys::FileHandle page = folder ? sys::BeginReplacing(folder.get(), pageName, replacing) : nullptr;
        if (!page) {
            sys::Abandon(source);
            return;
        }
        // A set given for this very file goes before the CHARSET option.
        const char* set = text.charSetGiven.empty() ? options.CHARSET : text.charSetGiven.c_str();
        std::string chosen;
        bool ok = sys::FPuts(*page, PageHead(place, options)) && WriteTextBody(*source, *page, set, options, chosen) &&
                  sys::FPuts(*page, PageFoot());
        sys::Abandon(source);
        // Called whether or not the writing went well: ok tells it if the new page may take its
        // place.
        if (sys::FinishReplacing(page, replacing, ok)) {
            text.failed = false;
            text.written = true;
            text.record.charSet = chosen;
        }
    });
}

bool SiteTexts::SaveState(const sys::FileLock& site) const {
    bool any = false;
    for (const Text& text : texts_)
        any = any || text.current || text.written;
    // With no page to remember, the state is removed and not written empty. If none was read and
    // none is there, that is already done and counts as success.
    if (!any) {
        if (!lastRead_ && !sys::StampBeneath(site, kTextStateFileName))
            return true;
        return sys::RemoveBeneath(site, kTextStateFileName);
    }
    sys::Replacement replacing;
    sys::FileHandle file = sys::BeginReplacing(&site, kTextStateFileName, replacing);
    if (!file)
        return false;
    bool ok = sys::FPuts(*file, std::string(kTextStateHeader) + "\noptions " + EscapeField(fingerprint_) + "\n");
    for (const Text& text : texts_) {
        // A text that failed or was stopped is left out, so the next run finds no record of it and
        // converts it.
        if (!text.current && !text.written)
            continue;
        const TextRecord& r = text.record;
        // The order of the fields must match what ReadLastState expects; a change here needs a
        // change there and in the header.
        ok = ok && sys::FPuts(*file, "text " + EscapeField(text.source.sitePath) + "\t" + EscapeField(r.sourcePath) +
                                          "\t" + std::to_string(r.stamp.size) + "\t" +
                                          std::to_string(r.stamp.modifiedNs) + "\t" + EscapeField(r.charSetGiven) +
                                          "\t" + EscapeField(r.charSet) + "\n");
    }
    // What the state says is done is not looked at again: it must outlast the machine.
    return sys::FinishReplacing(file, replacing, ok, sys::Durability::Machine);
}

// Turns a link to a file that has become a text into a link to its page, seen from fromFolder.
// Other links stay untouched. The copy's names are emptied because the link no longer leads to a
// copy, and only after copyTo has served for the lookup.
void SiteTexts::Redirect(LinkResolution& link, const std::string& fromFolder) const {
    if (link.kind != LinkKind::File)
        return;
    const auto found = byPlace_.find(link.copyTo);
    if (found == byPlace_.end())
        return;
    const Text& text = texts_[found->second];
    link.kind = LinkKind::Text;
    link.href = RelativeHref(fromFolder, text.page);
    link.reason = text.page;
    link.copyTo.clear();
    link.copyFrom.clear();
}

bool SiteTexts::IsPage(const std::string& place) const {
    // Something must stand before the ending. Case counts, as TextPageOf writes the ending in
    // small letters: "docs/a.txt.html" is looked up as "docs/a.txt".
    if (place.size() <= 5 || place.compare(place.size() - 5, 5, ".html") != 0)
        return false;
    return byPlace_.count(place.substr(0, place.size() - 5)) > 0;
}

bool SiteTexts::IsMade(const std::string& page) const {
    if (!IsPage(page))
        return false;
    // IsPage has just found this place, so at() does not throw.
    const Text& text = texts_[byPlace_.at(page.substr(0, page.size() - 5))];
    return text.written || text.current;
}

std::vector<ListedFile> SiteTexts::Listed() const {
    std::vector<ListedFile> listed;
    for (const Text& text : texts_)
        if (text.current || text.written)
            listed.push_back({text.source.sitePath, RelativeHref("", text.page),
                              std::to_string(text.record.stamp.size) + " bytes", text.record.charSet});
    return listed;
}

// Meaningful only after WritePages, since no text is marked failed or stopped before it. Texts
// that Plan left out do not count against it.
bool SiteTexts::Complete() const {
    for (const Text& text : texts_)
        if (text.failed || text.stopped)
            return false;
    return true;
}

std::string SiteTexts::SummaryLine() const {
    std::size_t written = 0, kept = 0, failed = 0, stopped = 0;
    for (const Text& text : texts_) {
        // The marks are added up as 0 or 1. Three texts, one of them written and two kept, read "3
        // texts: 3 pages (1 by this run, 2 kept)".
        written += text.written;
        kept += text.current;
        failed += text.failed;
        stopped += text.stopped;
    }
    // Nothing is said when there was nothing to do. If every text was left out, the line still
    // appears with zeros, followed by the reasons.
    if (texts_.empty() && leftOut_.empty())
        return "";
    std::string line = std::to_string(texts_.size()) + (texts_.size() == 1 ? " text: " : " texts: ") +
                       std::to_string(written + kept) + ((written + kept) == 1 ? " page (" : " pages (") +
                       std::to_string(written) + " by this run, " + std::to_string(kept) + " kept)";
    if (failed)
        line += ", " + std::to_string(failed) + " not written";
    if (stopped)
        line += ", " + std::to_string(stopped) + " left unwritten by the break";
    line += "\n";
    for (const std::string& note : leftOut_)
        line += "Text left out: " + note + "\n";
    return line;
}

}  // namespace quirlin::site
