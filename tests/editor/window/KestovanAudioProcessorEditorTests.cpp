/*
 * Opens the plug-in window over a real processor and checks its layout, its start values, and the
 * traffic between knobs, engine and restored state. Most tests build an EditorHarness, some with a
 * lambda that prepares the processor before the window exists, so the window has to pick those
 * values up while opening. Time only moves by hand: runAudio() feeds blocks to the engine, tick()
 * lets the window look at it, and deliverPostedMessages() sends out slider changes that were
 * posted. A check placed before one of these calls therefore shows what must not have happened
 * yet.
 */
#include "fixtures/EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    struct PlacedControl
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };

    // Searches direct children only and returns the first match, or null when no child has the
    // name. Several children share the empty name, so this only suits the named buttons.
    juce::Component* childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    // Sends all the notes in a single block. Event i is stamped at sample i, so count has to stay
    // within EditorHarness::blockSize for each note to lie inside the block.
    void playNotes (KestovanAudioProcessor& processor, int count)
    {
        juce::AudioBuffer<float> buffer (2, EditorHarness::blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i);

        processor.processBlock (buffer, midi);
    }
}

TEST (KestovanAudioProcessorEditor, IsAFixedWindowWithEveryControlOnItsPrintedPart)
{
    EditorHarness harness;
    auto& editor = harness.editor();

    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), 924);
    EXPECT_FALSE (editor.isResizable());

    // clang-format off
    const PlacedControl buttons[] = {
        { "BACK 5", { 274, 442, 74, 25 } },     { "BRING IT BACK!", { 408, 442, 91, 55 } },
        { "CLEAR", { 662, 442, 83, 27 } },      { "REC/PLAY", { 60, 532, 181, 201 } },
        { "UNDO", { 249, 532, 154, 201 } },     { "REDO", { 410, 532, 153, 201 } },
        { "STOP", { 570, 532, 188, 201 } },     { "SAVE LOOP", { 71, 215, 85, 30 } },
        { "LOAD LOOP", { 160, 215, 85, 30 } },  { "SLICE", { 71, 278, 174, 26 } },
    };
    // clang-format on

    for (const auto& placed : buttons)
    {
        // The cast gives null both for a missing child and for one that is not a button, so the
        // ASSERT below covers both before the pointer is used.
        auto* button = dynamic_cast<juce::Button*> (childNamed (editor, placed.name));
        ASSERT_NE (button, nullptr) << placed.name;
        EXPECT_EQ (button->getBounds(), placed.bounds) << placed.name;
        EXPECT_EQ (button->getButtonText(), placed.name);
        EXPECT_TRUE (button->isVisible()) << placed.name;
    }

    // The knobs are 116 wide and stand 242 apart, and the last ends at 584 + 116 = 700, which
    // leaves the same margin of 100 on both sides of the 800 wide window.
    EXPECT_EQ (harness.knob (0).getBounds(), juce::Rectangle<int> (100, 42, 116, 116));
    EXPECT_EQ (harness.knob (1).getBounds(), juce::Rectangle<int> (342, 42, 116, 116));
    EXPECT_EQ (harness.knob (2).getBounds(), juce::Rectangle<int> (584, 42, 116, 116));
    EXPECT_EQ (harness.statusDisplay().getBounds(), juce::Rectangle<int> (256, 211, 284, 90));
    EXPECT_EQ (harness.echoStopToggle().getBounds(), juce::Rectangle<int> (71, 252, 22, 22));
    EXPECT_EQ (harness.echoStopCaption().getBounds(), juce::Rectangle<int> (97, 252, 148, 22));

    // Children are added in declaration order: knobs, display, switch and caption, the three
    // text buttons, the seven transport buttons, then the pad strip.
    juce::StringArray order;

    for (auto* child : editor.getChildren())
        order.add (child->getName());

    // Six bars before SAVE LOOP stand for six children with empty names, and the bar at the end
    // for the unnamed pad strip. Adding, naming or reordering a child changes this string.
    EXPECT_EQ (order.joinIntoString ("|"),
               "||||||SAVE LOOP|LOAD LOOP|SLICE|REC/PLAY|UNDO|REDO|STOP|BACK 5|BRING IT BACK!|CLEAR|");

    auto* strip = dynamic_cast<PadStrip*> (editor.getChildren().getLast());
    ASSERT_NE (strip, nullptr) << "the pad strip is the last child";
    // The strip fills the foot of the window: its top at 800 plus its height of 124 gives the
    // editor's 924.
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 800, 800, 124));
    EXPECT_TRUE (strip->isVisible());
}

TEST (KestovanAudioProcessorEditor, StartsWithItsCaptionsTheIdleWordAndTheSwitchFromTheProcessor)
{
    // Echo stop is on unless told otherwise, so it is turned off before the window opens. A switch
    // that merely kept a default of its own would then show the wrong state.
    EditorHarness harness ([] (KestovanAudioProcessor& p) { p.setEchoStopEnabled (false); });

    EXPECT_EQ (harness.status(), "IDLE");
    EXPECT_FALSE (harness.echoStopToggle().getToggleState());
    // The switch carries no text of its own; the words beside it belong to a separate label.
    EXPECT_EQ (harness.echoStopToggle().getButtonText(), "");
    EXPECT_EQ (harness.echoStopCaption().getText(), "Echo Stop");
    EXPECT_EQ (harness.echoStopCaption().findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (harness.textButton ("SAVE LOOP").findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_EQ (harness.textButton ("SLICE").getTooltip(),
               "Pick the exact loop out of a sound file, or trim the current loop, so it sits on the beat");

    // Both start as true so that the false expected below can only come from the call, which fills
    // them by reference.
    bool interceptsSelf = true, interceptsChildren = true;
    harness.statusDisplay().getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_FALSE (interceptsSelf);
    EXPECT_FALSE (interceptsChildren);
}

TEST (KestovanAudioProcessorEditor, KnobsTurnFromNothingToFullInHundredthsWithTheFrameworksSweep)
{
    EditorHarness harness;

    for (int i = 0; i < 3; ++i)
    {
        auto& knob = harness.knob (i);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_EQ (knob.getMaximum(), 1.0);
        EXPECT_EQ (knob.getInterval(), 0.01);
        // Angles run clockwise from the top, so the knob turns from 216 to 504 degrees: a sweep of
        // 288 degrees with a gap of 72 at the bottom.
        EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
        EXPECT_TRUE (knob.getRotaryParameters().stopAtEnd);
        EXPECT_NE (dynamic_cast<RotaryKnobLookAndFeel*> (&knob.getLookAndFeel()), nullptr);
    }
}

TEST (KestovanAudioProcessorEditor, KnobsActOnTheEngineAndTheSwitchOnEchoStop)
{
    EditorHarness harness;
    auto& engine = harness.processor.getEngine();

    // A synchronous notification runs the knob's handler inside setValue, so the engine can be
    // read without delivering messages. Three different values make a handler wired to the wrong
    // knob show up.
    harness.knob (0).setValue (0.25, juce::sendNotificationSync);
    harness.knob (1).setValue (0.75, juce::sendNotificationSync);
    harness.knob (2).setValue (0.5, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (engine.getLoopLevel(), 0.25f);
    EXPECT_FLOAT_EQ (engine.getInputLevel(), 0.75f);
    EXPECT_FLOAT_EQ (harness.processor.getBrightness(), 0.5f);

    auto& toggle = harness.echoStopToggle();
    // Without this start the switch-off below would prove nothing, as the flags could have been
    // false all along.
    ASSERT_TRUE (toggle.getToggleState());
    // The state is changed silently and the handler called by hand, in the order of a real click:
    // the handler finds the new state already set.
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.onClick();

    EXPECT_FALSE (harness.processor.isEchoStopEnabled());
    EXPECT_FALSE (engine.isEchoStopActive());
}

// A stored level outside the knob's range, or between its steps, is corrected by a round trip: the
// knob limits and rounds it, and its posted change writes the result to the engine. So 1.5 becomes
// 1.0, -0.2 becomes 0.0, 0.333 goes to the nearest hundredth, 0.33, and 0.5 stays.
TEST (KestovanAudioProcessorEditor, WritesStoredLevelsBackLimitedAndSteppedOnceItIsUp)
{
    struct Case
    {
        float stored;
        float written;
    };
    const Case cases[] = { { 1.5f, 1.0f }, { -0.2f, 0.0f }, { 0.333f, 0.33f }, { 0.5f, 0.5f } };

    for (const auto& c : cases)
    {
        EditorHarness harness ([&c] (KestovanAudioProcessor& p) {
            p.getEngine().setLoopLevel (c.stored);
            p.getEngine().setInputLevel (c.stored);
        });

        // The window is open here but its slider messages are still queued, so the engine must
        // hold the raw value.
        EXPECT_FLOAT_EQ (harness.processor.getEngine().getLoopLevel(), c.stored) << "nothing is written synchronously";

        EditorHarness::deliverPostedMessages();

        EXPECT_FLOAT_EQ (harness.processor.getEngine().getLoopLevel(), c.written) << c.stored;
        EXPECT_FLOAT_EQ (harness.processor.getEngine().getInputLevel(), c.written) << c.stored;
    }
}

TEST (KestovanAudioProcessorEditor, ABrightnessOfNothingIsNotWrittenBack)
{
    // A slider starts at 0 and notifies only when its value changes, so taking over a brightness
    // of 0 posts nothing. The 0.7 set next is the probe: a queued message would put it back to 0.
    EditorHarness harness ([] (KestovanAudioProcessor& p) { p.setBrightness (0.0f); });
    harness.processor.setBrightness (0.7f); // would be overwritten by a late notification

    EditorHarness::deliverPostedMessages();

    EXPECT_FLOAT_EQ (harness.processor.getBrightness(), 0.7f);
    EXPECT_EQ (harness.knob (2).getValue(), 0.0);
}

TEST (KestovanAudioProcessorEditor, ValuesThatAreNotNumbersNeverReachTheKnobs)
{
    // NaN compares false with everything, so a plain range check can let it through; infinity is
    // the other value that is not finite.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    EditorHarness harness ([&] (KestovanAudioProcessor& p) {
        p.getEngine().setLoopLevel (nan);
        p.getEngine().setInputLevel (infinity);
        p.setBrightness (nan);
    });

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (std::isfinite (harness.knob (i).getValue())) << i;

    EditorHarness::deliverPostedMessages();
    // With no usable level to show, the loop knob falls back to full, and its posted change
    // replaces the NaN in the engine with 1.0. The infinite input level ends at 1.0 as well.
    EXPECT_FLOAT_EQ (harness.processor.getEngine().getLoopLevel(), 1.0f);
    EXPECT_FLOAT_EQ (harness.processor.getEngine().getInputLevel(), 1.0f);

    // The same through a restored state on the open window.
    harness.knob (0).setValue (0.4, juce::dontSendNotification);
    // The knob stands at 0.4 at this point, which tells a kept value apart from the 1.0 used while
    // opening. A NaN arriving on an open window must leave the knob where it is.
    harness.processor.getEngine().setLoopLevel (nan);
    harness.processor.getEngine().setInputLevel (-infinity);
    harness.processor.setBrightness (infinity);
    harness.editor().refreshFromState();

    EXPECT_EQ (harness.knob (0).getValue(), 0.4);
    EXPECT_TRUE (std::isfinite (harness.knob (1).getValue()));
    EXPECT_TRUE (std::isfinite (harness.knob (2).getValue()));
    // The brightness is infinite at this point, yet the display's text must still be opaque green.
    EXPECT_EQ (harness.statusDisplay().findColour (juce::Label::textColourId).getARGB(), 0xFF00FF00u);
}

TEST (KestovanAudioProcessorEditor, NotesPlayedBeforeTheWindowOpenedAreDropped)
{
    // The twenty notes pass through the processor before the window is built, so the learn queue
    // has to be empty once the harness exists.
    EditorHarness harness ([] (KestovanAudioProcessor& p) { playNotes (p, 20); });

    MidiLearnEvent event;
    EXPECT_FALSE (harness.processor.popLearnEvent (event));
    EXPECT_EQ (harness.status(), "IDLE");
}

TEST (KestovanAudioProcessorEditor, RefreshTakesOverARestoredStateWithoutRunningTheHandlers)
{
    EditorHarness harness;
    EditorHarness::deliverPostedMessages(); // the knobs' first values have gone out
    auto& p = harness.processor;

    // The values are note, channel, CC flag, match mode and key code, in that order.
    p.setBinding (TransportButton::undo, { 60, 2, false, 0, 65 });
    p.setBinding (TransportButton::stop, { 7, 1, true, 0, 0 });    // flag without the mode
    p.setBinding (TransportButton::clear, { 20, 3, false, 1, 0 }); // mode without the flag
    p.getEngine().setLoopLevel (1.5f);
    p.getEngine().setInputLevel (0.25f);
    p.setEchoStopEnabled (false);
    p.setBrightness (1.7f);

    harness.editor().refreshFromState();

    const auto& undo = harness.transportButton ("UNDO").binding;
    EXPECT_EQ (undo.note, 60);
    EXPECT_EQ (undo.channel, 2);
    EXPECT_EQ (undo.keyCode, 65);
    EXPECT_FALSE (undo.isCC);
    // The match mode decides whether a binding is a CC, not the stored flag: STOP has the flag
    // with mode 0 and becomes a note, CLEAR has mode 1 without the flag and becomes a CC.
    EXPECT_FALSE (harness.transportButton ("STOP").binding.isCC);
    EXPECT_TRUE (harness.transportButton ("CLEAR").binding.isCC);
    EXPECT_EQ (harness.transportButton ("CLEAR").binding.matchMode, 1);

    EXPECT_EQ (harness.knob (0).getValue(), 1.0);
    EXPECT_EQ (harness.knob (1).getValue(), 0.25);
    EXPECT_EQ (harness.knob (2).getValue(), 1.0);
    EXPECT_FALSE (harness.echoStopToggle().getToggleState());

    // Delivering messages here proves that the refresh posted none. Unlike on opening, the clipped
    // 1.0 on the knob must not replace the 1.5 in the engine.
    EditorHarness::deliverPostedMessages();
    EXPECT_FLOAT_EQ (p.getEngine().getLoopLevel(), 1.5f) << "the knob shows its end, the engine keeps the level";
    EXPECT_FLOAT_EQ (p.getBrightness(), 1.7f);
}

TEST (KestovanAudioProcessorEditor, SetsTheStatusWordWithoutTouchingTheLights)
{
    EditorHarness harness;

    harness.click ("CLEAR");
    harness.editor().setStatus ("SAVED");

    EXPECT_EQ (harness.status(), "SAVED");
    // The point lies inside the CLEAR light, which is white while lit.
    const auto clearLed = harness.snapshot().getPixelAt (642, 456);
    EXPECT_EQ (clearLed.getARGB(), 0xFFFFFFFFu) << "the CLEAR light stays lit";
}

TEST (KestovanAudioProcessorEditor, ShowsPlayWhenTheEngineClosesATakeByItself)
{
    EditorHarness harness;
    // The short limit makes the engine end the take itself, with no second press of REC/PLAY.
    harness.processor.getEngine().setMaxLoopSeconds (0.1);

    harness.click ("REC/PLAY");
    harness.tick();
    ASSERT_EQ (harness.status(), "REC");

    // Stops at the first block that ends the take; the bound of 40 keeps the test from hanging if
    // none does, and the ASSERT after it then fails.
    for (int i = 0; i < 40 && harness.processor.getEngine().status().state == LoopEngine::recording; ++i)
        harness.runAudio (1);

    ASSERT_EQ (harness.processor.getEngine().status().state, (int) LoopEngine::playing);
    EXPECT_EQ (harness.status(), "REC") << "nothing changes before the timer looks";

    harness.tick();
    EXPECT_EQ (harness.status(), "PLAY");
}

TEST (KestovanAudioProcessorEditor, LeavesAnyOtherWordWhenATakeClosesByItself)
{
    EditorHarness harness;
    harness.processor.getEngine().setMaxLoopSeconds (0.1);

    harness.click ("REC/PLAY");
    harness.tick();
    // Lower case on purpose: only the exact word REC is replaced by PLAY when a take closes by
    // itself, so a word set by someone else survives.
    harness.editor().setStatus ("rec");

    for (int i = 0; i < 40 && harness.processor.getEngine().status().state == LoopEngine::recording; ++i)
        harness.runAudio (1);

    harness.tick();
    EXPECT_EQ (harness.status(), "rec");
}

TEST (KestovanAudioProcessorEditor, InTheStandaloneProgramOnlyTheWindowTakesKeyboardFocus)
{
    for (auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        // JUCE reads this setting while a processor is being constructed, so it has to be set
        // before the harness is built.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        EditorHarness harness;
        // Put back at once, or processors made by later tests would also take on this wrapper
        // type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        const bool standalone = wrapper == juce::AudioProcessor::wrapperType_Standalone;

        EXPECT_EQ (harness.editor().getWantsKeyboardFocus(), standalone);

        // In the standalone case no button or slider may take the focus, which leaves the keyboard
        // to the window. For VST3 nothing is asserted about the children.
        for (auto* child : harness.editor().getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr)
                if (standalone)
                    EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getName();
    }
}

TEST (KestovanAudioProcessorEditor, AClosingWindowStopsListeningOnlyWhenNoNewerWindowTookItsPlace)
{
    KestovanAudioProcessor processor;

    // createEditor() builds a new window on each call, so two can exist at once. The second one
    // replaces the first as the processor's state listener.
    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());

    // A destructor that cleared the listener without checking whose it is would cut off the second
    // window here.
    first.reset();
    ASSERT_NE (processor.getStateListener(), nullptr);

    juce::MemoryBlock echoStopOff;
    // Wraps the XML in JUCE's binary form, the one setStateInformation is given. The parsed
    // element is a temporary that lives until the end of this statement.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<KestovanState><EchoStop enabled=\"0\"/></KestovanState>"), echoStopOff);
    processor.setStateInformation (echoStopOff.getData(), (int) echoStopOff.getSize());

    juce::ToggleButton* toggle = nullptr;

    for (auto* child : second->getChildren())
        if (auto* echoStop = dynamic_cast<juce::ToggleButton*> (child))
            toggle = echoStop;

    ASSERT_NE (toggle, nullptr);
    EXPECT_FALSE (toggle->getToggleState()) << "the newer window shows the restored state";

    // This window is the registered listener, so closing it must clear the pointer, or the
    // processor would be left calling a destroyed window.
    second.reset();
    EXPECT_EQ (processor.getStateListener(), nullptr);
}
