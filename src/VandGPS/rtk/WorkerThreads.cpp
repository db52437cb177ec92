#include "rtk/WorkerThreads.h"

#include <atomic>
#include <system_error>

namespace VANDREL::workerthreads {

namespace {
std::atomic<int> refusals{0};

// Takes one refusal when some are pending.
bool refuseThisOne() noexcept
{
    int pending = refusals.load();
    while (pending > 0)
        if (refusals.compare_exchange_weak(pending, pending - 1))
            return true;
    return false;
}
} // namespace

bool start(std::thread& t, Body body, void* arg) noexcept
{
    if (t.joinable() || refuseThisOne())
        return false;
    try {
        t = std::thread(body, arg);
        return true;
    } catch (...) { // std::system_error: no resources for another thread
        return false;
    }
}

void refuseNext(int count) noexcept { refusals.store(count > 0 ? count : 0); }

} // namespace VANDREL::workerthreads
