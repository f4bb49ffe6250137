/*
 * Builds the row of navigation buttons for a page in two stages. The first gathers each button's
 * label and target into a record, judging from the options and the node whether there is anything
 * to link to. The second writes the records in order, and WriteButton alone decides there whether
 * a button becomes a link, a plain label or nothing. A flag passed through that loop keeps the bar
 * text strictly between buttons that were written.
 */
#include "engine/navigation_bar.h"

#include <string>
#include <string_view>

#include "engine/html_char.h"
#include "engine/page_names.h"

namespace quirlin {
namespace {

// The kind picks how the address is written: Node goes through WriteNodeTarget with the options,
// Resolved through WriteGuideAddress, and User is put out unchanged. None has no address at all.
enum class TargetKind { None, Node, User, Retrace, Resolved };

struct Button {
    const char* label = nullptr;  // the user's HTML: a text label or an image element
    TargetKind kind = TargetKind::None;
    // A view, not a copy: the string behind it must live until the last button is written.
    std::string_view target;      // for Node and User
    bool plainWhenNoTarget = false;
};

/// Writes one button, after the bar text unless it is the first written.
bool WriteButton(sys::File& page, const OptionSet& options, const Button& button, bool& first) {
    // `first` stays untouched here, so a left-out button at the start does not make the next one
    // begin with the bar text.
    if (button.kind == TargetKind::None && !button.plainWhenNoTarget)
        return true;   // left out: not even a separator
    if (!first && options.BAR && !WriteMarkupText(page, options.BAR))
        return false;
    first = false;
    const char* label = button.label ? button.label : "";
    switch (button.kind) {
    case TargetKind::None:
        return WriteMarkupText(page, label);
    case TargetKind::Retrace:
        if (!sys::FPuts(page, "<a href=\"javascript:window.history.go(-1)\">"))
            return false;
        break;
    case TargetKind::Node:
        if (!sys::FPuts(page, "<a href=\"") || !WriteNodeTarget(page, button.target, options) ||
            !sys::FPuts(page, "\">"))
            return false;
        break;
    case TargetKind::User:
        if (!sys::FPuts(page, "<a href=\"") || !sys::FPuts(page, button.target) || !sys::FPuts(page, "\">"))
            return false;
        break;
    case TargetKind::Resolved:   // another file's page, where a collection found it
        if (!sys::FPuts(page, "<a href=\"") || !WriteGuideAddress(page, button.target) || !sys::FPuts(page, "\">"))
            return false;
        break;
    }
    // Closes the anchor that the link cases opened; None has returned before this, so a plain
    // label gets no stray end tag.
    return WriteMarkupText(page, label) && sys::FPuts(page, "</a>");
}

Button LabelButton(const char* label) {
    Button button;
    button.label = label;
    return button;
}

Button NodeButton(const char* label, const std::string* target, bool showAll, bool resolved = false) {
    Button button = LabelButton(label);
    // A null and an empty target count alike: the kind stays None, and SHOWALL then decides
    // between a plain label and nothing.
    if (target && !target->empty()) {
        button.kind = resolved ? TargetKind::Resolved : TargetKind::Node;
        button.target = *target;
    }
    button.plainWhenNoTarget = showAll;
    return button;
}

Button UserButton(const char* label, const char* url) {
    Button button = LabelButton(label);
    if (url) {
        button.kind = TargetKind::User;
        button.target = url;
    }
    return button;
}

}  // namespace

bool WriteNavigationBar(sys::File& page, const Run& run, const NodeEntry* node) {
    const OptionSet& options = run.options;
    const bool showAll = options.SHOWALL != 0;
    // The default contents target is the user's LINKADD text and the main page:
    // none of it comes from the document.
    const std::string defaultContents = std::string(options.LINKADD ? options.LINKADD : "") + std::string(ContentsPage(run));

    // This stands as it is when there is no node or the node's number is 0: a plain label with
    // SHOWALL, otherwise no button.
    Button contents = NodeButton(options.TOC, nullptr, showAll);
    if (node) {
        if (node->number != 0) {
            if (!node->toc.empty()) {
                contents = NodeButton(options.TOC, &node->toc, showAll, IsResolvedTarget(run, node, kTocTarget));
            } else {
                // The first node's page, which a guide without "Main" leads to, is the document's.
                contents.kind = ContentsPageIsFirstNode(run) ? TargetKind::Node : TargetKind::User;
                // Refers to the named string above, which lasts until the function returns; a
                // temporary would leave the view dangling before the loop runs.
                contents.target = defaultContents;
            }
        }
    }

    // Without a RETRACE label the kind stays None and plainWhenNoTarget stays false, so SHOWALL
    // does not bring this button back.
    Button retrace = LabelButton(options.RETRACE);
    if (options.RETRACE)
        retrace.kind = TargetKind::Retrace;

    const Button buttons[] = {
        UserButton(options.HOME, options.HOMEURL),
        contents,
        NodeButton(options.INDEX, &IndexTarget(run, node), showAll, IsResolvedTarget(run, node, kIndexTarget)),
        NodeButton(options.HELP, &HelpTarget(run, node), showAll, IsResolvedTarget(run, node, kHelpTarget)),
        retrace,
        NodeButton(options.PREV, PreviousTarget(node), showAll, IsResolvedTarget(run, node, kPrevTarget)),
        NodeButton(options.NEXT, NextTarget(node), showAll, IsResolvedTarget(run, node, kNextTarget)),
        UserButton(options.FIND, options.SEARCHURL),
    };
    bool first = true;
    for (const Button& button : buttons)
        if (!WriteButton(page, options, button, first))
            return false;
    return sys::FPutC(page, '\n');
}

}  // namespace quirlin
