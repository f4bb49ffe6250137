#include "system/char_guess.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>

namespace sys {

std::string GuessCharSetName(std::string_view text) {
    const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector)
        return {};
    // Fed in parts: the library takes a length of size_t, but some of its
    // versions count in int inside.
    constexpr std::size_t kPart = 1 << 20;
    for (std::size_t pos = 0; pos < text.size(); pos += kPart)
        if (uchardet_handle_data(detector.get(), text.data() + pos, std::min(kPart, text.size() - pos)) != 0)
            return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? std::string(name) : std::string();
}

}  // namespace sys
