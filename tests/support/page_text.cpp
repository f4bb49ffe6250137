/*
 * Supports page comparisons with placeholder replacement, a line-by-line report of the first
 * difference, and a ready-made node list. The list lives in the shared test run, so it takes its
 * file names from the options set before the call and lasts until the next reset.
 */
#include "tests/support/page_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/option_set.h"
#include "engine/page_head.h"
#include "tests/support/option_set_fixture.h"
#include "engine/page_names.h"

namespace quirlin::test {

std::string WithSite(std::string text) {
    const std::string site = SiteAddress("");
    // The search restarts at the front after each replacement, so it ends only if the site text
    // does not itself contain the placeholder.
    for (std::size_t at; (at = text.find("@SITE@")) != std::string::npos;)
        text.replace(at, 6, site);
    return text;
}

void ExpectSameText(const std::string& actual, const std::string& expected, const std::string& name) {
    if (actual == expected)
        return;
    std::istringstream a(actual), e(expected);
    std::string la, le;
    for (int line = 1;; ++line) {
        bool moreA = static_cast<bool>(std::getline(a, la));
        bool moreE = static_cast<bool>(std::getline(e, le));
        // Both texts ran out with no differing line, as with "a" against "a\n", which getline
        // splits alike.
        if (!moreA && !moreE) {
            ADD_FAILURE() << name << ": texts differ only in their last line feed";
            return;
        }
        if (la != le || moreA != moreE) {
            ADD_FAILURE() << name << ": first difference in line " << line << "\n  expected: "
                          << (moreE ? le : "<end>") << "\n  actual:   " << (moreA ? la : "<end>");
            return;
        }
    }
}

NodeEntry* BuildThreeNodeDocument(bool ownTargets, bool guideTargets) {
    const char* names[] = {"Main", "Intro", "Usage"};
    for (int i = 0; i < 3; ++i) {
        auto entry = std::make_unique<NodeEntry>();
        entry->number = i;
        NodeFileName(names[i], entry->name, options);
        if (i == 1 && ownTargets) {
            NodeFileName("Overview", entry->toc, options);
            NodeFileName("Words", entry->index, options);
            NodeFileName("About", entry->help, options);
            NodeFileName("Usage", entry->prev, options);
            NodeFileName("Main", entry->next, options);
        }
        // The list takes ownership, so the returned head pointer is valid only while the run keeps
        // its nodes.
        sys::AddTail(TestRun().nodes, std::move(entry));
    }
    if (guideTargets) {
        NodeFileName("AllWords", TestRun().guideIndexName, options);
        NodeFileName("HelpMe", TestRun().guideHelpName, options);
    }
    return TestRun().nodes.head;
}

}  // namespace quirlin::test
