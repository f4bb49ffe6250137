#include "site/site_state.h"

#include <charconv>
#include <sstream>

namespace quirlin::site {

const char* const kStateFileName = ".quirlin-site";

namespace {

constexpr const char* kHeader = "quirlin-site state 1";

// Values are one line each: a line feed, a carriage return and the backslash
// are written as escapes.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\' && k + 1 < text.size()) {
            const char c = text[++k];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += text[k];
        }
    }
    return out;
}

const char* StateWord(GuideState state) {
    return state == GuideState::Converted ? "converted" : state == GuideState::Failed ? "failed" : "unfinished";
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
    auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && at == text.data() + text.size();
}

}  // namespace

bool WriteSiteState(const std::string& folder, const SiteState& state) {
    std::string text = std::string(kHeader) + "\noptions " + Escape(state.options) + "\n";
    for (const auto& [place, guide] : state.guides) {
        text += "guide " + Escape(place) + "\nsource " + Escape(guide.sourcePath) + "\nstamp " +
                std::to_string(guide.stamp.size) + " " + std::to_string(guide.stamp.modifiedNs) + "\nstate " +
                StateWord(guide.state) + "\ndatabase " + Escape(guide.facts.database) + "\nversion " +
                Escape(guide.facts.version) + "\ntitle " + Escape(guide.facts.firstTitle) + "\nfirst " +
                Escape(guide.facts.firstPage) + "\n";
        for (const std::string& page : guide.facts.pages)
            text += "page " + Escape(page) + "\n";
        for (const std::string& file : guide.files)
            text += "file " + Escape(file) + "\n";
        if (!guide.messages.empty())
            text += "messages " + Escape(guide.messages) + "\n";
        for (const std::string& warning : guide.warnings)
            text += "warning " + Escape(warning) + "\n";
        text += "warnings " + std::to_string(guide.warningCount) + "\n";
        for (const CrossLink& link : guide.links)
            text += "link " + std::to_string(link.line) + " " + Escape(link.href.empty() ? "-" : link.href) + " " +
                    Escape(link.name) + "\n";
        text += "end\n";
    }
    return sys::ReplaceWholeFile(folder + "/" + kStateFileName, text);
}

SiteState ReadSiteState(const std::string& folder) {
    std::string text;
    if (!sys::ReadWholeFile(folder + "/" + kStateFileName, text))
        return {};
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader)
        return {};
    SiteState state;
    std::string place;
    GuideRecord guide;
    bool ok = true;
    while (ok && std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        const std::string_view word = std::string_view(line).substr(0, blank);
        const std::string_view value =
            blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
        if (word == "options") {
            state.options = Unescape(value);
        } else if (word == "guide") {
            place = Unescape(value);
            guide = GuideRecord{};
        } else if (word == "source") {
            guide.sourcePath = Unescape(value);
        } else if (word == "stamp") {
            const std::size_t gap = value.find(' ');
            ok = gap != std::string_view::npos && ReadNumber(value.substr(0, gap), guide.stamp.size) &&
                 ReadNumber(value.substr(gap + 1), guide.stamp.modifiedNs);
        } else if (word == "state") {
            guide.state = value == "converted" ? GuideState::Converted
                          : value == "failed"  ? GuideState::Failed
                                               : GuideState::Unfinished;
        } else if (word == "database") {
            guide.facts.database = Unescape(value);
        } else if (word == "version") {
            guide.facts.version = Unescape(value);
        } else if (word == "title") {
            guide.facts.firstTitle = Unescape(value);
        } else if (word == "first") {
            guide.facts.firstPage = Unescape(value);
        } else if (word == "page") {
            guide.facts.pages.push_back(Unescape(value));
        } else if (word == "file") {
            guide.files.push_back(Unescape(value));
        } else if (word == "messages") {
            guide.messages = Unescape(value);
        } else if (word == "warning") {
            guide.warnings.push_back(Unescape(value));
        } else if (word == "warnings") {
            ok = ReadNumber(value, guide.warningCount);
        } else if (word == "link") {
            CrossLink link;
            const std::size_t first = value.find(' ');
            const std::size_t second = first == std::string_view::npos ? first : value.find(' ', first + 1);
            ok = second != std::string_view::npos && ReadNumber(value.substr(0, first), link.line);
            if (ok) {
                link.href = Unescape(value.substr(first + 1, second - first - 1));
                if (link.href == "-")
                    link.href.clear();
                link.name = Unescape(value.substr(second + 1));
                guide.links.push_back(std::move(link));
            }
        } else if (word == "end") {
            state.guides[place] = std::move(guide);
            guide = GuideRecord{};
        } else {
            ok = false;
        }
    }
    // A state that cannot be read whole is no state: everything is converted anew.
    return ok ? state : SiteState{};
}

}  // namespace quirlin::site
