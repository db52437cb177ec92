// A locale whose decimal separator is a comma (the tools window runs in a
// Ukrainian one), for tests that check that numbers are read and written in
// the C locale whatever the host's locale.
#pragma once

#include <string>

namespace vandtest {

// Name of a comma-decimal locale that setlocale and std::locale accept: an
// installed one, or else uk_UA.UTF-8 compiled with localedef into a temporary
// folder named by LOCPATH for this process. "" when neither is possible.
std::string commaLocale();

// Sets the C and C++ global locales to `name` for the scope of the object and
// restores the C locale afterwards.
class ScopedGlobalLocale {
public:
    explicit ScopedGlobalLocale(const std::string& name);
    ~ScopedGlobalLocale();
    ScopedGlobalLocale(const ScopedGlobalLocale&) = delete;
    ScopedGlobalLocale& operator=(const ScopedGlobalLocale&) = delete;
};

} // namespace vandtest
