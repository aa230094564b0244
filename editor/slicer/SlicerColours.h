#pragma once

#include <juce_graphics/juce_graphics.h>

/** The slicer panel's own colours; the ones it shares with the rest of the window are in
    FaceplatePalette. */
namespace SlicerColours
{
    inline const juce::Colour shadow { 0x8C000000 };
    inline const juce::Colour face { 0xFF11161D };
    inline const juce::Colour selectionBand { 0xFF0F2436 };
    inline const juce::Colour columnOutside { 0xFF3A5568 };
    inline const juce::Colour centreLine { 0x14FFFFFF };
    inline const juce::Colour startMarker { 0xFF4CD964 };
    inline const juce::Colour endMarker { 0xFFFF5A4F };
    inline const juce::Colour barLine { 0x47FFFFFF };
    inline const juce::Colour beatLine { 0x1AFFFFFF };
    inline const juce::Colour playhead { 0xFFFFFFFF };
    inline const juce::Colour visibleRangeFill { 0x1FFFFFFF };
    inline const juce::Colour visibleRangeFrame { 0x80FFFFFF };
    inline const juce::Colour labelText { 0xE6FFFFFF };
    inline const juce::Colour messageText { 0xFFFFC16B };
    inline const juce::Colour helpText { 0x73FFFFFF };
    inline const juce::Colour previewStopped { 0xFF2A3542 };
    inline const juce::Colour previewPlaying { 0xFF2E7D32 };
    inline const juce::Colour setLoop { 0xFF1F6FB2 };

    /** The alpha of what the tempo lock holds fixed: the END marker and its label. */
    constexpr juce::uint8 lockedAlpha = 0x80;
}
