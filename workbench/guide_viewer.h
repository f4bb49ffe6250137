#pragma once
// Reading a guide: "quirlin-gui --view FILE" converts the guide into the user's
// cache, with the later commands of the format and the character set it is
// found in, and opens its first page in the desktop's web browser. A guide that
// has not changed since (the same size, time of change and options) is shown
// from the pages made before, which are not written again.

#include <chrono>
#include <functional>
#include <string>

namespace quirlin {

/// The options of every conversion for reading, as they are kept with its pages.
inline constexpr const char* kViewOptions = "FULLFORMAT CHARSET=AUTO NOWARN";

/// The file beside a guide's pages that tells what they were made from.
inline constexpr const char* kViewStampName = ".quirlin-view";

/// The name the viewer's notifications and boxes go by.
inline constexpr const char* kViewerName = "Quirlin Viewer";

struct GuideViewer {
    /// The folder of every guide's pages; one folder in it per guide.
    std::string cacheDirectory;
    /// Hands the address of the first page to the browser; false, with the
    /// reason, when it could not.
    std::function<bool(const std::string& url, std::string& why)> openPage;
    /// Told once, in words, when a conversion has taken `progressAfter`
    /// already (a long guide), so that the user sees that the page is coming
    /// (zero: as the conversion starts); not set: nothing is told.
    std::function<void(const std::string& words)> tellProgress;
    std::chrono::milliseconds progressAfter{1000};
};

struct ViewOutcome {
    bool shown = false;
    /// The pages were made by this call (not taken from the cache).
    bool converted = false;
    /// The guide's folder in the cache, its first page there, and the page's address.
    std::string folder, page, url;
    /// What went wrong, in words for the user; empty when shown.
    std::string failure;
};

/// The name of a guide's folder in the cache: the hash of its real path (so two
/// guides of one name in two folders keep apart) and its name, made readable.
std::string ViewFolderName(const std::string& realPath);

/// Converts the guide into its cache folder unless the pages there are still
/// its own, then hands the first page to the browser.
ViewOutcome ViewGuide(const std::string& guide, const GuideViewer& viewer);

/// The command: shows the guide in the browser from the user's cache, telling a
/// failure through `tell` (a line of words). 0 when the page was handed to the
/// browser, 10 when anything failed.
int RunGuideViewer(const std::string& guide, const std::function<void(const std::string&)>& tell);

/// Tells a failure of the viewer (in the window's library): a line on standard
/// error, and a desktop notification, or a requester (a message box) where no
/// notification can be shown and a display can be opened.
void TellViewFailure(const std::string& text);

/// "quirlin-gui --view FILE" with the arguments after "--view" (in the window's
/// library): a failure is told by TellViewFailure, and no display is opened
/// otherwise. The exit status of RunGuideViewer; 10 with the usage line when
/// the arguments are not one FILE.
int RunViewCommand(int argc, char** argv);

}  // namespace quirlin
