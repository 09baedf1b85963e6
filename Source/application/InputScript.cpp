/*
 * Turns a text of steps into input events and plays them back as frames are drawn. The text is
 * parsed in full when the script is built, one line giving none, one or several steps, and a
 * single bad line leaves the script empty. From then on frameDrawn is the only driver: it looks at
 * the step at m_next, repeats it frame after frame until it reports itself done, then clears the
 * per-step counters and moves on. Steps that aim, walk or fight run a small feedback loop in aim,
 * which compares the view with the target and pushes mouse and key events. Every stop works by
 * setting m_next past the end.
 */
#include "application/InputScript.h"

#include "engine/io/Log.h"
#include "platform/Gamepad.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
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
        // The carriage return counts as a blank, so a file with CRLF line ends gives the same
        // words as one with plain line feeds.
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        // Blanks at the end of a line leave start and p together at the terminator; without this
        // test they would add an empty last word and spoil the word counts that parse checks.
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
    // *end catches trailing characters, so "12px" is refused. An empty word has to be tested on
    // its own, because strtol reads it as 0 with end at the terminator. value is written only on
    // success.
    if (word.isEmpty() || *end != 0 || number < low || number > high)
        return false;
    value = int32_t(number);
    return true;
}

// A finite decimal number within [low, high].
bool readDecimal(const kj::String& word, float low, float high, float& value)
{
    char* end = nullptr;
    const float number = std::strtof(word.cStr(), &end);
    // strtof also accepts "nan" and "inf". A NaN would slip through both range comparisons, which
    // are false for it, so isfinite has to refuse it.
    if (word.isEmpty() || *end != 0 || !std::isfinite(number) || number < low || number > high)
        return false;
    value = number;
    return true;
}

// The words from first on, joined by single blanks.
kj::String joinedFrom(const kj::Array<kj::String>& words, int32_t first)
{
    // Needs first to be a valid index; the callers check the word count beforehand. Runs of blanks
    // shrink to one, so a name written with two spaces is looked up with one.
    kj::String text = words[first];
    for (int32_t i = first + 1; i < words.count(); ++i)
        text = text.concat(kj::String(" ")).concat(words[i]);
    return text;
}

bool isScreenName(const kj::String& name)
{
    // These must match the names shownForInputScript returns in Pelkaton.cpp. A name missing here
    // makes its line unreadable; one that is only here could never be reached by an await.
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
    // The buffer has no terminator, so each piece is added with its length.
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text = text.concat(kj::String(buffer, int32_t(got)));
    std::fclose(file);
    // A script with a bad line is still returned, as an object without steps: isDone() is true
    // from the start, but the program still sees a script and keeps its frame rate.
    kj::AutoPtr<InputScript> script(new InputScript(text.cStr()));
    const char* playerTiming = std::getenv("TREVINOR_INPUT_SCRIPT_PLAYER_TIMING");
    script->m_waitsForOtherThreads = !playerTiming || std::strcmp(playerTiming, "1") != 0;
    if (!script->m_waitsForOtherThreads)
        print_message("Input script: the frames keep the player's timing (no wait for other threads).\n");
    return script;
}

InputScript::InputScript(const char* text)
{
    const kj::Array<kj::String> lines = kj::String(text).splitLines();
    for (int32_t i = 0; i < lines.count(); ++i)
        if (!parse(lines[i], i + 1)) {
            print_message("Input script: line %d not understood: %s\n", i + 1, lines[i].cStr());
            // Steps already read from earlier lines are dropped too, so a script is played whole
            // or not at all.
            m_steps.removeAll();
            return;
        }
}

bool InputScript::parse(const kj::String& line, int32_t lineNumber)
{
    // Each branch below tests the verb, the word count and the arguments together, so a known verb
    // with a wrong argument falls through to the final else and is reported as not understood.
    const kj::Array<kj::String> words = wordsOf(line);
    if (words.isEmpty() || words[0].startsWith("#"))
        return true;
    const kj::String& verb = words[0];
    Step step;
    step.line = line;
    step.lineNumber = lineNumber;
    // Appends a copy of step as it stands at the call, which lets one line add several steps by
    // changing step in between. They share the line number, by which frameDrawn logs them once.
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
            // The x coordinate gives way to the button number. "click 139 212" becomes Move with a
            // = 139, b = 212, then Down and Up with a = 1.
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
        step.text = joinedFrom(words, 1);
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
    } else if ((verb == "face" && words.count() >= 2) ||
               (verb == "walkto" && words.count() >= 3 && readDecimal(words[1], 0.01f, 1000.0f, step.reach))) {
        // The target: a point "x y", else a name, which may hold blanks.
        const int32_t first = verb == "face" ? 1 : 2;
        constexpr float kFar = 1.0e7f;
        // A point needs exactly two words left, both numbers. "walkto 1 250.5 221" has four words
        // and first = 2, so it is a point; "walkto 2 Reeve" has three, so the rest is a name.
        step.isPoint = words.count() == first + 2 && readDecimal(words[first], -kFar, kFar, step.point.x) &&
                       readDecimal(words[first + 1], -kFar, kFar, step.point.y);
        if (!step.isPoint)
            step.text = joinedFrom(words, first);
        add(verb == "face" ? Step::Face : Step::WalkTo);
    } else if (verb == "fight" && words.count() >= 2) {
        step.text = joinedFrom(words, 1);
        step.reach = kFightReach;
        add(Step::Fight);
    } else {
        return false;
    }
    return true;
}

// A step that is not done stays at m_next and runs again on the next drawn frame.
void InputScript::frameDrawn(const char* shown, const Hooks& hooks)
{
    if (isDone())
        return;
    const Step& step = m_steps[m_next];
    bool done = true;
    switch (step.kind) {
    case Step::Await:
        // While shown is null, as during a fade, the await neither ends nor counts towards its
        // limit. The count is of all other frames since the step began, not of an unbroken run.
        done = shown && step.text == shown;
        // Something else that takes input stays on screen: the script has lost its way, and
        // stops at once rather than leaving the run to its time limit.
        if (!done && shown && ++m_awaitedFrames > kAwaitFrames) {
            print_message("Input script: line %d: \"%s\" not reached in %d frames; the script stops.\n",
                          step.lineNumber, step.line.cStr(), kAwaitFrames);
            m_next = m_steps.count();
            // The hooks are std::function objects and may be empty; calling an empty one would
            // throw.
            if (hooks.closeWindow)
                hooks.closeWindow();
            return;
        }
        break;
    case Step::Frames:
        // Negative means not started yet. "frames 10" sets 10 and counts down to 9 in the same
        // call, so the tenth call reaches 0 and ends it; "frames 0" ends on its first call, just
        // as "frames 1" does.
        if (m_framesLeft < 0)
            m_framesLeft = step.a;
        done = --m_framesLeft <= 0;
        break;
    case Step::Move:
        // A false result leaves the step in place, so the event is pushed again next frame; the
        // same goes for the button and wheel steps.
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
        // A refused key ends the script here but leaves the window open, unlike an await that
        // gives up.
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
        // A frame that could not be written is only logged; the step still counts as done and the
        // script goes on.
        if (!hooks.writeFrame || !hooks.writeFrame(step.text.cStr()))
            print_message("Input script: line %d: the frame was not written\n", step.lineNumber);
        break;
    case Step::Close:
        if (hooks.closeWindow)
            hooks.closeWindow();
        break;
    case Step::Face:
    case Step::WalkTo:
    case Step::Fight:
        // False means either that the step goes on next frame or that it failed; after a failure
        // isDone() is true, because fail has moved m_next past the end.
        done = aim(step, hooks);
        if (!done && isDone())
            return;
        break;
    }
    if (!done)
        return;
    // The next step must find fresh counters. -1 marks "not started" where 0 is a real count.
    // m_walking and m_sidestepFrames are left out because they stand for keys held down;
    // releaseHeld clears them as it lets the keys go.
    m_framesLeft = -1;
    m_awaitedFrames = 0;
    m_aimFrames = 0;
    m_settledFrames = 0;
    m_strikes = 0;
    m_strikeFrame = -1;
    m_sidesteps = 0;
    // A step made of several (click, key) is logged once, with its last part.
    const bool lastOfLine = m_next + 1 >= m_steps.count() || m_steps[m_next + 1].lineNumber != step.lineNumber;
    if (lastOfLine)
        print_message("Input script: %s\n", step.line.cStr());
    // Failures return before this point, so "done" appears in the log only when the last step was
    // played through.
    if (++m_next >= m_steps.count())
        print_message("Input script: done.\n");
}

void InputScript::releaseHeld()
{
    // Only what aim itself pressed is let go; a key held by a keydown step stays down until its
    // keyup.
    if (m_walking)
        platform::pushKey("W", false);
    m_walking = false;
    if (m_sidestepFrames > 0)
        platform::pushKey("D", false);
    m_sidestepFrames = 0;
    if (m_strikeFrame >= 0)
        platform::pushMouseButton(1, false);
    m_strikeFrame = -1;
}

void InputScript::fail(const Step& step, const char* why, float metresLeft, const Hooks& hooks)
{
    // Once m_next is past the end no later frame plays anything, so a key still held now would
    // stay down.
    releaseHeld();
    // A negative distance means that none applies, and the message leaves it out.
    if (metresLeft >= 0.0f)
        print_message("Input script: line %d: \"%s\" %s, %.1f m short; the script stops.\n", step.lineNumber,
                      step.line.cStr(), why, double(metresLeft));
    else
        print_message("Input script: line %d: \"%s\" %s; the script stops.\n", step.lineNumber, step.line.cStr(), why);
    m_next = m_steps.count();
    if (hooks.closeWindow)
        hooks.closeWindow();
}

bool InputScript::aim(const Step& step, const Hooks& hooks)
{
    // Found once: a target that goes later went with its world (a door taken).
    const bool wasFound = m_aimFrames > 0;
    // Ends the step as done, so the script goes on with the next line. For a fight, the target's
    // disappearance is the goal itself.
    auto gone = [&]() {
        const int32_t strikes = m_strikes;
        releaseHeld();
        if (step.kind == Step::Fight)
            print_message("Input script: line %d: \"%s\" is down after %d strikes.\n", step.lineNumber,
                          step.text.cStr(), strikes);
        else
            print_message("Input script: line %d: the target of \"%s\" is gone with its world.\n", step.lineNumber,
                          step.line.cStr());
        return true;
    };
    Aim view;
    kj::Vector3<float> target;
    if (!hooks.playerAim || !hooks.playerAim(view)) {
        if (wasFound)
            return gone();
        // A missing world is waited for, up to kAimFrames frames, whereas an unknown name in an
        // existing world fails at once. m_aimFrames stays 0 meanwhile, so wasFound remains false.
        if (++m_awaitedFrames > kAimFrames)
            fail(step, "found no world to aim in", -1.0f, hooks);
        return false;
    }
    const kj::Vector3<float>& position = view.feet;
    const kj::Vector3<float>& forward = view.forward;
    if (step.isPoint) {
        target = {step.point.x, step.point.y, view.eye.z};
    } else if (!hooks.locate || !hooks.locate(step.text, target)) {
        if (wasFound)
            return gone();
        fail(step, "names nothing in the world", -1.0f, hooks);
        return false;
    }
    ++m_aimFrames;
    // Distances are measured across the ground; a difference in height does not count towards the
    // reach.
    const float dx = target.x - position.x, dy = target.y - position.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Tested before any steering, so a player already within reach ends the step without W being
    // pressed.
    if (step.kind == Step::WalkTo && distance <= step.reach) {
        releaseHeld();
        print_message("Input script: line %d: %.1f m from the target at (%.1f, %.1f).\n", step.lineNumber,
                      double(distance), double(position.x), double(position.y));
        return true;
    }
    // The error to the right (the camera's right is forward x up), in degrees.
    const float ahead = dx * forward.x + dy * forward.y;
    // With forward = (0, 1) and a target at dx = 3, dy = 3, ahead and right are both 3, and atan2
    // gives 45 degrees to the right.
    const float right = dx * forward.y - dy * forward.x;
    // Closer than 5 cm the bearing means little and could swing wildly, so it counts as faced.
    const float degrees = distance < 0.05f ? 0.0f : std::atan2(right, ahead) * 57.29578f;
    // A face of an entity also tilts the view onto its middle, seen from the eye (up positive).
    const bool tilts = step.kind == Step::Face && !step.isPoint;
    // Rounding can push the z of a unit vector slightly past 1, where asin would return NaN; hence
    // the clamp.
    const float pitch = std::asin(std::clamp(view.direction.z, -1.0f, 1.0f)) * 57.29578f;
    const float tilt =
        tilts ? std::atan2(target.z - view.eye.z, std::hypot(target.x - view.eye.x, target.y - view.eye.y)) * 57.29578f -
                    pitch
              : 0.0f;
    const auto pixels = [](float error, float perDegree) {
        // An error of 30 degrees at 12 pixels each turns 360 pixels; 130 degrees would need 1560
        // and is held to 1500, the rest following in later frames.
        return int32_t(std::clamp<long>(std::lround(error * perDegree), -kMaxTurnPixels, kMaxTurnPixels));
    };
    // Errors below a quarter of the tolerance (0.5 degrees sideways, 1 degree of tilt) send
    // nothing, so the view comes to rest. The tilt changes sign because mouse y grows downwards.
    const int32_t turnX = std::fabs(degrees) > kFacedDegrees * 0.25f ? pixels(degrees, kTurnPixelsPerDegree) : 0;
    const int32_t turnY = std::fabs(tilt) > kFacedPitchDegrees * 0.25f ? pixels(-tilt, kPitchPixelsPerDegree) : 0;
    if (turnX != 0 || turnY != 0)
        platform::pushMouseMotionBy(turnX, turnY);
    if (step.kind == Step::Face) {
        // A tilt that no longer moves has met the camera's limit.
        const bool tiltStopped = m_aimFrames > 1 && std::fabs(pitch - m_lastPitch) < 0.05f;
        m_lastPitch = pitch;
        // m_settledFrames is still last frame's value here: a stopped tilt is accepted only if the
        // view already faced the target sideways then.
        const bool tilted = std::fabs(tilt) <= kFacedPitchDegrees || (tiltStopped && m_settledFrames > 0);
        m_settledFrames = std::fabs(degrees) <= kFacedDegrees ? m_settledFrames + 1 : 0;
        // While the tilt is still off, the count is held at 2, so the first frame with both in
        // order completes the three. Asking for three in a row keeps a view that merely swings
        // past from counting as settled.
        if (!tilted && m_settledFrames >= 3)
            m_settledFrames = 2;
        if (m_settledFrames >= 3)
            return true;
        if (m_aimFrames > kAimFrames)
            fail(step, "did not settle", -1.0f, hooks);
        return false;
    }
    if (step.kind == Step::Fight) {
        // Up to the target while it is out of reach, then a strike whenever the view is on it.
        const bool far = distance > step.reach;
        // The key event is sent only when the state changes, and both press and release wait until
        // the view is within 30 degrees of the target.
        if (far != m_walking && std::fabs(degrees) < 30.0f) {
            platform::pushKey("W", far);
            m_walking = far;
        }
        if (m_strikeFrame < 0 && std::fabs(degrees) < kStrikeDegrees && !far) {
            // The limit is tested when a further strike would begin, so the last one allowed still
            // has its full time to fell the target.
            if (m_strikes >= kFightStrikes) {
                fail(step, "still stands after every strike", distance, hooks);
                return false;
            }
            platform::pushMouseButton(1, true);
            m_strikeFrame = 0;
            ++m_strikes;
            print_message("Input script: line %d: strike %d at \"%s\", %.1f m off.\n", step.lineNumber, m_strikes,
                          step.text.cStr(), double(distance));
        } else if (m_strikeFrame >= 0) {
            // The press was frame 0. The button goes up at frame 4, frame 20 sets -1, and the next
            // call may strike again.
            if (++m_strikeFrame == 4)
                platform::pushMouseButton(1, false);
            if (m_strikeFrame >= kStrikeFrames)
                m_strikeFrame = -1;
        }
        if (m_aimFrames > kAwaitFrames)
            fail(step, "did not end", distance, hooks);
        return false;
    }
    // Walking starts once the view is roughly on the target, and goes on steering.
    if (!m_walking && std::fabs(degrees) < 30.0f) {
        // W is pressed once and then stays down, even if the view drifts off by more than 30
        // degrees; the mouse steering above corrects the course.
        if (!platform::pushKey("W", true)) {
            fail(step, "found no key \"W\"", distance, hooks);
            return false;
        }
        m_walking = true;
        m_headwayAt = position;
        m_headwayFrame = m_aimFrames;
    }
    // Headway is measured afresh from where the sidestep ends, so the walk gets another full
    // kStuckFrames before it is judged again. W stays held during the sidestep.
    if (m_sidestepFrames > 0 && --m_sidestepFrames == 0) {
        platform::pushKey("D", false);
        m_headwayAt = position;
        m_headwayFrame = m_aimFrames;
    }
    if (m_walking && m_sidestepFrames == 0 && m_aimFrames - m_headwayFrame >= kStuckFrames) {
        const kj::Vector3<float> moved = position - m_headwayAt;
        if (std::sqrt(moved.x * moved.x + moved.y * moved.y) < kStuckMetres && m_sidesteps < kSidesteps) {
            print_message("Input script: line %d: stopped at (%.1f, %.1f), %.1f m short: a step aside.\n",
                          step.lineNumber, double(position.x), double(position.y), double(distance));
            // Not reset when the walk gets moving again: the three sidesteps are for the whole
            // walk, not for each obstacle.
            ++m_sidesteps;
            m_sidestepFrames = kSidestepFrames;
            platform::pushKey("D", true);
        } else if (std::sqrt(moved.x * moved.x + moved.y * moved.y) < kStuckMetres) {
            print_message("Input script: line %d: the player stands at (%.1f, %.1f, %.1f), the target at (%.1f, %.1f).\n",
                          step.lineNumber, double(position.x), double(position.y), double(position.z),
                          double(target.x), double(target.y));
            fail(step, "was stopped", distance, hooks);
            return false;
        }
        // Starts the next stretch of kStuckFrames, whether the player got on or has just begun a
        // sidestep.
        m_headwayAt = position;
        m_headwayFrame = m_aimFrames;
    }
    // Catches a walk that keeps moving without arriving, such as one that circles its target and
    // so never counts as stuck.
    if (m_aimFrames > kAwaitFrames)
        fail(step, "did not reach its target", distance, hooks);
    return false;
}
