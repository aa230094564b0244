#include "fixtures/EditorHarness.h"
#include "fixtures/SlicerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
    constexpr double rate = 44100.0;

    /** The three tempo entries with what each may hold. */
    struct Entry
    {
        const char* name;
        std::function<juce::TextEditor&(SlicerComponentTestProbe&)> of;
        int maxLength;
        juce::String allowed;
    };

    const Entry entries[] = {
        { "BPM", [] (SlicerComponentTestProbe& p) -> juce::TextEditor& { return p.bpm(); }, 7, "0123456789." },
        { "beats", [] (SlicerComponentTestProbe& p) -> juce::TextEditor& { return p.beats(); }, 2, "0123456789" },
        { "bars", [] (SlicerComponentTestProbe& p) -> juce::TextEditor& { return p.bars(); }, 2, "0123456789" },
    };

    /** Each character as the keyboard delivers it to the focused entry. Return and Escape are
        keys of their own that hand the focus back to the panel, so no text here holds them. */
    void type (juce::TextEditor& entry, const juce::String& text)
    {
        for (auto c : text)
            entry.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    }

    /** What a paste hands the entry once the clipboard was read: the whole text at the caret. */
    void paste (juce::TextEditor& entry, const juce::String& text)
    {
        entry.insertTextAtCaret (text);
    }

    juce::String control (int code)
    {
        return juce::String::charToString ((juce::juce_wchar) code);
    }

    bool holdsOnly (const juce::String& text, const juce::String& allowed)
    {
        return text.containsOnly (allowed);
    }

    void expectSettingsInRange (const KestovanAudioProcessor& processor, const juce::String& context)
    {
        const auto s = processor.getSlicerSettings();
        EXPECT_TRUE (std::isfinite (s.bpm) && s.bpm >= 20.0 && s.bpm <= 400.0) << context << ": " << s.bpm;
        EXPECT_TRUE (s.beatsPerBar >= 1 && s.beatsPerBar <= 16) << context << ": " << s.beatsPerBar;
        EXPECT_TRUE (s.bars >= 1 && s.bars <= 64) << context << ": " << s.bars;
    }

    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    /** Characters from every plane, digits of other scripts among them, with ASCII digits and
        dots sprinkled in. */
    juce::String anyUnicode (int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> plane (0, 9), codePoint (1, 0x10FFFF), ascii (0, 11);
        juce::String text;

        for (int i = 0; i < length; ++i)
        {
            if (plane (random) < 2)
            {
                text << juce::String::charToString ((juce::juce_wchar) "0123456789.-"[ascii (random)]);
                continue;
            }

            auto c = (juce::juce_wchar) codePoint (random);

            if (c == '\r' || c == 0x1B)
                c = ' ';

            // Lone surrogate halves are no characters at all; a string cannot carry them.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;

            text << juce::String::charToString (c);
        }

        return text;
    }
}

TEST (SlicerComponentTypedText, AnEntryKeepsOnlyItsCharactersUpToItsLengthHoweverTheTextArrives)
{
    struct Case
    {
        const char* why;
        juce::String input;
        const char* bpm;   // what the BPM entry keeps, typed or pasted into it empty
        const char* count; // what the beats and bars entries keep
    };

    const Case cases[] = {
        { "digits of other scripts", juce::CharPointer_UTF8 ("\xef\xbc\x91\xef\xbc\x92\xd9\xa1\xd9\xa2\xe0\xa5\xa9"), "", "" },
        { "superscripts, fractions, signs", juce::CharPointer_UTF8 ("\xc2\xb2\xc2\xbd-+e5"), "5", "5" },
        { "a combining accent and a direction mark", juce::CharPointer_UTF8 ("1\xcc\x81\xe2\x80\x8f"
                                                                             "2"),
          "12", "12" },
        { "emoji between digits", juce::CharPointer_UTF8 ("9\xf0\x9f\xa5\x81"
                                                          "7.5"),
          "97.5", "97" },
        { "decimal commas and other points", juce::CharPointer_UTF8 ("1,5\xd9\xab"
                                                                     "2\xe3\x80\x82"
                                                                     "3"),
          "1523", "15" },
        { "blanks of every kind", juce::CharPointer_UTF8 (" 1\t2\xc2\xa0"
                                                          "3\xe2\x80\x83"),
          "123", "12" },
        { "control characters", "4" + control (0x7F) + control (0x01) + control (0x07) + "0", "40", "40" },
        { "thousands of digits", repeated ("9", 5000), "9999999", "99" },
        { "thousands of dots and letters", repeated ("x.", 4000), ".......", "" },
        { "a line of a pasted document", "Tempo: 128.00 BPM\nBeats: 4\nBars: 16", "128.004", "12" },
    };

    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    auto probe = fixture.probe();

    for (const auto& c : cases)
    {
        for (const auto& entry : entries)
        {
            const juce::String expected (entry.maxLength == 7 ? c.bpm : c.count);

            for (const bool typed : { true, false })
            {
                auto& editor = entry.of (probe);
                const auto context = juce::String (c.why) + " " + (typed ? "typed" : "pasted") + " into " + entry.name;

                editor.setText ({}, false);
                typed ? type (editor, c.input) : paste (editor, c.input);

                EXPECT_EQ (editor.getText(), expected) << context;
                EditorHarness::deliverPostedMessages();
                expectSettingsInRange (fixture.processor, context);
            }
        }
    }
}

TEST (SlicerComponentTypedText, AFullEntryTakesNothingMoreAndASelectionIsReplacedWithinTheLength)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    auto probe = fixture.probe();

    for (const auto& entry : entries)
    {
        auto& editor = entry.of (probe);
        const auto full = repeated ("1", entry.maxLength);
        editor.setText ({}, false);
        paste (editor, full);
        ASSERT_EQ (editor.getText(), full) << entry.name;

        // With the caret at the end and nothing selected, no more fits: typed or pasted.
        type (editor, "2345");
        paste (editor, repeated ("6", 3000));
        EXPECT_EQ (editor.getText(), full) << entry.name;

        // A selection of one character makes room for exactly one.
        editor.setHighlightedRegion ({ 0, 1 });
        paste (editor, juce::CharPointer_UTF8 ("\xef\xbc\x93"
                                               "789"));
        EXPECT_EQ (editor.getText(), "7" + full.substring (1)) << entry.name;

        // Everything selected (as the entry does when it takes the focus): the paste replaces it.
        editor.selectAll();
        paste (editor, juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5"
                                               "16 bars"));
        EXPECT_EQ (editor.getText(), "16") << entry.name;

        EditorHarness::deliverPostedMessages();
        expectSettingsInRange (fixture.processor, entry.name);
    }

    // "16" is a count both counts take, and a tempo below the range, as every tempo before it was
    // above it: the BPM stays.
    const auto settings = fixture.processor.getSlicerSettings();
    EXPECT_EQ (settings.bpm, 120.0);
    EXPECT_EQ (settings.beatsPerBar, 16);
    EXPECT_EQ (settings.bars, 16);
}

TEST (SlicerComponentTypedText, ThousandsOfRandomCharactersLeaveOnlyWhatTheFilterAllows)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    auto probe = fixture.probe();

    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        const auto text = anyUnicode (3000, seed);

        for (const auto& entry : entries)
        {
            auto& editor = entry.of (probe);
            const auto context = juce::String (entry.name) + " seed " + juce::String (seed);

            editor.selectAll();
            seed % 2 == 0 ? type (editor, text.substring (0, 300)) : paste (editor, text);

            EXPECT_TRUE (holdsOnly (editor.getText(), entry.allowed)) << context << ": " << editor.getText();
            EXPECT_LE (editor.getText().length(), entry.maxLength) << context;
        }

        EditorHarness::deliverPostedMessages();
        expectSettingsInRange (fixture.processor, "seed " + juce::String (seed));
    }
}
