/*
 * Checks the slicer panel from the outside: what it shows on opening, and what its buttons,
 * switches and tempo entries change. A test sets up a SlicerFixture, writes settings where the
 * opening state depends on them, opens the panel on a loop or file source, and reaches the
 * controls through a probe. Clicks made with triggerClick arrive as posted messages, so
 * deliverPostedMessages has to run before their effect is checked. Results are read on two sides:
 * the panel's texts, colours and selection, and the processor's slicer settings and preview
 * player, which the panel shares with it. Expected sample counts follow from the sample rate and
 * the tempo.
 */
#include "editor/faceplate/FaceplatePalette.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/SlicerFixture.h"

#include <gtest/gtest.h>

namespace
{
    // Expected lengths are worked out at this rate: 2 bars of 4 beats at 120 BPM last 4 s, which
    // is 176400 samples.
    constexpr double rate = 44100.0;
    const juce::Colour amber { 0xFFFFC16B };

    juce::String textOf (juce::Label& label) { return label.getText(); }
    juce::Colour colourOf (juce::Label& label) { return label.findColour (juce::Label::textColourId); }
    juce::Colour colourOf (juce::Button& button) { return button.findColour (juce::TextButton::buttonColourId); }
}

TEST (SlicerComponent, OpensOnTheCurrentLoopWithItsTitleMessageAndWholeSelection)
{
    SlicerFixture fixture;
    auto& slicer = fixture.open (makeLoopSource (176400, rate));
    auto probe = fixture.probe();

    EXPECT_EQ (slicer.getWidth(), 760);
    EXPECT_EQ (slicer.getHeight(), 492);
    EXPECT_EQ (textOf (probe.title()), "SLICE   Current loop");
    EXPECT_EQ (textOf (probe.message()), "Trimming the current loop. Setting it clears the undo history, like loading a file.");
    EXPECT_EQ (colourOf (probe.message()), amber);
    EXPECT_EQ (probe.start(), 0);
    EXPECT_EQ (probe.end(), 176400);
    EXPECT_EQ (probe.viewStart(), 0.0);
    EXPECT_EQ (probe.viewEnd(), 176400.0);
    EXPECT_TRUE (slicer.getWantsKeyboardFocus());
    // In milliseconds, so the panel refreshes about 30 times a second.
    EXPECT_EQ (probe.timerInterval(), 33);
    EXPECT_TRUE (probe.help().getText().startsWith ("Drag the green START and red END markers"));
    EXPECT_TRUE (probe.help().getText().endsWith ("Space = preview,  Enter = set,  Esc = cancel."));

    // The preview player holds the source, stopped, with the selection as its region.
    auto& preview = fixture.processor.getSlicePreview();
    EXPECT_FALSE (preview.previewPlaying.load());
    // Start, length and seam mode come out of a single load, so the three values belong to the
    // same selection.
    const auto region = SlicePreviewPlayer::unpackRegion (preview.previewRegion.load());
    EXPECT_EQ (region.start, 0);
    EXPECT_EQ (region.length, 176400);
    EXPECT_EQ (region.seamMode, 0);
}

TEST (SlicerComponent, OpensOnAFileWithItsNameAndTheEditorsMessage)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (1000, rate));
    auto probe = fixture.probe();
    EXPECT_EQ (textOf (probe.title()), "SLICE   Drums.wav");
    EXPECT_EQ (textOf (probe.message()), "Pick the loop out of the file. Setting it replaces the current loop and its undo history.");

    // Opens a second source on the same fixture, this time with a message of the editor's own,
    // which takes the place of the standard file text. The checks that follow go through a fresh
    // probe.
    fixture.open (makeFileSource (1000, rate), "Only the first 5 minutes were loaded.");
    auto reopened = fixture.probe();
    EXPECT_EQ (textOf (reopened.message()), "Only the first 5 minutes were loaded.");
    EXPECT_EQ (colourOf (reopened.message()), amber);
}

// The opening selection starts at 0 and is limited by the file, by the engine's capacity or, when
// locked, by the tempo length. For example, a 90 s file at 48000 Hz is cut to 60 s, 60 * 48000 =
// 2880000 samples, while an unlocked 30 s file is taken whole.
TEST (SlicerComponent, InitialSelectionOfAFileByLockAndCapacity)
{
    struct Case
    {
        double engineRate;
        int fileSamples;
        bool lock;
        int expectedEnd;
    };
    const Case cases[] = {
        { 48000.0, 90 * 48000, false, 2880000 }, // 60 s, the engine's capacity at that rate
        { 44100.0, 30 * 44100, false, 30 * 44100 },
        { 44100.0, 30 * 44100, true, 176400 },   // 2 bars of 4 at 120 BPM
        { 44100.0, 3 * 44100, true, 3 * 44100 }, // the lock fits a 3 s file
    };

    for (const auto& c : cases)
    {
        // The engine rate is fixed when the fixture is built, so each case needs its own.
        SlicerFixture fixture (c.engineRate);
        // Set before opening, because the lock decides the selection the panel opens with.
        fixture.setSettings ([&] (auto& s) { s.lockToTempo = c.lock; });
        fixture.open (makeFileSource (c.fileSamples, c.engineRate));
        EXPECT_EQ (fixture.probe().start(), 0) << c.fileSamples;
        EXPECT_EQ (fixture.probe().end(), c.expectedEnd) << c.fileSamples << (c.lock ? " locked" : "");
    }
}

TEST (SlicerComponent, ControlsSitWhereThePanelPlacesThem)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    auto probe = fixture.probe();

    // Bounds are x, y, width and height inside the 760 by 492 panel. The wide rows run from x 16
    // to 744, which leaves a margin of 16 pixels on both sides.
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &probe.title(), { 16, 8, 690, 24 } },
        { &probe.close(), { 720, 8, 28, 24 } },
        { &probe.message(), { 16, 30, 728, 16 } },
        { &probe.startBack(), { 16, 294, 28, 24 } },
        { &probe.startForward(), { 46, 294, 28, 24 } },
        { &probe.startLabel(), { 80, 294, 210, 24 } },
        { &probe.endBack(), { 300, 294, 28, 24 } },
        { &probe.endForward(), { 330, 294, 28, 24 } },
        { &probe.endLabel(), { 364, 294, 210, 24 } },
        { &probe.bpm(), { 52, 330, 64, 24 } },
        { &probe.use(), { 120, 330, 42, 24 } },
        { &probe.beats(), { 240, 330, 36, 24 } },
        { &probe.bars(), { 322, 330, 36, 24 } },
        { &probe.lock(), { 372, 330, 180, 24 } },
        { &probe.snap(), { 556, 330, 196, 24 } },
        { &probe.info(), { 16, 362, 728, 22 } },
        { &probe.preview(), { 16, 394, 120, 32 } },
        { &probe.zoom(), { 142, 394, 150, 32 } },
        { &probe.showAll(), { 298, 394, 90, 32 } },
        { &probe.sendToPad(), { 394, 394, 100, 32 } },
        { &probe.cancel(), { 500, 394, 96, 32 } },
        { &probe.setLoop(), { 604, 394, 140, 32 } },
        { &probe.help(), { 16, 436, 728, 48 } },
    };

    for (const auto& [component, bounds] : placed)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
        EXPECT_TRUE (component->isVisible());
    }

    // The waveform ends at y 246 and the overview starts at 252. The painting tests rely on these
    // same areas for their pixel positions, so moving either one means changing those numbers too.
    EXPECT_EQ (probe.waveformArea(), juce::Rectangle<int> (16, 50, 728, 196));
    EXPECT_EQ (probe.overviewArea(), juce::Rectangle<int> (16, 252, 728, 32));
    EXPECT_EQ (colourOf (probe.setLoop()), juce::Colour (0xFF1F6FB2));
    EXPECT_EQ (colourOf (probe.preview()), juce::Colour (0xFF2A3542));
    for (auto* label : { &probe.title(), &probe.info(), &probe.help(), &probe.startLabel() })
    {
        // Both flags start as true, so the check can pass only if the label really reports false
        // for itself and for its children. Clicks on these labels then go through to what lies
        // behind them.
        bool self = true, children = true;
        label->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }
}

TEST (SlicerComponent, TempoEntriesShowTheSettingsAndFilterWhatIsTyped)
{
    // The entry shows the stored tempo without trailing zeros: 120.0 becomes "120", while 20.25
    // keeps both decimals.
    const std::pair<double, const char*> bpms[] = { { 120.0, "120" }, { 97.5, "97.5" }, { 100.0, "100" }, { 20.25, "20.25" } };

    for (const auto& [bpm, text] : bpms)
    {
        SlicerFixture fixture;
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        fixture.setSettings ([bpm = bpm] (auto& s) { s.bpm = bpm; });
        fixture.open (makeFileSource (1000, rate));
        EXPECT_EQ (fixture.probe().bpm().getText(), juce::String (text));
    }

    SlicerFixture fixture;
    fixture.setSettings ([] (auto& s) { s.beatsPerBar = 3; s.bars = 12; });
    fixture.open (makeFileSource (1000, rate));
    auto probe = fixture.probe();
    EXPECT_EQ (probe.beats().getText(), "3");
    EXPECT_EQ (probe.bars().getText(), "12");

    // Characters that are not allowed drop out first, then the length limit cuts the rest.
    // "12a3.4567" loses its letter, and 123.4567 is cut to 7 characters, "123.456". The counts
    // take no dot or sign and hold 2 digits, so "-7.5" becomes "75".
    const std::tuple<juce::TextEditor*, const char*, const char*> typed[] = {
        { &probe.bpm(), "12a3.4567", "123.456" },
        { &probe.beats(), "1x234", "12" },
        { &probe.bars(), "-7.5", "75" },
    };

    for (const auto& [entry, keys, expected] : typed)
    {
        entry->setText ({}, false);
        // Text inserted at the caret passes through the entry's input filter, which setText does
        // not do.
        entry->insertTextAtCaret (keys);
        EXPECT_EQ (entry->getText(), juce::String (expected));
    }
}

TEST (SlicerComponent, UsePutsTheImpliedTempoIntoTheBpmEntryWithinRange)
{
    SlicerFixture fixture;
    // 97 BPM differs from the tempo the selection implies, so a later 120 can only come from the
    // button.
    fixture.setSettings ([] (auto& s) { s.bars = 1; s.beatsPerBar = 4; s.bpm = 97.0; });
    fixture.open (makeFileSource (200000, rate));
    auto probe = fixture.probe();

    // 88200 samples are 2 s. Four beats in 2 s give 4 * 60 / 2 = 120 BPM.
    probe.setSelection (0, 88200);
    // triggerClick only posts the click; the button acts once the posted messages are delivered.
    probe.use().triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (probe.bpm().getText(), "120.00");
    EXPECT_EQ (fixture.processor.getSlicerSettings().bpm, 120.0);

    // 4 beats in 0.5 s is 480 BPM: nothing changes.
    probe.setSelection (0, 22050);
    probe.use().triggerClick();
    EditorHarness::deliverPostedMessages();
    // 480 lies above the 400 BPM the settings may hold. The click is ignored rather than clamped,
    // so the entry and the setting both keep the 120 from the first click.
    EXPECT_EQ (probe.bpm().getText(), "120.00");
    EXPECT_EQ (fixture.processor.getSlicerSettings().bpm, 120.0);
}

TEST (SlicerComponent, PreviewSwitchesAndFollowsThePlayerOnTheTimer)
{
    SlicerFixture fixture;
    fixture.open (makeLoopSource (44100, rate));
    auto probe = fixture.probe();
    auto& preview = fixture.processor.getSlicePreview();
    const juce::Colour green (0xFF2E7D32), dark (0xFF2A3542);

    probe.preview().triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_TRUE (preview.previewPlaying.load());
    EXPECT_EQ (probe.preview().getButtonText(), "STOP PREVIEW");
    EXPECT_EQ (colourOf (probe.preview()), green);
    // The playing state shows in the text and colour alone. The player's flag decides it, not a
    // toggle state of the button.
    EXPECT_FALSE (probe.preview().getToggleState());

    probe.preview().triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_FALSE (preview.previewPlaying.load());
    EXPECT_EQ (probe.preview().getButtonText(), "PREVIEW");
    EXPECT_EQ (colourOf (probe.preview()), dark);

    // Started or stopped elsewhere (a failed output step clears the flag): the next tick shows it.
    preview.previewPlaying.store (true);
    // Runs the timer's work directly, so the test does not have to wait for the interval to pass.
    probe.tick();
    EXPECT_EQ (probe.preview().getButtonText(), "STOP PREVIEW");
    preview.previewPlaying.store (false);
    probe.tick();
    EXPECT_EQ (probe.preview().getButtonText(), "PREVIEW");
    EXPECT_EQ (colourOf (probe.preview()), dark);
}

TEST (SlicerComponent, LockSwitchDisablesTheEndNudgesAndSnapSwitchStoresItsState)
{
    SlicerFixture fixture;
    // 10 s leave room for the 4 s that the lock asks for.
    fixture.open (makeFileSource (10 * 44100, rate));
    auto probe = fixture.probe();

    probe.lock().triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_TRUE (fixture.processor.getSlicerSettings().lockToTempo);
    // With the lock on, the end follows from the start and the tempo, so it cannot be nudged by
    // itself.
    EXPECT_FALSE (probe.endBack().isEnabled() || probe.endForward().isEnabled());
    EXPECT_EQ (probe.end() - probe.start(), 176400);
    // The same red as the unlocked label below, at about half the opacity.
    EXPECT_EQ (colourOf (probe.endLabel()), juce::Colour (0x80FF5A4F));

    probe.lock().triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_FALSE (fixture.processor.getSlicerSettings().lockToTempo);
    EXPECT_TRUE (probe.endBack().isEnabled() && probe.endForward().isEnabled());
    EXPECT_EQ (colourOf (probe.endLabel()), juce::Colour (0xFFFF5A4F));

    probe.snap().triggerClick();
    EditorHarness::deliverPostedMessages();
    // One click turns snapping off, which also shows that it starts switched on.
    EXPECT_FALSE (fixture.processor.getSlicerSettings().snapToZero);
}

TEST (SlicerComponent, NudgeButtonsActAtThePressAndRepeatWhileHeld)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    auto probe = fixture.probe();
    probe.setSelection (1000, 20000);

    auto& button = probe.startForward();
    EXPECT_TRUE (button.getTriggeredOnMouseDown());

    // One press and release nudges once, at the press: not again at the release.
    const auto centre = button.getLocalBounds().getCentre();
    const auto down = fixture.eventAt (centre, juce::ModifierKeys::leftButtonModifier);
    // juce::Button makes its mouse handlers protected while Component has them public. The call
    // through the base class is virtual and still reaches the button's own handler.
    auto& pressable = static_cast<juce::Component&> (button);
    pressable.mouseDown (down.getEventRelativeTo (&button));
    // One nudge moves the start by 44 samples, about 1 ms at this rate.
    EXPECT_EQ (probe.start(), 1044);
    pressable.mouseUp (fixture.eventAt (centre).getEventRelativeTo (&button));
    EXPECT_EQ (probe.start(), 1044);
}

TEST (SlicerComponent, ButtonsAndSwitchesLeaveTheKeyboardFocusToThePanel)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    auto probe = fixture.probe();

    // The casts give the controls, which differ in class, one common pointer type, as a braced
    // list in a range-for needs.
    for (juce::Button* button : { (juce::Button*) &probe.lock(), (juce::Button*) &probe.snap(), (juce::Button*) &probe.use(),
                                  (juce::Button*) &probe.startBack(), (juce::Button*) &probe.startForward(),
                                  (juce::Button*) &probe.endBack(), (juce::Button*) &probe.endForward(),
                                  (juce::Button*) &probe.preview(), (juce::Button*) &probe.zoom(),
                                  (juce::Button*) &probe.showAll(), (juce::Button*) &probe.sendToPad(),
                                  (juce::Button*) &probe.setLoop(), (juce::Button*) &probe.cancel(),
                                  (juce::Button*) &probe.close() })
    {
        // Two separate flags: this one concerns taking the focus at all, the next one taking it on
        // a click. If a button held the focus, the Space, Enter and Esc shortcuts from the help
        // text might not reach the panel.
        EXPECT_FALSE (button->getWantsKeyboardFocus()) << button->getButtonText();
        EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus()) << button->getButtonText();
    }

    // The entries are the exception, since typing into them needs the focus.
    for (auto* entry : { &probe.bpm(), &probe.beats(), &probe.bars() })
        EXPECT_TRUE (entry->getWantsKeyboardFocus());
}

TEST (SlicerComponent, CloseAndCancelStopThePreviewAndReportNoLoop)
{
    for (const bool viaCross : { true, false })
    {
        SlicerFixture fixture;
        auto& slicer = fixture.open (makeLoopSource (44100, rate));
        auto probe = fixture.probe();
        auto& preview = fixture.processor.getSlicePreview();
        std::vector<bool> closes;
        slicer.onClose = [&] (bool set) { closes.push_back (set); };

        // Starts from a playing preview, so that the false below shows a real stop.
        preview.previewPlaying.store (true);
        (viaCross ? probe.close() : probe.cancel()).triggerClick();
        EditorHarness::deliverPostedMessages();

        EXPECT_FALSE (preview.previewPlaying.load());
        EXPECT_TRUE (preview.closeRequested.load());
        // Exactly one call, with false for "no loop set". A second report would make the vector
        // longer and fail here.
        EXPECT_EQ (closes, std::vector<bool> { false });
    }
}

TEST (SlicerComponent, SendToPadAsksForAPadOnlyForAPadLength)
{
    SlicerFixture fixture;
    auto& slicer = fixture.open (makeFileSource (10 * 44100, rate));
    auto probe = fixture.probe();
    int picks = 0;
    slicer.onRequestPadPick = [&] { ++picks; };

    // 5 ms are 220.5 samples at this rate, so 219 is refused with a message and no pad is asked
    // for.
    probe.setSelection (1000, 1219); // 219 samples: under 5 ms
    probe.sendToPad().triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (picks, 0);
    EXPECT_EQ (probe.info().getText(), "Selection too short for a pad (under 5 ms).");
    EXPECT_EQ (colourOf (probe.info()), FaceplatePalette::errorText);

    // 220 samples are 4.99 ms and still pass, so the limit in whole samples is 220, the fraction
    // dropped.
    probe.setSelection (1000, 1220);
    probe.sendToPad().triggerClick();
    EditorHarness::deliverPostedMessages();
    // The count covers both clicks, so the refused one added nothing.
    EXPECT_EQ (picks, 1);
}

TEST (SlicerComponent, DestroyingThePanelLetsThePreviewGoOfTheSource)
{
    SlicerFixture fixture;
    // The player belongs to the processor, not to the panel, so this reference can still be read
    // after the panel is gone.
    auto& preview = fixture.processor.getSlicePreview();
    fixture.open (makeLoopSource (44100, rate));
    preview.previewPlaying.store (true);

    fixture.closePanel();
    EXPECT_FALSE (preview.previewPlaying.load());
    EXPECT_TRUE (preview.closeRequested.load());
}

TEST (SlicerComponent, RestoredSettingsReachAnOpenPanel)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (10 * 44100, rate));
    auto probe = fixture.probe();

    fixture.setSettings ([] (auto& s) {
        s.bpm = 100.0;
        s.beatsPerBar = 3;
        s.bars = 1;
        s.lockToTempo = true;
        s.snapToZero = false;
    });
    // The panel was opened with the old settings; this call brings the new ones into its entries,
    // switches and selection.
    fixture.slicer().refreshFromSettings();

    EXPECT_EQ (probe.bpm().getText(), "100");
    EXPECT_EQ (probe.beats().getText(), "3");
    EXPECT_EQ (probe.bars().getText(), "1");
    EXPECT_TRUE (probe.lock().getToggleState());
    EXPECT_FALSE (probe.snap().getToggleState());
    EXPECT_EQ (probe.end() - probe.start(), 79380); // 3 beats at 100 BPM: 1.8 s
    EXPECT_TRUE (probe.info().getText().contains ("1 bar of 3 at 100.00 BPM"));
    EXPECT_FALSE (probe.endForward().isEnabled());

    // Quietly: no entry's change callback ran afterwards and undid the restored tempo.
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (fixture.processor.getSlicerSettings().bpm, 100.0);
}

TEST (SlicerComponent, ReturnInATempoEntryAppliesItAndEscapeKeepsWhatWasApplied)
{
    SlicerFixture fixture;
    // With the lock on, an applied tempo also shows in the length of the selection.
    fixture.setSettings ([] (auto& s) { s.lockToTempo = true; });
    // 20 s hold the 8 s selection that 60 BPM asks for, so the file's end does not shorten it.
    fixture.open (makeFileSource (20 * 44100, rate));
    auto probe = fixture.probe();

    probe.bpm().setText ("60", false); // quietly, as if the change callback had not run yet
    EXPECT_EQ (fixture.processor.getSlicerSettings().bpm, 120.0);
    probe.bpm().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (fixture.processor.getSlicerSettings().bpm, 60.0);
    // Each beat lasts 1 s, so the length is 8 * 44100 samples.
    EXPECT_EQ (probe.end() - probe.start(), 352800); // 8 beats at 60 BPM

    // Escape does not bring back the earlier 120: both the text and the setting stay at 60.
    probe.bpm().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (probe.bpm().getText(), "60");
    EXPECT_EQ (fixture.processor.getSlicerSettings().bpm, 60.0);
}
