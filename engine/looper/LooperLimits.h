#pragma once

#include <cstdint>

/** The looper's limits, shared by the loop engine, the pads, the slicer and the file readers. */
namespace LooperLimits
{
    /** The longest loop, and the longest pad sample. */
    constexpr double maxLoopSeconds = 60.0;

    /** How far past maxLoopSeconds an audio file may run, at its own rate, and still be read as a
        loop; what it holds must then still fit the engine's capacity once converted. */
    constexpr double importToleranceSeconds = 0.001;

    /** Sample rates closer than this count as the same rate: a host may report its rate with a
        little jitter, and a file written at the engine's rate is then copied, not resampled. */
    constexpr double sampleRateTolerance = 0.5;

    /** The rate assumed where none is known yet: before the first prepare, or when a host gives
        none. */
    constexpr double fallbackSampleRate = 44100.0;

    /** The undo and redo histories together hold at most this many bytes of audio. */
    constexpr int64_t historyByteCap = int64_t { 1 } << 32;
}
