#pragma once
// The forms of `orbx scan` that tell why each entry is there: --why, one
// line per entry with its sources, and --json, for build scripts.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/entry_sources.h"
#include "analysis/install_files.h"
#include "cli/scan_options.h"

namespace orbx::cli {

// An entry's sources in words, joined by "; ".
std::string SourcesText(const std::vector<EntrySource>& sources);

// text as a JSON string, quotes included. Names are bytes: a valid UTF-8
// sequence is kept, and any other byte is written as "\u00XX", its number.
std::string JsonString(std::string_view text);

// The whole --json document for a scan's outcome.
std::string ScanJson(const ScanOutcome& outcome, InstallFileFinder& installFiles);

}  // namespace orbx::cli
