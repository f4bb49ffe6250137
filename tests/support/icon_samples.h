#pragma once
// Icons for the tests: the real ones of ../shared/icons, and icons made here byte
// by byte after the format, one of each kind that the icon code must handle, so
// that no icon behaviour is tested only on files from outside the project.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/icon_format.h"

namespace quirlin::test {

/// A classic tool icon: drawer data with its DrawerData2 (revision 1), two images
/// of different sizes, no default tool, three tooltypes, a tool window.
std::string MadeClassicToolIcon();

/// A classic project icon with a default tool, no tooltype array, and the colour
/// images of an OS 3.5 "FORM ICON" after the classic part.
std::string MadeGlowIcon();

/// A classic project icon whose colour image is NewIcons entries after its one
/// ordinary tooltype.
std::string MadeNewIcon();

/// A PNG tool icon: an "icOn" chunk with position, stack, type and two tooltypes,
/// then a second PNG (the selected image).
std::string MadePngToolIcon();

/// The classic tool icon with the length of its second tooltype hand-patched to
/// 808,452,096: no icon, however much of it parses.
std::string MadeDamagedIcon();

/// The big-endian LONG at `at` of an icon's bytes.
std::uint32_t LongIn(const std::string& bytes, std::size_t at);

/// What a test expects of one icon.
struct SampleIcon {
    const char* name;                          // a file of ../shared/icons, or the name of a made icon
    std::string (*make)();                     // null: the icon is the file of ../shared/icons
    sys::IconFamily family;
    int type;                                  // 0: a PNG icon without type attribute
    std::optional<std::string> defaultTool;
    std::size_t toolTypeCount;
    std::string firstToolType, lastToolType;   // when there is at least one
    std::size_t newIconsEntries;               // the image entries a rewrite keeps
    std::size_t keptEnd;                       // bytes before the end that are not the icon's own: FORM ICON, second PNG, stray bytes
};

void PrintTo(const SampleIcon& s, std::ostream* os);

/// The icons made here, and the real ones of ../shared/icons.
const std::vector<SampleIcon>& MadeIcons();
const std::vector<SampleIcon>& SharedIcons();

/// The bytes of the icon: made, or read from ../shared/icons.
std::string SampleBytes(const SampleIcon& s);

/// A name for a parameterised test: the icon's name up to its first ".".
std::string SampleTestName(const testing::TestParamInfo<SampleIcon>& info);

/// A test over one icon of either table; one of ../shared/icons skips when that
/// folder is missing.
class SampleIconTest : public testing::TestWithParam<SampleIcon> {
protected:
    void SetUp() override;
};

enum class IconSet { Made, Shared };

const std::vector<SampleIcon>& IconsOf(IconSet set);

void PrintTo(IconSet set, std::ostream* os);

/// A test over all icons of one table; the shared one skips when ../shared/icons
/// is missing.
class IconSetTest : public testing::TestWithParam<IconSet> {
protected:
    void SetUp() override;
};

std::string IconSetTestName(const testing::TestParamInfo<IconSet>& info);

}  // namespace quirlin::test
