#pragma once
// A GUI canvas that draws nothing and records every call, in window pixels.
#include "engine/gui/GuiCanvas.h"

#include <string>
#include <vector>

namespace kjtest {

class RecordingCanvas : public kj::GuiCanvas {
public:
    struct Call {
        enum Kind { Image, Text } kind = Image;
        kj::Rect2f rect;
        std::string name; // image name or text
        kj::Vector4<float> source;
        kj::RGBA color;
        float size = 0.0f; // text
    };

    void begin(const kj::Vector2<float>& size) override
    {
        windowSize = size;
        ++begins;
    }
    void end() override { ++ends; }
    void drawImage(const kj::Rect2f& rect, const char* image, const kj::Vector4<float>& source, kj::RGBA color,
                   float) override
    {
        calls.push_back({Call::Image, rect, image, source, color, 0.0f});
    }
    void drawText(const kj::Rect2f& box, const char* text, const kj::GuiTextStyle& style, kj::GuiTextAlign) override
    {
        calls.push_back({Call::Text, box, text, {}, style.color, style.size});
    }
    // Every character is half the size wide, one size high.
    kj::Vector2<float> measureText(const char* text, const kj::GuiTextStyle& style) override
    {
        return {float(std::string(text).size()) * style.size * 0.5f, style.size};
    }

    std::vector<std::string> names(Call::Kind kind) const
    {
        std::vector<std::string> out;
        for (const Call& call : calls)
            if (call.kind == kind)
                out.push_back(call.name);
        return out;
    }

    kj::Vector2<float> windowSize;
    int begins = 0;
    int ends = 0;
    std::vector<Call> calls;
};

} // namespace kjtest
