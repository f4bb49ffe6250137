#include "engine/text_line.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "engine/body_tokens.h"
#include "engine/char_sets.h"
#include "engine/html_char.h"
#include "engine/inline_commands.h"
#include "engine/page_words.h"
#include "engine/run.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool Put(sys::File& page, std::string_view text) { return sys::FPuts(page, text); }

bool WriteAddress(sys::File& page, const BodyToken& token) {
    const std::string_view address = token.text;
    if (token.kind == TokenKind::MailAddress) {
        // Every byte of the run stands for itself: none needs a reference.
        return Put(page, "<a href=\"mailto:") && Put(page, address) && Put(page, "\">") && Put(page, address) &&
               Put(page, "</a>");
    }
    return Put(page, "<a href=\"") && (!sys::HasKeywordAt(address, 0, "www.", 4) || Put(page, "http://")) &&
           WriteGuideAddress(page, address) && Put(page, "\">") && WriteGuideAddress(page, address) &&
           Put(page, "</a>");
}

// A run of text with bytes that need references: straight into the page's
// buffer when it fits there at the longest reference for every byte, as it
// nearly always does, else through the encoder. The page gets the same bytes.
bool WriteEncodedRun(sys::File& page, std::string_view text) {
    const std::size_t room = sys::OutputRoom(page);
    if (page.Failed() || room == 0 || text.size() > (room - 1) / sizeof(HtmlCharSlot::text))
        return WriteHtmlText(page, text);
    const auto& slots = HtmlCharSlots();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    char* out = sys::OutputCursor(page);
    std::size_t j = 0;
    // Sixteen bytes to a test, stored at once; the cursor moves on by those
    // before the first byte picked, which gets its reference ("@", the one
    // other byte a run holds that the test picks, gets itself).
    while (j + 16 <= n) {
        const unsigned mask = StretchLookMask(bytes + j, false, false);
        std::memcpy(out, bytes + j, 16);
        if (mask == 0) {
            out += 16;
            j += 16;
            continue;
        }
        const auto plain = static_cast<std::size_t>(std::countr_zero(mask));
        out = PlaceHtmlChar(out + plain, slots, bytes[j + plain]);
        j += plain + 1;
    }
    for (; j < n; ++j)
        out = PlaceHtmlChar(out, slots, bytes[j]);
    sys::SetOutputCursor(page, out);
    return true;
}

// A run of bytes that stand for themselves, into the page's buffer sixteen
// bytes to a store where the line goes on far enough past the run (what is
// stored past its end is written over by what follows): most runs are short,
// and a copy of any length would cost a call each.
bool PutRun(sys::File& page, std::string_view text, const char* lineEnd) {
    const std::size_t n = text.size();
    if (page.Failed() || n + 16 >= sys::OutputRoom(page))
        return Put(page, text);
    char* out = sys::OutputCursor(page);
    const char* from = text.data();
    if (static_cast<std::size_t>(lineEnd - from) >= ((n + 15) & ~std::size_t{15})) {
        for (std::size_t k = 0; k < n; k += 16)
            std::memcpy(out + k, from + k, 16);
    } else {
        std::memcpy(out, from, n);
    }
    sys::SetOutputCursor(page, out + n);
    return true;
}

// Text straight into the page's buffer as the scanner passes it.
struct PagePlacer {
    static constexpr bool kPlaces = true;
    char* cursor;
    const std::array<HtmlCharSlot, 256>& slots;

    void Block(const unsigned char* from) { std::memcpy(cursor, from, 16); }
    void Skip(std::size_t n) { cursor += n; }
    void Four(const unsigned char* from) {
        std::memcpy(cursor, from, 4);
        cursor += 4;
    }
    void Byte(unsigned char c) { cursor = PlaceHtmlChar(cursor, slots, c); }
    void Bytes(const unsigned char* from, std::size_t n) {
        std::memcpy(cursor, from, n);
        cursor += n;
    }
    void Back(std::size_t n) { cursor -= n; }
};

}  // namespace

bool ConvertTextLine(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber) {
    std::size_t openLinkAt = npos;
    if (!ConvertTextLine(page, run, changes, line, lineNumber, openLinkAt))
        return false;
    return openLinkAt == npos || WriteUnclosedLink(page, run, changes, line.substr(openLinkAt), lineNumber);
}

bool WriteUnclosedLink(sys::File& page, const Run& run, RunChanges& changes, std::string_view command,
                       long lineNumber) {
    // Text of the guide, read in its set as every other text is.
    if (!WriteDecodedText(page, run, changes, command))
        return false;
    TellPageWords(run, lineNumber, command);   // the visitor reads it as any other text
    RunEvent warning;
    warning.warning = WarningKind::UnclosedLink;
    warning.line = lineNumber;
    TellWarning(run, warning);
    return true;
}

bool ConvertTextLine(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber,
                     std::size_t& openLinkAt) {
    openLinkAt = npos;
    if (run.SmartWrap() && line.size() <= 1 && !Put(page, "<br>"))
        return false;
    return ConvertBodyText(page, run, changes, line, lineNumber, openLinkAt);
}

bool ConvertBodyText(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber) {
    std::size_t openLinkAt = npos;
    if (!ConvertBodyText(page, run, changes, line, lineNumber, openLinkAt))
        return false;
    return openLinkAt == npos || WriteUnclosedLink(page, run, changes, line.substr(openLinkAt), lineNumber);
}

bool ConvertBodyText(sys::File& page, const Run& run, RunChanges& changes, std::string_view line,
                     long lineNumber,
                     std::size_t& openLinkAt) {
    openLinkAt = npos;
    const OptionSet& options = run.options;
    BodyScanRules rules;
    rules.email = !options.NOEMAIL;
    rules.web = !options.NOLINKS;
    rules.decoded = run.charDecoder != nullptr;
    rules.alink = changes.commandWriter != nullptr && changes.commandWriter->AlinkIsLink();
    BodyScanner scanner(line, lineNumber, rules);
    const char* const lineEnd = line.data() + line.size();
    const std::size_t n = line.size();
    const auto& slots = HtmlCharSlots();
    BodyToken token;
    bool direct = false;
    const bool listened = run.console.listener != nullptr;
    for (;;) {
        // Straight into the buffer when the rest of the line fits there at the
        // longest text for every byte, as it nearly always does: a run then
        // costs no test of the room and no second pass. Either way the page gets
        // the same bytes. A run stored so leaves room for the rest, so the room
        // is looked at again only after other writing.
        if (!direct) {
            const std::size_t room = sys::OutputRoom(page);
            direct = !page.Failed() && room > 0 && n - scanner.pos() <= (room - 1) / sizeof(HtmlCharSlot::text);
        }
        if (direct) {
            PagePlacer out{sys::OutputCursor(page), slots};
            const bool more = scanner.Next(token, out);
            sys::SetOutputCursor(page, out.cursor);
            if (!more)
                break;
            direct = token.placed;
        } else if (!scanner.Next(token)) {
            break;
        }
        switch (token.kind) {
        case TokenKind::Text:
            if (listened)
                TellText(run, lineNumber, token.text);
            if (token.placed)
                break;
            if (token.marks == kTextPlain ? !PutRun(page, token.text, lineEnd) : !WriteEncodedRun(page, token.text))
                return false;
            break;
        case TokenKind::WebAddress:
        case TokenKind::MailAddress:
            if (!WriteAddress(page, token))
                return false;
            if (listened)
                TellText(run, lineNumber, token.text, EventKind::Address);
            break;
        case TokenKind::Foreign: {
            char32_t character = 0;
            const std::size_t length = DecodeCharAt(*run.charDecoder, line, token.at, character, changes.invalidCharacters);
            if (!WriteCharacter(page, character))
                return false;
            if (listened)
                TellCharacter(run, lineNumber, character);
            scanner.ResumeAt(token.at + length);
            break;
        }
        case TokenKind::Link:
        case TokenKind::Command: {
            const CommandOutcome command = ConvertInlineCommand(page, run, changes, line, token);
            switch (command.step) {
            case CommandStep::GoOn:
                scanner.ResumeAt(command.next);
                break;
            case CommandStep::LineDone:
                return true;
            case CommandStep::LinkOpen:
                openLinkAt = token.at;
                return true;
            case CommandStep::Failed:
                return false;
            }
            break;
        }
        }
    }
    return true;
}

}  // namespace quirlin
