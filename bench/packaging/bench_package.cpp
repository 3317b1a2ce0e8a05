#include "bench/packaging/bench_package.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>

namespace orbx::bench {

namespace fs = std::filesystem;

namespace {

void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put32BE(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}


// A texture: soft shapes and gradients with a little grain, as painted
// textures have; deflate takes it to roughly half.
std::string Targa(int size, std::mt19937& random) {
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
        const double envelope = std::exp(-2.0 * std::fmod(t, 1.3));
        const double v = envelope * (6000 * std::sin(6.283 * p1 * t) + 3000 * std::sin(6.283 * p2 * t)) + noise(random);
        Put16(s, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0))));
    }
    return s;
}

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
        raw += '\0';
        for (int x = 0; x < size * 3; ++x)
            raw += static_cast<char>(std::clamp((x * 255) / (size * 3) + (y % 32) * 2 + grain(random), 0, 255));
    }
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

}  // namespace

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> MakePackage(const fs::path& install, double megabytes) {
    std::mt19937 random(42);
    std::vector<std::string> list;
    std::uint64_t total = 0;
    const auto target = static_cast<std::uint64_t>(megabytes * 1024 * 1024);
    for (int i = 0; total < target; ++i) {
        std::string relative, bytes;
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

}  // namespace orbx::bench
