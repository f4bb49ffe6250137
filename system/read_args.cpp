/*
 * Parses in two stages: ParseTemplate turns the template into items, then ReadArgs walks the
 * arguments, asking MatchKeyword whether one names an item and otherwise filling the next free
 * positional item. Item i belongs to slot i, so template and slots must be in the same order.
 * Values collect in the RDArgs that is returned, while a local table notes which value each item
 * got. The slots are written in a last pass, after the required items are checked, so a null
 * return leaves them untouched.
 */
#include "system/read_args.h"

#include <optional>
#include <string_view>

#include "system/text_compare.h"

namespace sys {
namespace {

struct TemplateItem {
    std::vector<std::string> names;
    bool required = false;
    bool keyword = false;
    bool isSwitch = false;
};

// Splits at commas, then each item at its first "/" into names and modifiers: "FILE=FROM/A" gives
// the names FILE and FROM with `required` set. Modifier letters are folded, so "/a" works too, and
// other letters are ignored.
std::vector<TemplateItem> ParseTemplate(std::string_view templ) {
    std::vector<TemplateItem> items;
    std::size_t start = 0;
    // With "<=" an empty template, or the end after a last comma, still gives one item with an
    // empty name, which needs a slot as well.
    while (start <= templ.size()) {
        std::size_t comma = templ.find(',', start);
        std::string_view itemText = templ.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        TemplateItem item;
        std::size_t slash = itemText.find('/');
        std::string_view names = itemText.substr(0, slash);
        for (std::size_t i = slash; i != std::string_view::npos && i + 1 < itemText.size(); i = itemText.find('/', i + 1)) {
            char modifier = static_cast<char>(FoldAscii(static_cast<unsigned char>(itemText[i + 1])));
            item.required |= modifier == 'a';
            item.keyword |= modifier == 'k';
            item.isSwitch |= modifier == 's';
        }
        std::size_t nameStart = 0;
        while (nameStart <= names.size()) {
            std::size_t eq = names.find('=', nameStart);
            item.names.emplace_back(names.substr(nameStart, eq == std::string_view::npos ? std::string_view::npos : eq - nameStart));
            if (eq == std::string_view::npos)
                break;
            nameStart = eq + 1;
        }
        items.push_back(std::move(item));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return items;
}

struct KeywordMatch {
    std::size_t item;
    std::optional<std::string> value;  // set when the argument carried "=" and a value
};

// The first item with a fitting name wins. For a name TO, "to" matches without a value, "to=" with
// an empty one, and "tox" not at all, so that ReadArgs treats it as positional.
std::optional<KeywordMatch> MatchKeyword(const std::vector<TemplateItem>& items, std::string_view arg) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (const std::string& name : items[i].names) {
            if (name.empty())
                continue;
            if (EqualsIgnoringCase(arg, name))
                return KeywordMatch{i, std::nullopt};
            if (arg.size() > name.size() && arg[name.size()] == '=' &&
                EqualsIgnoringCase(arg.substr(0, name.size()), name))
                return KeywordMatch{i, std::string(arg.substr(name.size() + 1))};
        }
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<RDArgs> ReadArgs(const char* templ, const std::vector<ArgSlot>& slots,
                                 const std::vector<std::string>& args) {
    std::vector<TemplateItem> items = ParseTemplate(templ);
    if (items.size() > slots.size())
        return nullptr;

    struct Given {
        bool present = false;
        // Stays valid when a repeated keyword adds a second value: the index moves to the newer
        // one and the older text merely stays in `values`.
        std::size_t value = 0;  // index into the owned values
    };
    auto result = std::make_unique<RDArgs>();
    std::vector<Given> given(items.size());

    for (std::size_t a = 0; a < args.size(); ++a) {
        std::optional<KeywordMatch> match = MatchKeyword(items, args[a]);
        if (match) {
            const TemplateItem& item = items[match->item];
            if (item.isSwitch) {
                if (match->value)
                    return nullptr;  // a switch takes no value
                given[match->item].present = true;
                continue;
            }
            std::string value;
            if (match->value) {
                value = *match->value;
            } else if (a + 1 < args.size()) {
                // The next argument is taken as the value unseen, even if it equals a keyword
                // itself, and the loop then skips it.
                value = args[++a];
            } else {
                return nullptr;  // keyword without its value
            }
            result->values.push_back(std::move(value));
            given[match->item] = {true, result->values.size() - 1};
            continue;
        }
        std::size_t target = items.size();
        // Starts from the first item each time, so a positional item already given by its keyword
        // is passed over.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].keyword && !items[i].isSwitch && !given[i].present) {
                target = i;
                break;
            }
        }
        if (target == items.size())
            return nullptr;  // nowhere to put it
        result->values.push_back(args[a]);
        given[target] = {true, result->values.size() - 1};
    }

    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].required && !given[i].present)
            return nullptr;

    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!given[i].present)
            continue;
        // A switch has no entry in `values`; its index is still 0 and must not be used.
        if (items[i].isSwitch) {
            if (slots[i].flag)
                *slots[i].flag = -1;
        } else if (slots[i].text) {
            *slots[i].text = result->values[given[i].value].c_str();
        }
    }
    return result;
}

}  // namespace sys
