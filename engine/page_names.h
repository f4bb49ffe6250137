#pragma once
// The names of pages, in one place: the page a node line creates, the target the
// scanner stores for a node name, and the href a link command writes. The three
// differ on purpose in places (see tests/page_names_test.cpp): a node line is
// named without the LINKADD text; a stored target turns a colon into "/", a
// link into "_"; a link drops trailing blanks, colons and "_".

#include <string>
#include <string_view>

#include "engine/char_sets.h"
#include "engine/guide_reader.h"
#include "engine/option_set.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// ".htm" with MSDOS, else ".html".
const char* PageExtension(const OptionSet& set);

/// The page name that links use for a node name written in the document (the
/// rest of a command line after the command word), into `out`: the LINKADD text,
/// the name with A-Z lowered and colons made "/" (in a quoted name blanks made
/// "_"), then the extension.
void NodeFileName(const char* text, std::string& out, const OptionSet& set);

/// The same for a name the reader has read (a name that is missing: the LINKADD
/// text alone).
void StoredNameOf(const NodeName& name, std::string& out, const OptionSet& set);

/// The page name of a node line's name, as PageNameOf below.
void PageNameOf(const NodeName& name, std::string& pageName, const OptionSet& set);

/// The name of the page that a node line ("@node " and the rest) creates, as links
/// name it: A-Z lowered; in a quoted name blanks and colons become "_", in a plain
/// one colons become "/"; then the extension. No LINKADD text: the page is
/// written where the run writes. Returns the rest of the line after the character
/// that ended the name, where the title may stand.
const char* PageNameOf(const char* nodeLine, std::string& pageName, const OptionSet& set);

/// False for a page name that would lead out of the destination drawer: one that
/// begins with "/" or has a ".." component.
bool PageNameStaysInside(const std::string& pageName);

/// The href of a link command to the node `name` (as written between the quotes
/// or up to the blank or brace): the LINKADD text as given, the stem (A-Z lowered,
/// blanks and colons made "_", trailing "_" then one trailing double quote
/// dropped) through WritePageAddress, and the extension. Behind a LINKADD text
/// that holds a "#" the stem is a fragment, else a path. False on a write failure.
[[nodiscard]] bool WriteLinkTarget(sys::File& page, std::string_view name, const OptionSet& set);

/// The stem that WriteLinkTarget writes for the node `name`, as a string.
std::string LinkStemOf(std::string_view name);

/// What the href of WriteLinkTarget names, as a browser reads it back: the
/// LINKADD text, the stem and the extension, without the address escapes.
std::string LinkPageOf(std::string_view name, const OptionSet& set);

/// A target that NodeFileName stored into an attribute: the LINKADD text it
/// begins with is the user's own and goes out unchanged, the rest comes from the
/// document and goes through WritePageAddress (a fragment behind a LINKADD text
/// that holds a "#"). False on a write failure.
[[nodiscard]] bool WriteNodeTarget(sys::File& page, std::string_view target, const OptionSet& set);

// The targets of a node's neighbours, for the navigation bar and the site links
// alike: the node's own command, else the node before or after it in the
// document, else none (null). The index and help targets fall back to the
// run's document-wide ones, which may be empty; a null node has only those.
const std::string* PreviousTarget(const NodeEntry* node);
const std::string* NextTarget(const NodeEntry* node);
const std::string& IndexTarget(const Run& run, const NodeEntry* node);
const std::string& HelpTarget(const Run& run, const NodeEntry* node);

/// A navigation command's target that names another file's node ("/" in its
/// name): offered, with the command's line, to the console's resolveLink as a
/// link command's name is. An href it returns replaces `target`, and `which` is
/// set in `resolved`; else `target` stays the page name and `which` is cleared.
void ResolveOtherFileTarget(const Run& run, const char* text, long line, std::string& target,
                            std::uint8_t& resolved, std::uint8_t which);

/// Whether the target that the bar and the site links take for `which` (see
/// IndexTarget and the others) is such an href.
bool IsResolvedTarget(const Run& run, const NodeEntry* node, std::uint8_t which);

/// The main page, where a node without a contents target leads: "main.html" or
/// "main.htm", without the LINKADD text.
const char* MainPageName(const OptionSet& set);

/// Where a node without a contents target leads in this run: the main page, or
/// the first node's page when no node has the main page's name (a guide whose
/// first node is not "Main"). Without the LINKADD text.
std::string_view ContentsPage(const Run& run);

/// Whether ContentsPage is a name taken from the document (the first node's
/// page), which goes into an href through WritePageAddress.
bool ContentsPageIsFirstNode(const Run& run);

/// A page name (from `from` on: what follows the LINKADD text) as any web
/// server serves it: each character beyond ASCII, decoded by `decoder` (null:
/// ISO-8859-1), in UTF-8, and "_" before each part of the path that begins
/// with ".", which a server hides.
void MakeWebPageName(std::string& name, const CharDecoder* decoder, std::size_t from = 0);

/// MakeWebPageName with the run's decoder, after the LINKADD text when `stored`
/// (a target NodeFileName made), when the run's console asks for web page
/// names; else nothing.
void MakeWebPageName(const Run& run, std::string& name, bool stored);

/// Notes, for the scan, the page `pageName` that the node line's `name` gives:
/// the first node of a page, and of a name, keeps it.
void NotePageOf(Run& run, const NodeName& name, const std::string& pageName);

/// A node name as the Amiga's viewer compares it: every letter of the guide's
/// set small (decoded by `decoder`, null for ISO-8859-1), in UTF-8. `loose`
/// also makes blanks, underscores and colons alike (as page names do) and drops
/// the trailing ones (as link hrefs do).
std::string NodeNameKey(std::string_view name, const CharDecoder* decoder, bool loose);

/// For a navigation command's target, as NodeFileName stored it
/// (`stored`, after the LINKADD text) from the node name `name`: the page of
/// the node it names when `stored` names no page of the run, else null.
const std::string* MendedTargetPage(const Run& run, std::string_view stored, std::string_view name);

/// Whether a link command's node name is a web or e-mail address (a scheme the
/// text's addresses use, as "http:" or "mailto:", or a name that begins "www.")
/// and not the name of a page of this run.
bool IsAddressLink(const Run& run, std::string_view name);

/// Such a name as its address: trailing blanks dropped, "http://" before "www.",
/// through WriteGuideAddress. False on a write failure.
[[nodiscard]] bool WriteAddressLink(sys::File& page, std::string_view name);

/// The href of a link command to the node `name` in this run: WriteLinkTarget's
/// (above) when it names a page of the run or no node has the name; else,
/// after the LINKADD text, the page of the node of that name, compared as
/// NodeNameKey compares, else loosely.
[[nodiscard]] bool WriteLinkTarget(sys::File& page, const Run& run, std::string_view name);

/// The page that WriteLinkTarget's href for `name` leads to in this run, after
/// the LINKADD text and without the address escapes.
std::string LinkedPageOf(const Run& run, std::string_view name);

}  // namespace quirlin
