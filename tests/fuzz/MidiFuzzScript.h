#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** How the MIDI fuzzer reads its input: a script of steps, each an operation byte and the bytes it
    takes. Shared with the seed writer, so that seeds say what they do. */
namespace MidiFuzzScript
{
    enum Op : std::uint8_t
    {
        noteOn = 0,    // number, channel, velocity
        noteOff,       // number, channel, velocity
        controller,    // number, channel, value
        raw,           // status, two data bytes: any message, not only notes and controllers
        armButton,     // button index (7 buttons)
        armPad,        // pad index (9 is no pad)
        cancelLearn,   // -
        advanceClock,  // two bytes: milliseconds, up to 4000
        audio,         // blocks of input, 1 to 4
        burst,         // count / 4, seed: hundreds of messages in one block
        tick,          // the window's timer, with no audio block before it
        holdNearLimit, // one byte: the clock moves 1999, 2000 or 2001 ms
        keyDown,       // key code byte: the key goes down (again, if it is down: auto-repeat)
        keyUp,         // key code byte: the key comes up
        numOps
    };

    /** Number bytes with the top bit set pick one of these, so that bound numbers come up often. */
    inline constexpr int interestingNumbers[] = { 36, 37, 38, 60, 61, 62, 64 };

    inline int numberFrom (std::uint8_t b)
    {
        return (b & 0x80) != 0 ? interestingNumbers[(b & 0x7F) % (sizeof (interestingNumbers) / sizeof (int))] : (b & 0x7F);
    }

    /** Key code bytes with the top bit set pick one of these: the starting bindings' letters in
        both cases, keys with codes of their own, and a code beyond any character. */
    inline constexpr int interestingKeys[] = { 'r', 'R', 's', 'S', 'c', 'u', 'x', ' ', 0x1000'0041 };

    inline int keyFrom (std::uint8_t b)
    {
        return (b & 0x80) != 0 ? interestingKeys[(b & 0x7F) % (sizeof (interestingKeys) / sizeof (int))] : (b & 0x7F);
    }

    /** Channel byte to the status byte's low nibble: mostly channel 1. */
    inline int channelNibbleFrom (std::uint8_t b)
    {
        return b < 0xC0 ? 0 : (b & 0x0F);
    }

    /** Reads the script from the front; past its end every byte is 0. */
    class Reader
    {
    public:
        Reader (const std::uint8_t* d, size_t n) : data (d), size (n) {}

        bool done() const { return position >= size; }
        std::uint8_t next() { return position < size ? data[position++] : 0; }

    private:
        const std::uint8_t* data;
        size_t size, position = 0;
    };

    /** Builds a script step by step (for the seeds). */
    struct Writer
    {
        std::vector<std::uint8_t> bytes;

        Writer& step (Op op, std::initializer_list<std::uint8_t> args = {})
        {
            bytes.push_back (op);
            bytes.insert (bytes.end(), args);
            return *this;
        }

        Writer& wait (int ms)
        {
            return step (advanceClock, { (std::uint8_t) (ms >> 8), (std::uint8_t) (ms & 0xFF) });
        }
    };
}
