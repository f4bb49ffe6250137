#pragma once
// Where a link to another file's node leads in the site. The Amiga reads
// "file/node" relative to the folder of the guide that links, compares names
// without regard to case, reads "Volume:dir/file" through the folder the volume
// stands for and an empty part between two slashes as the folder above.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/option_set.h"
#include "site/site_catalog.h"

namespace quirlin::site {

enum class LinkKind {
    Guide,   // a node of a guide of the site
    File,    // a file that is no guide, copied into the site
    Text,    // a plain text that is a page of the site (TEXTS)
    Dead,    // left as a run of its own writes it
};

/// Why a link leads nowhere, as the report groups them.
enum class DeadCause {
    VolumeNotMapped,   // "Name:..." and no VOLUME item names the volume
    FileMissing,       // no such file in the sources (or one outside them)
    NodeMissing,       // the guide is there, the node is not
    Ambiguous,         // several files match the name without regard to case
    NotMade,           // the guide was not converted, or the copy not made
};

struct LinkResolution {
    LinkKind kind = LinkKind::Dead;
    DeadCause cause = DeadCause::FileMissing;
    /// Guide and File: the href from the linking guide's pages.
    std::string href;
    /// Dead: why.
    std::string reason;
    /// Guide: the guide it leads to and the page in its folder.
    std::size_t guide = 0;
    std::string page;
    /// File: the file found, the source root it lies below (it is opened
    /// beneath that root, so the same path as found) and its place there and
    /// in the site.
    std::string copyFrom, copyTo;
    std::size_t copyRoot = 0;
};

/// A VOLUME item that is tried: links are resolved as if it were given.
struct TrialVolume {
    std::string name;     // without the colon
    std::string folder;   // real path
};

/// Resolves the link `name` (as written between the quotes, or up to the blank
/// or brace) of the guide `from`, whose facts and every other guide's are in
/// `facts` (indexed as the catalogue's guides). With `trial`, its volume is
/// mapped, and no folder taken for it is noted.
LinkResolution ResolveLink(const SiteCatalog& catalog, const std::vector<GuideFacts>& facts, std::size_t from,
                           std::string_view name, const OptionSet& options, const TrialVolume* trial = nullptr);

/// The volume a link's file lies on ("Help" of "Help:dir/file/node"): a name
/// a volume could have that no VOLUME item maps; empty for any other link.
std::string UnmappedVolumeOf(const SiteCatalog& catalog, std::string_view name);

/// The folders a VOLUME item for that volume could name so that the link
/// `name` of the guide `from` finds its file: those a guess may take.
std::vector<std::string> FoldersForVolumeLink(const SiteCatalog& catalog, std::size_t from, std::string_view name);

/// The href from a page in the site folder `fromFolder` to the site path `to`:
/// "../" for each folder to climb, then the rest, every byte that is not safe
/// in a relative URL written as "%XX".
std::string RelativeHref(const std::string& fromFolder, const std::string& to);

}  // namespace quirlin::site
