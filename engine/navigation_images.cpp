#include "engine/navigation_images.h"

#include <array>

#include "engine/button_pictures.h"
#include "engine/gif_encoder.h"
#include "engine/run.h"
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

bool SaveButton(const Run& run, const char* fileName) {
    const std::vector<std::uint8_t>& bytes = ButtonImageFile(fileName);
    return !bytes.empty() && WriteImageFile(run, fileName, bytes.data(), bytes.size());
}

}  // namespace

const std::vector<std::uint8_t>& ButtonImageFile(std::string_view fileName) {
    static const std::vector<std::uint8_t> none;
    for (int i = 0; i < kButtonCount; ++i)
        if (fileName == ButtonPictures()[i].fileName)
            return EncodedButtons()[i];
    return none;
}

bool SaveImages(const Run& run) {
    const OptionSet& options = run.options;
    if (options.HOMEURL && !SaveButton(run, "home.gif"))
        return false;
    if (options.RETRACE && !SaveButton(run, "retrace.gif"))
        return false;
    if (options.HELP && !SaveButton(run, "help.gif"))
        return false;
    if (options.SEARCHURL && !SaveButton(run, "find.gif"))
        return false;
    for (const char* fileName : {"index.gif", "next.gif", "prev.gif", "toc.gif"})
        if (!SaveButton(run, fileName))
            return false;
    return true;
}

bool WriteImageFile(const Run& run, const char* name, const std::uint8_t* bytes, std::size_t count) {
    if (sys::LockHandle existing = sys::LockIn(run.drawer, name, sys::SHARED_LOCK)) {
        sys::UnLock(existing);
        return true;
    }
    if (run.options.VERBATIM)
        WriteConsole(run, sys::Format("Creating image '%s'\n", name));
    sys::FileHandle file = sys::OpenIn(run.drawer, name, sys::MODE_NEWFILE);
    if (!file)
        return false;
    const bool written = sys::Write(*file, bytes, static_cast<long>(count));
    // Close flushes, so a full disk may show only here.
    const bool closed = sys::Close(file);
    return written && closed;
}

}  // namespace quirlin
