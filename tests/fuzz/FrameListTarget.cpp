// A frame list from elsewhere (a texture packer's, damaged or hostile): the sprite-frame cache
// loads it with its texture. A list it takes must give only frames whose pixels lie in the
// texture and whose trimmed picture lies in its untrimmed one; one it refuses must say why.

#include <cmath>
#include <string>

#include "bridge/BuildSettings.h"
#include "engine/base/Plist.h"
#include "engine/image/FrameList.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/NineSliceSprite.h"
#include "engine/scene/Sprite.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {
namespace {

// Names the target and labels each fault reported here.
constexpr const char* kName = "frames";
// Relative to the fixture folder: run() writes the list under that folder and hands the cache this
// same path.
constexpr const char* kList = "fuzz/frames.plist";
// The reader or the texture's decoder names the fault; a list taken says what it left out
// in one line.
constexpr int kMaxRejectionLines = 2;
constexpr int kMaxAcceptedLines = 1;
// Room for float rounding in derived boxes. The stored rectangle is compared without it.
constexpr float kSlack = 1e-3f;

// The lines after a check rely on what it tested, such as using a texture right after the null
// check, so violation() must not return.
void check(bool holds, const std::string& what) {
    if (!holds) {
        violation(kName, what);
    }
}

// A small picture for the lists that name "sheet.png" (next to them).
void writeSheetOnce() {
    static bool written = false;
    if (written) {
        return;
    }
    written = true;
    // Four bytes a pixel make 16384 bytes. The seeds below state this 64 by 64 size and one frame
    // fills it, so the two must change together.
    engine::Image sheet{64, 64, std::vector<uint8_t>(64 * 64 * 4, 200)};
    writeFile(fixturePath() + "fuzz/sheet.png", *engine::encodePng(sheet));
}

// Goes from the stored rectangle to what is derived from it: sizes, trimmed box, drawn piece and
// finally the sprites built on the frame. Later checks make use of what earlier ones have
// established.
void checkFrame(const std::string& name, const engine::SpriteFrame& f) {
    const std::string of = " (frame " + name + ")";
    check(f.texture != nullptr, "a frame without a texture" + of);
    const auto tw = static_cast<float>(f.texture->pixelsWide());
    const auto th = static_cast<float>(f.texture->pixelsHigh());
    const engine::Rect& r = f.rect;
    // Edges may touch: a frame at 0 with width 64 fits a texture 64 wide, but at 1 it would end at
    // 65 and fail. A NaN makes its comparison false and so is reported as well.
    check(r.minX() >= 0 && r.minY() >= 0 && r.size.width >= 1 && r.size.height >= 1 &&
              r.maxX() <= tw && r.maxY() <= th,
          "stored pixels outside the texture" + of);
    const engine::Size whole = f.contentSize();
    const engine::Size trimmed = f.trimmedSize();
    // The finite test is needed because an infinite size would pass the comparisons with the
    // trimmed one.
    check(std::isfinite(whole.width) && std::isfinite(whole.height) &&
              whole.width >= trimmed.width && whole.height >= trimmed.height,
          "the untrimmed picture is smaller than the trimmed one" + of);
    // The box is measured within the untrimmed picture, hence the limits of 0 and the whole size.
    const engine::Rect box = f.trimBox();
    check(box.minX() >= -kSlack && box.minY() >= -kSlack && box.maxX() <= whole.width + kSlack &&
              box.maxY() <= whole.height + kSlack,
          "the trimmed picture lies outside its picture" + of);
    // Asking for the entire picture must give something to draw, and its source must stay inside
    // the stored rectangle, or neighbouring frames would show.
    auto piece = f.piece({0, 0, whole.width, whole.height});
    check(piece.has_value(), "the whole picture shows nothing" + of);
    const engine::Rect& s = piece->source;
    check(s.minX() >= r.minX() - kSlack && s.minY() >= r.minY() - kSlack &&
              s.maxX() <= r.maxX() + kSlack && s.maxY() <= r.maxY() + kSlack,
          "a drawn piece takes pixels beyond the frame" + of);
    // The factories take a shared frame, so the const reference is copied into one.
    auto frame = std::make_shared<engine::SpriteFrame>(f);
    auto sprite = engine::Sprite::createWithFrame(frame);
    check(sprite && sprite->contentSize() == whole, "a sprite of the frame has another size" + of);
    auto nine = engine::NineSliceSprite::createWithFrame(frame, {});
    check(nine && nine->leftInset() >= 0 && nine->rightInset() >= 0 && nine->topInset() >= 0 &&
              nine->bottomInset() >= 0,
          "a nine-slice of the frame has a negative border" + of);
}

// Runs one case: puts the bytes on disk, loads them through a cache made for this case, then holds
// the result to the rules for refused or accepted lists. The cache is new each time, so no frame
// carries over from an earlier case.
Verdict run(std::string_view bytes) {
    writeSheetOnce();
    resetCase();
    writeFile(fixturePath() + kList, bytes);
    // Comes after the file is written and right before the load, so the line counts below cover
    // the load alone.
    resetCaseLog();

    engine::SpriteFrameCache cache;
    cache.setAtlasKey({{BuildSettings::kAtlasKeyParts[0], BuildSettings::kAtlasKeyParts[1],
                        BuildSettings::kAtlasKeyParts[2], BuildSettings::kAtlasKeyParts[3]}});
    const bool taken = cache.addFramesFromAtlas(kList, "");
    if (!taken) {
        // A refusal must be complete: frames added before the fault was met would show up here.
        check(cache.frameCount() == 0, "a refused list left frames behind");
        check(caseLogLines() >= 1, "a list was refused without a log line");
        check(caseLogLines() <= kMaxRejectionLines,
              "one refused list logged " + std::to_string(caseLogLines()) + " lines");
        checkNothingWrittenOutside(kName);
        return Verdict::Rejected;
    }
    check(caseLogLines() <= kMaxAcceptedLines,
          "one list logged " + std::to_string(caseLogLines()) + " lines: " + firstCaseLogLine());
    // Every frame the list gives, by its names and aliases.
    auto root = engine::Plist::parse(bytes, "fuzz");
    std::string error;
    // The cache only says yes or no, so the same bytes are read again to learn the names. If the
    // first parse fails, the list is empty and the error text stays blank.
    auto list = root ? engine::parseFrameList(*root, error) : std::nullopt;
    check(list.has_value(), "a list the cache took does not read: " + error);
    size_t found = 0;
    for (const auto& entry : list->frames) {
        // A name may be missing, since the cache can leave out single frames of a list it takes.
        if (auto frame = cache.find(entry.name)) {
            checkFrame(entry.name, *frame);
            ++found;
        }
        for (const auto& alias : entry.aliases) {
            if (auto frame = cache.find(alias)) {
                checkFrame(alias, *frame);
            }
        }
    }
    // Fails only if the cache holds frames, the list has entries and none was found by its main
    // name. Aliases do not count towards found.
    check(found > 0 || list->frames.empty() || cache.frameCount() == 0,
          "the cache holds frames under names the list does not give");
    checkNothingWrittenOutside(kName);
    return Verdict::Accepted;
}

// Each seed must be accepted as it stands: the driver stops with status 2 on the first one
// refused.
std::vector<std::string> seeds() {
    using engine::Value;
    using engine::ValueMap;
    // Puts the same entry under two names. A negative format leaves out the metadata block and
    // names the texture at the root instead.
    auto sheetList = [](int format, ValueMap entry) {
        ValueMap root{
            {"frames", Value(ValueMap{{"a.png", Value(entry)}, {"b.png", Value(entry)}})}};
        if (format >= 0) {
            root["metadata"] = Value(ValueMap{{"format", Value(format)},
                                              {"textureFileName", Value("sheet.png")},
                                              {"size", Value("{64,64}")}});
        } else {
            // This path includes the folder, whereas the name in the metadata is given relative to
            // the list.
            root["texture"] = Value("fuzz/sheet.png");
        }
        return engine::Plist::toXml(Value(std::move(root)));
    };
    // Each format spells its keys differently, so the seeds cover 0 to 3 and a list without any.
    // As entries are doubled, the format 3 list also gives the alias c.png twice.
    return {
        // The generated pack's own list (format 3, trimmed and turned frames).
        readFile(std::string(SORVEL_ASSET_DIR) + "/base0.plist"),
        sheetList(2, {{"frame", Value("{{2,3},{20,30}}")},
                      {"offset", Value("{1.5,-2}")},
                      {"rotated", Value(true)},
                      {"sourceColorRect", Value("{{4,1},{20,30}}")},
                      {"sourceSize", Value("{25,30}")}}),
        sheetList(1, {{"frame", Value("{{0,0},{8,8}}")},
                      {"offset", Value("{0,0}")},
                      {"sourceSize", Value("{8,8}")}}),
        sheetList(0, {{"x", Value(1)},
                      {"y", Value(1)},
                      {"width", Value(10)},
                      {"height", Value(12)},
                      {"offsetX", Value(0.5)},
                      {"offsetY", Value(-1.0)},
                      {"originalWidth", Value(13)},
                      {"originalHeight", Value(16)}}),
        sheetList(3, {{"textureRect", Value("{{30,30},{12,20}}")},
                      {"textureRotated", Value(true)},
                      {"spriteSize", Value("{12,20}")},
                      {"spriteSourceSize", Value("{16,24}")},
                      {"spriteOffset", Value("{0,1}")},
                      {"aliases", Value(engine::ValueArray{Value("c.png")})}}),
        sheetList(-1, {{"x", Value(0)}, {"y", Value(0)}, {"w", Value(64)}, {"h", Value(64)}}),
    };
}

}  // namespace

Target frameListTarget() {
    // Mutants are held to 64 * 1024 = 65536 bytes.
    return {kName, Grammar::Xml, &seeds, &run, 64 * 1024};
}

}  // namespace fuzz
