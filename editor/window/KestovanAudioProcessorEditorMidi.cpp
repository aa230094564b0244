/*
 * Turns queued MIDI events into learned bindings, lit buttons and transport actions. Each drained
 * event is offered first to an armed learn, then lights the buttons it matches, and reaches the
 * transport only while no slicer is open. A learn waits either on a pad (padLearnIndex) or on a
 * button (learnTarget), and key presses read and end that same state. STOP is decided at its
 * release, so its pending hold is dropped when the slicer opens or its binding is relearned.
 */
#include "editor/window/KestovanAudioProcessorEditor.h"

#include "engine/plugin/PadMidiCode.h"

namespace
{
    /** A burst of MIDI (a controller swept from end to end) is spread over several ticks rather
        than held up a frame. */
    constexpr int maxLearnEventsPerTick = 64;

    constexpr auto midiSource = TransportController::PressSource::midi;

    namespace StatusWord
    {
        constexpr auto learn = "LEARN";
        constexpr auto learned = "LEARNED";
    }
}

//==============================================================================================
void KestovanAudioProcessorEditor::drainLearnEvents()
{
    MidiLearnEvent event;

    // The count is tested before the pop, so at the limit no event is taken and lost; the rest
    // wait for the next call.
    for (int i = 0; i < maxLearnEventsPerTick && audioProcessor.popLearnEvent (event); ++i)
        handleMidiEvent (event.number, event.channel, event.on, event.isCC);
}

bool KestovanAudioProcessorEditor::bindingMatches (const ButtonMapping& binding, int number, int channel, bool isCC) noexcept
{
    // A negative note means unbound. A negative matchMode takes notes and controllers alike, 1
    // takes controllers only, and 0 takes notes only: with matchMode 0, controller 60 does not
    // match note 60.
    return binding.note >= 0 && number == binding.note && channel == binding.channel
        && (binding.matchMode < 0 || isCC == (binding.matchMode == 1));
}

//==============================================================================================
void KestovanAudioProcessorEditor::armButtonLearn (MidiLearnButton* button)
{
    // Cancelling comes before the null check, so passing null simply ends the current learn.
    cancelLearn();

    if (button == nullptr)
        return;

    button->learnArmed = true;
    learnTarget = button;
    setStatus (StatusWord::learn);
}

void KestovanAudioProcessorEditor::armPadLearn (int pad)
{
    // Unlike a null button, a pad out of range leaves a learn in progress armed.
    if (! juce::isPositiveAndBelow (pad, PadBank::numPads))
        return;

    cancelLearn();
    padLearnIndex = pad;
    highlightLearnPad (pad);
    setStatus (StatusWord::learn);
}

void KestovanAudioProcessorEditor::cancelLearn()
{
    // The flag sits on the button itself, so it must be cleared before the pointer to it is
    // dropped.
    if (learnTarget != nullptr)
        learnTarget->learnArmed = false;

    learnTarget = nullptr;
    padLearnIndex = -1;
    highlightLearnPad (-1);
}

void KestovanAudioProcessorEditor::learningFinished()
{
    // This clears learnTarget and padLearnIndex, so callers store what was learned first.
    cancelLearn();
    setStatus (StatusWord::learned);
}

void KestovanAudioProcessorEditor::highlightLearnPad (int pad)
{
    if (padStrip != nullptr)
        padStrip->setHighlightedPad (pad);
}

bool KestovanAudioProcessorEditor::isSlicerOpen() const
{
    return slicerComponent != nullptr;
}

void KestovanAudioProcessorEditor::slicerOpened()
{
    cancelLearn();
    forgetMidiStopHold();
}

//==============================================================================================
void KestovanAudioProcessorEditor::handleMidiEvent (int number, int channel, bool on, bool isCC)
{
    // An event that teaches a binding is used up here: it neither lights nor fires the button it
    // was just bound to. Releases never teach.
    if (on && learnPadFromMidi (number, channel, isCC))
        return;

    if (on && learnButtonFromMidi (number, channel, isCC))
        return;

    // Done before the slicer check, so buttons still light while the slicer is open.
    if (on)
        lightMidiHits (number, channel, isCC);

    if (isSlicerOpen())
    {
        // The release of a STOP press is not seen while the slicer is open; a hold left pending
        // would time a later lone release against this press and clear the loop.
        if (bindingMatches (stopButton.binding, number, channel, isCC))
            forgetMidiStopHold();

        return;
    }

    dispatchMidi (number, channel, on, isCC);
}

bool KestovanAudioProcessorEditor::learnPadFromMidi (int number, int channel, bool isCC)
{
    if (! juce::isPositiveAndBelow (padLearnIndex, PadBank::numPads))
        return false;

    audioProcessor.setPadMidiCode (padLearnIndex, PadMidiCode::make (number, channel, isCC));
    learningFinished();
    return true;
}

bool KestovanAudioProcessorEditor::learnButtonFromMidi (int number, int channel, bool isCC)
{
    if (learnTarget == nullptr || ! learnTarget->learnArmed)
        return false;

    auto& button = *learnTarget;
    button.binding.note = number;
    button.binding.channel = channel;
    button.binding.isCC = isCC;
    // The learned kind becomes strict, so a button taught by a note no longer answers a controller
    // of the same number.
    button.binding.matchMode = isCC ? 1 : 0;
    storeLearnedBinding (button, BindingPart::midi);

    // A press held on STOP's old binding would otherwise be released by its new one.
    if (&button == &stopButton)
        forgetMidiStopHold();

    learningFinished();
    return true;
}

void KestovanAudioProcessorEditor::lightMidiHits (int number, int channel, bool isCC)
{
    const auto buttons = transportButtons();
    const auto time = now();

    // Slot i of midiHitMs belongs to button i, so transportButtons must list at least as many
    // buttons, in the same order.
    for (size_t i = 0; i < std::size (midiHitMs); ++i)
        if (bindingMatches (buttons[i]->binding, number, channel, isCC))
            midiHitMs[i] = time;
}

// The first button that takes the event ends the search, whereas a key fires every button bound to
// it.
void KestovanAudioProcessorEditor::dispatchMidi (int number, int channel, bool on, bool isCC)
{
    for (auto* button : transportButtons())
    {
        if (! bindingMatches (button->binding, number, channel, isCC))
            continue;

        if (button == &stopButton)
        {
            midiStopEvent (on);
            return;
        }

        // A release of any other button is passed over, so that a button further on may take it.
        if (on)
        {
            performButtonAction (button);
            return;
        }
    }
}

void KestovanAudioProcessorEditor::midiStopEvent (bool on)
{
    if (on)
    {
        // Every further on-value of a pedal restarts the hold.
        transport.stopPressed (midiSource, now());
        return;
    }

    // A release without a pending hold, such as one whose press was forgotten, does nothing.
    if (transport.isStopHeld (midiSource))
        setStatus (transport.stopReleased (midiSource, now()));
}

void KestovanAudioProcessorEditor::forgetMidiStopHold()
{
    transport.stopPressEnded (midiSource);
}

//==============================================================================================
int KestovanAudioProcessorEditor::transportIndexOf (const MidiLearnButton* button)
{
    const auto buttons = transportButtons();

    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == button)
            return (int) i;

    return -1;
}

void KestovanAudioProcessorEditor::storeLearnedBinding (const MidiLearnButton& button, BindingPart learned)
{
    // The position in transportButtons is cast to TransportButton, so both must keep the same
    // order or the binding is saved under another button.
    const auto index = transportIndexOf (&button);

    if (index < 0)
        return;

    // What was learned replaces its part of the saved binding; the other part stays as saved.
    auto saved = audioProcessor.getBinding ((TransportButton) index);

    if (learned == BindingPart::midi)
    {
        saved.note = button.binding.note;
        saved.channel = button.binding.channel;
        saved.isCC = button.binding.isCC;
        saved.matchMode = button.binding.matchMode;
    }
    else
    {
        saved.keyCode = button.binding.keyCode;
    }

    audioProcessor.setBinding ((TransportButton) index, saved);
}
