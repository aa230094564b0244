#pragma once

#include <cstdint>

/** The pad MIDI code: number in bits 0..7, channel in bits 8..15, bit 16 set for a controller.
    Any negative value means the pad is unbound. */
namespace PadMidiCode
{
    constexpr int32_t unbound = -1;

    constexpr int32_t make (int number, int channel, bool isController) noexcept
    {
        return (int32_t) ((number & 0xff) | ((channel & 0xff) << 8) | (isController ? (1 << 16) : 0));
    }

    constexpr int number (int32_t code) noexcept { return code & 0xff; }
    constexpr int channel (int32_t code) noexcept { return (code >> 8) & 0xff; }
    constexpr bool isController (int32_t code) noexcept { return (code & (1 << 16)) != 0; }
}
