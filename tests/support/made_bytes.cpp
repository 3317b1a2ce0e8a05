/*
 * Makes repeatable contents: the standard fixes this generator's sequence, so a seed gives the
 * same bytes on each platform.
 */
#include "tests/support/made_bytes.h"

#include <random>

namespace orbx::test {

std::string TextureLike(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i / 7 % 200) + (random() % 5 == 0 ? random() % 9 : 0));
    return bytes;
}

}  // namespace orbx::test
