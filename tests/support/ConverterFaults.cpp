/*
 * Runs a conversion, passed in as a callable, against prepared folders and checks what is left on
 * disk. A clean run first learns the two output names and how often the log is reopened. Each
 * fault case then gets its own folder holding the log and older files under those names, the fault
 * is applied, and the folder is compared with what was planted. The clean run has to come first,
 * because both the planted names and the moment of the last pass come from it.
 */
#include "ConverterFaults.h"

#include "core/AtomicFile.h"

#include <set>

#include <sys/stat.h>

namespace vandtest {

namespace fs = std::filesystem;

namespace {

// Index 0 is the observation file and 1 the navigation file, the order that names, texts and the
// loops below share.
const char* const kOldTexts[2] = {"older observation file\n", "older navigation file\n"};

// A sorted set makes the comparison independent of directory order, and a missing or an extra
// entry both show up as a difference.
std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// The log file replaced by another file (a new file renamed over it, as a
// copy program does).
void replaceLog(const std::string& log, const Bytes& other)
{
    // Written in the same folder, so the rename replaces the path in one step and leaves no ".new"
    // entry behind.
    writeFile(log + ".new", other);
    fs::rename(log + ".new", log);
}

} // namespace

CleanConversion convertCleanly(const Bytes& log, const std::string& name, const FaultConversion& convert)
{
    CleanConversion c;
    const fs::path dir = freshConversionDir("vand_clean_");
    const std::string path = (dir / name).string();
    writeFile(path, log);
    EXPECT_TRUE(convert(path, [] {}, [&] { ++c.passes; })) << "the fixture converts";
    for (const std::string& n : namesIn(dir)) {
        if (n == name)
            continue;
        // The last letter of the name picks the slot: 'o' gives 0, 'n' gives 1, and anything else
        // is reported and not stored.
        const int kind = n.back() == 'o' ? 0 : n.back() == 'n' ? 1 : -1;
        EXPECT_NE(kind, -1) << "unexpected file " << n;
        if (kind >= 0)
            c.names[kind] = n;
    }
    EXPECT_FALSE(c.names[0].empty()) << "the fixture gives an observation file";
    EXPECT_FALSE(c.names[1].empty()) << "the fixture gives a navigation file";
    fs::remove_all(dir);
    return c;
}

OldOutputs logBesideOldOutputs(const Bytes& log, const std::string& name, const CleanConversion& clean)
{
    OldOutputs o;
    o.dir = freshConversionDir("vand_old_");
    o.log = (o.dir / name).string();
    writeFile(o.log, log);
    for (int k = 0; k < 2; ++k) {
        o.names[k] = clean.names[k];
        o.texts[k] = kOldTexts[k];
        writeFile((o.dir / o.names[k]).string(), Bytes(o.texts[k].begin(), o.texts[k].end()));
    }
    return o;
}

void expectOldOutputsKept(const OldOutputs& o, const std::string& why)
{
    std::set<std::string> expected = {o.names[0], o.names[1]};
    // The log may have been removed by the case under test, so its name is expected only while the
    // path exists.
    if (fs::exists(o.log))
        expected.insert(fs::path(o.log).filename().string());
    EXPECT_EQ(namesIn(o.dir), expected) << why;
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(readText((o.dir / o.names[k]).string()), o.texts[k]) << why << ": " << o.names[k];
}

void expectChangedLogFails(const Bytes& log, const Bytes& other, const std::string& name,
                           const FaultConversion& convert)
{
    const CleanConversion clean = convertCleanly(log, name, convert);
    // With at least two passes, the first and the last are different moments in the cases below.
    ASSERT_GE(clean.passes, 2) << "the conversion reads the log after its scan more than once";
    ASSERT_NE(log.size(), other.size());

    // Left alone, the log replaces the older outputs.
    {
        // Without this control, a conversion that never writes anything would pass all the checks
        // for kept outputs.
        const OldOutputs o = logBesideOldOutputs(log, name, clean);
        EXPECT_TRUE(convert(o.log, [] {}, [] {}));
        for (int k = 0; k < 2; ++k)
            EXPECT_NE(readText((o.dir / o.names[k]).string()), o.texts[k]) << o.names[k] << " replaced";
        fs::remove_all(o.dir);
    }

    enum When { AfterScan, FirstPass, LastPass };
    // The order matters: the folder entry is picked by its index, 4, after the loop.
    const struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
    } changes[] = {
        {"cut to half its length",
         [&](const std::string& p) { fs::resize_file(p, log.size() / 2); }},
        {"extended by its own first half",
         [&](const std::string& p) {
             std::ofstream out(p, std::ios::binary | std::ios::app);
             out.write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size() / 2));
         }},
        {"replaced by another log", [&](const std::string& p) { replaceLog(p, other); }},
        {"removed", [](const std::string& p) { fs::remove(p); }},
        // Opens like a file, but every read of it fails.
        {"replaced by a folder",
         [](const std::string& p) {
             // A directory cannot be created while a regular file still holds the name.
             fs::remove(p);
             fs::create_directory(p);
         }},
    };
    for (const When when : {AfterScan, FirstPass, LastPass}) {
        for (const Change& c : changes) {
            const std::string why = std::string(c.what)
                                    + (when == AfterScan   ? " after the scan"
                                       : when == FirstPass ? " before the first pass"
                                                           : " before the last pass");
            // Each case needs a new folder because the change spoils the log.
            const OldOutputs o = logBesideOldOutputs(log, name, clean);
            int pass = 0;
            // For a clean run of 3 passes, the change is applied at call 1 or at call 3; comparing
            // for equality applies it once.
            const int at = when == FirstPass ? 1 : clean.passes;
            const bool converted = convert(
                o.log,
                [&] {
                    if (when == AfterScan)
                        c.apply(o.log);
                },
                [&] {
                    if (when != AfterScan && ++pass == at)
                        c.apply(o.log);
                });
            EXPECT_FALSE(converted) << why;
            expectOldOutputsKept(o, why);
            fs::remove_all(o.dir);
        }
    }

    // A folder in the log's place from the start: the scan finds nothing
    // (a converter may then report its empty conversion as done), nothing
    // escapes it, and nothing is written.
    const OldOutputs o = logBesideOldOutputs(log, name, clean);
    changes[4].apply(o.log);
    EXPECT_NO_THROW(convert(o.log, [] {}, [] {})) << "a folder named as the log";
    expectOldOutputsKept(o, "a folder named as the log");
    fs::remove_all(o.dir);
}

void expectOneFailedOutputKeepsBoth(const Bytes& log, const std::string& name, const FaultConversion& convert)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full missing";
    const CleanConversion clean = convertCleanly(log, name, convert);
    // Each output fails in turn, so the one that could be written must not be put in place alone,
    // whichever comes first.
    for (int full = 0; full < 2; ++full) {
        const std::string why = std::string(full == 0 ? "observation" : "navigation") + " file cannot be written";
        const OldOutputs o = logBesideOldOutputs(log, name, clean);
        // Every write of that output fails as on a full disk.
        fs::create_symlink("/dev/full", VANDREL::AtomicFile::temporaryName((o.dir / o.names[full]).string()));
        EXPECT_FALSE(convert(o.log, [] {}, [] {})) << why;
        // The planted link must be gone as well, since a leftover temporary name is not among the
        // expected ones.
        expectOldOutputsKept(o, why);
        fs::remove_all(o.dir);
    }
}

void expectWriteProtectedOutputRefused(const Bytes& log, const std::string& name, const FaultConversion& convert)
{
    const CleanConversion clean = convertCleanly(log, name, convert);
    for (int locked = 0; locked < 2; ++locked) {
        const std::string why = std::string(locked == 0 ? "observation" : "navigation") + " file write-protected";
        const OldOutputs o = logBesideOldOutputs(log, name, clean);
        const fs::path target = o.dir / o.names[locked];
        // The folder stays writable, so a rename over this file would still succeed; the mode
        // alone does not protect it.
        fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_FALSE(convert(o.log, [] {}, [] {})) << why;
        expectOldOutputsKept(o, why);
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask drops the file type bits. Equal text would not reveal a changed mode, so it is
        // compared separately.
        EXPECT_EQ(st.st_mode & 07777, 0444u) << why;
        fs::remove_all(o.dir);
    }
}

} // namespace vandtest
