#include "engine/navigation_images.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/button_pictures.h"
#include "engine/gif_encoder.h"
#include "engine/run.h"
#include "system/dos_files.h"
#include "system/file_replacing.h"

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

/// A GIF as far as its ends tell: the signature at the start, the trailer at the
/// end. A write that a full disk or a break cut short lacks the trailer; a file
/// of the user's that is a GIF at all is the user's button and stays.
bool IsCompleteGif(sys::File& file) {
    char head[6] = {};
    char last = 0;
    if (sys::Read(file, head, 6) != 6 ||
        (std::string_view(head, 6) != "GIF87a" && std::string_view(head, 6) != "GIF89a"))
        return false;
    return sys::Seek(file, -1, sys::OFFSET_END) >= 0 && sys::Read(file, &last, 1) == 1 && last == ';';
}

/// Whether the open file is the guide or its head or foot file, by any name.
bool IsKeptFile(const Run& run, const sys::File& file) {
    sys::FileId id;
    return sys::IdentityOf(file, id) && std::find(run.keptFiles.begin(), run.keptFiles.end(), id) != run.keptFiles.end();
}

bool SaveButton(Run& run, const char* fileName) {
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

bool SaveImages(Run& run) {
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

bool WriteImageFile(Run& run, const char* name, const std::uint8_t* bytes, std::size_t count) {
    sys::Refusal why = sys::Refusal::None;
    if (sys::FileHandle existing = sys::OpenBeneath(run.drawer, name, sys::MODE_OLDFILE, {}, why)) {
        if (IsKeptFile(run, *existing)) {
            sys::Abandon(existing);
            TellFailure(run, sys::Format("%s is the guide or its head or foot file; no picture replaces it!\n", name),
                        FailureKind::Output);
            return false;
        }
        const bool complete = IsCompleteGif(*existing);
        sys::Abandon(existing);
        if (complete)
            return true;
    } else if (why == sys::Refusal::Link) {
        TellFailure(run, sys::Format("%s is a symbolic link; no picture is written through it!\n", name), FailureKind::Output);
        return false;
    } else if (why == sys::Refusal::NotPlainFile) {
        TellFailure(run, sys::Format("%s is no plain file; no picture is written into it!\n", name), FailureKind::Output);
        return false;
    }
    if (run.options.VERBATIM)
        WriteConsole(run, sys::Format("Creating image '%s'\n", name));
    // The failure is the write's, and told by the caller.
    sys::Replacement replacing;
    sys::FileHandle file = sys::BeginReplacing(run.drawer, name, replacing);
    return file && sys::FinishReplacing(file, replacing, sys::Write(*file, bytes, static_cast<long>(count)));
}

}  // namespace quirlin
