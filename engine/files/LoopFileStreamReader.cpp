/*
 * Follows the file's bytes with a small hand-written parser over one reused buffer, decoding audio
 * as it goes past. The token methods refill the buffer through peek or startsWith and throw
 * OtherForm at the first byte that does not fit, which read turns into its verdict. The loop and
 * the history items draw on one byte budget in file order, and the history cap is applied after
 * each item and settled at the end. Budget, buffer position and cap state are not reset, so an
 * object serves for a single read.
 */
#include "engine/files/LoopFileStreamReader.h"

#include "engine/files/Base64Text.h"
#include "engine/files/LoopFileBlocks.h"
#include "engine/files/LoopFileNumbers.h"

#include <cstring>

namespace
{
    constexpr int maxPieceBytes = 1 << 20;
    constexpr int framesPerPiece = 4096;
    constexpr size_t maxPlainValueLength = 64;

    /** What every byte of an audio text is to this reader: the bits the framework's decoder takes
        from it, or none for one it leaves to the general reader. The framework's decoder skips the
        characters outside '+' to 'z'; '<' and '>' are left out here too, so that a text holding
        them is never read as markup differently. */
    constexpr Base64Text::CharacterValues audioText ("<>");
    constexpr auto notInText = Base64Text::carriesNoBits;

    // The end of the stream (-1) counts as a byte outside the text, so the loops that read audio
    // text throw there instead of running on.
    juce::uint8 valueOf (int c) noexcept { return c < 0 ? notInText : audioText.value[c]; }

    bool isSpace (int c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool isPlainValueCharacter (int c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-';
    }
}

// The buffer has at least 64 bytes because startsWith needs its whole token in it at once: a
// 10-byte file gets 64, a 5 MB file gets 1 MiB. bufferSize must stay declared before buffer, which
// is sized from it.
LoopFileStreamReader::LoopFileStreamReader (juce::InputStream& source, juce::int64 numBytes, const LoopTarget& loopTarget, juce::int64 cap)
    : in (source),
      target (loopTarget),
      byteBudget (LoopFileBlocks::textByteBudget (numBytes)),
      // A small file takes no more than its own size.
      bufferSize ((int) juce::jlimit ((juce::int64) 64, (juce::int64) maxPieceBytes, numBytes)),
      buffer ((size_t) bufferSize),
      historyTrim (0, cap, LoopHistory::TrimOrder::fileBeingRead)
{
}

//==============================================================================
LoopFileStreamReader::Verdict LoopFileStreamReader::read (LoadedLoop& loaded)
{
    try
    {
        // The calls below fix the order of the attributes; the same ones in another order end as
        // otherForm.
        expect ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        skipWhiteSpace();
        expect ("<WisetapeFile");

        // Only what this system writes now; older versions go to the general reader.
        if (LoopFileNumbers::parseInteger (readAttribute ("version").toRawUTF8()) != 2)
            return Verdict::otherForm;

        const auto loopLength = LoopFileNumbers::parseInteger (readAttribute ("loopLength").toRawUTF8());
        const auto fileRate = LoopFileNumbers::parseNumber (readAttribute ("sampleRate").toRawUTF8());
        const auto channels = LoopFileNumbers::parseInteger (readAttribute ("numChannels").toRawUTF8());

        if (! LoopFileBlocks::isAcceptedHeader (loopLength, fileRate, channels))
            return Verdict::refused;

        numChannels = (int) channels;
        conversion.emplace (fileRate, target.sampleRate);

        const auto loopPlan = planFor (loopLength);
        auto loopAudio = readAudioAttribute (loopPlan);

        if (! loopAudio)
            return Verdict::refused;

        // Built in a local, so that `loaded` is left untouched unless the whole file is read.
        LoadedLoop result;
        result.audio = std::move (*loopAudio);
        // outLength holds a value here, since readAudioAttribute returns nothing without one.
        result.length = *loopPlan.outLength;

        skipWhiteSpace();

        if (startsWith ("/>"))
        {
            expect ("/>");
        }
        else
        {
            expect (">");
            bool undoRead = false, redoRead = false;

            // Takes at most one undo and one redo history, in that order. A repeated or reversed
            // one falls to the last branch, where the closing tag is expected and the mismatch
            // throws.
            for (;;)
            {
                skipWhiteSpace();

                if (! undoRead && ! redoRead && startsWith ("<UndoHistory"))
                {
                    readItems ("UndoHistory", "UndoItem", result, result.undo);
                    undoRead = true;
                }
                else if (! redoRead && startsWith ("<RedoHistory"))
                {
                    readItems ("RedoHistory", "RedoItem", result, result.redo);
                    redoRead = true;
                }
                else
                {
                    expect ("</WisetapeFile");
                    skipWhiteSpace();
                    expect (">");
                    break;
                }
            }
        }

        skipWhiteSpace();

        // Anything after the root element and its white space is left to the general reader.
        if (peek() >= 0)
            return Verdict::otherForm;

        // The cap is settled first, so that entries already emptied by holdToCap are gone before
        // the smoothing.
        finishCap (result);
        LoopFileBlocks::smoothLoopEnds (result, target.fadeLength);

        loaded = std::move (result);
        return Verdict::loaded;
    }
    catch (const OtherForm&)
    {
        return Verdict::otherForm;
    }
}

void LoopFileStreamReader::readItems (const char* historyName, const char* itemName, LoadedLoop& result, std::vector<HistorySnapshot>& entries)
{
    expect ("<");
    expect (historyName);
    readAttribute ("count"); // the items are counted as they are read
    skipWhiteSpace();

    if (startsWith ("/>"))
    {
        expect ("/>");
        return;
    }

    expect (">");

    for (;;)
    {
        skipWhiteSpace();

        if (startsWith ("</"))
        {
            expect ("</");
            expect (historyName);
            skipWhiteSpace();
            expect (">");
            return;
        }

        expect ("<");
        expect (itemName);
        readAttribute ("index");
        // The length has to be read before the audio, whose byte count is checked against it.
        const auto plan = planFor (LoopFileNumbers::parseInteger (readAttribute ("length").toRawUTF8()));
        auto audio = readAudioAttribute (plan);
        skipWhiteSpace();
        expect ("/>");

        // An item that fails its checks is left out, as the general reader leaves it out.
        if (audio)
        {
            entries.push_back ({ std::move (*audio), *plan.outLength });
            holdToCap (result);
        }
    }
}

//==============================================================================
juce::int64 LoopFileStreamReader::bytesAtTarget (const HistorySnapshot& entry) const noexcept
{
    // Counts from the stored length rather than the buffer, so an entry whose audio has been let
    // go still weighs the same.
    return LoopFileBlocks::bytesAtTarget (target.numChannels, entry.length);
}

void LoopFileStreamReader::holdToCap (LoadedLoop& result)
{
    // The entries certain to be left out let their audio go at once, so that the history held
    // while reading stays near the cap however much the file claims.
    const auto before = historyTrim.leftOut();
    historyTrim.countNewEntries (result.undo, result.redo, [this] (const HistorySnapshot& entry) { return bytesAtTarget (entry); });
    const auto& after = historyTrim.leftOut();

    // Entries are emptied but stay in place, so the indexes remain valid while more items arrive.
    // When the count goes from 2 to 5, entries 2, 3 and 4 lose their audio.
    for (auto i = before.undo; i < after.undo; ++i)
        result.undo[i].audio = {};

    for (auto i = before.redo; i < after.redo; ++i)
        result.redo[i].audio = {};
}

void LoopFileStreamReader::finishCap (LoadedLoop& result)
{
    const auto trim = historyTrim.finish (result.undo, result.redo, [this] (const HistorySnapshot& entry) { return bytesAtTarget (entry); });

    // The entries left out are at the front of both histories, the same ones that holdToCap
    // emptied.
    result.undo.erase (result.undo.begin(), result.undo.begin() + (std::ptrdiff_t) trim.undo);
    result.redo.erase (result.redo.begin(), result.redo.begin() + (std::ptrdiff_t) trim.redo);
}

//==============================================================================
LoopFileStreamReader::Plan LoopFileStreamReader::planFor (juce::int64 frames) const
{
    return { frames, LoopFileBlocks::lengthAtTarget (frames, *conversion, target.capacity) };
}

std::optional<juce::AudioBuffer<float>> LoopFileStreamReader::readAudioAttribute (const Plan& plan)
{
    expectWhiteSpace();
    expect ("audioData=\"");

    // The byte count, up to the dot.
    std::string count;

    for (;;)
    {
        const int c = next();

        // Tested before the character check, which would throw on the quote: a text without a dot
        // refuses the block, not the form.
        if (c == '"')
            return {}; // no dot, or no text at all

        if (valueOf (c) == notInText || count.size() > maxPlainValueLength)
            throw OtherForm();

        if (c == '.')
            break;

        count += (char) c;
    }

    const auto claimed = LoopFileNumbers::parseInteger (count.c_str());

    // A refused block is still read to its closing quote, so that the parser stands at the next
    // token and the following items can be read.
    if (! plan.outLength || ! LoopFileBlocks::isAcceptedCount (claimed, plan.frames, numChannels, byteBudget))
    {
        skipRestOfText();
        return {};
    }

    byteBudget -= claimed;

    const int frames = (int) plan.frames;
    const int fileChannels = LoopFileBlocks::channelsRead (numChannels);
    const bool straight = ! conversion->isResampling(); // then frames == outLength

    // Without resampling the buffer already has the target's channels; otherwise it holds the
    // file's channels at the file's rate until toTarget converts them.
    juce::AudioBuffer<float> audio (straight ? target.numChannels : fileChannels, frames);
    decodeInto (audio, frames);
    // decodeBytes leaves the closing quote unread, so this takes it, along with any characters
    // beyond the claimed bytes.
    skipRestOfText();

    if (! straight)
        return LoopFileBlocks::toTarget (audio, *conversion, target.numChannels, *plan.outLength);

    // Decoded straight into the target's channels, so that a loop at the engine's rate is never
    // copied once more.
    LoopFileBlocks::fillChannelsBeyondFile (audio, fileChannels, frames);
    return audio;
}

void LoopFileStreamReader::decodeInto (juce::AudioBuffer<float>& audio, int frames)
{
    const size_t frameBytes = (size_t) numChannels * sizeof (float);
    raw.resize (frameBytes * framesPerPiece);
    // Bits left over from the block before would shift every byte of this one.
    bits = 0;
    numBits = 0;
    textEnded = false;

    for (int first = 0; first < frames; first += framesPerPiece)
    {
        const int count = juce::jmin (framesPerPiece, frames - first);
        decodeBytes (raw.data(), frameBytes * (size_t) count);
        LoopFileBlocks::deinterleave (raw.data(), numChannels, count, audio, first);
    }
}

void LoopFileStreamReader::decodeBytes (juce::uint8* out, size_t count)
{
    for (size_t done = 0; done < count;)
    {
        // Four characters that carry bits make three whole bytes.
        if (numBits == 0 && ! textEnded)
        {
            const auto* text = reinterpret_cast<const unsigned char*> (buffer.getData());

            // Runs only on a whole-byte boundary with four characters in the buffer. When a group
            // is refused or cut by the buffer's end, nothing advances and the code below takes
            // over; from a boundary it makes three bytes, leaving 4, 2 and then 0 bits, after
            // which groups can resume.
            while (count - done >= 3 && available - position >= 4
                   && Base64Text::decodeGroup (audioText, text + position, out + done))
            {
                done += 3;
                position += 4;
            }

            if (done == count)
                return;
        }

        // One byte as the framework's decoder makes it; past the text's end every byte is 0.
        while (numBits < 8 && ! textEnded)
        {
            // Peeked, not taken, so that the closing quote is still there for skipRestOfText.
            const int c = peek();

            if (c == '"')
            {
                textEnded = true;
                break;
            }

            const auto value = valueOf (c);

            if (value == notInText)
                throw OtherForm();

            ++position;
            // Earlier characters fill the lower bits: values 1 and 2 give 1 + 2 * 64 = 129, a byte
            // of 129 with 4 bits left over.
            bits |= (juce::uint32) value << numBits;
            numBits += 6;
        }

        out[done++] = (juce::uint8) (bits & 0xff);
        bits >>= 8;
        // At the text's end fewer than 8 bits may remain; they make a last byte padded with zeros,
        // and the count stops at 0 rather than going negative.
        numBits = juce::jmax (0, numBits - 8);
    }
}

void LoopFileStreamReader::skipRestOfText()
{
    for (;;)
    {
        const int c = next();

        if (c == '"')
            return;

        if (valueOf (c) == notInText)
            throw OtherForm();
    }
}

//==============================================================================
juce::String LoopFileStreamReader::readAttribute (const char* name)
{
    expectWhiteSpace();
    expect (name);
    expect ("=\"");

    std::string value;

    // References, spaces, bytes beyond ASCII and the end of the stream all fail the character
    // test, so the value needs no unescaping.
    for (int c = next(); c != '"'; c = next())
    {
        if (! isPlainValueCharacter (c) || value.size() >= maxPlainValueLength)
            throw OtherForm();

        value += (char) c;
    }

    return juce::String (value);
}

bool LoopFileStreamReader::refill()
{
    if (endOfStream)
        return false;

    // Drops whatever the buffer holds, so it may be called only when all of it has been taken.
    position = 0;
    // A negative result from the stream is treated as its end.
    available = juce::jmax (0, in.read (buffer.getData(), bufferSize));
    endOfStream = available == 0;
    return ! endOfStream;
}

int LoopFileStreamReader::peek()
{
    if (position >= available && ! refill())
        return -1;

    // Unsigned, so that a byte of 128 or more is not mistaken for the -1 that marks the end.
    return (unsigned char) buffer[position];
}

int LoopFileStreamReader::next()
{
    const int c = peek();

    if (c >= 0)
        ++position;

    return c;
}

// Takes the bytes it compares, including the one that differs, so there is no going back after a
// mismatch; startsWith is the test that takes nothing.
void LoopFileStreamReader::expect (const char* text)
{
    for (; *text != 0; ++text)
        if (next() != (unsigned char) *text)
            throw OtherForm();
}

bool LoopFileStreamReader::startsWith (const char* text)
{
    const auto length = (int) std::strlen (text);

    if (available - position < length)
    {
        // Moves the rest of the piece to the front and tops it up, so the whole text can be seen.
        const int rest = available - position;
        // The two ranges can overlap, hence memmove.
        std::memmove (buffer.getData(), buffer.getData() + position, (size_t) rest);
        position = 0;
        available = rest;

        // A stream may hand over fewer bytes than asked, so it is read until the token fits or
        // nothing more comes. Bytes already in the buffer remain readable after endOfStream is
        // set.
        while (! endOfStream && available < length)
        {
            const int count = in.read (buffer.getData() + available, bufferSize - available);

            if (count <= 0)
                endOfStream = true;
            else
                available += count;
        }
    }

    return available - position >= length && std::memcmp (buffer.getData() + position, text, (size_t) length) == 0;
}

void LoopFileStreamReader::skipWhiteSpace()
{
    // peek has loaded the byte, so moving position on is enough; -1 is no space and ends the loop.
    while (isSpace (peek()))
        ++position;
}

void LoopFileStreamReader::expectWhiteSpace()
{
    if (! isSpace (peek()))
        throw OtherForm();

    skipWhiteSpace();
}
