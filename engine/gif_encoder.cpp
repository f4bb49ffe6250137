#include "engine/gif_encoder.h"

#include <algorithm>

namespace quirlin {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kCodeLimit = 1 << kMaxCodeBits;

/// Packs codes of varying width into bytes, least significant bit first.
struct CodePacker {
    std::vector<std::uint8_t> bytes;
    std::uint32_t pending = 0;
    int pendingBits = 0;
};

void PutCode(CodePacker& packer, int code, int width) {
    packer.pending |= static_cast<std::uint32_t>(code) << packer.pendingBits;
    packer.pendingBits += width;
    while (packer.pendingBits >= 8) {
        packer.bytes.push_back(static_cast<std::uint8_t>(packer.pending & 0xFF));
        packer.pending >>= 8;
        packer.pendingBits -= 8;
    }
}

void FlushCodes(CodePacker& packer) {
    if (packer.pendingBits > 0)
        packer.bytes.push_back(static_cast<std::uint8_t>(packer.pending & 0xFF));
    packer.pending = 0;
    packer.pendingBits = 0;
}

void PutLittleEndian16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

/// The number of bits b with 1 << b == count, or -1 when count is no power of two in 2..256.
int ColourTableBits(std::size_t count) {
    for (int bits = 1; bits <= 8; ++bits)
        if (count == (std::size_t{1} << bits))
            return bits;
    return -1;
}

}  // namespace

std::vector<std::uint8_t> CompressLzw(const std::uint8_t* indices, std::size_t count, int minimumCodeSize) {
    const int alphabet = 1 << minimumCodeSize;
    const int clearCode = alphabet;
    const int endCode = alphabet + 1;

    // child[code * alphabet + index] is the code of the string `code` followed by
    // `index`, or 0 when that string has no code yet (0 is never a string's
    // extension, since codes of longer strings start above endCode).
    std::vector<std::uint16_t> child(static_cast<std::size_t>(kCodeLimit) * alphabet, 0);
    int nextCode = endCode + 1;
    int width = minimumCodeSize + 1;

    CodePacker packer;
    PutCode(packer, clearCode, width);
    if (count > 0) {
        int prefix = indices[0];
        for (std::size_t i = 1; i < count; ++i) {
            const int index = indices[i];
            const std::size_t slot = static_cast<std::size_t>(prefix) * alphabet + index;
            if (child[slot] != 0) {
                prefix = child[slot];
                continue;
            }
            PutCode(packer, prefix, width);
            // The decoder builds its table one code behind the encoder, so it widens
            // its codes only when the code after this new entry would not fit: the
            // encoder widens once nextCode has passed 1 << width.
            if (nextCode < kCodeLimit - 1) {
                child[slot] = static_cast<std::uint16_t>(nextCode++);
                if (nextCode > (1 << width) && width < kMaxCodeBits)
                    ++width;
            } else {
                // The table is full: start afresh, as every decoder expects.
                PutCode(packer, clearCode, width);
                std::fill(child.begin(), child.end(), 0);
                nextCode = endCode + 1;
                width = minimumCodeSize + 1;
            }
            prefix = index;
        }
        PutCode(packer, prefix, width);
        // The decoder adds an entry for this last code too, which may widen the
        // code that follows it.
        if (nextCode < kCodeLimit - 1) {
            ++nextCode;
            if (nextCode > (1 << width) && width < kMaxCodeBits)
                ++width;
        }
    }
    PutCode(packer, endCode, width);
    FlushCodes(packer);
    return packer.bytes;
}

std::vector<std::uint8_t> EncodeGif(const IndexedImage& image) {
    const int tableBits = ColourTableBits(image.palette.size());
    if (image.width < 1 || image.width > 0xFFFF || image.height < 1 || image.height > 0xFFFF || tableBits < 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return {};
    for (std::uint8_t index : image.pixels)
        if (index >= image.palette.size())
            return {};

    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLittleEndian16(out, image.width);
    PutLittleEndian16(out, image.height);
    // Global table present, colour resolution 8 bits, not sorted, table size.
    out.push_back(static_cast<std::uint8_t>(0x80 | (7 << 4) | (tableBits - 1)));
    out.push_back(0);   // background colour index
    out.push_back(0);   // pixel aspect ratio: not given
    for (const RgbColour& colour : image.palette)
        out.insert(out.end(), colour.begin(), colour.end());

    out.push_back(0x2C);   // image separator
    PutLittleEndian16(out, 0);
    PutLittleEndian16(out, 0);
    PutLittleEndian16(out, image.width);
    PutLittleEndian16(out, image.height);
    out.push_back(0);      // no local table, not interlaced

    // A code size below 2 is not allowed, even for a two-colour table.
    const int minimumCodeSize = tableBits < 2 ? 2 : tableBits;
    out.push_back(static_cast<std::uint8_t>(minimumCodeSize));
    const std::vector<std::uint8_t> data = CompressLzw(image.pixels.data(), image.pixels.size(), minimumCodeSize);
    for (std::size_t start = 0; start < data.size(); start += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - start);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    out.push_back(0);      // block terminator
    out.push_back(0x3B);   // trailer
    return out;
}

}  // namespace quirlin
