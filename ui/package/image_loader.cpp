/*
 * Decodes an image with SDL_image, converts it to 32-bit pixels and copies them row by row into a
 * QImage with full opacity. Each failure on the way returns a null image, and the smart pointers
 * free the SDL surfaces on every return.
 */
#include "ui/package/image_loader.h"

#include <cstring>
#include <memory>

#include <SDL_image.h>

#include "platform/path_bytes.h"

namespace orbx::ui {

namespace {

struct FreeSurface {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, FreeSurface>;

}  // namespace

QImage LoadImageFile(const std::filesystem::path& path) {
    SurfacePtr loaded(IMG_Load(BytesOfPath(path).c_str()));
    if (!loaded) return {};
    // ARGB8888 is a 32-bit word 0xAARRGGBB in native order, as QImage keeps
    // Format_RGB32 pixels once the alpha byte is forced to 0xff.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted || converted->w <= 0 || converted->h <= 0) return {};
    QImage image(converted->w, converted->h, QImage::Format_RGB32);
    // QImage is null when its memory could not be allocated.
    if (image.isNull()) return {};
    // A surface that needs locking has valid pixels only while locked, so the pointer is read
    // after this.
    if (SDL_MUSTLOCK(converted.get())) SDL_LockSurface(converted.get());
    const auto* source = static_cast<const unsigned char*>(converted->pixels);
    // The bytes in use per row, 12 for a width of 3; the source steps by pitch instead, which may
    // include padding.
    const std::size_t rowBytes = static_cast<std::size_t>(converted->w) * 4;
    for (int y = 0; y < converted->h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        std::memcpy(line, source + static_cast<std::ptrdiff_t>(y) * converted->pitch, rowBytes);
        for (int x = 0; x < converted->w; ++x) line[x] |= 0xff000000u;
    }
    if (SDL_MUSTLOCK(converted.get())) SDL_UnlockSurface(converted.get());
    return image;
}

}  // namespace orbx::ui
