// Built only for tests/scripts/test_fuzz_fatal.sh (VAND_FUZZ_SELFTEST): a
// signed overflow on the first input byte. UndefinedBehaviorSanitizer must
// stop the fuzzer on it, so that fuzz/run.sh fails and keeps the input.
#include <climits>
#include <cstddef>
#include <cstdint>

namespace {
volatile int nearTop = INT_MAX - 300;
volatile int result = 0;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    result = nearTop + 400 + data[0]; // overflows for every byte
    return 0;
}
