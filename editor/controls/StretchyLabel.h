#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The status display: its text always fills the box's full height, keeps its proportions while
    it fits the width and is squeezed sideways when it does not. */
class StretchyLabel : public juce::Label
{
public:
    void paint (juce::Graphics&) override;
};
