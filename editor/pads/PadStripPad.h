#pragma once

#include "editor/pads/PadStrip.h"

/** One pad of the strip, 70 × 90: it draws what the player needs to know of its pad (number,
    sound, binding, volume, load state, every hit, the learn and drop highlights) and turns mouse
    gestures into pad actions. It holds no pad data beyond a few time stamps; everything else it
    reads from the processor whenever it paints or is pressed. */
class PadStrip::Pad : public juce::Component
{
public:
    static constexpr juce::uint32 flashLengthMs = 120;
    static constexpr juce::uint32 levelOverlayLengthMs = 900;
    static constexpr float wheelStep = 0.05f;

    Pad (PadStrip& owner, int index);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** Lights the pad for one flash from now on. */
    void flash (juce::uint32 now);

    /** Flashes once when the pad's trigger count has moved since it was last seen. */
    void noteTriggerCount (int count, juce::uint32 now);

    /** Repaints the pad when what it would show now differs from what it showed last, so that an
        idle strip costs the window nothing while flashes, overlays and pulses still move.
        `firstEmptyPad` is the strip's, looked up once for all its pads. */
    void repaintIfChanged (juce::uint32 now, int firstEmptyPad);

private:
    friend struct PadStripTestProbe;

    /** Everything a paint of the pad depends on, the clock included through what it moves. The
        binding is kept as its codes: its text is only made when the pad paints. */
    struct Look
    {
        PadInfo info;
        int32_t midiCode = -1;
        int keyCode = 0;
        float gain = 0.0f;
        bool pickMode = false, hover = false, flashing = false, levelOverlay = false, sounding = false,
             highlighted = false, dragHover = false, firstEmpty = false;
        juce::uint8 learnAlpha = 0, pickGlowAlpha = 0, pickBorderAlpha = 0;

        bool operator== (const Look&) const;
        bool operator!= (const Look& other) const { return ! operator== (other); }
    };

    Look lookAt (juce::uint32 now, int firstEmptyPad) const;

    struct Areas
    {
        juce::Rectangle<float> face;
        juce::Rectangle<int> topLine, bar, middle, footer;
    };

    Areas areasFor (bool withBar, bool withFooter, int footerHeight) const;
    void paintPickHint (juce::Graphics&, const Look& look);
    static void paintOutline (juce::Graphics&, juce::Rectangle<float> face, const Look& look);
    static void paintVolumeBar (juce::Graphics&, juce::Rectangle<int> bar, float gain, bool hasSample);
    static juce::Colour faceColour (const Look& look);
    static juce::String mappingText (const Look& look);
    static juce::String centreText (const Look& look);
    float gain() const;

    int lastHitCount = 0;
    juce::uint32 flashUntilMs = 0;
    juce::uint32 levelOverlayUntilMs = 0;
    Look shownLook;
    PadStrip& owner;
    int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pad)
};
