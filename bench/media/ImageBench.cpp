/*
 * Times PNG encoding, PNG decoding and atlas decoding on generated pictures. Each benchmark
 * prepares its input before the loop, so the timing covers the codec call and the release of its
 * result, not the making of the picture. One generator with a fixed seed supplies every input, so
 * runs work on the same pixels. The atlas is encoded and decoded with the same key.
 */
#include <benchmark/benchmark.h>

#include "engine/image/AtlasContainer.h"
#include "engine/image/Image.h"

namespace {

// Something like a game screen: smooth gradients with hard-edged shapes and some grain; not
// pure noise (which no compressor shrinks) nor a flat colour (which every compressor shrinks
// to nothing).
engine::Image screenLike(int width, int height) {
    engine::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    uint32_t noise = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Cells of 64 x 48 pixels, every third one along a row or column: cell (0,0) is a
            // shape, (1,1) sums to 2 and is not, (2,1) sums to 3 and is.
            bool shape = ((x / 64) + (y / 48)) % 3 == 0;
            p[0] = static_cast<uint8_t>(shape ? 240 : x * 255 / width);
            p[1] = static_cast<uint8_t>(shape ? 200 : y * 255 / height);
            noise = noise * 1664525u + 1013904223u;  // grain, as in painted pictures
            // At most 31 + 15 = 46, so the sum always fits the byte.
            p[2] = static_cast<uint8_t>(((x ^ y) & 0x1f) + (noise >> 28));
            p[3] = static_cast<uint8_t>(shape ? 255 : 128 + (x & 0x7f));
        }
    }
    return image;
}

const engine::AtlasKey kKey = {{1, 2, 3, 4}};

void BM_EncodePngScreenshot(benchmark::State& state) {
    engine::Image frame = screenLike(768, 1024);
    for (auto _ : state) {
        auto png = engine::encodePng(frame);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_EncodePngScreenshot)->Unit(benchmark::kMillisecond);

void BM_DecodePngScreen(benchmark::State& state) {
    std::string png = *engine::encodePng(screenLike(768, 1024));
    for (auto _ : state) {
        auto image = engine::decodeImage(png, "bench");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodePngScreen)->Unit(benchmark::kMillisecond);

void BM_DecodeAtlas(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    std::string atlas = engine::encodeAtlasTexture(screenLike(side, side), kKey);
    state.counters["file_kB"] = static_cast<double>(atlas.size()) / 1024;
    for (auto _ : state) {
        auto image = engine::decodeAtlasTexture(atlas, kKey);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DecodeAtlas)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
