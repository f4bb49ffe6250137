#pragma once
// The keyword-template argument parser. Each argument that the Linux shell hands
// over is one item (the shell has removed the quotes already).
//
// Template: items separated by commas; names of one item joined by "="; "/A"
// required, "/K" keyword required before the value, "/S" switch. An argument
// names an item when it equals one of its names, ignoring the case of A-Z, or
// when such a name and "=" begin it (the value is then the rest, maybe empty).
// A keyword takes its value from the same argument after "=" or from the next
// argument; a switch is its name alone. An argument that names no item fills the
// next item that is neither /K nor /S. A keyword given twice: the later one wins.

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sys {

/// Where the parser puts one item: a text item's value, or -1 into a switch.
struct ArgSlot {
    const char** text = nullptr;
    long* flag = nullptr;
};

/// Owns the texts that the slots were given; they stay valid until it is released.
struct RDArgs {
    std::deque<std::string> values;
};

/// Parses `args` against `templ`. Only the slots of the items that are given are
/// written, and only when the whole parse succeeds. Null when the arguments do
/// not fit (an unknown keyword, a keyword without value, a surplus or a missing
/// required item, a template with more items than slots).
[[nodiscard]] std::unique_ptr<RDArgs> ReadArgs(const char* templ, const std::vector<ArgSlot>& slots,
                                 const std::vector<std::string>& args);

inline void FreeArgs(std::unique_ptr<RDArgs>& args) { args.reset(); }

}  // namespace sys
