#pragma once
// The text benchmarks' sample lines: count lines of characters bytes each, mixed words, two
// two-byte UTF-8 letters and capitals with kerning pairs, no sequence cut at a line's end.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> sampleTexts(int count, int characters)
{
    const std::string words = "Every heartbeat is another dream; the road north, \xC3\xA9t\xC3\xA9 and winter, "
                              "AVATAR Wave To You. ";
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (int j = 0; int(text.size()) < characters; ++j)
            text += words[std::size_t(i + j) % words.size()];
        text.resize(std::size_t(characters));
        while ((uint8_t(text.back()) & 0xC0) == 0x80 || uint8_t(text.back()) >= 0xC0)
            text.back() = 'x';
        out.push_back(text);
    }
    return out;
}

} // namespace bench
