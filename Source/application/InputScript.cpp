#include "application/InputScript.h"

#include "engine/io/Log.h"
#include "platform/Gamepad.h"
#include "platform/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The words of a line, split at blanks.
kj::Array<kj::String> wordsOf(const kj::String& line)
{
    kj::Array<kj::String> words;
    const char* p = line.cStr();
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        if (p > start)
            words.append(kj::String(start, int32_t(p - start)));
    }
    return words;
}

// A whole decimal number within [low, high].
bool readNumber(const kj::String& word, int32_t low, int32_t high, int32_t& value)
{
    char* end = nullptr;
    const long number = std::strtol(word.cStr(), &end, 10);
    if (word.isEmpty() || *end != 0 || number < low || number > high)
        return false;
    value = int32_t(number);
    return true;
}

bool isScreenName(const kj::String& name)
{
    for (const char* known : {"main-menu", "pause", "save", "load", "options", "inventory", "map", "world"})
        if (name == known)
            return true;
    return false;
}

} // namespace

kj::AutoPtr<InputScript> InputScript::fromEnvironment()
{
    const char* path = std::getenv("TREVINOR_INPUT_SCRIPT");
    if (!path || !*path)
        return {};
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        print_message("Input script: cannot open %s\n", path);
        return {};
    }
    kj::String text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text = text.concat(kj::String(buffer, int32_t(got)));
    std::fclose(file);
    return kj::AutoPtr<InputScript>(new InputScript(text.cStr()));
}

InputScript::InputScript(const char* text)
{
    const kj::Array<kj::String> lines = kj::String(text).splitLines();
    for (int32_t i = 0; i < lines.count(); ++i)
        if (!parse(lines[i], i + 1)) {
            print_message("Input script: line %d not understood: %s\n", i + 1, lines[i].cStr());
            m_steps.removeAll();
            return;
        }
}

bool InputScript::parse(const kj::String& line, int32_t lineNumber)
{
    const kj::Array<kj::String> words = wordsOf(line);
    if (words.isEmpty() || words[0].startsWith("#"))
        return true;
    const kj::String& verb = words[0];
    Step step;
    step.line = line;
    step.lineNumber = lineNumber;
    auto add = [&](Step::Kind kind) {
        Step s = step;
        s.kind = kind;
        m_steps.append(s);
    };
    constexpr int32_t kMaxPixel = 1 << 16;
    if (verb == "await" && words.count() == 2 && isScreenName(words[1])) {
        step.text = words[1];
        add(Step::Await);
    } else if (verb == "frames" && words.count() == 2 && readNumber(words[1], 0, 1 << 20, step.a)) {
        add(Step::Frames);
    } else if ((verb == "move" || verb == "click") && words.count() == 3 &&
               readNumber(words[1], -kMaxPixel, kMaxPixel, step.a) &&
               readNumber(words[2], -kMaxPixel, kMaxPixel, step.b)) {
        add(Step::Move);
        if (verb == "click") {
            step.a = 1;
            add(Step::Down);
            add(Step::Up);
        }
    } else if ((verb == "down" || verb == "up") && words.count() == 2 && readNumber(words[1], 1, 3, step.a)) {
        add(verb == "down" ? Step::Down : Step::Up);
    } else if (verb == "wheel" && words.count() == 2 && readNumber(words[1], -100, 100, step.a) && step.a != 0) {
        add(Step::Wheel);
    } else if (verb == "key" && words.count() == 2) {
        step.text = words[1];
        step.down = true;
        add(Step::Key);
        step.down = false;
        add(Step::Key);
    } else if (verb == "tap" && words.count() == 3 && words[1] == "button" && readNumber(words[2], 1, 3, step.a)) {
        add(Step::TapButton);
    } else if (verb == "tap" && words.count() == 2) {
        step.text = words[1];
        add(Step::TapKey);
    } else if ((verb == "keydown" || verb == "keyup") && words.count() >= 2) {
        // Key names may hold spaces ("Left Shift").
        step.text = words[1];
        for (int32_t i = 2; i < words.count(); ++i)
            step.text = step.text.concat(kj::String(" ")).concat(words[i]);
        step.down = verb == "keydown";
        add(Step::Key);
    } else if (verb == "pad" && words.count() == 3 && (words[2] == "down" || words[2] == "up")) {
        step.text = words[1];
        step.down = words[2] == "down";
        add(Step::PadButton);
    } else if (verb == "axis" && words.count() == 3 && readNumber(words[2], -32768, 32767, step.a)) {
        step.text = words[1];
        add(Step::PadAxis);
    } else if (verb == "size" && words.count() == 3 && readNumber(words[1], 1, kMaxPixel, step.a) &&
               readNumber(words[2], 1, kMaxPixel, step.b)) {
        add(Step::Size);
    } else if (verb == "shot" && words.count() == 2) {
        step.text = words[1];
        add(Step::Shot);
    } else if (verb == "close" && words.count() == 1) {
        add(Step::Close);
    } else {
        return false;
    }
    return true;
}

void InputScript::frameDrawn(const char* shown, const Hooks& hooks)
{
    if (isDone())
        return;
    const Step& step = m_steps[m_next];
    bool done = true;
    switch (step.kind) {
    case Step::Await:
        done = shown && step.text == shown;
        // Something else that takes input stays on screen: the script has lost its way, and
        // stops at once rather than leaving the run to its time limit.
        if (!done && shown && ++m_awaitedFrames > kAwaitFrames) {
            print_message("Input script: line %d: \"%s\" not reached in %d frames; the script stops.\n",
                          step.lineNumber, step.line.cStr(), kAwaitFrames);
            m_next = m_steps.count();
            if (hooks.closeWindow)
                hooks.closeWindow();
            return;
        }
        break;
    case Step::Frames:
        if (m_framesLeft < 0)
            m_framesLeft = step.a;
        done = --m_framesLeft <= 0;
        break;
    case Step::Move:
        done = platform::pushMouseMotion(step.a, step.b);
        break;
    case Step::Down:
    case Step::Up:
        done = platform::pushMouseButton(step.a, step.kind == Step::Down);
        break;
    case Step::Wheel:
        done = platform::pushMouseWheel(step.a);
        break;
    case Step::Key:
        if (!platform::pushKey(step.text.cStr(), step.down)) {
            print_message("Input script: line %d: no key \"%s\"\n", step.lineNumber, step.text.cStr());
            m_next = m_steps.count();
            return;
        }
        break;
    case Step::TapKey:
        if (!platform::pushKey(step.text.cStr(), true) || !platform::pushKey(step.text.cStr(), false)) {
            print_message("Input script: line %d: no key \"%s\"\n", step.lineNumber, step.text.cStr());
            m_next = m_steps.count();
            return;
        }
        break;
    case Step::TapButton:
        done = platform::pushMouseButton(step.a, true) && platform::pushMouseButton(step.a, false);
        break;
    case Step::PadButton:
    case Step::PadAxis:
        if (!(step.kind == Step::PadButton ? platform::setVirtualGamepadButton(step.text.cStr(), step.down)
                                           : platform::setVirtualGamepadAxis(step.text.cStr(), step.a))) {
            print_message("Input script: line %d: no pad control \"%s\"\n", step.lineNumber, step.text.cStr());
            m_next = m_steps.count();
            return;
        }
        break;
    case Step::Size:
        platform::setMainWindowSize(step.a, step.b);
        break;
    case Step::Shot:
        if (!hooks.writeFrame || !hooks.writeFrame(step.text.cStr()))
            print_message("Input script: line %d: the frame was not written\n", step.lineNumber);
        break;
    case Step::Close:
        if (hooks.closeWindow)
            hooks.closeWindow();
        break;
    }
    if (!done)
        return;
    m_framesLeft = -1;
    m_awaitedFrames = 0;
    // A step made of several (click, key) is logged once, with its last part.
    const bool lastOfLine = m_next + 1 >= m_steps.count() || m_steps[m_next + 1].lineNumber != step.lineNumber;
    if (lastOfLine)
        print_message("Input script: %s\n", step.line.cStr());
    if (++m_next >= m_steps.count())
        print_message("Input script: done.\n");
}
