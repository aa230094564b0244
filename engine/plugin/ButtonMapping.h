#pragma once

#include <cstdint>

/** The saved binding of one transport button: a MIDI note or controller and/or a computer key. */
struct ButtonMapping
{
    int32_t note = -1;     // note or controller number 0..127; -1 = no MIDI binding
    int32_t channel = -1;  // MIDI channel 1..16; -1 = none
    bool isCC = false;     // learned from a controller message
    int32_t matchMode = 0; // -1 notes and controllers, 1 controllers only, anything else notes only
    int32_t keyCode = 0;   // computer key code (standalone program); 0 = none
};

/** The seven transport buttons, in the order the plug-in state lists their bindings. */
enum class TransportButton
{
    recPlay = 0,
    undo,
    redo,
    stop,
    back5,
    bringBack,
    clear
};

inline constexpr int numTransportButtons = (int) TransportButton::clear + 1;
