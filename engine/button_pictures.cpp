/*
 * Holds the navigation buttons as character grids and turns a grid into a palette image.
 * ButtonImageOf walks a picture's rows from top to bottom and asks ButtonPaletteIndex for the
 * number of each character, which is its position in kPaletteCharacters. That number is then an
 * index into kButtonPalette, so the string and the palette must keep the same order. The tables
 * are constants shared by all callers, while each image gets its own copy of the palette and its
 * own pixels.
 */
#include "engine/button_pictures.h"

#include <cstring>

namespace quirlin {
namespace {

// Raised buttons lit from the upper left: a light blue-grey face ('b') with white
// ('w') upper and left edges, black ('k') lower and right edges and a grey ('g')
// shadow just inside them, on the light grey background ('.').
constexpr std::array<ButtonPicture, kButtonCount> kButtonPictures = {{
    {"home.gif", {
        "..................",
        "........wk........",
        ".......wwgk.wwk...",
        "......wwbbbwwgk...",
        ".....wwbbbbbbgk...",
        "....wwbbbbbbbgk...",
        "...wwbbbbbbbbgk...",
        "..wwbbbbbbbbbggk..",
        ".kkbbbbbbbbbbgkkk.",
        "...wbbggggbbbgk...",
        "...wbbgkkkbbbgk...",
        "...wbbgk..wbbgk...",
        "...wbbgk..wbbgk...",
        "...wbbgk..wbbgk...",
        "...wbbgk..wbbgk...",
        "...wgggk..wgggk...",
        "...kkkkk..kkkkk...",
        "..................",
    }},
    {"retrace.gif", {
        "..................",
        "..wwwwwwwwwk......",
        "..wbbbbbbbbbgk....",
        "..wggggggggbbgk...",
        "..kkkkkkkkwbbbgk..",
        "...........wbbgk..",
        "......wk...wbbgk..",
        ".....wwk...wbbgk..",
        "....wwbk...wbbgk..",
        "...wwbbwwwwwbbgk..",
        "..wwbbbbbbbbbbgk..",
        ".wbbbbbbbbbbbggk..",
        "..kgbbbbbbbbggkk..",
        "...kgbbgggggkkk...",
        "....kgbgkkkkk.....",
        ".....kgk..........",
        "......k...........",
        "..................",
    }},
    {"help.gif", {
        "..................",
        "......wwwwwk......",
        "....wwbbbbbbgk....",
        "...wbbbggggbbgk...",
        "...wbbgk...wbbgk..",
        "...wgggk...wbbgk..",
        "...kkkkk...wbbgk..",
        "..........wbbgk...",
        ".........wbbgk....",
        "........wbbgk.....",
        ".......wbbgk......",
        ".......wbbgk......",
        ".......kkkkk......",
        "..................",
        ".......wwwwk......",
        ".......wbbgk......",
        ".......kkkkk......",
        "..................",
    }},
    {"find.gif", {
        "..................",
        "....wwwwwk........",
        "...wwgggggk.......",
        "..wwkkkkkggk......",
        ".wwkk....kbgk.....",
        ".wgk.ww...wgk.....",
        ".wgk.w....wgk.....",
        ".wgk......wgk.....",
        ".wgk......wgk.....",
        ".kggk....wwgk.....",
        "..kgbwwwwwbgk.....",
        "...kgggggggbgk....",
        "....kkkkkkkgbgk...",
        "...........kgbgk..",
        "............kgggk.",
        ".............kgkk.",
        "..............kk..",
        "..................",
    }},
    {"index.gif", {
        "..................",
        "...wwwwwwwwwk.....",
        "...wbbbbbbbkwk....",
        "...wbbbbbbbkwwk...",
        "...wbbbbbbbkkkkk..",
        "...wbbbbbbbbbbgk..",
        "...wbkkkkkkkbbgk..",
        "...wbbbbbbbbbbgk..",
        "...wbkkkkkkkkbgk..",
        "...wbbbbbbbbbbgk..",
        "...wbkkkkkkbbbgk..",
        "...wbbbbbbbbbbgk..",
        "...wbkkkkkkkkbgk..",
        "...wbbbbbbbbbbgk..",
        "...wbkkkkkbbbbgk..",
        "...wgggggggggggk..",
        "...kkkkkkkkkkkkk..",
        "..................",
    }},
    {"next.gif", {
        "..................",
        "..................",
        ".........k........",
        ".........wk.......",
        ".........wgk......",
        ".........wbgk.....",
        "..wwwwwwwwbbgk....",
        "..wbbbbbbbbbbgk...",
        "..wbbbbbbbbbbggk..",
        "..wbbbbbbbbbggkk..",
        "..wggggggbbggkk...",
        "..kkkkkkkbggkk....",
        ".........wgkk.....",
        ".........wkk......",
        ".........kk.......",
        ".........k........",
        "..................",
        "..................",
    }},
    {"prev.gif", {
        "..................",
        "..................",
        "........k.........",
        ".......wk.........",
        "......wwk.........",
        ".....wwgk.........",
        "....wwbbbwwwwwwk..",
        "...wwbbbbbbbbbgk..",
        "..wwbbbbbbbbbbgk..",
        "..kgbbbbbbbbbbgk..",
        "...kgbbggggggggk..",
        "....kgbgkkkkkkkk..",
        ".....kggk.........",
        "......kgk.........",
        ".......kk.........",
        "........k.........",
        "..................",
        "..................",
    }},
    {"toc.gif", {
        "..................",
        "..................",
        "........wk........",
        ".......wwgk.......",
        "......wwbbgk......",
        ".....wwbbbbgk.....",
        "....wwbbbbbbgk....",
        "...wwgbbbbggggk...",
        "..kkkkbbbbgkkkkk..",
        "......wbbbgk......",
        "......wbbbgk......",
        "......wbbbgk......",
        "......wbbbgk......",
        "......wbbbgk......",
        "......wggggk......",
        "......kkkkkk......",
        "..................",
        "..................",
    }},
}};

// Entry n is the colour of the character at position n in kPaletteCharacters: 'g' stands at 3, so
// it is drawn in 0x88, 0x88, 0x88. Moving an entry here without moving its character recolours the
// buttons with no error.
constexpr std::array<RgbColour, 8> kButtonPalette = {{
    {0xCC, 0xCC, 0xCC},
    {0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF},
    {0x88, 0x88, 0x88},
    {0xAA, 0x22, 0x00},
    {0xDD, 0x55, 0x00},
    {0xEE, 0xBB, 0x00},
    {0xAD, 0xC1, 0xD5},
}};

// The position of a character is its palette index, so the order matters and no character may
// appear twice: the search would only find the first.
constexpr char kPaletteCharacters[] = ".kwgroyb";

}  // namespace

// The reference is to a constant with static storage, so it stays valid for the whole run.
const std::array<ButtonPicture, kButtonCount>& ButtonPictures() { return kButtonPictures; }

const std::array<RgbColour, 8>& ButtonPalette() { return kButtonPalette; }

// Searches kPaletteCharacters and takes the distance from its start as the index: 'b' is found
// seven places in and gives 7.
int ButtonPaletteIndex(char c) {
    // strchr counts the terminating zero as part of the string, so without this test '\0' would be
    // found at position 8, one past the last palette entry.
    if (c == '\0')
        return -1;
    const char* found = std::strchr(kPaletteCharacters, c);
    return found ? static_cast<int>(found - kPaletteCharacters) : -1;
}

// Builds the pixels row by row, left to right, so the pixel at column x of row y ends up at y * 18
// + x. In home.gif the first 'w', at column 8 of row 1, becomes pixel 26 with the value 2. On a
// bad grid the width, height and palette stay set, so a caller has to look at the pixels to notice
// the failure.
IndexedImage ButtonImageOf(const ButtonPicture& picture) {
    IndexedImage image;
    image.width = kButtonSize;
    image.height = kButtonSize;
    image.palette.assign(kButtonPalette.begin(), kButtonPalette.end());
    // 18 * 18 = 324 pixels, reserved at once so that the appends below need no reallocation.
    image.pixels.reserve(kButtonSize * kButtonSize);
    for (const char* row : picture.rows) {
        // A picture listed with fewer than 18 rows still compiles and has null pointers for the
        // rest, so null is tested before strlen reads the row. The length test keeps row[x] inside
        // the string and every row equally wide.
        if (!row || std::strlen(row) != kButtonSize) {
            // Rows before the bad one have already been added; dropping them leaves no partly
            // filled image.
            image.pixels.clear();
            return image;
        }
        for (int x = 0; x < kButtonSize; ++x) {
            const int index = ButtonPaletteIndex(row[x]);
            // Must come before the cast below, which would turn -1 into 255, far outside the eight
            // colours.
            if (index < 0) {
                image.pixels.clear();
                return image;
            }
            image.pixels.push_back(static_cast<std::uint8_t>(index));
        }
    }
    return image;
}

}  // namespace quirlin
