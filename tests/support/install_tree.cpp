/*
 * Looks up executables along PATH and lists the regular files below a folder as sorted relative
 * paths.
 */
#include "tests/support/install_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace quirlin::test {

std::string FindOnPath(const std::vector<std::string>& names) {
    const char* path = std::getenv("PATH");
    // Names take precedence over folders: the first name is tried along the whole of PATH before
    // the second.
    for (const std::string& name : names) {
        std::istringstream folders(path ? path : "");
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            if (folder.empty())
                continue;
            const std::string candidate = folder + "/" + name;
            if (std::filesystem::is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return "";
}

std::vector<std::string> ListFiles(const std::string& root) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a root that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), root).string());
    // Directory iteration has no fixed order, so sorting makes two lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace quirlin::test
