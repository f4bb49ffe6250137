#pragma once
// Where a saved icon puts each option's tooltype, as the window's option table
// has it, so that a test of an icon's entries holds with an option added.

#include <cstddef>

#include "workbench/window_options.h"

namespace quirlin::test {

/// How many tooltypes SaveToolTypes writes for the options: into a program's
/// icon (`programIcon`), which never carries TO or FILE, or a project's.
inline std::size_t SavedToolTypeCount(bool programIcon) {
    std::size_t count = 0;
    for (const WindowOptionRow& row : WindowOptionTable())
        count += row.icon == IconUse::Always || (row.icon == IconUse::ProjectOnly && !programIcon);
    return count;
}

/// The place of an option's tooltype among a project icon's entries.
template <typename Member>
std::size_t ToolTypePlace(Member member) {
    for (const WindowOptionRow& row : WindowOptionTable())
        if (&OptionRowOf(row) == OptionOfMember(member))
            return static_cast<std::size_t>(row.iconRank);
    return static_cast<std::size_t>(-1);
}

}  // namespace quirlin::test
