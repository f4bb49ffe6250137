#pragma once
// The roads by which text reaches a page. Each kind of text has its own writer.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "system/dos_files.h"

namespace quirlin {

/// The text that stands for each byte of document text: the byte itself, or the
/// character reference that replaces it. Built once.
const std::array<std::string, 256>& HtmlCharTable();

/// The same text for each byte as a fixed slot, for a writer that places body
/// text straight into an output buffer: it stores all eight bytes of the slot and
/// moves on by the length, so each byte needs eight bytes of room.
struct HtmlCharSlot {
    char text[8];   // the longest reference, "&Agrave;", fits
    std::uint8_t length;
};
const std::array<HtmlCharSlot, 256>& HtmlCharSlots();

/// Places the encoding of `c` at `out`, where at least eight bytes are free, and
/// returns the place after it.
inline char* PlaceHtmlChar(char* out, const std::array<HtmlCharSlot, 256>& slots, unsigned char c) {
    std::memcpy(out, slots[c].text, sizeof slots[c].text);
    return out + slots[c].length;
}

/// One character of document text, encoded. False on a write failure.
[[nodiscard]] inline bool WriteHtmlChar(sys::File& page, unsigned char c) {
    return sys::FPuts(page, HtmlCharTable()[c]);
}

/// Document text, every byte as WriteHtmlChar writes it; runs of bytes that stand
/// for themselves go out in one write. False at the first write failure.
[[nodiscard]] bool WriteHtmlText(sys::File& page, std::string_view text);

/// The user's own HTML (labels, BODY, CSS, head and foot texts): the four mark-up
/// characters go out unchanged, every other byte as WriteHtmlChar writes it.
/// False at the first write failure.
[[nodiscard]] bool WriteMarkupText(sys::File& page, std::string_view text);

/// Text taken from the document into mark-up (title, meta values, anchors):
/// as WriteMarkupText, but "<", ">" and the double quote are written as "&lt;",
/// "&gt;" and "&quot;", so the document can add no tag or attribute. "&" stays.
[[nodiscard]] bool WriteGuideMarkupText(sys::File& page, std::string_view text);

/// A target or address taken from the document (node-name hrefs, web addresses):
/// every byte unchanged but "<", ">" and the double quote, which are written as
/// "&lt;", "&gt;" and "&quot;".
[[nodiscard]] bool WriteGuideAddress(sys::File& page, std::string_view text);

/// Where in an href a page name stands: in the path (a page of its own) or in
/// the fragment (an anchor of the single file).
enum class PageAddressPart { Path, Fragment };

/// A page name built from node names, in an href: as WriteGuideAddress, but
/// "#", "?", "%", the control bytes and, in a path, the bytes from 0x80 up are
/// written as "%" and two capital hex digits, so that the href names exactly
/// the bytes of the page's file name. In a fragment the bytes from 0x80 up are
/// written as WriteGuideMarkupText writes them into the anchor.
[[nodiscard]] bool WritePageAddress(sys::File& page, std::string_view text, PageAddressPart part);

}  // namespace quirlin
