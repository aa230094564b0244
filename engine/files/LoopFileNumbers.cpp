/*
 * Turns the text of number attributes into values without ever reporting an error: text that holds
 * no number gives 0.
 */
#include "engine/files/LoopFileNumbers.h"

#include <charconv>
#include <cstring>
#include <limits>

juce::int64 LoopFileNumbers::parseInteger (const char* text) noexcept
{
    // A sixteenth of the maximum leaves room for value * 10 + 9, so the sum cannot overflow before
    // jmin clamps it.
    constexpr auto saturated = std::numeric_limits<juce::int64>::max() / 16;

    while (juce::CharacterFunctions::isWhitespace (*text))
        ++text;

    const bool negative = (*text == '-');

    if (negative)
        ++text;

    juce::int64 value = 0;

    for (; *text >= '0' && *text <= '9'; ++text)
        value = juce::jmin (saturated, value * 10 + (*text - '0'));

    return negative ? -value : value;
}

double LoopFileNumbers::parseNumber (const char* text) noexcept
{
    while (juce::CharacterFunctions::isWhitespace (*text))
        ++text;

    // std::from_chars takes a minus sign but no plus.
    if (*text == '+')
        ++text;

    double value = 0.0;
    const auto result = std::from_chars (text, text + std::strlen (text), value);
    return result.ec == std::errc() ? value : 0.0;
}
