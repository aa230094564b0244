/*
 * Checks what a saved plugin state contains and what restoring one does to a processor. States go
 * in and out as a host would pass them, as binary blocks around XML, through getStateInformation
 * and setStateInformation; the helpers convert between those blocks and readable text. The tests
 * cover the exact saved text, the round trip, older binding versions, out-of-range numbers,
 * missing elements and damaged blocks. The later ones restore pads with files and use a
 * PadLoadWatch to see which load jobs were started. The last one follows the listener that is told
 * about a restore.
 */
#include "engine/plugin/KestovanAudioProcessor.h"

#include "fixtures/PadLoadWatch.h"
#include "fixtures/TemporaryFolder.h"
#include "fixtures/WavFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    juce::MemoryBlock saveState (KestovanAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Wraps the XML in the framework's binary form first, because setStateInformation expects a
    // block like the ones a host stores and not plain text.
    void restore (KestovanAudioProcessor& processor, const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Text that doesn't parse is a mistake in the test itself. The ASSERT reports it and leaves
    // only this helper, so the processor stays as it was.
    void restore (KestovanAudioProcessor& processor, const juce::String& xmlText)
    {
        const auto xml = juce::parseXML (xmlText);
        ASSERT_NE (xml, nullptr) << xmlText;
        restore (processor, *xml);
    }

    // Leaves out the XML header and all line breaks so that a test can compare the state with one
    // string literal. A block that can't be read back gives an empty string.
    juce::String stateText (KestovanAudioProcessor& processor)
    {
        const auto block = saveState (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml == nullptr ? juce::String() : xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    }
}

TEST (PluginState, DefaultStateHasEveryElementAndAttributeInOrder)
{
    KestovanAudioProcessor processor;

    // Compared as one string, so the order of elements and attributes and the way numbers are
    // written ("1.0", "120.0") count as much as the values. A new attribute or a changed default
    // has to be entered here too.
    juce::String expected =
        "<KestovanState>"
        "<MidiMappings version=\"2\">"
        "<RecButton note=\"-1\" channel=\"-1\" isCC=\"0\" matchMode=\"0\" keyCode=\"0\"/>"
        "<UndoButton note=\"-1\" channel=\"-1\" isCC=\"0\" matchMode=\"0\" keyCode=\"0\"/>"
        "<RedoButton note=\"-1\" channel=\"-1\" isCC=\"0\" matchMode=\"0\" keyCode=\"0\"/>"
        "<StopButton note=\"-1\" channel=\"-1\" isCC=\"0\" matchMode=\"0\" keyCode=\"0\"/>"
        "<Back5Button note=\"-1\" channel=\"-1\" isCC=\"0\" matchMode=\"0\" keyCode=\"0\"/>"
        "<BringBackButton note=\"-1\" channel=\"-1\" isCC=\"0\" matchMode=\"0\" keyCode=\"0\"/>"
        "<ClearButton note=\"-1\" channel=\"-1\" isCC=\"0\" matchMode=\"0\" keyCode=\"0\"/>"
        "</MidiMappings>"
        "<Levels loopLevel=\"1.0\" inputLevel=\"1.0\"/>"
        "<EchoStop enabled=\"1\"/>"
        "<Display brightness=\"1.0\"/>"
        "<Pads toLoop=\"1\" hiphop80s=\"0\" level=\"1.0\">";

    for (int i = 0; i < 8; ++i)
        expected << "<Pad index=\"" << i << "\" file=\"\" gain=\"1.0\" midi=\"-1\" key=\"0\"/>";

    expected << "</Pads>"
                "<Slicer bpm=\"120.0\" beats=\"4\" bars=\"2\" lock=\"0\" snap=\"1\"/>"
                "</KestovanState>";

    EXPECT_EQ (stateText (processor), expected);
}

TEST (PluginState, EverySettingSurvivesARoundTripByteForByte)
{
    KestovanAudioProcessor source;

    // The flag and the match mode disagree for some buttons. Button 1 gets isCC true with mode 0
    // and button 2 gets false with mode 1, so the check below can tell which of the two is saved.
    for (int i = 0; i < numTransportButtons; ++i)
        source.setBinding ((TransportButton) i, { 20 + i, 1 + i, i % 2 == 1, i % 3 - 1, 65 + i });

    source.getEngine().setLoopLevel (0.75f);
    source.getEngine().setInputLevel (1.25f);
    source.setEchoStopEnabled (false);
    source.setBrightness (0.3f);
    source.setPadsToLoop (false);
    source.getPads().retriggerMode.store (true);
    source.getPads().padsLevel.store (1.5f);

    // Gains run from 0 to 1.75 and stay below the limit of 2, so clamping can't alter them on the
    // way back. Each pad has its own gain, MIDI code and key, so a mix-up of pads would show.
    for (int i = 0; i < PadBank::numPads; ++i)
    {
        source.getPads().setPadGain (i, 0.25f * (float) i);
        source.setPadMidiCode (i, 0x0124 + i);
        source.setPadKeyCode (i, 'a' + i);
    }

    // The tempo, beats and bars all lie within the limits applied on restore, so they must come
    // back unchanged.
    source.setSlicerSettings ({ 93.5, 7, 12, true, false });

    const auto saved = saveState (source);

    KestovanAudioProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());

    // Saving the copy must give the same bytes. That alone would not reveal a binding field that
    // is never saved, as it would be absent from both blocks, so the loop below also checks the
    // fields one by one.
    EXPECT_EQ (saveState (copy), saved);
    EXPECT_FALSE (copy.getEngine().isEchoStopActive()); // the engine follows the restored switch

    for (int i = 0; i < numTransportButtons; ++i)
    {
        const auto m = copy.getBinding ((TransportButton) i);
        EXPECT_EQ (m.note, 20 + i);
        EXPECT_EQ (m.channel, 1 + i);
        EXPECT_EQ (m.matchMode, i % 3 - 1);
        EXPECT_EQ (m.isCC, m.matchMode == 1); // "isCC" is written from the match mode
        EXPECT_EQ (m.keyCode, 65 + i);
    }
}

TEST (PluginState, BindingVersionsDecideTheMatchMode)
{
    // The match mode is -1 for notes and controllers, 0 for notes and 1 for controllers. Version 1
    // gives -1 even where the element has matchMode="0", while its isCC flag is still read. From
    // version 2 on the attribute counts, and version 7 is read the same way.
    const struct
    {
        const char* bindings;
        int note, channel, matchMode;
        bool isCC;
    } cases[] = {
        // No version: version 1, every binding answers notes and controllers.
        { "<MidiMappings><RecButton note=\"40\" channel=\"2\" isCC=\"0\"/></MidiMappings>", 40, 2, -1, false },
        { "<MidiMappings version=\"1\"><RecButton note=\"41\" channel=\"3\" isCC=\"1\" matchMode=\"0\"/></MidiMappings>", 41, 3, -1, true },
        // Version 2 without "matchMode": the flag decides.
        { "<MidiMappings version=\"2\"><RecButton note=\"42\" channel=\"4\" isCC=\"1\"/></MidiMappings>", 42, 4, 1, true },
        { "<MidiMappings version=\"2\"><RecButton note=\"43\" channel=\"5\"/></MidiMappings>", 43, 5, 0, false },
        { "<MidiMappings version=\"7\"><RecButton note=\"44\" channel=\"6\" matchMode=\"-1\"/></MidiMappings>", 44, 6, -1, false },
        // Missing attributes read as their defaults.
        { "<MidiMappings version=\"2\"><RecButton/></MidiMappings>", -1, -1, 0, false },
    };

    for (const auto& c : cases)
    {
        KestovanAudioProcessor processor;
        // A binding set beforehand on a button that none of the cases mention. Its key code 99
        // must still be there after the restore.
        processor.setBinding (TransportButton::undo, { 9, 9, false, 0, 99 });
        restore (processor, juce::String ("<KestovanState>") + c.bindings + "</KestovanState>");

        const auto rec = processor.getBinding (TransportButton::recPlay);
        EXPECT_EQ (rec.note, c.note) << c.bindings;
        EXPECT_EQ (rec.channel, c.channel) << c.bindings;
        EXPECT_EQ (rec.matchMode, c.matchMode) << c.bindings;
        EXPECT_EQ (rec.isCC, c.isCC) << c.bindings;
        EXPECT_EQ (processor.getBinding (TransportButton::undo).keyCode, 99) << "a missing button element keeps its binding";
    }
}

TEST (PluginState, ClampsAndRefusesNonFiniteNumbers)
{
    // Each row gives every setting expected afterwards, so an element that disturbs an unrelated
    // setting fails as well. Finite numbers go to the nearest limit: a loop level of 1000 becomes
    // 4. Non-finite ones are refused, not clamped: "inf" leaves 1.0. The value 1e39 is finite as a
    // double but too large for a float, so it counts as non-finite here, as 1e400 does for the
    // double tempo.
    const struct
    {
        const char* element;
        float loopLevel, brightness, padLevel;
        double bpm;
        int beats, bars;
        float gain0;
    } cases[] = {
        { "<Display brightness=\"1.5\"/>", 1.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Display brightness=\"-0.5\"/>", 1.0f, 0.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Display brightness=\"nan\"/>", 1.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Levels loopLevel=\"1.5\"/>", 1.5f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Levels loopLevel=\"1e39\"/>", 1.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Levels loopLevel=\"inf\"/>", 1.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Levels loopLevel=\"1000\"/>", 4.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Levels loopLevel=\"-3\"/>", 0.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Slicer bpm=\"10\" beats=\"0\" bars=\"100\"/>", 1.0f, 1.0f, 1.0f, 20.0, 1, 64, 1.0f },
        { "<Slicer bpm=\"900\" beats=\"17\" bars=\"-4\"/>", 1.0f, 1.0f, 1.0f, 400.0, 16, 1, 1.0f },
        { "<Slicer bpm=\"1e400\"/>", 1.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
        { "<Pads level=\"3\"><Pad index=\"0\" gain=\"5\"/></Pads>", 1.0f, 1.0f, 2.0f, 120.0, 4, 2, 2.0f },
        { "<Pads level=\"-1\"><Pad index=\"0\" gain=\"-1\"/></Pads>", 1.0f, 1.0f, 0.0f, 120.0, 4, 2, 0.0f },
        { "<Pads level=\"nan\"><Pad index=\"0\" gain=\"1e39\"/></Pads>", 1.0f, 1.0f, 1.0f, 120.0, 4, 2, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A new processor for each row, so the settings a row doesn't touch are at their defaults
        // and nothing carries over from the row before.
        KestovanAudioProcessor processor;
        restore (processor, juce::String ("<KestovanState>") + c.element + "</KestovanState>");

        EXPECT_FLOAT_EQ (processor.getEngine().getLoopLevel(), c.loopLevel) << c.element;
        EXPECT_FLOAT_EQ (processor.getBrightness(), c.brightness) << c.element;
        EXPECT_FLOAT_EQ (processor.getPads().padsLevel.load(), c.padLevel) << c.element;
        EXPECT_DOUBLE_EQ (processor.getSlicerSettings().bpm, c.bpm) << c.element;
        EXPECT_EQ (processor.getSlicerSettings().beatsPerBar, c.beats) << c.element;
        EXPECT_EQ (processor.getSlicerSettings().bars, c.bars) << c.element;
        EXPECT_FLOAT_EQ (processor.getPads().getPadGain (0), c.gain0) << c.element;
    }
}

TEST (PluginState, AbsentElementsKeepTheCurrentSettings)
{
    KestovanAudioProcessor processor;
    processor.setEchoStopEnabled (false);
    processor.setBrightness (0.4f);
    // Read, changed and written back, because the setter takes the whole struct and the other
    // slicer fields should keep their values.
    auto slicer = processor.getSlicerSettings();
    slicer.bars = 9;
    processor.setSlicerSettings (slicer);
    processor.setPadKeyCode (3, 'x');
    processor.getEngine().setInputLevel (0.5f);

    // The Pads element is there but has no attributes, and only pad 1 has an element. All the
    // other top-level elements are absent, so their settings must stay as set above.
    restore (processor, "<KestovanState><Pads><Pad index=\"1\" key=\"66\"/></Pads></KestovanState>");

    EXPECT_FALSE (processor.isEchoStopEnabled());
    EXPECT_FLOAT_EQ (processor.getBrightness(), 0.4f);
    EXPECT_EQ (processor.getSlicerSettings().bars, 9);
    EXPECT_EQ (processor.getPadKeyCode (3), 'x'); // no element for pad 3
    EXPECT_EQ (processor.getPadKeyCode (1), 66);
    EXPECT_FLOAT_EQ (processor.getEngine().getInputLevel(), 0.5f);
    EXPECT_TRUE (processor.getPadsToLoop()); // attribute defaults apply inside a present element
}

TEST (PluginState, ForeignOrDamagedBlocksChangeNothing)
{
    KestovanAudioProcessor processor;
    // Neither this brightness nor the note below is a default, and the blocks carry a brightness
    // of 1. A block that is wrongly accepted changes the saved state, and so does one that resets
    // the processor.
    processor.setBrightness (0.2f);
    auto rec = processor.getBinding (TransportButton::recPlay);
    rec.note = 12;
    processor.setBinding (TransportButton::recPlay, rec);
    const auto before = saveState (processor);

    // A well-formed block that differs only in its root element's name.
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<OtherState><Display brightness=\"1\"/></OtherState>"), foreign);

    const juce::String text ("<KestovanState><Display brightness=\"1\"/></KestovanState>");
    // The first half of a real state: the header is intact, but the text stops short of the length
    // it gives.
    juce::MemoryBlock truncated = before;
    truncated.setSize (before.getSize() / 2);

    // Malformed UTF-8 inside a binary block: the framework's parser would walk past the text's end.
    const auto binaryBlock = [] (const std::string& text) {
        // Builds by hand the layout of a binary state: a marker, the length, the text and a
        // closing zero byte. The length includes that zero, so a text of 3 bytes is given as 4 and
        // the block has 12 bytes in all.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // The byte 0xff can't occur anywhere in UTF-8. The byte 0xf4 opens a sequence of four bytes,
    // and at the very end of the text the other three are missing.
    const juce::MemoryBlock blocks[] = {
        foreign,
        truncated,
        binaryBlock ("<KestovanState><Display brightness=\"1\"/>" + std::string (40, '\xff') + "</KestovanState>"),
        binaryBlock ("<KestovanState><Display brightness=\"1\"/></KestovanState>\xf4"),
        juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), // plain text, no binary header
        juce::MemoryBlock(),
    };

    // One processor takes all the blocks in turn, so each of them has to leave the state exactly
    // as it was before the first.
    for (const auto& block : blocks)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (saveState (processor), before);
    }

    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState (processor), before);
}

TEST (PluginState, PadElementsOutsideTheEightPadsAreIgnored)
{
    KestovanAudioProcessor processor;
    // Index 8 is one past the last pad, the second element has no index, and the third has a
    // negative one. Only the element for pad 2 may take effect; a missing index must not be read
    // as pad 0, which would then show key 2.
    restore (processor, "<KestovanState><Pads>"
                        "<Pad index=\"8\" key=\"1\" midi=\"5\"/>"
                        "<Pad key=\"2\"/>"
                        "<Pad index=\"-1\" key=\"3\"/>"
                        "<Pad index=\"2\" key=\"4\" midi=\"-7\"/>"
                        "</Pads></KestovanState>");

    for (int i = 0; i < PadBank::numPads; ++i)
        EXPECT_EQ (processor.getPadKeyCode (i), i == 2 ? 4 : 0);

    EXPECT_EQ (processor.getPadMidiCode (2), -7); // stored as read
}

TEST (PluginState, PadSoundsLoadOnlyFromRegularLocalAudioFiles)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> tone (1, 441);
    tone.clear();
    tone.setSample (0, 10, 0.5f);

    const auto kick = folder.getFile ("Kick 01.wav");
    const auto textFile = folder.getFile ("notes.txt");
    const auto fifo = folder.getFile ("pipe.wav");
    ASSERT_TRUE (WavFixtures::write (kick, tone, 44100.0));
    ASSERT_TRUE (WavFixtures::write (textFile, tone, 44100.0)); // audio inside, wrong extension
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does so here, so a loader that opened it would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto absent = folder.getFile ("absent.wav").getFullPathName();

    PadLoadWatch watch;
    KestovanAudioProcessor processor;
    watch.attach (processor.getPads());
    processor.prepareToPlay (44100.0, 64);

    // Pads 0 and 1 get a sound first, so that the empty and the relative path in the state have
    // something to clear.
    for (int pad = 0; pad < 2; ++pad)
        ASSERT_TRUE (loadPadAndWait (processor.getPads(), watch, pad, kick.getFullPathName()));

    juce::String state = "<KestovanState><Pads>";
    // A path no system could open, however it ends.
    const auto overlong = "/" + juce::String::repeatedString ("a", 5000) + ".wav";
    // The position in this array is the pad's number, both in the state built below and in the
    // expected results.
    const juce::String files[] = { "", "relative/Kick 01.wav", kick.getFullPathName(), absent,
                                   fifo.getFullPathName(), textFile.getFullPathName(), "/dev/zero", overlong };

    for (int pad = 0; pad < 8; ++pad)
        state << "<Pad index=\"" << pad << "\" file=\"" << files[pad] << "\"/>";

    restore (processor, state + "</Pads></KestovanState>");
    ASSERT_TRUE (watch.waitForFinishedJobs (3)); // the two loads above and the kick: nothing else is worth a job

    // A missing or unreadable file leaves the pad without a sample but keeps its path, so the next
    // save still names the file. Empty, relative and overlong paths are dropped altogether.
    const struct
    {
        int pad;
        const char* status;
        bool hasSample;
        bool keepsPath;
    } expected[] = {
        { 0, "", false, false }, // empty: cleared
        { 1, "", false, false }, // relative: cleared
        { 2, "", true, true },
        { 3, "missing", false, true },
        { 4, "missing", false, true },    // a FIFO is never opened
        { 5, "can't read", false, true }, // there, but not a sound file
        { 6, "missing", false, true },    // nor a device
        { 7, "", false, false },          // longer than any path: cleared, nothing kept for the next save
    };

    for (const auto& e : expected)
    {
        const auto info = processor.getPads().getPadInfo (e.pad);
        EXPECT_EQ (info.status, e.status) << e.pad;
        EXPECT_EQ (info.hasSample, e.hasSample) << e.pad;
        EXPECT_EQ (info.path, e.keepsPath ? files[e.pad] : juce::String()) << e.pad;
        EXPECT_FALSE (info.loading) << e.pad;
    }

    // The status alone doesn't prove that a path was left alone. No job may even have started for
    // the FIFO or the device.
    EXPECT_EQ (watch.count (PadLoadStage::started, fifo.getFullPathName()), 0);
    EXPECT_EQ (watch.count (PadLoadStage::started, "/dev/zero"), 0);
}

TEST (PluginState, OnlyTheLastPadElementOfAnIndexStartsALoad)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> tone (2, 100);
    tone.clear();
    const auto first = folder.getFile ("first.wav");
    const auto second = folder.getFile ("second.wav");
    ASSERT_TRUE (WavFixtures::write (first, tone, 48000.0));
    ASSERT_TRUE (WavFixtures::write (second, tone, 48000.0));

    PadLoadWatch watch;
    KestovanAudioProcessor processor;
    watch.attach (processor.getPads());
    processor.prepareToPlay (48000.0, 64);

    juce::String state = "<KestovanState><Pads>";

    // Twenty elements for pad 4 come before the one that counts. If each started a load, the watch
    // would see 21 jobs instead of one.
    for (int i = 0; i < 20; ++i)
        state << "<Pad index=\"4\" gain=\"0.5\" file=\"" << first.getFullPathName() << "\"/>";

    state << "<Pad index=\"4\" gain=\"0.25\" key=\"70\" file=\"" << second.getFullPathName() << "\"/>";
    restore (processor, state + "</Pads></KestovanState>");
    ASSERT_TRUE (watch.waitForFinishedJobs (1));

    // Zero starts for the first file means its loads were never begun, not merely overtaken by the
    // last one. Gain and key come from the last element too: 0.25 and not 0.5.
    EXPECT_EQ (watch.count (PadLoadStage::started, first.getFullPathName()), 0);
    EXPECT_EQ (watch.count (PadLoadStage::started, second.getFullPathName()), 1);
    EXPECT_EQ (processor.getPads().getPadInfo (4).path, second.getFullPathName());
    EXPECT_FLOAT_EQ (processor.getPads().getPadGain (4), 0.25f);
    EXPECT_EQ (processor.getPadKeyCode (4), 70);
}

TEST (PluginState, PadsWithoutAnElementKeepTheirSound)
{
    TemporaryFolder folder;
    juce::AudioBuffer<float> tone (2, 100);
    tone.clear();
    const auto snare = folder.getFile ("Snare.wav");
    ASSERT_TRUE (WavFixtures::write (snare, tone, 48000.0));

    PadLoadWatch watch;
    KestovanAudioProcessor processor;
    watch.attach (processor.getPads());
    processor.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (loadPadAndWait (processor.getPads(), watch, 6, snare.getFullPathName()));

    // The Pads element is present and changes the overall level, but it names only pad 0. Pad 6
    // must not be cleared just because it isn't listed.
    restore (processor, "<KestovanState><Pads level=\"0.5\"><Pad index=\"0\"/></Pads></KestovanState>");

    const auto info = processor.getPads().getPadInfo (6);
    EXPECT_TRUE (info.hasSample);
    EXPECT_EQ (info.name, "Snare");
    // Still only the job from the load above: the sound was kept, not loaded again.
    EXPECT_EQ (watch.getFinishedJobs(), 1);
}

TEST (PluginState, TheOneListenerHearsARestoreOnceEverySettingIsTakenOver)
{
    struct Listener : KestovanAudioProcessor::StateListener
    {
        explicit Listener (KestovanAudioProcessor& p) : processor (p) {}

        // Copies the settings at the moment of the call. Reading them after the restore would not
        // show whether they were already in place when the listener was told.
        void stateRestored() override
        {
            ++calls;
            brightness = processor.getBrightness();
            engineEchoStop = processor.getEngine().isEchoStopActive();
            bars = processor.getSlicerSettings().bars;
        }

        KestovanAudioProcessor& processor;
        int calls = 0;
        float brightness = 0.0f;
        // Starts as true, the opposite of what the test expects, so a false can only come from the
        // callback.
        bool engineEchoStop = true;
        int bars = 0;
    };

    KestovanAudioProcessor processor;
    Listener older (processor), newer (processor);
    // There is room for one listener, so setting the second replaces the first.
    processor.setStateListener (&older);
    processor.setStateListener (&newer);
    // Removing a listener that is no longer the current one must leave the newer one in place, or
    // the restore below would reach nobody.
    processor.removeStateListener (&older); // a window closing after a newer one opened

    restore (processor, "<KestovanState><EchoStop enabled=\"0\"/><Display brightness=\"0.5\"/><Slicer bars=\"3\"/></KestovanState>");

    EXPECT_EQ (older.calls, 0);
    EXPECT_EQ (newer.calls, 1);
    EXPECT_FLOAT_EQ (newer.brightness, 0.5f);
    EXPECT_FALSE (newer.engineEchoStop) << "the engine already follows the restored switch";
    EXPECT_EQ (newer.bars, 3);

    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (newer.calls, 1) << "a block that restores nothing tells nobody";

    // This time it is the current listener, so the slot becomes null. The empty state restored
    // next is still a valid one, yet `newer` must not be called again.
    processor.removeStateListener (&newer);
    restore (processor, "<KestovanState/>");
    EXPECT_EQ (newer.calls, 1);
    EXPECT_EQ (processor.getStateListener(), nullptr);
}
