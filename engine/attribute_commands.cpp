/*
 * Looks up a command word by trying only the table rows that share its first letter, whatever its
 * case.
 */
#include "engine/attribute_commands.h"

#include "system/text_compare.h"

namespace quirlin {

Attribute AttributeNamed(std::string_view word) {
    if (word.empty())
        return Attribute::Unknown;
    const unsigned char first = sys::FoldAscii(static_cast<unsigned char>(word[0]));
    // Keeps the index below within the 26 ranges.
    if (first < 'a' || first > 'z')
        return Attribute::Unknown;
    // "BG" tries rows 2 to 5 and matches row 3; a letter without commands has an empty range.
    const AttributeRows rows = kAttributeRowsByLetter[first - 'a'];
    for (std::size_t row = rows.begin; row < rows.end; ++row)
        if (sys::EqualsIgnoringCase(kAttributeCommands[row].word, word))
            return kAttributeCommands[row].meaning;
    return Attribute::Unknown;
}

}  // namespace quirlin
