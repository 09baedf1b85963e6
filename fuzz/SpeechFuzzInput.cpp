/*
 * Splits the input into a drunkenness byte and a line of text, runs the speech rewriting eight
 * times on fresh copies, and aborts when a result breaks a rule. The seeds use the same layout,
 * with the drunkenness byte in front of the text.
 */
#include "SpeechFuzzInput.h"

#include "FuzzSeed.h"

#include "game/DrunkenSpeech.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what, const std::string& text)
{
    std::fprintf(stderr, "speech fuzz: %s (\"%s\")\n", what, text.c_str());
    std::abort();
}

} // namespace

void runSpeechInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // Byte 0 gives 0.0, 128 about 0.502 and 255 exactly 1.0.
    const float drunkenness = float(data[0]) / 255.0f;
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    // The text ends at its first zero byte, and a one-byte input gives an empty line.
    const String original(line.c_str());
    for (int round = 0; round < 8; ++round) {
        String text = original;
        addSpeechFiller(text, drunkenness);
        if (drunkenness <= 0.0f && !(text == original))
            broken("a sober line changed", line);
        // A result of 0 means the line starts with a character outside the separator set. A line
        // such as " ,Hi" gives 2 and may come back empty.
        if (!original.isEmpty() && text.isEmpty() && std::strspn(original.cStr(), "\b\n ,.!?;:") == 0)
            broken("a line with a first word came back empty", line);
    }
    // The loop tests sobriety only when the first byte is 0; this tests it for each line.
    String sober = original;
    addSpeechFiller(sober, 0.0f);
    if (!(sober == original))
        broken("a sober line changed", line);
}

void writeSpeechSeeds(const char* folder)
{
    const struct {
        const char* name;
        uint8_t drunkenness;
        const char* text;
    } seeds[] = {
        {"sober", 0, "Take me across, please."},
        {"tipsy", 128, "Well... we could go; or not: who knows?"},
        {"drunk", 255, "I am not drunk! I am simply very, very tired. Goodnight."},
        {"separators", 200, " ,,..!!??;;::\n\b  end"},
        {"oneword", 255, "Hello"},
    };
    for (const auto& seed : seeds) {
        std::string bytes(1, char(seed.drunkenness));
        bytes += seed.text;
        writeSeed(folder, seed.name, bytes);
    }
}

} // namespace kj::fuzz
