#pragma once
// What a site remembers between runs lies in one folder of its own,
// DEST/.quirlin-site/: the guides' state ("state"), the texts' state
// ("texts") and the words of each guide's pages ("words/"). Every file of it
// begins with one version line, "quirlin-site KIND N", and is written in one
// grammar: a keyword, a blank, then fields parted by tabs, each escaped by
// EscapeStoreValue. docs/FORMATS.md describes every file.
//
// Nothing in the store names a folder of the machine: a source is its root's
// place on the command line and its path below that root ("2/docs/A.guide"),
// and the root's real path, like the options, is kept only as a digest, so a
// moved root is a changed source and a web server that hands out the store
// hands out no path and no user's name.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_files.h"

namespace quirlin::site {

struct SourceRoot;

/// The store's folder in the site's, and its files.
inline constexpr const char* kStoreFolder = ".quirlin-site";
inline constexpr const char* kStoreStateName = "state";
inline constexpr const char* kStoreTextsName = "texts";
inline constexpr const char* kStoreWordsFolder = "words";
/// A store file that cannot be used is renamed beside itself with this added.
inline constexpr const char* kSetAsideSuffix = ".set-aside";
/// The texts' state of the release before, a file of its own at the top
/// (its guides' state was DEST/.quirlin-site, a file where the folder is now).
inline constexpr const char* kOldTextsStateName = ".quirlin-site-texts";

/// The versions this program writes; it reads these and the one before.
inline constexpr int kStateVersion = 2;
inline constexpr int kTextsVersion = 3;

/// A value as one field of a line: backslash, tab, line feed and carriage
/// return as "\\", "\t", "\n" and "\r".
std::string EscapeStoreValue(std::string_view value);
/// The value an escaped field stands for; a backslash before any other byte
/// stands for that byte.
std::string UnescapeStoreValue(std::string_view field);
/// The fields of a line's value, parted at its tabs, each unescaped.
std::vector<std::string> StoreFields(std::string_view value);
/// A whole field read as a decimal number (a sign only where the type has one).
bool ReadStoreNumber(std::string_view field, long& value);
bool ReadStoreNumber(std::string_view field, long long& value);
bool ReadStoreNumber(std::string_view field, unsigned long& value);
bool ReadStoreNumber(std::string_view field, unsigned long long& value);

/// "quirlin-site KIND N".
std::string StoreVersionLine(std::string_view kind, int version);
/// The version that the first line of `text` gives a file of `kind`; no value
/// when the line is no such version line.
std::optional<int> StoreVersionOf(std::string_view text, std::string_view kind);

/// A digest of `text`, 32 hex digits (128-bit FNV-1a): what the store keeps of
/// a value that must not stand in the site (a folder of the machine).
std::string StoreDigest(std::string_view text);

/// The digest of each root's real path, in the roots' order.
std::vector<std::string> RootDigests(const std::vector<SourceRoot>& roots);

/// How the store names a file of the sources at `realPath`: the place of the
/// first root that holds it on the command line (from 1), "/", its path below
/// that root; empty when no root holds it.
std::string StoreSourceName(const std::vector<SourceRoot>& roots, std::string_view realPath);
/// The same, of roots given by their real paths.
std::string StoreSourceName(const std::vector<std::string>& rootFolders, std::string_view realPath);

/// The real path of a source the store names (StoreSourceName), when the root
/// of that place is the one the store's digest names (`stored`, by place from
/// 1): empty for a root moved, gone, or a name that is none of StoreSourceName's.
std::string RealPathOfStoreSource(const std::vector<SourceRoot>& roots, const std::vector<std::string>& stored,
                                  std::string_view name);

/// `text` with every absolute folder of `folders` taken off where it is
/// followed by "/": what a message keeps when it goes into the store.
std::string WithoutFolders(std::string_view text, const std::vector<std::string>& folders);

/// The store's folder, locked; null when it is not there, or a link or no
/// folder holds its name. With `make` it is made when missing, and a file or
/// a link under its name (the state of the release before) is removed first.
sys::LockHandle LockStore(const sys::FileLock& site, bool make);

/// What was found under a store file's name.
enum class StoreFileFound { None, Read, Unusable };

/// The plain file `name` of `folder` whole, through no link and never waiting
/// on a FIFO. None: no such name; Unusable: a link, a FIFO, a folder or a read
/// failure holds it.
StoreFileFound ReadStoreFile(const sys::FileLock& folder, const char* name, std::string& text);

/// Sets the file `name` of `folder` aside as `name` + kSetAsideSuffix, through
/// the folder's lock (a link is renamed, never followed); false when it stays.
bool SetStoreFileAside(const sys::FileLock& folder, const std::string& name);

/// Removes what a killed run left in the store under fresh names, once its
/// process no longer runs.
void RemoveStoreTemporaries(const sys::FileLock& site);

}  // namespace quirlin::site
