// The plug-in state: every setting, as a "KestovanState" tree in the framework's binary XML form.
// The loop itself lives in loop files; pads are reloaded from their paths.

#include "engine/plugin/KestovanAudioProcessor.h"

#include "engine/files/AudioFileReading.h"
#include "engine/files/FileKinds.h"
#include "engine/files/SafeXmlText.h"

#include <cmath>

namespace
{
    const char* const buttonElementNames[numTransportButtons] = {
        "RecButton", "UndoButton", "RedoButton", "StopButton", "Back5Button", "BringBackButton", "ClearButton"
    };

    constexpr int currentBindingsVersion = 2;

    // A project may come from anyone: a level may not drive the output to extreme gains.
    constexpr float maxRestoredLevel = 4.0f;

    /** A double attribute that is missing, or not a finite number, reads as its default. */
    double readFiniteDouble (const juce::XmlElement& element, const char* name, double defaultValue)
    {
        const auto value = element.getDoubleAttribute (name, defaultValue);
        return std::isfinite (value) ? value : defaultValue;
    }

    /** As readFiniteDouble, for a float destination: a value that narrows to infinity counts as
        not finite. */
    float readFiniteFloat (const juce::XmlElement& element, const char* name, float defaultValue)
    {
        const auto value = (float) readFiniteDouble (element, name, defaultValue);
        return std::isfinite (value) ? value : defaultValue;
    }

    const char* flag (bool value) { return value ? "1" : "0"; }

    void writeButtonMapping (juce::XmlElement& parent, const char* name, const ButtonMapping& binding)
    {
        auto* element = parent.createNewChildElement (name);
        element->setAttribute ("note", binding.note);
        element->setAttribute ("channel", binding.channel);
        element->setAttribute ("isCC", flag (binding.matchMode == 1));
        element->setAttribute ("matchMode", binding.matchMode);
        element->setAttribute ("keyCode", binding.keyCode);
    }

    ButtonMapping readButtonMapping (const juce::XmlElement& element, int version)
    {
        ButtonMapping binding;
        binding.note = element.getIntAttribute ("note", -1);
        binding.channel = element.getIntAttribute ("channel", -1);
        binding.isCC = element.getBoolAttribute ("isCC", false);
        // Version 1 knew no match mode: its bindings answer notes and controllers alike.
        binding.matchMode = version >= 2 ? element.getIntAttribute ("matchMode", binding.isCC ? 1 : 0) : -1;
        binding.keyCode = element.getIntAttribute ("keyCode", 0);
        return binding;
    }

    // The state nests three elements deep; deeper text is refused before parsing.
    constexpr int maxStateDepth = 16;

    /** The framework's binary XML form, read as AudioProcessor::getXmlFromBinary does, except that
        the text must pass the safety check first: a host project may come from anyone, and the
        framework's parser reads past the end of some malformed text. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto stated = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (stated <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data) + 8;
        const auto numBytes = juce::jmin (sizeInBytes - 8, stated);

        // Malformed UTF-8 would let the framework's character walk step over the text's end.
        if (! juce::CharPointer_UTF8::isValidString (bytes, numBytes))
            return {};

        const auto text = juce::String::fromUTF8 (bytes, numBytes);

        if (text.isEmpty() || ! SafeXmlText::isSafeToParse (text, maxStateDepth))
            return {};

        return juce::parseXML (text);
    }

    /** The last "Pad" element of each index decides that pad's sound. */
    std::array<const juce::XmlElement*, PadBank::numPads> lastPadElements (const juce::XmlElement& pads)
    {
        std::array<const juce::XmlElement*, PadBank::numPads> last {};

        for (auto* element : pads.getChildWithTagNameIterator ("Pad"))
        {
            const auto index = element->getIntAttribute ("index", -1);

            if (index >= 0 && index < PadBank::numPads)
                last[(size_t) index] = element;
        }

        return last;
    }
}

//==============================================================================
void KestovanAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("KestovanState");

    auto* bindings = root.createNewChildElement ("MidiMappings");
    bindings->setAttribute ("version", juce::String (currentBindingsVersion));

    for (int i = 0; i < numTransportButtons; ++i)
        writeButtonMapping (*bindings, buttonElementNames[i], buttonBindings[(size_t) i]);

    auto* levels = root.createNewChildElement ("Levels");
    levels->setAttribute ("loopLevel", (double) engine.getLoopLevel());
    levels->setAttribute ("inputLevel", (double) engine.getInputLevel());

    root.createNewChildElement ("EchoStop")->setAttribute ("enabled", flag (isEchoStopEnabled()));
    root.createNewChildElement ("Display")->setAttribute ("brightness", (double) getBrightness());

    auto* padsElement = root.createNewChildElement ("Pads");
    padsElement->setAttribute ("toLoop", flag (padsToLoop.load()));
    padsElement->setAttribute ("hiphop80s", flag (pads.retriggerMode.load()));
    padsElement->setAttribute ("level", (double) pads.padsLevel.load());

    for (int i = 0; i < PadBank::numPads; ++i)
    {
        auto* pad = padsElement->createNewChildElement ("Pad");
        pad->setAttribute ("index", i);
        pad->setAttribute ("file", pads.getPadInfo (i).path);
        pad->setAttribute ("gain", (double) pads.getPadGain (i));
        pad->setAttribute ("midi", padMidi[(size_t) i].load());
        pad->setAttribute ("key", padKeys[(size_t) i]);
    }

    auto* slicer = root.createNewChildElement ("Slicer");
    slicer->setAttribute ("bpm", slicerSettings.bpm);
    slicer->setAttribute ("beats", slicerSettings.beatsPerBar);
    slicer->setAttribute ("bars", slicerSettings.bars);
    slicer->setAttribute ("lock", flag (slicerSettings.lockToTempo));
    slicer->setAttribute ("snap", flag (slicerSettings.snapToZero));

    copyXmlToBinary (root, destData);
}

void KestovanAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = readStateXml (data, sizeInBytes);

    if (root == nullptr || ! root->hasTagName ("KestovanState"))
        return;

    if (auto* bindings = root->getChildByName ("MidiMappings"))
        readBindings (*bindings);

    if (auto* levels = root->getChildByName ("Levels"))
    {
        const auto restoreLevel = [] (float level) { return juce::jlimit (0.0f, maxRestoredLevel, level); };
        engine.setLoopLevel (restoreLevel (readFiniteFloat (*levels, "loopLevel", 1.0f)));
        engine.setInputLevel (restoreLevel (readFiniteFloat (*levels, "inputLevel", 1.0f)));
    }

    if (auto* echo = root->getChildByName ("EchoStop"))
        echoStopEnabled.store (echo->getBoolAttribute ("enabled", true));

    if (auto* display = root->getChildByName ("Display"))
        brightness.store (juce::jlimit (0.0f, 1.0f, readFiniteFloat (*display, "brightness", 1.0f)));

    if (auto* padsElement = root->getChildByName ("Pads"))
        readPads (*padsElement);

    if (auto* slicer = root->getChildByName ("Slicer"))
        readSlicer (*slicer);

    updateEngineLimits();

    if (auto* listener = getStateListener())
        listener->stateRestored();
}

void KestovanAudioProcessor::readBindings (const juce::XmlElement& bindings)
{
    const auto version = bindings.getIntAttribute ("version", 1);

    for (int i = 0; i < numTransportButtons; ++i)
        if (auto* element = bindings.getChildByName (buttonElementNames[i]))
            buttonBindings[(size_t) i] = readButtonMapping (*element, version);
}

void KestovanAudioProcessor::readPads (const juce::XmlElement& padsElement)
{
    padsToLoop.store (padsElement.getBoolAttribute ("toLoop", true));
    pads.retriggerMode.store (padsElement.getBoolAttribute ("hiphop80s", false));
    pads.padsLevel.store (juce::jlimit (0.0f, 2.0f, readFiniteFloat (padsElement, "level", 1.0f)));

    const auto soundDeciders = lastPadElements (padsElement);

    for (auto* element : padsElement.getChildWithTagNameIterator ("Pad"))
    {
        const auto index = element->getIntAttribute ("index", -1);

        if (index < 0 || index >= PadBank::numPads)
            continue;

        pads.setPadGain (index, readFiniteFloat (*element, "gain", 1.0f));
        padMidi[(size_t) index].store (element->getIntAttribute ("midi", -1));
        padKeys[(size_t) index] = element->getIntAttribute ("key", 0);

        // Only the last element of an index starts a load, so one restore starts at most eight.
        if (soundDeciders[(size_t) index] == element)
            restorePadSound (index, element->getStringAttribute ("file"));
    }
}

void KestovanAudioProcessor::readSlicer (const juce::XmlElement& slicer)
{
    using Limits = SlicerSettings;
    const SlicerSettings defaults;
    slicerSettings.bpm = juce::jlimit (Limits::minBpm, Limits::maxBpm, readFiniteDouble (slicer, "bpm", defaults.bpm));
    slicerSettings.beatsPerBar = juce::jlimit (Limits::minBeatsPerBar, Limits::maxBeatsPerBar,
                                               slicer.getIntAttribute ("beats", defaults.beatsPerBar));
    slicerSettings.bars = juce::jlimit (Limits::minBars, Limits::maxBars, slicer.getIntAttribute ("bars", defaults.bars));
    slicerSettings.lockToTempo = slicer.getBoolAttribute ("lock", defaults.lockToTempo);
    slicerSettings.snapToZero = slicer.getBoolAttribute ("snap", defaults.snapToZero);
}

void KestovanAudioProcessor::restorePadSound (int pad, const juce::String& path)
{
    // A path longer than the system's limit can't name a file; keeping it would carry a
    // project's oversized text through every later save.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! AudioFileReading::fitsPathLimit (path))
    {
        pads.clearPad (pad);
        return;
    }

    // Another person's project may name a device, a FIFO or something that is no sound file:
    // such a pad stays empty and says why, and its path is kept for the next save.
    const juce::File file (path);

    if (! AudioFileReading::isRegularFile (file))
        pads.markUnplayable (pad, path, PadStatus::missing);
    else if (! FileKinds::isAudioFile (file))
        pads.markUnplayable (pad, path, PadStatus::cantRead);
    else
        pads.loadPad (pad, path);
}
