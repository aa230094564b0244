/*
 * Turns each transport press into a call on the loop engine and answers with the word to display.
 * REC/PLAY keeps no loop state of its own: it asks the engine at every press and picks the next
 * step from that. A STOP press, timed here by source or by its caller, ends in either pressStop or
 * pressClear. followEngine is polled apart from the presses and compares the engine's state with
 * the one its previous call saw.
 */
#include "engine/looper/TransportController.h"

#include <utility>

namespace
{
    namespace StatusWord
    {
        // More than display text: followEngine compares the shown word with this one.
        constexpr auto rec = "REC";
        constexpr auto play = "PLAY";
        constexpr auto dub = "DUB";
        constexpr auto undo = "UNDO";
        constexpr auto noUndo = "NO UNDO";
        constexpr auto redo = "REDO";
        constexpr auto noRedo = "NO REDO";
        constexpr auto back5 = "BACK 5";
        constexpr auto allBack = "ALL BACK";
        constexpr auto stopped = "STOPPED";
        constexpr auto cleared = "CLEARED";
    }
}

TransportController::TransportController (LoopEngine& engineToControl)
    : engine (engineToControl)
{
}

//==============================================================================================
juce::String TransportController::pressRecPlay (juce::uint32 nowMs)
{
    // Unsigned subtraction stays right when the millisecond counter wraps. Ignored presses do not
    // move lastRecPlayMs: after one at 1000, 1040 is ignored but 1070 counts.
    if (nowMs - lastRecPlayMs < recPlayDebounceMs)
        return {};

    lastRecPlayMs = nowMs;
    clearedLed = false;

    const auto status = engine.status();

    switch (status.state)
    {
        case LoopEngine::idle:
        case LoopEngine::echoStopping:
            // With resetRequested set, a positive loopLength does not count as a loop to play, so
            // the press records.
            if (status.resetRequested || status.loopLength <= 0)
            {
                engine.startRecording();
                return StatusWord::rec;
            }

            engine.play();
            return StatusWord::play;

        case LoopEngine::recording:
            engine.play();
            return StatusWord::play;

        case LoopEngine::playing:
            engine.startOverdub();
            return StatusWord::dub;

        case LoopEngine::overdubbing:
            engine.switchOverdubToPlay();
            return StatusWord::play;

        default:
            return {};
    }
}

juce::String TransportController::pressUndo()
{
    clearedLed = false;
    return engine.undo() ? StatusWord::undo : StatusWord::noUndo;
}

juce::String TransportController::pressRedo()
{
    clearedLed = false;
    return engine.redo() ? StatusWord::redo : StatusWord::noRedo;
}

juce::String TransportController::pressBack5()
{
    clearedLed = false;
    return engine.backFive() > 0 ? StatusWord::back5 : StatusWord::noUndo;
}

juce::String TransportController::pressBringItBack()
{
    clearedLed = false;
    return engine.redoAll() > 0 ? StatusWord::allBack : StatusWord::noRedo;
}

juce::String TransportController::pressStop()
{
    clearedLed = false;
    engine.stop();
    return StatusWord::stopped;
}

juce::String TransportController::pressClear()
{
    engine.clear();
    clearedLed = true;
    return StatusWord::cleared;
}

//==============================================================================================
TransportController::StopPress& TransportController::pressOf (PressSource source) noexcept
{
    // The enum value is the index, so a new source also needs a larger stopPresses.
    return stopPresses[(size_t) source];
}

const TransportController::StopPress& TransportController::pressOf (PressSource source) const noexcept
{
    return stopPresses[(size_t) source];
}

void TransportController::stopPressed (PressSource source, juce::uint32 nowMs)
{
    pressOf (source) = { nowMs, true };
}

juce::String TransportController::stopReleased (PressSource source, juce::uint32 nowMs)
{
    auto& press = pressOf (source);

    // Reading and clearing the flag in one step lets a press serve one release only; without a
    // press, pressedAtMs is stale and must not be measured.
    if (! std::exchange (press.recorded, false))
        return pressStop();

    return stopHeldFor (nowMs - press.pressedAtMs);
}

juce::String TransportController::stopHeldFor (juce::uint32 heldMs)
{
    // The limit itself clears: 2000 ms clears, 1999 ms stops.
    return heldMs >= stopHoldToClearMs ? pressClear() : pressStop();
}

bool TransportController::isStopHeld (PressSource source) const noexcept
{
    return pressOf (source).recorded;
}

void TransportController::stopPressEnded (PressSource source)
{
    pressOf (source).recorded = false;
}

//==============================================================================================
juce::String TransportController::followEngine (const juce::String& shownWord)
{
    const auto engineState = engine.status().state;
    const bool takeClosedByItself = lastEngineState == LoopEngine::recording && engineState == LoopEngine::playing;
    lastEngineState = engineState;

    // A REC/PLAY press can cause the same state change between two polls, but its own word has
    // then replaced "REC" on the display.
    return takeClosedByItself && shownWord == StatusWord::rec ? StatusWord::play : juce::String();
}
