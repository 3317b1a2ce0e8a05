/*
 * Parses arbitrary bytes into a stock list and aborts if contains() misses an entry that the same
 * list holds.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "analysis/stock_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbx::StockList list;
    list.assign(orbx::ParseStockList({reinterpret_cast<const char*>(data), size}));
    for (const auto& entry : list.entries())
        if (!list.contains(entry)) std::abort();
    return 0;
}
