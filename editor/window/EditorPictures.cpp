/*
 * Fetches embedded pictures through JUCE's image cache, so repeated calls share one decoded copy
 * while it stays cached.
 */
#include "editor/window/EditorPictures.h"

#if TAPEWISE_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

juce::Image EditorPictures::faceplate()
{
#if TAPEWISE_HAS_BINARY_DATA
    return juce::ImageCache::getFromMemory (BinaryData::LooperKestovan_png, BinaryData::LooperKestovan_pngSize);
#else
    return {};
#endif
}

juce::Image EditorPictures::programIcon()
{
#if TAPEWISE_HAS_BINARY_DATA
    return juce::ImageCache::getFromMemory (BinaryData::TapewiseIcon_png, BinaryData::TapewiseIcon_pngSize);
#else
    // This image fails isValid, so showProgramIcon leaves the window's icon unchanged.
    return {};
#endif
}
