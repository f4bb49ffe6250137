// A table built at first use and then only read: the static-state check must let
// it be, being const.
#include <string>

namespace sample {

const std::string& Greeting(int which) {
    static const std::string greeting = std::string("hello ") + (which ? "you" : "all");
    return greeting;
}

}  // namespace sample
