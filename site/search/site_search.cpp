#include "site/site_search.h"

#include "site/search_index.h"
#include "site/search_page.h"
#include "site/site_store.h"
#include "system/drawer_files.h"
#include "system/file_tree.h"

namespace quirlin::site {
namespace {

constexpr std::string_view kWordsKind = "words";

// A guide's words as its file in the store holds them: its place, then a line
// for each page and for each word, each field escaped.
std::string WordsFileText(const std::string& place, const GuideSearchWords& words) {
    std::string text = StoreVersionLine(kWordsKind, kWordsVersion) + "\nplace " + EscapeStoreValue(place) + "\n";
    for (const SearchPage& page : words.pages)
        text += "page " + EscapeStoreValue(page.name) + "\t" + EscapeStoreValue(page.title) + "\t" +
                EscapeStoreValue(page.excerpt) + "\n";
    GuideWord word;
    for (std::size_t at = 0; words.Next(at, words.text.size(), word);)
        text += "word " + EscapeStoreValue(word.word) + "\t" + std::to_string(word.lastPage) + "\t" +
                EscapeStoreValue(word.postings) + "\n";
    return text + "end\n";
}

// The words of the guide at `place` from the text of its file; no value when
// the file is of another version or another guide's, or a line does not parse.
std::optional<GuideSearchWords> WordsOfFile(std::string_view text, const std::string& place) {
    if (StoreVersionOf(text, kWordsKind) != kWordsVersion)
        return std::nullopt;
    GuideSearchWords words;
    bool placed = false, ended = false;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos && at + 1 < text.size() && !ended;) {
        const std::size_t end = text.find('\n', at + 1);
        const std::string_view line = text.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        at = end;
        const std::string_view word = line.substr(0, line.find(' '));
        const std::vector<std::string> fields = StoreFields(line.substr(std::min(line.size(), word.size() + 1)));
        unsigned long lastPage = 0;
        if (word == "place" && !placed && fields.size() == 1 && fields[0] == place)
            placed = true;
        else if (word == "page" && placed && fields.size() == 3)
            words.pages.push_back({fields[0], fields[1], fields[2]});
        else if (word == "word" && placed && fields.size() == 3 && ReadStoreNumber(fields[1], lastPage) &&
                 lastPage <= 0xFFFFFFFFu && !fields[0].empty() && fields[0].size() <= kLongestWordBytes)
            words.Add(fields[0], fields[2], static_cast<std::uint32_t>(lastPage));
        else if (word == "end" && placed)
            ended = true;
        else
            return std::nullopt;
    }
    if (!ended)
        return std::nullopt;
    GroupWords(words);
    return words;
}

}  // namespace

SiteSearch::SiteSearch(const sys::FileLock& site, std::vector<std::string> sitePaths, bool singleFile)
    : sitePaths_(std::move(sitePaths)), singleFile_(singleFile), site_(&site) {
    listeners_.resize(sitePaths_.size());
    words_.resize(sitePaths_.size());
}

std::vector<char> SiteSearch::Prepare(const std::vector<char>& keeps, const std::vector<char>& hadPages,
                                      bool changed, const std::vector<std::string>& wordsFiles) {
    std::vector<char> lacking(keeps.size(), 0);
    changed_ = changed;
    if (site_)
        if (const sys::LockHandle store = LockStore(*site_, true))
            wordsFolder_ = sys::LockFolderBeneath(*store, kStoreWordsFolder, true);
    std::string existing;
    if (!changed && site_) {
        sys::LockHandle folder = sys::MakeFolderIn(*site_, kSearchFolder);
        if (folder && sys::ReadFileIn(*folder, "index.js", existing))
            return lacking;
        changed_ = true;   // no index yet: every guide's words are needed
    }
    const sys::LockHandle store = site_ ? LockStore(*site_, false) : nullptr;
    const std::string prefix = std::string(kStoreWordsFolder) + "/";
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        if (!keeps[i] || !hadPages[i])
            continue;
        std::string text;
        std::optional<GuideSearchWords> words;
        if (store && i < wordsFiles.size() && wordsFiles[i].starts_with(prefix) &&
            ReadStoreFile(*store, wordsFiles[i].c_str(), text) == StoreFileFound::Read)
            words = WordsOfFile(text, sitePaths_[i]);
        if (words)
            words_[i] = std::move(*words);
        else
            lacking[i] = 1;
    }
    return lacking;
}

PageWords* SiteSearch::Listener(std::size_t guide) {
    listeners_[guide] = std::make_unique<SearchWordsCollector>();
    return listeners_[guide].get();
}

std::string SiteSearch::Converted(std::size_t guide) {
    if (!listeners_[guide])
        return "";
    words_[guide] = listeners_[guide]->Finish();
    listeners_[guide].reset();
    // Kept until the run ends: no more room than the bytes need.
    words_[guide].pages.shrink_to_fit();
    for (SearchPage& page : words_[guide].pages) {
        page.name = SearchHref(sitePaths_[guide], page.name, singleFile_);
        page.title.shrink_to_fit();
        page.excerpt.shrink_to_fit();
    }
    if (words_[guide].pages.empty() || !wordsFolder_)
        return "";
    // Named after the guide's place, so that a run killed before its state is
    // written leaves each file with the words of its own guide's pages.
    const std::string name = StoreDigest(sitePaths_[guide]);
    if (!sys::ReplaceFileIn(*wordsFolder_, name.c_str(), WordsFileText(sitePaths_[guide], words_[guide])))
        return "";
    return std::string(kStoreWordsFolder) + "/" + name;
}

bool SiteSearch::Finish(const std::vector<char>& hasPages, const OptionSet& options, int threads) {
    filesWritten = 0;
    if (!site_)
        return false;
    std::string existing;
    const std::string page = SearchPageHtml(options);
    if (!sys::ReadFileIn(*site_, kSearchPageName, existing) || existing != page) {
        if (!sys::ReplaceFileIn(*site_, kSearchPageName, page)) {
            unwritten = kSearchPageName;
            return false;
        }
        ++filesWritten;
    }
    // A link or a file that others planted in the folder's place.
    if (!sys::MakeFolderIn(*site_, kSearchFolder)) {
        unwritten = std::string(kSearchFolder) + "/ (no folder can be made there)";
        return false;
    }
    if (!changed_) {
        // The index stands; the script is this program's own.
        sys::LockHandle folder = sys::MakeFolderIn(*site_, kSearchFolder);
        const std::string script = SearchScript();
        if (!folder)
            return false;
        if (sys::ReadFileIn(*folder, "search.js", existing) && existing == script)
            return true;
        ++filesWritten;
        if (sys::ReplaceFileIn(*folder, "search.js", script))
            return true;
        unwritten = std::string(kSearchFolder) + "/search.js";
        return false;
    }
    std::vector<SearchGuide> guides(sitePaths_.size());
    for (std::size_t i = 0; i < guides.size(); ++i) {
        guides[i].sitePath = sitePaths_[i];
        if (hasPages[i])
            guides[i].words = &words_[i];
    }
    // Each file is written on the thread that made it, and let go.
    SearchFileWriter writer(*site_);
    const bool built = BuildSearchIndex(guides, threads, [&](const std::string& name, std::string&& bytes) {
        return writer.Write(name, bytes);
    });
    std::size_t written = 0;
    const bool ok = writer.Finish(written) && built;
    filesWritten += written;
    if (!ok)
        unwritten = std::string(kSearchFolder) + "/";
    return ok;
}

}  // namespace quirlin::site
