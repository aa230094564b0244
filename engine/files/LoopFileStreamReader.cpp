#include "engine/files/LoopFileStreamReader.h"

#include "engine/files/AudioFileReading.h"
#include "engine/files/LoopFileNumbers.h"

#include <cstring>
#include <limits>

namespace
{
    constexpr int maxFileChannels = 8;
    constexpr int decodedFileChannels = 2;
    constexpr int maxPieceBytes = 1 << 20;
    constexpr int framesPerPiece = 4096;
    constexpr size_t maxPlainValueLength = 64;

    constexpr juce::uint8 notInText = 0xff;

    /** What every byte of an audio text is to this reader: the six bits it carries, or notInText
        for one it leaves to the general reader. The framework's decoder takes '+' to 'z' and
        counts those outside its alphabet as 0; '<' and '>' are left out here so that a text
        holding them is never read as markup differently. */
    struct AudioTextValues
    {
        juce::uint8 value[256] {};

        constexpr AudioTextValues()
        {
            constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

            for (int c = 0; c < 256; ++c)
                value[c] = (c >= '+' && c <= 'z' && c != '<' && c != '>') ? 0 : notInText;

            for (int i = 0; i < 64; ++i)
                value[(unsigned char) alphabet[i]] = (juce::uint8) i;
        }
    };

    constexpr AudioTextValues audioText;

    juce::uint8 valueOf (int c) noexcept { return c < 0 ? notInText : audioText.value[c]; }

    bool isSpace (int c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool isPlainValueCharacter (int c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-';
    }
}

LoopFileStreamReader::LoopFileStreamReader (juce::InputStream& source, juce::int64 numBytes, const LoopTarget& loopTarget, juce::int64 cap)
    : in (source),
      target (loopTarget),
      // Every character of base-64 text carries six bits, so together the blocks' byte counts
      // can't honestly claim more than three quarters of the file.
      byteBudget (numBytes / 4 * 3 + 3),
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
        expect ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        skipWhiteSpace();
        expect ("<WisetapeFile");

        // Only what this system writes now; older versions go to the general reader.
        if (LoopFileNumbers::parseInteger (readAttribute ("version").toRawUTF8()) != 2)
            return Verdict::otherForm;

        const auto loopLength = LoopFileNumbers::parseInteger (readAttribute ("loopLength").toRawUTF8());
        const auto fileRate = LoopFileNumbers::parseNumber (readAttribute ("sampleRate").toRawUTF8());
        const auto channels = LoopFileNumbers::parseInteger (readAttribute ("numChannels").toRawUTF8());

        if (loopLength < 1 || ! AudioFileReading::isAcceptedSampleRate (fileRate) || channels < 1 || channels > maxFileChannels)
            return Verdict::refused;

        numChannels = (int) channels;
        conversion.emplace (fileRate, target.sampleRate);

        const auto loopPlan = planFor (loopLength);
        auto loopAudio = readAudioAttribute (loopPlan);

        if (! loopAudio)
            return Verdict::refused;

        LoadedLoop result;
        result.audio = std::move (*loopAudio);
        result.length = loopPlan.outLength;

        skipWhiteSpace();

        if (startsWith ("/>"))
        {
            expect ("/>");
        }
        else
        {
            expect (">");
            bool undoRead = false, redoRead = false;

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

        if (peek() >= 0)
            return Verdict::otherForm;

        finishCap (result);

        smoothLoopEnd (result.audio, result.length, target.fadeLength);

        for (auto* history : { &result.undo, &result.redo })
            for (auto& entry : *history)
                smoothLoopEnd (entry.audio, entry.length, target.fadeLength);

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
        const auto plan = planFor (LoopFileNumbers::parseInteger (readAttribute ("length").toRawUTF8()));
        auto audio = readAudioAttribute (plan);
        skipWhiteSpace();
        expect ("/>");

        // An item that fails its checks is left out, as the general reader leaves it out.
        if (audio)
        {
            entries.push_back ({ std::move (*audio), plan.outLength });
            holdToCap (result);
        }
    }
}

//==============================================================================
juce::int64 LoopFileStreamReader::bytesAtTarget (const HistorySnapshot& entry) const noexcept
{
    return (juce::int64) target.numChannels * entry.length * (juce::int64) sizeof (float);
}

void LoopFileStreamReader::holdToCap (LoadedLoop& result)
{
    // The entries certain to be left out let their audio go at once, so that the history held
    // while reading stays near the cap however much the file claims.
    const auto before = historyTrim.leftOut();
    historyTrim.countNewEntries (result.undo, result.redo, [this] (const HistorySnapshot& entry) { return bytesAtTarget (entry); });
    const auto& after = historyTrim.leftOut();

    for (auto i = before.undo; i < after.undo; ++i)
        result.undo[i].audio = {};

    for (auto i = before.redo; i < after.redo; ++i)
        result.redo[i].audio = {};
}

void LoopFileStreamReader::finishCap (LoadedLoop& result)
{
    const auto trim = historyTrim.finish (result.undo, result.redo, [this] (const HistorySnapshot& entry) { return bytesAtTarget (entry); });

    result.undo.erase (result.undo.begin(), result.undo.begin() + (std::ptrdiff_t) trim.undo);
    result.redo.erase (result.redo.begin(), result.redo.begin() + (std::ptrdiff_t) trim.redo);
}

//==============================================================================
LoopFileStreamReader::Plan LoopFileStreamReader::planFor (juce::int64 frames) const
{
    Plan plan;
    plan.frames = frames;

    if (frames < 1 || frames > std::numeric_limits<int>::max())
        return plan;

    const auto outLength = conversion->convertLength (frames, target.capacity);

    if (outLength < 1 || outLength > target.capacity)
        return plan;

    plan.valid = true;
    plan.outLength = (int) outLength;
    return plan;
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

        if (c == '"')
            return {}; // no dot, or no text at all

        if (valueOf (c) == notInText || count.size() > maxPlainValueLength)
            throw OtherForm();

        if (c == '.')
            break;

        count += (char) c;
    }

    const auto claimed = LoopFileNumbers::parseInteger (count.c_str());
    const auto needed = plan.frames * numChannels * (juce::int64) sizeof (float);

    if (! plan.valid || claimed < needed || claimed > byteBudget)
    {
        skipRestOfText();
        return {};
    }

    byteBudget -= claimed;

    const int frames = (int) plan.frames;
    const int fileChannels = juce::jmin (decodedFileChannels, numChannels);
    const bool straight = ! conversion->isResampling(); // then frames == plan.outLength

    juce::AudioBuffer<float> audio (straight ? target.numChannels : fileChannels, frames);
    decodeInto (audio, frames);
    skipRestOfText();

    if (! straight)
        return toTarget (std::move (audio), plan);

    for (int c = fileChannels; c < target.numChannels; ++c)
    {
        if (fileChannels == 1)
            audio.copyFrom (c, 0, audio, 0, 0, frames);
        else
            audio.clear (c, 0, frames);
    }

    return audio;
}

void LoopFileStreamReader::decodeInto (juce::AudioBuffer<float>& audio, int frames)
{
    const int channels = juce::jmin (decodedFileChannels, numChannels, audio.getNumChannels());
    const size_t frameBytes = (size_t) numChannels * sizeof (float);
    raw.resize (frameBytes * framesPerPiece);
    bits = 0;
    numBits = 0;
    textEnded = false;

    for (int first = 0; first < frames; first += framesPerPiece)
    {
        const int count = juce::jmin (framesPerPiece, frames - first);
        decodeBytes (raw.data(), frameBytes * (size_t) count);

        for (int c = 0; c < channels; ++c)
        {
            float* samples = audio.getWritePointer (c, first);
            const auto* bytes = raw.data() + (size_t) c * sizeof (float);

            for (int frame = 0; frame < count; ++frame)
            {
                const auto word = juce::ByteOrder::littleEndianInt (bytes + (size_t) frame * frameBytes);
                std::memcpy (samples + frame, &word, sizeof (float));
            }
        }
    }
}

juce::AudioBuffer<float> LoopFileStreamReader::toTarget (juce::AudioBuffer<float> fileAudio, const Plan& plan) const
{
    const int fileChannels = fileAudio.getNumChannels();
    juce::AudioBuffer<float> out (target.numChannels, plan.outLength);

    for (int c = 0; c < target.numChannels; ++c)
    {
        if (c < fileChannels)
            conversion->convert (fileAudio.getReadPointer (c), fileAudio.getNumSamples(), out.getWritePointer (c), plan.outLength);
        else if (fileChannels == 1)
            out.copyFrom (c, 0, out, 0, 0, plan.outLength);
        else
            out.clear (c, 0, plan.outLength);
    }

    return out;
}

void LoopFileStreamReader::decodeBytes (juce::uint8* out, size_t count)
{
    for (size_t done = 0; done < count;)
    {
        // Four characters that carry bits make three whole bytes.
        if (numBits == 0 && ! textEnded)
        {
            const auto* text = reinterpret_cast<const unsigned char*> (buffer.getData());

            while (count - done >= 3 && available - position >= 4)
            {
                const auto* c = text + position;
                const juce::uint32 v0 = audioText.value[c[0]], v1 = audioText.value[c[1]],
                                   v2 = audioText.value[c[2]], v3 = audioText.value[c[3]];

                if (((v0 | v1 | v2 | v3) & 0xc0) != 0)
                    break;

                const auto v = v0 | v1 << 6 | v2 << 12 | v3 << 18;
                out[done] = (juce::uint8) v;
                out[done + 1] = (juce::uint8) (v >> 8);
                out[done + 2] = (juce::uint8) (v >> 16);
                done += 3;
                position += 4;
            }

            if (done == count)
                return;
        }

        // One byte as the framework's decoder makes it; past the text's end every byte is 0.
        while (numBits < 8 && ! textEnded)
        {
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
            bits |= (juce::uint32) value << numBits;
            numBits += 6;
        }

        out[done++] = (juce::uint8) (bits & 0xff);
        bits >>= 8;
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

    position = 0;
    available = juce::jmax (0, in.read (buffer.getData(), bufferSize));
    endOfStream = available == 0;
    return ! endOfStream;
}

int LoopFileStreamReader::peek()
{
    if (position >= available && ! refill())
        return -1;

    return (unsigned char) buffer[position];
}

int LoopFileStreamReader::next()
{
    const int c = peek();

    if (c >= 0)
        ++position;

    return c;
}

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
        std::memmove (buffer.getData(), buffer.getData() + position, (size_t) rest);
        position = 0;
        available = rest;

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
    while (isSpace (peek()))
        ++position;
}

void LoopFileStreamReader::expectWhiteSpace()
{
    if (! isSpace (peek()))
        throw OtherForm();

    skipWhiteSpace();
}
