/*
 * Encodes an RGBA image as JPEG bytes in memory through libjpeg. The pixels are checked and packed
 * to RGB, then compressed row by row into a buffer the library allocates. A libjpeg error is
 * logged and jumps back into encodeJpeg, which cleans up and returns nothing.
 */
#include "tools/assetpack/JpegWriter.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "engine/base/Log.h"

namespace assetpack {
namespace {

// The manager must stay the first member, because onJpegError casts a pointer to it back to the
// whole struct.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit not return, so this leaves by longjmp.
void onJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    engine::logError("jpeg: %s", message);
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

}  // namespace

std::optional<std::string> encodeJpeg(const engine::Image& image, int quality) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        return std::nullopt;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(image.width) * image.height * 3);
    // Pixel 2 is read from byte 8 and written at byte 6; its alpha, byte 11, is skipped.
    for (size_t i = 0, j = 0; i < image.rgba.size(); i += 4, j += 3) {
        rgb[j] = image.rgba[i];
        rgb[j + 1] = image.rgba[i + 1];
        rgb[j + 2] = image.rgba[i + 2];
    }
    jpeg_compress_struct info{};
    ErrorJump error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    unsigned char* buffer = nullptr;  // the library's own allocation, freed below
    unsigned long size = 0;
    // No object with a destructor is created between here and the last call that can fail.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, and resets quality and coding options, so those are set afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Huffman tables made for the picture: a smaller file, still baseline.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline; at width 100, row 2 starts at byte 600.
        JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * image.width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace assetpack
