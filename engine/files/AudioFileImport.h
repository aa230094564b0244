#pragma once

#include "engine/looper/LoadedLoop.h"
#include "engine/looper/LooperLimits.h"

#include <juce_core/juce_core.h>

#include <optional>

/** Reading an ordinary audio file (wav, aif, aiff, flac, ogg, mp3) as a whole loop. */
namespace AudioFileImport
{
    /** Files longer than this, at their own rate, are no loop; the editor offers the slicer. */
    constexpr double maxSeconds = LooperLimits::maxLoopSeconds + LooperLimits::importToleranceSeconds;

    /** The file read whole, converted to the target's rate, its first channel pair mapped onto
        the target's channels and its end bent toward its start; histories empty. Nothing when
        the file can't be read, is longer than maxSeconds or longer than the target's capacity
        once converted. Throws std::bad_alloc when memory runs out. */
    std::optional<LoadedLoop> read (const juce::File& file, const LoopTarget& target);
}
