#pragma once
// The roads by which text reaches a page. Each kind of text has its own writer.

#include <array>
#include <string>
#include <string_view>

#include "system/dos_files.h"

namespace quirlin {

/// The text that stands for each byte of document text: the byte itself, or the
/// character reference that replaces it. Built once.
const std::array<std::string, 256>& HtmlCharTable();

/// One character of document text, encoded. -1 on a write failure.
inline long WriteHtmlChar(sys::File& page, unsigned char c) {
    return sys::FPuts(page, HtmlCharTable()[c]);
}

/// Document text, every byte as WriteHtmlChar writes it; runs of bytes that stand
/// for themselves go out in one write. 0, or -1 at the first write failure.
long WriteHtmlText(sys::File& page, std::string_view text);

/// The user's own HTML (labels, BODY, CSS, head and foot texts): the four mark-up
/// characters go out unchanged, every other byte as WriteHtmlChar writes it.
/// 0, or -1 at the first write failure.
long WriteMarkupText(sys::File& page, std::string_view text);

/// Text taken from the document into mark-up (title, meta values, anchors):
/// as WriteMarkupText, but "<", ">" and the double quote are written as "&lt;",
/// "&gt;" and "&quot;", so the document can add no tag or attribute. "&" stays.
long WriteGuideMarkupText(sys::File& page, std::string_view text);

/// A target or address taken from the document (node-name hrefs, web addresses):
/// every byte unchanged but "<", ">" and the double quote, which are written as
/// "&lt;", "&gt;" and "&quot;".
long WriteGuideAddress(sys::File& page, std::string_view text);

}  // namespace quirlin
