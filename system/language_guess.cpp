#include "system/language_guess.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <textcat.h>

namespace sys {
namespace {

// The fingerprint file of each language and the code a page's lang takes.
struct LanguageFile {
    const char* file;
    const char* code;
};

constexpr LanguageFile kLanguageFiles[] = {
    {"en.lm", "en"}, {"de.lm", "de"}, {"it.lm", "it"}, {"pl.lm", "pl"}, {"cs.lm", "cs"}, {"sk.lm", "sk"},
    {"ru.lm", "ru"}, {"fr.lm", "fr"}, {"es.lm", "es"}, {"nl.lm", "nl"}, {"sv.lm", "sv"}, {"da.lm", "da"},
    {"fi.lm", "fi"}, {"nb.lm", "no"}, {"pt.lm", "pt"}, {"hu.lm", "hu"}, {"el.lm", "el"}, {"tr.lm", "tr"},
};

// libexttextcat does not test what its allocations return: short of memory
// it crashes. Room of this much is asked for first and given back, so that a
// process short of it ends as every other allocation that fails ends.
constexpr std::size_t kRoomToRead = 2 << 20, kRoomToGuess = 1 << 20;

void MakeSureOfRoom(std::size_t bytes) {
    void* room = std::malloc(bytes);
    if (!room)
        throw std::bad_alloc();
    std::free(room);
}

struct HandleDone {
    void operator()(void* handle) const { textcat_Done(handle); }
};
using Handle = std::unique_ptr<void, HandleDone>;

// The configuration names only our languages: the library's own names some
// hundred and sixty, among them dialects that split a sure guess in two, and
// reading each costs time at every guess. It reads the list from a file, so
// the list is a file in memory.
Handle ReadFingerprints() {
    MakeSureOfRoom(kRoomToRead);
    std::string conf;
    for (const LanguageFile& language : kLanguageFiles)
        conf += std::string(language.file) + "\t" + language.code + "\n";
    const int fd = memfd_create("quirlin-languages", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    Handle handle;
    if (write(fd, conf.data(), conf.size()) == static_cast<ssize_t>(conf.size())) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        handle.reset(special_textcat_Init(path.c_str(), QUIRLIN_TEXTCAT_DATA "/"));
    }
    close(fd);
    return handle;
}

}  // namespace

// libexttextcat keeps each guess's working data in its handle: a thread takes
// a handle of its own from the pool, made when none is free.
struct LanguageGuesser {
    std::mutex lock;
    std::vector<Handle> free;
};

std::shared_ptr<LanguageGuesser> MakeLanguageGuesser() {
    Handle first = ReadFingerprints();
    if (!first)
        return nullptr;
    auto guesser = std::make_shared<LanguageGuesser>();
    guesser->free.push_back(std::move(first));
    return guesser;
}

std::string GuessLanguage(LanguageGuesser& guesser, std::string_view text) {
    if (text.size() < kShortestText)
        return {};
    Handle handle;
    {
        std::lock_guard<std::mutex> hold(guesser.lock);
        if (!guesser.free.empty()) {
            handle = std::move(guesser.free.back());
            guesser.free.pop_back();
        }
    }
    if (!handle)
        handle = ReadFingerprints();
    if (!handle)
        return {};
    std::string code;
    try {
        MakeSureOfRoom(kRoomToGuess);
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> hold(guesser.lock);
        guesser.free.push_back(std::move(handle));
        throw;
    }
    candidate_t* candidates = textcat_GetClassifyFullOutput(handle.get());
    if (candidates) {
        const int count = textcat_ClassifyFull(handle.get(), text.data(), text.size(), candidates);
        if (count == 1 || (count > 1 && candidates[1].score >= candidates[0].score * kClearFirst))
            code = candidates[0].name;
        textcat_ReleaseClassifyFullOutput(handle.get(), candidates);
    }
    std::lock_guard<std::mutex> hold(guesser.lock);
    guesser.free.push_back(std::move(handle));
    return code;
}

}  // namespace sys
