// What the plug-in is compared with. Each takes the streams of the first `cameras` cameras and
// returns the cores that it kept busy once all were running. Each throws when a stream fails.
#pragma once

#include "bench/accounting.h"
#include "support/replay/camera_fleet.h"

namespace tolvik::bench {

// The least that a loop like the plug-in's can cost: one thread that sleeps 10 ms, polls, reads
// each ready socket into one buffer and throws the bytes away.
double MeasureFloor(const test::CameraFleet& fleet, int cameras, Seconds window);

// One ffmpeg for each stream, which copies it to nowhere without decoding.
double MeasureFfmpeg(const test::CameraFleet& fleet, int cameras, Seconds window);

}  // namespace tolvik::bench
