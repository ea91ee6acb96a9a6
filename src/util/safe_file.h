// A file that is replaced through a ".pending" copy and a ".bak" backup, so that a crash, a power
// cut or a full disk always leaves the old content or the new one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

// Returns what went wrong, if anything did. Only its owner can read the new file. A file that
// already holds `content`, and that only its owner can read, is left as it is.
std::optional<std::string> ReplaceFile(const std::string& path, std::string_view content);

// Calls `load` with the file's name and, when that fails, with the backup's. The one that loaded
// is afterwards the file, and there is no backup.
bool LoadFileOrBackup(const std::string& path, const std::function<bool(const std::string&)>& load);

}  // namespace tolvik
