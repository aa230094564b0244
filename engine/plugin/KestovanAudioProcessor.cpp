/*
 * Collects each host block's MIDI into pad hits, then renders pads, loop engine and slice preview
 * in sub-blocks no longer than the prepared size. The audio thread passes note and controller
 * events to the window through a FIFO, and reads the pad codes and the pad routing as atomics the
 * window may change meanwhile. No audio is processed until prepareToPlay has set the block size
 * and the pad scratch buffer. A timer calls releaseRetired on the pads and the preview outside the
 * audio callback.
 */
#include "engine/plugin/KestovanAudioProcessor.h"

#include "engine/looper/LooperLimits.h"
#include "engine/plugin/PadMidiCode.h"

namespace
{
    /** Classifies one MIDI message as a learn event; false for every kind the system ignores. */
    bool classifyMidi (const juce::MidiMessageMetadata& metadata, MidiLearnEvent& event) noexcept
    {
        // Note and controller messages carry two data bytes; anything shorter is not one of them.
        if (metadata.numBytes < 3)
            return false;

        const auto status = metadata.data[0];
        const int number = metadata.data[1];
        const int value = metadata.data[2];
        const int kind = status & 0xF0;

        if (kind == 0x90 || kind == 0x80)
        {
            // A note-on with velocity 0 counts as a release. For example, the bytes 0x92, 60, 100
            // give number 60, channel 3, on.
            event = { number, (status & 0x0F) + 1, kind == 0x90 && value > 0, false };
            return true;
        }

        if (kind == 0xB0)
        {
            // A controller has no press of its own, so 64 and above count as on and 0 to 63 as
            // off.
            event = { number, (status & 0x0F) + 1, value >= 64, true };
            return true;
        }

        return false;
    }
}

//==============================================================================
KestovanAudioProcessor::KestovanAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The array has no initialiser in the class, so every code gets its unbound value here.
    for (auto& code : padMidi)
        code.store (PadMidiCode::unbound);

    updateEngineLimits();
    startTimer (250);
}

KestovanAudioProcessor::~KestovanAudioProcessor()
{
    // The callback uses the pads and the preview, so it must stop before those members are
    // destroyed.
    stopTimer();
}

const juce::String KestovanAudioProcessor::getName() const { return "Tapewise"; }

void KestovanAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // At least 1, because runSubBlocks advances by this value and would never finish with 0.
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    engine.prepare (sampleRate, preparedBlockSize);
    pads.prepare (sampleRate, preparedBlockSize);
    // Asked for after engine.prepare, so the preview gets the fade length of the engine as now
    // prepared.
    slicePreview.prepare (sampleRate, engine.getFadeLength());

    // Reallocates only when the shape changes, so the audio thread finds the scratch buffer ready.
    if (padScratch.getNumChannels() != 2 || padScratch.getNumSamples() != preparedBlockSize)
        padScratch.setSize (2, preparedBlockSize);

    updateEngineLimits();
}

void KestovanAudioProcessor::releaseResources() {}

void KestovanAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // MIDI is read before the size check, so learning works even when a block carries no samples.
    // The buffer is then emptied because the plug-in sends no MIDI on.
    const int numHits = collectMidi (midi);
    midi.clear();

    if (buffer.getNumSamples() <= 0 || preparedBlockSize <= 0 || padScratch.getNumSamples() < preparedBlockSize)
        return;

    runSubBlocks (buffer, numHits);
}

int KestovanAudioProcessor::collectMidi (const juce::MidiBuffer& midi) noexcept
{
    int numHits = 0;

    for (const auto metadata : midi)
    {
        MidiLearnEvent event;

        if (! classifyMidi (metadata, event))
            continue;

        // Releases are queued as well; only the pad search below is limited to presses.
        pushLearnEvent (event);

        if (! event.on)
            continue;

        const auto code = PadMidiCode::make (event.number, event.channel, event.isCC);
        const auto position = metadata.samplePosition;

        for (int pad = 0; pad < PadBank::numPads; ++pad)
        {
            // Relaxed is enough: each code stands alone and publishes no other data.
            const auto bound = padMidi[(size_t) pad].load (std::memory_order_relaxed);

            // A negative code never matches. Pads sharing a code each get their own hit, and hits
            // beyond the array's capacity are dropped.
            if (bound >= 0 && bound == code && numHits < maxMidiPadHitsPerBlock)
                midiPadHits[numHits++] = { pad, position };
        }
    }

    // A hit placed outside the block matches no sub-block below, so it plays no pad.
    return numHits;
}

void KestovanAudioProcessor::pushLearnEvent (const MidiLearnEvent& event) noexcept
{
    // When the FIFO is full, write hands out no slot and the event is dropped, so the audio thread
    // never waits.
    learnFifo.write (1).forEach ([this, &event] (int index) { learnEvents[(size_t) index] = event; });
}

void KestovanAudioProcessor::runSubBlocks (juce::AudioBuffer<float>& buffer, int numHits) noexcept
{
    // Read once, so a switch made during the block takes effect from the next one.
    const bool toLoop = padsToLoop.load (std::memory_order_relaxed);
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const int length = buffer.getNumSamples();

    // The hits are in the MIDI buffer's time order, so each sub-block takes the next run of them.
    int nextHit = 0;

    for (int start = 0; start < length; start += preparedBlockSize)
    {
        // With a prepared size of 512, a block of 1100 samples runs as 512, 512 and 76.
        const int count = juce::jmin (length - start, preparedBlockSize);
        // The view refers to the host's own samples, so everything below works in place without
        // copying.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, start, count);

        for (; nextHit < numHits && midiPadHits[nextHit].sampleOffset < start + count; ++nextHit)
        {
            const auto& hit = midiPadHits[nextHit];

            // Offsets become relative to the sub-block: a hit at 600 is queued at 88 in the one
            // starting at 512. A hit with a negative offset is passed over but still consumed, so
            // it can't block the ones after it.
            if (hit.sampleOffset >= start)
                pads.queueHit (hit.pad, hit.sampleOffset - start);
        }

        // Silent pads add nothing, so nothing of them is added: the block does only its loop's work.
        const bool padsSounded = pads.render (padScratch, count);
        engine.process (view, toLoop && padsSounded ? &padScratch : nullptr);

        // Added after the engine has run, so the loop's input doesn't contain the pads in this
        // mode.
        if (! toLoop && padsSounded)
            for (int channel = 0; channel < numChannels; ++channel)
                view.addFrom (channel, 0, padScratch, juce::jmin (channel, 1), 0, count);

        // Comes last, so the engine isn't given the preview as input.
        slicePreview.render (view, count);
    }
}

double KestovanAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KestovanAudioProcessor::acceptsMidi() const { return true; }
bool KestovanAudioProcessor::producesMidi() const { return false; }
bool KestovanAudioProcessor::isMidiEffect() const { return false; }

// createEditor lives with the window it builds, in editor/KestovanAudioProcessorEditor.cpp.

bool KestovanAudioProcessor::hasEditor() const { return true; }
// Some hosts cope badly with zero programs, so one nameless program is reported.
int KestovanAudioProcessor::getNumPrograms() { return 1; }
int KestovanAudioProcessor::getCurrentProgram() { return 0; }
void KestovanAudioProcessor::setCurrentProgram (int) {}
const juce::String KestovanAudioProcessor::getProgramName (int) { return {}; }
void KestovanAudioProcessor::changeProgramName (int, const juce::String&) {}

bool KestovanAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

bool KestovanAudioProcessor::popLearnEvent (MidiLearnEvent& event)
{
    bool found = false;
    // With nothing waiting the lambda doesn't run, and the caller's event stays untouched.
    learnFifo.read (1).forEach ([&] (int index) { event = learnEvents[(size_t) index]; found = true; });
    return found;
}

void KestovanAudioProcessor::setStateListener (StateListener* listener) noexcept
{
    // The release store pairs with the acquire load in getStateListener, so a thread that sees the
    // pointer also sees the listener fully built.
    stateListener.store (listener, std::memory_order_release);
}

void KestovanAudioProcessor::removeStateListener (StateListener* listener) noexcept
{
    // Clears the pointer only if it still equals this listener. On failure the exchange overwrites
    // just the local parameter.
    stateListener.compare_exchange_strong (listener, nullptr, std::memory_order_release, std::memory_order_relaxed);
}

KestovanAudioProcessor::StateListener* KestovanAudioProcessor::getStateListener() const noexcept
{
    return stateListener.load (std::memory_order_acquire);
}

void KestovanAudioProcessor::updateEngineLimits()
{
    engine.setMaxLoopSeconds (LooperLimits::maxLoopSeconds);
    engine.setEchoStopActive (isEchoStopEnabled());
}

//==============================================================================
ButtonMapping KestovanAudioProcessor::getBinding (TransportButton button) const noexcept
{
    return buttonBindings[(size_t) button];
}

void KestovanAudioProcessor::setBinding (TransportButton button, const ButtonMapping& binding) noexcept
{
    buttonBindings[(size_t) button] = binding;
}

bool KestovanAudioProcessor::isEchoStopEnabled() const noexcept
{
    return echoStopEnabled.load();
}

void KestovanAudioProcessor::setEchoStopEnabled (bool shouldBeEnabled)
{
    // Must be stored first, since updateEngineLimits reads the switch back to pass it to the
    // engine.
    echoStopEnabled.store (shouldBeEnabled);
    updateEngineLimits();
}

float KestovanAudioProcessor::getBrightness() const noexcept
{
    return brightness.load();
}

void KestovanAudioProcessor::setBrightness (float newBrightness) noexcept
{
    brightness.store (newBrightness);
}

int32_t KestovanAudioProcessor::getPadMidiCode (int pad) const noexcept
{
    // The assertion exists only in debug builds, so callers must keep the index in range.
    jassert (juce::isPositiveAndBelow (pad, PadBank::numPads));
    return padMidi[(size_t) pad].load();
}

void KestovanAudioProcessor::setPadMidiCode (int pad, int32_t code) noexcept
{
    jassert (juce::isPositiveAndBelow (pad, PadBank::numPads));
    padMidi[(size_t) pad].store (code);
}

int KestovanAudioProcessor::getPadKeyCode (int pad) const noexcept
{
    jassert (juce::isPositiveAndBelow (pad, PadBank::numPads));
    return padKeys[(size_t) pad];
}

void KestovanAudioProcessor::setPadKeyCode (int pad, int keyCode) noexcept
{
    jassert (juce::isPositiveAndBelow (pad, PadBank::numPads));
    padKeys[(size_t) pad] = keyCode;
}

bool KestovanAudioProcessor::triggerPad (int pad)
{
    if (! engine.isAudioRunning())
        return false;

    pads.trigger (pad);
    return true;
}

bool KestovanAudioProcessor::getPadsToLoop() const noexcept
{
    return padsToLoop.load();
}

void KestovanAudioProcessor::setPadsToLoop (bool shouldFeedTheLoop) noexcept
{
    padsToLoop.store (shouldFeedTheLoop);
}

KestovanAudioProcessor::SlicerSettings KestovanAudioProcessor::getSlicerSettings() const noexcept
{
    return slicerSettings;
}

void KestovanAudioProcessor::setSlicerSettings (const SlicerSettings& newSettings) noexcept
{
    // Stored as given: the limits in SlicerSettings are not applied here.
    slicerSettings = newSettings;
}

juce::String KestovanAudioProcessor::getSliceSourcePath() const
{
    return sliceSourcePath;
}

int KestovanAudioProcessor::getSliceSourceVersion() const noexcept
{
    return sliceSourceVersion;
}

void KestovanAudioProcessor::setSliceSource (const juce::String& path, int version)
{
    sliceSourcePath = path;
    sliceSourceVersion = version;
}

void KestovanAudioProcessor::timerCallback()
{
    pads.releaseRetired();
    slicePreview.releaseRetired();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new KestovanAudioProcessor();
}
