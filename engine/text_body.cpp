/*
 * Writes a node's body as lines of converted text between an opening and a closing tag that the
 * wrap modes choose. StartBody and EndBody make the same choice from the run, so those modes must
 * not change between the two calls. Between them, each line goes to ConvertTextLine, and a link
 * left open on it is handed back to the caller.
 */
#include "engine/text_body.h"

#include "engine/text_line.h"

namespace quirlin {
namespace {

class TextBodyWriter final : public BodyWriter {
public:
    TextBodyWriter(const Run& run, RunChanges& changes) : run_(run), changes_(changes) {}

    void NoteDocumentLine(const GuideLine&, std::string_view) override {}
    std::string TitleOfUntitled(const NodeName&) const override { return {}; }

    bool StartBody(sys::File& page) override { return sys::FPuts(page, !Wrapped() ? "<pre>\n" : VarWidth() ? "" : "<tt>\n"); }

    void NoteNodeLine(const GuideLine&, std::string_view) override {}

    bool WriteLine(sys::File& page, std::string_view line, long lineNumber, bool, OpenLink& open) override {
        open = OpenLink{};
        if (!ConvertTextLine(page, run_, changes_, line, lineNumber, open.at))
            return false;
        // Without an open link the position is npos, for which substr would throw. The text is a
        // view into the line, valid only as long as the line's storage.
        if (open.at != std::string_view::npos)
            open.text = line.substr(open.at);
        return true;
    }

    bool EndLine(sys::File& page) override { return !run_.WordWrap() || sys::FPuts(page, "<br>"); }

    bool EndBody(sys::File& page) override {
        return sys::FPuts(page, !Wrapped() ? "</pre>\n" : VarWidth() ? "" : "</tt>\n");
    }

private:
    // Read when a body starts: a wrap command of the document's preamble is in
    // the run's options by then.
    bool Wrapped() const { return run_.WordWrap() || run_.SmartWrap(); }
    bool VarWidth() const { return run_.options.VARWIDTH; }

    const Run& run_;
    RunChanges& changes_;
};

}  // namespace

std::unique_ptr<BodyWriter> MakeTextBodyWriter(const Run& run, RunChanges& changes) {
    return std::make_unique<TextBodyWriter>(run, changes);
}

}  // namespace quirlin
