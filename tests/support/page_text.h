#pragma once
// Helpers for tests that compare whole pages: the site host put into expected
// texts, a comparison that names the first line that differs, and the small
// three-node document (Main, Intro, Usage) that the bar and link tests share.

#include <string>

#include "engine/guide_scanner.h"

namespace quirlin::test {

/// Replaces every "@SITE@" in an expected text by "http://" and the site host.
std::string WithSite(std::string text);

/// Compares whole texts; on a difference names the first line that differs.
void ExpectSameText(const std::string& actual, const std::string& expected, const std::string& name);

/// Fills the test run's node list with the nodes Main, Intro and Usage as the scanner would. With
/// `ownTargets` the middle node has targets of its own (toc Overview, index Words,
/// help About, prev Usage, next Main); with `guideTargets` the document has an
/// index (AllWords) and a help node (HelpMe). Returns the first node.
NodeEntry* BuildThreeNodeDocument(bool ownTargets, bool guideTargets);

}  // namespace quirlin::test
