/*
 * Writes the opening of an HTML page up to the body tag, and gathers the document's meta data that
 * goes into it. One table maps each kind of command line to a DocumentMeta field and to its meta
 * tag, so collecting and writing cannot disagree about a field. The preamble lines have to be
 * collected before the first head is written, because WritePageHead only reads the record. Writes
 * are chained so that the first failure ends the head and returns false, leaving a partial page
 * for the caller to abandon.
 */
#include "engine/page_head.h"

#include "engine/char_sets.h"
#include "engine/guide_reader.h"
#include "engine/html_char.h"
#include "engine/option_set.h"
#include "engine/version.h"
#include "engine/site_links.h"
#include "system/text_compare.h"

namespace quirlin {
namespace {

// The member pointer serves both ways: CollectDocumentMeta stores through it and WritePageHead
// reads through it. A new meta command therefore needs a DocumentMeta field and one row.
struct MetaCommand {
    LineKind kind;                // the reader's kind of the command line
    std::string DocumentMeta::*field;
    const char* metaOpening;
};

// Document order of the meta lines in the head is the order of this table.
const MetaCommand kMetaCommands[] = {
    {LineKind::Copyright, &DocumentMeta::copyright, "<meta name=\"Copyright\" content=\""},
    {LineKind::Author, &DocumentMeta::author, "<meta name=\"Author\" content=\""},
    {LineKind::Version, &DocumentMeta::version, "<meta name=\"Version\" content=\""},
    {LineKind::Database, &DocumentMeta::database, "<meta name=\"Database\" content=\""},
    {LineKind::Master, &DocumentMeta::master, "<meta name=\"Master\" content=\""},
    {LineKind::Keywords, &DocumentMeta::keywords, "<meta name=\"Keywords\" content=\""},
    {LineKind::Description, &DocumentMeta::description, "<meta name=\"Description\" content=\""},
};

// The system identifier of the HTML 4.0 Transitional ("loose") DTD.
constexpr const char* kDocType =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
    "\"http://www.w3.org/TR/1998/REC-html40-19980424/loose.dtd\">\n"
    "<html>\n<head>\n<title>";

}  // namespace

// The address is put together once and returned by reference, as it is wanted in the head and in
// the credit footer.
const std::string& ProductPageAddress() {
    static const std::string address = SiteAddress("/quirlin/");
    return address;
}

// Nothing is put between host and path, so the path has to bring its own leading "/".
std::string SiteAddress(const char* path) { return std::string("http://") + QUIRLIN_SITE_HOST + path; }

// A line of another kind changes nothing, so any preamble line may be passed in. When a command
// occurs twice, the later value replaces the earlier one.
void CollectDocumentMeta(const GuideLine& line, DocumentMeta& meta) {
    for (const MetaCommand& command : kMetaCommands) {
        if (command.kind == line.kind) {
            meta.*command.field = ValueOf(line.argument);
            return;
        }
    }
}

void CollectDocumentMeta(const char* line, DocumentMeta& meta) { CollectDocumentMeta(ClassifyLine(line), meta); }

// Counts the parts that end in a slash; what follows the last slash is the file name and is not
// looked at. "console_input/output.html" gives 1, and "a//./b.html" also gives 1, since the empty
// part and "." lead into no folder.
int FolderDepthOf(std::string_view pageName) {
    int depth = 0;
    for (std::size_t slash; (slash = pageName.find('/')) != std::string_view::npos;) {
        const std::string_view part = pageName.substr(0, slash);
        pageName.remove_prefix(slash + 1);
        // The condition adds 1 or 0.
        depth += !part.empty() && part != ".";
    }
    return depth;
}

namespace {

// "<base href=\"../\">", with one "../" for each folder the page lies in.
bool WriteFolderBase(sys::File& page, std::string_view pageName) {
    const int depth = FolderDepthOf(pageName);
    // A page directly in the drawer gets no base element, and neither does the single file, whose
    // caller passes an empty name.
    if (depth == 0)
        return true;
    if (!sys::FPuts(page, "<base href=\""))
        return false;
    // For "a/b/c.html" the depth is 2 and the element reads <base href="../../">.
    for (int i = 0; i < depth; ++i)
        if (!sys::FPuts(page, "../"))
            return false;
    return sys::FPuts(page, "\">\n");
}

}  // namespace

bool WritePageHead(sys::File& page, const Run& run, RunChanges& changes, const std::string& title, const NodeEntry& node,
                   const DocumentMeta& meta, std::string_view pageName) {
    const OptionSet& options = run.options;
    // The document type text ends in an open title tag, so the title must be the very next thing
    // written.
    if (!sys::FPuts(page, kDocType) || !WriteDecodedMarkupText(page, run, changes, title))
        return false;
    const std::string& guide = run.console.titleGuide;
    // The separator needs text on both sides: "Intro" and "Docs" give "Intro - Docs", while an
    // empty title gives just "Docs".
    if (!guide.empty() && ((!title.empty() && !sys::FPuts(page, " - ")) || !sys::FPuts(page, guide)))
        return false;
    if (!sys::FPuts(page, "</title>\n<meta name=\"Generator\" content=\"") || !sys::FPuts(page, kProductName) ||
        !sys::FPuts(page, " (") ||
        !sys::FPuts(page, ProductPageAddress()) ||
        !sys::FPuts(page, ")\">\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n"))
        return false;
    for (const MetaCommand& command : kMetaCommands) {
        const std::string& value = meta.*command.field;
        // One- and two-character values are noise ("-", "??") and are left out.
        if (value.size() <= 2)
            continue;
        // The opening ends inside the content attribute, which the last write closes.
        if (!sys::FPuts(page, command.metaOpening) || !WriteDecodedMarkupText(page, run, changes, value) ||
            !sys::FPuts(page, "\">\n"))
            return false;
    }
    // The base element comes before the style sheet and the site links, because HTML wants it
    // ahead of the elements whose addresses it affects.
    if (!WriteFolderBase(page, pageName))
        return false;
    if (options.CSS) {
        if (!sys::FPuts(page, "<link rel=\"stylesheet\" href=\"") || !WriteMarkupText(page, options.CSS) ||
            !sys::FPuts(page, "\" type=\"text/css\">"))
            return false;
    }
    if (!options.NOMOZNAV && !WriteSiteLinks(page, run, node))
        return false;
    // The body tag is left open here so that the BODY text can still add attributes; the last
    // write closes it whether or not there were any.
    if (!sys::FPuts(page, run.console.headLines) || !sys::FPuts(page, "</head>\n<body"))
        return false;
    if (options.BODY && (!sys::FPuts(page, " ") || !WriteMarkupText(page, options.BODY)))
        return false;
    return sys::FPuts(page, ">\n");
}

}  // namespace quirlin
