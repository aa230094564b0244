/*
 * Generates short sine loops, turns them into loop file text and writes five files into one
 * folder. Three go through LoopFileFormat::createDocument, while the other two are hand-written
 * XML around audio text from encodeLoopAudio. The exit code is 2 for a wrong argument count, 1
 * when the folder or a file can't be written, and 0 otherwise.
 */
#include "engine/files/LoopFileFormat.h"

#include <cmath>
#include <iostream>

namespace
{
    // Each channel runs one sample ahead of the one before, so channel 1 at frame 0 equals channel
    // 0 at frame 1, and swapped channels would show.
    juce::AudioBuffer<float> tone (int channels, int frames, float level)
    {
        juce::AudioBuffer<float> audio (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, level * std::sin (0.3f * (float) (i + c)));

        return audio;
    }

    HistorySnapshot entry (int frames, float level)
    {
        return { tone (2, frames, level), frames };
    }

    // The two false flags give UTF-8 without a byte order mark, and the null line ending leaves
    // the text's own line breaks as they are.
    bool writeSeed (const juce::File& folder, const juce::String& name, const juce::String& text)
    {
        return folder.getChildFile (name).replaceWithText (text, false, false, nullptr);
    }
}

/** Writes a small seed corpus for the loop file fuzzer into the folder named by its argument:
    files as saveLoopFile writes them, and the older and odder forms the reader accepts. */
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: loop_file_seeds <folder>\n";
        return 2;
    }

    // An absolute argument replaces the working directory; a relative one is resolved against it.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
        return 1;

    const auto saved = [] (int frames, double rate, std::vector<HistorySnapshot> undo, std::vector<HistorySnapshot> redo) {
        return LoopFileFormat::createDocument (tone (2, frames, 0.5f), frames, rate, undo, redo)->toString();
    };

    std::vector<HistorySnapshot> undo, redo;
    undo.push_back (entry (24, 0.25f));
    undo.push_back (entry (16, 0.75f));
    redo.push_back (entry (12, -0.5f));

    // Frames and channels here must match loopLength and numChannels in the XML below: 20 and 1,
    // then 6 and 8.
    const auto mono = LoopFileFormat::encodeLoopAudio (tone (1, 20, 0.5f), 20, 1);
    const auto wide = LoopFileFormat::encodeLoopAudio (tone (8, 6, 0.5f), 6, 8);

    // The chain stops at the first failed write, leaving earlier files in place.
    const bool ok = writeSeed (folder, "saved.wisetape", saved (32, 44100.0, undo, redo))
                 && writeSeed (folder, "saved 48k.wisetape", saved (20, 48000.0, {}, redo))
                 && writeSeed (folder, "no history.wisetape", saved (8, 8000.0, {}, {}))
                 && writeSeed (folder, "version 1.wisetape",
                               "<WisetapeFile version=\"1\" loopLength=\"20\" sampleRate=\"22050.0\" numChannels=\"1\" audioData=\"" + mono + "\"/>")
                 && writeSeed (folder, "eight channels.wisetape",
                               "<wisetapefile version='2' loopLength='6' sampleRate='96000' numChannels='8' audioData='" + wide + "'>"
                                                                                                                                  "<!-- a comment --><UndoHistory><UndoItem length='1' audioData='4....f+.'/></UndoHistory>"
                                                                                                                                  "<RedoHistory count='1'><RedoItem length='2' audioData='16.'/></RedoHistory></wisetapefile>");

    return ok ? 0 : 1;
}
