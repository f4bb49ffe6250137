#include "site/text_pages.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "engine/address_scan.h"
#include "engine/char_sets.h"
#include "engine/html_char.h"
#include "engine/page_head.h"
#include "engine/version.h"
#include "site/site_store.h"
#include "site/own_pages.h"
#include "site/site_threads.h"
#include "site/way_home.h"
#include "system/drawer_files.h"
#include "system/file_replacing.h"
#include "system/text_compare.h"

namespace quirlin::site {

namespace {

constexpr std::string_view kTextsKind = "texts";

// A line longer than this is converted in parts, each cut at a blank (which
// no address holds) where the part has one: a text of one huge line takes no
// more memory than this.
constexpr std::size_t kLongestPart = 64 * 1024;

bool IsAllowedControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1b; }

// Renders a text's lines into HTML: every byte escaped as the pages escape
// text, bytes beyond ASCII decoded in the text's set, ANSI colour sequences
// (ESC "[" ... a letter) dropped, a carriage return before a line feed
// dropped, and web and e-mail addresses made links.
struct LineRenderer {
    const CharDecoder* decoder = nullptr;
    bool web = true, email = true;
    long invalid = 0;
    const std::array<std::string, 256>& table = HtmlCharTable();

    // A byte that stands for itself in a page.
    static bool StandsForItself(unsigned char c) {
        return (c >= ' ' && c < 127 && c != '<' && c != '>' && c != '&' && c != '"') || c == '\n';
    }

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
            if (c == 0x1b && k + 1 < text.size() && text[k + 1] == '[') {
                std::size_t end = k + 2;
                while (end < text.size() && end < k + 32 && !(text[end] >= 0x40 && text[end] <= 0x7e))
                    ++end;
                if (end < text.size() && end < k + 32) {
                    k = end + 1;
                    continue;
                }
            }
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
                ++k;
                continue;
            }
            if (c >= 128 && decoder) {
                char32_t character = 0;
                const std::size_t length = DecodeCharAt(*decoder, text, k, character, invalid);
                AppendCharacter(out, character);
                k += length;
                continue;
            }
            AppendCharacter(out, c);
            ++k;
        }
    }

    // A character as a page of today may hold it: a control character (which
    // no reference may stand for) as its picture, U+2400 on; the C1 codes of
    // a text read as ISO-8859-1 as the Windows-1252 letters a browser shows
    // for them.
    void AppendCharacter(std::string& out, char32_t character) {
        static constexpr char16_t kWindows1252[32] = {
            0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
        if (character < 32 && character != '\t' && character != '\n' && character != '\f')
            character += 0x2400;
        else if (character == 0x7f)
            character = 0x2421;
        else if (character >= 0x80 && character < 0xa0)
            character = kWindows1252[character - 0x80];
        if (character < 256)
            out += table[character];
        else
            out += "&#" + std::to_string(static_cast<std::uint32_t>(character)) + ";";
    }

    // An address as its label: ASCII only, the mark-up characters as references.
    static void Address(std::string& out, std::string_view address) {
        for (char c : address)
            out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : c == '&' ? "&amp;" : std::string(1, c);
    }

    // An address as its href: what no address may hold as it stands ("<",
    // a quote, a backslash) percent-escaped, as a browser would send it.
    static void Href(std::string& out, std::string_view address) {
        static const char kHex[] = "0123456789ABCDEF";
        for (char c : address) {
            if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
                out += '%';
                out += kHex[static_cast<unsigned char>(c) >> 4];
                out += kHex[static_cast<unsigned char>(c) & 15];
            } else {
                out += c == '&' ? std::string("&amp;") : std::string(1, c);
            }
        }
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

    // Where a web address from `pos` to `end` ends once its host is sound: the
    // host ends at the first byte no host name holds (a "/", ":", "?" or "#"
    // goes on into the path), without the dots that end a sentence. npos
    // when it has no host, or a host of an empty part ("http://", "www..",
    // "www." and nothing after it).
    static std::size_t SoundAddressEnd(std::string_view line, std::size_t pos, std::size_t end) {
        const std::size_t scheme = line.substr(pos, end - pos).find("://");
        const bool www = sys::HasKeywordAt(line, pos, "www.", 4);
        if (scheme == std::string_view::npos && !www)
            return end;   // mailto:, news: and the like name no host
        const std::size_t host = www ? pos : pos + scheme + 3;
        std::size_t hostEnd = host;
        while (hostEnd < end && (IsAsciiLetterOrDigit(static_cast<unsigned char>(line[hostEnd])) ||
                                 line[hostEnd] == '.' || line[hostEnd] == '-'))
            ++hostEnd;
        if (hostEnd == end || std::string_view("/:?#").find(line[hostEnd]) == std::string_view::npos) {
            end = hostEnd;
            while (end > host && line[end - 1] == '.')
                --end;
            hostEnd = end;
        }
        const std::string_view name = line.substr(host, hostEnd - host);
        if (name.size() <= (www ? 4u : 0u) || name.front() == '.' || name.back() == '.' ||
            name.find("..") != std::string_view::npos)
            return std::string_view::npos;
        return end;
    }

    // The web address from `pos` to `end` of the line, as a link.
    void WebLink(std::string& out, std::string_view line, std::size_t pos, std::size_t end) {
        const std::string_view address = line.substr(pos, end - pos);
        out += "<a href=\"";
        if (sys::HasKeywordAt(line, pos, "www.", 4))
            out += "http://";
        Href(out, address);
        out += "\">";
        Address(out, address);
        out += "</a>";
    }

    void Line(std::string& out, std::string_view line) {
        if ((!web && !email) || !MayHoldAddress(line)) {
            Plain(out, line);
            return;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
        std::size_t plainFrom = 0;
        for (std::size_t pos = 0; pos < line.size();) {
            // Every prefix of a web address begins with one of these letters.
            const unsigned char lower = bytes[pos] | 0x20;
            const bool prefixLetter = lower == 'f' || lower == 'g' || lower == 'h' || lower == 'm' || lower == 'n' ||
                                      lower == 't' || lower == 'w';
            if (web && prefixLetter && StartsWebAddress(line, pos)) {
                std::size_t end = WebAddressEnd(line, pos);
                for (std::size_t k = pos; k < end; ++k)
                    if (bytes[k] <= ' ' || bytes[k] >= 127) {
                        end = k;
                        break;
                    }
                end = SoundAddressEnd(line, pos, end);
                if (end == std::string_view::npos) {
                    ++pos;   // no host: text, as a reader wrote it
                    continue;
                }
                Plain(out, line.substr(plainFrom, pos - plainFrom));
                WebLink(out, line, pos, end);
                pos = plainFrom = end;
                continue;
            }
            if (!IsAsciiLetterOrDigit(bytes[pos])) {
                ++pos;
                continue;
            }
            const EmailRun run = AnalyseEmailRun(line, pos);
            const bool mail = email && run.linkAt != std::string_view::npos && run.linkAt >= pos;
            const std::size_t stop = mail ? run.linkAt : run.end;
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
            pos = std::max(run.end, pos + 1);
        }
        Plain(out, line.substr(plainFrom));
    }
};

// A line's characters to the search's words, decoded as the page shows
// them; the terminal's escape sequences are no words.
void TellLine(PageWords& words, std::string_view line, const CharDecoder* decoder) {
    long invalid = 0;
    for (std::size_t k = 0; k < line.size();) {
        std::size_t end = k;
        while (end < line.size() && static_cast<unsigned char>(line[end]) < 128 && line[end] != 0x1b)
            ++end;
        words.Text(line.substr(k, end - k));
        k = end;
        if (k == line.size())
            break;
        if (line[k] == 0x1b) {
            std::size_t stop = k + 1;
            if (stop < line.size() && line[stop] == '[')
                while (++stop < line.size() && stop < k + 32 && !(line[stop] >= 0x40 && line[stop] <= 0x7e)) {
                }
            k = std::min(line.size(), stop + 1);
            words.Text(" ");
            continue;
        }
        if (!decoder) {
            words.Text(line.substr(k, 1));   // ISO-8859-1: each byte its character
            ++k;
            continue;
        }
        char32_t character = 0;
        k += DecodeCharAt(*decoder, line, k, character, invalid);
        words.Character(character);
    }
}

// A file name (UTF-8; a byte that is none of it stands for itself) to the
// search's words.
void TellName(PageWords& words, std::string_view name) {
    for (std::size_t k = 0; k < name.size();) {
        const auto c = static_cast<unsigned char>(name[k]);
        const std::size_t length = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t character = length == 1 ? c : c & (0x3F >> (length - 1));
        bool whole = k + length <= name.size();
        for (std::size_t n = 1; whole && n < length; ++n) {
            const auto next = static_cast<unsigned char>(name[k + n]);
            whole = (next & 0xC0) == 0x80;
            character = character << 6 | (next & 0x3F);
        }
        words.Character(whole && c < 0xF8 ? character : c);
        k += whole ? length : 1;
    }
}

// Where a part of a long line ends: after its last blank, else after its last
// ASCII byte (no character of several bytes is cut), else where it must.
std::size_t PartEnd(std::string_view text, std::size_t limit) {
    const std::size_t blank = text.find_last_of(" \t", limit - 1);
    if (blank != std::string_view::npos && blank > 0)
        return blank + 1;
    for (std::size_t k = limit; k > 0; --k)
        if (static_cast<unsigned char>(text[k - 1]) < 128)
            return k;
    return limit;
}

std::optional<CharDecoder> DecoderFor(CharSetId id) {
    if (id == CharSetId::Latin1 || id == CharSetId::Auto)
        return std::nullopt;
    return MakeCharDecoder(id);
}

// The text from `read` (pieces of it, the last one empty) into `write` (HTML).
template <typename Read, typename Write>
bool RenderText(const Read& read, const Write& write, const CharDecoder* decoder, const OptionSet& options,
                PageWords* words = nullptr) {
    LineRenderer renderer;
    renderer.decoder = decoder;
    renderer.web = !options.NOLINKS;
    renderer.email = !options.NOLINKS && !options.NOEMAIL;
    std::string pending, out;
    bool atEnd = false, endsLine = true;   // what was written ends a line (nothing yet: no line to end)
    while (!atEnd) {
        std::string_view piece;
        if (!read(piece))
            return false;
        atEnd = piece.empty();
        pending.append(piece);
        std::size_t start = 0;
        for (;;) {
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
            if (words)
                TellLine(*words, std::string_view(pending).substr(start, end - start), decoder);
            start = end;
            if (out.size() > kLongestPart) {
                if (!write(out))
                    return false;
                endsLine = out.back() == '\n';
                out.clear();
            }
        }
        pending.erase(0, start);
    }
    if (out.empty() ? !endsLine : out.back() != '\n')
        out += '\n';
    return write(out);
}

// The head of a text's page, as the site's own pages begin. A text says
// nothing of its language: the page takes the site's.
std::string PageHead(const std::string& place, const OptionSet& options) {
    std::string up;
    for (char c : place)
        if (c == '/')
            up += "../";
    const std::string folder = FolderOf(place);
    const std::string name = HtmlText(BaseName(place));
    const std::string description =
        "The text " + name + (folder.empty() ? std::string(" of this site.") : " in " + HtmlText(folder) + "/.");
    return OwnPageHead({name, description, up, ""}, options) + "<nav class=\"own\" aria-label=\"Way home\">\n" +
           WayHomeLineFrom(up, place) + "</nav>\n<main class=\"own\">\n<h1>" + name + "</h1>\n";
}

std::string PageFoot() { return "</main>\n" + OwnPageFoot(); }

}  // namespace

bool LooksLikeText(std::string_view head) {
    if (head.empty())
        return false;
    // A web page under another name ("cheats.htm_Ram") is a page already.
    const std::size_t first = head.find_first_not_of(" \t\r\n\f");
    if (first != std::string_view::npos &&
        (sys::HasKeywordAt(head, first, "<html", 5) || sys::HasKeywordAt(head, first, "<!doctype html", 14)))
        return false;
    std::size_t controls = 0;
    for (unsigned char c : head) {
        if (c == 0)
            return false;
        controls += c < 32 && !IsAllowedControl(c);
    }
    return controls * 50 <= head.size();
}

bool NameKeepsFromTexts(std::string_view name) {
    if (name.empty() || name[0] == '.')
        return true;
    auto endsWith = [&](std::string_view ending) {
        return name.size() > ending.size() && sys::EqualsIgnoringCase(name.substr(name.size() - ending.size()), ending);
    };
    return endsWith(".html") || endsWith(".htm");
}

std::string TextPageOf(const std::string& place) { return place + ".html"; }

bool WriteTextBody(sys::File& source, sys::File& page, const char* set, const OptionSet& options,
                   std::string& chosen, PageWords* words) {
    CharSetId id = CharSetNamed(set).value_or(CharSetId::Latin1);
    if (id == CharSetId::Auto) {
        const std::optional<CharSetId> found = DetectCharSet(source);
        if (!found)
            return false;
        id = *found;
    }
    const std::optional<CharDecoder> decoder = DecoderFor(id);
    chosen = CharSetName(decoder ? id : CharSetId::Latin1);
    std::vector<char> buffer(65536);
    auto read = [&](std::string_view& piece) {
        const long got = sys::Read(source, buffer.data(), static_cast<long>(buffer.size()));
        if (got < 0 || source.ReadFailed())
            return false;
        piece = std::string_view(buffer.data(), static_cast<std::size_t>(got));
        return true;
    };
    auto write = [&](const std::string& html) { return sys::FPuts(page, html); };
    return sys::FPuts(page, ScrollingTextStart("File text") + "\n") &&
           RenderText(read, write, decoder ? &*decoder : nullptr, options, words) && sys::FPuts(page, "</pre>\n");
}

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

namespace {

// The texts of a texts' state file of `version`, by place, with the options'
// digest and the roots' in `fingerprint` and `roots`; false when a line does
// not parse or names a place that is no plain place of the site.
bool ParseTextsState(std::string_view text, int version, const std::vector<SourceRoot>& roots,
                     std::map<std::string, TextRecord>& texts, std::string& fingerprint,
                     std::vector<std::string>& copies) {
    std::vector<std::string> stored;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos && at + 1 < text.size();) {
        const std::size_t end = text.find('\n', at + 1);
        const std::string_view line = text.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        at = end;
        const std::string_view word = line.substr(0, line.find(' '));
        const std::vector<std::string> fields = StoreFields(line.substr(std::min(line.size(), word.size() + 1)));
        unsigned long place = 0;
        TextRecord record;
        if (word == "options" && fields.size() == 1) {
            fingerprint = fields[0];
        } else if (word == "root" && version > 1 && fields.size() == 2 && ReadStoreNumber(fields[0], place) &&
                   place == stored.size() + 1) {
            stored.push_back(fields[1]);
        } else if (word == "text" && fields.size() == (version >= 3 ? 7u : 6u) && IsUsablePlace(fields[0]) &&
                   IsUsablePlace(TextPageOf(fields[0])) && ReadStoreNumber(fields[2], record.stamp.size) &&
                   ReadStoreNumber(fields[3], record.stamp.modifiedNs)) {
            // The release before named sources by their real paths: none is taken now.
            record.sourcePath = version == 1 ? std::string() : RealPathOfStoreSource(roots, stored, fields[1]);
            record.charSetGiven = fields[4];
            record.charSet = fields[5];
            record.wordsFile = version >= 3 ? fields[6] : std::string();
            texts[fields[0]] = std::move(record);
        } else if (word == "copy" && fields.size() == 1 && IsUsablePlace(fields[0]) && !IsHiddenPlace(fields[0])) {
            copies.push_back(fields[0]);
        } else {
            return false;
        }
    }
    return true;
}

// The most of a web page read for the files it names.
constexpr std::size_t kWebPageLookBytes = 4 * 1024 * 1024;

bool IsWebPageName(std::string_view name) {
    auto endsWith = [&](std::string_view ending) {
        return name.size() > ending.size() && sys::EqualsIgnoringCase(name.substr(name.size() - ending.size()), ending);
    };
    return endsWith(".html") || endsWith(".htm");
}

bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The value of the attribute `name` in the tag from `at` to its ">": quoted
// with either quote, or unquoted up to a blank.
std::optional<std::string_view> AttributeOf(std::string_view tag, std::string_view name) {
    for (std::size_t at = 0; at + name.size() < tag.size(); ++at) {
        if (!sys::HasKeywordAt(tag, at, name.data(), static_cast<int>(name.size())) ||
            (at > 0 && IsNameByte(tag[at - 1])))
            continue;
        std::size_t k = at + name.size();
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t' || tag[k] == '\n' || tag[k] == '\r'))
            ++k;
        if (k >= tag.size() || tag[k] != '=')
            continue;
        ++k;
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t' || tag[k] == '\n' || tag[k] == '\r'))
            ++k;
        if (k < tag.size() && (tag[k] == '"' || tag[k] == '\'')) {
            const std::size_t end = tag.find(tag[k], k + 1);
            return tag.substr(k + 1, (end == std::string_view::npos ? tag.size() : end) - k - 1);
        }
        std::size_t end = k;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '\t' && tag[end] != '\n' && tag[end] != '\r' &&
               tag[end] != '>')
            ++end;
        return tag.substr(k, end - k);
    }
    return std::nullopt;
}

int HexValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A relative reference of a page in `folder` as a place of the site, or
// nothing when it has a scheme, starts at a root, climbs out of `package` or
// names a hidden part.
std::optional<std::string> PlaceNamed(std::string_view value, const std::string& folder, const std::string& package) {
    value = value.substr(0, value.find_first_of("#?"));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    if (value.empty() || value.front() == '/' || value.find('\\') != std::string_view::npos)
        return std::nullopt;
    const std::size_t colon = value.find(':');
    if (colon != std::string_view::npos && value.substr(0, colon).find('/') == std::string_view::npos)
        return std::nullopt;   // a scheme ("http:", "data:"), or an Amiga volume
    std::string decoded;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] == '%' && k + 2 < value.size() && HexValue(value[k + 1]) >= 0 && HexValue(value[k + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(value[k + 1]) * 16 + HexValue(value[k + 2]));
            k += 2;
        } else {
            decoded += value[k];
        }
    }
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= folder.size() && !folder.empty();) {
        const std::size_t slash = std::min(folder.find('/', start), folder.size());
        parts.push_back(folder.substr(start, slash - start));
        start = slash + 1;
    }
    for (std::size_t start = 0; start <= decoded.size();) {
        const std::size_t slash = std::min(decoded.find('/', start), decoded.size());
        const std::string part = decoded.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        if (part[0] == '.' || part.find('\0') != std::string::npos)
            return std::nullopt;
        parts.push_back(part);
    }
    std::string place;
    for (const std::string& part : parts)
        place += (place.empty() ? "" : "/") + part;
    const bool inside = package.empty() || (place.size() > package.size() && place.compare(0, package.size(), package) == 0 &&
                                            place[package.size()] == '/');
    if (!inside || !IsUsablePlace(place))
        return std::nullopt;
    return place;
}

std::size_t PlaceDepth(const std::string& folder) {
    return folder.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/'));
}

// The depth of a package: a folder one below the one that holds every guide
// (or every web page, without guides), as the index's table of contents lists.
std::size_t PackageDepth(const std::vector<GuideSource>& others, const std::vector<GuideSource>& guides) {
    std::vector<std::string> folders;
    for (const GuideSource& guide : guides)
        folders.push_back(FolderOf(guide.sitePath));
    if (folders.empty())
        for (const GuideSource& file : others)
            if (IsWebPageName(BaseName(file.sitePath)))
                folders.push_back(FolderOf(file.sitePath));
    std::string common = folders.empty() ? std::string() : folders.front();
    for (const std::string& folder : folders)
        while (!common.empty() && folder != common && folder.compare(0, common.size() + 1, common + "/") != 0)
            common = FolderOf(common);
    return PlaceDepth(common) + 1;
}

}  // namespace

std::vector<std::string> NamedBesidePage(std::string_view html, const std::string& folder,
                                         const std::string& package) {
    std::vector<std::string> named;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const bool img = sys::HasKeywordAt(html, at + 1, "img", 3);
        const bool link = sys::HasKeywordAt(html, at + 1, "link", 4);
        if (!img && !link)
            continue;
        const std::size_t nameEnd = at + 1 + (img ? 3 : 4);
        if (nameEnd < html.size() && IsNameByte(html[nameEnd]))
            continue;   // <imgx>, <linked>
        const std::size_t end = html.find('>', nameEnd);
        const std::string_view tag = html.substr(nameEnd, (end == std::string_view::npos ? html.size() : end) - nameEnd);
        if (const std::optional<std::string_view> value = AttributeOf(tag, img ? "src" : "href"))
            if (std::optional<std::string> place = PlaceNamed(*value, folder, package))
                named.push_back(std::move(*place));
    }
    return named;
}

WebPages FindWebPages(const std::vector<SourceRoot>& roots, const std::vector<GuideSource>& others,
                      const std::vector<GuideSource>& guides, const SiteTexts& texts) {
    const std::size_t packageDepth = PackageDepth(others, guides);
    std::unordered_set<std::string> guideFolders;
    for (const GuideSource& guide : guides)
        guideFolders.insert(guide.sitePath);
    auto inGuideFolder = [&](const std::string& place) {
        for (std::size_t slash = place.find('/'); slash != std::string::npos; slash = place.find('/', slash + 1))
            if (guideFolders.count(place.substr(0, slash)))
                return true;
        return false;
    };
    std::map<std::string, const GuideSource*> byPlace;
    for (const GuideSource& file : others)
        byPlace.emplace(file.sitePath, &file);

    WebPages found;
    std::unordered_set<std::string> copied;
    auto copy = [&](const GuideSource& file) {
        if (!texts.IsPage(file.sitePath) && copied.insert(file.sitePath).second)
            found.copies.push_back({file.sitePath, file.root, file.sourcePath});
    };
    for (const GuideSource& file : others) {
        const std::string& place = file.sitePath;
        if (file.stamp.size <= 0 || !IsWebPageName(BaseName(place)) || IsHiddenPlace(place) || !IsUsablePlace(place) ||
            inGuideFolder(place) || guideFolders.count(place) || texts.IsPage(place))
            continue;
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle page = sys::OpenBeneath(roots[file.root].lock.get(), place.c_str(), sys::MODE_OLDFILE, {}, why);
        if (!page)
            continue;
        std::string html(std::min<std::size_t>(static_cast<std::size_t>(file.stamp.size), kWebPageLookBytes), '\0');
        const long got = sys::Read(*page, html.data(), static_cast<long>(html.size()));
        sys::Abandon(page);
        if (got < 0)
            continue;
        html.resize(static_cast<std::size_t>(got));
        copy(file);
        found.listed.push_back({place, RelativeHref("", place), std::to_string(file.stamp.size) + " bytes", "web page"});
        std::string package = FolderOf(place);
        while (PlaceDepth(package) > packageDepth)
            package = FolderOf(package);
        for (const std::string& named : NamedBesidePage(html, FolderOf(place), package)) {
            const auto beside = byPlace.find(named);
            if (beside != byPlace.end() && beside->second->root == file.root && !inGuideFolder(named) &&
                !guideFolders.count(named))
                copy(*beside->second);
        }
    }
    return found;
}

void SiteTexts::ReadLastState(const sys::FileLock& site, const std::vector<SourceRoot>& roots, std::string& warning) {
    warning.clear();
    last_.clear();
    lastCopies_.clear();
    lastFingerprint_.clear();
    lastRead_ = false;
    const sys::LockHandle store = LockStore(site, false);
    // Without the store's texts, those of the release before may be there.
    std::string text;
    StoreFileFound found = store ? ReadStoreFile(*store, kStoreTextsName, text) : StoreFileFound::None;
    const bool old = found == StoreFileFound::None;
    if (old)
        found = ReadStoreFile(site, kOldTextsStateName, text);
    if (found == StoreFileFound::None)
        return;
    const std::optional<int> version = StoreVersionOf(text, kTextsKind);
    std::map<std::string, TextRecord> texts;
    std::vector<std::string> copies;
    if (found == StoreFileFound::Read && version && (*version == kTextsVersion || *version == 2 || (old && *version == 1)) &&
        ParseTextsState(text, *version, roots, texts, lastFingerprint_, copies)) {
        last_ = std::move(texts);
        lastCopies_ = std::move(copies);
        lastRead_ = true;
        return;
    }
    // A state that cannot be read whole names nothing to remove.
    lastFingerprint_.clear();
    const std::string name = old ? kOldTextsStateName : kStoreTextsName;
    const std::string shown = old ? name : std::string(kStoreFolder) + "/" + name;
    const bool setAside = SetStoreFileAside(old ? site : *store, name);
    warning = "quirlin-site: WARNING: the texts' state file " + shown + " could not be used; " +
              (setAside ? "it is set aside as " + shown + kSetAsideSuffix : std::string("it is left as it is")) +
              " and the page of every text is written anew\n";
}

namespace {

// Which of the other files are texts, by index: read on several threads, and
// not at all when the last run found a text that has not changed (`last`).
std::vector<char> FindTexts(const std::vector<GuideSource>& others, const std::map<std::string, TextRecord>& last,
                            int threads) {
    std::vector<char> isText(others.size(), 0);
    OnThreads(others.size(), ThreadsFor(others.size(), threads, 16), [&](std::size_t k) {
        const GuideSource& file = others[k];
        if (file.stamp.size <= 0 || NameKeepsFromTexts(BaseName(file.sitePath)))
            return;
        // A text of the last run that has not changed is not read again.
        const auto known = last.find(file.sitePath);
        if (known != last.end() && known->second.sourcePath == file.sourcePath && known->second.stamp == file.stamp) {
            isText[k] = 1;
            return;
        }
        sys::Refusal why = sys::Refusal::None;
        sys::FileHandle handle = sys::OpenPlainFile(file.sourcePath.c_str(), why);
        if (!handle)
            return;
        std::string head(kTextSniffBytes, '\0');
        const long got = sys::Read(*handle, head.data(), static_cast<long>(head.size()));
        sys::Abandon(handle);
        if (got > 0) {
            head.resize(static_cast<std::size_t>(got));
            isText[k] = LooksLikeText(head);
        }
    });
    return isText;
}

// Why a text gets no page at `page`: a name the site keeps, or a guide's
// folder that is the page or holds it; empty when it may have it.
std::string WhyNoPage(const GuideSource& file, const std::string& page,
                      const std::unordered_set<std::string>& guideFolders) {
    if (!IsUsablePlace(file.sitePath) || !IsUsablePlace(page))
        return file.sitePath + " (the site keeps the name " + page + " for itself)";
    if (guideFolders.count(page))
        return file.sitePath + " (its page " + page + " is the folder of a guide)";
    // Two sources may hold the same name, a guide in one, a folder in the
    // other: a page in a guide's folder would take the place of its pages.
    for (std::size_t slash = page.find('/'); slash != std::string::npos; slash = page.find('/', slash + 1))
        if (guideFolders.count(page.substr(0, slash)) > 0)
            return file.sitePath + " (its page " + page + " is in the folder of a guide)";
    return "";
}

}  // namespace

void SiteTexts::Plan(const sys::FileLock& site, const std::vector<GuideSource>& others,
                     const std::vector<GuideSource>& guides, const std::vector<CharSetItem>& items,
                     const OptionSet& options, int threads) {
    const std::vector<char> isText = FindTexts(others, last_, threads);
    std::unordered_set<std::string> guideFolders, sources;
    for (const GuideSource& guide : guides)
        guideFolders.insert(guide.sitePath);
    texts_.clear();
    byPlace_.clear();
    leftOut_.clear();
    for (std::size_t k = 0; k < others.size(); ++k) {
        if (!isText[k] || !sources.insert(others[k].sourcePath).second)
            continue;
        const GuideSource& file = others[k];
        const std::string page = TextPageOf(file.sitePath);
        if (std::string why = WhyNoPage(file, page, guideFolders); !why.empty()) {
            leftOut_.push_back(std::move(why));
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
        if (found != last_.end() && lastFingerprint_ == StoreDigest(fingerprint_) &&
            found->second.sourcePath == file.sourcePath &&
            found->second.stamp == file.stamp && found->second.charSetGiven == text.charSetGiven &&
            sys::StampBeneath(site, page)) {
            text.current = true;
            text.record = found->second;
        }
        byPlace_.emplace(file.sitePath, texts_.size());
        texts_.push_back(std::move(text));
    }
    (void)options;
    // The pages of the last run's texts that are gone; each name was checked
    // when the state was read, and is removed beneath the site.
    lastGone_ = false;
    for (const auto& [place, record] : last_)
        if (!byPlace_.count(place)) {
            lastGone_ = true;
            (void)sys::RemoveBeneath(site, TextPageOf(place));   // one left stays as litter
        }
    last_.clear();
}

bool SiteTexts::CheckWords(SiteSearch& search) {
    std::vector<std::string> places;
    for (const Text& text : texts_)
        places.push_back(text.source.sitePath);
    search.SetTexts(std::move(places));
    bool changed = lastGone_;
    for (std::size_t k = 0; k < texts_.size(); ++k) {
        Text& text = texts_[k];
        if (text.current && !search.KeepTextRun(k, text.record.wordsFile))
            text.current = false;
        changed = changed || !text.current;
    }
    return changed;
}

void SiteTexts::WritePages(const sys::FileLock& site, const std::vector<SourceRoot>& roots, const OptionSet& options,
                           int threads, const std::function<bool()>& stopped, SiteSearch* search) {
    OnThreads(texts_.size(), ThreadsFor(texts_.size(), threads, 16), [&](std::size_t k) {
        Text& text = texts_[k];
        if (text.current)
            return;
        if (stopped()) {
            text.stopped = true;
            return;
        }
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
        sys::FileHandle page = folder ? sys::BeginReplacing(folder.get(), pageName, replacing) : nullptr;
        if (!page) {
            sys::Abandon(source);
            return;
        }
        const char* set = text.charSetGiven.empty() ? options.CHARSET : text.charSetGiven.c_str();
        std::string chosen;
        // The text's result: its page, titled by the text's name.
        SearchWordsCollector words;
        words.PageStarted(text.page);
        TellName(words, BaseName(place));
        words.TitleEnded();
        bool ok = sys::FPuts(*page, PageHead(place, options)) &&
                  WriteTextBody(*source, *page, set, options, chosen, &words) && sys::FPuts(*page, PageFoot());
        sys::Abandon(source);
        words.PageEnded();
        if (sys::FinishReplacing(page, replacing, ok)) {
            text.failed = false;
            text.written = true;
            text.record.charSet = chosen;
            text.record.wordsFile = search ? search->TextWritten(k, words.Finish()) : std::string();
        }
    });
}

bool SiteTexts::SaveState(const sys::FileLock& site, const std::vector<SourceRoot>& roots) const {
    bool any = !copies_.empty();
    for (const Text& text : texts_)
        any = any || text.current || text.written;
    // The texts' state of the release before goes once the store holds the texts' own.
    const bool oldGone = sys::RemoveBeneath(site, kOldTextsStateName);
    if (!any) {
        const sys::LockHandle store = LockStore(site, false);
        return oldGone && (!store || sys::RemoveBeneath(*store, kStoreTextsName));
    }
    std::string state = StoreVersionLine(kTextsKind, kTextsVersion) + "\noptions " + StoreDigest(fingerprint_) + "\n";
    const std::vector<std::string> digests = RootDigests(roots);
    for (std::size_t k = 0; k < digests.size(); ++k)
        state += "root " + std::to_string(k + 1) + "\t" + digests[k] + "\n";
    for (const Text& text : texts_) {
        if (!text.current && !text.written)
            continue;
        const TextRecord& r = text.record;
        state += "text " + EscapeStoreValue(text.source.sitePath) + "\t" +
                 EscapeStoreValue(StoreSourceName(roots, r.sourcePath)) + "\t" + std::to_string(r.stamp.size) + "\t" +
                 std::to_string(r.stamp.modifiedNs) + "\t" + EscapeStoreValue(r.charSetGiven) + "\t" +
                 EscapeStoreValue(r.charSet) + "\t" + EscapeStoreValue(r.wordsFile) + "\n";
    }
    for (const std::string& place : copies_)
        state += "copy " + EscapeStoreValue(place) + "\n";
    const sys::LockHandle store = LockStore(site, true);
    sys::Replacement replacing;
    sys::FileHandle file = store ? sys::BeginReplacing(store.get(), kStoreTextsName, replacing) : nullptr;
    if (!file)
        return false;
    // What the state says is done is not looked at again: it must outlast the machine.
    const bool ok = sys::FPuts(*file, state);
    return sys::FinishReplacing(file, replacing, ok, sys::Durability::Machine) && oldGone;
}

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

void SiteTexts::RemoveGoneCopies(const sys::FileLock& site, const std::vector<GuideSource>& guides,
                                 const std::vector<std::string>& copied,
                                 const std::function<bool(const std::string&)>& copiedForALink) {
    copies_ = copied;
    const std::unordered_set<std::string> now(copied.begin(), copied.end());
    std::unordered_set<std::string> guideFolders;
    for (const GuideSource& guide : guides)
        guideFolders.insert(guide.sitePath);
    for (const std::string& place : lastCopies_) {
        bool inGuide = guideFolders.count(place) > 0;
        for (std::size_t slash = place.find('/'); slash != std::string::npos && !inGuide;
             slash = place.find('/', slash + 1))
            inGuide = guideFolders.count(place.substr(0, slash)) > 0;
        // What holds the name now (a guide's page, a text's, a copy for a
        // link) stays; each name was checked when the state was read.
        if (!now.count(place) && !inGuide && !IsPage(place) && !copiedForALink(place))
            (void)sys::RemoveBeneath(site, place);   // one left stays as litter
    }
    lastCopies_.clear();
}

bool SiteTexts::IsPage(const std::string& place) const {
    if (place.size() <= 5 || place.compare(place.size() - 5, 5, ".html") != 0)
        return false;
    return byPlace_.count(place.substr(0, place.size() - 5)) > 0;
}

bool SiteTexts::IsMade(const std::string& page) const {
    if (!IsPage(page))
        return false;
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

std::vector<std::string> SiteTexts::WordsFiles() const {
    std::vector<std::string> files;
    for (const Text& text : texts_)
        if ((text.current || text.written) && !text.record.wordsFile.empty())
            files.push_back(text.record.wordsFile);
    return files;
}

bool SiteTexts::Complete() const {
    for (const Text& text : texts_)
        if (text.failed || text.stopped)
            return false;
    return true;
}

std::string SiteTexts::SummaryLine() const {
    std::size_t written = 0, kept = 0, failed = 0, stopped = 0;
    for (const Text& text : texts_) {
        written += text.written;
        kept += text.current;
        failed += text.failed;
        stopped += text.stopped;
    }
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
