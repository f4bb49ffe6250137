#pragma once
// Every option once: its keyword and short form, its kind, its member of the
// OptionSet, its usage line and its tooltype's name. The keyword template, the
// usage text, the parser's slots, the tooltype reader and the fuzz dictionary
// are made from this table. What the window makes of an option (its gadget, its
// place in a saved icon and in an exported script) is the window's own table,
// workbench/window_options.cpp, keyed by the member.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "system/read_args.h"

namespace quirlin {

enum class OptionKind {
    Required,   // "/A": the text that must be given (the input file)
    Keyword,    // "/K": a text given after its keyword
    Switch,     // "/S": on when its keyword is given
};

struct OptionRow {
    const char* keyword;              // the long keyword, in capitals
    const char* shortForm;            // the template's other name, or null
    OptionKind kind;
    const char* OptionSet::*text;     // text options
    long OptionSet::*flag;            // switches
    const char* usage;                // what the usage line says of it
    const char* toolType;             // the tooltype's name in an icon; null: none
    const char* usageItem = nullptr;  // the usage line's item where it is not the template's
};

/// The rows in template order: row i is template item i and OptionSet slot i.
std::span<const OptionRow> OptionTable();

/// The keyword template, made from the table.
const std::string& KeywordTemplate();

/// Where the parser puts each template item: the slots of `set` in template order.
std::vector<sys::ArgSlot> ArgSlotsOf(OptionSet& set);

/// Parses the arguments against the template into `set`; null when they do not fit.
[[nodiscard]] std::unique_ptr<sys::RDArgs> ParseArguments(OptionSet& set, const std::vector<std::string>& args);

/// The usage lines of the table's items ("USAGE:\t" before the first).
std::string UsageLines();

/// The row of the option whose member of the OptionSet this is; null for none.
const OptionRow* OptionOfMember(const char* OptionSet::*text);
const OptionRow* OptionOfMember(long OptionSet::*flag);

}  // namespace quirlin
