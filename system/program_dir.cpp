/*
 * Works out where the running program lies from the /proc/self/exe link. The link is read anew for
 * each question and nothing is kept between calls; the directory, the file name and the PROGDIR:
 * expansion are all cut from that one path. The settings folder is instead worked out from the
 * text of its argument alone, without touching the disk.
 */
#include "system/program_dir.h"

#include <climits>
#include <unistd.h>

namespace sys {

std::string ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating NUL, so the length must come from its result.
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ProgramDirectory() {
    std::string path = ProgramPath();
    std::size_t slash = path.rfind('/');
    // An empty path ends here too, so an executable that cannot be found gives the current
    // directory.
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramFileName() {
    std::string path = ProgramPath();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExpandProgDir(const std::string& name) {
    static const std::string prefix = "PROGDIR:";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return name;
    std::string dir = ProgramDirectory();
    // Only a program in the root directory gives a "/" here already; adding another would make
    // "//name".
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir + name.substr(prefix.size());
}

std::string InstalledConfigDirectory(const std::string& programDirectory) {
    std::string prefix = programDirectory;
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    const std::size_t slash = prefix.rfind('/');
    if (slash == std::string::npos || prefix.compare(slash, std::string::npos, "/bin") != 0)
        return {};
    // "/usr/bin" becomes "/usr", then "", and so "/etc"; "/opt/x/bin" gives "/opt/x/etc".
    prefix.resize(slash);
    // /usr is meant to be shared and read-only; its settings live in the root's /etc.
    if (prefix.size() >= 4 && prefix.compare(prefix.size() - 4, 4, "/usr") == 0)
        prefix.resize(prefix.size() - 4);
    return prefix + "/etc";
}

}  // namespace sys
