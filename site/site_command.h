#pragma once
// The collection command's line: sources, the destination, its own items and
// the options of the shell command, which every guide gets.
//
//   quirlin-site SOURCE... TO DEST [-j N] [VOLUME Name:folder]... [CLASSIC]
//                [CHARSET path=Set]... [TEXTS] [PACKAGE folder]... [SETTINGS file] [-q]
//                [options of quirlin] [LANG [path=]code]...

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/option_set.h"
#include "system/read_args.h"

namespace quirlin::site {

struct SiteCommand {
    std::vector<std::string> sources;   // guides and folders
    std::string destination;            // the site's folder (TO)
    /// The options every guide is converted with; FILE and TO are set per guide.
    OptionSet options;
    /// Holds the texts that `options` refers to.
    std::unique_ptr<sys::RDArgs> optionTexts;
    int jobs = 0;   // threads; 0: as many as the processors the process may run on
    std::vector<std::pair<std::string, std::string>> volumes;   // name (no colon), folder
    /// CLASSIC: the options as given; without it the site converts with
    /// FULLFORMAT and CHARSET=AUTO unless a CHARSET is given.
    bool classic = false;
    /// CHARSET path=Set: the set of the guides (and texts) of a folder, or of
    /// one guide, as given (the path as typed, then the set's name); the most
    /// particular path that holds a file decides for it.
    std::vector<std::pair<std::string, std::string>> charSets;
    /// LANG code: the language of the pages whose guide's is not known; LANG
    /// path=code: that of the guides of a folder, or of one guide, as given.
    std::string language = "en";
    std::vector<std::pair<std::string, std::string>> languages;
    /// TEXTS: the plain texts beside the guides become pages of the site.
    bool texts = false;
    /// PACKAGE: folders that are one package each, as typed.
    std::vector<std::string> packages;
    /// -q, --quiet: no summary and no progress line; errors and warnings still.
    bool quiet = false;
    /// The settings file read (SETTINGS, or DEST's own); empty when none was.
    std::string settingsFile;
};

/// The site's own settings file in DEST, read when SETTINGS names no other:
/// hidden, so a web server that serves the site leaves it out.
inline constexpr const char* kSiteSettingsName = ".quirlin-site-settings";

/// Parses the arguments (without the program's name). The options of quirlin
/// are parsed by its keyword template; SOURCE items are the arguments that name
/// no item. The items of a settings file (SETTINGS=file, else DEST's
/// kSiteSettingsName) come first, and the command line's replace them. No
/// value, with `error` set, when they do not fit or the file cannot be used
/// (then `settingsRefused`, when given, is set: the usage text would not help).
[[nodiscard]] std::optional<SiteCommand> ParseSiteCommand(const std::vector<std::string>& args, std::string& error,
                                            bool* settingsRefused = nullptr);

/// The usage text: the command's own items, then quirlin's options.
std::string SiteUsageText();

}  // namespace quirlin::site
