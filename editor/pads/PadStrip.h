#pragma once

#include "engine/plugin/KestovanAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

/** The text of a pad MIDI code as a pad shows it: "C3", "C#3 ch2", "CC64", "CC7 ch10"; empty for
    an unbound pad. */
juce::String describePadMapping (int32_t code);

/** The band of eight one-hit pads below the faceplate, with the pad level knob and the two pad
    switches. It keeps no setting of its own: everything it shows lives in the processor, and its
    timer follows whatever changes there, so every hit flashes its pad whether it came from the
    mouse, a key or MIDI. Message thread only. */
class PadStrip : public juce::Component,
                 public juce::FileDragAndDropTarget,
                 private juce::Timer
{
public:
    PadStrip (KestovanAudioProcessor& processor, juce::LookAndFeel& knobLookAndFeel);
    ~PadStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    std::function<void (int)> onPadLearnRequest;
    std::function<void (const juce::String&)> onStatusText;
    std::function<void (int)> onPadPicked;

    /** While on, a click on a pad only reports it through onPadPicked. */
    void setPickMode (bool on);

    /** Marks the pad whose binding is being learned; -1 for none. */
    void setHighlightedPad (int pad);

    void showPadMenu (int pad);
    void chooseFileForPad (int pad);

    /** Where pad 0 .. 7 sits in the strip: 70 × 90, one every 76 px from x = 12. Whatever points
        at the pads from outside the strip takes their places from here. */
    static juce::Rectangle<int> getPadBounds (int pad) noexcept;

    /** The pad under a point in the strip's coordinates; -1 between and around the pads. */
    int getPadAt (int x, int y) const;

    /** The lowest pad that neither holds a sound nor is loading one; -1 when all are in use. */
    int findFirstEmptyPad() const;

    /** Replaces the millisecond clock behind the flashes, the volume overlay and the pulses, so
        that tests can decide the time. */
    void setClock (std::function<juce::uint32()> millisecondClock);

private:
    class Pad;
    friend struct PadStripTestProbe;

    /** The top of the pad level knob, of a pad's wheel and of its volume menu: 150 %. */
    static constexpr float maxLevel = 1.5f;

    void timerCallback() override;

    void setUpPads();
    void setUpKnob (juce::LookAndFeel& knobLookAndFeel);
    void setUpLabel();
    void setUpSwitches();
    void followProcessor();
    void repaintPads();
    void reportStatus (const juce::String& word);

    juce::PopupMenu buildPadMenu (int pad) const;
    void handlePadMenuResult (int pad, int result);
    void padFileChosen (int pad, const juce::File& file);
    juce::File dialogFolderFor (int pad) const;

    juce::uint32 now() const;

    /** findFirstEmptyPad() in pick mode, which marks that pad; -1 otherwise. */
    int firstEmptyPadWhilePicking() const;

    // ---- members, in the order they are built and destroyed backwards -------------------------
    KestovanAudioProcessor& processor;
    std::unique_ptr<Pad> padComponents[PadBank::numPads];
    juce::Slider padLevelKnob;
    juce::Label padLevelLabel;
    juce::ToggleButton toLoopButton { "TO LOOP" };
    juce::ToggleButton hipHopButton { "80s HipHop" };
    std::unique_ptr<juce::FileChooser> padChooser;
    int highlightedPad = -1;
    int dragHoverPad = -1;
    bool pickMode = false;
    std::function<juce::uint32()> clock { [] { return juce::Time::getMillisecondCounter(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadStrip)
};
