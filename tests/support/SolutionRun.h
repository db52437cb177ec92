// Runs a solution over a simulated base + rover pair, one matched epoch pair
// per call, for the tests of the threaded solutions; and a bounded wait for a
// worker to go idle.
#pragma once

#include "PairFeed.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vandtest {

struct SolutionRun {
    SolutionRun(const rtksim::PairScenario& sc, const zidsim::NavFile& nav)
        : sim(std::make_unique<rtksim::RtkPairSimulator>(sc, nav)), base(baseChunks(*sim))
    {
    }

    // Feeds the next epoch of both receivers (the last one again once the
    // simulation is used up); its index.
    std::size_t feedNext()
    {
        if (next < sim->epochCount()) {
            EXPECT_EQ(feedChunk(be, completingPiece(base, next)), 1) << next;
            EXPECT_EQ(feedChunk(re, sim->roverChunk(next)), 1) << next;
            ++next;
        }
        return next - 1;
    }
    VANDREL::Vector<double> rover() const { return toVector(sim->truth()[next ? next - 1 : 0].roverXyz); }
    VANDREL::Vector<double> baseXyz() const { return toVector(sim->truth()[next ? next - 1 : 0].baseXyz); }

    std::unique_ptr<rtksim::RtkPairSimulator> sim;
    std::vector<std::string> base;
    VANDREL::Epoch be, re;
    std::size_t next = 0;
};

// Polls `busy` until it is false; false when `limit` passes first (a hang, not
// a speed measure).
inline bool waitUntilIdle(const std::function<bool()>& busy,
                          std::chrono::seconds limit = std::chrono::seconds(600))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (busy()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vandtest
