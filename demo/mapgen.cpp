/*
 * Builds game resource files as byte strings in memory, so their callers get the same bytes for
 * the same arguments without needing sample files. Each builder lays out a format's fixed header,
 * then appends the payload; where a header must hold positions known only later, space is reserved
 * first and patched in place. Multi-byte numbers are stored low byte first through two small
 * helpers, one appending and one overwriting. The image builders share one checkerboard, so the
 * same size gives the same picture in each format. Only the last function touches the disk.
 */
#include "demo/mapgen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <fstream>
#include <stdexcept>

#include "analysis/stock_lists.h"

namespace orbx::mapgen {

namespace {

// Appends the low bytes of value, least significant first: 0x0102 with bytes = 2 gives 02 01.
// Higher bytes that do not fit are dropped silently.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Overwrites four bytes that must already exist: at + 4 may not exceed out.size(), since nothing
// here grows the string.
void SetLe32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

constexpr int kLumpCount = 19;
// Eight bytes of magic and version, then an offset and a length of four bytes for each lump: 8 +
// 19 * 8 = 160.
constexpr std::size_t kHeaderSize = 8 + kLumpCount * 8;

// Deterministic filler that compresses like real map data: not all zeros.
std::string Filler(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    // A xorshift generator that starts at zero stays at zero for good, so the low bit is forced
    // on. Seeds 6 and 7 therefore give the same bytes.
    std::uint32_t x = seed | 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Every fourth byte is zero and the others stay within 0 to 63, which leaves redundancy
        // for a compressor to find.
        out[i] = static_cast<char>((i % 4 == 3) ? 0 : (x & 0x3F));
    }
    return out;
}

std::uint8_t Channel(std::uint32_t colour, int shift) { return static_cast<std::uint8_t>((colour >> shift) & 0xFF); }

bool PatternPixel(int x, int y, int width, int height) {
    // The shorter side holds about four squares, but a square is never under 2 pixels, which also
    // keeps the divisions below from dividing by zero. A 64 x 32 image gets cells of 8: pixel (0,
    // 0) is true, (8, 0) is false and (8, 8) is true again.
    const int cell = std::max(2, std::min(width, height) / 4);
    return ((x / cell) + (y / cell)) % 2 == 0;
}

}  // namespace

std::string CompiledMap::bytes() const {
    std::string texinfo;
    for (const auto& name : textureNames) {
        std::string record(76, '\0');
        for (int i = 0; i < 8; ++i) record[i * 4] = static_cast<char>(i + 1);  // vectors, flags: not read
        // The name field covers bytes 40 to 71. The replaced and inserted lengths are equal, so
        // the record stays 76 bytes long; a name of 32 characters or more fills the field with no
        // closing zero.
        record.replace(40, std::min<std::size_t>(name.size(), 32), name.substr(0, 32));
        texinfo += record;
    }

    std::string out(kHeaderSize, '\0');
    out.replace(0, 4, "IBSP");
    SetLe32(out, 4, static_cast<std::uint32_t>(version));
    // The offset must be taken before the data is appended. The stored length leaves out the
    // padding that brings the next lump to a multiple of four: 5 bytes of entity text are recorded
    // as offset 160, length 5, and the next lump starts at 168.
    auto placeLump = [&](int index, const std::string& data) {
        SetLe32(out, 8 + index * 8, static_cast<std::uint32_t>(out.size()));
        SetLe32(out, 12 + index * 8, static_cast<std::uint32_t>(data.size()));
        out += data;
        while (out.size() % 4) out += '\0';
    };
    placeLump(0, entityText);
    placeLump(5, texinfo);
    // Lumps 0 and 5 have real content, so 17 lumps share the filler. The remainder is dropped: 100
    // bytes give 5 per lump, 85 in all, and fewer than 17 give none.
    const std::size_t share = fillerBytes / (kLumpCount - 2);
    for (int index = 1; index < kLumpCount; ++index)
        if (index != 5) placeLump(index, Filler(share, static_cast<std::uint32_t>(index * 7919)));
    // Added after the last lump's padding, so no directory entry covers these bytes.
    out += trailingData;
    return out;
}

std::string EntityText(const std::vector<Entity>& entities) {
    std::string out;
    for (const auto& entity : entities) {
        out += "{\n";
        // The keys are a list rather than a map, so their order and any duplicates reach the text
        // unchanged.
        for (const auto& [key, value] : entity.keys) out += "\"" + key + "\" \"" + value + "\"\n";
        out += "}\n";
    }
    return out;
}

std::string MapSourceText(const std::vector<Entity>& entities, const std::vector<std::string>& brushTextures) {
    std::string out;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        out += "// entity " + std::to_string(e) + "\n{\n";
        for (const auto& [key, value] : entities[e].keys) out += "\"" + key + "\" \"" + value + "\"\n";
        // Brushes belong to the first entity alone; with an empty entity list the textures are not
        // written at all.
        if (e == 0) {
            int b = 0;
            for (const auto& texture : brushTextures) {
                // The brushes are 64-unit cubes standing side by side along x: the third one (b =
                // 2) spans 128 to 192.
                const int lo = b * 64, hi = lo + 64;
                out += "// brush " + std::to_string(b++) + "\n{\n";
                // Three points define each plane, and their order decides which way it faces. For
                // all six, the cross product of the edges from the first point to the second and
                // third points into the cube; swapping two points would turn that face round.
                const std::string planes[] = {
                    "( " + std::to_string(lo) + " 0 0 ) ( " + std::to_string(lo) + " 1 0 ) ( " + std::to_string(lo) + " 0 1 )",
                    "( " + std::to_string(hi) + " 0 0 ) ( " + std::to_string(hi) + " 0 1 ) ( " + std::to_string(hi) + " 1 0 )",
                    "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 )", "( 0 64 0 ) ( 1 64 0 ) ( 0 64 1 )",
                    "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )", "( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 )",
                };
                for (const auto& plane : planes) out += plane + " " + texture + " 0 0 0 1 1 0 0 0\n";
                out += "}\n";
            }
        }
        out += "}\n";
    }
    return out;
}

std::string TgaImage(int width, int height, std::uint32_t colourA, std::uint32_t colourB, TgaKind kind) {
    const bool mapped = kind == TgaKind::ColourMapped;
    const bool grey = kind == TgaKind::Grey;
    std::string out;
    out += '\0';                                                   // id length
    out += static_cast<char>(mapped ? 1 : 0);                       // colour map type
    // Image types: 1 is colour-mapped, 3 is greyscale, 10 is run-length true colour and 2 is plain
    // true colour.
    out += static_cast<char>(mapped ? 1 : grey ? 3 : kind == TgaKind::RunLength ? 10 : 2);
    PutLe(out, 0, 2);                                               // first map entry
    PutLe(out, mapped ? 2 : 0, 2);                                  // map length
    out += static_cast<char>(mapped ? 24 : 0);                      // map entry size
    PutLe(out, 0, 2);
    PutLe(out, 0, 2);
    PutLe(out, static_cast<std::uint32_t>(width), 2);
    PutLe(out, static_cast<std::uint32_t>(height), 2);
    out += static_cast<char>(mapped || grey ? 8 : 24);
    out += static_cast<char>(0x20);                                 // top-left origin
    // Targa stores blue first. Colours are 0xRRGGBB, so the lowest byte goes out first.
    auto bgr = [&](std::uint32_t c) {
        out += static_cast<char>(Channel(c, 0));
        out += static_cast<char>(Channel(c, 8));
        out += static_cast<char>(Channel(c, 16));
    };
    // The map follows the 18-byte header directly. Its order fixes the pixel values below: index 0
    // is colourA and index 1 is colourB.
    if (mapped) {
        bgr(colourA);
        bgr(colourB);
    }
    for (int y = 0; y < height; ++y) {
        if (kind == TgaKind::RunLength) {
            // One run packet per stretch of equal pixels, at most 128 long.
            int x = 0;
            while (x < width) {
                const bool a = PatternPixel(x, y, width, height);
                int run = 1;
                while (x + run < width && run < 128 && PatternPixel(x + run, y, width, height) == a) ++run;
                // The top bit marks a run packet and the low seven bits hold the length less one,
                // hence the limit of 128. A run of 8 is written as 0x87. Runs end with their row
                // because x restarts on each line.
                out += static_cast<char>(0x80 | (run - 1));
                bgr(a ? colourA : colourB);
                x += run;
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const bool a = PatternPixel(x, y, width, height);
            // Grey pixels take only the green byte of the colour, so two colours that differ just
            // in red or blue look alike in that kind.
            if (mapped)
                out += static_cast<char>(a ? 0 : 1);
            else if (grey)
                out += static_cast<char>(Channel(a ? colourA : colourB, 8));
            else
                bgr(a ? colourA : colourB);
        }
    }
    return out;
}

std::string PcxImage(int width, int height, int bitsPerPixel, std::uint32_t colourA, std::uint32_t colourB) {
    const bool trueColour = bitsPerPixel == 24;
    const int planes = trueColour ? 3 : 1;
    // PCX lines have an even byte count, so a width of 5 is stored as 6 bytes per plane.
    const int bytesPerLine = (width + 1) / 2 * 2;
    std::string out(128, '\0');
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    auto set16 = [&](std::size_t at, int v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    // The header holds the last column and row, not the size: a width of 64 is stored as 63.
    set16(8, width - 1);
    set16(10, height - 1);
    set16(12, 72);
    set16(14, 72);
    out[65] = static_cast<char>(planes);
    set16(66, bytesPerLine);
    set16(68, 1);
    auto encode = [&](std::uint8_t value, int count) {
        while (count > 0) {
            const int run = std::min(count, 63);
            // A byte with both top bits set is read as a run count, so a value from 0xC0 up needs
            // a count even when it stands alone: 0xFF becomes C1 FF, while 0x20 is written bare.
            if (run > 1 || value >= 0xC0) out += static_cast<char>(0xC0 | run);
            out += static_cast<char>(value);
            count -= run;
        }
    };
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            for (int x = 0; x < bytesPerLine; ++x) {
                // The padding column is outside the image and takes the second colour.
                const bool a = x < width && PatternPixel(x, y, width, height);
                std::uint8_t value = a ? 0 : 1;
                // Planes 0, 1 and 2 shift by 16, 8 and 0, giving a full line of red, then green,
                // then blue.
                if (trueColour) value = Channel(a ? colourA : colourB, 16 - 8 * plane);
                encode(value, 1);
            }
        }
    }
    if (!trueColour) {
        // The marker byte 12 must stand directly before the 768 palette bytes, because readers
        // find the palette by counting back from the end of the file.
        out += static_cast<char>(12);
        std::string palette(768, '\0');
        for (int i = 0; i < 3; ++i) {
            palette[i] = static_cast<char>(Channel(colourA, 16 - 8 * i));
            palette[3 + i] = static_cast<char>(Channel(colourB, 16 - 8 * i));
        }
        out += palette;
    }
    return out;
}

std::string WaveSound(double seconds, double pitch) {
    const std::uint32_t rate = 11025;
    // The fraction is cut off: half a second gives 5512 samples.
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    PutLe(out, 36 + samples, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);      // PCM
    PutLe(out, 1, 2);      // mono
    PutLe(out, rate, 4);
    PutLe(out, rate, 4);   // bytes per second
    PutLe(out, 1, 2);      // block align
    PutLe(out, 8, 2);      // bits per sample
    out += "data";
    PutLe(out, samples, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double fade = 1.0 - static_cast<double>(i) / samples;
        // Eight-bit wave samples are unsigned with silence at 128. A peak of 90 keeps them within
        // 38 to 218, and the linear fade takes the tone down towards silence.
        out += static_cast<char>(128 + static_cast<int>(90 * fade * std::sin(2 * std::numbers::pi * pitch * i / rate)));
    }
    return out;
}

std::string PakArchive(const std::vector<PakFile>& files) {
    std::string data;
    for (const auto& file : files) data += file.bytes;
    std::string archive(12, '\0');
    archive.replace(0, 4, "PACK");
    // The directory lies after all contents. Files of 10 and 20 bytes start at 12 and 22, and the
    // directory starts at 42 with a length of 128.
    SetLe32(archive, 4, static_cast<std::uint32_t>(12 + data.size()));
    SetLe32(archive, 8, static_cast<std::uint32_t>(files.size() * 64));
    archive += data;
    std::size_t offset = 12;
    for (const auto& file : files) {
        std::string entry(64, '\0');
        // At most 55 characters go into the 56-byte name field, so a zero always ends the name.
        entry.replace(0, std::min<std::size_t>(file.name.size(), 55), file.name.substr(0, 55));
        SetLe32(entry, 56, static_cast<std::uint32_t>(offset));
        SetLe32(entry, 60, static_cast<std::uint32_t>(file.bytes.size()));
        offset += file.bytes.size();
        archive += entry;
    }
    return archive;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Failure here throws filesystem_error, which is a std::runtime_error too, so callers need
    // only the one handler.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace orbx::mapgen
