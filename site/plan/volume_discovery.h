#pragma once
// Volumes that no VOLUME item maps, found by the files their links name. A link
// "Docs:sub/file.guide/node" of a guide leads, when "Docs" stands for no folder,
// to the one file "sub/file.guide" below the nearest folder above the linking
// guide that holds any (walking up to the source's folder): its folder is taken
// for the volume. Two or more such files below that folder leave it dead. A
// guess stays with the guide's own package: the volume is taken for a folder
// of the package or for one the package lies in, never for a folder of another
// package; and a volume that the links of one package take for two folders is
// taken for none there. The folders taken are kept for the report, so that
// the maintainer can confirm them with VOLUME items.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quirlin::site {

/// What the name before a link's colon is. Only a Volume is looked for in the
/// sources: an assign of the Amiga's own system names a file of the reader's
/// Amiga, an address is the web's, and a name no volume could have ("4.3.23.
/// BOSS zone", "JW\Bible") is no path at all.
enum class VolumeNameKind {
    Volume,         // letters, digits, "_" and "-"
    SystemAssign,   // SYS:, S:, LIBS:, PROGDIR:, RAM:, ... (kSystemNames)
    Address,        // "http:", "mailto:", ...
    NoVolumeName,
};

/// The kind of `name`, the text before a link's colon.
VolumeNameKind KindOfVolumeName(std::string_view name);

/// A folder taken for a volume, as the report shows it.
struct FoundVolume {
    std::string volume;   // as the first link through it writes it, without the colon
    std::string folder;   // real path
    std::size_t guides = 0;   // guides with links through it to there
    std::string firstGuide;   // the first of them, by its place in the site
};

class VolumeFinder {
public:
    struct Match {
        std::optional<std::string> file;   // the one file found (real path)
        std::vector<std::string> others;   // or the files that stand equal, two or more
    };

    /// The file that `parts` (the path after the volume, by its folders) names
    /// for a guide in `guideFolder` below the source folder `root`, whose
    /// package is the folder `package`.
    Match Find(const std::vector<std::string>& roots, const std::string& root, const std::string& package,
               const std::string& guideFolder, const std::vector<std::string>& parts) const;

    /// Every folder below which `parts` names a file that a guess may take
    /// (inside `root`, in `package` or above it), sorted; Find takes the
    /// nearest of them.
    std::vector<std::string> FoldersFitting(const std::vector<std::string>& roots, const std::string& root,
                                            const std::string& package, const std::vector<std::string>& parts) const;

    /// Keeps that the guide `guide` (its index, and its place) of the package
    /// `package` reached a file through `volume` standing for `folder`. Safe
    /// from several threads.
    void Note(const std::string& volume, const std::string& folder, std::size_t guide, const std::string& place,
              const std::string& package) const;

    /// A volume whose links from one package were taken for two folders or
    /// more is no guess there: from now on its links in that package find no
    /// file (ContestedFolders names the folders), and their notes go. Returns
    /// the guides that had taken one, whose links must be resolved again.
    /// Not safe while links are resolved. What the run learns of the volumes
    /// as it goes, so const, as Note is.
    std::vector<std::size_t> Contest() const;

    /// The folders a volume (in any case) was taken for in a package by Contest;
    /// empty when it was not. Safe from several threads.
    std::vector<std::string> ContestedFolders(const std::string& package, const std::string& volume) const;

    /// Every folder taken, by volume (without regard to case) and folder.
    std::vector<FoundVolume> Found() const;

private:
    void Build(const std::vector<std::string>& roots) const;
    // The files that fit, each with the folder taken for the volume, by path.
    std::vector<std::pair<std::string, std::string>> Fits(const std::vector<std::string>& roots,
                                                          const std::string& root, const std::string& package,
                                                          const std::vector<std::string>& parts) const;

    mutable std::once_flag built_;
    // Every file below the sources, by its name with A-Z lowered: its folder
    // (an index into folders_, real paths) and its name as written. Thousands
    // of files sharing a few folders take little room so.
    mutable std::vector<std::string> folders_;
    mutable std::unordered_map<std::string, std::vector<std::pair<std::uint32_t, std::string>>> files_;
    struct Uses {
        std::string volume;
        std::map<std::size_t, std::string> guides;   // index -> place
    };
    mutable std::mutex notesLock_;
    mutable std::map<std::pair<std::string, std::string>, Uses> notes_;   // (lowered volume, folder)
    // (package, lowered volume) -> folder -> the guides that took it
    mutable std::map<std::pair<std::string, std::string>, std::map<std::string, std::set<std::size_t>>> byPackage_;
    mutable std::map<std::pair<std::string, std::string>, std::vector<std::string>> contested_;
};

/// A VOLUME item the report offers: tried on every link through the volume,
/// it leaves `mends` dead links fewer (those it mends, less those found now
/// that it would leave dead). No folder when every folder tried left as many
/// dead links or more.
struct VolumeAdvice {
    std::string volume;   // as the first link through it writes it, without the colon
    std::string folder;   // real path; empty: none offered
    std::size_t mends = 0;
    std::size_t guides = 0;   // guides with a link it mends
};


}  // namespace quirlin::site
