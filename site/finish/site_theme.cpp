#include "site/site_theme.h"

#include "engine/web_page.h"
#include "site/own_pages.h"
#include "system/drawer_files.h"

namespace quirlin::site {

std::optional<std::string> ReadOwnSheet(const std::string& path, std::string& why) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const sys::LockHandle drawer = sys::Lock(folder.c_str(), sys::SHARED_LOCK);
    std::string text;
    if (name.empty() || !drawer || !sys::ReadFileIn(*drawer, name.c_str(), text)) {
        why = "Couldn't read the style sheet " + path;
        return std::nullopt;
    }
    if (text.size() > kLargestOwnSheet) {
        why = "The style sheet " + path + " is larger than 1 MB";
        return std::nullopt;
    }
    return text;
}

std::string SiteStyleSheet() { return ThemeStyleSheet() + std::string(OwnPagesStyle()); }

bool WriteSiteTheme(const sys::FileLock& site, const std::optional<std::string>& ownSheet) {
    bool written = sys::ReplaceFileIn(site, kThemeSheetName, ownSheet ? *ownSheet : SiteStyleSheet());
    written = sys::ReplaceFileIn(site, kFaviconName, FaviconImage()) && written;
    return sys::ReplaceFileIn(site, kKeysScriptName, KeysScript()) && written;
}

bool IsThemeFileName(std::string_view name) {
    return name == kThemeSheetName || name == kFaviconName || name == kKeysScriptName;
}

}  // namespace quirlin::site
