/*
 * Chooses the language of a guide's pages and sets the console up to write them with the site's
 * header. CheckLanguageItems prepares the items that LanguageOf later searches; FrameWebPages
 * hands LanguageOf to the console as a callback, to be run once there is text to guess from. Links
 * in the header are relative, built on the climb that UpFrom works out from the guide's site path.
 */
#include "site/guide_pages.h"

#include "engine/web_page.h"
#include "site/way_home.h"
#include "system/file_tree.h"

namespace quirlin::site {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One "../" for each folder between the guide's folder and the site's top.
std::string UpFrom(const std::string& sitePath) {
    // Starts with one step because the guide is itself a folder of pages: "a/b.guide" gives
    // "../../".
    std::string up = "../";
    for (char c : sitePath)
        if (c == '/')
            up += "../";
    return up;
}

}  // namespace

bool IsLanguageTag(std::string_view code) {
    if (code.empty() || code.size() > 35)
        return false;
    std::size_t k = 0;
    while (k < code.size() && IsLetter(code[k]))
        ++k;
    if (k < 2 || k > 3)
        return false;
    while (k < code.size()) {
        if (code[k] != '-')
            return false;
        // Steps over the "-", so `start` is the part's first character. In "pt-BR" the part is 2
        // long; "en-" leaves k at `start` and is refused.
        const std::size_t start = ++k;
        while (k < code.size() && (IsLetter(code[k]) || IsDigit(code[k])))
            ++k;
        if (k == start || k - start > 8)
            return false;
    }
    return true;
}

std::optional<std::vector<CharSetItem>> CheckLanguageItems(
    const std::vector<std::pair<std::string, std::string>>& given, std::string& error) {
    std::vector<CharSetItem> items;
    for (const auto& [path, code] : given) {
        if (!IsLanguageTag(code)) {
            error = "no language code: " + code + " (LANG " + path + "=" + code + ")";
            return std::nullopt;
        }
        const std::string real = sys::RealPath(path);
        if (real.empty()) {
            error = "no file or folder " + path + " (LANG " + path + "=" + code + ")";
            return std::nullopt;
        }
        // The code is stored in the item's `set`, which lets CharSetItemFor serve languages too,
        // with the same nearest-path rule.
        items.push_back({real, code});
    }
    return items;
}

std::string LanguageOf(const LanguageChoice& choice, const std::string& realPath, std::string_view text) {
    if (const char* named = CharSetItemFor(choice.items, realPath))
        return named;
    if (choice.guesser) {
        // An empty guess means no answer, and the fallback stands.
        std::string guess = sys::GuessLanguage(*choice.guesser, text);
        if (!guess.empty())
            return guess;
    }
    return choice.fallback;
}

std::string GuidePageHeader(const std::string& sitePath) {
    const std::string up = UpFrom(sitePath);
    return "<header class=\"qtop\"><nav aria-label=\"Way home\">" + WayHomeLinks(up, sitePath) + "</nav>" +
           SearchFormHtml(up) + "</header>\n";
}

void FrameWebPages(RunConsole& console, const std::string& sitePath, const std::string& realPath,
                   const LanguageChoice& choice) {
    console.headLines.clear();   // the page mode writes the viewport itself
    console.webPage.on = true;
    console.webPage.top = UpFrom(sitePath);
    console.webPage.lang = choice.fallback;
    // `choice` is held by reference and must outlive the console's use of this callback;
    // `realPath` is copied.
    console.webPage.languageOf = [&choice, realPath](std::string_view text) {
        return LanguageOf(choice, realPath, text);
    };
    const std::string header = GuidePageHeader(sitePath);
    // The header depends on the guide alone, so it is built once and the callback ignores its
    // argument.
    console.pageTop = [header](std::string_view) { return header; };
}

}  // namespace quirlin::site
