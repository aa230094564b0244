#include "editor/window/KestovanAudioProcessorEditor.h"

namespace
{
    /** On Linux a key's code is the character it types, so Shift and Caps Lock would make 'q' and
        'Q' two keys. A letter is kept as its capital, which is also how key codes stored on other
        systems name it, and a binding answers its key in any shift state. */
    int foldedKeyCode (int code)
    {
        if (code > 0 && code < 0x10000 && juce::CharacterFunctions::isLetter ((juce::juce_wchar) code))
            return (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);

        return code;
    }
}

bool KestovanAudioProcessorEditor::isStandalone() const
{
    return audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

//==============================================================================================
bool KestovanAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (! isStandalone())
        return false;

    // The slicer uses every key itself.
    if (isSlicerOpen())
        return true;

    const auto code = foldedKeyCode (key.getKeyCode());

    if (code == 0)
        return false;

    if (learnKey (code))
        return true;

    // The operating system repeats a held key; the press has fired already.
    if (isHeld (code))
        return true;

    if (fireKey (code))
    {
        holdKey (code);
        return true;
    }

    // Left to the framework, Tab would move the focus on to the wrapper's own buttons, where the
    // bound keys no longer reach the looper and Return opens a menu.
    return key.isKeyCode (juce::KeyPress::tabKey);
}

bool KestovanAudioProcessorEditor::learnKey (int code)
{
    if (juce::isPositiveAndBelow (padLearnIndex, PadBank::numPads))
    {
        audioProcessor.setPadKeyCode (padLearnIndex, code);
    }
    else if (learnTarget != nullptr && learnTarget->learnArmed)
    {
        learnTarget->binding.keyCode = code;
        storeLearnedBinding (*learnTarget, BindingPart::key);
    }
    else
    {
        return false;
    }

    // The learning press is held like any other: its repeats fire nothing, and its release runs
    // STOP's rule when it is STOP's key.
    holdKey (code);
    learningFinished();
    return true;
}

bool KestovanAudioProcessorEditor::fireKey (int code)
{
    bool matched = false;

    for (int pad = 0; pad < PadBank::numPads; ++pad)
    {
        if (foldedKeyCode (audioProcessor.getPadKeyCode (pad)) == code)
        {
            audioProcessor.triggerPad (pad);
            matched = true;
        }
    }

    for (auto* button : transportButtons())
    {
        if (foldedKeyCode (button->binding.keyCode) != code)
            continue;

        matched = true;

        // STOP decides at the release.
        if (button != &stopButton)
            performButtonAction (button);
    }

    return matched;
}

void KestovanAudioProcessorEditor::holdKey (int code)
{
    // Listed twice, one release would run STOP's rule twice.
    if (! isHeld (code))
        heldKeys.add ({ code, now() });
}

bool KestovanAudioProcessorEditor::isHeld (int code) const
{
    for (const auto& held : heldKeys)
        if (held.keyCode == code)
            return true;

    return false;
}

//==============================================================================================
bool KestovanAudioProcessorEditor::keyStateChanged (bool)
{
    if (isStandalone())
        checkHeldKeys();

    return false;
}

void KestovanAudioProcessorEditor::checkHeldKeys()
{
    const auto stopKey = foldedKeyCode (stopButton.binding.keyCode);

    const auto time = now();

    for (int i = heldKeys.size(); --i >= 0;)
    {
        auto& held = heldKeys.getReference (i);

        if (isKeyDown (held.keyCode))
        {
            held.seenUp = false;
            continue;
        }

        if (! held.seenUp)
        {
            held.seenUp = true;
            held.upSinceMs = time;
            continue;
        }

        if (time - held.upSinceMs < keyReleaseConfirmMs)
            continue;

        const auto released = held;
        heldKeys.remove (i);

        // A STOP key let go while the slicer had the keys is not a press of the looper's.
        if (isSlicerOpen())
            continue;

        // The hold ends where the key was first found up, not where that was confirmed.
        if (released.keyCode == stopKey)
            setStatus (transport.stopHeldFor (released.upSinceMs - released.pressTimeMs));
    }
}

void KestovanAudioProcessorEditor::focusLost (FocusChangeType)
{
    // A key let go in another window is seen only once the focus comes back, and STOP would read
    // the whole time away as a hold and clear the loop. The held keys are forgotten instead.
    heldKeys.clearQuick();
}

void KestovanAudioProcessorEditor::takeKeyboardFocusOnceShowing()
{
    // Nothing else in the standalone window takes the focus at start, and the keys would do
    // nothing until the first click.
    if (keyboardFocusTaken || ! isStandalone() || ! isShowing())
        return;

    keyboardFocusTaken = true;
    grabKeyboardFocus();
}
