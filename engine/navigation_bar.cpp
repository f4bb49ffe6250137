#include "engine/navigation_bar.h"

#include <string>
#include <string_view>

#include "engine/html_char.h"
#include "engine/option_set.h"
#include "engine/page_names.h"

namespace quirlin {
namespace {

enum class TargetKind { None, Node, User, Retrace };

struct Button {
    const char* label = nullptr;  // the user's HTML: a text label or an image element
    TargetKind kind = TargetKind::None;
    std::string_view target;      // for Node and User
    bool plainWhenNoTarget = false;
};

/// Writes one button, after the bar text unless it is the first written.
bool WriteButton(sys::File& page, const Button& button, bool& first) {
    if (button.kind == TargetKind::None && !button.plainWhenNoTarget)
        return true;   // left out: not even a separator
    if (!first && options.BAR && WriteMarkupText(page, options.BAR) < 0)
        return false;
    first = false;
    const char* label = button.label ? button.label : "";
    switch (button.kind) {
    case TargetKind::None:
        return WriteMarkupText(page, label) >= 0;
    case TargetKind::Retrace:
        if (sys::FPuts(page, "<a href=\"javascript:window.history.go(-1)\">") < 0)
            return false;
        break;
    case TargetKind::Node:
        if (sys::FPuts(page, "<a href=\"") < 0 || WriteNodeTarget(page, button.target, options) < 0 ||
            sys::FPuts(page, "\">") < 0)
            return false;
        break;
    case TargetKind::User:
        if (sys::FPuts(page, "<a href=\"") < 0 || sys::FPuts(page, button.target) < 0 || sys::FPuts(page, "\">") < 0)
            return false;
        break;
    }
    return WriteMarkupText(page, label) >= 0 && sys::FPuts(page, "</a>") >= 0;
}

Button LabelButton(const char* label) {
    Button button;
    button.label = label;
    return button;
}

Button NodeButton(const char* label, const std::string* target) {
    Button button = LabelButton(label);
    if (target && !target->empty()) {
        button.kind = TargetKind::Node;
        button.target = *target;
    }
    button.plainWhenNoTarget = options.SHOWALL != 0;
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

bool WriteNavigationBar(sys::File& page, const NodeEntry* node) {
    // The default contents target is the user's LINKADD text and the main page:
    // none of it comes from the document.
    const std::string defaultContents = std::string(options.LINKADD ? options.LINKADD : "") + MainPageName(options);

    Button contents = NodeButton(options.TOC, nullptr);
    if (node) {
        if (node->number != 0) {
            if (!node->toc.empty()) {
                contents = NodeButton(options.TOC, &node->toc);
            } else {
                contents.kind = TargetKind::User;
                contents.target = defaultContents;
            }
        }
    }

    Button retrace = LabelButton(options.RETRACE);
    if (options.RETRACE)
        retrace.kind = TargetKind::Retrace;

    const Button buttons[] = {
        UserButton(options.HOME, options.HOMEURL),
        contents,
        NodeButton(options.INDEX, &IndexTarget(node)),
        NodeButton(options.HELP, &HelpTarget(node)),
        retrace,
        NodeButton(options.PREV, PreviousTarget(node)),
        NodeButton(options.NEXT, NextTarget(node)),
        UserButton(options.FIND, options.SEARCHURL),
    };
    bool first = true;
    for (const Button& button : buttons)
        if (!WriteButton(page, button, first))
            return false;
    return sys::FPutC(page, '\n') >= 0;
}

}  // namespace quirlin
