#pragma once

#include <string>
#include <string_view>

#include "engine/guide_reader.h"
#include "engine/run.h"
#include "system/dos_files.h"

namespace quirlin {

/// The meta data of the document's preamble.
struct DocumentMeta {
    std::string copyright, author, version, database, master, keywords, description;
};

/// "http://" + the site host + "/quirlin/".
const std::string& ProductPageAddress();

/// "http://" + the site host + the path.
std::string SiteAddress(const char* path);

/// Takes one preamble line into the record (at most one field changes).
void CollectDocumentMeta(const GuideLine& line, DocumentMeta& meta);
void CollectDocumentMeta(const char* line, DocumentMeta& meta);

/// The head of a page, from the document type to the body tag. A page whose
/// file name `pageName` has folder parts ("console_input/output.html") gets a
/// base element leading back to the drawer, so that its links, which name
/// pages, pictures and the style sheet from there, lead where they do on the
/// other pages. False when a write failed; the page writer reports it.
[[nodiscard]] bool WritePageHead(sys::File& page, const Run& run, RunChanges& changes, const std::string& title, const NodeEntry& node,
                   const DocumentMeta& meta, std::string_view pageName = {});

/// The folders a page's file name goes down into: its parts before the last,
/// empty ones and "." not counted.
[[nodiscard]] int FolderDepthOf(std::string_view pageName);

}  // namespace quirlin
