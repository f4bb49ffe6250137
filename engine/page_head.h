#pragma once

#include <string>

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

/// The head of a page, from the document type to the body tag. False when a
/// write failed; the page writer reports it.
[[nodiscard]] bool WritePageHead(sys::File& page, const Run& run, RunChanges& changes, const std::string& title, const NodeEntry& node,
                   const DocumentMeta& meta);

}  // namespace quirlin
