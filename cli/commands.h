#pragma once
// The commands of orbx. Each takes the arguments after its name and returns
// the exit status: 0 all went well, 1 a failure the output explains, 2 usage.

#include <string>
#include <vector>

namespace orbx::cli {

int RunScanCommand(const std::vector<std::string>& args);
int RunStockCommand(const std::vector<std::string>& args);
int RunPackCommand(const std::vector<std::string>& args);
int RunSfxCommand(const std::vector<std::string>& args);
int RunVerifyCommand(const std::vector<std::string>& args);
int RunFindInstallCommand(const std::vector<std::string>& args);

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace orbx::cli
