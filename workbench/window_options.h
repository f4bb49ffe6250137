#pragma once
// What the window makes of each option of the engine's table: the gadget that
// shows it, whether a saved icon carries it and in which place, and its place
// in an exported script. One row per option, keyed by its member of the
// OptionSet; the keyword, the usage line and the tooltype's name are the
// engine's (engine/option_table.h).

#include <span>

#include "engine/option_set.h"
#include "engine/option_table.h"

namespace quirlin {

/// The settings window's gadgets by ID.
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
    End,   // one past the last ID: a new gadget comes before it
};

constexpr int kGadgetCount = static_cast<int>(GadgetId::End);

constexpr int Index(GadgetId id) { return static_cast<int>(id); }

/// Whether a saved icon carries the option: not at all, always, or only a
/// project icon (a program icon that named a document would pin every start to it).
enum class IconUse { None, Always, ProjectOnly };

struct WindowOptionRow {
    const char* OptionSet::*text;   // the option's member: a text option ...
    long OptionSet::*flag;          // ... or a switch
    GadgetId gadget;                // the gadget that shows it (Root: none)
    IconUse icon;                   // written into saved icons
    int iconRank;                   // the place among the saved tooltypes; -1: not saved
    int scriptRank;                 // the place in an exported script; -1: not written
};

/// The rows, in the engine table's order.
std::span<const WindowOptionRow> WindowOptionTable();

/// The engine's row of a window row, and the window's row of an engine row
/// (null when the option has none).
const OptionRow& OptionRowOf(const WindowOptionRow& row);
const WindowOptionRow* WindowRowOf(const OptionRow& row);

/// The engine's row of the option that a gadget shows directly (a field or a
/// check box); null for gadgets without one or that set several (the choosers).
const OptionRow* OptionOfGadget(GadgetId id);

}  // namespace quirlin
