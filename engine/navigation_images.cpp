#include "engine/navigation_images.h"

#include <array>

#include "engine/button_pictures.h"
#include "engine/gif_encoder.h"
#include "engine/option_set.h"
#include "system/dos_files.h"

namespace quirlin {
namespace {

const std::array<std::vector<std::uint8_t>, kButtonCount>& EncodedButtons() {
    static const std::array<std::vector<std::uint8_t>, kButtonCount> files = [] {
        std::array<std::vector<std::uint8_t>, kButtonCount> encoded;
        for (int i = 0; i < kButtonCount; ++i)
            encoded[i] = EncodeGif(ButtonImageOf(ButtonPictures()[i]));
        return encoded;
    }();
    return files;
}

bool SaveButton(const char* fileName) {
    const std::vector<std::uint8_t>& bytes = ButtonImageFile(fileName);
    return !bytes.empty() && WriteImageFile(fileName, bytes.data(), bytes.size());
}

}  // namespace

const std::vector<std::uint8_t>& ButtonImageFile(std::string_view fileName) {
    static const std::vector<std::uint8_t> none;
    for (int i = 0; i < kButtonCount; ++i)
        if (fileName == ButtonPictures()[i].fileName)
            return EncodedButtons()[i];
    return none;
}

bool SaveImages() {
    if (options.HOMEURL && !SaveButton("home.gif"))
        return false;
    if (options.RETRACE && !SaveButton("retrace.gif"))
        return false;
    if (options.HELP && !SaveButton("help.gif"))
        return false;
    if (options.SEARCHURL && !SaveButton("find.gif"))
        return false;
    for (const char* fileName : {"index.gif", "next.gif", "prev.gif", "toc.gif"})
        if (!SaveButton(fileName))
            return false;
    return true;
}

bool WriteImageFile(const char* name, const std::uint8_t* bytes, std::size_t count) {
    if (sys::LockHandle existing = sys::Lock(name, sys::SHARED_LOCK)) {
        sys::UnLock(existing);
        return true;
    }
    if (options.VERBATIM)
        sys::PutStr(sys::Format("Creating image '%s'\n", name));
    sys::FileHandle file = sys::Open(name, sys::MODE_NEWFILE);
    if (!file)
        return false;
    const bool written = sys::Write(*file, bytes, static_cast<long>(count)) != -1;
    // Close flushes, so a full disk may show only here.
    const bool closed = sys::Close(file);
    return written && closed;
}

}  // namespace quirlin
