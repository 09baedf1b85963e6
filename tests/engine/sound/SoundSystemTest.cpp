// The sound system on OpenAL Soft's loopback device: the mix is rendered and checked.
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundSystem.h"

#include "ZipWriter.h"

#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "support/WavSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace kjtest {
namespace {

// The files are written at the mixer's own rate, so frame counts in a file and in the mix agree.
// The literal counts in the tests take the rate as 48000: 4800 frames are 100 ms and 1200 are 25
// ms.
constexpr int kRate = kj::SoundSystem::kLoopbackSampleRate;
const WavSpec kMono{1, kRate, 16};

// A stereo mix and its measures; frames are counted from its start.
struct Mix {
    std::vector<float> samples; // interleaved left, right

    int frames() const { return int(samples.size() / 2); }
    // Root mean square of a channel (0 left, 1 right) over [first, last).
    double rms(int channel, int first, int last) const
    {
        double sum = 0;
        for (int i = first; i < last; ++i)
            sum += double(samples[size_t(2 * i + channel)]) * samples[size_t(2 * i + channel)];
        // An empty range divides by 1 rather than 0 and measures as silence.
        return std::sqrt(sum / std::max(1, last - first));
    }
    // The two channels combine as the root of the sum of their squares, so equal sides give 1.41
    // times the level of one.
    double rms(int first, int last) const { return std::hypot(rms(0, first, last), rms(1, first, last)); }
    double peak(int first, int last) const
    {
        double peak = 0;
        // The loop runs over samples, not frames, which is why both bounds are doubled; the result
        // is the louder of the two channels.
        for (int i = 2 * first; i < 2 * last; ++i)
            peak = std::max(peak, double(std::fabs(samples[size_t(i)])));
        return peak;
    }
    // The largest change from one frame to the next: a click shows as a jump.
    double largestStep(int first, int last) const
    {
        double step = 0;
        // Each frame is compared with the one before it, so a range from 0 starts at frame 1. Left
        // is compared with left and right with right.
        for (int i = std::max(first, 1); i < last; ++i)
            for (int c = 0; c < 2; ++c)
                step = std::max(step, double(std::fabs(samples[size_t(2 * i + c)] - samples[size_t(2 * (i - 1) + c)])));
        return step;
    }
    // Energy of the first difference: how much high-frequency content the mix has.
    double roughness(int first, int last) const
    {
        // This reads the left channel alone, and last must be greater than first because the sum
        // is divided by their difference. It is meant for comparing two mixes of the same sound,
        // as its value depends on the level too.
        double sum = 0;
        for (int i = first + 1; i < last; ++i)
            sum += std::pow(samples[size_t(2 * i)] - samples[size_t(2 * i - 2)], 2);
        return std::sqrt(sum / (last - first));
    }
};

class LoopbackSound : public testing::Test {
protected:
    uint64_t load(const char* name, const std::string& bytes, bool isStream = false)
    {
        // A second load under the same name overwrites the file and still creates a new sound. The
        // result is the sound's handle, 0 when it could not be read.
        writeFile(m_dir.file(name), bytes);
        return m_sound.createSound(m_dir.file(name).c_str(), isStream);
    }
    Mix render(int frames)
    {
        Mix mix;
        mix.samples.resize(size_t(frames) * 2);
        // The loopback device has no clock of its own: mixing goes forward by the frames asked for
        // here, so the tests do not depend on real time.
        EXPECT_TRUE(m_sound.renderLoopback(mix.samples.data(), frames));
        return mix;
    }
    // Renders in blocks of a 60th of a second, with an update before each.
    Mix renderWithUpdates(int frames)
    {
        Mix mix;
        // At 48000 a block is 800 frames, and the last one is cut to what is left: 4800 frames
        // take six updates, 1600 take two. Ends of channels and refills of streams are handled by
        // the updates, so longer stretches go through here.
        for (int done = 0; done < frames; done += kRate / 60) {
            m_sound.update();
            Mix block = render(std::min(kRate / 60, frames - done));
            mix.samples.insert(mix.samples.end(), block.samples.begin(), block.samples.end());
        }
        return mix;
    }
    void checkPanning(uint64_t hum, const char* kind);
    // The level of a looping tone through a channel's low-pass set at once to cutoff.
    double lowPassLevel(uint64_t tone, float cutoff)
    {
        kj::SoundChannel* channel = m_sound.play(tone, 1.0f, true, 1.0f, nullptr, false, false);
        kj::ChannelEffects* effects = m_sound.findChannelEffects(channel);
        effects->lowPassTarget = cutoff;
        // The step covers the whole distance, so the next update lands on the target: from 22000
        // to 500 it is -21500. For a cutoff of 22000 it is 0 and the filter stays open.
        effects->lowPassStep = cutoff - effects->lowPassCutoff;
        m_sound.update();
        // The first 50 ms are left out of the measure, so the start of the sound and the change of
        // the filter do not weigh on the level.
        const double level = render(9600).rms(2400, 9600);
        m_sound.fadeOutChannel(channel);
        // The faded channel needs mixed time and updates to end; without them it could still sound
        // in the caller's next measurement.
        renderWithUpdates(kRate / 10);
        return level;
    }
    void listen(kj::Vector3<float> forward)
    {
        // The listener stays at the origin with z up, so the tests turn it by a forward vector in
        // the x-y plane and can read positions as distances.
        kj::SoundListener listener{{0, 0, 0}, {0, 0, 0}, forward, {0, 0, 1}};
        m_sound.setListener(&listener, 1);
    }

    // Members are destroyed in reverse order, so the sound system goes first, while the directory
    // with the files it loaded still exists. Keep this order.
    TempDir m_dir;
    kj::SoundSystem m_sound{kj::SoundOutput::Loopback};
};

TEST_F(LoopbackSound, TwoDPlaysCentredAndThreeDPansAsThePositionSays)
{
    ASSERT_TRUE(m_sound.isActive());
    const WavSpec stereo{2, kRate, 16};
    // The stereo file has the same tone in both channels: only the placing can make a side louder.
    for (const WavSpec& spec : {kMono, stereo})
        checkPanning(load(spec.channels == 1 ? "Hum.wav" : "HumStereo.wav", makeWav(spec, tone(300, 0.5, spec))),
                     spec.channels == 1 ? "mono" : "stereo");
}

void LoopbackSound::checkPanning(uint64_t hum, const char* kind)
{
    SCOPED_TRACE(kind);
    // A failed ASSERT leaves just this helper, so the caller still goes on to check the other
    // file.
    ASSERT_NE(hum, 0u);
    struct Case {
        const char* what;
        kj::Vector3<float> forward;
        const kj::Vector3<float>* position;
        int louder; // 0 left, 1 right, -1 neither
    };
    const kj::Vector3<float> east{5, 0, 0}, west{-5, 0, 0}, north{0, 5, 0};
    // East is heard on the right when facing north and on the left when facing south, so the side
    // must come from the listener's direction and not from the sign of x alone. A null position
    // asks for 2D.
    for (const Case& c : {Case{"2D", {0, 1, 0}, nullptr, -1}, Case{"east, facing north", {0, 1, 0}, &east, 1},
                          Case{"west, facing north", {0, 1, 0}, &west, 0}, Case{"east, facing south", {0, -1, 0}, &east, 0},
                          Case{"north, facing east", {1, 0, 0}, &north, 0}}) {
        SCOPED_TRACE(c.what);
        listen(c.forward);
        kj::SoundChannel* channel = m_sound.play(hum, 1.0f, true, 1.0f, c.position, false, false);
        ASSERT_NE(channel, nullptr);
        m_sound.update();
        const Mix mix = render(4800);
        const double left = mix.rms(0, 1200, 4800), right = mix.rms(1, 1200, 4800);
        // Two silent channels would pass the centred case below, so the sound must first be heard
        // at all.
        EXPECT_GT(left + right, 0.1);
        // A centred sound may differ by 1 percent between the sides; a panned one must be more
        // than twice as loud on its own side.
        if (c.louder < 0)
            EXPECT_NEAR(left, right, 0.01 * right);
        else
            EXPECT_GT(c.louder == 1 ? right / left : left / right, 2.0) << left << " / " << right;
        m_sound.fadeOutChannel(channel);
        // Two updates with 1600 frames between the cases let the old channel fade out, so each
        // case measures its own channel.
        renderWithUpdates(1600);
    }
}

TEST_F(LoopbackSound, ThreeDSoundsRollOffWithTheSquareOfTheirLinearDistance)
{
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(300, 0.5, kMono)));
    listen({0, 1, 0});
    // Each call plays a fresh channel straight ahead of the listener, so distance is the one thing
    // that changes between two levels.
    auto level = [&](float distance) {
        const kj::Vector3<float> ahead{0, distance, 0};
        kj::SoundChannel* channel = m_sound.play(hum, 1.0f, true, 1.0f, &ahead, false, false);
        m_sound.update();
        const double rms = render(4800).rms(1200, 4800);
        m_sound.fadeOutChannel(channel);
        renderWithUpdates(1600);
        return rms;
    };
    // One unit is where the default roll-off starts, so this level is the undiminished one that
    // the others are divided by.
    const double near = level(1.0f);
    // The linear gain is (10000 - 5000.5) / (10000 - 1) = 0.5, and its square is the expected
    // 0.25.
    EXPECT_NEAR(level(5000.5f) / near, 0.25, 0.01); // half way to 10000: (1/2)^2
    // Past the maximum the gain must stay at 0. Squaring the negative linear value without a clamp
    // would make the sound audible again: (-10000 / 9999) squared is about 1.
    EXPECT_NEAR(level(20000.0f) / near, 0.0, 1e-3);
}

TEST_F(LoopbackSound, AChannelsOwnDistancesSetWhereItsRollOffStartsAndEnds)
{
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(300, 0.5, kMono)));
    listen({0, 1, 0});
    auto level = [&](float minDistance, float maxDistance) {
        const kj::Vector3<float> ahead{0, 10, 0};
        kj::SoundChannel* channel = m_sound.play(hum, 1.0f, true, 1.0f, &ahead, false, false);
        // The distances are set before the first update and render, so no part of the measured mix
        // uses the default range.
        m_sound.setChannelMinMaxDistance(channel, minDistance, maxDistance);
        m_sound.update();
        const double rms = render(4800).rms(1200, 4800);
        m_sound.fadeOutChannel(channel);
        renderWithUpdates(1600);
        return rms;
    };
    // Ten units ahead, inside the minimum distance: full volume.
    const double full = level(20, 100);
    // The cases divide by this level, so a silent reference stops the test here.
    ASSERT_GT(full, 0.05);
    struct Case {
        const char* what;
        float minDistance, maxDistance;
        double gain; // of full
    };
    // At ten units the default range from 1 to 10000 leaves a linear gain of 9990 / 9999, about
    // 0.9991, which squares to about 0.998.
    const double defaultRange = 1.0 - 9.0 / 9999.0;
    // With a range of 0 to 20 the linear gain at ten units is (20 - 10) / 20 = 0.5, squared 0.25.
    // With 1 to 8 the sound lies past the end. A minimum of 30 above a maximum of 20 is ignored
    // and the channel keeps its default range.
    const Case cases[] = {
        {"half way: a quarter", 0, 20, 0.25},
        {"beyond its maximum: silent", 1, 8, 0.0},
        {"a range that is none keeps the default", 30, 20, defaultRange * defaultRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(level(c.minDistance, c.maxDistance) / full, c.gain, 0.01);
    }
}

TEST_F(LoopbackSound, TheLowPassEasesToItsTargetOnTheTenthUpdateAndFiltersTheMix)
{
    const uint64_t hiss = load("Hiss.wav", makeWav(kMono, noise(0.5, kMono)));
    kj::SoundChannel* channel = m_sound.play(hiss, 1.0f, true, 1.0f, nullptr, false, false);
    kj::ChannelEffects* effects = m_sound.findChannelEffects(channel);
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(effects->lowPassCutoff, 22000.0f);
    m_sound.update();
    // White noise has energy at all frequencies, so the frame-to-frame differences drop clearly
    // once the highs are filtered out. This open value is the reference for both later checks.
    const double open = render(4800).roughness(1200, 4800);

    effects->lowPassTarget = 500.0f;
    // A tenth of the way is -2150 an update: nine updates bring 22000 down to about 2650 and the
    // tenth reaches 500.
    effects->lowPassStep = (500.0f - effects->lowPassCutoff) * 0.1f;
    for (int i = 1; i <= 9; ++i)
        m_sound.update();
    EXPECT_GT(effects->lowPassCutoff, 500.0f) << "not there after nine updates";
    m_sound.update();
    // The comparison is exact although the step is a rounded float, so the last update must land
    // on the target itself and not merely close to it.
    EXPECT_EQ(effects->lowPassCutoff, 500.0f);
    // One more step would take the cutoff to -1650 if the easing did not stop at its target.
    m_sound.update();
    EXPECT_EQ(effects->lowPassCutoff, 500.0f) << "held at the target";
    const double muffled = render(4800).roughness(1200, 4800);
    EXPECT_LT(muffled, 0.3 * open);

    effects->lowPassTarget = 22000.0f;
    // The way back uses the same step with a positive sign, so the easing has to recognise its
    // target from below as well as from above.
    effects->lowPassStep = (22000.0f - 500.0f) * 0.1f;
    for (int i = 0; i < 10; ++i)
        m_sound.update();
    EXPECT_EQ(effects->lowPassCutoff, 22000.0f);
    EXPECT_NEAR(render(4800).roughness(1200, 4800), open, 0.05 * open) << "22000 turns the filter off";
}

TEST_F(LoopbackSound, ALowerCutoffTakesMoreOffTheHighsThanTheLows)
{
    const uint64_t low = load("Low.wav", makeWav(kMono, tone(1000, 0.5, kMono)));
    const uint64_t high = load("High.wav", makeWav(kMono, tone(10000, 0.5, kMono)));
    // Each tone is divided by its own level with the filter off, so a difference in how loud the
    // two tones play does not matter to the comparison.
    const double lowOpen = lowPassLevel(low, 22000.0f), highOpen = lowPassLevel(high, 22000.0f);
    // The ratio with the filter off is 1 by definition, so the first cutoff of 8000 must already
    // take more than 1 percent off the 10000 Hz tone.
    double previous = 1.0;
    for (float cutoff : {8000.0f, 2000.0f, 500.0f, 100.0f}) {
        SCOPED_TRACE(testing::Message() << cutoff << " Hz");
        const double lows = lowPassLevel(low, cutoff) / lowOpen;
        const double highs = lowPassLevel(high, cutoff) / highOpen;
        EXPECT_LT(highs, 0.99 * previous) << "quieter highs than at the cutoff before";
        EXPECT_LT(highs, lows);
        previous = highs;
    }
}

TEST_F(LoopbackSound, AFadeSilencesWithoutAClickAndEndsTheChannel)
{
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(440, 0.5, kMono)));
    std::vector<kj::SoundChannel*> ended;
    m_sound.setChannelEndCallback([&](kj::SoundChannel* channel) { ended.push_back(channel); });
    m_sound.fadeOutAllChannels(); // nothing plays: nothing happens

    kj::SoundChannel* channel = m_sound.play(hum, 1.0f, true, 1.0f, nullptr, false, false);
    m_sound.update();
    const Mix before = render(4800);
    // The tone itself moves by up to this much per frame. A fade may not jump further, which makes
    // the bound follow the tone's level and pitch instead of being a fixed number.
    const double normalStep = before.largestStep(1200, 4800);
    // No update runs between the fade and the next render, so the measured block shows what the
    // fade call alone does to the mix.
    m_sound.fadeOutChannel(channel);
    // The mixer ramps the gain over its next mix, here one rendered block.
    const Mix ramp = render(1024);
    EXPECT_LE(ramp.largestStep(0, 1024), normalStep * 1.05) << "no click";
    EXPECT_LT(ramp.peak(960, 1024), 0.1 * before.peak(1200, 4800)) << "all but silent at the ramp's end";
    EXPECT_LT(render(2048).peak(0, 2048), 1e-6) << "silent after the fade";
    // Two silent renders have passed, yet the callback has not run: whoever waits for the end of a
    // channel must keep calling update.
    EXPECT_TRUE(ended.empty()) << "the end is reported by an update";

    renderWithUpdates(kRate / 10); // the mixer clock passes the fade's end
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], channel);
    EXPECT_FALSE(m_sound.isPlaying(channel));
    // The effects can no longer be looked up once the channel has ended, so a pointer taken
    // earlier should not be kept past that point.
    EXPECT_EQ(m_sound.findChannelEffects(channel), nullptr);
}

TEST_F(LoopbackSound, EchoAndReverbSendsAddATailThatRemovingThemTakesAway)
{
    WavSpec burst = kMono;
    const uint64_t click = load("Burst.wav", makeWav(burst, noise(0.05, burst)));
    kj::ReverbProperties hall;
    hall.decayTime = 1500.0f;
    hall.earlyDelay = 20.0f;
    hall.lateDelay = 30.0f;
    hall.highFrequencyReference = 5000.0f;
    hall.highFrequencyDecayRatio = 80.0f;
    hall.diffusion = 100.0f;
    hall.density = 100.0f;
    hall.lowShelfFrequency = 250.0f;
    hall.highCut = 20000.0f;
    hall.earlyLateMix = 50.0f;
    // A default record has a decay time of 0, which stands for no reverb; handing it over is how a
    // reverb is removed from a channel or from the whole mix.
    kj::ReverbProperties none;
    struct Case {
        const char* what;
        std::function<void(kj::SoundChannel*)> effects;
        bool hasTail;
    };
    // A removal case sets the effect first and then takes it away, by a delay of 0 for the echo or
    // the default record for the reverb. The entry with a null function marks the global case,
    // where the channel itself is given nothing.
    const Case cases[] = {
        {"dry", [](kj::SoundChannel*) {}, false},
        {"echo", [&](kj::SoundChannel* c) { m_sound.setChannelEcho(c, 100.0f, 50.0f, 0.0f, 0.0f); }, true},
        {"echo removed",
         [&](kj::SoundChannel* c) {
             m_sound.setChannelEcho(c, 100.0f, 50.0f, 0.0f, 0.0f);
             m_sound.setChannelEcho(c, 0.0f, 50.0f, 0.0f, 0.0f);
         },
         false},
        {"reverb", [&](kj::SoundChannel* c) { m_sound.setChannelReverb(c, hall); }, true},
        {"reverb removed",
         [&](kj::SoundChannel* c) {
             m_sound.setChannelReverb(c, hall);
             m_sound.setChannelReverb(c, none);
         },
         false},
        {"global reverb, allowed channel", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool global = !c.effects;
        m_sound.setGlobalReverb(global ? hall : none);
        // The channel starts paused, so its effects are in place before the first frame of the
        // burst is mixed. The global flag also says whether this channel may feed the global
        // reverb.
        kj::SoundChannel* channel = m_sound.play(click, 1.0f, false, 1.0f, nullptr, global, true);
        ASSERT_NE(channel, nullptr);
        if (c.effects)
            c.effects(channel);
        m_sound.setChannelPaused(channel, false);
        m_sound.update();
        const Mix mix = render(kRate / 2);
        EXPECT_GT(mix.rms(0, kRate / 20), 0.05) << "the burst itself";
        // The burst lasts 2400 frames and the tail is measured from 4800 on, another 50 ms later.
        // The echo's first repeat at 100 ms starts right there, so it falls inside the measured
        // part.
        const double tail = mix.rms(kRate / 20 + 2400, kRate / 2);
        if (c.hasTail)
            EXPECT_GT(tail, 0.005);
        else
            EXPECT_LT(tail, 1e-4);
        // The half second rendered above is longer than the burst, so one update is enough to
        // notice that the source has stopped. An effect's tail does not keep the channel alive.
        m_sound.update();
        EXPECT_FALSE(m_sound.isPlaying(channel));
    }
    m_sound.setGlobalReverb(none);
}

TEST_F(LoopbackSound, AnEchoRepeatsOncePerDelayEachRepeatScaledByTheFeedback)
{
    // A click 1 ms long, 100 ms into the file: past the gain ramps of a new source and effect.
    constexpr int kClick = 4800, kClickLength = 48;
    // The file is 5760 frames long: 4800 of silence, the click of 48 and silence to the end.
    std::vector<float> samples(size_t(kClick + kRate / 50), 0.0f);
    std::fill(samples.begin() + kClick, samples.begin() + kClick + kClickLength, 0.5f);
    const uint64_t click = load("Click.wav", makeWav(kMono, samples));
    // The 1.3 seconds are 62400 frames; multiplying before dividing keeps the integer result
    // exact.
    const int frames = kRate * 13 / 10;
    // The effects are set before anything is rendered, and the channel is ended afterwards so that
    // each mix starts without a remainder of the previous one.
    auto play = [&](const std::function<void(kj::SoundChannel*)>& effects) {
        kj::SoundChannel* channel = m_sound.play(click, 1.0f, false, 1.0f, nullptr, false, false);
        effects(channel);
        m_sound.update();
        const Mix mix = render(frames);
        m_sound.fadeOutChannel(channel);
        renderWithUpdates(kRate / 10);
        return mix;
    };
    const double dry = play([](kj::SoundChannel*) {}).peak(kClick, kClick + kClickLength);
    ASSERT_GT(dry, 0.1);
    // OpenAL pans an effect's return and a source by laws a dB or so apart.
    auto expectLevel = [](double level, double expected, const char* what) {
        // A tolerance of 1.5 dB either way lets the measured level lie between about 0.84 and 1.19
        // times the expected one.
        EXPECT_NEAR(20.0 * std::log10(level / expected), 0.0, 1.5) << what << ": " << level << " for " << expected;
    };

    struct Case {
        float delay, feedback, dryLevel, wetLevel; // ms, percent, dB, dB
    };
    // Delays on both sides of 207 ms, the longest first tap EFX's echo has.
    for (const Case& c : {Case{100, 50, 0, 0}, Case{180, 0, -6, -3}, Case{250, 50, 0, 0}, Case{400, 25, 0, -6}}) {
        SCOPED_TRACE(testing::Message() << c.delay << " ms, " << c.feedback << "%");
        const Mix mix = play([&](kj::SoundChannel* channel) {
            m_sound.setChannelEcho(channel, c.delay, c.feedback, c.dryLevel, c.wetLevel);
        });
        // A delay of 250 ms becomes 12000 frames. Rounding rather than cutting keeps a float
        // result just below a whole number from moving the window by a frame.
        const int period = int(std::lround(c.delay * kRate / 1000.0f));
        // The levels are decibels, turned into a factor by 10^(dB / 20): -6 gives about 0.5 of the
        // dry click and 0 leaves it as it is.
        expectLevel(mix.peak(kClick, kClick + kClickLength), dry * std::pow(10.0, c.dryLevel / 20.0), "direct");
        const double first = mix.peak(kClick + period, kClick + period + kClickLength);
        expectLevel(first, dry * std::pow(10.0, c.wetLevel / 20.0), "first repeat");
        // Repeat k at k delays after the click, k - 1 feedbacks down from the first; silence
        // elsewhere (but for a millisecond either side of each).
        int quietFrom = kClick + kClickLength + 48;
        // With 250 ms the repeats start at 16800, 28800, 40800 and 52800; the fifth would start at
        // 64800, past the end. At 50 percent they are expected at 1, 0.5, 0.25 and 0.125 of the
        // first.
        for (int k = 1; kClick + k * period < frames; ++k) {
            const int start = kClick + k * period;
            // Without feedback the power is 1 for the first repeat, as 0 to the power 0 is 1 here,
            // and 0 for the rest: one repeat and then silence.
            const double expected = first * std::pow(c.feedback * 0.01, k - 1);
            EXPECT_LT(mix.peak(quietFrom, start - 48), 0.01 * dry) << "before repeat " << k;
            // Later repeats are compared with the measured first one and not with the dry click,
            // so the difference in panning between source and effect drops out and the tolerance
            // can be tighter.
            EXPECT_NEAR(mix.peak(start, start + kClickLength), expected, 0.05 * first) << "repeat " << k;
            quietFrom = start + kClickLength + 48;
        }
        EXPECT_LT(mix.peak(quietFrom, frames), 0.01 * dry) << "after the last repeat";
    }
}

kj::ReverbProperties hallReverb(float decayTime = 1500.0f)
{
    // Fields not set here keep their defaults. The decay time is a parameter so that tests can ask
    // for many reverbs that differ in one value and so count as different settings.
    kj::ReverbProperties hall;
    hall.decayTime = decayTime;
    hall.diffusion = hall.density = 100.0f;
    hall.highFrequencyReference = 5000.0f;
    hall.highFrequencyDecayRatio = 80.0f;
    hall.highCut = 20000.0f;
    hall.earlyLateMix = 50.0f;
    return hall;
}

TEST_F(LoopbackSound, TwoHundredChannelsInAnEchoAreaAllSendToTheAreasEchoAndReverb)
{
    const uint64_t burst = load("Burst.wav", makeWav(kMono, noise(0.02, kMono)));
    const kj::ReverbProperties hall = hallReverb();
    // The same burst on every channel, their volumes adding up to 1: the tail of the mix stands
    // to the burst as one channel's does only when every channel sends to the effects.
    auto tailShare = [&](int count) {
        std::vector<kj::SoundChannel*> channels;
        for (int i = 0; i < count; ++i) {
            // With 200 channels each plays at 0.005. They carry the same samples and start
            // together, since nothing is rendered until all are set up, so they add up to one
            // burst at full volume.
            kj::SoundChannel* channel = m_sound.play(burst, 1.0f / float(count), false, 1.0f, nullptr, true, false);
            m_sound.setChannelEcho(channel, 100.0f, 50.0f, 0.0f, 0.0f);
            m_sound.setChannelReverb(channel, hall);
            channels.push_back(channel);
        }
        const kj::ChannelEffects* first = m_sound.findChannelEffects(channels[0]);
        // A slot of 0 means that the channel has no such effect, which would make the comparison
        // below pass for channels that all have none.
        EXPECT_NE(first->echo, 0u);
        EXPECT_NE(first->reverb, 0u);
        EXPECT_NE(first->echo, first->reverb);
        int sharing = 0;
        for (kj::SoundChannel* channel : channels) {
            const kj::ChannelEffects* effects = m_sound.findChannelEffects(channel);
            // Each channel adds 1 when both of its slots equal the first channel's, so the sum has
            // to reach the channel count.
            sharing += effects->echo == first->echo && effects->reverb == first->reverb;
        }
        EXPECT_EQ(sharing, count) << "one slot for the echo and one for the reverb";
        m_sound.update();
        const Mix mix = render(kRate / 2);
        renderWithUpdates(kRate / 10);
        // The tail from 50 ms to 500 ms is divided by the burst's own 20 ms. Being a ratio, it
        // does not depend on the overall level, and a channel that failed to send would lower it.
        return mix.rms(kRate / 20, kRate / 2) / mix.rms(0, kRate / 50);
    };
    const double one = tailShare(1);
    EXPECT_GT(one, 0.05);
    // If, say, just 64 of the 200 channels reached the effects, the tail would fall to about a
    // third, far outside the 2 percent.
    EXPECT_NEAR(tailShare(200), one, 0.02 * one);
}

TEST_F(LoopbackSound, AnEffectSlotGoesWhenItsLastChannelLetsGo)
{
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(300, 0.1, kMono)));
    // Rounds of 100 channels over 30 settings each, new settings every round: more channels and
    // more settings in all than OpenAL Soft has slots.
    constexpr int kRounds = 3, kChannels = 100, kSettings = 30;
    struct Case {
        const char* what;
        bool isReverb;
        std::function<void(kj::SoundChannel*)> letGo; // null: the channels end
    };
    // Changing all channels to the same 250 ms echo must free the slots of their earlier settings
    // and leave one shared slot, so that case tests letting go without removing the effect.
    const Case cases[] = {
        {"echo, the channel ends", false, nullptr},
        {"echo removed", false, [&](kj::SoundChannel* c) { m_sound.setChannelEcho(c, 0.0f, 0.0f, 0.0f, 0.0f); }},
        {"echo changed to the area's", false,
         [&](kj::SoundChannel* c) { m_sound.setChannelEcho(c, 250.0f, 50.0f, 0.0f, 0.0f); }},
        {"reverb, the channel ends", true, nullptr},
        {"reverb removed", true, [&](kj::SoundChannel* c) { m_sound.setChannelReverb(c, kj::ReverbProperties()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            std::vector<kj::SoundChannel*> channels;
            std::vector<uint32_t> slots;
            for (int i = 0; i < kChannels; ++i) {
                kj::SoundChannel* channel = m_sound.play(hum, 0.001f, true, 1.0f, nullptr, false, false);
                ASSERT_NE(channel, nullptr);
                // Channels 0, 30, 60 and 90 of a round share a setting, and the next round starts
                // 30 higher: channel 45 of round 2 gets 60 + 15 = 75. No setting comes back in a
                // later round, so a slot that was not given back cannot be reused by accident.
                const float setting = float(round * kSettings + i % kSettings);
                if (c.isReverb)
                    m_sound.setChannelReverb(channel, hallReverb(500.0f + setting));
                else
                    m_sound.setChannelEcho(channel, 10.0f + setting, 50.0f, 0.0f, 0.0f);
                const kj::ChannelEffects* effects = m_sound.findChannelEffects(channel);
                slots.push_back(c.isReverb ? effects->reverb : effects->echo);
                channels.push_back(channel);
            }
            EXPECT_EQ(std::count(slots.begin(), slots.end(), 0u), 0) << "channels left without the effect";
            // The slots are sorted first because std::unique removes equal neighbours only; what
            // it leaves is the number of different slots, 30 for 100 channels.
            std::sort(slots.begin(), slots.end());
            EXPECT_EQ(std::unique(slots.begin(), slots.end()) - slots.begin(), kSettings) << "one slot a setting";
            // Channels whose effect is merely removed or changed go on playing into the next
            // rounds. Three rounds make 300 of them, still below the 512 the system allows.
            if (c.letGo)
                for (kj::SoundChannel* channel : channels)
                    c.letGo(channel);
            else
                m_sound.fadeOutAllChannels();
            // The updates let channels that ended hand back their slots before the next round asks
            // for 30 new ones.
            renderWithUpdates(kRate / 20);
        }
        // The channels still looping after a removal case are ended here, or they would add up
        // over the cases and use up the channel limit.
        m_sound.fadeOutAllChannels();
        renderWithUpdates(kRate / 20);
    }
}

TEST(SoundSystemReverb, TheShortestHighFrequencyDecayMixesAtAnyDecayTime)
{
    // The threadsafe style starts the test program anew for each child instead of continuing after
    // a plain fork, which matters once the parent has run mixer threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // OpenAL Soft aborts on some steep high-frequency decays: each setting mixes in a process of
    // its own, so that one abort does not take the other tests with it.
    for (float decayTime : {300.0f, 500.0f, 800.0f, 1000.0f, 1500.0f}) {
        SCOPED_TRACE(testing::Message() << decayTime << " ms");
        // The child renders 1024 stereo frames with no channel playing, so it is the reverb alone
        // that is mixed. An abort ends it by a signal, which is not an exit with code 0, and a
        // render that returns false exits with 1.
        EXPECT_EXIT(
            {
                kj::SoundSystem sound(kj::SoundOutput::Loopback);
                kj::ReverbProperties reverb = hallReverb(decayTime);
                reverb.highFrequencyDecayRatio = 10.0f;
                reverb.diffusion = 0.0f;
                reverb.lowShelfFrequency = 1000.0f;
                sound.setGlobalReverb(reverb);
                std::vector<float> mix(2048);
                std::exit(sound.renderLoopback(mix.data(), 1024) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(LoopbackSound, AGlobalReverbSkipsChannelsNotAllowedIt)
{
    kj::ReverbProperties hall;
    hall.decayTime = 1500.0f;
    hall.diffusion = hall.density = 100.0f;
    hall.earlyLateMix = 50.0f;
    m_sound.setGlobalReverb(hall);
    const uint64_t click = load("Burst.wav", makeWav(kMono, noise(0.05, kMono)));
    // The fifth argument from the end of the call's options, the one before the pause flag, is
    // false here: this channel may not feed the global reverb that is already set.
    m_sound.play(click, 1.0f, false, 1.0f, nullptr, false, false);
    m_sound.update();
    // The window and the limit are those of the dry case in the effects test, so the mix has to be
    // as silent as if no reverb were set.
    EXPECT_LT(render(kRate / 2).rms(kRate / 20 + 2400, kRate / 2), 1e-4);
}

TEST_F(LoopbackSound, TheGlobalReverbTurnedOffUnderPlayingChannelsGivesItsSlotBack)
{
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(300, 0.1, kMono)));
    kj::SoundChannel* channel = m_sound.play(hum, 0.1f, true, 1.0f, nullptr, true, false);
    // The capture begins before the first area, so a message about a slot that could not be had
    // would be caught in whichever round it came.
    StderrCapture capture;
    // More area changes than OpenAL Soft has slots, the channel sending to each reverb.
    for (int area = 0; area < 70; ++area) {
        // Each area has its own decay time, from 1000 to 1069 ms, so none can be served by a slot
        // left from an earlier one.
        m_sound.setGlobalReverb(hallReverb(1000.0f + float(area)));
        m_sound.update();
        // A short render between turning the reverb on and off lets the mixer really use the slot
        // before it has to be let go.
        render(256);
        m_sound.setGlobalReverb(kj::ReverbProperties());
        m_sound.update();
    }
    m_sound.setChannelEcho(channel, 100.0f, 50.0f, 0.0f, 0.0f);
    // An echo takes a slot as a reverb does, so it succeeds only if the 70 reverbs before it gave
    // theirs back.
    EXPECT_NE(m_sound.findChannelEffects(channel)->echo, 0u) << "a slot is left";
    EXPECT_EQ(capture.take(), "");
}

TEST_F(LoopbackSound, AnEndedSoundIsReportedOnceOnTheMainThreadAndItsChannelGoesDead)
{
    const uint64_t blip = load("Blip.wav", makeWav(kMono, tone(880, 0.05, kMono)));
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(300, 0.5, kMono)));
    std::vector<kj::SoundChannel*> ended;
    std::vector<std::thread::id> threads;
    m_sound.setChannelEndCallback([&](kj::SoundChannel* channel) {
        ended.push_back(channel);
        threads.push_back(std::this_thread::get_id());
    });
    kj::SoundChannel* channel = m_sound.play(blip, 1.0f, false, 1.0f, nullptr, false, false);
    EXPECT_TRUE(m_sound.isPlaying(channel));
    // The blip lasts 2400 frames, and 9600 are rendered with updates, so its end falls well
    // inside.
    renderWithUpdates(kRate / 5);
    ASSERT_EQ(ended, std::vector<kj::SoundChannel*>{channel});
    // The callback runs on the thread that calls update, so a callback may touch the caller's own
    // data without a lock.
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    m_sound.update();
    EXPECT_EQ(ended.size(), 1u) << "reported once";

    // The voice plays something else now; the old channel touches none of it.
    kj::SoundChannel* next = m_sound.play(hum, 1.0f, true, 1.0f, nullptr, false, false);
    EXPECT_NE(next, channel);
    // Zero volume, a fade and a pause are all sent through the dead channel. If one of them
    // reached the voice, the new sound would fall silent and fail the level check below.
    m_sound.setChannelVolume(channel, 0.0f);
    m_sound.fadeOutChannel(channel);
    m_sound.setChannelPaused(channel, true);
    EXPECT_FALSE(m_sound.isPlaying(channel));
    EXPECT_GT(renderWithUpdates(4800).rms(1200, 4800), 0.1);
    EXPECT_TRUE(m_sound.isPlaying(next));
}

// The freed voice is taken again, and the same sound plays on it from its start to its end.
TEST_F(LoopbackSound, ASoundPlayedAgainOnItsFreedVoiceStartsFromItsBeginning)
{
    const uint64_t blip = load("Blip.wav", makeWav(kMono, tone(880, 0.1, kMono)));
    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE(testing::Message() << "play " << play);
        m_sound.play(blip, 1.0f, false, 1.0f, nullptr, false, false);
        const Mix mix = renderWithUpdates(kRate / 5);
        // The blip fills the first 4800 frames; 100 at each end are left out for the starting and
        // stopping edges. A second play that went on from where the first one stopped would be
        // silent here.
        EXPECT_GT(mix.rms(100, kRate / 10 - 100), 0.1);
        EXPECT_LT(mix.peak(kRate / 10 + 100, mix.frames()), 1e-4);
    }
}

TEST_F(LoopbackSound, PauseSilencesAndResumeGoesOn)
{
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(300, 0.5, kMono)));
    kj::SoundChannel* channel = m_sound.play(hum, 1.0f, true, 1.0f, nullptr, false, true);
    m_sound.update();
    // The channel was created paused: it counts as playing but must not put a single frame into
    // the mix.
    EXPECT_LT(render(4800).peak(0, 4800), 1e-6) << "started paused";
    EXPECT_TRUE(m_sound.isPlaying(channel));
    m_sound.setChannelPaused(channel, false);
    m_sound.update();
    EXPECT_GT(render(4800).rms(1200, 4800), 0.1);
    m_sound.setChannelPaused(channel, true);
    m_sound.update();
    // The first 256 frames after the pause are not checked, which leaves the mixer room to bring
    // the gain down without a click.
    EXPECT_LT(render(4800).peak(256, 4800), 1e-6);
    EXPECT_TRUE(m_sound.isPlaying(channel)) << "a paused channel has not ended";
    m_sound.setChannelPaused(channel, false);
    m_sound.update();
    EXPECT_GT(render(4800).rms(1200, 4800), 0.1);
}

TEST_F(LoopbackSound, AStreamPlaysPastItsQueueWithoutAGapAndEnds)
{
    const uint64_t song = load("Song.wav", makeWav(kMono, tone(300, 1.0, kMono)), true);
    ASSERT_NE(song, 0u);
    EXPECT_NEAR(m_sound.getSoundLength(song), 1.0f, 1e-6f);
    int ends = 0;
    m_sound.setChannelEndCallback([&](kj::SoundChannel*) { ++ends; });
    kj::SoundChannel* channel = m_sound.play(song, 1.0f, false, 1.0f, nullptr, false, false);
    // The song takes 48000 of these 57600 frames. The update before each block gives the stream
    // its chance to refill the queue; one long render without updates would run it dry.
    const Mix mix = renderWithUpdates(kRate * 6 / 5);
    // Nineteen blocks of 50 ms reach to 0.95 seconds, short of the end. Each is measured alone,
    // since a gap of a few milliseconds would hardly move the level of the whole second, and the
    // block number tells where it was.
    for (int block = 0; block < 19; ++block)
        EXPECT_GT(mix.rms(block * 2400 + 100, (block + 1) * 2400), 0.1) << "block " << block;
    EXPECT_LT(mix.peak(kRate + 100, mix.frames()), 1e-4) << "silent after its end";
    m_sound.update();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(m_sound.isPlaying(channel));
}

TEST_F(LoopbackSound, ALoopingStreamWrapsAround)
{
    const uint64_t loop = load("Loop.wav", makeWav(kMono, tone(300, 0.3, kMono)), true);
    int ends = 0;
    m_sound.setChannelEndCallback([&](kj::SoundChannel*) { ++ends; });
    m_sound.play(loop, 1.0f, true, 1.0f, nullptr, false, false);
    const Mix mix = renderWithUpdates(kRate);
    // The file is 0.3 seconds long, so one second passes its end three times, at frames 14400,
    // 28800 and 43200, and each of those lies on or inside a measured block.
    for (int block = 0; block < 20; ++block)
        EXPECT_GT(mix.rms(block * 2400 + 100, (block + 1) * 2400), 0.1) << "block " << block;
    // Starting over is not an end, so the callback must stay quiet for a loop.
    EXPECT_EQ(ends, 0);
}

// The data archive's entries are read strictly in order. A sound loaded whole and a looping
// stream read from it (a relative path joined to the base path) mix as the same file on disk
// does, sample for sample, across the stream's queued buffers and its wrap to the start.
TEST_F(LoopbackSound, SoundsInTheDataArchivePlayAsTheirFilesOnDisk)
{
    // Noise does not repeat as a tone does, so audio shifted by some frames at a buffer's edge or
    // at the wrap cannot match the reference by chance.
    const std::string bytes = makeWav(kMono, noise(0.3, kMono, 7));
    packdata::ZipWriter writer;
    // Both ways of packing are covered, as stored bytes and deflated ones are read by different
    // routes.
    for (uint16_t method : {packdata::kMethodStored, packdata::kMethodDeflated}) {
        packdata::ZipEntrySpec entry;
        entry.name = method == packdata::kMethodStored ? "Sounds/Stored.wav" : "Sounds/Deflated.wav";
        entry.data.assign(bytes.begin(), bytes.end());
        entry.method = method;
        ASSERT_TRUE(writer.add(entry)) << writer.error();
    }
    ASSERT_TRUE(writer.finish());
    writeFile(m_dir.file("Data.zip"), std::string(writer.bytes().begin(), writer.bytes().end()));
    kj::FileInStream archiveFile(m_dir.file("Data.zip").c_str());
    // The archive reads through the address of the file stream, so the stream is declared first
    // and outlives it.
    kj::ZipFileSystem archive(&archiveFile);

    auto mixOf = [&](uint64_t sound, bool isLooping) {
        kj::SoundChannel* channel = m_sound.play(sound, 1.0f, isLooping, 1.0f, nullptr, false, false);
        const Mix mix = renderWithUpdates(kRate);
        m_sound.fadeOutChannel(channel);
        renderWithUpdates(kRate / 10);
        return mix;
    };
    // The references are made before setFiles, while sounds still come from disk. Whole and
    // streamed sounds each get a reference of their own kind.
    const Mix wholeOnDisk = mixOf(load("Disk.wav", bytes), true);
    const Mix streamOnDisk = mixOf(load("Disk.wav", bytes, true), true);
    // From here on createSound takes names from the archive, relative to "Sounds": "Stored.wav"
    // stands for the entry "Sounds/Stored.wav".
    m_sound.setFiles(&archive, "Sounds");
    for (const char* name : {"Stored.wav", "Deflated.wav"}) {
        SCOPED_TRACE(name);
        const uint64_t whole = m_sound.createSound(name, false);
        const uint64_t stream = m_sound.createSound(name, true);
        ASSERT_NE(whole, 0u);
        ASSERT_NE(stream, 0u);
        EXPECT_NEAR(m_sound.getSoundLength(stream), 0.3f, 1e-6f);
        for (const auto& [sound, onDisk] : {std::pair{whole, &wholeOnDisk}, std::pair{stream, &streamOnDisk}}) {
            const Mix mix = mixOf(sound, true);
            // The lengths must agree before the loop below indexes both mixes with one counter.
            ASSERT_EQ(mix.frames(), onDisk->frames());
            EXPECT_GT(mix.rms(0, mix.frames()), 0.1);
            // Differences are counted and checked once, so a mismatch gives one message with its
            // extent instead of up to 96000 of them.
            int differing = 0;
            for (size_t i = 0; i < mix.samples.size(); ++i)
                differing += std::fabs(mix.samples[i] - onDisk->samples[i]) > 1e-5f;
            EXPECT_EQ(differing, 0) << (sound == whole ? "whole" : "stream");
        }
    }
    StderrCapture capture;
    EXPECT_EQ(m_sound.createSound("Missing.wav", true), 0u);
    EXPECT_NE(capture.take().find("SoundSystem: "), std::string::npos);
}

TEST_F(LoopbackSound, UnreadableFilesGiveHandleZeroAndOneLogLine)
{
    for (const char* name : {"Missing.wav", "Broken.wav"}) {
        SCOPED_TRACE(name);
        // Only the second name is written to disk, so the loop covers both a file that is not
        // there and one that opens but holds no usable sound.
        if (std::string(name) == "Broken.wav")
            writeFile(m_dir.file(name), "RIFF\x10\x00\x00\x00WAVEfmt ");
        StderrCapture capture;
        EXPECT_EQ(m_sound.createSound(m_dir.file(name).c_str(), false), 0u);
        const std::string log = capture.take();
        // Counting the line breaks catches a failure that is reported twice, once where it occurs
        // and again by its caller.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("SoundSystem: "), std::string::npos) << log;
    }
    // Zero is what a failed load returns, so callers may pass it on unchecked: playing it gives no
    // channel and its length is 0.
    EXPECT_EQ(m_sound.play(0, 1.0f, false, 1.0f, nullptr, false, false), nullptr);
    EXPECT_EQ(m_sound.play(77, 1.0f, false, 1.0f, nullptr, false, false), nullptr) << "no such slot";
    EXPECT_EQ(m_sound.getSoundLength(0), 0.0f);
}

TEST_F(LoopbackSound, AFreedSlotIsTakenAgainLowestFirst)
{
    const std::string bytes = makeWav(kMono, tone(300, 0.25, kMono));
    // The declarators are evaluated from left to right, which is what makes the expected handles
    // 1, 2 and 3.
    const uint64_t a = load("A.wav", bytes), b = load("B.wav", bytes), c = load("C.wav", bytes);
    EXPECT_EQ(std::vector<uint64_t>({a, b, c}), std::vector<uint64_t>({1, 2, 3}));
    EXPECT_NEAR(m_sound.getSoundLength(b), 0.25f, 1e-6f);
    int ends = 0;
    m_sound.setChannelEndCallback([&](kj::SoundChannel*) { ++ends; });
    kj::SoundChannel* playing = m_sound.play(b, 1.0f, true, 1.0f, nullptr, false, false);
    // Slot 3 is released before slot 2, yet the loads below get 2 first: the lowest free slot is
    // taken, not the one that has been free the longest.
    m_sound.releaseSound(c);
    m_sound.releaseSound(b);
    // The release stops the channel of b, and this update reports it. Nothing played c, so a
    // single end is expected.
    m_sound.update();
    EXPECT_EQ(ends, 1) << "a channel of a released sound ends";
    EXPECT_FALSE(m_sound.isPlaying(playing));
    EXPECT_EQ(load("B2.wav", bytes), b) << "the reload gets its old handle back";
    EXPECT_EQ(load("C2.wav", bytes), c);
}

TEST_F(LoopbackSound, Every512thChannelIsThereAndTheNextIsRefused)
{
    const uint64_t hum = load("Hum.wav", makeWav(kMono, tone(300, 0.1, kMono)));
    // The sounds loop and no update runs, so no channel can end and free its place while the rest
    // are started.
    for (int i = 0; i < kj::SoundSystem::kChannelCount; ++i)
        ASSERT_NE(m_sound.play(hum, 0.001f, true, 1.0f, nullptr, false, false), nullptr) << i;
    StderrCapture capture;
    // When all channels are taken the new sound is turned away with a null result and a message,
    // so callers of play have to expect null.
    EXPECT_EQ(m_sound.play(hum, 1.0f, true, 1.0f, nullptr, false, false), nullptr);
    EXPECT_NE(capture.take().find("all 512 channels"), std::string::npos);
}

TEST(SoundSystemWithoutDevice, RunsSilent)
{
    // The child names a driver that does not exist before it creates the system, since the
    // variable has no effect once the list is read. It exits with 0 if the system is inactive,
    // loads give 0, plays give null and rendering is refused. The checks stop at the first that
    // fails, so an active system is not asked to render into the null buffer. The last argument is
    // matched against what the child writes to stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: OpenAL reads its driver list once.
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
            kj::SoundSystem sound;
            const bool silent = !sound.isActive() && sound.createSound("Sounds/Step.wav", false) == 0 &&
                                sound.play(1, 1.0f, false, 1.0f, nullptr, false, false) == nullptr &&
                                !sound.renderLoopback(nullptr, 16);
            sound.update();
            std::exit(silent ? 0 : 1);
        },
        testing::ExitedWithCode(0), "no sound device");
}

} // namespace
} // namespace kjtest
