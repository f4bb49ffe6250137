// Where the desktop programs keep the user's settings and cached pages.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system/desktop_paths.h"
#include "system/program_dir.h"
#include "tests/support/case_name.h"

namespace {

// Table-driven checks of two lookups: the per-user config and cache folders, and the shared config
// folder derived from a program's directory. The first test sets HOME and both XDG variables from
// a row, then compares the paths that the sys functions return. The environment belongs to the
// whole process, so guard objects put the old values back when each case ends. The second lookup
// takes its input as an argument and needs no such guard.
struct FolderCase {
    const char* what;
    std::optional<std::string> xdg;   // the XDG variable, unset when empty
    std::string home;
    std::string config, cache;        // for the program "quirlin"
};

// The relative row also ends HOME in a slash: "/home/ann/" must still give
// "/home/ann/.config/quirlin", without a double slash.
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
    // The body reads name, not n, because n has already been moved from.
    Variable(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
        // The old value is copied before Set changes it; a null result leaves saved empty, so the
        // destructor unsets the variable again.
        if (const char* was = std::getenv(name.c_str()))
            saved = was;
        Set(value);
    }
    ~Variable() { Set(saved); }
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
    // Both XDG variables get the same value, so the absolute row expects one path for config and
    // cache.
    const Variable home("HOME", c.home), config("XDG_CONFIG_HOME", c.xdg), cache("XDG_CACHE_HOME", c.xdg);
    EXPECT_EQ(sys::UserConfigDirectory("quirlin"), c.config);
    EXPECT_EQ(sys::UserCacheDirectory("quirlin"), c.cache);
}

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.what; }

INSTANTIATE_TEST_SUITE_P(Folders, UserFolderTest, testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return quirlin::test::CaseName(info.param.what); });

// Where the settings that every user shares are looked for: beside an installed
// program's prefix as the file system hierarchy places them, none in a build tree.
struct ConfigCase {
    const char* what;
    // An empty config means that no shared folder is expected.
    std::string programDirectory, config;
};

// A final "usr" is dropped only as a whole path component: "/srv/root/usr/bin" gives
// "/srv/root/etc", but "/home/busr/bin" keeps "busr".
const ConfigCase kConfigCases[] = {
    {"the root etc for usr bin", "/usr/bin", "/etc"},
    {"the root etc for bin", "/bin", "/etc"},
    {"the prefix etc for usr local bin", "/usr/local/bin", "/usr/local/etc"},
    {"the prefix etc for an opt prefix", "/opt/quirlin/bin", "/opt/quirlin/etc"},
    {"the etc of an unpacked root", "/srv/root/usr/bin", "/srv/root/etc"},
    {"a trailing slash", "/usr/bin/", "/etc"},
    {"a prefix whose name only ends in usr", "/home/busr/bin", "/home/busr/etc"},
    {"none for a build tree", "/home/ann/quirlin/build", ""},
    {"none for a folder that only begins with bin", "/home/ann/bin-old", ""},
    {"none for a folder that only ends in bin", "/home/ann/cabin", ""},
    {"none for the root", "/", ""},
    {"none for no folder", "", ""},
};

class InstalledConfigTest : public testing::TestWithParam<ConfigCase> {};

TEST_P(InstalledConfigTest, IsTheEtcOfTheProgramsPrefix) {
    EXPECT_EQ(sys::InstalledConfigDirectory(GetParam().programDirectory), GetParam().config);
}

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.what; }

INSTANTIATE_TEST_SUITE_P(Prefixes, InstalledConfigTest, testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return quirlin::test::CaseName(info.param.what); });

}  // namespace
