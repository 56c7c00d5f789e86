#pragma once
// A file that takes the place of a directory entry only once complete: written beside it and
// renamed over it, so a link of that name is replaced and what it points to is never touched.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

/// What stands under a name, looked at without following a link.
enum class EntryKind {
    None,   ///< nothing of that name
    File,   ///< a regular file
    Link,   ///< a symbolic link, whatever it points to (or nothing)
    Other,  ///< a folder, a device, a pipe, a socket
};

/// The kind of the entry `path` names (in the system's bytes, relative to the working folder
/// unless absolute).
EntryKind KindOfEntry(const std::string& path);

/// Puts `kept` (a name CommitKeepingReplaced or MoveAside gave) back at `path`, in place of
/// whatever stands there now. False, with both left as they were, when the system refuses.
bool PutBackKept(const std::string& kept, const std::string& path);

/// Moves the file at `path` beside itself under a temporary name of the same form as a
/// ReplacingFile's, so that it can be put back with PutBackKept. Gives that name, or an empty
/// text when nothing could be moved.
std::string MoveAside(const std::string& path);

class ReplacingFile {
  public:
    /// Creates the temporary file beside `path`. A regular file already at `path` lends its
    /// mode to the new one; otherwise the new one gets the mode of a new data file. Throws
    /// qv::Exception (kind Os, "Cannot create file ...") when the folder refuses it.
    explicit ReplacingFile(const std::string& path);
    /// Takes up `part`, a temporary file KeepPart left beside `path` (its bare name), to append
    /// to it, as if it had been made here. Throws qv::Exception (kind Os) when it is no regular
    /// file or cannot be opened.
    ReplacingFile(const std::string& path, const std::string& part);
    /// Removes the temporary file unless Commit has put it in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// True when a regular file stood at the path when this was made.
    bool replacesFile() const;
    /// The temporary file's system handle (a descriptor on Linux, a HANDLE on Windows), for
    /// changes to its mode or to hint write-back.
    std::intptr_t handle() const;

    /// Appends bytes; throws qv::Exception (kind Os, "Cannot write file ...") when the disk
    /// refuses them.
    void Write(const char* data, std::size_t size);
    /// Syncs the file and renames it over the entry. Throws qv::Exception (kind Os) when either
    /// fails; the temporary file is gone then and the entry is as it was.
    void Commit();
    /// As Commit, but what stood at the entry is kept beside it under a temporary name, given
    /// back (empty when nothing stood there), so that it can be put back. Throws as Commit.
    std::string CommitKeepingReplaced();
    /// Drops the temporary file; the entry stays as it was.
    void Discard();
    /// The temporary file's bare name, which KeepPart would leave; empty once it is gone.
    std::string partName() const;
    /// Syncs the temporary file and leaves it under its name for a later one to take up, the
    /// entry as it was. Gives its bare name; empty, with the file gone, when it cannot be synced.
    std::string KeepPart();

  private:
    // Steps the platforms' commits share within themselves.
    std::string CommitReplacing(bool keep);
    void FlushAndClose();

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qv
