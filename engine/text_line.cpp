#include "engine/text_line.h"

#include "engine/html_char.h"

namespace quirlin {

// Placeholder until the converter lands: the text, encoded.
bool ConvertTextLine(sys::File& page, std::string_view line, long /*lineNumber*/) {
    for (char c : line)
        if (WriteHtmlChar(page, static_cast<unsigned char>(c)) < 0)
            return false;
    return true;
}

}  // namespace quirlin
