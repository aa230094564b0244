#include "HostedLooper.h"
#include "fixtures/WavFixtures.h"

using namespace HostedTapewise;

namespace
{
    void addButton (juce::XmlElement& bindings, const char* name, int note, int channel, int matchMode, int keyCode)
    {
        auto* button = bindings.createNewChildElement (name);
        button->setAttribute ("note", note);
        button->setAttribute ("channel", channel);
        button->setAttribute ("isCC", matchMode == 1 ? "1" : "0");
        button->setAttribute ("matchMode", matchMode);
        button->setAttribute ("keyCode", keyCode);
    }

    /** A state in which every setting differs from its default, written in the order and form in
        which the plug-in writes its own: what it hands back must be this very tree. The numbers
        are exact in binary, so that they survive the float settings they land in. */
    std::unique_ptr<juce::XmlElement> everySettingChanged (const juce::File& padSound)
    {
        auto root = std::make_unique<juce::XmlElement> ("KestovanState");

        auto* bindings = root->createNewChildElement ("MidiMappings");
        bindings->setAttribute ("version", "2");
        addButton (*bindings, "RecButton", 60, 1, 0, 0);
        addButton (*bindings, "UndoButton", 21, 3, 1, 0);
        addButton (*bindings, "RedoButton", 22, 16, -1, 0);
        addButton (*bindings, "StopButton", -1, -1, 0, 83);
        addButton (*bindings, "Back5Button", 127, 2, 0, 0);
        addButton (*bindings, "BringBackButton", 0, 1, 1, 0);
        addButton (*bindings, "ClearButton", 64, 10, 0, 67);

        auto* levels = root->createNewChildElement ("Levels");
        levels->setAttribute ("loopLevel", 0.5);
        levels->setAttribute ("inputLevel", 0.75);

        root->createNewChildElement ("EchoStop")->setAttribute ("enabled", "0");
        root->createNewChildElement ("Display")->setAttribute ("brightness", 0.25);

        auto* pads = root->createNewChildElement ("Pads");
        pads->setAttribute ("toLoop", "0");
        pads->setAttribute ("hiphop80s", "1");
        pads->setAttribute ("level", 1.5);

        for (int i = 0; i < 8; ++i)
        {
            auto* pad = pads->createNewChildElement ("Pad");
            pad->setAttribute ("index", i);
            pad->setAttribute ("file", i == 0 ? padSound.getFullPathName() : juce::String());
            pad->setAttribute ("gain", i == 0 ? 0.5 : 1.0 + i / 8.0);
            pad->setAttribute ("midi", i == 2 ? padMidiCode (45, 4, true) : i == 0 ? padMidiCode (padNote, padChannel, false)
                                                                                   : -1);
            pad->setAttribute ("key", i == 5 ? 49 : 0);
        }

        auto* slicer = root->createNewChildElement ("Slicer");
        slicer->setAttribute ("bpm", 90.5);
        slicer->setAttribute ("beats", 3);
        slicer->setAttribute ("bars", 8);
        slicer->setAttribute ("lock", "1");
        slicer->setAttribute ("snap", "0");
        return root;
    }

    juce::String asText (const juce::XmlElement* tree)
    {
        return tree != nullptr ? tree->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : "no tree";
    }
}

using HostedLooperState = HostedLooper;

// What a host does with every project: it stores the block, hands it back on opening, and
// stores it again. Nothing may drift on the way, or each save would mark the project as changed.
TEST_F (HostedLooperState, HandsBackTheBlockItWasGivenByteForByte)
{
    const auto first = hostState (*plugin);
    plugin->setStateInformation (first.getData(), (int) first.getSize());
    const auto second = hostState (*plugin);
    EXPECT_TRUE (first == second) << first.getSize() << " bytes, then " << second.getSize();

    // Its own part is the tree the plug-in writes, with its six children in order.
    const auto tree = pluginTree (componentState (second));
    ASSERT_NE (tree, nullptr);
    EXPECT_TRUE (tree->hasTagName ("KestovanState"));
    juce::StringArray children;

    for (auto* child : tree->getChildIterator())
        children.add (child->getTagName());

    EXPECT_EQ (children.joinIntoString (" "), "MidiMappings Levels EchoStop Display Pads Slicer");
}

TEST_F (HostedLooperState, KeepsEverySettingThroughTheHostAndIntoANewInstance)
{
    const auto expected = everySettingChanged (padSound);
    restore (*expected);

    const auto stored = hostState (*plugin);
    const auto tree = pluginTree (componentState (stored));
    ASSERT_NE (tree, nullptr);
    EXPECT_TRUE (tree->isEquivalentTo (expected.get(), false)) << "expected " << asText (expected.get())
                                                               << "\n got " << asText (tree.get());

    plugin->setStateInformation (stored.getData(), (int) stored.getSize());
    EXPECT_TRUE (hostState (*plugin) == stored) << "the same instance";

    // Opening the project again: a new instance is given the stored block.
    juce::String error;
    auto reopened = load (format, 48000.0, 256, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->prepareToPlay (48000.0, 256);
    reopened->setStateInformation (stored.getData(), (int) stored.getSize());
    EXPECT_TRUE (hostState (*reopened) == stored) << "a new instance";
    reopened->releaseResources();
}

// A project file can hold anything: a block of another plug-in, a damaged one, a tree of another
// kind. None of them may change a setting.
TEST_F (HostedLooperState, IgnoresComponentStatesItCannotRead)
{
    restore (*everySettingChanged (padSound));
    const auto before = hostState (*plugin);

    juce::MemoryBlock truncated = componentStateFor (*everySettingChanged (padSound));
    truncated.setSize (truncated.getSize() / 3);

    juce::MemoryBlock lyingSize = componentStateFor (juce::XmlElement ("KestovanState"));
    static_cast<juce::uint32*> (lyingSize.getData())[1] = 0x7fffffff;

    juce::MemoryBlock random (4096);
    juce::Random generator (7);
    generator.fillBitsRandomly (random.getData(), random.getSize());

    const std::vector<std::pair<const char*, juce::MemoryBlock>> unreadable {
        { "empty", {} },
        { "random bytes", random },
        { "text that is not binary XML", juce::MemoryBlock ("<KestovanState/>", 16) },
        { "another plug-in's tree", componentStateFor (juce::XmlElement ("SomeOtherState")) },
        { "a tree cut off after a third", truncated },
        { "a header that claims 2 GB", lyingSize },
    };

    for (const auto& [what, component] : unreadable)
    {
        const auto block = hostStateWithComponent (component);
        plugin->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (hostState (*plugin) == before) << what;
    }
}

// A user closes a project right after opening it: the instance goes while its pads still load.
TEST_F (HostedLooperState, ClosesWhilePadsAreStillLoading)
{
    const auto longSound = folder.getFile ("long.wav");
    juce::AudioBuffer<float> tenSeconds (2, 441000);
    juce::Random random (3);
    fillWithNoise (tenSeconds, random);
    ASSERT_TRUE (WavFixtures::write (longSound, tenSeconds, 44100.0));

    juce::XmlElement tree ("KestovanState");
    auto* pads = tree.createNewChildElement ("Pads");

    for (int i = 0; i < 8; ++i)
    {
        auto* pad = pads->createNewChildElement ("Pad");
        pad->setAttribute ("index", i);
        pad->setAttribute ("file", longSound.getFullPathName());
    }

    for (int round = 0; round < 3; ++round)
    {
        juce::String error;
        auto closing = load (format, 44100.0, 512, error);
        ASSERT_NE (closing, nullptr) << error;
        closing->prepareToPlay (44100.0, 512);
        const auto block = hostStateWithComponent (componentStateFor (tree));
        closing->setStateInformation (block.getData(), (int) block.getSize());
        closing->releaseResources();
    }

    // The module and the instance that stays are unharmed.
    EXPECT_TRUE (waitUntilPadSounds (512));
}

// Hosts restore presets and undo steps while the transport runs: the state arrives on the message
// thread while the audio thread plays the pad that the state is swapping.
TEST_F (HostedLooperState, TakesStatesWhileAudioRuns)
{
    const auto otherSound = folder.getFile ("other.wav");
    ASSERT_TRUE (writePadSound (otherSound));

    std::vector<std::unique_ptr<juce::XmlElement>> states;
    states.push_back (everySettingChanged (padSound));
    states.push_back (padBindingTree (otherSound));
    states.push_back (padBindingTree (folder.getFile ("missing.wav")));
    states.push_back (padBindingTree (padSound));

    AudioThread audio (*plugin, 512);
    audio.start();

    for (int round = 0; round < 24; ++round)
    {
        restore (*states[(size_t) round % states.size()]);
        ASSERT_TRUE (audio.idleWhileProcessing (8)) << "the audio thread stalled in round " << round;
    }

    audio.stop();
    EXPECT_EQ (audio.firstProblem(), "");

    const auto last = pluginTree (componentState (hostState (*plugin)));
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getChildByName ("Pads")->getChildElement (0)->getStringAttribute ("file"),
               padSound.getFullPathName());
}
