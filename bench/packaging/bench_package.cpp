/*
 * Makes up game folders for the benchmarks to pack: maps, textures, sounds and pictures whose
 * bytes resemble real ones in how well they compress. Each generator builds a whole file in memory
 * and draws from the random generator it is handed, so the order of calls decides the contents:
 * one more draw changes what is made after it. The seeds are fixed or passed in, which lets a
 * build produce the same files on every run. The package makers write below the install folder and
 * return the files' names with a leading slash, as the package knows them.
 */
#include "bench/packaging/bench_package.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <random>

namespace orbx::bench {

namespace fs = std::filesystem;

namespace {

// Low byte first whatever the host's byte order, as the Targa and WAV headers need.
void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// High byte first, the order PNG uses for chunk lengths, checksums and picture sizes.
void Put32BE(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}


// A texture: soft shapes and gradients with a little grain, as painted
// textures have; deflate takes it to roughly half.
std::string Targa(int size, std::mt19937& random) {
    // The 18-byte Targa header: type 2 is uncompressed true colour, 0x18 is 24 bits a pixel and
    // 0x20 puts the first row at the top. Width and height are 16-bit fields, so size must stay
    // below 65,536.
    std::string s;
    s += '\0';
    s += '\0';
    s += '\2';
    s.append(9, '\0');
    Put16(s, static_cast<std::uint16_t>(size));
    Put16(s, static_cast<std::uint16_t>(size));
    s += '\x18';
    s += '\x20';
    std::uniform_real_distribution<double> phase(0, 6.28);
    std::uniform_int_distribution<int> grain(-3, 3);
    const double a = phase(random), b = phase(random), c = phase(random);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double fx = x * 6.28 / size, fy = y * 6.28 / size;
            const double base = 110 + 60 * std::sin(fx * 3 + a) * std::cos(fy * 2 + b) + 30 * std::sin((fx + fy) * 5 + c);
            const int blocky = ((x / 16 + y / 16) % 2) * 12;
            for (int ch = 0; ch < 3; ++ch) {
                // base lies between 20 and 200, so with the checks, the channel step and the grain
                // a value stays within 17 and 251. Grain falls on every fourth pixel only; more of
                // it would make the file harder to deflate.
                const int v = static_cast<int>(base) + blocky + ch * 18 + (x % 4 == 0 ? grain(random) : 0);
                s += static_cast<char>(std::clamp(v, 0, 255));
            }
        }
    }
    return s;
}

// A sound: 16-bit mono at 22,050 Hz, a few decaying tones over noise.
std::string Wave(double seconds, std::mt19937& random) {
    const int rate = 22050;
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    std::string s = "RIFF";
    // The RIFF length leaves out its own first 8 bytes: 44 bytes of header less 8 is 36. Four
    // seconds are 88,200 samples, thus 176,400 bytes of data and 176,436 here.
    Put32(s, 36 + samples * 2);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, 1);
    Put32(s, rate);
    Put32(s, rate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, samples * 2);
    std::normal_distribution<double> noise(0, 180);
    std::uniform_real_distribution<double> pitch(80, 900);
    const double p1 = pitch(random), p2 = pitch(random);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The tones start afresh every 1.3 seconds and fade to about 7 percent before the next
        // start, while the noise keeps its level.
        const double envelope = std::exp(-2.0 * std::fmod(t, 1.3));
        const double v = envelope * (6000 * std::sin(6.283 * p1 * t) + 3000 * std::sin(6.283 * p2 * t)) + noise(random);
        // The clamp comes before the cast because converting a double outside the 16-bit range is
        // undefined.
        Put16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0))));
    }
    return s;
}

// One PNG chunk. The length counts the data alone, while the checksum covers the type and the
// data, so the two are joined before crc32 runs. type must have four characters.
std::string Chunk(const char* type, const std::string& data) {
    std::string s;
    Put32BE(s, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    s += body;
    Put32BE(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return s;
}

// A real PNG (already deflated inside), as image tools write them.
std::string Png(int size, std::mt19937& random) {
    std::string raw;
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < size; ++y) {
        // Each row of a PNG starts with its filter byte; 0 means the row is stored unfiltered.
        raw += '\0';
        for (int x = 0; x < size * 3; ++x)
            raw += static_cast<char>(std::clamp((x * 255) / (size * 3) + (y % 32) * 2 + grain(random), 0, 255));
    }
    // compressBound gives the room needed at worst; compress2 then sets packedSize to the length
    // used, and the buffer is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    packed.resize(packedSize);
    std::string header;
    Put32BE(header, static_cast<std::uint32_t>(size));
    Put32BE(header, static_cast<std::uint32_t>(size));
    header += "\x08\x02\x00\x00\x00";
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", packed) + Chunk("IEND", "");
}

// A compiled map: the IBSP header, then its lumps in the proportions a map
// compiler writes: entity text, planes, vertices on a grid, faces of small
// numbers, and above all lightmaps (soft gradients with grain, about half
// the file) and visibility data (already run-length packed, so hardly
// compressible).
std::string CompiledMap(std::size_t size, std::mt19937& random) {
    constexpr int kLumps = 19;
    enum Kind { Entities, Planes, Vertices, Faces, Lighting, Visibility };
    // Lump index -> what it holds and its share of the body in percent.
    const std::pair<Kind, int> lumps[kLumps] = {
        {Entities, 4}, {Planes, 4},   {Vertices, 6}, {Visibility, 8}, {Faces, 3}, {Faces, 2}, {Faces, 6},
        {Lighting, 50}, {Faces, 3},   {Faces, 1},    {Faces, 1},      {Faces, 1}, {Faces, 4}, {Faces, 2},
        {Faces, 1},     {Faces, 1},   {Faces, 1},    {Faces, 1},      {Faces, 1}};
    std::string body;
    std::uniform_int_distribution<int> cell(-64, 64);
    std::uniform_int_distribution<int> small(0, 300);
    std::uniform_int_distribution<int> grain(-4, 4);
    auto putFloat = [&](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(body, bits);
    };
    // The header and the table of lumps take 8 + 8 * 19 = 160 bytes. size must be at least that,
    // or the unsigned subtraction wraps round.
    const std::size_t bodySize = size - 8 - 8 * kLumps;
    std::vector<std::uint32_t> lengths;
    for (int lump = 0; lump < kLumps; ++lump) {
        const std::size_t start = body.size();
        // The shares add up to 100, but each division rounds down: 4 percent of 2,999,840 is
        // 119,993. The last lump takes whatever is left, so the map comes out at exactly size
        // bytes.
        const std::size_t want = lump == kLumps - 1 ? bodySize - start : bodySize * lumps[lump].second / 100;
        int light = 0;
        // No record but a lighting block is longer than 64 bytes, so the others never run past
        // want. A lighting block has 768 bytes and can.
        while (body.size() - start + 64 <= want) {
            switch (lumps[lump].first) {
            case Entities:
                body += "{\n\"classname\" \"light\"\n\"origin\" \"" + std::to_string(cell(random) * 16) + " " +
                        std::to_string(cell(random) * 16) + " 64\"\n\"light\" \"" + std::to_string(small(random)) +
                        "\"\n}\n";
                break;
            case Planes:
                putFloat(0.0f);
                putFloat(small(random) % 3 == 0 ? 1.0f : 0.0f);
                putFloat(static_cast<float>(cell(random) * 8));
                Put32(body, static_cast<std::uint32_t>(small(random) % 3));
                break;
            case Vertices:
                // Coordinates are multiples of 16 from -1024 to 1024, with one in seven moved by
                // 8, so the same bytes recur often.
                for (int k = 0; k < 3; ++k) putFloat(static_cast<float>(cell(random) * 16 + (small(random) % 7 == 0 ? 8 : 0)));
                break;
            case Visibility:
                for (int k = 0; k < 16; ++k) body += static_cast<char>(random());
                break;
            case Faces:
                Put32(body, static_cast<std::uint32_t>(small(random)));
                Put16(body, static_cast<std::uint16_t>(small(random) % 2));
                Put16(body, static_cast<std::uint16_t>(small(random) % 8 + 3));
                Put32(body, static_cast<std::uint32_t>(small(random) % 40));
                break;
            case Lighting: {
                // One 16 x 16 lightmap block: a soft gradient with grain.
                const int base = 40 + small(random) % 160;
                // The slopes and the channel step add up to 87 to a base of 40 to 199, so bright
                // blocks reach the clamp: 199 + 87 is stored as 255.
                for (int k = 0; k < 16 * 16; ++k)
                    for (int ch = 0; ch < 3; ++ch)
                        body += static_cast<char>(std::clamp(base + (k % 16) * 3 + (k / 16) * 2 + ch * 6 +
                                                                 (k % 3 == 0 ? grain(random) : 0),
                                                             0, 255));
                ++light;
            }
            }
        }
        // Cuts off what a last lighting block wrote too much, or fills the gap of under 64 bytes
        // with zeros, so the recorded length is exact.
        body.resize(start + want, '\0');
        lengths.push_back(static_cast<std::uint32_t>(want));
    }
    std::string s = "IBSP";
    Put32(s, 38);
    // Offsets count from the start of the file, so the first lump lies at 160 and each next one
    // directly behind it, in the order the body was built.
    std::uint32_t offset = 8 + 8 * kLumps;
    for (std::uint32_t length : lengths) {
        Put32(s, offset);
        Put32(s, length);
        offset += length;
    }
    return s + body;
}

}  // namespace

const char* const kLargeMap = "/main/maps/bench.bsp";
const char* const kLargeTexture = "/main/textures/bench/floor_large.tga";

std::uint64_t WriteLargeFiles(const fs::path& install, unsigned seed) {
    std::mt19937 random(seed);
    const std::string map = CompiledMap(3 * 1000 * 1000, random);
    const std::string texture = Targa(1155, random);  // 4,002,093 bytes
    // The + 1 skips the leading slash: joined to an absolute path, install would be dropped and
    // the file written at the root.
    Write(install / (kLargeMap + 1), map);
    Write(install / (kLargeTexture + 1), texture);
    return map.size() + texture.size();
}

// The large files come from a generator of their own, seeded with 1, so changing them leaves the
// contents of the mixed files as they are.
std::vector<std::string> MakePackage(const fs::path& install, double megabytes) {
    std::mt19937 random(42);
    std::vector<std::string> list = {kLargeMap, kLargeTexture};
    std::uint64_t total = WriteLargeFiles(install, 1);
    const auto target = static_cast<std::uint64_t>(megabytes * 1024 * 1024);
    // total counts bytes before packing. The last file may overshoot the target, by less than the
    // 786,450 bytes of a 512 texture; a target below the 7,002,093 bytes of the two large files
    // adds nothing to them.
    for (int i = 0; total < target; ++i) {
        std::string relative, bytes;
        // Each six files are three textures, two sounds and a picture; i in the name keeps the
        // names apart.
        switch (i % 6) {
        case 0: case 1: case 2:
            relative = "/main/textures/bench/wall" + std::to_string(i) + ".tga";
            bytes = Targa(i % 2 ? 512 : 256, random);
            break;
        case 3: case 4:
            relative = "/main/sound/bench/amb" + std::to_string(i) + ".wav";
            bytes = Wave(4.0 + (i % 5), random);
            break;
        default:
            relative = "/main/pics/bench/shot" + std::to_string(i) + ".png";
            bytes = Png(384, random);
        }
        Write(install / relative.substr(1), bytes);
        list.push_back(relative);
        total += bytes.size();
    }
    return list;
}

std::vector<std::string> MakeRealMapPackage(const fs::path& install) {
    std::mt19937 random(7);
    std::vector<std::string> list;
    // relative must start with a slash, which is taken off for writing and kept in the list.
    auto add = [&](const std::string& relative, const std::string& bytes) {
        Write(install / relative.substr(1), bytes);
        list.push_back(relative);
    };
    // Three maps of a custom pack, the largest of them the main one.
    const std::size_t mapSizes[] = {7'600'000, 4'200'000, 2'300'000};
    for (int m = 0; m < 3; ++m) add("/main/maps/rm_keep" + std::to_string(m + 1) + ".bsp", CompiledMap(mapSizes[m], random));
    // One sky: six faces of 512 x 512, 0.79 MB each.
    for (const char* face : {"rt", "bk", "lf", "ft", "up", "dn"})
        add(std::string("/main/env/rm_keep_") + face + ".tga", Targa(512, random));
    // 140 textures, most of them small: sides from 56 (10 KB) to 590 (1 MB),
    // drawn on a log scale as a texture set's sizes fall.
    std::uniform_real_distribution<double> side(std::log(56.0), std::log(590.0));
    // On the log scale half of the sides fall below about 182, the square root of 56 * 590, which
    // makes a texture of about 99 KB.
    for (int t = 0; t < 140; ++t)
        add("/main/textures/rm_keep/tex" + std::to_string(t) + ".tga",
            Targa(static_cast<int>(std::exp(side(random))), random));
    // Twelve sounds of half a second to six seconds.
    for (int w = 0; w < 12; ++w)
        add("/main/sound/rm_keep/snd" + std::to_string(w) + ".wav", Wave(0.5 + 0.5 * w, random));
    return list;
}

}  // namespace orbx::bench
