#pragma once
// The shape of the game's tune, shared by its generator and by the test that listens to
// what the player makes of it.

namespace tune {

constexpr int kTicksPerQuarter = 480;
constexpr int kBeatsPerMinute = 144;
constexpr int kBeatsPerBar = 4;
constexpr int kBars = 16;
constexpr int kTicksPerBar = kTicksPerQuarter * kBeatsPerBar;
constexpr int kTotalTicks = kTicksPerBar * kBars;

// One pass of the loop.
constexpr double kSeconds = kBars * kBeatsPerBar * 60.0 / kBeatsPerMinute;

}  // namespace tune
