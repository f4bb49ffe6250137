#pragma once

#include <cstddef>
#include <string>

#include "system/dos_files.h"

namespace quirlin {

/// The second pass over the guide, positioned at its start: writes one page per
/// node into the current directory (or every node into "main.html" in single-file
/// mode). True when every page was written and closed; false after the writer
/// showed its own message, with the pages closed before the failure complete.
bool WritePages(sys::File& guide);

/// A node body is converted line by line until this many of its bytes have been
/// read; the rest of it goes in batches to worker threads. Small nodes never
/// wait for a thread.
extern std::size_t BatchedBodyAfter;

/// The worker threads for long bodies: 0 takes as many as the processors the
/// process may run on, at most three (they keep up with the reading and writing,
/// and each holds two batches of text); on one processor bodies are converted
/// line by line.
extern unsigned BodyWorkerThreads;

/// The name of the page that a node line ("@node " and the rest) creates, as links
/// name it: A-Z lowered; in a quoted name blanks and colons become "_", in a plain
/// one colons become "/"; then ".html" (".htm" with MSDOS). Returns the rest of the
/// line after the character that ended the name, where the title may stand.
const char* PageNameOf(const char* nodeLine, std::string& pageName);

/// False for a page name that would lead out of the destination drawer: one that
/// begins with "/" or has a ".." component.
bool PageNameStaysInside(const std::string& pageName);

}  // namespace quirlin
