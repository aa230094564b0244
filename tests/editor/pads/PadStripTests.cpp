/*
 * Exercises the pad strip against a real processor and sample bank, with a PadStripFixture built
 * afresh in each test. The probe reaches the strip's child controls and internal steps, such as
 * the menu, the chosen file and the tick, so nothing here needs a real popup or file dialog. Strip
 * actions are checked by what they leave in the processor or the bank, and processor changes by
 * what the controls show after a tick. Sounds load in background jobs: a pad's path is there at
 * once, its sample only when the job has finished, hence the waits on the watch's job count.
 */
#include "engine/plugin/PadMidiCode.h"
#include "fixtures/PadStripFixture.h"
#include "fixtures/ScopedHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A plain copy of one menu item, so that expectations can be written as tables and outlive the
    // iterator.
    struct MenuEntry
    {
        juce::String text;
        int id;
        bool enabled, ticked, isSubMenu;
    };

    /** The menu's entries in order, the volume submenu's after its own entry. */
    std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;

        // The true makes the iterator walk into submenus as well, which is how the volume steps
        // end up in the same flat list.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();

            // A separator gets fixed values instead of the item's own flags, so the expected table
            // can spell it the same way each time.
            if (item.isSeparator)
                entries.push_back ({ "-", 0, false, false, false });
            else
                entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.subMenu != nullptr });
        }

        return entries;
    }

    // Returns the first match or null. The pointer refers into the vector passed in, so keep that
    // vector alive for as long as the entry is read.
    const MenuEntry* find (const std::vector<MenuEntry>& entries, const juce::String& text)
    {
        for (const auto& e : entries)
            if (e.text == text)
                return &e;

        return nullptr;
    }

    // Looks at the whole menu, not just the volume steps: a tick on some other entry would turn up
    // in the result and fail the comparison.
    juce::StringArray tickedVolumes (const std::vector<MenuEntry>& entries)
    {
        juce::StringArray ticked;

        for (const auto& e : entries)
            if (e.ticked)
                ticked.add (e.text);

        return ticked;
    }
}

TEST (PadStrip, DescribesPadMappings)
{
    struct Case
    {
        int32_t code;
        const char* text;
    };
    // The low byte is the note or controller number, the next byte the channel, and 0x10000 marks
    // a controller. 0x13C is note 60: 60 / 12 - 2 gives octave 3, so "C3", and channel 1 is not
    // written out. 0x10A07 is controller 7 on channel 0x0A, so "CC7 ch10". Note 127 is the top of
    // the range, "G8"; 0x80 is one past it and yields no note name, which leaves just the channel
    // suffix for 0x280. Negative codes give empty text.
    const Case cases[] = {
        { 0x13C, "C3" },
        { 0x23D, "C#3 ch2" },
        { 0x10140, "CC64" },
        { 0x10A07, "CC7 ch10" },
        { 0x100, "C-2" },
        { 0x17F, "G8" },
        { 0x180, "" },
        { 0x280, " ch2" },
        { -1, "" },
        { -5, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describePadMapping (c.code), juce::String (c.text)) << juce::String::toHexString (c.code);
}

TEST (PadStrip, LaysOutEightPadsTheKnobAndTheSwitches)
{
    PadStripFixture f;

    // Pads are 70 wide and start every 76 pixels, which leaves a gap of 6. The last one runs from
    // 12 + 76 * 7 = 544 up to, but not including, 614.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.probe->pad (i).getBounds(), juce::Rectangle<int> (12 + 76 * i, 22, 70, 90)) << i;

    EXPECT_EQ (f.probe->knob().getBounds(), juce::Rectangle<int> (634, 22, 64, 64));
    EXPECT_EQ (f.probe->label().getBounds(), juce::Rectangle<int> (620, 88, 92, 16));
    EXPECT_EQ (f.probe->toLoop().getBounds(), juce::Rectangle<int> (704, 30, 96, 24));
    EXPECT_EQ (f.probe->hipHop().getBounds(), juce::Rectangle<int> (704, 62, 96, 24));
    // Compares addresses: the knob must use the fixture's own look and feel object, not an equal
    // one.
    EXPECT_EQ (&f.probe->knob().getLookAndFeel(), &f.lookAndFeel);
    EXPECT_EQ (f.probe->toLoop().getButtonText(), "TO LOOP");
    EXPECT_EQ (f.probe->hipHop().getButtonText(), "80s HipHop");
    EXPECT_EQ (f.probe->label().getText(), "PAD LEVEL");
}

TEST (PadStrip, FindsThePadUnderAPointAtItsEdgesAndInTheGaps)
{
    PadStripFixture f;

    struct Case
    {
        int x, y, pad;
    };
    // Left and top edges belong to a pad, right and bottom edges do not. Pad 0 covers x 12 to 81
    // and y 22 to 111; x 82 to 87 is the gap, and 88 is the first column of pad 1. For x = 400,
    // pad 5 starts at 12 + 76 * 5 = 392.
    const Case cases[] = {
        { 12, 22, 0 },
        { 81, 22, 0 },
        { 81, 111, 0 },
        { 11, 50, -1 },
        { 82, 50, -1 },
        { 87, 50, -1 },
        { 88, 50, 1 },
        { 12, 21, -1 },
        { 12, 112, -1 },
        { 544, 22, 7 },
        { 613, 111, 7 },
        { 614, 50, -1 },
        { 0, 0, -1 },
        { 700, 50, -1 },
        { 400, 60, 5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.strip->getPadAt (c.x, c.y), c.pad) << c.x << "," << c.y;
}

TEST (PadStrip, FindsTheFirstPadThatIsNeitherLoadedNorLoading)
{
    PadStripFixture f;
    EXPECT_EQ (f.strip->findFirstEmptyPad(), 0);

    f.give (0);
    f.give (1);
    EXPECT_EQ (f.strip->findFirstEmptyPad(), 2);

    // A load on its way counts as used.
    const auto slow = f.writeSound ("slow");
    // The hold has to be set before the load starts, otherwise the job could pass the decoding
    // stage first and the pad would already be loaded when it is checked.
    f.watch.holdAt (PadLoadStage::decoding, slow.getFullPathName());
    f.processor.getPads().loadPad (2, slow.getFullPathName());
    ASSERT_TRUE (f.watch.waitUntilHeld());
    EXPECT_EQ (f.strip->findFirstEmptyPad(), 3);
    f.watch.release();
    // The count runs from the start of the fixture: two jobs for the pads given above and one for
    // the slow sound.
    ASSERT_TRUE (f.watch.waitForFinishedJobs (3));

    for (int pad = 3; pad < 8; ++pad)
        f.give (pad);

    // With all eight pads in use there is no fallback pad, just -1.
    EXPECT_EQ (f.strip->findFirstEmptyPad(), -1);
}

TEST (PadStrip, DroppedFilesFillPadsFromTheOneUnderThePointer)
{
    PadStripFixture f;
    juce::StringArray statuses;
    f.strip->onStatusText = [&] (const juce::String& word) { statuses.add (word); };

    const auto a = f.writeSound ("a"), b = f.writeSound ("b"), c = f.writeSound ("c");
    const auto text = f.folder.getFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not a sound"));

    struct Case
    {
        const char* what;
        juce::StringArray files;
        juce::Point<int> at;
        std::vector<juce::String> expectedPaths; // per pad, "" = untouched
    };
    const auto pa = a.getFullPathName(), pb = b.getFullPathName(), pc = c.getFullPathName();
    // x = 468 is the left edge of index 6 and 35 is half a pad. From there two of the three files
    // fit; the third is dropped, not wrapped round to pad 1. The text file is skipped without
    // using up a pad, so the sound still lands on the pad under the pointer. x = 84 lies in the
    // gap after the first pad, where getPadAt gives -1, and the sound goes to the first pad, which
    // is empty at that moment.
    const Case cases[] = {
        { "three files at pad 7", { pa, pb, pc }, { 468 + 35, 60 }, { "", "", "", "", "", "", pa, pb } },
        { "a text file and a sound at pad 2", { text.getFullPathName(), pa }, { 88 + 35, 60 }, { "", pa, "", "", "", "", "", "" } },
        { "between two pads", { pb }, { 84, 60 }, { pb, "", "", "", "", "", "", "" } },
    };

    for (const auto& cs : cases)
    {
        // Start from empty pads, so that an empty path afterwards proves the drop left that pad
        // alone.
        for (int pad = 0; pad < 8; ++pad)
            f.processor.getPads().clearPad (pad);

        statuses.clear();
        // One sound in the list is enough to accept the drag, as the mixed case shows; a list
        // without any is refused further down.
        EXPECT_TRUE (f.strip->isInterestedInFileDrag (cs.files)) << cs.what;
        f.strip->fileDragMove (cs.files, cs.at.x, cs.at.y);
        EXPECT_EQ (f.probe->dragHoverPad(), f.strip->getPadAt (cs.at.x, cs.at.y)) << cs.what;

        // Read before the drop, because a job may finish before filesDropped has even returned.
        const auto jobsBefore = f.watch.getFinishedJobs();
        f.strip->filesDropped (cs.files, cs.at.x, cs.at.y);

        int loads = 0;

        for (int pad = 0; pad < 8; ++pad)
        {
            // The path is checked without waiting: the drop itself must set it, not the finished
            // load.
            EXPECT_EQ (f.processor.getPads().getPadInfo (pad).path, cs.expectedPaths[(size_t) pad]) << cs.what << ", pad " << pad + 1;
            loads += cs.expectedPaths[(size_t) pad].isNotEmpty() ? 1 : 0;
        }

        EXPECT_EQ (f.probe->dragHoverPad(), -1) << cs.what;
        // One status word per drop, however many files it loads.
        EXPECT_EQ (statuses, juce::StringArray ("PAD LOAD")) << cs.what;
        // Let the loads end here, so that none is still running when the next case clears the pads
        // and reads the job count.
        ASSERT_TRUE (f.watch.waitForFinishedJobs (jobsBefore + loads)) << cs.what;
    }

    EXPECT_FALSE (f.strip->isInterestedInFileDrag ({ text.getFullPathName() }));
    f.strip->fileDragMove ({ pa }, 100, 60);
    EXPECT_EQ (f.probe->dragHoverPad(), 1);
    f.strip->fileDragExit ({ pa });
    EXPECT_EQ (f.probe->dragHoverPad(), -1);
}

TEST (PadStrip, MenuOffersWhatThePadAllows)
{
    PadStripFixture f;
    // Four kinds of pad: 0 is loaded and has a MIDI mapping, 1 is untouched, 2 has a path and a
    // status but no sample, 3 has just a key.
    f.give (0, "snare");
    f.processor.setPadMidiCode (0, PadMidiCode::make (60, 1, false));
    f.processor.getPads().markUnplayable (2, "/gone/clap.wav", PadStatus::missing);
    f.processor.setPadKeyCode (3, 'Q');

    const auto loaded = entriesOf (f.probe->menu (0));
    // This must stop the test on a mismatch, since the loop below uses the menu's size to index
    // the 14 expected entries.
    ASSERT_EQ (loaded.size(), 14u);
    // clang-format off
    const MenuEntry expected[] = {
        { "Pad 1: snare", 0, true, false, false },
        { "Load sound...", 1, true, false, false },
        { "Learn MIDI (press it next)", 2, true, false, false },
        { "Clear MIDI/key mapping", 3, true, false, false },
        { "-", 0, false, false, false },
        { "Volume", 0, true, false, true },
        { "25%", 125, true, false, false }, { "50%", 150, true, false, false }, { "75%", 175, true, false, false },
        { "100%", 200, true, true, false }, { "125%", 225, true, false, false }, { "150%", 250, true, false, false },
        { "-", 0, false, false, false },
        { "Clear pad", 4, true, false, false },
    };
    // clang-format on

    for (size_t i = 0; i < loaded.size(); ++i)
    {
        EXPECT_EQ (loaded[i].text, expected[i].text) << i;
        EXPECT_EQ (loaded[i].id, expected[i].id) << expected[i].text;
        EXPECT_EQ (loaded[i].isSubMenu, expected[i].isSubMenu) << expected[i].text;
        EXPECT_EQ (loaded[i].ticked, expected[i].ticked) << expected[i].text;

        if (i != 0) // a section header's own flag is the framework's business
            EXPECT_EQ (loaded[i].enabled, expected[i].enabled) << expected[i].text;
    }

    struct Case
    {
        int pad;
        const char* header;
        bool mapping, volume, clear;
    };
    const Case cases[] = {
        { 1, "Pad 2", false, false, false }, // empty, no status
        { 2, "Pad 3", false, false, true },  // its file was missing: it can still be cleared
        { 3, "Pad 4", true, false, false },  // a key alone is a mapping
    };

    for (const auto& c : cases)
    {
        const auto entries = entriesOf (f.probe->menu (c.pad));
        EXPECT_EQ (entries.front().text, c.header);
        EXPECT_EQ (find (entries, "Clear MIDI/key mapping")->enabled, c.mapping) << c.header;
        EXPECT_EQ (find (entries, "Volume")->enabled, c.volume) << c.header;
        EXPECT_EQ (find (entries, "Clear pad")->enabled, c.clear) << c.header;
    }

    struct Tick
    {
        float gain;
        juce::StringArray ticked;
    };
    // A gain need not match a step exactly: 0.995 still ticks "100%". 1.2 is too far from "125%"
    // to tick it, and 2.0 lies above the last step, so neither ticks anything.
    const Tick ticks[] = { { 0.995f, { "100%" } }, { 1.2f, {} }, { 0.25f, { "25%" } }, { 1.5f, { "150%" } }, { 2.0f, {} } };

    for (const auto& t : ticks)
    {
        f.processor.getPads().setPadGain (0, t.gain);
        EXPECT_EQ (tickedVolumes (entriesOf (f.probe->menu (0))), t.ticked) << t.gain;
    }
}

TEST (PadStrip, MenuNamesKeyLearningInTheStandaloneProgramOnly)
{
    {
        // The wrapper type is taken when the processor is built; the next one is a plug-in's again.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        // The inner scope ends this standalone processor before the plug-in one is built.
        PadStripFixture f;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_NE (find (entriesOf (f.probe->menu (0)), "Learn MIDI or key (press it next)"), nullptr);
    }

    PadStripFixture f;
    EXPECT_NE (find (entriesOf (f.probe->menu (0)), "Learn MIDI (press it next)"), nullptr);
}

TEST (PadStrip, MenuResultsActOnThePad)
{
    PadStripFixture f;
    f.give (4, "hat");
    f.processor.setPadMidiCode (4, PadMidiCode::make (40, 2, false));
    f.processor.setPadKeyCode (4, 'W');

    juce::Array<int> learnRequests;
    f.strip->onPadLearnRequest = [&] (int pad) { learnRequests.add (pad); };

    // Every volume item, under 200 as well as above: the percentage as a fraction.
    struct Volume
    {
        int id;
        float gain;
    };
    // A volume id is 100 plus the percentage, so 125 means (125 - 100) / 100 = 0.25. The offset
    // keeps the volume ids clear of the command ids 1 to 4.
    const Volume volumes[] = { { 125, 0.25f }, { 150, 0.5f }, { 175, 0.75f }, { 200, 1.0f }, { 225, 1.25f }, { 250, 1.5f } };

    for (const auto& v : volumes)
    {
        f.probe->chooseFromMenu (4, v.id);
        EXPECT_FLOAT_EQ (f.processor.getPads().getPadGain (4), v.gain) << v.id;
    }

    // Dismissed, or an id the menu does not have: nothing changes.
    for (auto nothing : { 0, 5, 99, 100 })
    {
        f.probe->chooseFromMenu (4, nothing);
        EXPECT_FLOAT_EQ (f.processor.getPads().getPadGain (4), 1.5f) << nothing;
        EXPECT_TRUE (f.processor.getPads().getPadInfo (4).hasSample) << nothing;
        EXPECT_EQ (f.processor.getPadKeyCode (4), 'W') << nothing;
    }

    EXPECT_TRUE (learnRequests.isEmpty());
    // The strip does not learn by itself; it passes the pad's index to the callback.
    f.probe->chooseFromMenu (4, 2);
    // juce::Array<int> (4) is an array holding the single element 4, not an array of four
    // elements.
    EXPECT_EQ (learnRequests, juce::Array<int> (4));

    // One menu item removes both mappings. -1 stands for no MIDI code and 0 for no key, and the
    // pad's mapping text must follow without a tick.
    f.probe->chooseFromMenu (4, 3);
    EXPECT_EQ (f.processor.getPadMidiCode (4), -1);
    EXPECT_EQ (f.processor.getPadKeyCode (4), 0);
    EXPECT_EQ (f.probe->mappingText (4), "");

    f.probe->chooseFromMenu (4, 4);
    EXPECT_FALSE (f.processor.getPads().getPadInfo (4).hasSample);
    EXPECT_EQ (f.processor.getPads().getPadInfo (4).path, "");

    // Without a learn callback the learn item does nothing.
    f.strip->onPadLearnRequest = nullptr;
    // There is nothing to compare afterwards; the check is that the missing callback is not
    // called.
    f.probe->chooseFromMenu (4, 2);
}

TEST (PadStrip, OnlyAnExistingChosenFileIsLoaded)
{
    PadStripFixture f;
    juce::StringArray statuses;
    f.strip->onStatusText = [&] (const juce::String& word) { statuses.add (word); };

    // An empty File is what a cancelled chooser yields. The folder in the third call does exist,
    // so testing for existence alone would not be enough to reject it.
    f.probe->fileChosen (3, {});
    f.probe->fileChosen (3, f.folder.getFile ("nothing-here.wav"));
    f.probe->fileChosen (3, f.folder.getFolder());
    EXPECT_TRUE (statuses.isEmpty());
    EXPECT_EQ (f.processor.getPads().getPadInfo (3).path, "");

    const auto tom = f.writeSound ("tom");
    // The rejected files above must not have started a load, and this count is the base for both
    // waits below.
    const auto jobsBefore = f.watch.getFinishedJobs();
    f.probe->fileChosen (3, tom);
    EXPECT_EQ (statuses, juce::StringArray ("PAD LOAD"));
    EXPECT_EQ (f.processor.getPads().getPadInfo (3).path, tom.getFullPathName());
    ASSERT_TRUE (f.watch.waitForFinishedJobs (jobsBefore + 1));
    EXPECT_TRUE (f.processor.getPads().getPadInfo (3).hasSample);

    // Without a status callback the load still happens.
    f.strip->onStatusText = nullptr;
    f.probe->fileChosen (5, tom);
    EXPECT_EQ (f.processor.getPads().getPadInfo (5).path, tom.getFullPathName());
    // The second load since jobsBefore, hence + 2. Waiting keeps the job from outliving the test's
    // files.
    ASSERT_TRUE (f.watch.waitForFinishedJobs (jobsBefore + 2));
}

TEST (PadStrip, FileDialogOpensWhereThePadsSoundLies)
{
    // Declared before the fixture, so the replacement home is in place while the processor and
    // strip are built and is removed after they are gone.
    ScopedHome home;
    PadStripFixture f;
    // Only names the folder. It must not exist during the first pass of the loop below.
    const auto documents = home.getFolder().getChildFile ("Documents");
    const auto subfolder = f.folder.getFile ("drums");
    ASSERT_TRUE (subfolder.createDirectory());
    const auto snare = subfolder.getChildFile ("snare.wav");
    auto& pads = f.processor.getPads();

    pads.markUnplayable (1, snare.getFullPathName(), PadStatus::missing); // the file is gone, its folder is not
    pads.markUnplayable (2, f.folder.getFile ("gone/tom.wav").getFullPathName(), PadStatus::missing);
    pads.markUnplayable (3, "C:\\Samples\\clap.wav", PadStatus::missing);

    struct Case
    {
        int pad;
        bool usesStartFolder;
        const char* what;
    };
    const Case cases[] = {
        { 0, true, "an empty pad" },
        { 1, false, "a pad whose folder exists" },
        { 2, true, "a pad whose folder is gone" },
        { 3, true, "a path from another system" },
    };

    // A fresh account has no Documents folder: a chooser handed one would offer its name as the
    // file name, so the dialog starts in the home folder instead.
    for (const auto& startFolder : { home.getFolder(), documents })
    {
        // The order of the two start folders matters: the home folder is expected as long as
        // Documents is missing, and the second pass creates it before asking again.
        if (startFolder == documents)
        {
            ASSERT_TRUE (documents.createDirectory());
        }

        for (const auto& c : cases)
            EXPECT_EQ (f.probe->dialogFolder (c.pad), c.usesStartFolder ? startFolder : subfolder)
                << c.what << " in " << startFolder.getFullPathName();
    }
}

TEST (PadStrip, KnobAndSwitchesWriteAndFollowTheProcessor)
{
    PadStripFixture f;
    auto& knob = f.probe->knob();
    auto& pads = f.processor.getPads();

    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.5);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 1.0);
    EXPECT_EQ (knob.getValue(), 1.0);

    // The synchronous notification runs the knob's callback inside setValue, so the bank can be
    // read on the next line.
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (pads.padsLevel.load(), 0.5f);
    // The slider clips to its range before notifying: 3.0 arrives in the bank as 1.5, and -1.0 as
    // 0.
    knob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (pads.padsLevel.load(), 1.5f);
    knob.setValue (-1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (pads.padsLevel.load(), 0.0f);

    // A restored level above the knob's end stop stays in the bank until the knob moves.
    pads.padsLevel.store (2.0f);
    // The tick copies the bank's level to the knob, which clips 2.0 to 1.5. It must do so without
    // notifying, or the clipped value would be written back over the 2.0.
    f.probe->tick();
    EXPECT_EQ (knob.getValue(), 1.5);
    EXPECT_FLOAT_EQ (pads.padsLevel.load(), 2.0f);
    // Knob and bank still differ now, so a second tick must not take that for a movement of the
    // knob either.
    f.probe->tick();
    EXPECT_FLOAT_EQ (pads.padsLevel.load(), 2.0f);

    pads.padsLevel.store (0.7f);
    f.probe->tick();
    EXPECT_NEAR (knob.getValue(), 0.7, 0.001);

    auto& toLoop = f.probe->toLoop();
    auto& hipHop = f.probe->hipHop();
    // The start state is compared with the processor, not with a fixed value, and the toggles
    // below flip whatever they find, so the test does not depend on the defaults.
    EXPECT_EQ (toLoop.getToggleState(), f.processor.getPadsToLoop());
    EXPECT_EQ (hipHop.getToggleState(), pads.retriggerMode.load());

    toLoop.setToggleState (! toLoop.getToggleState(), juce::sendNotificationSync);
    EXPECT_EQ (f.processor.getPadsToLoop(), toLoop.getToggleState());
    hipHop.setToggleState (! hipHop.getToggleState(), juce::sendNotificationSync);
    EXPECT_EQ (pads.retriggerMode.load(), hipHop.getToggleState());

    // The opposite direction: changes made behind the strip's back reach the buttons with the next
    // tick.
    f.processor.setPadsToLoop (! f.processor.getPadsToLoop());
    pads.retriggerMode.store (! pads.retriggerMode.load());
    f.probe->tick();
    EXPECT_EQ (toLoop.getToggleState(), f.processor.getPadsToLoop());
    EXPECT_EQ (hipHop.getToggleState(), pads.retriggerMode.load());
}

TEST (PadStrip, PickModeDimsTheControlsAndOnlyReportsThePad)
{
    PadStripFixture f;
    f.give (1);
    juce::Array<int> picked, learned;
    f.strip->onPadPicked = [&] (int pad) { picked.add (pad); };
    f.strip->onPadLearnRequest = [&] (int pad) { learned.add (pad); };

    std::vector<juce::Component*> controls { &f.probe->knob(), &f.probe->label(), &f.probe->toLoop(), &f.probe->hipHop() };

    // If dimming multiplied the current alpha, the second round would give 0.22 * 0.22, about
    // 0.05, and fail here.
    for (int round = 0; round < 2; ++round) // turning it on twice changes nothing
    {
        f.strip->setPickMode (true);

        for (auto* control : controls)
        {
            // A component keeps its alpha in eight bits, so 0.22 comes back as 56 / 255, about
            // 0.2196; hence the tolerance.
            EXPECT_NEAR (control->getAlpha(), 0.22f, 0.005f);
            EXPECT_FALSE (control->isEnabled());
        }
    }

    EXPECT_EQ (f.probe->pad (0).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Taken as a base so that the checks below show whether any click has triggered the pad since.
    const auto countBefore = f.processor.getPads().triggerCounts[1].load();
    // Each button counts as a pick, with or without shift, and on empty pads too. The right clicks
    // must open neither menu nor chooser nor start learning, and the wheel must neither pick the
    // pad nor change its gain.
    f.probe->pad (1).mouseDown (f.mouseEventOnPad (1, juce::ModifierKeys::leftButtonModifier));
    f.probe->pad (5).mouseDown (f.mouseEventOnPad (5, juce::ModifierKeys::rightButtonModifier));
    f.probe->pad (6).mouseDown (f.mouseEventOnPad (6, juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier));
    f.probe->pad (1).mouseWheelMove (f.mouseEventOnPad (1, {}), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    // Runs the audio side once, so that a hit waiting to be played would show up in triggerCounts
    // before it is read.
    f.processBlock();

    EXPECT_EQ (picked, juce::Array<int> (1, 5, 6));
    EXPECT_TRUE (learned.isEmpty());
    EXPECT_EQ (f.processor.getPads().triggerCounts[1].load(), countBefore);
    EXPECT_FLOAT_EQ (f.processor.getPads().getPadGain (1), 1.0f);
    EXPECT_EQ (f.probe->chooser(), nullptr);

    // Leaving pick mode must restore full alpha, the enabled state and the normal cursor.
    f.strip->setPickMode (false);

    for (auto* control : controls)
    {
        EXPECT_FLOAT_EQ (control->getAlpha(), 1.0f);
        EXPECT_TRUE (control->isEnabled());
    }

    EXPECT_EQ (f.probe->pad (0).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Without a pick callback a pick-mode click does nothing at all.
    f.strip->setPickMode (true);
    f.strip->onPadPicked = nullptr;
    f.probe->pad (1).mouseDown (f.mouseEventOnPad (1, juce::ModifierKeys::leftButtonModifier));
    f.processBlock();
    // Without a callback the click must not fall back to playing the pad.
    EXPECT_EQ (f.processor.getPads().triggerCounts[1].load(), countBefore);
}

TEST (PadStrip, HighlightsTheLearnTarget)
{
    PadStripFixture f;
    f.strip->setHighlightedPad (3);
    EXPECT_EQ (f.probe->highlightedPad(), 3);
    // -1 removes the highlight, the same value that stands for no pad in getPadAt and
    // dragHoverPad.
    f.strip->setHighlightedPad (-1);
    EXPECT_EQ (f.probe->highlightedPad(), -1);
}
