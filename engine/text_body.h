#pragma once
// The default writer of a node's body: the commands of the first AmigaGuide
// versions, each body line through the text line converter, the whole body in
// one <pre> (or <tt>, or nothing, in the wrap modes).

#include <memory>

#include "engine/body_writer.h"
#include "engine/run.h"

namespace quirlin {

std::unique_ptr<BodyWriter> MakeTextBodyWriter(const Run& run, RunChanges& changes);

}  // namespace quirlin
