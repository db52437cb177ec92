// A file written completely or not at all. The bytes go to a temporary name
// beside the target ("<target>.vandtmp", so the rename stays on one file
// system); commit() renames it over the target only when every write
// succeeded, so an existing file of that name is replaced only by a complete
// one and a failed or abandoned write leaves it as it was.
#pragma once

#include <fstream>
#include <string>

namespace VANDREL {

class AtomicFile {
public:
    AtomicFile() = default;
    // Removes a temporary file that was neither committed nor abandoned.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary name used for `target`.
    static std::string temporaryName(const std::string& target);

    // Opens `out` on the temporary name of `target` (emptied), dropping a
    // file still pending; false, with nothing pending, when it cannot be
    // created.
    bool open(const std::string& target, std::ofstream& out, std::ios::openmode mode = std::ios::out);
    // Flushes and closes `out` and renames the temporary file over the
    // target. False (and the temporary file removed) when nothing is
    // pending, a write failed or the rename failed.
    bool commit(std::ofstream& out);
    // Closes `out` and removes the temporary file; the target is untouched.
    void abandon(std::ofstream& out);
    bool pending() const { return !temp_.empty(); }

private:
    void clear();

    std::string target_;
    std::string temp_;
};

} // namespace VANDREL
