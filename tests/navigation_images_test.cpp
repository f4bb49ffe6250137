// The button images: their GIF bytes, the LZW coder behind them, and how they are
// saved next to the pages.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/button_pictures.h"
#include "engine/gif_encoder.h"
#include "engine/navigation_images.h"
#include "engine/option_set.h"
#include "tests/support/case_name.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// An LZW decoder of its own, written the plain way (a table of strings), strict
// about what a well-formed GIF stream holds.

struct LzwDecoding {
    // The first fault found ends the decoding; indices then holds the pixels decoded up to that
    // point.
    std::string error;            // empty when the stream was well formed
    Bytes indices;
    // Counts the clear code that opens the stream too, so 1 means that the table was not reset on
    // the way.
    int clearCodes = 0;
};

// Reads codes of growing width and keeps a table of pixel strings whose positions are the codes.
// For code size 2 the bytes 44 01 read as 4 (clear), 0 (a pixel) and 5 (end), three bits each; the
// seven bits left over must be zero.
LzwDecoding DecodeLzw(const Bytes& data, int minimumCodeSize) {
    LzwDecoding result;
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    const std::size_t totalBits = data.size() * 8;
    std::size_t bit = 0;
    auto readCode = [&](int width, int& code) {
        // Too few bits left: neither the position nor the code is touched, and the caller decides
        // which error that is.
        if (bit + static_cast<std::size_t>(width) > totalBits)
            return false;
        code = 0;
        // The first bit read is the lowest of the code, and each byte is used up from its lowest
        // bit, so a code may start in one byte and end in the next.
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        return true;
    };

    std::vector<Bytes> table;
    int width = minimumCodeSize + 1;
    int previous = -1;
    // Back to the state after a clear code. The two empty entries hold the places of the clear and
    // end codes, so that the next string added gets the position clearCode + 2, which is also its
    // code.
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < clearCode; ++i)
            table.push_back(Bytes{static_cast<std::uint8_t>(i)});
        table.emplace_back();   // clear code
        table.emplace_back();   // end code
        width = minimumCodeSize + 1;
        previous = -1;
    };

    int code = 0;
    // The opening clear code is demanded here but handled in the loop, which sets up the table.
    // Until then the table is empty.
    if (!readCode(width, code) || code != clearCode) {
        result.error = "the stream does not start with a clear code";
        return result;
    }
    for (;;) {
        if (code == clearCode) {
            reset();
            ++result.clearCodes;
        } else if (code == endCode) {
            break;
        } else {
            Bytes entry;
            // The first code after a clear has no predecessor, so it adds nothing to the table. It
            // must be a single pixel, since no longer strings exist yet.
            if (previous < 0) {
                if (code >= clearCode) {
                    result.error = "a string code right after a clear code";
                    return result;
                }
                entry = table[code];
            } else {
                // The new entry is the previous string plus the first pixel of the current one.
                // The coder makes it one step earlier, which is why a code may name the entry that
                // is just being built.
                Bytes added = table[previous];
                if (code < static_cast<int>(table.size())) {
                    entry = table[code];
                    // For example, after the strings "1" and then "0" the entry added is "1 0".
                    added.push_back(entry[0]);
                } else if (code == static_cast<int>(table.size())) {
                    // The code names the entry being built, so that string must begin with the
                    // previous string and end with its own first pixel, which is also the previous
                    // one's. After "1", an unknown next code stands for "1 1".
                    added.push_back(table[previous][0]);
                    entry = added;
                } else {
                    result.error = "code " + std::to_string(code) + " beyond the table";
                    return result;
                }
                // Twelve bits reach no further than 4095. A full table stays as it is, and the
                // codes after it are still looked up until a clear code arrives.
                if (table.size() < 4096)
                    table.push_back(added);
            }
            result.indices.insert(result.indices.end(), entry.begin(), entry.end());
            // The next code may be as large as the table size, so the width has to grow as soon as
            // that number no longer fits. With code size 2 the table starts at 6 entries and the
            // third pixel code brings it to 8, so the fourth code takes four bits.
            if (static_cast<int>(table.size()) == (1 << width) && width < 12)
                ++width;
            previous = code;
        }
        // Read at the end of the loop, because the width of this code depends on the entry just
        // added.
        if (!readCode(width, code)) {
            result.error = "the stream ends without an end code";
            return result;
        }
    }
    // Less than a byte may follow the end code. The test for bit % 8 also keeps the next line from
    // reading past the data when the end code finishes exactly on a byte boundary.
    if (totalBits - bit >= 8)
        result.error = "whole bytes follow the end code";
    else if (bit % 8 != 0 && (data[bit / 8] >> (bit % 8)) != 0)
        result.error = "the padding after the end code is not zero";
    return result;
}

// The seed makes a run repeatable with the same standard library. The distribution's results may
// differ between libraries, so tests should not expect particular pixels. Both bounds are
// inclusive, hence colours - 1.
Bytes RandomIndices(std::size_t count, int colours, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, colours - 1);
    Bytes indices(count);
    for (auto& index : indices)
        index = static_cast<std::uint8_t>(pick(random));
    return indices;
}

// ---------------------------------------------------------------------------
// The LZW coder.

TEST(CompressLzw, SinglePixelGivesTheWellKnownSmallestStream) {
    // Clear (4), the pixel, end (5), three bits each, least significant bit first.
    EXPECT_EQ(CompressLzw(Bytes{0}.data(), 1, 2), (Bytes{0x44, 0x01}));
    // Seen as one number, the codes 4, 1 and 5 make 4 + 1 * 8 + 5 * 64 = 332, or 0x14C, stored
    // with the low byte first.
    EXPECT_EQ(CompressLzw(Bytes{1}.data(), 1, 2), (Bytes{0x4C, 0x01}));
    // Three codes bring the table to 8 entries, so the end code is the first to take
    // four bits; the stream then fills its two bytes exactly.
    EXPECT_EQ(CompressLzw(Bytes{0, 1, 2}.data(), 3, 2), (Bytes{0x44, 0x54}));
    // Nothing at all: clear and end only.
    EXPECT_EQ(CompressLzw(nullptr, 0, 2), (Bytes{0x2C}));
}

struct LzwCase {
    const char* what;
    int minimumCodeSize;
    Bytes indices;
    // True where the input is long and varied enough to fill the 4096 entries, so that the coder
    // has to send a second clear code.
    bool tableFillsUp;
};

// In each row the pixels must lie below 1 << minimumCodeSize, since higher values would be taken
// for the clear or end code, or for strings.
std::vector<LzwCase> LzwCases() {
    Bytes sawtooth;
    for (int i = 0; i < 3000; ++i)
        sawtooth.push_back(static_cast<std::uint8_t>(i % 7));
    Bytes growingRuns;   // runs of 1, 2, 3, ... alike pixels: strings that reuse the code just made
    // Runs of 1 to 59 pixels, 1770 in all. Taking the colour from run % 3 makes neighbouring runs
    // differ, so that they do not melt into one.
    for (int run = 1; run < 60; ++run)
        growingRuns.insert(growingRuns.end(), static_cast<std::size_t>(run), static_cast<std::uint8_t>(run % 3));
    return {
        {"two pixels", 3, {5, 5}, false},
        // Eleven codes of one pixel each bring the table to 16 entries: the end code
        // takes five bits, the last of them in a byte of its own.
        {"an end code that is the first of a wider width", 2, {0, 1, 2, 3, 0, 2, 1, 3, 1, 0, 3}, false},
        {"one long run (codes defined and used at once)", 3, Bytes(324, 0), false},
        {"the code made last is used next, KwKwK", 2, {1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}, false},
        {"a button's worth of noise in eight colours", 3, RandomIndices(324, 8, 1), false},
        {"a sawtooth", 3, sawtooth, false},
        {"growing runs", 2, growingRuns, false},
        {"noise in four colours past a full table", 2, RandomIndices(60000, 4, 2), true},
        {"noise in 256 colours past a full table", 8, RandomIndices(30000, 256, 3), true},
        {"every width up to 12 bits in two colours", 2, RandomIndices(100000, 2, 4), true},
    };
}

// The decoder shares no code with the coder, so a mistake in one is not cancelled by the same
// mistake in the other.
TEST(CompressLzw, DecodesToTheInputInAnIndependentDecoder) {
    for (const LzwCase& c : LzwCases()) {
        SCOPED_TRACE(c.what);
        const Bytes data = CompressLzw(c.indices.data(), c.indices.size(), c.minimumCodeSize);
        const LzwDecoding decoded = DecodeLzw(data, c.minimumCodeSize);
        EXPECT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.indices, c.indices);
        // Checks when the coder clears, which the pixels alone would not show: a stream with
        // needless clear codes would decode just as well.
        if (c.tableFillsUp)
            EXPECT_GT(decoded.clearCodes, 1);
        else
            EXPECT_EQ(decoded.clearCodes, 1);
    }
}

// ---------------------------------------------------------------------------
// The GIF file around the data.

IndexedImage SmallImage() {
    // The smallest useful valid image. The refusal test below starts from it and spoils one
    // property at a time, so it has to stay valid.
    IndexedImage image;
    image.width = 3;
    image.height = 2;
    image.palette = {{0, 0, 0}, {255, 255, 255}};
    image.pixels = {0, 1, 0, 1, 0, 1};
    return image;
}

TEST(EncodeGif, WritesTheWholeFileForATwoColourImage) {
    const Bytes gif = EncodeGif(SmallImage());
    Bytes expected = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0xF0, 0, 0,
                      0, 0, 0, 255, 255, 255,
                      0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0,
                      2};   // two colours still take code size 2
    // The compressed part is taken from CompressLzw, which has its own tests; what is checked here
    // is the frame around it. Six pixels give a few bytes, so one length byte is enough.
    const Bytes data = CompressLzw(SmallImage().pixels.data(), 6, 2);
    expected.push_back(static_cast<std::uint8_t>(data.size()));
    expected.insert(expected.end(), data.begin(), data.end());
    expected.push_back(0x00);
    expected.push_back(0x3B);
    EXPECT_EQ(gif, expected);
}

TEST(EncodeGif, SplitsLongDataIntoSubBlocks) {
    IndexedImage image;
    image.width = 200;
    image.height = 100;
    for (int i = 0; i < 256; ++i)
        image.palette.push_back({static_cast<std::uint8_t>(i), 0, 0});
    image.pixels = RandomIndices(20000, 256, 5);
    const Bytes gif = EncodeGif(image);
    // 13 bytes before the palette, three for each of its 256 colours, 10 that describe the image
    // and one for the code size: 13 + 768 + 10 + 1 = 792. The code size is therefore at 791.
    const std::size_t dataStart = 13 + 3 * 256 + 10 + 1;
    ASSERT_GT(gif.size(), dataStart);
    EXPECT_EQ(gif[dataStart - 1], 8);
    Bytes data;
    std::size_t at = dataStart;
    // Each sub-block is a length byte followed by that many bytes, and a length of 0 ends the
    // chain. The pieces are joined again because codes run on across the borders.
    while (at < gif.size() && gif[at] != 0) {
        const std::size_t length = gif[at];
        // Stops the test before the insert below could reach past the end of the file.
        ASSERT_LE(at + 1 + length, gif.size());
        // A non-zero byte after this sub-block means that another one follows, so this one must be
        // filled to 255, the most that one length byte can say.
        if (at + 1 + length < gif.size() && gif[at + 1 + length] != 0) {
            EXPECT_EQ(length, 255u) << "only the last sub-block is short";
        }
        data.insert(data.end(), gif.begin() + static_cast<std::ptrdiff_t>(at + 1),
                    gif.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
        at += 1 + length;
    }
    // The position must now be on the terminator, with a single byte after it. This also fails if
    // the loop ran off the end without finding a terminator, before the next line reads that byte.
    ASSERT_EQ(at + 2, gif.size());
    EXPECT_EQ(gif[at + 1], 0x3B);
    const LzwDecoding decoded = DecodeLzw(data, 8);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.indices, image.pixels);
}

// An image that cannot be written gives an empty result. Each entry keeps the other properties
// consistent, so that one reason is left: "one colour" also sets the pixels to 0, and "no width"
// also removes them. 65536 is one more than a two-byte size field can hold.
TEST(EncodeGif, RefusesImagesItCannotWrite) {
    struct Bad { const char* what; void (*spoil)(IndexedImage&); };
    const Bad cases[] = {
        {"no width", [](IndexedImage& i) { i.width = 0; i.pixels.clear(); }},
        {"wider than a GIF can say", [](IndexedImage& i) { i.width = 65536; i.height = 1; i.pixels.assign(65536, 0); }},
        {"too few pixels", [](IndexedImage& i) { i.pixels.pop_back(); }},
        {"three colours", [](IndexedImage& i) { i.palette.push_back({1, 2, 3}); }},
        {"one colour", [](IndexedImage& i) { i.palette.pop_back(); i.pixels.assign(6, 0); }},
        {"an index outside the palette", [](IndexedImage& i) { i.pixels[4] = 2; }},
    };
    for (const Bad& c : cases) {
        IndexedImage image = SmallImage();
        c.spoil(image);
        EXPECT_TRUE(EncodeGif(image).empty()) << c.what;
    }
}

// ---------------------------------------------------------------------------
// The eight buttons.

Bytes GridIndices(const ButtonPicture& picture) {
    // Reads the drawing row by row from the top, each row from the left. It does not go through
    // ButtonImageOf, so the tests can check that function and the finished files against it.
    Bytes indices;
    for (const char* row : picture.rows)
        for (const char* c = row; *c; ++c)
            indices.push_back(static_cast<std::uint8_t>(ButtonPaletteIndex(*c)));
    return indices;
}

TEST(ButtonPictures, AreEighteenSquareRaisedShapesInTheSharedColours) {
    std::vector<std::string> names;
    for (const ButtonPicture& picture : ButtonPictures()) {
        SCOPED_TRACE(picture.fileName);
        names.push_back(picture.fileName);
        // Collects the palette indices over the whole picture, so a stray colour is noticed, and
        // so is a picture that lacks one of the expected shades.
        std::set<int> used;
        for (const char* row : picture.rows) {
            ASSERT_EQ(std::string(row).size(), 18u) << row;
            for (const char* c = row; *c; ++c) {
                ASSERT_GE(ButtonPaletteIndex(*c), 0) << row;
                used.insert(ButtonPaletteIndex(*c));
            }
        }
        EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3, 7})) << "face, both edges, shadow and background; no reds";
        EXPECT_EQ(ButtonImageOf(picture).pixels, GridIndices(picture));
    }
    // The order matters as well as the names: SaveImages creates the pictures in this same order.
    EXPECT_EQ(names, (std::vector<std::string>{"home.gif", "retrace.gif", "help.gif", "find.gif", "index.gif",
                                               "next.gif", "prev.gif", "toc.gif"}));
}

TEST(ButtonPictures, BrokenGridGivesNoImage) {
    // A copy, so the shared pictures stay as they are for the other tests.
    ButtonPicture picture = ButtonPictures()[0];
    // Eighteen dots and one more character: the row is 19 long, although X itself may be a valid
    // character.
    picture.rows[3] = "..................X";
    EXPECT_TRUE(ButtonImageOf(picture).pixels.empty());
    // Nine dots, the question mark and eight dots make 18 again, so now the unknown character is
    // the only fault.
    picture.rows[3] = ".........?........";
    EXPECT_TRUE(ButtonImageOf(picture).pixels.empty());
    // The end of a C string is no colour. A search with strchr would find the terminator and give
    // it a position, hence this check.
    EXPECT_EQ(ButtonPaletteIndex('\0'), -1);
}

TEST(ButtonImageFile, IsTheFixedLayoutWithOneSubBlockOfDataForItsPicture) {
    // With equal size and palette, the first 48 bytes are the same for each button. The last of
    // them is the code size: 3 bits for eight colours.
    const Bytes head = {'G', 'I', 'F', '8', '9', 'a', 18, 0, 18, 0, 0xF2, 0, 0,
                        0xCC, 0xCC, 0xCC, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x88, 0x88, 0x88,
                        0xAA, 0x22, 0x00, 0xDD, 0x55, 0x00, 0xEE, 0xBB, 0x00, 0xAD, 0xC1, 0xD5,
                        0x2C, 0, 0, 0, 0, 18, 0, 18, 0, 0x00,
                        3};
    for (const ButtonPicture& picture : ButtonPictures()) {
        SCOPED_TRACE(picture.fileName);
        const Bytes& gif = ButtonImageFile(picture.fileName);
        // Makes sure that the length byte at position 48 and at least one byte after it exist
        // before they are read.
        ASSERT_GT(gif.size(), head.size() + 1);
        EXPECT_EQ(Bytes(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
        const std::size_t length = gif[head.size()];
        ASSERT_EQ(gif.size(), head.size() + 1 + length + 2) << "one sub-block, terminator, trailer";
        EXPECT_EQ(gif[gif.size() - 2], 0x00);
        EXPECT_EQ(gif[gif.size() - 1], 0x3B);
        // Starts after the length byte and leaves out the terminator and the trailer, which are
        // the last two bytes.
        const Bytes data(gif.begin() + static_cast<std::ptrdiff_t>(head.size() + 1), gif.end() - 2);
        const LzwDecoding decoded = DecodeLzw(data, 3);
        EXPECT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.indices, GridIndices(picture));
    }
    // Names are compared with their case, and an unknown one gives an empty result rather than a
    // failure.
    EXPECT_TRUE(ButtonImageFile("home.GIF").empty());
    EXPECT_TRUE(ButtonImageFile("").empty());
}

// ---------------------------------------------------------------------------
// Saving them.

constexpr const char* kImageHelp = "<img src=\"help.gif\" alt=\"Help\" border=0>";

/// Runs each test in a fresh current directory with cleared options.
class SaveImagesTest : public testing::Test {
protected:
    // Members are destroyed after TearDown has run, so the process has already left this directory
    // when the object goes.
    test::ScratchDir dir;
    std::filesystem::path previousDir;

    void SetUp() override {
        // The options are shared by the whole program, so they are reset here as well as in
        // TearDown.
        options = OptionSet{};
        options.HELP = kImageHelp;   // image mode always has a help label
        // Must be remembered before the change on the next line, because TearDown goes back to it.
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
    }
    void TearDown() override {
        std::filesystem::current_path(previousDir);
        options = OptionSet{};
    }

    // Lists whatever has a name in the directory, including links that lead nowhere and leftovers
    // under unexpected names. The set makes the result independent of the order in which the
    // system lists them.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            names.insert(entry.path().filename().string());
        return names;
    }

    /// SaveImages, with what it printed.
    bool SaveImagesPrinting(std::string& printed) {
        testing::internal::CaptureStdout();
        const bool saved = SaveImages(test::TestRun());
        // Text may still be in the C library's buffer; flushing it brings it into the capture
        // before that is read.
        std::fflush(stdout);
        printed = testing::internal::GetCapturedStdout();
        return saved;
    }
};

struct SaveCase {
    const char* homeUrl;
    const char* searchUrl;
    const char* retrace;
    const char* help;
    const char* printed;   // with VERBATIM: the images in the order they are written
};

// The rows show what each picture depends on: home.gif on HOMEURL, find.gif on SEARCHURL,
// retrace.gif and help.gif on their labels. The index, next, prev and toc pictures are written in
// all rows.
constexpr SaveCase kSaveCases[] = {
    {nullptr, nullptr, nullptr, kImageHelp,
     "Creating image 'help.gif'\nCreating image 'index.gif'\nCreating image 'next.gif'\n"
     "Creating image 'prev.gif'\nCreating image 'toc.gif'\n"},
    {"http://a.example/", "http://a.example/find", "<img src=\"retrace.gif\">", kImageHelp,
     "Creating image 'home.gif'\nCreating image 'retrace.gif'\nCreating image 'help.gif'\n"
     "Creating image 'find.gif'\nCreating image 'index.gif'\nCreating image 'next.gif'\n"
     "Creating image 'prev.gif'\nCreating image 'toc.gif'\n"},
    {"http://a.example/", nullptr, nullptr, kImageHelp,
     "Creating image 'home.gif'\nCreating image 'help.gif'\nCreating image 'index.gif'\n"
     "Creating image 'next.gif'\nCreating image 'prev.gif'\nCreating image 'toc.gif'\n"},
    {nullptr, "http://a.example/find", "<img src=\"retrace.gif\">", nullptr,
     "Creating image 'retrace.gif'\nCreating image 'find.gif'\nCreating image 'index.gif'\n"
     "Creating image 'next.gif'\nCreating image 'prev.gif'\nCreating image 'toc.gif'\n"},
};

class SaveImagesCases : public SaveImagesTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveImagesCases, WritesTheImagesTheOptionsCallFor) {
    const SaveCase& c = GetParam();
    options.HOMEURL = c.homeUrl;
    options.SEARCHURL = c.searchUrl;
    options.RETRACE = c.retrace;
    options.HELP = c.help;
    // Needed for the "Creating image" lines; with the default options nothing is printed.
    options.VERBATIM = -1;
    std::string printed;
    ASSERT_TRUE(SaveImagesPrinting(printed));
    EXPECT_EQ(printed, c.printed);

    // The names are taken from the printed lines, already compared above, so that the directory
    // has to agree with them: no picture announced but absent, and no other file left behind.
    std::set<std::string> expected;
    for (const ButtonPicture& picture : ButtonPictures())
        if (printed.find(std::string("'") + picture.fileName + "'") != std::string::npos)
            expected.insert(picture.fileName);
    EXPECT_EQ(Entries(), expected);
    for (const std::string& name : expected) {
        const Bytes& gif = ButtonImageFile(name);
        EXPECT_EQ(test::ReadFile(dir / name), std::string(gif.begin(), gif.end())) << name;
    }
}

// The number keeps the test names distinct even if two rows set the same options.
INSTANTIATE_TEST_SUITE_P(Options, SaveImagesCases, testing::ValuesIn(kSaveCases), [](const auto& info) {
    const SaveCase& c = info.param;
    return test::NumberedCaseName(info.index, std::string(c.homeUrl ? "home " : "") + (c.searchUrl ? "find " : "") +
                                                  (c.retrace ? "retrace " : "") + (c.help ? "help" : ""));
});

TEST_F(SaveImagesTest, WithoutVerbatimPrintsNothing) {
    std::string printed;
    ASSERT_TRUE(SaveImagesPrinting(printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Entries(), (std::set<std::string>{"help.gif", "index.gif", "next.gif", "prev.gif", "toc.gif"}));
}

TEST_F(SaveImagesTest, SecondRunIntoTheSameDrawerWritesNothing) {
    // The first run must print something, or the silence of the second would prove nothing. The
    // second finds whole pictures under the names and leaves them.
    options.VERBATIM = -1;
    options.HOMEURL = "http://a.example/";
    std::string printed;
    ASSERT_TRUE(SaveImagesPrinting(printed));
    EXPECT_NE(printed, "");
    ASSERT_TRUE(SaveImagesPrinting(printed));
    EXPECT_EQ(printed, "");
}

TEST_F(SaveImagesTest, ExistingGifIsKeptAndAFileCutShortIsWrittenAnew) {
    // Begins with the signature and ends in ";", which is the trailer byte 0x3B. That is enough to
    // be kept, although the 20 bytes between are no real picture.
    const std::string users = std::string("GIF89a") + std::string(20, '\x01') + ";";   // the user's own button
    const Bytes& index = ButtonImageFile("index.gif");
    test::WriteFile(dir / "next.gif", users);
    test::WriteFile(dir / "prev.gif", "");                                          // a full disk's leftover
    // Has the right start but the wrong end: byte 40 is still in the description of the image. The
    // toc.gif below is the opposite, with ";" at the end but no signature at the start.
    test::WriteFile(dir / "index.gif", std::string(index.begin(), index.begin() + 40));   // cut short
    test::WriteFile(dir / "toc.gif", "not a picture at all;");
    options.VERBATIM = -1;
    std::string printed;
    ASSERT_TRUE(SaveImagesPrinting(printed));
    EXPECT_EQ(printed, "Creating image 'help.gif'\nCreating image 'index.gif'\nCreating image 'prev.gif'\n"
                       "Creating image 'toc.gif'\n");
    EXPECT_EQ(test::ReadFile(dir / "next.gif"), users);
    for (const char* name : {"help.gif", "index.gif", "prev.gif", "toc.gif"}) {
        const Bytes& gif = ButtonImageFile(name);
        EXPECT_EQ(test::ReadFile(dir / name), std::string(gif.begin(), gif.end())) << name;
    }
    EXPECT_EQ(Entries(), (std::set<std::string>{"help.gif", "index.gif", "next.gif", "prev.gif", "toc.gif"}));
}

struct RefusedPictureCase {
    const char* name;
    // Puts the obstacle at the picture's path; the directory is passed too, for the entries that
    // need a second name in it.
    void (*plant)(const std::filesystem::path& picture, const std::filesystem::path& dir);
    const char* message;
};

const RefusedPictureCase kRefusedPictures[] = {
    {"LinkToAFile",
     [](const std::filesystem::path& picture, const std::filesystem::path& dir) {
         test::WriteFile(dir / "victim", "victim");
         std::filesystem::create_symlink(dir / "victim", picture);
     },
     "retrace.gif is a symbolic link; no picture is written through it!\n"},
    {"DanglingLink",
     [](const std::filesystem::path& picture, const std::filesystem::path& dir) {
         // The directory "missing" does not exist either, so the test can tell whether something
         // was created at the link's target.
         std::filesystem::create_symlink(dir / "missing/retrace.gif", picture);
     },
     "retrace.gif is a symbolic link; no picture is written through it!\n"},
    {"Drawer",
     [](const std::filesystem::path& picture, const std::filesystem::path&) {
         std::filesystem::create_directory(picture);
     },
     "retrace.gif is no plain file; no picture is written into it!\n"},
    {"Fifo",
     [](const std::filesystem::path& picture, const std::filesystem::path&) {
         // Opening a fifo for writing normally waits for a reader, so code that simply opened the
         // name would hang here instead of failing.
         ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
     },
     "retrace.gif is no plain file; no picture is written into it!\n"},
};

class RefusedPictureTest : public SaveImagesTest, public testing::WithParamInterface<RefusedPictureCase> {};

TEST_P(RefusedPictureTest, NameThatIsNoPlainFileStopsTheRestInWords) {
    const RefusedPictureCase& c = GetParam();
    // Clears earlier messages, so that the list compared below holds just those of this run.
    test::ResetRunState();
    c.plant(dir / "retrace.gif", dir.path);
    // Taken after the planting, so that the obstacle and its helper files count as expected.
    const std::set<std::string> planted = Entries();
    options.VERBATIM = -1;
    options.HOMEURL = "http://a.example/";
    options.RETRACE = "<img src=\"retrace.gif\">";
    options.SEARCHURL = "http://a.example/find";
    std::string printed;
    EXPECT_FALSE(SaveImagesPrinting(printed));
    // home.gif comes before retrace.gif and is already written when the refusal comes. The later
    // pictures, help.gif and find.gif among them, are not tried.
    EXPECT_EQ(printed, "Creating image 'home.gif'\n");
    EXPECT_EQ(test::ShownMessages(), std::vector<std::string>{c.message});
    std::set<std::string> expected = planted;
    expected.insert("home.gif");
    EXPECT_EQ(Entries(), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // Only the link to a file has a victim; its content shows that nothing was written through the
    // link.
    if (std::filesystem::exists(dir / "victim")) {
        EXPECT_EQ(test::ReadFile(dir / "victim"), "victim");
    }
    test::ResetRunState();
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedPictureTest, testing::ValuesIn(kRefusedPictures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveImagesTest, LaterImageThatCannotBeCreatedKeepsTheEarlierOnes) {
    std::filesystem::create_symlink(dir / "missing/next.gif", dir / "next.gif");
    EXPECT_FALSE(SaveImages(test::TestRun()));
    // help.gif and index.gif come before the blocked name and stay. next.gif in the list is the
    // planted link itself, while prev.gif and toc.gif were not reached.
    EXPECT_EQ(Entries(), (std::set<std::string>{"help.gif", "index.gif", "next.gif"}));
}

TEST_F(SaveImagesTest, FullDiskIsAFailure) {
    // A file size limit makes the write fail as a full disk would; in a child process,
    // so the limit goes with it.
    const Bytes& gif = ButtonImageFile("home.gif");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would end the child at the limit. When it is ignored, the write
        // returns an error instead, as it does on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // 16 bytes is less than any of the button files, so the write cannot finish.
        const rlimit limit{16, 16};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        // Exit status 0 means that the failure was reported, 1 that it was not, and 2 that the
        // limit could not be set. _exit skips the clean-up and buffers the child inherited, which
        // belong to the parent.
        _exit(WriteImageFile(test::TestRun(), "home.gif", gif.data(), gif.size()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so that case is caught before the status is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the failed write was taken for success";
    // The picture was written under a name of its own, which is gone again: a
    // later run finds no picture cut short to keep.
    EXPECT_TRUE(Entries().empty());
    // The parent has no such limit, so the same call now succeeds and leaves the picture under its
    // final name only.
    EXPECT_TRUE(WriteImageFile(test::TestRun(), "home.gif", gif.data(), gif.size()));
    EXPECT_EQ(test::ReadFile(dir / "home.gif"), std::string(gif.begin(), gif.end()));
    EXPECT_EQ(Entries(), std::set<std::string>{"home.gif"});
}

TEST_F(SaveImagesTest, ShellCommandWritesTheImagesOnlyOnTheFirstRun) {
    test::WriteFile(dir / "a.guide", "@database a\n@node Main \"Main\"\nText\n@endnode\n");
    std::filesystem::create_directory(dir / "html");
    const std::string created = "Creating image 'help.gif'\nCreating image 'index.gif'\nCreating image 'next.gif'\n"
                                "Creating image 'prev.gif'\nCreating image 'toc.gif'\n";
    test::CommandResult first = test::RunQuirlin({"a.guide", "TO=html", "IMAGES", "VERBATIM"}, dir.path);
    EXPECT_EQ(first.status, 0) << first.err;
    // Searched for and not compared as a whole, because the command prints other lines too.
    EXPECT_NE(first.out.find(created), std::string::npos) << first.out;
    for (const char* name : {"help.gif", "index.gif", "next.gif", "prev.gif", "toc.gif"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / ("html/" + std::string(name)))) << name;
    // No home address was given on the command line, so this picture is not called for.
    EXPECT_FALSE(std::filesystem::exists(dir / "html/home.gif"));

    test::CommandResult second = test::RunQuirlin({"a.guide", "TO=html", "IMAGES", "VERBATIM"}, dir.path);
    EXPECT_EQ(second.status, 0) << second.err;
    // Shows that the second run did reach the saving step; the lack of "Creating image" lines then
    // means that the pictures were kept, not that the step was skipped.
    EXPECT_NE(second.out.find("Saving images\n"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("Creating image"), std::string::npos) << second.out;
}

}  // namespace
}  // namespace quirlin
