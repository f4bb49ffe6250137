/*
 * Reads a maintainer's style sheet under a size limit and writes the three files that the site's
 * pages share. What ReadOwnSheet returns can go straight to WriteSiteTheme, where no value means
 * that the built-in rules are written under the same name. IsThemeFileName knows the same three
 * names, so a file added to the writer must be added there too.
 */
#include "site/site_theme.h"

#include "engine/web_page.h"
#include "site/own_pages.h"
#include "system/drawer_files.h"
#include "system/file_tree.h"

namespace quirlin::site {

std::optional<std::string> ReadOwnSheet(const std::string& path, std::string& why) {
    sys::Refusal refusal = sys::Refusal::None;
    sys::FileHandle file = sys::OpenPlainFile(path.c_str(), refusal);
    if (!file) {
        why = path + (refusal == sys::Refusal::NotPlainFile ? ": no plain file (a folder, a device or a pipe)"
                                                            : ": cannot be read: " + sys::LastFailure());
        return std::nullopt;
    }
    // A sheet too big is refused before its bytes are read.
    const std::optional<sys::FileStamp> stamp = sys::StampOfOpen(*file);
    if (stamp && stamp->size > static_cast<std::int64_t>(kLargestOwnSheet)) {
        sys::Abandon(file);
        why = sys::Format("%s: %lld bytes, more than the %zu of a style sheet", path.c_str(),
                          static_cast<long long>(stamp->size), kLargestOwnSheet);
        return std::nullopt;
    }
    std::string text;
    const bool read = sys::ReadAll(*file, text);
    // Taken before Abandon, so that closing the file cannot replace the failure to report.
    const std::string failure = read ? std::string() : sys::LastFailure();
    sys::Abandon(file);
    if (!read) {
        why = path + ": cannot be read: " + failure;
        return std::nullopt;
    }
    // Still needed after the first check: there may have been no stamp, or the file may have grown
    // since.
    if (text.size() > kLargestOwnSheet) {
        why = sys::Format("%s: %zu bytes, more than the %zu of a style sheet", path.c_str(), text.size(),
                          kLargestOwnSheet);
        return std::nullopt;
    }
    return text;
}

std::string SiteStyleSheet() { return ThemeStyleSheet() + std::string(OwnPagesStyle()); }

bool WriteSiteTheme(const sys::FileLock& site, const std::optional<std::string>& ownSheet) {
    bool written = sys::ReplaceFileIn(site, kThemeSheetName, ownSheet ? *ownSheet : SiteStyleSheet());
    // The call stands before "&& written", so an earlier failure does not stop the later files,
    // yet still makes the result false.
    written = sys::ReplaceFileIn(site, kFaviconName, FaviconImage()) && written;
    return sys::ReplaceFileIn(site, kKeysScriptName, KeysScript()) && written;
}

bool IsThemeFileName(std::string_view name) {
    return name == kThemeSheetName || name == kFaviconName || name == kKeysScriptName;
}

}  // namespace quirlin::site
