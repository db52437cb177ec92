/*
 * Finds a locale that writes a comma as the decimal separator and switches the process to it for a
 * scope. Installed locales are probed first by setting LC_NUMERIC and reading the separator back;
 * failing that, one is compiled with localedef and probed the same way. Locale state and LOCPATH
 * belong to the whole process, so other threads see the changes.
 */
#include "CommaLocale.h"

#include "ProcessRun.h"
#include "TestData.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vandtest {

namespace {

// glibc keeps one allocation for good when a locale is looked up through
// LOCPATH; it is the C library's, not ours, and is left out of the leak check.
class LocaleLookup {
public:
#if defined(__SANITIZE_ADDRESS__)
    LocaleLookup() { __lsan_disable(); }
    ~LocaleLookup() { __lsan_enable(); }
#else
    LocaleLookup() {}
    ~LocaleLookup() {}
#endif
    LocaleLookup(const LocaleLookup&) = delete;
    LocaleLookup& operator=(const LocaleLookup&) = delete;
};

bool commaDecimal(const char* name)
{
    LocaleLookup lookup;
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    const std::string saved = old ? old : "C";
    bool comma = false;
    if (std::setlocale(LC_NUMERIC, name)) {
        const std::lconv* lc = std::localeconv();
        comma = lc && lc->decimal_point && std::strcmp(lc->decimal_point, ",") == 0;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    return comma;
}

std::string findOrBuild()
{
    for (const char* name : {"uk_UA.UTF-8", "uk_UA.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (commaDecimal(name))
            return name;
    const std::string localedef = findProgram("localedef");
    if (localedef.empty() || !std::filesystem::exists("/usr/share/i18n/locales/uk_UA"))
        return {};
    const std::filesystem::path dir = makeTempDir("vand_locale");
    if (dir.empty())
        return {};
    std::string out;
    const std::string cmd = "\"" + localedef + "\" -i uk_UA -f UTF-8 \"" + (dir / "uk_UA.UTF-8").string() +
                            "\" >/dev/null 2>&1";
    // The exit status is not used: the probe below decides whether the compiled locale works. On
    // success the folder stays, since LOCPATH points into it.
    runInDir(dir, cmd, out);
    ::setenv("LOCPATH", dir.string().c_str(), 1);
    if (commaDecimal("uk_UA.UTF-8"))
        return "uk_UA.UTF-8";
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    return {};
}

} // namespace

std::string commaLocale()
{
    // The static runs the search once per process; later calls return the same name, even an empty
    // one.
    static const std::string name = findOrBuild();
    return name;
}

ScopedGlobalLocale::ScopedGlobalLocale(const std::string& name)
{
    LocaleLookup lookup;
    std::setlocale(LC_ALL, name.c_str());
    std::locale::global(std::locale(name));
}

ScopedGlobalLocale::~ScopedGlobalLocale()
{
    LocaleLookup lookup;
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

} // namespace vandtest
