#include "engine/full_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/address_scan.h"
#include "engine/attribute_commands.h"
#include "engine/body_tokens.h"
#include "engine/char_sets.h"
#include "engine/guide_reader.h"
#include "engine/page_words.h"
#include "engine/text_line.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool Put(sys::File& page, std::string_view text) { return sys::FPuts(page, text); }

// The pens are drawn in the Workbench's own colours (kWorkbenchPalette), on
// a grey panel, so that white (shine, highlight) reads as it did on the Amiga.
// Where the first versions' font colours differ from the Workbench's (fill and
// background), kPenNames says so: those stay the default pages' alone.
constexpr int kPanelPen = 0;
constexpr int kBlackPen = 1, kWhitePen = 2;

// A pen is a named pen (index into kPenNames) or a number: numbers are stored
// as 100 + the pen, so that the style class can say which it was.
constexpr int kNumberedPen = 100;

int PaletteIndex(int pen) {
    const int number = pen >= kNumberedPen ? pen - kNumberedPen : kPenNames[pen].workbenchPen;
    return number < 16 ? number : 8 + (number - 8) % 8;
}

const char* ColourOf(int pen) { return kWorkbenchPalette[pen < 0 ? kPanelPen : PaletteIndex(pen)]; }

// The relative luminance of a colour "#rrggbb", as WCAG 2 defines it.
double Luminance(const char* colour) {
    auto channel = [colour](int at) {
        int value = 0;
        std::from_chars(colour + at, colour + at + 2, value, 16);
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

// The contrast ratio of two colours, 1 to 21.
double Contrast(const char* one, const char* other) {
    const double a = Luminance(one), b = Luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Every pen is readable: text whose colour is too near its background's (a
// contrast below 3:1, the least that WCAG asks of large text) is drawn in
// black or white, whichever stands out more; one of them always has 4.5:1.
constexpr double kLeastContrast = 3.0;
// A collection's own pages ask of every pen what WCAG asks of body text.
constexpr double kLeastWebContrast = 4.5;

const char* ReadableForeground(int foreground, int background, double least = kLeastContrast) {
    const char* text = ColourOf(foreground < 0 ? 1 + kNumberedPen : foreground);
    const char* ground = ColourOf(background);
    if (Contrast(text, ground) >= least)
        return text;
    const char* black = kWorkbenchPalette[kBlackPen];
    const char* white = kWorkbenchPalette[kWhitePen];
    return Contrast(white, ground) > Contrast(black, ground) ? white : black;
}

std::string ClassOf(int pen, bool background) {
    std::string name = background ? "agbg" : "ag";
    if (pen >= kNumberedPen)
        return name + "pen" + std::to_string(pen - kNumberedPen);
    const std::string_view base = kPenNames[pen].styleClass.substr(2);
    return name + std::string(base);
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool ParseNumber(std::string_view text, int& value) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The arguments of a macro call: separated by blanks, a quoted one up to its
// closing quote.
std::vector<std::string_view> SplitArguments(std::string_view text) {
    std::vector<std::string_view> arguments;
    std::size_t k = 0;
    while (k < text.size()) {
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
            ++k;
        if (k == text.size())
            break;
        if (text[k] == '"') {
            const std::size_t end = text.find('"', k + 1);
            const std::size_t stop = end == npos ? text.size() : end;
            arguments.push_back(text.substr(k + 1, stop - k - 1));
            k = end == npos ? text.size() : end + 1;
        } else {
            const std::size_t start = k;
            while (k < text.size() && text[k] != ' ' && text[k] != '\t')
                ++k;
            arguments.push_back(text.substr(start, k - start));
        }
    }
    return arguments;
}

// The end of a command whose word ends at `from`: its "}", passing over quoted
// arguments, which may hold one.
std::size_t CommandClose(std::string_view line, std::size_t from) {
    bool quoted = false;
    for (std::size_t k = from; k < line.size(); ++k) {
        if (line[k] == '"')
            quoted = !quoted;
        else if (line[k] == '}' && !quoted)
            return k;
        else if (line[k] == '\n')
            break;
    }
    return line.find('}', from);
}

const Macro* FindMacro(const MacroTable& macros, std::string_view name) {
    const auto found = macros.find(name);
    return found == macros.end() ? nullptr : &found->second;
}

const Macro* LookUpMacro(const FullFormat& format, std::string_view name) {
    if (const Macro* local = FindMacro(format.nodeMacros, name))
        return local;
    return FindMacro(format.documentMacros, name);
}

void Warn(const Run& run, long lineNumber, WarningKind kind, std::string_view what = {}) {
    RunEvent warning;
    warning.warning = kind;
    warning.line = lineNumber;
    warning.text = what;
    TellWarning(run, warning);
}

struct Expansion {
    FullFormat& format;
    const Run& run;
    long lineNumber;
    std::size_t work = 0;
    bool stopped = false;   // a bound was met: the calls still to come are dropped
};

std::string Substitute(std::string_view body, const std::vector<std::string_view>& arguments) {
    std::string text;
    for (std::size_t k = 0; k < body.size(); ++k) {
        if (body[k] == '$' && k + 1 < body.size() && body[k + 1] >= '1' && body[k + 1] <= '9') {
            std::size_t end = k + 1;
            int number = 0;
            while (end < body.size() && body[end] >= '0' && body[end] <= '9' && number < 1000)
                number = number * 10 + (body[end++] - '0');
            if (static_cast<std::size_t>(number) <= arguments.size())
                text.append(arguments[static_cast<std::size_t>(number) - 1]);
            k = end - 1;
        } else {
            text += body[k];
        }
    }
    return text;
}

bool IsEscaped(std::string_view text, std::size_t at) {
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

bool ExpandInto(Expansion& expansion, std::string_view text, int depth, std::string& out) {
    bool called = false;
    std::size_t copied = 0, pos = 0;
    for (;;) {
        const std::size_t at = text.find("@{", pos);
        if (at == npos)
            break;
        pos = at + 2;
        if (IsEscaped(text, at) || IsLinkCommandAt(text, at))
            continue;
        const std::size_t wordEnd = CommandWordEnd(text, at + 2);
        const Macro* macro = LookUpMacro(expansion.format, text.substr(at + 2, wordEnd - at - 2));
        if (!macro)
            continue;
        const std::size_t close = CommandClose(text, wordEnd);
        const std::size_t end = close == npos ? text.size() - (text.ends_with('\n') ? 1 : 0) : close;
        out.append(text.substr(copied, at - copied));
        copied = pos = close == npos ? end : close + 1;
        called = true;
        if (expansion.stopped)
            continue;
        const std::string body = Substitute(macro->body, SplitArguments(text.substr(wordEnd, end - wordEnd)));
        expansion.work += body.size() + 1;
        expansion.format.runExpansionWork += body.size() + 1;
        if (expansion.format.runExpansionWork > kMaxRunExpansionWork) {
            if (!expansion.format.runBudgetSpent)
                Warn(expansion.run, expansion.lineNumber, WarningKind::MacroBudgetSpent, macro->name);
            expansion.format.runBudgetSpent = true;
            expansion.stopped = true;
        } else if (depth >= kMaxMacroDepth) {
            Warn(expansion.run, expansion.lineNumber, WarningKind::MacroTooDeep, macro->name);
            expansion.stopped = true;
        } else if (out.size() + body.size() > kMaxExpandedLine || expansion.work > kMaxExpansionWork) {
            Warn(expansion.run, expansion.lineNumber, WarningKind::MacroTooFar, macro->name);
            expansion.stopped = true;
        } else {
            ExpandInto(expansion, body, depth + 1, out);
        }
    }
    out.append(text.substr(copied));
    if (out.size() > kMaxExpandedLine && !expansion.stopped) {
        Warn(expansion.run, expansion.lineNumber, WarningKind::ExpansionCut);
        expansion.stopped = true;
    }
    if (out.size() > kMaxExpandedLine)
        out.resize(kMaxExpandedLine);
    return called;
}

// "@macro name body": the definition, or nothing when the line names none.
// A line the reader took for a macro: "@macro", a blank or a tab, the name and its text.
bool ParseMacroLine(std::string_view line, Macro& macro) {
    std::size_t k = 6;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
        ++k;
    const std::size_t nameEnd = CommandWordEnd(line, k);
    if (nameEnd == k)
        return false;
    macro.name.assign(line.substr(k, nameEnd - k));
    // The value rule of the other commands: one quote off each end.
    std::string rest(line.substr(nameEnd));
    if (!rest.ends_with('\n'))
        rest += '\n';
    macro.body = ValueOf(rest.c_str());
    return true;
}

// A line the reader took for "@tabsize" and its number.
bool ParseTabSize(std::string_view line, int& size) {
    int value = 0;
    if (!ParseNumber(line.substr(8), value) || value < 1 || value > 80)
        return false;
    size = value;
    return true;
}

// A later definition replaces an earlier one of the same name, its name as
// written too (a warning names the macro so).
void DefineMacro(MacroTable& macros, Macro macro) {
    const auto found = macros.find(std::string_view(macro.name));
    if (found != macros.end()) {
        found->second = std::move(macro);
        return;
    }
    std::string key = macro.name;
    macros.emplace(std::move(key), std::move(macro));
}

BlockStyle WantedBlock(const FullFormat& format) {
    BlockStyle block;
    block.fixed = format.code || format.mode == WrapMode::Fixed;
    block.justification = format.justification;
    if (!block.fixed) {
        // A first line hangs no further left than the panel's edge, as fixed-
        // width text does: beyond it the text would be cut off by the panel.
        block.leftIndent = std::max(0, format.leftIndent);
        block.paragraphIndent = std::max(format.paragraphIndent, -block.leftIndent);
    }
    return block;
}

const char* JustificationName(Justification j) {
    return j == Justification::Center ? "center" : j == Justification::Right ? "right" : "left";
}

bool OpenBlock(sys::File& page, FullFormat& format, const BlockStyle& block) {
    std::string tag;
    if (block.fixed) {
        // The blocks of a node follow each other without a gap, as the lines did.
        tag = "<pre class=\"agbody\" style=\"margin: 0";
        if (block.justification != Justification::Left)
            tag += std::string("; text-align: ") + JustificationName(block.justification);
        tag += "\">\n";   // a browser drops this line feed, so the text's own count
    } else {
        tag = "<p class=\"agbody\"";
        if (block.justification != Justification::Left && !format.webPage)
            tag += std::string(" align=\"") + JustificationName(block.justification) + "\"";
        std::string style;
        if (block.justification != Justification::Left && format.webPage)
            style += std::string("text-align: ") + JustificationName(block.justification) + "; ";
        if (!format.varWidth)
            style += "font-family: monospace; ";
        if (block.leftIndent)
            style += "margin-left: " + std::to_string(block.leftIndent) + "ch; ";
        if (block.paragraphIndent)
            style += "text-indent: " + std::to_string(block.paragraphIndent) + "ch; ";
        if (!style.empty()) {
            style.resize(style.size() - 2);
            tag += " style=\"" + style + "\"";
        }
        tag += ">";
    }
    format.openBlock = block;
    format.blockOpen = true;
    format.newBlock = false;
    return Put(page, tag);
}

bool CloseInline(sys::File& page, FullFormat& format) {
    const InlineStyle open = format.openStyle;
    format.openStyle = InlineStyle{};
    return (open.foreground < 0 && open.background < 0 ? true : Put(page, "</span>")) &&
           (!open.underline || Put(page, "</u>")) && (!open.italic || Put(page, "</i>")) &&
           (!open.bold || Put(page, "</b>"));
}

std::string SpanOf(int foreground, int background, bool webPage) {
    std::string span = "<span class=\"";
    if (foreground >= 0)
        span += ClassOf(foreground, false);
    if (background >= 0)
        span += (foreground >= 0 ? " " : "") + ClassOf(background, true);
    span += '"';
    // Black on the panel is what the panel gives already; only the class is needed.
    const std::string_view colour =
        ReadableForeground(foreground, background, webPage ? kLeastWebContrast : kLeastContrast);
    if (background >= 0 || colour != kWorkbenchPalette[kBlackPen]) {
        span += " style=\"color: ";
        span.append(colour);
        if (background >= 0)
            span += std::string("; background-color: ") + ColourOf(background);
        span += '"';
    }
    span += '>';
    return span;
}

// The span of each pair of pens is made once a pass: pens change at nearly
// every other word of some guides.
const std::string& SpanFor(FullFormat& format, int foreground, int background) {
    if (foreground < kNumberedPen && background < kNumberedPen) {
        std::string& span = format.namedSpans[static_cast<std::size_t>((foreground + 1) * 9 + background + 1)];
        if (span.empty())
            span = SpanOf(foreground, background, format.webPage);
        return span;
    }
    const int key = (foreground + 1) * 1024 + (background + 1);
    auto found = format.spans.find(key);
    if (found == format.spans.end())
        found = format.spans.emplace(key, SpanOf(foreground, background, format.webPage)).first;
    return found->second;
}

bool OpenInline(sys::File& page, FullFormat& format) {
    const InlineStyle& style = format.style;
    if ((style.bold && !Put(page, "<b>")) || (style.italic && !Put(page, "<i>")) ||
        (style.underline && !Put(page, "<u>")))
        return false;
    if ((style.foreground >= 0 || style.background >= 0) &&
        !Put(page, SpanFor(format, style.foreground, style.background)))
        return false;
    format.openStyle = style;
    return true;
}

bool CloseBlock(sys::File& page, FullFormat& format) {
    if (!format.blockOpen)
        return true;
    format.blockOpen = false;
    return CloseInline(page, format) && Put(page, format.openBlock.fixed ? "</pre>\n" : "</p>\n");
}

bool Prepare(sys::File& page, FullFormat& format, bool blankLine = false) {
    if (!format.nodeOpen) {
        // The node's panel: the grey of pen 0, its text in the Workbench's
        // black. It holds all its text: a line wider than the window scrolls
        // inside it, on its grey, rather than running on over the white page.
        static const std::string panel = std::string("<div class=\"agnode\" style=\"background-color: ") +
                                         kWorkbenchPalette[kPanelPen] + "; color: " + kWorkbenchPalette[kBlackPen] +
                                         "; padding: 0.5em; overflow-x: auto\">\n";
        // A panel that scrolls must be reachable by the keyboard, links in it or
        // none, and a reader's screen reader names what the focus came to.
        static const std::string webPanel =
            panel.substr(0, panel.size() - 2) + " tabindex=\"0\" role=\"region\" aria-label=\"Page text\">\n";
        if (!Put(page, format.webPage ? webPanel : panel))
            return false;
        format.nodeOpen = true;
    }
    const BlockStyle wanted = WantedBlock(format);
    if (!format.blockOpen || format.newBlock || !(wanted == format.openBlock)) {
        if (!CloseBlock(page, format) || !OpenBlock(page, format, wanted))
            return false;
    }
    if (format.lineStart && format.openBlock.fixed) {
        // An empty line gets no indent, and leaves the paragraph's first line to come.
        format.lineStart = false;
        format.lineIndent = 0;
        if (!blankLine) {
            const int indent = format.leftIndent + (format.paragraphStart ? format.paragraphIndent : 0);
            format.paragraphStart = false;
            format.lineIndent = std::max(0, indent);
        }
        format.columnKnownAt = npos;
        if (format.lineIndent > 0) {
            if (!CloseInline(page, format) ||
                !Put(page, std::string(static_cast<std::size_t>(format.lineIndent), ' ')))
                return false;
        }
    }
    if (!(format.style == format.openStyle))
        return CloseInline(page, format) && OpenInline(page, format);
    return true;
}

// Whether a byte lies between a command's "@{" and its "}": the last of the two
// before it tells. Asked for places in rising order, it reads each byte once,
// however many tabs a line holds.
struct CommandTracker {
    std::size_t scanned = 0;
    bool inside = false;

    bool InsideAt(std::string_view text, std::size_t at) {
        for (; scanned < at; ++scanned) {
            if (text[scanned] == '}')
                inside = false;
            else if (text[scanned] == '{' && scanned >= 1 && text[scanned - 1] == '@')
                inside = true;
        }
        return inside;
    }
};

bool CustomTabs(const FullFormat& format) { return !format.tabStops.empty() || format.tabSize != 8; }

int NextTabStop(const FullFormat& format, int column) {
    if (format.tabStops.empty())
        return (column / format.tabSize + 1) * format.tabSize;
    for (const int stop : format.tabStops)
        if (stop > column)
            return stop;
    return column + 1;
}

// Where the bytes from `from` that are neither "@" nor "\\" end, at `stop` at most.
std::size_t PlainStretchEnd(std::string_view line, std::size_t from, std::size_t stop) {
    const char* begin = line.data() + from;
    const std::size_t length = stop - from;
    const void* at = std::memchr(begin, '@', length);
    const std::size_t atEnd = at ? static_cast<std::size_t>(static_cast<const char*>(at) - begin) : length;
    const void* escape = std::memchr(begin, '\\', atEnd);
    const std::size_t end = escape ? static_cast<std::size_t>(static_cast<const char*>(escape) - begin) : atEnd;
    return from + end;
}

// The characters of UTF-8 text: its bytes but the continuation bytes.
int CharactersIn(std::string_view text) {
    int count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The column of the page's line at `pos` of the line being converted: what has
// been written of it since it began, commands taking no room.
int ColumnAt(FullFormat& format, const Run& run, std::string_view line, std::size_t pos) {
    int column = format.lineIndent;
    const bool utf8 = run.charDecoder && run.charDecoder->utf8;
    std::size_t k = format.lineFrom;
    // The walk goes on from the tab before, so a line costs one walk however
    // many tabs it holds.
    if (format.columnKnownAt != npos && format.columnKnownAt <= pos) {
        k = format.columnKnownAt;
        column = format.knownColumn;
    }
    const std::size_t stop = std::min(pos, line.size());
    while (k < stop) {
        // A stretch without commands or escapes is counted in one go: tabs come
        // in most lines of some guides, and the walk is most of their cost.
        const std::size_t plainEnd = PlainStretchEnd(line, k, stop);
        if (plainEnd > k) {
            column += utf8 ? CharactersIn(line.substr(k, plainEnd - k)) : static_cast<int>(plainEnd - k);
            k = plainEnd;
            continue;
        }
        const auto c = static_cast<unsigned char>(line[k]);
        if (IsCommandStart(line, k)) {
            std::size_t labelStart = 0;
            if (IsLinkCommandAt(line, k, labelStart)) {
                const std::size_t labelEnd = line.find('"', labelStart);
                if (labelEnd != npos)
                    column += static_cast<int>(labelEnd - labelStart);
            } else if (sys::EqualsIgnoringCase(line.substr(k + 2, CommandWordEnd(line, k + 2) - k - 2), "tab")) {
                column = NextTabStop(format, column);
            }
            const std::size_t close = line.find('}', k);
            k = close == npos ? line.size() : close + 1;
            continue;
        }
        if (c == '\\') {
            if (k + 1 < line.size() && (line[k + 1] == '@' || line[k + 1] == '\\'))
                ++column;
            k += 2;
            continue;
        }
        if (!(utf8 && (c & 0xC0) == 0x80))
            ++column;
        ++k;
    }
    format.columnKnownAt = pos;
    format.knownColumn = column;
    return column;
}

bool PenNamed(std::string_view name, int& pen) {
    name = Trimmed(name);
    for (std::size_t k = 0; k < std::size(kPenNames); ++k) {
        if (sys::EqualsIgnoringCase(kPenNames[k].name, name)) {
            pen = static_cast<int>(k);
            return true;
        }
    }
    return false;
}

bool PenNumbered(std::string_view text, int& pen) {
    int number = 0;
    if (!ParseNumber(text, number) || number < 0 || number > 255)
        return false;
    pen = kNumberedPen + number;
    return true;
}

// The command's effect on the state and the page; false when its arguments are
// not understood (the caller warns), with `failed` on a write failure.
bool Apply(sys::File& page, const Run& run, FullFormat& format, Attribute meaning, std::string_view arguments,
           std::string_view line, std::size_t pos, std::size_t after, bool& failed) {
    auto write = [&](std::string_view text) {
        failed = failed || !Prepare(page, format) || !Put(page, text);
    };
    // A line break or a tab parts the words on either side of it.
    if (run.console.listener && (meaning == Attribute::Line || meaning == Attribute::Par || meaning == Attribute::Tab))
        TellText(run, 0, " ");
    int value = 0;
    switch (meaning) {
    case Attribute::Bold: format.style.bold = true; return true;
    case Attribute::Unbold: format.style.bold = false; return true;
    case Attribute::Italic: format.style.italic = true; return true;
    case Attribute::Unitalic: format.style.italic = false; return true;
    case Attribute::Underline: format.style.underline = true; return true;
    case Attribute::Ununderline: format.style.underline = false; return true;
    case Attribute::Plain:
        format.style.bold = format.style.italic = format.style.underline = false;
        return true;
    case Attribute::Foreground:
        return PenNamed(arguments, format.style.foreground);
    case Attribute::Background:
        return PenNamed(arguments, format.style.background);
    case Attribute::APen:
        return PenNumbered(arguments, format.style.foreground);
    case Attribute::BPen:
        return PenNumbered(arguments, format.style.background);
    case Attribute::JLeft: format.justification = Justification::Left; return true;
    case Attribute::JCenter: format.justification = Justification::Center; return true;
    case Attribute::JRight: format.justification = Justification::Right; return true;
    case Attribute::LIndent:
    case Attribute::PIndent:
        if (!ParseNumber(arguments, value) || value < -200 || value > 200)
            return false;
        (meaning == Attribute::LIndent ? format.leftIndent : format.paragraphIndent) = value;
        format.paragraphStart = true;
        return true;
    case Attribute::PDefault:
        format.leftIndent = format.paragraphIndent = 0;
        format.justification = Justification::Left;
        format.tabStops.clear();
        format.paragraphStart = true;
        return true;
    case Attribute::Line:
    case Attribute::Par:
        if (format.mode == WrapMode::Fixed || format.code) {
            write(meaning == Attribute::Par ? "\n\n" : "\n");
            format.lineStart = true;
            format.lineFrom = after;
            format.lineIndent = 0;
            format.columnKnownAt = npos;
        } else if (meaning == Attribute::Line) {
            write("<br>\n");
        } else {
            format.newBlock = true;
        }
        if (meaning == Attribute::Par)
            format.paragraphStart = true;
        return true;
    case Attribute::SetTabs: {
        std::vector<int> stops;
        for (std::string_view stop : SplitArguments(arguments)) {
            if (!ParseNumber(stop, value) || value < 1 || value > 1000)
                return false;
            stops.push_back(value);
        }
        std::sort(stops.begin(), stops.end());
        format.tabStops = std::move(stops);
        return true;
    }
    case Attribute::ClearTabs:
        format.tabStops.clear();
        format.tabSize = format.documentTabSize;
        return true;
    case Attribute::Tab:
        if ((format.mode == WrapMode::Fixed || format.code) && CustomTabs(format)) {
            failed = !Prepare(page, format);
            const int column = ColumnAt(format, run, line, pos);
            write(std::string(static_cast<std::size_t>(NextTabStop(format, column) - column), ' '));
        } else {
            write("&#009;");
        }
        return true;
    case Attribute::AmigaGuide:
        write("<b>AmigaGuide&reg;</b>");
        return true;
    case Attribute::Code: format.code = true; return true;
    case Attribute::Body: format.code = false; return true;
    case Attribute::Unknown:
        return false;
    }
    return false;
}

}  // namespace

std::size_t FoldedNameHash::operator()(std::string_view name) const {
    // FNV-1a over the folded bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name)
        hash = (hash ^ sys::FoldAscii(static_cast<unsigned char>(c))) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

bool FoldedNameEqual::operator()(std::string_view a, std::string_view b) const {
    return sys::EqualsIgnoringCase(a, b);
}

namespace {

void NoteDocumentLine(FullFormat& format, const GuideLine& read, std::string_view line) {
    Macro macro;
    if (read.kind == LineKind::Macro && ParseMacroLine(line, macro))
        DefineMacro(format.documentMacros, std::move(macro));
    else if (read.kind == LineKind::TabSize)
        ParseTabSize(line, format.documentTabSize);
}

void StartFullFormatNode(FullFormat& format, const Run& run) {
    // A fresh table, not a cleared one: clearing sweeps every bucket a node of
    // many macros left, at each node after it.
    if (!format.nodeMacros.empty())
        format.nodeMacros = MacroTable();
    format.mode = run.WordWrap() ? WrapMode::Word : run.SmartWrap() ? WrapMode::Smart : WrapMode::Fixed;
    format.varWidth = run.options.VARWIDTH != 0;
    format.webPage = run.console.webPage.on;
    format.code = false;
    format.justification = Justification::Left;
    format.leftIndent = format.paragraphIndent = 0;
    format.tabStops.clear();
    format.tabSize = format.documentTabSize;
    format.style = InlineStyle{};
    format.openStyle = InlineStyle{};
    format.nodeOpen = format.blockOpen = format.newBlock = false;
    format.lineStart = format.paragraphStart = true;
    format.lineFrom = 0;
    format.lineIndent = 0;
    format.columnKnownAt = npos;
}

void NoteNodeLine(FullFormat& format, const OptionSet& options, const GuideLine& read, std::string_view line) {
    Macro macro;
    switch (read.kind) {
    case LineKind::Macro:
        if (ParseMacroLine(line, macro))
            DefineMacro(format.nodeMacros, std::move(macro));
        break;
    case LineKind::TabSize:
        ParseTabSize(line, format.tabSize);
        break;
    case LineKind::WordWrap:
        if (!options.NOAUTO)
            format.mode = WrapMode::Word;
        break;
    case LineKind::SmartWrap:
        if (!options.NOAUTO)
            format.mode = WrapMode::Smart;
        break;
    default:
        break;
    }
}

}  // namespace

bool ExpandMacros(FullFormat& format, const Run& run, std::string_view line, long lineNumber,
                  std::string& out) {
    out.clear();
    Expansion expansion{format, run, lineNumber};
    expansion.stopped = format.runBudgetSpent;
    return ExpandInto(expansion, line, 0, out);
}

namespace {

// A body line, or with `continued` a link command joined to the line after it,
// which goes on with the page's line where the command stood.
bool ConvertFullFormatLine(FullFormat& format, sys::File& page, const Run& run, RunChanges& changes,
                           std::string_view line, long lineNumber, bool continued, OpenLink& open) {
    open = OpenLink{};
    std::string_view text = line;
    if ((!format.documentMacros.empty() || !format.nodeMacros.empty()) &&
        std::memchr(text.data(), '@', text.size()) && ExpandMacros(format, run, text, lineNumber, format.expanded))
        text = format.expanded;
    const bool fixed = format.mode == WrapMode::Fixed || format.code;
    if (fixed && CustomTabs(format) && std::memchr(text.data(), '\t', text.size())) {
        // A tab byte is a tab command, so that both find the stop alike.
        format.rewritten.clear();
        std::size_t copied = 0;
        CommandTracker tracker;
        for (std::size_t tab = text.find('\t'); tab != npos; tab = text.find('\t', tab + 1)) {
            if (tracker.InsideAt(text, tab))
                continue;
            format.rewritten.append(text.substr(copied, tab - copied)).append("@{tab}");
            copied = tab + 1;
        }
        format.rewritten.append(text.substr(copied));
        text = format.rewritten;
    }
    const bool blank = !continued && (text.empty() || text == "\n");
    format.lineFrom = 0;
    format.columnKnownAt = npos;
    if (continued) {
        // The command stood at this column of the page's line, which goes on.
        format.lineIndent = format.openLinkColumn;
    } else {
        format.lineStart = true;
        format.lineIndent = 0;
    }
    if (blank && format.mode == WrapMode::Smart && !format.code) {
        // An empty line ends a paragraph of flowing text.
        format.newBlock = true;
        return true;
    }
    const bool startsWithCommand = text.size() > 2 && IsAttributeCommandAt(text, 0);
    if (!continued && !startsWithCommand && !Prepare(page, format, blank))
        return false;
    if (!ConvertBodyText(page, run, changes, text, lineNumber, open.at))
        return false;
    if (open.at != npos) {
        open.text = text.substr(open.at);
        format.openLinkColumn = ColumnAt(format, run, text, open.at);
    }
    if (fixed && blank)
        format.paragraphStart = true;
    return true;
}

CommandOutcome ConvertFullFormatCommand(FullFormat& format, sys::File& page, const Run& run, std::string_view line,
                                        BodyToken command) {
    ReadAttributeCommand(line, command);
    const long lineNumber = command.lineNumber;
    const std::size_t pos = command.at;
    const std::string_view word = command.word;
    const std::string_view arguments = command.arguments;
    const std::size_t after = command.end;
    const std::size_t close = command.closed ? command.end - 1 : npos;

    bool failed = false;
    const Attribute meaning = AttributeNamed(word);
    if (!Apply(page, run, format, meaning, arguments, line, pos, after, failed) && !failed) {
        if (meaning == Attribute::Unknown) {
            // The word alone, as it stands: it may run to the end of a long line.
            Warn(run, lineNumber, WarningKind::CommandSkipped, word);
        } else {
            std::string named(word);
            named.append(Trimmed(arguments).empty() ? "" : " ").append(Trimmed(arguments));
            Warn(run, lineNumber, WarningKind::CommandSkipped, named);
        }
    }
    if (failed)
        return {CommandStep::Failed, pos};
    // The styles and the block are brought up to date once a run of commands
    // ends, just before the text that they apply to.
    const bool commandFollows = after + 2 < line.size() && IsAttributeCommandAt(line, after);
    if (!commandFollows && after < line.size() && !Prepare(page, format, line.substr(after) == "\n"))
        return {CommandStep::Failed, pos};
    if (close == npos)
        return {CommandStep::LineDone, line.size()};
    return {CommandStep::GoOn, after};
}

bool EndFullFormatNode(FullFormat& format, sys::File& page) {
    if (!format.nodeOpen)
        return true;
    format.nodeOpen = false;
    return CloseBlock(page, format) && Put(page, "</div>\n");
}

// The full format as the page pass's body writer, and the inline commands'
// writer of attribute commands while it lasts.
class FullFormatWriter final : public BodyWriter, public CommandWriter {
public:
    FullFormatWriter(const Run& run, RunChanges& changes) : run_(run), changes_(changes) {
        changes_.commandWriter = this;
    }
    ~FullFormatWriter() override { changes_.commandWriter = nullptr; }
    FullFormatWriter(const FullFormatWriter&) = delete;
    FullFormatWriter& operator=(const FullFormatWriter&) = delete;

    void NoteDocumentLine(const GuideLine& read, std::string_view line) override {
        quirlin::NoteDocumentLine(format_, read, line);
    }
    // A node without a title gets its name as written.
    std::string TitleOfUntitled(const NodeName& name) const override { return std::string(name.text); }
    bool StartBody(sys::File&) override {
        StartFullFormatNode(format_, run_);
        return true;
    }
    void NoteNodeLine(const GuideLine& read, std::string_view line) override {
        quirlin::NoteNodeLine(format_, run_.options, read, line);
    }
    // The full format lays out its own lines (wrap modes, tab stops).
    bool WriteLine(sys::File& page, std::string_view line, long lineNumber, bool continued,
                   OpenLink& open) override {
        return ConvertFullFormatLine(format_, page, run_, changes_, line, lineNumber, continued, open);
    }
    bool EndLine(sys::File& page) override {
        return format_.mode != WrapMode::Word || format_.code || Put(page, "<br>");
    }
    bool EndBody(sys::File& page) override { return EndFullFormatNode(format_, page); }

    CommandOutcome ConvertAttribute(sys::File& page, std::string_view line, const BodyToken& command) override {
        return ConvertFullFormatCommand(format_, page, run_, line, command);
    }
    bool BeforeLink(sys::File& page) override { return Prepare(page, format_); }
    bool AlinkIsLink() const override { return true; }

private:
    const Run& run_;
    RunChanges& changes_;
    FullFormat format_;
};

}  // namespace

std::unique_ptr<BodyWriter> MakeFullFormatWriter(const Run& run, RunChanges& changes) {
    return std::make_unique<FullFormatWriter>(run, changes);
}

}  // namespace quirlin
