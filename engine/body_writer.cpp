/*
 * Picks the body writer once per run from the FULLFORMAT option, handing both factories the same
 * arguments.
 */
#include "engine/body_writer.h"

#include "engine/full_format.h"
#include "engine/text_body.h"

namespace quirlin {

std::unique_ptr<BodyWriter> MakeBodyWriter(const Run& run, RunChanges& changes) {
    if (run.options.FULLFORMAT)
        return MakeFullFormatWriter(run, changes);
    return MakeTextBodyWriter(run, changes);
}

}  // namespace quirlin
