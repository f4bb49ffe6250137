#pragma once
// The start-up message of a desktop start: the program itself, then the files
// that the user passed with it. Each argument is a drawer and a name in it; an
// empty name stands for a drawer or volume itself.

#include <string>
#include <vector>

namespace sys {

struct WBArg {
    std::string drawer;  // the directory the name is relative to ("" for the current one)
    std::string name;
};

struct WBStartup {
    std::vector<WBArg> args;
};

}  // namespace sys
