#include "engine/page_names.h"

#include <cstring>

#include "engine/guide_reader.h"
#include "engine/html_char.h"
#include "system/text_compare.h"

namespace quirlin {

const char* PageExtension(const OptionSet& set) { return set.MSDOS ? ".htm" : ".html"; }

void StoredNameOf(const NodeName& name, std::string& out, const OptionSet& set) {
    out.assign(set.LINKADD ? set.LINKADD : "");
    if (name.missing)
        return;
    for (char c : name.text) {
        if (name.quoted && c == ' ')
            c = '_';
        else if (c == ':')
            c = '/';
        else
            c = static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
        out += c;
    }
    out += PageExtension(set);
}

void NodeFileName(const char* text, std::string& out, const OptionSet& set) {
    StoredNameOf(ReadNodeName(text), out, set);
}

void PageNameOf(const NodeName& name, std::string& pageName, const OptionSet& set) {
    pageName.clear();
    for (const char c : name.text) {
        if (name.quoted)
            pageName += (c == ' ' || c == ':') ? '_' : static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
        else
            pageName += c == ':' ? '/' : static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
    }
    pageName += PageExtension(set);
}

const char* PageNameOf(const char* nodeLine, std::string& pageName, const OptionSet& set) {
    const NodeName name = ReadNodeLineName(nodeLine);
    PageNameOf(name, pageName, set);
    return name.after;
}

bool PageNameStaysInside(const std::string& pageName) {
    if (!pageName.empty() && pageName.front() == '/')
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = pageName.find('/', start);
        std::size_t length = (end == std::string::npos ? pageName.size() : end) - start;
        if (length == 2 && pageName.compare(start, 2, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

namespace {

// The stem of a node link: A-Z lowered, blanks and colons made "_", then trailing
// "_" dropped and after them one trailing double quote.
std::size_t LinkStemEnd(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == ':' || name[end - 1] == '_'))
        --end;
    if (end > 0 && name[end - 1] == '"')
        --end;
    return end;
}

char LinkStemChar(char c) {
    return c == ' ' || c == ':' ? '_' : static_cast<char>(sys::FoldAscii(static_cast<unsigned char>(c)));
}

// Any length is taken.
bool WriteLinkStem(sys::File& page, std::string_view name, PageAddressPart part) {
    const std::size_t end = LinkStemEnd(name);
    char chunk[256];
    std::size_t used = 0;
    for (std::size_t k = 0; k < end; ++k) {
        const char c = LinkStemChar(name[k]);
        chunk[used++] = c;
        if (used == sizeof chunk || k + 1 == end) {
            if (!WritePageAddress(page, std::string_view(chunk, used), part))
                return false;
            used = 0;
        }
    }
    return true;
}

// Behind a LINKADD text that holds a "#" (as in single-file mode, where it is
// just that) the page name is a fragment.
PageAddressPart PartAfter(const char* linkadd) {
    return linkadd && std::strchr(linkadd, '#') ? PageAddressPart::Fragment : PageAddressPart::Path;
}

}  // namespace

std::string LinkStemOf(std::string_view name) {
    std::string stem(name.substr(0, LinkStemEnd(name)));
    for (char& c : stem)
        c = LinkStemChar(c);
    return stem;
}

std::string LinkPageOf(std::string_view name, const OptionSet& set) {
    return std::string(set.LINKADD ? set.LINKADD : "") + LinkStemOf(name) + PageExtension(set);
}

bool WriteLinkTarget(sys::File& page, std::string_view name, const OptionSet& set) {
    return (!set.LINKADD || sys::FPuts(page, set.LINKADD)) && WriteLinkStem(page, name, PartAfter(set.LINKADD)) &&
           sys::FPuts(page, PageExtension(set));
}

bool WriteNodeTarget(sys::File& page, std::string_view target, const OptionSet& set) {
    std::string_view prefix = set.LINKADD ? std::string_view(set.LINKADD) : std::string_view();
    if (!prefix.empty() && target.substr(0, prefix.size()) == prefix) {
        if (!sys::FPuts(page, prefix))
            return false;
        target.remove_prefix(prefix.size());
        return WritePageAddress(page, target, PartAfter(set.LINKADD));
    }
    return WritePageAddress(page, target, PageAddressPart::Path);
}

const std::string* PreviousTarget(const NodeEntry* node) {
    if (!node)
        return nullptr;
    return !node->prev.empty() ? &node->prev : node->predecessor ? &node->predecessor->name : nullptr;
}

const std::string* NextTarget(const NodeEntry* node) {
    if (!node)
        return nullptr;
    return !node->next.empty() ? &node->next : node->successor ? &node->successor->name : nullptr;
}

const std::string& IndexTarget(const Run& run, const NodeEntry* node) {
    return node && !node->index.empty() ? node->index : run.guideIndexName;
}

const std::string& HelpTarget(const Run& run, const NodeEntry* node) {
    return node && !node->help.empty() ? node->help : run.guideHelpName;
}

const char* MainPageName(const OptionSet& set) { return set.MSDOS ? "main.htm" : "main.html"; }

void ResolveOtherFileTarget(const Run& run, const char* text, long line, std::string& target,
                            std::uint8_t& resolved, std::uint8_t which) {
    resolved = static_cast<std::uint8_t>(resolved & ~which);
    if (!run.console.resolveLink)
        return;
    // The name as NodeFileName reads it, before it is made a page name.
    const std::string_view name = ReadNodeName(text).text;
    if (name.find('/') == std::string_view::npos)
        return;
    if (std::optional<std::string> href = run.console.resolveLink(name, line)) {
        target = std::move(*href);
        resolved = static_cast<std::uint8_t>(resolved | which);
    }
}

bool IsResolvedTarget(const Run& run, const NodeEntry* node, std::uint8_t which) {
    if (!node)
        return (which == kIndexTarget || which == kHelpTarget) && (run.resolvedGuideTargets & which);
    const std::string* own = which == kPrevTarget    ? &node->prev
                             : which == kNextTarget  ? &node->next
                             : which == kTocTarget   ? &node->toc
                             : which == kHelpTarget  ? &node->help
                                                     : &node->index;
    if (!own->empty())
        return (node->resolvedTargets & which) != 0;
    return (which == kIndexTarget || which == kHelpTarget) && (run.resolvedGuideTargets & which);
}

}  // namespace quirlin
