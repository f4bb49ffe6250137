// Where the desktop programs keep the user's settings and cached pages.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system/desktop_paths.h"
#include "tests/support/case_name.h"

namespace {

struct FolderCase {
    const char* what;
    std::optional<std::string> xdg;   // the XDG variable, unset when empty
    std::string home;
    std::string config, cache;        // for the program "quirlin"
};

// A relative or empty variable counts as unset. The third case also ends the home folder in a
// slash, which must not appear twice in the result.
const FolderCase kFolderCases[] = {
    {"the variable when absolute", "/x/y", "/home/ann", "/x/y/quirlin", "/x/y/quirlin"},
    {"the home folder when unset", std::nullopt, "/home/ann", "/home/ann/.config/quirlin", "/home/ann/.cache/quirlin"},
    {"the home folder when relative", "rel", "/home/ann/", "/home/ann/.config/quirlin", "/home/ann/.cache/quirlin"},
    {"the home folder when empty", "", "/home/ann", "/home/ann/.config/quirlin", "/home/ann/.cache/quirlin"},
};

// Sets a variable for the test's time, and gives it back its value afterwards.
struct Variable {
    std::string name;
    std::optional<std::string> saved;
    // The old value is read before the new one is set. If there was none, saved stays empty and
    // the destructor removes the variable again.
    Variable(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
        if (const char* was = std::getenv(name.c_str()))
            saved = was;
        Set(value);
    }
    ~Variable() { Set(saved); }
    // No value removes the variable, which differs from setting it to an empty string; the last
    // argument of setenv lets it replace an existing value.
    void Set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

class UserFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(UserFolderTest, TakesTheXdgVariableElseTheHomeFolder) {
    const FolderCase& c = GetParam();
    // All three last until the end of the test, after both calls below. One case value serves both
    // XDG variables.
    const Variable home("HOME", c.home), config("XDG_CONFIG_HOME", c.xdg), cache("XDG_CACHE_HOME", c.xdg);
    EXPECT_EQ(sys::UserConfigDirectory("quirlin"), c.config);
    EXPECT_EQ(sys::UserCacheDirectory("quirlin"), c.cache);
}

// GoogleTest finds this by the argument's namespace and prints the case's words instead of its raw
// bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.what; }

INSTANTIATE_TEST_SUITE_P(Folders, UserFolderTest, testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return quirlin::test::CaseName(info.param.what); });

}  // namespace
