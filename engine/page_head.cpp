#include "engine/page_head.h"

namespace quirlin {

const std::string& ProductPageAddress() {
    static const std::string address = SiteAddress("/quirlin/");
    return address;
}

std::string SiteAddress(const char* path) { return std::string("http://") + QUIRLIN_SITE_HOST + path; }

void CollectDocumentMeta(const char* /*line*/, DocumentMeta& /*meta*/) {}

bool WritePageHead(sys::File& /*page*/, const std::string& /*title*/, const NodeEntry& /*node*/,
                   const DocumentMeta& /*meta*/) {
    return true;
}

}  // namespace quirlin
