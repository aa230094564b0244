#pragma once

#include <juce_core/juce_core.h>

/** How a loop file's number attributes are read, by every reader of the format alike. */
namespace LoopFileNumbers
{
    /** Reads an integer as the framework does (leading spaces, a sign, the digits up to the first
        other character), but in 64 bits and saturating, so that no claim wraps round into a
        plausible value. */
    juce::int64 parseInteger (const char* text) noexcept;

    /** Reads a number with the standard library's exact conversion rather than the framework's,
        whose exponent overflows on hostile text; 0 when it is out of range or no number. */
    double parseNumber (const char* text) noexcept;
}
