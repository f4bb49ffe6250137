#include "engine/body_writer.h"

#include "engine/full_format.h"
#include "engine/text_body.h"

namespace quirlin {

std::unique_ptr<BodyWriter> MakeBodyWriter(Run& run) {
    if (run.options.FULLFORMAT)
        return MakeFullFormatWriter(run);
    return MakeTextBodyWriter(run);
}

}  // namespace quirlin
