#include "scanargs.h"

#include "console.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rinfill {

namespace {

bool isSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Copies src to dest (ScanTextSize characters); false when it does not fit.
bool copyText(char* dest, const char* src)
{
    const std::size_t n = std::strlen(src);
    // The terminator needs a place too: 127 characters fit, 128 do not.
    if (n >= ScanTextSize)
        return false;
    std::memcpy(dest, src, n + 1);
    return true;
}

int take(ScanState& state, std::size_t index, char* dest, const char* optCode)
{
    if (!copyText(dest, state.args[index])) {
        say(stderr, "\n ERROR : Argument of %s is longer than %zu characters: %s...\n",
            optCode && *optCode ? optCode : "the command line", ScanTextSize - 1,
            consoleQuote(std::string_view(state.args[index]).substr(0, 40)).c_str());
        return -1;
    }
    state.args[index] = nullptr;
    return 1;
}

} // namespace

std::size_t trim(char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0 && isSpaceChar(text[n - 1]))
        text[--n] = '\0';
    std::size_t start = 0;
    while (start < n && isSpaceChar(text[start]))
        ++start;
    if (start > 0) {
        std::memmove(text, text + start, n - start + 1);
        n -= start;
    }
    return n;
}

char nextToken(char* dest, std::size_t destSize, char* source, const char* delimiters)
{
    std::size_t i = 0;
    while (source[i] != '\0' && std::strchr(delimiters, source[i]) != nullptr)
        ++i;
    std::size_t j = i;
    while (source[j] != '\0' && std::strchr(delimiters, source[j]) == nullptr)
        ++j;
    const std::size_t len = j - i;
    // A token too long for dest is cut to fit, but the whole of it still leaves source.
    const std::size_t copy = destSize == 0 ? 0 : (len < destSize - 1 ? len : destSize - 1);
    if (destSize > 0) {
        std::memcpy(dest, source + i, copy);
        dest[copy] = '\0';
    }
    const char delimiter = source[j];
    // The ending delimiter goes with the token: "long = 5" cut at " =" gives "long" and leaves "=
    // 5", whose '=' and blank the next call skips as leading delimiters.
    const std::size_t rest = delimiter != '\0' ? j + 1 : j;
    std::memmove(source, source + rest, std::strlen(source + rest) + 1);
    return delimiter;
}

long scanLong(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would turn
    // a good value into 0.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno == ERANGE)
        return 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Only blanks and tabs may follow the digits: "42 " gives 42, "42x" gives 0.
    return *end == '\0' ? v : 0;
}

int getarg(ScanState& state, char* dest, const char* type, const ParamGroup* group)
{
    const std::size_t n = state.args.size();
    if (!group) {
        for (std::size_t i = 0; i < n; ++i)
            if (state.args[i] && state.args[i][0] != '-')
                return take(state, i, dest, nullptr);
        return 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!state.args[i] || std::strcmp(state.args[i], group->optCode) != 0)
            continue;
        // An option without a type has no value; its own text is copied to dest just to use up the
        // entry.
        if (type[0] == '\0')
            return take(state, i, dest, group->optCode);
        const char* following = i + 1 < n ? state.args[i + 1] : nullptr;
        // A '-' with a digit behind it is a negative number, not another option: "-n -5" takes
        // "-5", while "-n -t" is an error.
        if (following && (following[0] != '-' || std::isdigit(static_cast<unsigned char>(following[1])))) {
            state.args[i] = nullptr;
            return take(state, i + 1, dest, group->optCode);
        }
        say(stderr, "\n ERROR : Option %s has invalid argument: %s\n", group->optCode, state.args[i]);
        return -1;
    }
    return 0;
}

int scanargs(int argc, char** argv, const char* format, ...)
{
    ScanState state;
    for (int i = 1; i < argc; ++i)
        state.args.push_back(argv[i]);

    int paramCount = 0;
    for (const char* p = format; *p; ++p)
        if (*p == ';')
            ++paramCount;
    char workingFmt[ScanFormatSize];
    std::snprintf(workingFmt, sizeof workingFmt, "%s", format);

    std::vector<ParamGroup> groups;
    va_list ap;
    va_start(ap, format);
    for (int g = 0; g < paramCount; ++g) {
        char temp[ScanTextSize];
        if (nextToken(temp, sizeof temp, workingFmt, ";") == 0)
            break;
        trim(temp);
        ParamGroup group;
        if (temp[0] == '-') {
            nextToken(group.optCode, sizeof group.optCode, temp, " =");
            group.found = va_arg(ap, int*);
            *group.found = 0;
        }
        nextToken(group.type, sizeof group.type, temp, " =");
        nextToken(group.deflt, sizeof group.deflt, temp, " =");
        if (std::strcmp(group.type, "char") == 0 || std::strcmp(group.type, "long") == 0)
            group.value = va_arg(ap, void*);
        groups.push_back(group);
    }
    va_end(ap);

    int count = 0;
    char argument[ScanTextSize];
    for (ParamGroup& group : groups) {
        if (!group.found)
            continue;
        int r;
        if (std::strcmp(group.type, "char") == 0) {
            r = getarg(state, static_cast<char*>(group.value), group.type, &group);
            if (r != -1)
                *group.found = r;
        } else if (std::strcmp(group.type, "long") == 0) {
            argument[0] = '\0';
            r = getarg(state, argument, group.type, &group);
            if (r != -1) {
                *group.found = r;
                *static_cast<long*>(group.value) = scanLong(*group.found ? argument : group.deflt);
            }
        } else if (group.type[0] == '\0') {
            r = getarg(state, argument, group.type, &group);
            if (r != -1)
                *group.found = r;
        } else {
            say(stderr, "\n ERROR : Invalid parameter type: %s\n", group.type);
            r = -1;
        }
        if (r == -1)
            return -1;
        if (*group.found)
            ++count;
    }
    for (ParamGroup& group : groups) {
        if (group.found)
            continue;
        int f;
        if (std::strcmp(group.type, "char") == 0) {
            f = getarg(state, argument, group.type, nullptr);
            if (f == -1)
                return -1;
            std::snprintf(static_cast<char*>(group.value), ScanTextSize, "%s", f == 1 ? argument : group.deflt);
        } else if (std::strcmp(group.type, "long") == 0) {
            f = getarg(state, argument, group.type, nullptr);
            if (f == -1)
                return -1;
            *static_cast<long*>(group.value) = scanLong(f == 1 ? argument : group.deflt);
        } else {
            say(stderr, "\n ERROR : Invalid parameter type: %s\n", group.type);
            return -1;
        }
        if (f == 1)
            ++count;
    }
    for (const char* arg : state.args)
        if (arg) {
            say(stdout, "\n ERROR : Bad parameter on command line: %s\n", consoleQuote(arg).c_str());
            return -1;
        }
    return count;
}

} // namespace rinfill
