// The built pack against its manifest: every file there, of the recorded size and format,
// nothing else, small enough to ship, and the same bytes on every run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/base/FileUtils.h"
#include "engine/image/Image.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using assetpack::AssetKind;
using assets_test::manifest;
using assets_test::readPackFile;

namespace {

// Totals of one walk over a stream. A sampleRate of 0 means no frame has been read yet.
struct Mp3Scan {
    int frames = 0;
    int sampleRate = 0;
    double seconds = 0;
};

// Walks MPEG audio layer III frames from the first byte to the last; nothing when any
// header is invalid or a frame runs past the end.
std::optional<Mp3Scan> scanMp3(std::string_view bytes) {
    // Bitrates in kbit/s by the four-bit index of the header. Index 15 is refused before the
    // lookup, so fifteen entries are enough. MPEG-2 and MPEG-2.5 share the second table.
    static const int kMpeg1Rates[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                      112, 128, 160, 192, 224, 256, 320};
    static const int kMpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Rows follow the version bits of the header. Row 1 is the reserved version, refused before
    // the lookup, so its zeros never reach the division below.
    static const int kSampleRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    Mp3Scan scan;
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (pos + 4 > bytes.size()) {
            return std::nullopt;
        }
        auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[pos + i]); };
        // A frame starts with eleven set bits: the whole first byte and the top three bits of the
        // second.
        if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) {
            return std::nullopt;
        }
        int version = (b(1) >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        int layer = (b(1) >> 1) & 3;    // 1 is layer III
        int bitrateIndex = b(2) >> 4;
        int rateIndex = (b(2) >> 2) & 3;
        int padding = (b(2) >> 1) & 1;
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
            rateIndex == 3) {
            return std::nullopt;
        }
        int rate = kSampleRates[version][rateIndex];
        int kbps = version == 3 ? kMpeg1Rates[bitrateIndex] : kMpeg2Rates[bitrateIndex];
        // A layer III frame holds 1152 samples in MPEG-1 and half as many in the two lower
        // versions, which also halves its length in bytes.
        int samples = version == 3 ? 1152 : 576;
        // Dividing the samples by 8 first turns bits into bytes. The rest is integer division that
        // rounds down: 144 * 128 * 1000 / 44100 gives 417 bytes, or 418 with the padding bit set.
        size_t length = static_cast<size_t>(samples / 8 * kbps * 1000 / rate + padding);
        // The result carries one rate for the whole stream, so a frame with another rate ends the
        // scan with nothing.
        if (scan.sampleRate != 0 && scan.sampleRate != rate) {
            return std::nullopt;
        }
        scan.sampleRate = rate;
        scan.seconds += static_cast<double>(samples) / rate;
        ++scan.frames;
        pos += length;
    }
    // The last step may carry the position past the end when the final frame is cut short, and
    // this comparison catches it. An empty input skips the loop and is refused for having no
    // frames.
    if (pos != bytes.size() || scan.frames == 0) {
        return std::nullopt;
    }
    return scan;
}

bool endsWith(const std::string& s, std::string_view tail) {
    // The size test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(AssetPack, EveryManifestFileIsBuiltWithItsRecordedSizeAndFormat) {
    ASSERT_FALSE(manifest().entries.empty());
    for (const auto& entry : manifest().entries) {
        // The manifest also lists entries that are not files of their own, and there is nothing to
        // read from the pack for those.
        if (!entry.isFile()) {
            continue;
        }
        SCOPED_TRACE(entry.path);
        auto bytes = readPackFile(entry.path);
        ASSERT_TRUE(bytes) << "missing from the pack";
        ASSERT_FALSE(bytes->empty());
        if (entry.kind == AssetKind::Picture) {
            auto header = engine::peekImageHeader(*bytes);
            ASSERT_TRUE(header) << "not a PNG or JPEG";
            // Anything not named .jpg has to be a PNG, so a picture saved in the wrong format
            // under the right name fails here.
            auto expected = endsWith(entry.path, ".jpg") ? engine::ImageHeader::Kind::Jpeg
                                                         : engine::ImageHeader::Kind::Png;
            EXPECT_EQ(header->kind, expected);
            EXPECT_EQ(header->width, entry.width);
            EXPECT_EQ(header->height, entry.height);
            // The header alone could lie; the runtime's decoder reads the whole picture.
            auto image = engine::decodeImage(*bytes, entry.path);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, entry.width);
        } else if (entry.isSound()) {
            auto scan = scanMp3(*bytes);
            ASSERT_TRUE(scan) << "not a clean stream of MP3 frames";
            // The encoder adds its delay and pads the last frame: a little longer, never
            // shorter.
            EXPECT_GE(scan->seconds, entry.durationMs / 1000.0);
            // At 44100 Hz a frame lasts about 26 ms, so the allowance covers between five and six
            // extra frames.
            EXPECT_LE(scan->seconds, entry.durationMs / 1000.0 + 0.15);
        }
    }
}

TEST(AssetPack, HoldsNothingTheManifestDoesNotListAndStaysUnderFortyMegabytes) {
    std::set<std::string> listed;
    for (const auto& entry : manifest().entries) {
        if (entry.isFile()) {
            listed.insert(entry.path);
        }
    }
    uint64_t total = 0;
    for (const auto& file : fs::recursive_directory_iterator(SORVEL_ASSET_DIR)) {
        if (!file.is_regular_file()) {
            continue;
        }
        // The generic form uses forward slashes on every platform, which lets the path be looked
        // up among the manifest's paths as it is.
        std::string relative = fs::relative(file.path(), SORVEL_ASSET_DIR).generic_string();
        total += file.file_size();
        // This file is let through by name without being listed, though its size still counts
        // towards the total.
        if (relative != ".sorvel-asset-pack") {
            EXPECT_TRUE(listed.count(relative)) << relative << " is not in the manifest";
        }
    }
    EXPECT_LT(total, 40u * 1024 * 1024);
}

TEST(AssetPack, ContactSheetShowsEveryPicture) {
    auto bytes = engine::FileUtils::readFile(SORVEL_ASSET_CONTACT_SHEET, 64 * 1024 * 1024);
    ASSERT_TRUE(bytes);
    auto header = engine::peekImageHeader(*bytes);
    ASSERT_TRUE(header);
    size_t pictures = 0;
    for (const auto& entry : manifest().entries) {
        // The comparison adds 1 or 0. Frames count beside whole pictures, since each has a cell on
        // the sheet.
        pictures += entry.kind == AssetKind::Picture || entry.kind == AssetKind::Frame;
    }
    // Ten cells of 200 x 214 to a row.
    EXPECT_EQ(header->width, 2000);
    // Adding 9 rounds the row count up: 23 pictures give 32 / 10 = 3 rows, so a height of 642. A
    // partly filled last row still takes its full height.
    EXPECT_EQ(static_cast<size_t>(header->height), (pictures + 9) / 10 * 214);
}

TEST(AssetPack, GeneratingAgainGivesTheSameBytes) {
    testing_support::TempDir temp;
    std::string out = temp.file("pack");
    // Single quotes keep the shell from splitting paths that contain spaces. The macros written
    // directly beside literals are joined by the compiler, so they must expand to string literals
    // themselves.
    std::string command =
        std::string("'") + SORVEL_ASSETGEN + "' --manifest '" + SORVEL_ASSET_MANIFEST +
        "' --content '" SORVEL_CONTENT_DIR "/scripts.txt' --content '" SORVEL_CONTENT_DIR
        "/catalogs.txt' --font '" SORVEL_FONT_SOURCE "' --font-licence '" SORVEL_FONT_COPYRIGHT
        "' --font-licence '" SORVEL_APACHE_LICENCE "' --out '" +
        out + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const auto& entry : manifest().entries) {
        if (!entry.isFile()) {
            continue;
        }
        SCOPED_TRACE(entry.path);
        auto built = readPackFile(entry.path);
        auto again = engine::FileUtils::readFile(out + "/" + entry.path, 64 * 1024 * 1024);
        ASSERT_TRUE(built && again);
        // The comparison is made inside EXPECT_TRUE so that a mismatch reports the path and the
        // message, where EXPECT_EQ would print both binary files.
        EXPECT_TRUE(*built == *again) << "differs between two runs";
    }
}

TEST(AssetPack, GeneratorRefusesToEmptyAFolderThatIsNotAPack) {
    testing_support::TempDir temp;
    // The folder holds one unrelated file, which must survive with its content intact while the
    // command reports failure.
    testing_support::writeWholeFile(temp.file("keep.txt"), "precious");
    std::string command = std::string("'") + SORVEL_ASSETGEN + "' --manifest '" +
                          SORVEL_ASSET_MANIFEST + "' --font '" SORVEL_FONT_SOURCE "' --out '" +
                          temp.path() + "' 2> /dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(testing_support::readWholeFile(temp.file("keep.txt")), "precious");
}

TEST(AssetManifest, MalformedLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* text;
        // Only a part of the expected message, so the surrounding wording may change without
        // breaking the case.
        const char* error;
    };
    // Fields are separated by tabs. The second case shows that comment lines count towards the
    // line number, and the last that a duplicate is reported where the path appears again, not
    // where it first stood.
    const Case cases[] = {
        {"a.png\tpicture\t10x10\n", "line 1: expected 4"},
        {"# c\na.png\tpicture\t10\tbutton\n", "line 2: size of a picture"},
        {"a.png\tpicture\t0x10\tbutton\n", "size of a picture"},
        {"a.mp3\teffect\t1.5s\tclick\n", "length of a sound"},
        {"a.plist\tscript\t10x10\t-\n", "must be \"-\""},
        {"a.png\tsprite\t10x10\tbutton\n", "unknown kind"},
        {"../a.png\tpicture\t10x10\tbutton\n", "inside the pack"},
        {"a.png\tpicture\t1x1\tx\na.png\tpicture\t1x1\tx\n", "line 2: duplicate path"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(assetpack::parseManifest(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    // The accepted forms: several tabs in a row act as one separator, a carriage return before the
    // newline is dropped, and blank lines are passed over.
    auto ok = assetpack::parseManifest(
        "a.png\t\tpicture\t12x34\t\tbutton\r\n\nb.mp3\tvoice\t900ms\tvoice\n", error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(ok->entries.size(), 2u);
    EXPECT_EQ(ok->entries[0].width, 12);
    EXPECT_EQ(ok->entries[0].height, 34);
    EXPECT_EQ(ok->entries[1].durationMs, 900);
}
