/*
 * Builds a pad's context menu from the processor's state and carries out the item picked. The menu
 * and the file chooser both answer later, so their callbacks hold a SafePointer and do nothing
 * once the strip has gone. The item ids are the link between building the menu and handling its
 * result, so both sides must agree on them.
 */
#include "editor/pads/PadStrip.h"

#include "editor/files/FileDialog.h"
#include "editor/pads/PadStripPad.h"
#include "engine/plugin/PadMidiCode.h"

#include <cmath>

namespace
{
    namespace MenuIds
    {
        // 0 is left out because a dismissed menu returns it. The volume ids run from 125 to 250,
        // clear of these four.
        constexpr int loadSound = 1, learn = 2, clearMapping = 3, clearPad = 4;

        /** A volume item's id is its percentage plus this. */
        constexpr int volumeBase = 100;
    }

    constexpr int volumePercents[] = { 25, 50, 75, 100, 125, 150 };
}

//==============================================================================================
juce::PopupMenu PadStrip::buildPadMenu (int pad) const
{
    const auto info = processor.getPads().getPadInfo (pad);
    const auto hasMapping = processor.getPadMidiCode (pad) >= 0 || processor.getPadKeyCode (pad) != 0;
    const auto percent = processor.getPads().getPadGain (pad) * 100.0f;

    juce::PopupMenu volume;

    // The tick mark allows just under 1 % either way, because a gain times 100 need not land
    // exactly on a listed value: 74.5 still marks 75 %.
    for (auto p : volumePercents)
        volume.addItem (MenuIds::volumeBase + p, juce::String (p) + "%", true, std::abs (percent - (float) p) < 1.0f);

    const auto standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Pad " + juce::String (pad + 1) + (info.hasSample ? ": " + info.name : juce::String()));
    menu.addItem (MenuIds::loadSound, "Load sound...");
    menu.addItem (MenuIds::learn, standalone ? "Learn MIDI or key (press it next)" : "Learn MIDI (press it next)");
    menu.addItem (MenuIds::clearMapping, "Clear MIDI/key mapping", hasMapping);
    menu.addSeparator();
    menu.addSubMenu ("Volume", volume, info.hasSample);
    menu.addSeparator();
    // A pad whose file went missing holds no sound but still has a path to forget.
    menu.addItem (MenuIds::clearPad, "Clear pad", info.hasSample || info.status.isNotEmpty());
    return menu;
}

void PadStrip::showPadMenu (int pad)
{
    // The number indexes padComponents below, so one outside the bank opens no menu.
    if (! juce::isPositiveAndBelow (pad, PadBank::numPads))
        return;

    buildPadMenu (pad).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (padComponents[pad].get()),
                                      [strip = juce::Component::SafePointer<PadStrip> (this), pad] (int result) {
                                          if (strip != nullptr)
                                              strip->handlePadMenuResult (pad, result);
                                      });
}

void PadStrip::handlePadMenuResult (int pad, int result)
{
    if (result == 0)
        return;

    if (result == MenuIds::loadSound)
    {
        chooseFileForPad (pad);
    }
    else if (result == MenuIds::learn)
    {
        if (onPadLearnRequest != nullptr)
            onPadLearnRequest (pad);
    }
    else if (result == MenuIds::clearMapping)
    {
        // A pad can have a MIDI code and a key at once. The item clears both, just as either one
        // enables it.
        processor.setPadMidiCode (pad, PadMidiCode::unbound);
        processor.setPadKeyCode (pad, 0);
    }
    else if (result == MenuIds::clearPad)
    {
        processor.getPads().clearPad (pad);
    }
    else if (result > MenuIds::volumeBase && juce::isPositiveAndBelow (pad, PadBank::numPads))
    {
        // In floating point: in integers every item under 200 would give a volume of 0.
        const auto gain = (float) (result - MenuIds::volumeBase) / 100.0f;
        // Item 175 arrives here as (175 - 100) / 100 = 0.75.
        processor.getPads().setPadGain (pad, gain);
    }

    repaint();
}

//==============================================================================================
juce::File PadStrip::dialogFolderFor (int pad) const
{
    // A path saved on another system may not be one this system can name a folder by.
    const auto path = processor.getPads().getPadInfo (pad).path;
    const auto folder = juce::File::isAbsolutePath (path) ? juce::File (path).getParentDirectory() : juce::File();

    // A path that is not absolute leaves an empty File, and a sound's folder may have gone since;
    // both lead to the start folder.
    if (folder != juce::File() && folder.isDirectory())
        return folder;

    return FileDialog::startFolder();
}

void PadStrip::chooseFileForPad (int pad)
{
    const auto dialog = FileDialog::padSound (pad);
    // launchAsync() returns at once, so the chooser is held in a member to live until its answer.
    // Choosing again replaces it and destroys the earlier one.
    padChooser = dialog.createChooser (dialogFolderFor (pad));
    padChooser->launchAsync (dialog.flags,
                             [strip = juce::Component::SafePointer<PadStrip> (this), pad] (const juce::FileChooser& chooser) {
                                 if (strip != nullptr)
                                     strip->padFileChosen (pad, chooser.getResult());
                             });
}

void PadStrip::padFileChosen (int pad, const juce::File& file)
{
    // A cancelled dialog returns an empty File; the pad then keeps what it has and no status is
    // reported.
    if (file == juce::File() || ! file.existsAsFile())
        return;

    processor.getPads().loadPad (pad, file.getFullPathName());
    reportStatus ("PAD LOAD");
}
