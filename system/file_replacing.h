#pragma once
// The one way a file is replaced inside a locked folder: written under a unique
// hidden name beside it, then renamed over its name, so that nobody ever reads
// half of it, a link or a FIFO planted under the name is replaced and never
// written through, and a failed or killed write leaves the old file as it was.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/dos_files.h"

namespace sys {

/// How long the new file must last once it has its name.
enum class Durability {
    /// Past the end of the process (a kill, a crash): the kernel holds it. What
    /// is made again from its sources on the next run needs no more.
    Process,
    /// Past a crash of the machine: the data and the new name reach the disk
    /// before the call returns (fsync of the file, then of its folder). For what
    /// a later run trusts without looking at it again.
    Machine,
};

/// A file being written under its temporary name. It may point to the lock it
/// was begun in, which must outlast it.
struct Replacement {
    const FileLock* folder = nullptr;   // the folder of the name (null: the current directory)
    LockHandle ownFolder;       // that folder's lock, when it lies below the one given
    std::string name;           // the name it takes, one part
    std::string temporary;      // its name until then; empty once it is renamed or removed
    std::optional<unsigned> permissions;   // given to the file before it takes the name, when set
};

/// The name a temporary of `name` starts with: the name hidden ("." before it,
/// unless it is hidden already). CreateUniqueIn adds ".PID-N-TIME" to it.
std::string TemporaryStemOf(std::string_view name);

/// Begins replacing `relative` (a relative path; its folders must exist, empty
/// and "." parts are passed over, ".." is refused) of the locked folder `base`
/// (the current directory when null): a new file of a unique hidden name in the
/// same folder, never through a link. Null when the folder cannot be entered or
/// the file cannot be made.
[[nodiscard]] FileHandle BeginReplacing(const FileLock* base, std::string_view relative, Replacement& replacing);

/// BeginReplacing for a file that must not replace just anything: what stands
/// under the name is refused as OpenBeneath refuses it for writing (a link, a
/// FIFO, a device or a folder, a file whose identity is among `kept`), with
/// `why` telling; Failed when the temporary could not be made.
[[nodiscard]] FileHandle BeginReplacingPlainFile(const FileLock* base, std::string_view relative,
                                                 std::span<const FileId> kept, Replacement& replacing, Refusal& why);

/// Closes `file`; when `written` holds and every write went through, gives the
/// file its name (replacing what had it, a link too, never following it). Else,
/// or when that fails, the temporary is removed. True when the file has its name.
[[nodiscard]] bool FinishReplacing(FileHandle& file, Replacement& replacing, bool written,
                                   Durability durability = Durability::Process);

/// Gives up a replacement that went wrong: the file is closed and the
/// temporary removed; the old file keeps the name.
void AbandonReplacing(FileHandle& file, Replacement& replacing);

/// Writes `text` as the whole file `relative` of `base`, through a temporary.
[[nodiscard]] bool ReplaceFileWith(const FileLock* base, std::string_view relative, std::string_view text,
                                   Durability durability = Durability::Process);

/// Writes the file `relative` of `base` whole from the open input `from`,
/// through a temporary; the folders it needs are made, never through a link.
[[nodiscard]] bool ReplaceFileFrom(const FileLock* base, std::string_view relative, File& from,
                                   Durability durability = Durability::Process);

/// Removes the temporaries that a process no longer running left in the
/// locked folder (names of CreateUniqueIn's, "." + NAME + ".PID-N-TIME") whose
/// NAME `own` accepts: what a killed run was writing. Plain files only, never
/// through a link; a temporary of a run still going on is left to it.
void RemoveLeftTemporaries(const FileLock& folder, const std::function<bool(std::string_view name)>& own);

}  // namespace sys
