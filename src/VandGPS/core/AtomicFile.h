// A file written completely or not at all. The bytes go to a temporary name
// beside the target ("<target>.vandtmp", so the rename stays on one file
// system); commit() renames it over the target only when every write
// succeeded, so an existing file of that name is replaced only by a complete
// one and a failed or abandoned write leaves it as it was. Files that belong
// together are closed one by one and then put in place together
// (commitAll), so that either all of them replace their targets or none
// does.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace VANDREL {

class AtomicFile {
public:
    AtomicFile() = default;
    // Removes a temporary file that was neither committed nor abandoned.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // The temporary file (written or not) moves with the object.
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;

    // The temporary name used for `target`.
    static std::string temporaryName(const std::string& target);
    // False when `target` exists and must not be replaced: it is no regular
    // file, or it is write-protected (no write permission bit is set, or
    // the process may not write it). The rename would replace such a file
    // whatever its permissions, so it is refused as opening it for writing
    // would be, also for a user (root) whom the permissions do not bind.
    static bool replaceable(const std::string& target);

    // Opens `out` on the temporary name of `target` (emptied), dropping a
    // file still pending; false, with nothing pending, when the target is
    // not replaceable or the temporary file cannot be created.
    bool open(const std::string& target, std::ofstream& out, std::ios::openmode mode = std::ios::out);
    // Flushes and closes `out` and keeps the temporary file, complete, for
    // commit() or commitAll(). False (and the temporary file removed) when
    // nothing is pending or a write failed.
    bool close(std::ofstream& out);
    // close(out), then the temporary file renamed over the target. False
    // (and the temporary file removed) when close() fails, the target is no
    // longer replaceable or the rename failed.
    bool commit(std::ofstream& out);
    // Closes `out` and removes the temporary file; the target is untouched.
    void abandon(std::ofstream& out);
    bool pending() const { return !temp_.empty(); }

    // Every one of `files`, each closed by close(), renamed over its target,
    // after checking that every target is still replaceable; when one is
    // not, no target is touched. Every temporary file is gone afterwards.
    // False when a file was not closed, a target is not replaceable or a
    // rename failed.
    static bool commitAll(std::vector<AtomicFile>& files);

private:
    void clear();
    void removeTemporary();
    bool rename();

    std::string target_;
    std::string temp_;
    bool closed_ = false;
};

} // namespace VANDREL
