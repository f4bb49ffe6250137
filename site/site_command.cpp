#include "site/site_command.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "engine/option_table.h"
#include "system/file_tree.h"
#include "system/text_compare.h"

namespace quirlin::site {
namespace {

// Whether the argument names `keyword` as the template parser reads it: the
// keyword alone, or the keyword and "=" before a value.
bool NamesKeyword(const std::string& arg, const char* keyword, bool& hasValue) {
    const std::size_t n = std::char_traits<char>::length(keyword);
    if (arg.size() < n || sys::Strnicmp(arg.c_str(), keyword, n) != 0)
        return false;
    if (arg.size() == n) {
        hasValue = false;
        return true;
    }
    hasValue = arg[n] == '=';
    return hasValue;
}

const OptionRow* RowNamedBy(const std::string& arg, bool& hasValue) {
    for (const OptionRow& row : OptionTable())
        if (NamesKeyword(arg, row.keyword, hasValue) || (row.shortForm && NamesKeyword(arg, row.shortForm, hasValue)))
            return &row;
    return nullptr;
}

// The value of an item: after "=", or the next argument.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, bool hasValue, std::string& value) {
    if (hasValue) {
        value = args[i].substr(args[i].find('=') + 1);
        return true;
    }
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

// A source not found is told so later ("not found"); a word in capitals
// without a folder part or an extension, or a word before "=", is rather an
// option typed wrong.
bool LooksLikeAnOption(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos && equals > 0)
        return arg.find('/') == std::string::npos || arg.find('/') > equals;
    if (arg.empty() || arg.find_first_of("/.") != std::string::npos)
        return false;
    return std::all_of(arg.begin(), arg.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool ParseJobs(const std::string& text, int& jobs) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, jobs);
    return error == std::errc() && at == end && jobs > 0;
}

}  // namespace

std::optional<SiteCommand> ParseSiteCommand(const std::vector<std::string>& args, std::string& error) {
    SiteCommand command;
    SetLabelDefaults(command.options);
    std::vector<std::string> optionArgs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = false;
        std::string value;
        if (arg == "-j" || (arg.size() > 2 && arg.compare(0, 2, "-j") == 0) || NamesKeyword(arg, "JOBS", hasValue)) {
            if (arg.compare(0, 2, "-j") == 0 && arg.size() > 2)
                value = arg.substr(2);
            else if (!TakeValue(args, i, hasValue, value)) {
                error = "-j needs a number of threads";
                return std::nullopt;
            }
            if (!ParseJobs(value, command.jobs)) {
                error = "-j needs a number of threads above 0, not " + value;
                return std::nullopt;
            }
            continue;
        }
        if (arg == "-q" || arg == "--quiet") {
            command.quiet = true;
            continue;
        }
        // No other item begins with "-": a file of the name is a source all the same.
        if (arg.size() > 1 && arg[0] == '-' && sys::RealPath(arg).empty()) {
            error = "unknown option " + arg + " (and no file or folder of that name)";
            return std::nullopt;
        }
        if (NamesKeyword(arg, "CLASSIC", hasValue) && !hasValue) {
            command.classic = true;
            continue;
        }
        if (NamesKeyword(arg, "VOLUME", hasValue)) {
            const std::size_t colon = TakeValue(args, i, hasValue, value) ? value.find(':') : std::string::npos;
            if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) {
                error = "VOLUME needs a name, a colon and a folder (VOLUME=Help:docs/help)";
                return std::nullopt;
            }
            command.volumes.emplace_back(value.substr(0, colon), value.substr(colon + 1));
            continue;
        }
        // A file or folder of the name is a source (below), as for quirlin's keywords.
        if (NamesKeyword(arg, "TEXTS", hasValue) && !hasValue && sys::RealPath(arg).empty()) {
            command.texts = true;
            continue;
        }
        // CHARSET path=Set names the set of a folder or a guide; a set's name
        // holds no "=", so a CHARSET value without one is quirlin's option.
        if (NamesKeyword(arg, "CHARSET", hasValue) && (hasValue || sys::RealPath(arg).empty())) {
            if (!TakeValue(args, i, hasValue, value)) {
                error = "CHARSET needs a value";
                return std::nullopt;
            }
            const std::size_t equals = value.rfind('=');
            if (equals == std::string::npos) {
                optionArgs.push_back("CHARSET=" + value);
                continue;
            }
            if (equals == 0 || equals + 1 == value.size()) {
                error = "CHARSET needs a set, or a folder or guide, \"=\" and a set (CHARSET=docs/pl=AmigaPL)";
                return std::nullopt;
            }
            command.charSets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            continue;
        }
        const OptionRow* row = RowNamedBy(arg, hasValue);
        // A file or folder of the name is a source, even one named like a
        // keyword ("Help"); a word that names neither is a mistyped option.
        const bool ownItem = row && (row->text == &OptionSet::TO || row->text == &OptionSet::FILE);
        const bool exists = !hasValue && !ownItem && !sys::RealPath(arg).empty();
        if (!row || exists) {
            if (!exists && LooksLikeAnOption(arg) && sys::RealPath(arg).empty()) {
                error = "unknown option " + arg + " (and no file or folder of that name)";
                return std::nullopt;
            }
            command.sources.push_back(arg);
            continue;
        }
        if (row->text == &OptionSet::FILE) {
            if (!TakeValue(args, i, hasValue, value)) {
                error = "FILE needs a guide or a folder";
                return std::nullopt;
            }
            command.sources.push_back(value);
            continue;
        }
        optionArgs.push_back(arg);
        if (row->kind != OptionKind::Switch && !hasValue) {
            if (i + 1 >= args.size()) {
                error = std::string(row->keyword) + " needs a value";
                return std::nullopt;
            }
            optionArgs.push_back(args[++i]);
        }
    }
    if (command.sources.empty()) {
        error = "no guide or folder given";
        return std::nullopt;
    }
    // The template asks for a file; each guide's own is put in when it is converted.
    optionArgs.push_back("FILE=" + command.sources.front());
    command.optionTexts = ParseArguments(command.options, optionArgs);
    if (!command.optionTexts) {
        error = "the options do not fit quirlin's template";
        return std::nullopt;
    }
    if (!command.options.TO || !*command.options.TO) {
        error = "no destination given (TO)";
        return std::nullopt;
    }
    // A site is read in a browser by people who never saw an Amiga: its pages
    // take the whole format and the guide's own character set, unless CLASSIC
    // asks for the pages quirlin writes by default.
    if (!command.classic) {
        command.options.FULLFORMAT = 1;
        if (!command.options.CHARSET)
            command.options.CHARSET = "AUTO";
    }
    command.destination = command.options.TO;
    command.options.FILE = nullptr;
    command.options.TO = nullptr;
    return command;
}

std::string SiteUsageText() {
    std::string text =
        "USAGE:\tquirlin-site SOURCE... TO DEST [-j N] [VOLUME Name:folder]... [CLASSIC]\n"
        "\t\t[CHARSET path=Set]... [TEXTS] [OPTIONS]\n"
        "\tSOURCE\t\t\tA guide, or a folder searched for guides\n"
        "\tTO/K\t\t\tDestination folder of the site\n"
        "\t-j N, JOBS/K/N\t\tGuides converted at once (default: processors)\n"
        "\tVOLUME/K\t\tFolder an Amiga volume stands for (Name:folder)\n"
        "\tCLASSIC/S\t\tPages as quirlin writes them by default\n"
        "\t\t\t\t(else FULLFORMAT and CHARSET=AUTO)\n"
        "\tCHARSET path=Set\tSet of the guides of a folder, or of a guide\n"
        "\tTEXTS/S\t\t\tPlain texts beside the guides become pages too\n"
        "\t-q, --quiet\t\tNo summary and no progress line\n"
        "\t-h, --help\t\tThis text\n"
        "\t--version\t\tThe name and version\n"
        "OPTIONS (those of quirlin, for every guide):\n";
    std::istringstream lines(UsageLines());
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row)
        if (row >= 2)   // FILE and TO are the command's own
            text += line + "\n";
    return text;
}

}  // namespace quirlin::site
