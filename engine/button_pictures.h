#pragma once
// The pixel art of the eight navigation buttons, kept as readable grids.

#include <array>

#include "engine/gif_encoder.h"

namespace quirlin {

constexpr int kButtonSize = 18;
constexpr int kButtonCount = 8;

/// One picture: kButtonSize rows of kButtonSize characters, one character per
/// pixel, each standing for a palette index (see ButtonPaletteIndex).
struct ButtonPicture {
    const char* fileName;
    std::array<const char*, kButtonSize> rows;
};

/// The eight pictures, in the order they are saved: home, retrace, help, find,
/// index, next, prev, toc.
const std::array<ButtonPicture, kButtonCount>& ButtonPictures();

/// The eight colours all buttons share: 0 the light grey background, 1 black,
/// 2 white, 3 grey, 4 to 6 reds and yellow (unused), 7 the light blue-grey face.
const std::array<RgbColour, 8>& ButtonPalette();

/// The palette index a grid character stands for: '.' 0, 'k' 1, 'w' 2, 'g' 3,
/// 'r' 4, 'o' 5, 'y' 6, 'b' 7; -1 for any other character.
int ButtonPaletteIndex(char c);

/// The picture as a palette image with the button palette. A grid row of the
/// wrong length or an unknown character leaves the image empty (no pixels).
IndexedImage ButtonImageOf(const ButtonPicture& picture);

}  // namespace quirlin
