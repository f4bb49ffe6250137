#pragma once
// A GIF89a writer for palette images: one image, a global colour table, LZW data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quirlin {

using RgbColour = std::array<std::uint8_t, 3>;

/// A palette image: `pixels` holds width * height palette indices, row by row.
/// The palette has 2, 4, 8, ... or 256 entries (a GIF colour table is always a
/// power of two long).
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<RgbColour> palette;
    std::vector<std::uint8_t> pixels;
};

/// LZW-compresses palette indices as GIF image data expects them: a clear code
/// first, the end-of-information code last, code widths from minimumCodeSize + 1
/// up to 12 bits, a clear code whenever the code table is full, and the codes
/// packed into bytes least significant bit first. Every index must be below
/// 1 << minimumCodeSize, and minimumCodeSize lies in 2..8.
std::vector<std::uint8_t> CompressLzw(const std::uint8_t* indices, std::size_t count, int minimumCodeSize);

/// A complete GIF89a file of the image: header, logical screen of the image's size
/// with the palette as global colour table (colour resolution 8 bits, background
/// index 0, aspect 0), no extension blocks, one image descriptor at 0,0 without
/// local table and not interlaced, the LZW data in sub-blocks of at most 255 bytes,
/// the block terminator and the trailer. Empty when the image cannot be written:
/// a size outside 1..65535, a pixel count that does not match, a palette that is
/// not a power of two from 2 to 256 long, or an index outside the palette.
std::vector<std::uint8_t> EncodeGif(const IndexedImage& image);

}  // namespace quirlin
