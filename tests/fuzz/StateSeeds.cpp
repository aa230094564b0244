/*
 * Saves one processor's state twice through its own getStateInformation, first untouched and then
 * after a run of setters, so the state fuzzer starts from blocks in the processor's own format.
 * Both seeds come from the same instance, so the default one has to be written before the first
 * setter runs.
 */
#include "engine/plugin/KestovanAudioProcessor.h"

#include <iostream>

namespace
{
    bool writeSeed (const juce::File& folder, const juce::String& name, KestovanAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return folder.getChildFile (name).replaceWithData (state.getData(), state.getSize());
    }
}

/** Writes a small seed corpus for the state fuzzer into the folder named by its argument: the
    default state and one with every setting changed. */
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: state_seeds <folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    KestovanAudioProcessor processor;
    bool ok = writeSeed (folder, "default.state", processor);

    processor.setBinding (TransportButton::recPlay, { 36, 1, false, 0, 'r' });
    processor.setBinding (TransportButton::stop, { 64, 2, true, 1, 0 });
    processor.getEngine().setLoopLevel (0.5f);
    processor.setEchoStopEnabled (false);
    processor.setBrightness (0.25f);
    processor.setPadsToLoop (false);
    processor.getPads().padsLevel.store (1.5f);
    processor.getPads().setPadGain (2, 0.5f);
    // Laid out as padMidiCode does it: 0x0124 is note 0x24 (36) with channel 1 in bits 8 to 15.
    processor.setPadMidiCode (2, 0x0124);
    processor.setPadKeyCode (2, 'q');
    auto slicer = processor.getSlicerSettings();
    slicer.bpm = 96.0;
    slicer.lockToTempo = true;
    processor.setSlicerSettings (slicer);
    // writeSeed stands left of && so that it runs even when the first seed failed.
    ok = writeSeed (folder, "changed.state", processor) && ok;

    return ok ? 0 : 1;
}
