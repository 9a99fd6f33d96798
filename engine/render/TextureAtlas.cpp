/*
 * Packs small pictures into shared square GL textures. The constructor opens the first page; if
 * that fails, pages_ stays empty, so enabled() is false and accepts(), add() and cheapestRoom()
 * refuse everything. add() finds a spot through a page's packer, uploads a framed copy and returns
 * a placement, which remove() later uses to give the spot back. Packer rectangles include the
 * frame while Placement and Occupant rectangles leave it out, so the code converts by kPadding
 * wherever the two meet. cheapestRoom() only plans from the caller's list and changes neither
 * packers nor textures.
 */
#include "engine/render/TextureAtlas.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {

namespace {

// One white texel framed like any picture: 1 + 2 * 2 = 5 pixels a side.
constexpr int kWhiteSide = 1 + 2 * TextureAtlas::kPadding;

}  // namespace

TextureAtlas::TextureAtlas(std::shared_ptr<const GlFunctions> gl, const AtlasOptions& options)
    : gl_(std::move(gl)), maxPages_(options.maxPages) {
    if (maxPages_ <= 0) {
        return;
    }
    GLint largest = 0;
    gl_->GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    side_ = std::min(options.pageSide, static_cast<int>(largest));
    if (side_ < 4 * kWhiteSide || !openPage()) {
        logError("render: no %d px atlas page on this context; every texture stands alone",
                 options.pageSide);
        side_ = 0;
    }
}

TextureAtlas::~TextureAtlas() {
    for (const Page& page : pages_) {
        gl_->DeleteTextures(1, &page.texture);
    }
}

int TextureAtlas::pageOf(uint32_t texture) const {
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].texture == texture) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TextureAtlas::accepts(int width, int height) const {
    // For a 2048 pixel page the area limit is 512 * 512 = 262144 and the longest side 1020, so
    // 1020 x 257 (262140) fits and 1020 x 258 does not.
    const long quarter = side_ / 4;
    return enabled() && width > 0 && height > 0 && width + 2 * kPadding <= side_ / 2 &&
           height + 2 * kPadding <= side_ / 2 &&
           static_cast<long>(width) * height <= quarter * quarter;
}

bool TextureAtlas::openPage() {
    const GlFunctions& gl = *gl_;
    // GL can hold several error flags and returns one per call; the cap of 16 ends the loop even
    // if the context keeps reporting errors.
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
        // Earlier errors are not this page's.
    }
    Page page{0, RectPacker(side_), 0};
    gl.GenTextures(1, &page.texture);
    gl.BindTexture(GL_TEXTURE_2D, page.texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Unwritten texels are never sampled: every picture brings its own frame.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side_, side_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Page has no destructor that frees its texture, so it is deleted here; pages_ has not been
    // touched yet.
    if (gl.GetError() != GL_NO_ERROR) {
        gl.DeleteTextures(1, &page.texture);
        return false;
    }
    // Written once per page: later pictures are kept off this corner, so the pixels survive when
    // remove() resets the packer.
    const std::vector<uint8_t> white(static_cast<size_t>(kWhiteSide) * kWhiteSide * 4, 255);
    upload(page, 0, 0, kWhiteSide, kWhiteSide, white.data());
    reserveWhite(page);
    pages_.push_back(std::move(page));
    return true;
}

void TextureAtlas::reserveWhite(Page& page) {
    // The first rectangle of an empty packer lands in the corner, where the white pixels
    // were written when the page was made.
    [[maybe_unused]] auto at = page.packer.insert(kWhiteSide, kWhiteSide);
    assert(at && at->x == 0 && at->y == 0 && "the white texel must stay in the page's corner");
}

void TextureAtlas::upload(const Page& page, int x, int y, int width, int height,
                          const uint8_t* rgba) {
    const GlFunctions& gl = *gl_;
    gl.BindTexture(GL_TEXTURE_2D, page.texture);
    // Rows are tightly packed. This setting and the texture binding stay changed after the call.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_->TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

std::optional<TextureAtlas::Placement> TextureAtlas::add(const Image& image, Pages pages) {
    const int w = image.width;
    const int h = image.height;
    // A buffer shorter than w * h * 4 bytes is refused, since the row copies below would read past
    // its end.
    if (!accepts(w, h) || image.rgba.size() < static_cast<size_t>(w) * h * 4) {
        return std::nullopt;
    }
    const int fw = w + 2 * kPadding;
    const int fh = h + 2 * kPadding;
    std::optional<PixelRect> spot;
    size_t index = 0;
    const size_t tried = pages == Pages::first ? std::min<size_t>(pages_.size(), 1) : pages_.size();
    // The increment also runs after a hit, so index ends one past the page used: a spot on page 0
    // leaves index at 1.
    for (; index < tried && !spot; ++index) {
        spot = pages_[index].packer.insert(fw, fh);
    }
    if (!spot) {
        if (pages != Pages::any || static_cast<int>(pages_.size()) >= maxPages_) {
            return std::nullopt;
        }
        if (!openPage()) {
            maxPages_ = pageCount();  // the driver is out of room; do not ask every time
            return std::nullopt;
        }
        // The new page is last, so its size-based index is one past it too, as after the loop.
        index = pages_.size();
        logDebug("render: atlas page %zu opened", index);
        spot = pages_.back().packer.insert(fw, fh);
        if (!spot) {
            return std::nullopt;  // cannot happen for an accepted size
        }
    }
    // Taken only now, because opening a page can reallocate pages_ and would leave an earlier
    // reference dangling.
    Page& page = pages_[index - 1];
    // The picture framed by its edge pixels, repeated outwards.
    framed_.resize(static_cast<size_t>(fw) * fh * 4);
    const auto rowBytes = static_cast<size_t>(w) * 4;
    for (int fy = 0; fy < fh; ++fy) {
        // Rows in the frame repeat the nearest picture row: for h = 3, fy 0 to 6 reads rows 0, 0,
        // 0, 1, 2, 2, 2.
        const int sy = std::clamp(fy - kPadding, 0, h - 1);
        const uint8_t* src = image.rgba.data() + static_cast<size_t>(sy) * rowBytes;
        uint8_t* dst = framed_.data() + static_cast<size_t>(fy) * fw * 4;
        for (int i = 0; i < kPadding; ++i) {
            std::memcpy(dst + static_cast<size_t>(i) * 4, src, 4);
            std::memcpy(dst + (static_cast<size_t>(kPadding + w + i)) * 4, src + rowBytes - 4, 4);
        }
        std::memcpy(dst + static_cast<size_t>(kPadding) * 4, src, rowBytes);
    }
    upload(page, spot->x, spot->y, fw, fh, framed_.data());
    ++page.pictures;
    return Placement{
        static_cast<int>(index - 1), page.texture, {spot->x + kPadding, spot->y + kPadding, w, h}};
}

// The room already includes its frame, so only the occupant is widened by kPadding. Touching is
// allowed: an occupant at x = 7, 10 wide, has a frame ending at 19, and a room starting at x = 19
// is clear of it.
bool TextureAtlas::inTheWay(const PixelRect& room, const Occupant& occupant) {
    const PixelRect& r = occupant.rect;
    return room.x < r.x + r.width + kPadding && r.x - kPadding < room.x + room.width &&
           room.y < r.y + r.height + kPadding && r.y - kPadding < room.y + room.height;
}

std::optional<PixelRect> TextureAtlas::cheapestRoom(int width, int height,
                                                    const std::vector<Occupant>& occupants) const {
    if (!accepts(width, height)) {
        return std::nullopt;
    }
    const int fw = width + 2 * kPadding;
    const int fh = height + 2 * kPadding;
    // A best place can always be slid up and left until it meets an occupant's frame or the
    // page's edge, so those edges are the only places worth trying.
    std::vector<int> xs{kWhiteSide, 0};
    std::vector<int> ys{kWhiteSide, 0};
    for (const Occupant& o : occupants) {
        xs.push_back(o.rect.x + o.rect.width + kPadding);
        ys.push_back(o.rect.y + o.rect.height + kPadding);
    }
    // Ascending order lets the loops below stop at the first edge that runs off the page, and
    // makes the topmost, then leftmost, place win a tie.
    for (auto* edges : {&xs, &ys}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    // The white block as an occupant: its one texel at (2, 2), whose widened frame covers 0 to 5
    // both ways.
    const Occupant white{{kPadding, kPadding, kWhiteSide - 2 * kPadding, kWhiteSide - 2 * kPadding},
                         kMustStay};
    std::optional<PixelRect> best;
    double bestCost = 0;
    for (int y : ys) {
        if (y + fh > side_) {
            break;
        }
        for (int x : xs) {
            if (x + fw > side_) {
                break;
            }
            const PixelRect room{x, y, fw, fh};
            if (inTheWay(room, white)) {
                continue;
            }
            double cost = 0;
            bool possible = true;
            for (const Occupant& o : occupants) {
                if (!inTheWay(room, o)) {
                    continue;
                }
                if (o.cost < 0) {
                    possible = false;
                    break;
                }
                cost += o.cost;
                // Costs reaching this line are not negative, so the sum cannot fall again: with a
                // best of 3, occupants costing 2 and 1 already rule the place out.
                if (best && cost >= bestCost) {
                    possible = false;
                    break;
                }
            }
            if (possible && (!best || cost < bestCost)) {
                best = room;
                bestCost = cost;
            }
        }
    }
    return best;
}

void TextureAtlas::remove(const Placement& placement) {
    // A default placement has page -1 and is ignored.
    if (placement.page < 0 || placement.page >= pageCount()) {
        return;
    }
    Page& page = pages_[static_cast<size_t>(placement.page)];
    const PixelRect& r = placement.rect;
    // Widens the picture back to the rectangle add() took from the packer: {7, 2, 10, 10} releases
    // {5, 0, 14, 14}.
    page.packer.release(
        {r.x - kPadding, r.y - kPadding, r.width + 2 * kPadding, r.height + 2 * kPadding});
    if (--page.pictures <= 0) {
        page.pictures = 0;
        page.packer.reset();
        // Must follow the reset at once, while the packer is empty, or a later picture could take
        // the corner and overwrite the white pixels.
        reserveWhite(page);
    }
}

}  // namespace engine
