#pragma once

#include "engine/looper/LoopEngine.h"

#include <juce_core/juce_core.h>

#include <array>

/** What the seven transport buttons do to the loop engine, whatever presses them, and the status
    word each press answers with. It keeps the REC/PLAY debounce, STOP's press times and the CLEAR
    light. It reads no clock: every time is passed in, in milliseconds of one clock. Message thread
    only. */
class TransportController
{
public:
    /** Two REC/PLAY presses closer than this are one physical press arriving twice (a bouncing
        footswitch, MIDI and a key together): the second is ignored. */
    static constexpr juce::uint32 recPlayDebounceMs = 60;

    /** STOP held down at least this long clears the loop instead of stopping it. */
    static constexpr juce::uint32 stopHoldToClearMs = 2000;

    /** Where a STOP press comes from. Each source times its own press, so that the release of one
        is never judged by the press of another. */
    enum class PressSource
    {
        button, // the window's STOP button: a mouse press on it, and its click, whatever made it
        midi
    };

    explicit TransportController (LoopEngine& engineToControl);

    //==============================================================================================
    // Each press acts on the engine at once and returns the word for the status display. Every
    // press puts the CLEAR light out, but a clear and a REC/PLAY press the debounce ignores.

    /** Records, plays, overdubs or goes back to playing, by the engine's state. An empty word when
        the debounce ignores the press or the engine is in no state it knows: the display keeps
        what it shows. */
    juce::String pressRecPlay (juce::uint32 nowMs);
    juce::String pressUndo();
    juce::String pressRedo();
    juce::String pressStop();
    juce::String pressBack5();
    juce::String pressBringItBack();
    juce::String pressClear();

    //==============================================================================================
    /** STOP went down: this source's press is timed from now. */
    void stopPressed (PressSource source, juce::uint32 nowMs);

    /** STOP came up: a press of this source held for stopHoldToClearMs clears, a shorter one
        stops. A release with no press of its own, as a click from the keyboard or accessibility
        has, is a short press. The press is used up. */
    juce::String stopReleased (PressSource source, juce::uint32 nowMs);

    /** STOP's rule for a press its source timed itself: held for stopHoldToClearMs it clears,
        shorter it stops. */
    juce::String stopHeldFor (juce::uint32 heldMs);

    /** Whether this source has a STOP press waiting for its release. */
    bool isStopHeld (PressSource source) const noexcept;

    /** This source's press ended without a release that acts (the mouse let go off the button):
        its time must not carry over to a later release. */
    void stopPressEnded (PressSource source);

    //==============================================================================================
    /** For the window's timer, with the word the display shows: the word to show instead now that
        the engine may have moved on by itself, or an empty word when the shown one stands. A take
        the engine closed at the length limit never passed through REC/PLAY, so its "REC" becomes
        "PLAY". */
    juce::String followEngine (const juce::String& shownWord);

    /** The CLEAR light: lit by a clear until the next press puts it out. */
    bool isClearedLedLit() const noexcept { return clearedLed; }

    /** A loop set from elsewhere (the slicer) puts the CLEAR light out, as a press does. */
    void loopReplaced() noexcept { clearedLed = false; }

private:
    struct StopPress
    {
        juce::uint32 pressedAtMs = 0;
        bool recorded = false;
    };

    StopPress& pressOf (PressSource source) noexcept;
    const StopPress& pressOf (PressSource source) const noexcept;

    LoopEngine& engine;
    juce::uint32 lastRecPlayMs = 0;
    std::array<StopPress, 2> stopPresses {};
    bool clearedLed = false;
    int lastEngineState = LoopEngine::idle;

    JUCE_DECLARE_NON_COPYABLE (TransportController)
};
