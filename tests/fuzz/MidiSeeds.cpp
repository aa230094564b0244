#include "MidiFuzzScript.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
    using namespace MidiFuzzScript;

    // Number bytes with the top bit set pick from interestingNumbers: 0x80 is 36 (REC/PLAY),
    // 0x83 is 60 (STOP), 0x84 is 61 (CLEAR).
    constexpr std::uint8_t recPlay = 0x80, stop = 0x83, clear = 0x84;

    bool writeSeed (const juce::File& folder, const juce::String& name, const Writer& script)
    {
        return folder.getChildFile (name).replaceWithData (script.bytes.data(), script.bytes.size());
    }

    /** A take recorded and played from MIDI, so that there is a loop to stop or clear. */
    Writer recordedLoop()
    {
        Writer w;
        w.step (noteOn, { recPlay, 0, 100 }).step (audio, { 3 }).step (audio, { 3 }).wait (100);
        w.step (noteOn, { recPlay, 0, 100 }).step (audio, { 3 });
        return w;
    }
}

/** Writes a small seed corpus for the MIDI fuzzer into the folder named by its argument: STOP held
    just under, at and just over two seconds, a pedal on a controller, learning STOP and a pad, a
    burst larger than the queue, CLEAR, and STOP's key. */
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: midi_seeds <folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    bool ok = true;

    for (const std::uint8_t extra : { std::uint8_t (0), std::uint8_t (1), std::uint8_t (2) })
    {
        auto w = recordedLoop();
        w.step (noteOn, { stop, 0, 90 }).step (holdNearLimit, { extra }).step (noteOff, { stop, 0, 0 });
        ok = writeSeed (folder, "stop-held-" + juce::String (1999 + extra), w) && ok;
    }

    {
        // STOP learned from a controller pedal: 127 presses, 0 releases, a repeated press restarts.
        auto w = recordedLoop();
        w.step (armButton, { 3 }).step (controller, { 0x40, 0, 127 }).step (controller, { 0x40, 0, 127 });
        w.wait (1500).step (controller, { 0x40, 0, 127 }).wait (1500).step (controller, { 0x40, 0, 0 });
        w.step (controller, { 0x40, 0, 127 }).wait (2500).step (controller, { 0x40, 0, 0 });
        ok = writeSeed (folder, "stop-pedal", w) && ok;
    }

    {
        auto w = recordedLoop();
        w.step (armPad, { 2 }).step (noteOn, { stop, 0, 90 }).step (noteOff, { stop, 0, 0 });
        w.step (armButton, { 6 }).step (armButton, { 1 }).step (noteOff, { clear, 0, 0 }).step (noteOn, { clear, 0, 64 });
        w.step (noteOn, { stop, 0, 90 }).step (armButton, { 3 }).step (noteOn, { 0x05, 0, 1 }).wait (3000);
        w.step (noteOff, { stop, 0, 0 }).step (noteOff, { 0x05, 0, 0 });
        ok = writeSeed (folder, "learning", w) && ok;
    }

    {
        auto w = recordedLoop();
        w.step (noteOn, { stop, 0, 90 }).step (burst, { 255, 7 }).wait (2100).step (burst, { 100, 9 });
        w.step (tick).step (tick).step (noteOff, { stop, 0, 0 }).step (noteOn, { clear, 0, 64 });
        ok = writeSeed (folder, "burst", w) && ok;
    }

    {
        // STOP's key held past two seconds with its auto-repeat, then learned anew from another key.
        // Key bytes with the top bit set: 0x82 is 's', 0x83 'S', 0x86 'x'.
        auto w = recordedLoop();
        w.step (keyDown, { 0x82 }).wait (1000).step (keyDown, { 0x82 }).wait (1000).step (keyUp, { 0x83 });
        w.step (armButton, { 3 }).step (keyDown, { 0x86 }).step (tick).wait (2500).step (keyUp, { 0x86 });
        ok = writeSeed (folder, "stop-keys", w) && ok;
    }

    return ok ? 0 : 1;
}
