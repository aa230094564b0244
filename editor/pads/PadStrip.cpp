/*
 * Lays out, paints and polls the pad band. The knob, the switches and dropped files act straight
 * on the processor, and a timer reads the processor back, so a change made elsewhere reaches the
 * screen too. On a tick each pad first takes in its trigger count and then decides whether it must
 * repaint. Pick mode, the learn mark and the drag mark are the strip's own state, which the pads
 * read when they work out their picture.
 */
#include "editor/pads/PadStrip.h"

#include "editor/faceplate/FaceplatePalette.h"
#include "editor/pads/PadStripPad.h"
#include "engine/files/FileKinds.h"
#include "engine/plugin/PadMidiCode.h"

#include <cmath>

namespace
{
    namespace StripColours
    {
        // clang-format off
        const juce::Colour top      { 0xFF141A22 };
        const juce::Colour topEdge  { 0xFF2A3542 };
        const juce::Colour title    { 0x8CFFFFFF };
        const juce::Colour hint     { 0x61FFFFFF };
        const juce::Colour caption  { 0xCCFFFFFF };
        // clang-format on
    }

    constexpr int padLeft = 12, padPitch = 76, padTop = 22, padWidth = 70, padHeight = 90;
    constexpr double defaultPadLevel = 1.0;
    constexpr float dimmedAlpha = 0.22f;

    // A dragged path may come from anywhere; only its extension is judged.
    bool isAudioFilePath (const juce::String& path)
    {
        return FileKinds::isAudioFile (juce::File::createFileWithoutCheckingPath (path));
    }
}

//==============================================================================================
juce::String describePadMapping (int32_t code)
{
    if (code < 0)
        return {};

    const auto channel = PadMidiCode::channel (code);
    const auto suffix = channel == 1 ? juce::String() : " ch" + juce::String (channel);
    const auto number = PadMidiCode::number (code);

    if (PadMidiCode::isController (code))
        return "CC" + juce::String (number) + suffix;

    // Note 60 reads C3; a number of 128 or above names no note and leaves the suffix alone.
    return juce::MidiMessage::getMidiNoteName (number, true, true, 3) + suffix;
}

//==============================================================================================
PadStrip::PadStrip (KestovanAudioProcessor& owner, juce::LookAndFeel& knobLookAndFeel)
    : processor (owner)
{
    // The strip, its pads and its controls all refuse the keyboard focus, so that a click does not
    // make one of them the receiver of key presses.
    setWantsKeyboardFocus (false);
    // resized() and the timer use every pad without a null check, so the pads must exist before
    // either can run.
    setUpPads();
    setUpKnob (knobLookAndFeel);
    setUpLabel();
    setUpSwitches();
    startTimer (33);
}

PadStrip::~PadStrip()
{
    // The look-and-feel belongs to the editor, which destroys it after the strip.
    padLevelKnob.setLookAndFeel (nullptr);
}

void PadStrip::setUpPads()
{
    for (int i = 0; i < PadBank::numPads; ++i)
    {
        auto& pad = padComponents[i];
        pad = std::make_unique<Pad> (*this, i);
        pad->setRepaintsOnMouseActivity (true);
        pad->setWantsKeyboardFocus (false);
        addAndMakeVisible (*pad);
    }
}

void PadStrip::setUpKnob (juce::LookAndFeel& knobLookAndFeel)
{
    addAndMakeVisible (padLevelKnob);
    padLevelKnob.setLookAndFeel (&knobLookAndFeel);
    padLevelKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    padLevelKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    padLevelKnob.setRange (0.0, maxLevel, 0.01);
    // Alt + click resets it too, but Linux window managers take Alt + drag for themselves.
    padLevelKnob.setDoubleClickReturnValue (true, defaultPadLevel);
    padLevelKnob.setWantsKeyboardFocus (false);
    // Set without notification, and before onValueChange exists, so that opening the strip does
    // not write to the bank: a restored level of 2.0 shows as 1.5 here and stays 2.0 there.
    padLevelKnob.setValue (processor.getPads().padsLevel.load(), juce::dontSendNotification);
    padLevelKnob.onValueChange = [this] { processor.getPads().padsLevel.store ((float) padLevelKnob.getValue()); };
}

void PadStrip::setUpLabel()
{
    addAndMakeVisible (padLevelLabel);
    padLevelLabel.setText ("PAD LEVEL", juce::dontSendNotification);
    padLevelLabel.setJustificationType (juce::Justification::centred);
    padLevelLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    padLevelLabel.setColour (juce::Label::textColourId, StripColours::caption);
    padLevelLabel.setInterceptsMouseClicks (false, false);
    padLevelLabel.setWantsKeyboardFocus (false);
}

void PadStrip::setUpSwitches()
{
    addAndMakeVisible (toLoopButton);
    toLoopButton.setWantsKeyboardFocus (false);
    // Without notification this does not count as a click. onClick runs after the button has
    // flipped, so it stores the new state.
    toLoopButton.setToggleState (processor.getPadsToLoop(), juce::dontSendNotification);
    toLoopButton.setTooltip ("On: pads are recorded into the loop like your input. Off: pads play on top only.");
    toLoopButton.onClick = [this] { processor.setPadsToLoop (toLoopButton.getToggleState()); };

    addAndMakeVisible (hipHopButton);
    hipHopButton.setWantsKeyboardFocus (false);
    hipHopButton.setToggleState (processor.getPads().retriggerMode.load(), juce::dontSendNotification);
    hipHopButton.setTooltip ("On: hitting a pad that's still playing cuts it off and starts it again. "
                             "Off: every hit plays to the end, on top of the last one.");
    hipHopButton.onClick = [this] { processor.getPads().retriggerMode.store (hipHopButton.getToggleState()); };
}

//==============================================================================================
juce::Rectangle<int> PadStrip::getPadBounds (int pad) noexcept
{
    // Pad 0 covers x 12 to 81. Pad 7, the last, starts at 12 + 76 × 7 = 544 and ends before 614,
    // left of the level label at 620.
    return { padLeft + padPitch * pad, padTop, padWidth, padHeight };
}

void PadStrip::resized()
{
    for (int i = 0; i < PadBank::numPads; ++i)
        padComponents[i]->setBounds (getPadBounds (i));

    padLevelKnob.setBounds (634, 22, 64, 64);
    // The label is centred under the knob, both on x = 666. It reaches below the switches, which
    // start at x = 704, but the lower switch ends at y = 86, above the label's 88.
    padLevelLabel.setBounds (620, 88, 92, 16);
    toLoopButton.setBounds (704, 30, 96, 24);
    hipHopButton.setBounds (704, 62, 96, 24);
}

void PadStrip::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (StripColours::top, 0.0f, 0.0f, FaceplatePalette::backdrop, 0.0f,
                                             (float) getHeight(), false));
    g.fillAll();
    g.setColour (StripColours::topEdge);
    g.drawHorizontalLine (0, 0.0f, (float) getWidth());

    g.setFont (juce::Font (11.0f, juce::Font::bold));

    // The prompt takes the place of the title and the hints, because the hints describe clicks
    // that pick mode turns off.
    if (pickMode)
    {
        g.setColour (FaceplatePalette::accent);
        g.drawText ("PICK A PAD FOR THE SLICE", 14, 4, 300, 14, juce::Justification::centredLeft, true);
        return;
    }

    g.setColour (StripColours::title);
    g.drawText ("ONE-HIT PADS", 14, 4, 200, 14, juce::Justification::centredLeft, true);
    g.setColour (StripColours::hint);
    g.setFont (juce::Font (10.5f));
    g.drawText ("click = play     right-click = learn MIDI     shift + right-click = load, clear, volume", 110, 4, 500,
                14, juce::Justification::centredLeft, true);
}

//==============================================================================================
void PadStrip::timerCallback()
{
    // One time and one empty pad serve the whole tick, so that all pads are judged by the same
    // moment.
    const auto time = now();
    const auto firstEmptyPad = firstEmptyPadWhilePicking();
    auto& pads = processor.getPads();

    for (int i = 0; i < PadBank::numPads; ++i)
    {
        // Done before the repaint check, so that a hit counted since the last tick flashes in this
        // one.
        padComponents[i]->noteTriggerCount (pads.triggerCounts[(size_t) i].load(), time);
        // Looked at every tick: the flash, the volume overlay, the sounding glow and the learn
        // pulse move with the clock, not with any event.
        padComponents[i]->repaintIfChanged (time, firstEmptyPad);
    }

    followProcessor();
}

void PadStrip::followProcessor()
{
    // A value changed elsewhere, by a restored state for one, shows within a tick.
    if (toLoopButton.getToggleState() != processor.getPadsToLoop())
        toLoopButton.setToggleState (processor.getPadsToLoop(), juce::dontSendNotification);

    const auto retrigger = processor.getPads().retriggerMode.load();

    if (hipHopButton.getToggleState() != retrigger)
        hipHopButton.setToggleState (retrigger, juce::dontSendNotification);

    // A level above the knob's end stop stays in the bank until the knob is moved.
    const auto level = (double) processor.getPads().padsLevel.load();

    // The bank holds a float and the knob a double: 0.8 comes back as about 0.80000001, which an
    // exact comparison would take for a change on every tick. One knob step, 0.01, is well above
    // the tolerance.
    if (std::abs (padLevelKnob.getValue() - level) > 0.001)
        padLevelKnob.setValue (level, juce::dontSendNotification);
}

void PadStrip::repaintPads()
{
    for (auto& pad : padComponents)
        pad->repaint();
}

//==============================================================================================
void PadStrip::setPickMode (bool on)
{
    if (on == pickMode)
        return;

    pickMode = on;

    for (juce::Component* control : std::initializer_list<juce::Component*> { &padLevelKnob, &padLevelLabel,
                                                                              &toLoopButton, &hipHopButton })
    {
        control->setAlpha (on ? dimmedAlpha : 1.0f);
        control->setEnabled (! on);
    }

    for (auto& pad : padComponents)
        pad->setMouseCursor (on ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // Repainting the strip redraws the pads lying on it too, so they change their look at once
    // instead of at the next tick.
    repaint();
}

void PadStrip::setHighlightedPad (int pad)
{
    highlightedPad = pad;
    repaintPads();
}

int PadStrip::getPadAt (int x, int y) const
{
    // Right and bottom edges lie outside: x = 81 is still pad 0, 82 to 87 are the gap and 88 is
    // pad 1. Before the first layout the pads have no size, so nothing is found.
    for (int i = 0; i < PadBank::numPads; ++i)
        if (padComponents[i]->getBounds().contains (x, y))
            return i;

    return -1;
}

int PadStrip::findFirstEmptyPad() const
{
    for (int i = 0; i < PadBank::numPads; ++i)
    {
        const auto info = processor.getPads().getPadInfo (i);

        // A loading pad counts as taken, so a second sound sent before the first has arrived gets
        // another pad. A pad with only a status holds no sound and counts as empty.
        if (! info.hasSample && ! info.loading)
            return i;
    }

    return -1;
}

int PadStrip::firstEmptyPadWhilePicking() const
{
    return pickMode ? findFirstEmptyPad() : -1;
}

void PadStrip::reportStatus (const juce::String& word)
{
    if (onStatusText != nullptr)
        onStatusText (word);
}

// The function must be callable: now() calls it unchecked from the timer, from painting and from
// mouse handling.
void PadStrip::setClock (std::function<juce::uint32()> millisecondClock)
{
    clock = std::move (millisecondClock);
}

juce::uint32 PadStrip::now() const
{
    return clock();
}

//==============================================================================================
bool PadStrip::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One audio file is enough to accept the drag; filesDropped() passes over files of other
    // kinds.
    for (const auto& file : files)
        if (isAudioFilePath (file))
            return true;

    return false;
}

void PadStrip::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto pad = getPadAt (x, y);

    if (pad == dragHoverPad)
        return;

    dragHoverPad = pad;
    repaintPads();
}

void PadStrip::fileDragExit (const juce::StringArray&)
{
    dragHoverPad = -1;
    repaintPads();
}

void PadStrip::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The drop ends the drag, so the hover mark is taken off here as it is in fileDragExit().
    dragHoverPad = -1;

    // Several files fill the pads from the one under the pointer on; a drop beside the pads
    // starts at the first.
    auto next = juce::jmax (0, getPadAt (x, y));

    for (const auto& file : files)
    {
        if (next >= PadBank::numPads)
            break;

        // A file of another kind uses up no pad. Dropping a.wav, b.txt, c.wav and d.wav on pad
        // index 6 loads a.wav into 6 and c.wav into 7, and the check above stops at d.wav. Pads
        // already in use are not skipped.
        if (! isAudioFilePath (file))
            continue;

        processor.getPads().loadPad (next++, juce::File (file).getFullPathName());
    }

    reportStatus ("PAD LOAD");
    repaintPads();
}
