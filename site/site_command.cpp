#include "site/site_command.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "engine/option_table.h"
#include "site/guide_pages.h"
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
[[nodiscard]] bool TakeValue(const std::vector<std::string>& args, std::size_t& i, bool hasValue, std::string& value) {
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

[[nodiscard]] bool ParseJobs(const std::string& text, int& jobs) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, jobs);
    return error == std::errc() && at == end && jobs > 0;
}

}  // namespace

namespace {

// What one list of items says (the command line, or a settings file), before
// the two are put together.
struct SiteItems {
    std::vector<std::string> sources;
    std::optional<std::string> destination, settings;
    std::optional<int> jobs;
    bool classic = false, texts = false, quiet = false;
    std::vector<std::pair<std::string, std::string>> volumes, charSets, languages;
    std::optional<std::string> language;
    std::vector<std::string> packages;
    /// quirlin's options, each row with its arguments as they are given.
    std::vector<std::pair<const OptionRow*, std::vector<std::string>>> options;
};

enum class Read { NotThis, Taken, Refused };

// Reads the items one by one, each step taking the items it knows. A file or
// folder of an item's name is a source on the command line; a settings file
// says which a line is by its first word, so `fromFile` turns that look off.
struct ItemReader {
    const std::vector<std::string>& args;
    bool fromFile;
    SiteItems& items;
    std::string& error;
    std::size_t i = 0;
    // Whether the item holds its value after "=", as the last keyword test found.
    bool hasValue = false;

    bool Exists(const std::string& arg) const { return !fromFile && !sys::RealPath(arg).empty(); }
    Read Refuse(std::string why) {
        error = std::move(why);
        return Read::Refused;
    }
    bool Value(std::string& value) { return TakeValue(args, i, hasValue, value); }

    Read Jobs(const std::string& arg) {
        if (!(arg == "-j" || (arg.size() > 2 && arg.compare(0, 2, "-j") == 0) || NamesKeyword(arg, "JOBS", hasValue)))
            return Read::NotThis;
        std::string value;
        if (arg.compare(0, 2, "-j") == 0 && arg.size() > 2)
            value = arg.substr(2);
        else if (!Value(value))
            return Refuse("-j needs a number of threads");
        int jobs = 0;
        if (!ParseJobs(value, jobs))
            return Refuse("-j needs a number of threads above 0, not " + value);
        items.jobs = jobs;
        return Read::Taken;
    }

    Read Switches(const std::string& arg) {
        if (arg == "-q" || arg == "--quiet") {
            items.quiet = true;
            return Read::Taken;
        }
        // No other item begins with "-": a file of the name is a source all the same.
        if (arg.size() > 1 && arg[0] == '-' && !Exists(arg))
            return Refuse("unknown option " + arg + " (and no file or folder of that name)");
        if (NamesKeyword(arg, "CLASSIC", hasValue) && !hasValue) {
            items.classic = true;
            return Read::Taken;
        }
        return Read::NotThis;
    }

    Read SiteItem(const std::string& arg) {
        std::string value;
        if (NamesKeyword(arg, "SETTINGS", hasValue) && (hasValue || !Exists(arg))) {
            if (!Value(value) || value.empty())
                return Refuse("SETTINGS needs a file");
            items.settings = value;
            return Read::Taken;
        }
        if (NamesKeyword(arg, "VOLUME", hasValue)) {
            const std::size_t colon = Value(value) ? value.find(':') : std::string::npos;
            if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
                return Refuse("VOLUME needs a name, a colon and a folder (VOLUME=Help:docs/help)");
            items.volumes.emplace_back(value.substr(0, colon), value.substr(colon + 1));
            return Read::Taken;
        }
        if (NamesKeyword(arg, "PACKAGE", hasValue) && (hasValue || !Exists(arg))) {
            if (!Value(value) || value.empty())
                return Refuse("PACKAGE needs a folder (PACKAGE=docs/tool)");
            items.packages.push_back(value);
            return Read::Taken;
        }
        // A file or folder of the name is a source (below), as for quirlin's keywords.
        if (NamesKeyword(arg, "TEXTS", hasValue) && !hasValue && !Exists(arg)) {
            items.texts = true;
            return Read::Taken;
        }
        return Read::NotThis;
    }

    // CHARSET path=Set names the set of a folder or a guide; a set's name
    // holds no "=", so a CHARSET value without one is quirlin's option.
    Read CharSet(const std::string& arg) {
        if (!(NamesKeyword(arg, "CHARSET", hasValue) && (hasValue || !Exists(arg))))
            return Read::NotThis;
        std::string value;
        if (!Value(value))
            return Refuse("CHARSET needs a value");
        const std::size_t equals = value.rfind('=');
        if (equals == std::string::npos) {
            bool charsetValue = false;
            items.options.push_back({RowNamedBy("CHARSET", charsetValue), {"CHARSET=" + value}});
            return Read::Taken;
        }
        if (equals == 0 || equals + 1 == value.size())
            return Refuse("CHARSET needs a set, or a folder or guide, \"=\" and a set (CHARSET=docs/pl=AmigaPL)");
        items.charSets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        return Read::Taken;
    }

    // LANG code is the site's language; LANG path=code that of a folder or a guide.
    Read Language(const std::string& arg) {
        if (!(NamesKeyword(arg, "LANG", hasValue) && (hasValue || !Exists(arg))))
            return Read::NotThis;
        constexpr const char* kNeeds =
            "LANG needs a language code, or a folder or guide, \"=\" and a code (LANG=docs/de=de)";
        std::string value;
        if (!Value(value) || value.empty())
            return Refuse(kNeeds);
        const std::size_t equals = value.rfind('=');
        if (equals == std::string::npos) {
            if (!IsLanguageTag(value))
                return Refuse("no language code: " + value + " (LANG " + value + ")");
            items.language = value;
            return Read::Taken;
        }
        if (equals == 0 || equals + 1 == value.size())
            return Refuse(kNeeds);
        items.languages.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        return Read::Taken;
    }

    // A source, FILE or TO, or one of quirlin's options.
    Read OptionOrSource(const std::string& arg) {
        const OptionRow* row = RowNamedBy(arg, hasValue);
        // A file or folder of the name is a source, even one named like a
        // keyword ("Help"); a word that names neither is a mistyped option.
        const bool ownItem = row && (row->text == &OptionSet::TO || row->text == &OptionSet::FILE);
        const bool source = !hasValue && !ownItem && Exists(arg);
        if (!row || source) {
            if (!source && (fromFile || (LooksLikeAnOption(arg) && sys::RealPath(arg).empty())))
                return Refuse("unknown option " + arg + " (and no file or folder of that name)");
            items.sources.push_back(arg);
            return Read::Taken;
        }
        std::string value;
        if (ownItem) {
            if (!Value(value))
                return Refuse(row->text == &OptionSet::FILE ? "FILE needs a guide or a folder" : "TO needs a folder");
            if (row->text == &OptionSet::FILE)
                items.sources.push_back(value);
            else
                items.destination = value;
            return Read::Taken;
        }
        std::vector<std::string> given = {arg};
        if (row->kind != OptionKind::Switch && !hasValue) {
            if (i + 1 >= args.size())
                return Refuse(std::string(row->keyword) + " needs a value");
            given.push_back(args[++i]);
        }
        items.options.emplace_back(row, std::move(given));
        return Read::Taken;
    }
};

[[nodiscard]] bool ReadItems(const std::vector<std::string>& args, bool fromFile, SiteItems& items,
                             std::string& error) {
    using Step = Read (ItemReader::*)(const std::string&);
    constexpr Step kSteps[] = {&ItemReader::Jobs, &ItemReader::Switches, &ItemReader::SiteItem, &ItemReader::CharSet,
                               &ItemReader::Language, &ItemReader::OptionOrSource};
    ItemReader reader{args, fromFile, items, error};
    for (reader.i = 0; reader.i < args.size(); ++reader.i) {
        const std::string& arg = args[reader.i];
        reader.hasValue = false;
        for (const Step step : kSteps) {
            const Read read = (reader.*step)(arg);
            if (read == Read::Refused)
                return false;
            if (read == Read::Taken)
                break;
        }
    }
    return true;
}

bool SameName(const std::string& a, const std::string& b) { return sys::EqualsIgnoringCase(a, b); }

// The command line wins: its sources replace the file's, and each item it
// gives replaces the file's item of the same keyword (VOLUME: of the same
// name; CHARSET path=Set: of the same path).
SiteItems Merge(SiteItems file, SiteItems line) {
    SiteItems items = std::move(line);
    if (items.sources.empty())
        items.sources = std::move(file.sources);
    if (!items.destination)
        items.destination = std::move(file.destination);
    if (!items.jobs)
        items.jobs = file.jobs;
    items.classic = items.classic || file.classic;
    items.texts = items.texts || file.texts;
    items.quiet = items.quiet || file.quiet;
    auto keepUnnamed = [](auto& into, auto& from, auto named) {
        for (auto& item : from)
            if (std::none_of(into.begin(), into.end(), [&](const auto& given) { return named(given, item); }))
                into.push_back(std::move(item));
    };
    keepUnnamed(items.volumes, file.volumes, [](const auto& a, const auto& b) { return SameName(a.first, b.first); });
    keepUnnamed(items.charSets, file.charSets, [](const auto& a, const auto& b) { return a.first == b.first; });
    keepUnnamed(items.languages, file.languages, [](const auto& a, const auto& b) { return a.first == b.first; });
    if (!items.language)
        items.language = std::move(file.language);
    keepUnnamed(items.packages, file.packages, [](const auto& a, const auto& b) { return a == b; });
    keepUnnamed(items.options, file.options, [](const auto& a, const auto& b) { return a.first == b.first; });
    return items;
}

bool IsSettingsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A line of a settings file without the blanks around it.
std::string TrimmedLine(std::string line) {
    while (!line.empty() && IsSettingsBlank(line.back()))
        line.pop_back();
    std::size_t from = 0;
    while (from < line.size() && IsSettingsBlank(line[from]))
        ++from;
    return line.erase(0, from);
}

// One line of a settings file (trimmed, no comment) as an item; `where` names
// the line for messages.
[[nodiscard]] bool SettingsLineItem(const std::string& line, const std::string& where, bool inDestination,
                                    std::vector<std::string>& args, std::string& error) {
    const std::size_t wordEnd = std::min(line.find_first_of(" \t="), line.size());
    std::string word = line.substr(0, wordEnd);
    std::string value = line.substr(wordEnd);
    if (!value.empty() && value[0] == '=')
        value.erase(0, 1);
    while (!value.empty() && IsSettingsBlank(value[0]))
        value.erase(0, 1);
    if (word == "-j")
        word = "JOBS";
    if ((word == "-q" || word == "--quiet") && value.empty()) {
        args.push_back("-q");
        return true;
    }
    // The word alone, without "=", names a keyword only as a whole.
    bool ignored = false;
    const OptionRow* row = RowNamedBy(word, ignored);
    static constexpr const char* kOwnWords[] = {"JOBS", "CLASSIC", "TEXTS", "VOLUME", "CHARSET", "SETTINGS", "LANG"};
    const bool own = std::any_of(std::begin(kOwnWords), std::end(kOwnWords),
                                 [&](const char* k) { return sys::EqualsIgnoringCase(word, k); });
    if (!own && !row) {
        args.push_back("FILE=" + line);   // a source, blanks and all
        return true;
    }
    if (sys::EqualsIgnoringCase(word, "SETTINGS") || (inDestination && row && row->text == &OptionSet::TO)) {
        error = where + word + " has no place in " + (inDestination ? "the site's own settings" : "a settings file");
        return false;
    }
    const bool isSwitch = sys::EqualsIgnoringCase(word, "CLASSIC") || sys::EqualsIgnoringCase(word, "TEXTS") ||
                          (!own && row->kind == OptionKind::Switch);
    if (isSwitch != value.empty()) {
        error = where + word + (isSwitch ? " takes no value" : " needs a value");
        return false;
    }
    args.push_back(isSwitch ? word : word + "=" + value);
    return true;
}

// A settings file's lines as items: "KEYWORD value", "KEYWORD=value", a switch
// alone, or else a source; blank lines and those that begin with "#" or ";"
// are passed over. `name` is the file's name for messages.
[[nodiscard]] bool SettingsItems(const std::string& text, const std::string& name, bool inDestination,
                                 std::vector<std::string>& args, std::string& error) {
    if (text.find('\0') != std::string::npos) {
        error = name + ": holds a NUL byte: no settings file";
        return false;
    }
    std::size_t lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = TrimmedLine(text.substr(at, end - at));
        at = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (!SettingsLineItem(line, name + ", line " + std::to_string(lineNumber) + ": ", inDestination, args, error))
            return false;
    }
    return true;
}

// The text of the settings file: the one SETTINGS names, or the site's own in
// DEST. No text, and no error, when DEST has none. The one in DEST may have
// been put there by another: it is opened beneath DEST through no link, and
// used only when it is the user's alone.
[[nodiscard]] std::optional<std::string> ReadSettingsText(const SiteItems& line, std::string& name, bool& inDestination,
                                            std::string& error) {
    constexpr std::int64_t kMostBytes = 64 * 1024;
    sys::Refusal why = sys::Refusal::None;
    sys::FileHandle file;
    inDestination = !line.settings;
    if (line.settings) {
        name = *line.settings;
        file = sys::OpenPlainFile(name.c_str(), why);
    } else {
        if (!line.destination || !sys::IsFolder(*line.destination))
            return std::nullopt;
        name = *line.destination + "/" + kSiteSettingsName;
        const sys::LockHandle site = sys::Lock(line.destination->c_str(), sys::SHARED_LOCK);
        if (site)
            file = sys::OpenBeneath(site.get(), kSiteSettingsName, sys::MODE_OLDFILE, {}, why);
        if (!file && why == sys::Refusal::Missing)
            return std::nullopt;
    }
    if (!file) {
        error = name + (why == sys::Refusal::Link           ? ": a symbolic link; not read"
                        : why == sys::Refusal::NotPlainFile ? ": no plain file (a folder, a device or a pipe)"
                                                            : ": cannot be read: " + sys::LastFailure());
        return std::nullopt;
    }
    std::string text, reason;
    const std::optional<sys::FileStamp> stamp = sys::StampOfOpen(*file);
    if (inDestination && !sys::OwnedByUsAlone(*file, reason)) {
        error = name + ": not used: " + reason;
    } else if (!stamp || stamp->size > kMostBytes) {
        error = name + ": more than 64 KiB: no settings file";
    } else if (!sys::ReadAll(*file, text)) {
        error = name + ": cannot be read: " + sys::LastFailure();
    }
    sys::Abandon(file);
    if (!error.empty())
        return std::nullopt;
    return text;
}

// The items of the command line and of the settings file it names (or the
// site's own), put together; `settingsName` is the file's name when one was
// read. `settingsRefused`: the failure is the settings file's.
[[nodiscard]] bool ReadAllItems(const std::vector<std::string>& args, SiteItems& items, std::string& settingsName,
                                bool& settingsRead, std::string& error, bool& settingsRefused) {
    SiteItems line;
    if (!ReadItems(args, false, line, error))
        return false;
    bool inDestination = false;
    const std::optional<std::string> settingsText = ReadSettingsText(line, settingsName, inDestination, error);
    if (!error.empty()) {
        settingsRefused = true;
        return false;
    }
    settingsRead = settingsText.has_value();
    items = std::move(line);
    if (!settingsText)
        return true;
    std::vector<std::string> fileArgs;
    SiteItems file;
    bool read = SettingsItems(*settingsText, settingsName, inDestination, fileArgs, error);
    if (read && !ReadItems(fileArgs, true, file, error)) {
        error = settingsName + ": " + error;
        read = false;
    }
    if (!read) {
        settingsRefused = true;
        return false;
    }
    items = Merge(std::move(file), std::move(items));
    return true;
}

// quirlin's options for every guide, from the items that name them.
[[nodiscard]] bool TakeOptions(SiteCommand& command, const SiteItems& items, std::string& error) {
    std::vector<std::string> optionArgs;
    for (const auto& [row, given] : items.options)
        optionArgs.insert(optionArgs.end(), given.begin(), given.end());
    // The template asks for a file; each guide's own is put in when it is converted.
    optionArgs.push_back("FILE=" + command.sources.front());
    command.optionTexts = ParseArguments(command.options, optionArgs);
    if (!command.optionTexts) {
        error = "the options do not fit quirlin's template";
        return false;
    }
    // A site is read in a browser by people who never saw an Amiga: its pages
    // take the whole format and the guide's own character set, unless CLASSIC
    // asks for the pages quirlin writes by default.
    if (!command.classic) {
        command.options.FULLFORMAT = 1;
        if (!command.options.CHARSET)
            command.options.CHARSET = "AUTO";
    }
    command.options.FILE = nullptr;
    command.options.TO = nullptr;
    return true;
}

}  // namespace

std::optional<SiteCommand> ParseSiteCommand(const std::vector<std::string>& args, std::string& error,
                                            bool* settingsRefused) {
    bool refused = false, settingsRead = false;
    std::string settingsName;
    SiteItems items;
    const bool read = ReadAllItems(args, items, settingsName, settingsRead, error, refused);
    if (settingsRefused)
        *settingsRefused = refused;
    if (!read)
        return std::nullopt;
    SiteCommand command;
    SetLabelDefaults(command.options);
    command.sources = std::move(items.sources);
    command.jobs = items.jobs.value_or(0);
    command.volumes = std::move(items.volumes);
    command.charSets = std::move(items.charSets);
    command.languages = std::move(items.languages);
    if (items.language)
        command.language = *items.language;
    command.packages = std::move(items.packages);
    command.classic = items.classic;
    command.texts = items.texts;
    command.quiet = items.quiet;
    command.settingsFile = settingsRead ? settingsName : std::string();
    if (command.sources.empty()) {
        error = "no guide or folder given";
        return std::nullopt;
    }
    if (!items.destination || items.destination->empty()) {
        error = "no destination given (TO)";
        return std::nullopt;
    }
    command.destination = *items.destination;
    if (!TakeOptions(command, items, error))
        return std::nullopt;
    return command;
}

std::string SiteUsageText() {
    std::string text =
        "USAGE:\tquirlin-site SOURCE... TO DEST [-j N] [VOLUME Name:folder]... [CLASSIC]\n"
        "\t\t[CHARSET path=Set]... [TEXTS] [PACKAGE folder]... [SETTINGS file] [-q]\n"
        "\t\t[OPTIONS] [LANG [path=]code]...\n"
        "\tSOURCE\t\t\tA guide, or a folder searched for guides\n"
        "\tTO/K\t\t\tDestination folder of the site\n"
        "\t-j N, JOBS/K/N\t\tGuides converted at once (default: processors)\n"
        "\tVOLUME/K\t\tFolder an Amiga volume stands for (Name:folder)\n"
        "\tCLASSIC/S\t\tPages as quirlin writes them by default\n"
        "\t\t\t\t(else FULLFORMAT and CHARSET=AUTO)\n"
        "\tCHARSET path=Set\tSet of the guides of a folder, or of a guide\n"
        "\tTEXTS/S\t\t\tPlain texts beside the guides become pages too\n"
        "\tPACKAGE/K\t\tA folder that is one package: volumes are\n"
        "\t\t\t\tguessed for its guides inside it\n"
        "\tSETTINGS/K\t\tFile of items, one a line (else the one in DEST,\n"
        "\t\t\t\t.quirlin-site-settings); the command line wins\n"
        "\t-q, --quiet\t\tNo summary and no progress line\n"
        "\tLANG [path=]code\tLanguage of the pages (of a folder or a guide);\n"
        "\t\t\t\telse guessed from the text where sure, or en\n"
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
