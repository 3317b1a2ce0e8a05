#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "verify/verify_archive.h"

// Any bytes, as a .zip or a self-extracting program: the check must answer
// with an error or a report, and a report never counts more maps than
// entries.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orbx::StockLists stock;
    const auto report = orbx::verify::VerifyArchive(std::as_bytes(std::span(data, size)), stock, nullptr);
    if (!report.error.empty() && (report.entries != 0 || !report.problems.empty())) std::abort();
    if (report.maps > report.entries) std::abort();
    for (const auto& problem : report.problems) (void)orbx::verify::ProblemLine(problem);
    return 0;
}
