#pragma once
// Every option once: its keyword and short form, its kind, its slot in the
// OptionSet, its tooltype, the window gadget that shows it and its place in an
// exported script. The keyword template, the usage text, the parser's slots,
// the tooltype reader and writer, the script writer, the window's bindings and
// the fuzz dictionary are all made from this table, so a new option is one row
// here plus its behaviour.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/option_set.h"
#include "system/read_args.h"

namespace quirlin {

/// The settings window's gadgets by ID; an option row names the one that shows it.
enum class GadgetId : int {
    Root = 0,
    Convert = 1,
    InputFile = 2,
    OutputPath = 3,
    HomeUrl = 4,
    SearchUrl = 5,
    Previous = 6,
    Next = 7,
    Index = 8,
    Contents = 9,
    Help = 10,
    Retrace = 11,
    Home = 12,
    Search = 13,
    Bar = 14,
    Body = 15,
    Links = 16,
    MsDos = 17,
    SingleFile = 18,
    NoHtml = 19,
    CssUrl = 20,
    LinkPrefix = 21,
    HtmlHeader = 22,
    HtmlFooter = 23,
    WrapMode = 24,
    VarWidth = 25,
    NavBar = 26,
    MozNav = 27,
    Style = 28,
    ShowAll = 29,
    Tabs = 30,
    FullFormat = 31,
    CharSet = 32,
};

constexpr int kGadgetCount = 33;

constexpr int Index(GadgetId id) { return static_cast<int>(id); }

enum class OptionKind {
    Required,   // "/A": the text that must be given (the input file)
    Keyword,    // "/K": a text given after its keyword
    Switch,     // "/S": on when its keyword is given
};

/// Whether a saved icon carries the option: not at all, always, or only a
/// project icon (a program icon that named a document would pin every start to it).
enum class IconUse { None, Always, ProjectOnly };

struct OptionRow {
    const char* keyword;              // the long keyword, in capitals
    const char* shortForm;            // the template's other name, or null
    OptionKind kind;
    const char* OptionSet::*text;     // text options
    long OptionSet::*flag;            // switches
    const char* usage;                // what the usage line says of it
    bool hasToolType;                 // read from icons under its keyword
    IconUse icon;                     // written into saved icons
    int iconRank;                     // the place among the saved tooltypes
    GadgetId gadget;                  // the gadget that shows it (Root: none)
    int scriptRank;                   // the place in an exported script; -1: not written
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

/// The row of the option that a gadget shows directly (a field or check box);
/// null for gadgets without one or that set several (the choosers).
const OptionRow* OptionOfGadget(GadgetId id);

}  // namespace quirlin
