#pragma once
// Turns an image file into a picture for the preview: Targa (uncompressed,
// run-length, colour-mapped, grey), PCX, PNG, JPEG and BMP, decoded by
// SDL2_image. Qt's own Targa reader refuses most game textures.

#include <filesystem>

#include <QImage>

namespace orbx::ui {

// A null image when the file cannot be read or decoded. Transparency is
// dropped: the preview shows the colour of every pixel.
QImage LoadImageFile(const std::filesystem::path& path);

}  // namespace orbx::ui
