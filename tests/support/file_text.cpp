#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

namespace orbx::test {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace orbx::test
