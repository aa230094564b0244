#pragma once

#include <cstdint>

/** One classified MIDI message, queued by the audio thread for the editor. */
struct MidiLearnEvent
{
    int32_t number = -1;  // note or controller number 0..127
    int32_t channel = -1; // MIDI channel 1..16
    bool on = false;      // note-on with velocity above 0, or a controller value of 64 or more
    bool isCC = false;    // a controller message
};
