// The guess at a text's language: sure of each language of a paragraph of its
// own, and of none for a text too short or of many languages at once.

#include <gtest/gtest.h>

#include <string>

#include "system/language_guess.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"

namespace {

struct LanguageCase {
    const char* file;   // in tests/data/languages
    const char* code;   // "": not sure
};

constexpr LanguageCase kLanguageCases[] = {
    {"en.txt", "en"}, {"de.txt", "de"}, {"it.txt", "it"}, {"pl.txt", "pl"}, {"cs.txt", "cs"},
    {"ru.txt", "ru"}, {"short.txt", ""}, {"mixed.txt", ""},
};

class LanguageGuessTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageGuessTest, IsTakenOnlyWhenSure) {
    const std::shared_ptr<sys::LanguageGuesser> guesser = sys::MakeLanguageGuesser();
    ASSERT_TRUE(guesser) << "libexttextcat's fingerprints were not found";
    const std::string text = quirlin::test::ReadFile(std::string(QUIRLIN_TEST_DATA) + "/languages/" + GetParam().file);
    EXPECT_EQ(sys::GuessLanguage(*guesser, text), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Texts, LanguageGuessTest, testing::ValuesIn(kLanguageCases),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             return quirlin::test::NumberedCaseName(info.index, info.param.file);
                         });

// The shortest text the guess takes: one byte less is too short, whatever it says.
TEST(LanguageGuess, TakesATextFromItsShortestLength) {
    const std::shared_ptr<sys::LanguageGuesser> guesser = sys::MakeLanguageGuesser();
    ASSERT_TRUE(guesser);
    const std::string german = quirlin::test::ReadFile(std::string(QUIRLIN_TEST_DATA) + "/languages/de.txt");
    EXPECT_EQ(sys::GuessLanguage(*guesser, german.substr(0, sys::kShortestText)), "de");
    EXPECT_EQ(sys::GuessLanguage(*guesser, german.substr(0, sys::kShortestText - 1)), "");
}

}  // namespace
