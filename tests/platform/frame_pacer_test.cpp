#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/frame_pacer.h"

namespace {

const uint64_t period = 16666667;  // 60 frames a second
const uint64_t ms = 1000000;

// Swaps that return `work` after the last frame counted as shown: the waits
// the pacer asks for, one a frame.
std::vector<uint64_t> waits_for(const std::vector<uint64_t>& work)
{
    frame_pacer pacer = {};
    uint64_t now = 5 * period;
    std::vector<uint64_t> waits;
    frame_pacer_wait(&pacer, now, period);  // the first frame starts the count
    for (uint64_t spent : work) {
        now += spent;
        uint64_t wait = frame_pacer_wait(&pacer, now, period);
        waits.push_back(wait);
        now += wait;
    }
    return waits;
}

}  // namespace

TEST(FramePacer, QuickFramesWaitOutThePeriodWithoutDrift)
{
    // A menu frame of 2 ms waits the rest of the period, every time.
    EXPECT_EQ(waits_for({2 * ms, 2 * ms, 2 * ms}),
              (std::vector<uint64_t>{period - 2 * ms, period - 2 * ms, period - 2 * ms}));

    // A sleep that overshoots is taken from the next wait, so the rate stays
    // the display's.
    frame_pacer pacer = {};
    frame_pacer_wait(&pacer, 100 * ms, period);
    EXPECT_EQ(frame_pacer_wait(&pacer, 101 * ms, period), period - 1 * ms);
    uint64_t woke = 100 * ms + period + ms / 2;  // half a millisecond late
    EXPECT_EQ(frame_pacer_wait(&pacer, woke + 2 * ms, period), period - 2 * ms - ms / 2);
}

TEST(FramePacer, SlowFramesAndSwapsThatWaitedAreLeftAlone)
{
    // A swap that waited for the blank comes about a period after the last,
    // give or take; a slow frame later still. Neither waits, and the count
    // starts again from them.
    EXPECT_EQ(waits_for({period, period - ms / 2, period + ms, 3 * period, 2 * ms}),
              (std::vector<uint64_t>{0, 0, 0, 0, period - 2 * ms}));

    // A clock that went back is taken as a fresh start.
    frame_pacer pacer = {};
    frame_pacer_wait(&pacer, 100 * ms, period);
    EXPECT_EQ(frame_pacer_wait(&pacer, 50 * ms, period), 0u);
    EXPECT_EQ(pacer.last_ns, 50 * ms);
}

namespace {

uint64_t steady_ns()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The present waits on the monotonic clock until a period of the display
// (60 a second when its rate is unknown) has passed since the last frame.
TEST(FramePacer, PacingSleepsUntilAPeriodAfterTheLastFrame)
{
    for (int rate : {0, 100, 1}) {
        uint64_t period = 1000000000ull / (uint64_t)(rate ? rate : 60);
        // A frame shown 0.85 periods ago: the pacer waits the rest. A busy
        // machine may take so long to call the pacer that the frame counts
        // as slow and starts the count afresh, so try again until the call
        // came in time.
        frame_pacer pacer = {};
        uint64_t last = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
            last = steady_ns() - period / 100 * 85;
            pacer.last_ns = last;
            frame_pacer_pace(&pacer, rate);
            if (pacer.last_ns == last + period)
                break;
        }
        EXPECT_EQ(pacer.last_ns, last + period) << rate;
        EXPECT_GE(steady_ns(), last + period) << rate;
    }
}
