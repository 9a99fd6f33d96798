#include "tools/assetpack/AtlasPacker.h"

#include <algorithm>
#include <cstring>

#include "engine/base/Log.h"

namespace assetpack {

void AtlasPacker::add(std::string name, engine::Image picture) {
    pictures_.emplace_back(std::move(name), std::move(picture));
}

bool AtlasPacker::pack() {
    std::vector<size_t> order(pictures_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const auto& pa = pictures_[a];
        const auto& pb = pictures_[b];
        if (pa.second.height != pb.second.height) {
            return pa.second.height > pb.second.height;
        }
        return pa.first < pb.first;
    });
    frames_.clear();
    int x = kGutter, y = kGutter, shelf = 0;
    for (size_t index : order) {
        const auto& [name, picture] = pictures_[index];
        if (picture.width + 2 * kGutter > width_) {
            engine::logError("atlas: frame %s is wider than the texture", name.c_str());
            return false;
        }
        if (x + picture.width + kGutter > width_) {
            x = kGutter;
            y += shelf + kGutter;
            shelf = 0;
        }
        frames_.push_back({name, x, y, picture.width, picture.height});
        x += picture.width + kGutter;
        shelf = std::max(shelf, picture.height);
    }
    int height = y + shelf + kGutter;
    height = (height + 3) / 4 * 4;
    texture_.width = width_;
    texture_.height = height;
    texture_.rgba.assign(static_cast<size_t>(width_) * height * 4, 0);
    for (size_t i = 0; i < order.size(); ++i) {
        const engine::Image& picture = pictures_[order[i]].second;
        const PackedFrame& frame = frames_[i];
        for (int row = 0; row < picture.height; ++row) {
            std::memcpy(&texture_.rgba[(static_cast<size_t>(frame.y + row) * width_ + frame.x) * 4],
                        &picture.rgba[static_cast<size_t>(row) * picture.width * 4],
                        static_cast<size_t>(picture.width) * 4);
        }
    }
    std::sort(frames_.begin(), frames_.end(),
              [](const PackedFrame& a, const PackedFrame& b) { return a.name < b.name; });
    return true;
}

engine::Value AtlasPacker::frameList(const std::string& textureName) const {
    engine::ValueMap frames;
    for (const auto& frame : frames_) {
        frames[frame.name] = engine::Value(engine::ValueMap{
            {"x", engine::Value(frame.x)},
            {"y", engine::Value(frame.y)},
            {"w", engine::Value(frame.w)},
            {"h", engine::Value(frame.h)},
        });
    }
    return engine::Value(engine::ValueMap{
        {"texture", engine::Value(textureName)},
        {"frames", engine::Value(std::move(frames))},
    });
}

}  // namespace assetpack
