// Writes the libFuzzer dictionary of the argument parser: every name of the
// keyword template, alone and with "=", then the separators.

#include <cstdio>
#include <string>

#include "engine/option_table.h"

namespace {

void Entry(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    std::printf("%s\"\n", quoted.c_str());
}

}  // namespace

int main() {
    std::printf("# The keywords of the shell template.\n");
    for (const quirlin::OptionRow& row : quirlin::OptionTable()) {
        for (const char* name : {row.keyword, row.shortForm}) {
            if (!name)
                continue;
            Entry(name);
            Entry(std::string(name) + "=");
        }
    }
    Entry("=");
    std::printf("\"\\x00\"\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
