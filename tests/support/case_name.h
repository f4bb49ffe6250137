#pragma once
// Names for the cases of a parameterised test, made from the words that tell
// the case: readable in a listing and the same in every run, so that
// `ctest -R` and a rerun of the failed tests find them.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace quirlin::test {

/// "a tab past the last stop" becomes "ATabPastTheLastStop": the letters and
/// digits of each word, each word begun with a capital.
inline std::string CaseName(std::string_view words) {
    std::string name;
    bool wordStart = true;
    for (char c : words) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) || u > 127) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    return name;
}

/// For tables whose cases are data rather than words: the case's place in its
/// table, then what words its data give ("07_DocsIntro", "12" for none).
inline std::string NumberedCaseName(std::size_t index, std::string_view words) {
    std::string name = (index < 10 ? "0" : "") + std::to_string(index);
    const std::string rest = CaseName(words);
    return rest.empty() ? name : name + "_" + rest;
}

}  // namespace quirlin::test
