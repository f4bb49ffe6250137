#include "system/default_icon.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace sys {
namespace {

// A sheet of paper with a folded corner and a few lines of text. Pens of the
// Workbench 2.x+ palette: ' ' 0 grey (the background), '#' 1 black, '.' 2 white,
// 'o' 3 blue.
constexpr std::array<std::string_view, 16> kPicture = {
    "################        ",
    "#..............##       ",
    "#..............#.#      ",
    "#..............#..#     ",
    "#..............#...#    ",
    "#..............#####    ",
    "#..................#    ",
    "#..oooooooooooo....#    ",
    "#..................#    ",
    "#..oooooooooooooo..#    ",
    "#..................#    ",
    "#..ooooooooooo.....#    ",
    "#..................#    ",
    "#..oooooooooooooo..#    ",
    "#..................#    ",
    "####################    ",
};

constexpr std::size_t kWidth = 24;
constexpr std::size_t kHeight = kPicture.size();
constexpr int kDepth = 2;

constexpr bool RowsHaveOneWidth() {
    for (std::string_view row : kPicture)
        if (row.size() != kWidth)
            return false;
    return true;
}
static_assert(RowsHaveOneWidth(), "every row of the picture must be kWidth pixels");

constexpr int PenOf(char c) {
    switch (c) {
        case '#': return 1;
        case '.': return 2;
        case 'o': return 3;
        default: return 0;
    }
}

void PutWord(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

void PutLong(std::string& out, std::uint32_t value) {
    PutWord(out, static_cast<std::uint16_t>(value >> 16));
    PutWord(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

// Planar data: all rows of plane 0, then plane 1; each row padded to 16 pixels,
// the leftmost pixel in the most significant bit.
std::string PlaneData() {
    constexpr std::size_t rowBytes = (kWidth + 15) / 16 * 2;
    std::string planes(kDepth * kHeight * rowBytes, '\0');
    for (int plane = 0; plane < kDepth; ++plane)
        for (std::size_t y = 0; y < kHeight; ++y)
            for (std::size_t x = 0; x < kWidth; ++x)
                if (PenOf(kPicture[y][x]) & (1 << plane)) {
                    std::size_t at = (plane * kHeight + y) * rowBytes + x / 8;
                    planes[at] = static_cast<char>(planes[at] | (0x80 >> (x % 8)));
                }
    return planes;
}

}  // namespace

std::string DefaultProjectIconBytes() {
    std::string icon;
    PutWord(icon, 0xE310);                  // magic
    PutWord(icon, 1);                       // version
    // The embedded Gadget.
    PutLong(icon, 0);                       // NextGadget
    PutWord(icon, 0);                       // LeftEdge
    PutWord(icon, 0);                       // TopEdge
    PutWord(icon, kWidth);
    PutWord(icon, kHeight);
    PutWord(icon, 0x0005);                  // GADGIMAGE | GADGBACKFILL
    PutWord(icon, 0x0001);                  // RELVERIFY
    PutWord(icon, 0x0001);                  // BOOLGADGET
    PutLong(icon, 1);                       // GadgetRender: an image follows
    PutLong(icon, 0);                       // SelectRender: none
    PutLong(icon, 0);                       // GadgetText
    PutLong(icon, 0);                       // MutualExclude
    PutLong(icon, 0);                       // SpecialInfo
    PutWord(icon, 0);                       // GadgetID
    PutLong(icon, 1);                       // UserData: icon revision 1
    icon += static_cast<char>(4);           // WBPROJECT
    icon += '\0';                           // pad
    PutLong(icon, 0);                       // no default tool
    PutLong(icon, 0);                       // no tooltypes
    PutLong(icon, 0x80000000);              // NO_ICON_POSITION
    PutLong(icon, 0x80000000);
    PutLong(icon, 0);                       // no DrawerData
    PutLong(icon, 0);                       // no ToolWindow
    PutLong(icon, 4096);                    // stack size
    // The image.
    PutWord(icon, 0);
    PutWord(icon, 0);
    PutWord(icon, kWidth);
    PutWord(icon, kHeight);
    PutWord(icon, kDepth);
    PutLong(icon, 1);                       // ImageData: the planes follow
    icon += static_cast<char>((1 << kDepth) - 1);   // PlanePick
    icon += '\0';                           // PlaneOnOff
    PutLong(icon, 0);                       // NextImage
    icon += PlaneData();
    return icon;
}

}  // namespace sys
