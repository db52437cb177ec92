/*
 * Output is written under a temporary name and reaches its target only by a rename, after the
 * stream was flushed and closed without error. An empty temp_ means nothing is pending, and
 * closed_ marks a complete temporary that commitAll() may rename. The order is open(), the writes,
 * then commit(), or close() for each file followed by one commitAll().
 */
#include "core/AtomicFile.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace VANDREL {

AtomicFile::~AtomicFile()
{
    removeTemporary();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), closed_(other.closed_)
{
    // A moved-from string has an unspecified value; without this, other's destructor could delete
    // the file now held here.
    other.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept
{
    if (this != &other) {
        removeTemporary();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        closed_ = other.closed_;
        other.clear();
    }
    return *this;
}

std::string AtomicFile::temporaryName(const std::string& target)
{
    return target + ".vandtmp";
}

bool AtomicFile::replaceable(const std::string& target)
{
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0)
        return true; // nothing there to protect
    // lstat() described the link itself; stat() refills st, so the tests below judge the file it
    // points to.
    if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) != 0)
        return true; // a dangling link: the rename replaces the link
    if (!S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(target.c_str(), W_OK) == 0;
}

void AtomicFile::clear()
{
    target_.clear();
    temp_.clear();
    closed_ = false;
}

void AtomicFile::removeTemporary()
{
    if (temp_.empty())
        return;
    // The error_code overload does not throw on a failed removal, which matters in the destructor
    // and the noexcept move assignment.
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    clear();
}

bool AtomicFile::open(const std::string& target, std::ofstream& out, std::ios::openmode mode)
{
    abandon(out);
    if (out.is_open())
        out.close();
    out.clear();
    if (!replaceable(target))
        return false;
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

bool AtomicFile::close(std::ofstream& out)
{
    if (temp_.empty() || closed_)
        return false;
    out.flush();
    // Buffered bytes may fail only at the flush, and close() can fail too, so both results count.
    bool ok = out.good();
    out.close();
    ok = ok && !out.fail();
    out.clear();
    if (!ok) {
        removeTemporary();
        return false;
    }
    closed_ = true;
    return true;
}

bool AtomicFile::rename()
{
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        removeTemporary();
        return false;
    }
    clear();
    return true;
}

bool AtomicFile::commit(std::ofstream& out)
{
    if (!close(out))
        return false;
    // The target may have changed since open() checked it.
    if (!replaceable(target_)) {
        removeTemporary();
        return false;
    }
    return rename();
}

void AtomicFile::abandon(std::ofstream& out)
{
    if (temp_.empty())
        return;
    if (out.is_open())
        out.close();
    out.clear();
    removeTemporary();
}

bool AtomicFile::commitAll(std::vector<AtomicFile>& files)
{
    // Every file is checked before the first rename, so one unclosed file makes the loop below
    // only remove temporaries.
    bool ready = true;
    for (const AtomicFile& f : files)
        ready = ready && f.closed_ && replaceable(f.target_);
    bool ok = ready;
    for (AtomicFile& f : files) {
        if (ok)
            ok = f.rename();
        else
            f.removeTemporary();
    }
    files.clear();
    return ok;
}

} // namespace VANDREL
