/*
 * Encodes and decodes RGBA pictures through libpng's png_image interface. Both writers check the
 * pixel count against the size, then hand an open file to the same encoder; one goes through a
 * temporary file and a rename, the other writes in place and reports the step that failed.
 */
#include "platform/window/png.hpp"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::window {

namespace {
// The picture's RGBA rows into an open file; libpng's message on failure.
bool write_rgba(std::FILE* f, const Image& img, std::string* message) {
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = static_cast<png_uint_32>(img.width);
    pi.height = static_cast<png_uint_32>(img.height);
    pi.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng take width * 4 bytes, rows top to bottom. It never sees the
    // vector's length, so callers check that first.
    const bool ok = png_image_write_to_stdio(&pi, f, 0, img.rgba.data(), 0, nullptr) != 0;
    if (!ok && message) *message = pi.message;
    png_image_free(&pi);
    return ok;
}
}  // namespace

std::string write_png(const std::string& path, const Image& img) {
    if (img.width <= 0 || img.height <= 0 || img.rgba.size() != std::size_t(img.width) * img.height * 4)
        return "the picture is empty";
    // The temporary file sits beside the target, so the rename stays on one file system and a
    // failed encoding leaves an older picture at the path untouched.
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return std::strerror(errno);
    std::string why;
    const bool ok = write_rgba(f, img, &why);
    // The close comes first in the condition, so the file is closed even after a failed encoding,
    // and a failed last flush counts as an error.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(tmp.c_str());
        return why.empty() ? std::string("the picture could not be written") : why;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return std::strerror(errno);
    }
    return {};
}

PngStep write_png_steps(const std::string& path, const Image& img) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return PngStep::File;
    std::vector<char> buffer(std::size_t(1) << 16);
    // The buffer must be set before the first write and outlive the close.
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    const auto fail = [&](PngStep step) {
        std::fclose(f);
        std::remove(path.c_str());
        return step;
    };
    // the header holds the size: a PNG is at least one pixel and at most 2^31 - 1 a side
    if (img.width <= 0 || img.height <= 0 || std::uint64_t(img.width) > PNG_UINT_31_MAX ||
        std::uint64_t(img.height) > PNG_UINT_31_MAX)
        return fail(PngStep::Header);
    if (img.rgba.size() != std::size_t(img.width) * std::size_t(img.height) * 4) return fail(PngStep::Data);
    if (!write_rgba(f, img, nullptr)) return fail(PngStep::Data);
    // what the buffer still holds reaches the disk here
    if (std::fclose(f) != 0) {
        std::remove(path.c_str());
        return PngStep::Data;
    }
    return PngStep::None;
}

Image read_png(const std::string& path, std::string* error) {
    Image out;
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str())) {
        if (error) *error = pi.message;
        return out;
    }
    // The format decides what PNG_IMAGE_SIZE returns, so it is set first: a 2 by 3 picture needs
    // 24 bytes.
    pi.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, px.data(), 0, nullptr)) {
        if (error) *error = pi.message;
        png_image_free(&pi);
        return out;
    }
    out.width = static_cast<int>(pi.width);
    out.height = static_cast<int>(pi.height);
    out.rgba = std::move(px);
    return out;
}

}  // namespace platform::window
