/*
 * Writes a file under a temporary name and renames it over the target on commit, so that a failed
 * write leaves the old target in place. The caller opens, writes to the stream, then commits or
 * abandons; a non-empty temp_ marks a write in progress, and the destructor removes what is left
 * of one.
 */
#include "core/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace VANDREL {

AtomicFile::~AtomicFile()
{
    if (temp_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

std::string AtomicFile::temporaryName(const std::string& target)
{
    // Same directory as the target, so the rename need not cross file systems.
    return target + ".vandtmp";
}

void AtomicFile::clear()
{
    target_.clear();
    temp_.clear();
}

bool AtomicFile::open(const std::string& target, std::ofstream& out, std::ios::openmode mode)
{
    abandon(out);
    if (out.is_open())
        out.close();
    out.clear();
    target_ = target;
    temp_ = temporaryName(target);
    out.open(temp_, mode | std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        out.clear();
        clear();
        return false;
    }
    return true;
}

bool AtomicFile::commit(std::ofstream& out)
{
    if (temp_.empty())
        return false;
    out.flush();
    bool ok = out.good();
    out.close();
    // Closing can fail too, so the stream is checked again before the rename.
    ok = ok && !out.fail();
    out.clear();
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp_, target_, ec);
        ok = !ec;
    }
    if (!ok)
        std::filesystem::remove(temp_, ec);
    clear();
    return ok;
}

void AtomicFile::abandon(std::ofstream& out)
{
    if (temp_.empty())
        return;
    if (out.is_open())
        out.close();
    out.clear();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    clear();
}

} // namespace VANDREL
