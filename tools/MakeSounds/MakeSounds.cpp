// MakeSounds: synthesises the game's sounds and music into WAV files.
//   MakeSounds <output folder>     writes Mods/Trevinor/Sounds/... below the folder
//
// Everything comes from oscillators, noise from a fixed-seed generator, envelopes and one-pole
// filters. The sine and the exponential are our own polynomials; with them only the operations
// IEEE rounds exactly (+, -, *, /, sqrt, floor, fmod) make a sample, so the files are the same
// bytes on every machine. Loops end where they begin: the tail of each
// bed is cross-faded into its head, and the music's notes die away inside their bar.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// ---- Oscillators and noise ----

// sin(2 pi * phase), phase in cycles: reduced to a quarter wave, then a Taylor polynomial.
double sine(double phase)
{
    phase -= std::floor(phase);
    double x = phase < 0.5 ? phase : phase - 0.5; // half wave [0, 0.5)
    const double sign = phase < 0.5 ? 1.0 : -1.0;
    if (x > 0.25)
        x = 0.5 - x;
    const double t = 2.0 * kPi * x;
    const double t2 = t * t;
    const double s =
        t * (1.0 - t2 / 6.0 * (1.0 - t2 / 20.0 * (1.0 - t2 / 42.0 * (1.0 - t2 / 72.0 * (1.0 - t2 / 110.0)))));
    return sign * s;
}

// e^x: x = k ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor series, times 2^k (exact).
double expo(double x)
{
    constexpr double kLn2 = 0.69314718055994530942;
    const double k = std::floor(x / kLn2 + 0.5);
    const double r = x - k * kLn2;
    double term = 1.0, sum = 1.0;
    for (int i = 1; i <= 14; ++i) {
        term *= r / i;
        sum += term;
    }
    return std::ldexp(sum, int(k));
}

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    // Uniform in [-1, 1).
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 23) - 1.0;
    }
    // Uniform in [0, 1).
    double unit() { return (next() + 1.0) * 0.5; }
};

// One-pole low-pass: a = 1 - e^(-2 pi fc / rate).
struct LowPass {
    double a = 1.0;
    double y = 0.0;
    explicit LowPass(double cutoff) : a(1.0 - expo(-2.0 * kPi * cutoff / kRate)) {}
    double operator()(double x) { return y += a * (x - y); }
};

// A band of noise: the difference of two low-passes.
struct Band {
    LowPass high, low;
    Band(double from, double to) : high(to), low(from) {}
    double operator()(double x) { return high(x) - low(x); }
};

double clamp1(double x)
{
    return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x;
}

// An attack-decay envelope over t seconds.
double envelope(double t, double attack, double decay)
{
    if (t < 0.0)
        return 0.0;
    if (t < attack)
        return t / attack;
    const double d = 1.0 - (t - attack) / decay;
    return d > 0.0 ? d * d : 0.0;
}

// ---- Files ----

struct Clip {
    int channels = 1;
    std::vector<double> samples; // interleaved

    int frames() const { return int(samples.size()) / channels; }
};

void put16(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

bool writeWav(const std::filesystem::path& path, const Clip& clip)
{
    std::string data;
    for (double s : clip.samples)
        put16(data, uint32_t(uint16_t(int16_t(std::lround(clamp1(s) * 32767.0)))), 2);
    std::string out = "RIFF";
    put16(out, uint32_t(36 + data.size()), 4);
    out += "WAVEfmt ";
    put16(out, 16, 4);
    put16(out, 1, 2); // PCM
    put16(out, uint32_t(clip.channels), 2);
    put16(out, kRate, 4);
    put16(out, uint32_t(kRate * clip.channels * 2), 4);
    put16(out, uint32_t(clip.channels * 2), 2);
    put16(out, 16, 2);
    out += "data";
    put16(out, uint32_t(data.size()), 4);
    out += data;

    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}

// A mono clip of seconds, each sample from f(t, i).
template <class F>
Clip mono(double seconds, F f)
{
    Clip clip;
    const int n = int(seconds * kRate);
    clip.samples.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        clip.samples[size_t(i)] = f(double(i) / kRate, i);
    return clip;
}

// Makes a loop of the clip: its last fade seconds are cross-faded into its first and cut off.
Clip loopOf(Clip clip, double fade)
{
    const int f = int(fade * kRate);
    const int n = clip.frames() - f;
    for (int i = 0; i < f; ++i)
        for (int c = 0; c < clip.channels; ++c) {
            const double w = double(i) / f;
            double& head = clip.samples[size_t(i * clip.channels + c)];
            head = head * w + clip.samples[size_t((n + i) * clip.channels + c)] * (1.0 - w);
        }
    clip.samples.resize(size_t(n * clip.channels));
    return clip;
}

// ---- Ambience beds (streamed loops) ----

// Wind over the marsh: a low band of noise that swells and settles.
Clip marshDay()
{
    Noise noise(11);
    Band band(80.0, 900.0);
    LowPass reeds(3000.0);
    Band rustle(2000.0, 5000.0);
    return loopOf(mono(10.0 + 2.0,
                       [&](double t, int) {
                           const double swell = 0.55 + 0.3 * sine(t / 7.0) + 0.15 * sine(t / 2.9 + 0.3);
                           const double n = noise.next();
                           return 0.9 * swell * band(n) + 0.05 * rustle(reeds(n)) * (0.5 + 0.5 * sine(t / 1.7));
                       }),
                  2.0);
}

// Night: crickets chirping in groups over a faint breeze.
Clip marshNight()
{
    Noise noise(23);
    Band breeze(60.0, 500.0);
    return loopOf(mono(8.0 + 1.0,
                       [&](double t, int) {
                           // Three chirps a group, a group every 0.8 s; a second cricket answers.
                           auto cricket = [&](double offset, double pitch) {
                               const double g = std::fmod(t + offset, 0.8);
                               const double c = std::fmod(g, 0.06);
                               const double on = g < 0.18 && c < 0.035 ? sine(c / 0.035 * 0.5) : 0.0;
                               return on * sine(t * pitch);
                           };
                           return 0.18 * cricket(0.0, 4400.0) + 0.12 * cricket(0.37, 4950.0) +
                                  0.35 * breeze(noise.next());
                       }),
                  1.0);
}

// The crypt: a low drone with a slow beat, and air moving through stone.
Clip cryptDrone()
{
    Noise noise(31);
    Band air(40.0, 250.0);
    return loopOf(mono(8.0 + 2.0,
                       [&](double t, int) {
                           const double drone = 0.18 * sine(t * 55.0) + 0.12 * sine(t * 55.7) + 0.05 * sine(t * 110.3);
                           return drone * (0.8 + 0.2 * sine(t / 4.0)) + 0.5 * air(noise.next());
                       }),
                  2.0);
}

// ---- Spot sounds (loaded whole) ----

// A frog's croak: a few buzzing pulses falling in pitch.
Clip frog(double pitch, int pulses, uint32_t seed)
{
    Noise noise(seed);
    LowPass body(900.0);
    return mono(0.12 * pulses + 0.1, [&](double t, int) {
        const double pulse = std::fmod(t, 0.12);
        const double env = t < 0.12 * pulses ? envelope(pulse, 0.01, 0.09) : 0.0;
        const double f = pitch * (1.0 - 0.25 * t);
        double buzz = 0.0;
        for (int h = 1; h <= 6; ++h)
            buzz += sine(t * f * h) / h;
        return 0.6 * env * body(buzz + 0.2 * noise.next());
    });
}

// A bird's call: quick rising and falling whistles.
Clip bird(double base, int notes, uint32_t seed)
{
    Noise noise(seed);
    double phase = 0.0;
    const double length = 0.09;
    return mono(notes * (length + 0.04) + 0.05, [&](double t, int) {
        const int note = int(t / (length + 0.04));
        const double within = t - note * (length + 0.04);
        if (note >= notes || within > length)
            return 0.0;
        const double sweep = base * (1.0 + 0.6 * sine(within / length * 0.5)) * (1.0 + 0.05 * note);
        phase += sweep / kRate;
        return 0.4 * sine(within / length * 0.5) * sine(phase) + 0.002 * noise.next();
    });
}

// An owl: two soft hoots with a little vibrato.
Clip owl()
{
    return mono(1.4, [&](double t, int) {
        auto hoot = [&](double start, double length, double f) {
            const double u = (t - start) / length;
            if (u < 0.0 || u > 1.0)
                return 0.0;
            return sine(u * 0.5) * (sine(t * f + 0.002 * sine(t * 5.0)) + 0.15 * sine(t * 2.0 * f));
        };
        return 0.45 * (hoot(0.05, 0.35, 390.0) + hoot(0.6, 0.7, 370.0));
    });
}

// A gust of wind that masks the change from one bed to another.
Clip gust()
{
    Noise noise(41);
    Band band(150.0, 1600.0);
    return mono(2.5, [&](double t, int) { return 1.2 * sine(t / 2.5 * 0.5) * band(noise.next()); });
}

// A drip in the crypt: a short falling "plink".
Clip drip(double pitch)
{
    double phase = 0.0;
    return mono(0.35, [&](double t, int) {
        phase += pitch * (1.0 + 1.5 * expo(-t * 40.0)) / kRate;
        return 0.5 * envelope(t, 0.002, 0.25) * sine(phase);
    });
}

// The menus' click: a short knock of a falling tone over a tick of noise.
Clip menuClick()
{
    Noise noise(61);
    LowPass body(3000.0);
    double phase = 0.0;
    return mono(0.09, [&](double t, int) {
        phase += (900.0 + 700.0 * expo(-t * 60.0)) / kRate;
        const double tick = body(noise.next()) * envelope(t, 0.0005, 0.012);
        return 0.45 * envelope(t, 0.001, 0.07) * sine(phase) + 0.35 * tick;
    });
}

// The menus' hover: a soft, high blip.
Clip menuHover()
{
    double phase = 0.0;
    return mono(0.07, [&](double t, int) {
        phase += (2200.0 + 400.0 * t / 0.07) / kRate;
        return 0.18 * envelope(t, 0.006, 0.055) * sine(phase);
    });
}

// A large chest's lid: a creaking hinge that rises in pitch, then the lid falling back open.
Clip largeChestOpen()
{
    Noise noise(71);
    Band wood(120.0, 900.0);
    double phase = 0.0;
    return mono(0.9, [&](double t, int) {
        double creak = 0.0;
        if (t < 0.6) {
            phase += (160.0 + 140.0 * t) / kRate;
            const double grain = 0.5 + 0.5 * sine(t * 37.0);
            creak = 0.3 * sine(t / 0.6 * 0.5) * grain * (sine(phase) + 0.4 * sine(3.0 * phase));
        }
        const double thud = t > 0.6 ? 0.9 * expo(-(t - 0.6) * 25.0) * wood(noise.next()) : 0.0;
        return creak + thud;
    });
}

// A picked-up treasure's chime: three small bells, one after another, ringing out.
Clip chimes()
{
    const double notes[] = {1318.5, 1568.0, 2093.0};
    return mono(1.3, [&](double t, int) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double u = t - 0.08 * i;
            if (u >= 0.0)
                sum += expo(-u * 4.0) * (sine(u * notes[i]) + 0.3 * sine(u * notes[i] * 2.76));
        }
        return 0.18 * envelope(t, 0.002, 1.25) * sum;
    });
}

// Something put into the pack: a soft brush of cloth.
Clip equipCloth()
{
    Noise noise(73);
    Band cloth(400.0, 3500.0);
    return mono(0.25, [&](double t, int) { return 0.8 * sine(t / 0.25 * 0.5) * cloth(noise.next()); });
}

// Voices far off: a buzz through a few moving formants, in syllables.
Clip murmur()
{
    Noise noise(53);
    Band low(250.0, 700.0);
    Band high(900.0, 2200.0);
    return mono(2.4, [&](double t, int) {
        const double syllable = std::fmod(t, 0.22);
        const double env = envelope(syllable, 0.04, 0.16) * sine(t / 2.4 * 0.5);
        double buzz = 0.0;
        const double f = 130.0 + 20.0 * sine(t * 0.9);
        for (int h = 1; h <= 12; ++h)
            buzz += sine(t * f * h) / h;
        buzz += 0.3 * noise.next();
        return 0.5 * env * (low(buzz) + 0.5 * high(buzz) * (0.5 + 0.5 * sine(t * 3.1)));
    });
}

// ---- Effects of the creatures and places ----

// A footstep: a thud of low noise with a click on top (on grass: softer, more rustle).
Clip step(uint32_t seed, double brightness, double rustle)
{
    Noise noise(seed);
    LowPass thud(180.0);
    Band swish(1500.0, 6000.0);
    return mono(0.18, [&](double t, int) {
        const double n = noise.next();
        return 1.6 * envelope(t, 0.003, 0.08) * thud(n) + brightness * envelope(t, 0.001, 0.02) * n +
               rustle * envelope(t, 0.01, 0.15) * swish(n);
    });
}

Clip thump()
{
    Noise noise(61);
    LowPass low(120.0);
    return mono(0.4, [&](double t, int) {
        return 0.5 * envelope(t, 0.002, 0.3) * sine(t * (70.0 - 40.0 * t)) +
               1.5 * envelope(t, 0.002, 0.1) * low(noise.next());
    });
}

// A line that takes a quest forward: two soft, low heartbeats.
Clip heartBeat()
{
    return mono(0.9, [&](double t, int) {
        const double second = t - 0.28;
        double v = 0.6 * envelope(t, 0.004, 0.16) * sine(t * (62.0 - 20.0 * t));
        if (second > 0.0)
            v += 0.45 * envelope(second, 0.004, 0.2) * sine(second * (55.0 - 18.0 * second));
        return v;
    });
}

// Coins changing hands: a few short bright rings, each a pair of detuned partials.
Clip coins(uint32_t seed)
{
    Noise noise(seed);
    double onsets[4];
    double pitches[4];
    for (int i = 0; i < 4; ++i) {
        onsets[i] = 0.05 + 0.07 * i + 0.03 * (0.5 + 0.5 * noise.next());
        pitches[i] = 3200.0 + 900.0 * (0.5 + 0.5 * noise.next());
    }
    return mono(0.5, [&](double t, int) {
        double v = 0.0;
        for (int i = 0; i < 4; ++i) {
            const double u = t - onsets[i];
            if (u >= 0.0)
                v += 0.18 * envelope(u, 0.001, 0.12) * (sine(u * pitches[i]) + 0.6 * sine(u * pitches[i] * 1.47));
        }
        return v;
    });
}

// A bite: three quick bursts of low, dry noise.
Clip crunch(uint32_t seed)
{
    Noise noise(seed);
    Band dry(400.0, 3000.0);
    return mono(0.35, [&](double t, int) {
        const double burst = envelope(t, 0.002, 0.05) + 0.7 * envelope(t - 0.09, 0.002, 0.05) +
                             0.5 * envelope(t - 0.19, 0.002, 0.06);
        return 1.6 * burst * dry(noise.next());
    });
}

// Something set down in a bag: a soft, muffled thump.
Clip menuDrop()
{
    Noise noise(97);
    LowPass low(500.0);
    return mono(0.25, [&](double t, int) { return 1.2 * envelope(t, 0.003, 0.08) * low(noise.next()); });
}

// The inventory's refusal: a dull knock, lower and softer than the menu click.
Clip dumpClick()
{
    Noise noise(131);
    LowPass body(900.0);
    double phase = 0.0;
    return mono(0.14, [&](double t, int) {
        phase += (260.0 + 240.0 * expo(-t * 45.0)) / kRate;
        const double tick = body(noise.next()) * envelope(t, 0.0008, 0.02);
        return 0.5 * envelope(t, 0.002, 0.1) * sine(phase) + 0.3 * tick;
    });
}

// A hard hit on metal: a struck ring over a short burst of noise.
Clip hitHard()
{
    Noise noise(101);
    Band metal(1500.0, 6000.0);
    return mono(0.6, [&](double t, int) {
        return 0.35 * envelope(t, 0.001, 0.35) * (sine(t * 820.0) + 0.5 * sine(t * 1930.0)) +
               0.6 * envelope(t, 0.001, 0.04) * metal(noise.next());
    });
}

// A wooden hatch: a creak (a slow rasp of clicks) and the thud it falls shut with.
Clip hatchCreak()
{
    Noise noise(71);
    Band wood(300.0, 2500.0);
    double phase = 0.0;
    return mono(0.9, [&](double t, int) {
        phase += (35.0 + 25.0 * sine(t * 0.7)) / kRate;
        const double click = std::fmod(phase, 1.0) < 0.08 ? 1.0 : 0.0;
        return 1.4 * sine(t / 0.9 * 0.5) * wood(click + 0.1 * noise.next());
    });
}

Clip hatchThud()
{
    Noise noise(73);
    LowPass low(220.0);
    Band knock(400.0, 1400.0);
    return mono(0.5, [&](double t, int) {
        const double n = noise.next();
        return 2.0 * envelope(t, 0.002, 0.25) * low(n) + 0.8 * envelope(t, 0.001, 0.05) * knock(n);
    });
}

// ---- Music (stereo, streamed) ----

// Semitones above A 220 Hz.
double note(int semitones)
{
    return 220.0 * expo(semitones / 12.0 * 0.69314718055994530942);
}

struct Voice {
    double start;  // seconds
    double length; // seconds, attack to silence
    double frequency;
    double gain;
    double pan; // -1 left .. 1 right
    bool pad;   // slow swell; otherwise plucked
};

// The voices summed over seconds; every voice is silent at its start and its end, so a piece
// whose voices end inside it loops cleanly.
Clip render(double seconds, const std::vector<Voice>& voices)
{
    Clip clip;
    clip.channels = 2;
    const int n = int(seconds * kRate);
    clip.samples.assign(size_t(n) * 2, 0.0);
    for (const Voice& v : voices) {
        const int first = int(v.start * kRate);
        const int count = int(v.length * kRate);
        const double left = std::sqrt(0.5 * (1.0 - v.pan)), right = std::sqrt(0.5 * (1.0 + v.pan));
        for (int i = 0; i < count && first + i < n; ++i) {
            const double t = double(i) / kRate;
            const double u = t / v.length;
            double env, tone;
            if (v.pad) {
                env = sine(u * 0.5);
                env *= env;
                tone = sine(t * v.frequency) + 0.3 * sine(t * v.frequency * 2.003) + 0.1 * sine(t * v.frequency * 3.0);
            } else {
                env = (t < 0.005 ? t / 0.005 : expo(-(t - 0.005) * 5.0)) * (1.0 - u);
                tone = sine(t * v.frequency) + 0.5 * sine(t * v.frequency * 2.0) * expo(-t * 8.0);
            }
            const double s = v.gain * env * tone;
            clip.samples[size_t(2 * (first + i))] += s * left;
            clip.samples[size_t(2 * (first + i) + 1)] += s * right;
        }
    }
    // Brought to a peak of 0.8.
    double peak = 0.0;
    for (double s : clip.samples)
        peak = std::max(peak, std::fabs(s));
    if (peak > 0.0)
        for (double& s : clip.samples)
            s *= 0.8 / peak;
    return clip;
}

// The main menu's loop: four bars of A minor, F, C and G under a plucked tune; 100 beats a minute.
Clip menuTheme()
{
    const double beat = 0.6, bar = 4 * beat;
    const int chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}; // Am F C G
    const int tune[16] = {12, 15, 19, 15, 12, 10, 8, 10, 7, 10, 15, 14, 10, 14, 17, 14};
    std::vector<Voice> voices;
    for (int b = 0; b < 4; ++b) {
        for (int k = 0; k < 3; ++k)
            voices.push_back({b * bar, bar, note(chords[b][k] - 12), 0.07, (k - 1) * 0.6, true});
        voices.push_back({b * bar, bar, note(chords[b][0] - 24), 0.1, 0.0, true});
    }
    for (int i = 0; i < 16; ++i)
        voices.push_back({i * beat, beat * 1.5 < 16 * beat - i * beat ? beat * 1.5 : 16 * beat - i * beat,
                          note(tune[i]), 0.16, (i % 2 ? 0.3 : -0.3), false});
    return render(16 * beat, voices);
}

// The marsh's music: slow D minor chords and a few high notes.
Clip marshTheme()
{
    const double bar = 4.0;
    const int chords[3][3] = {{5, 8, 12}, {1, 5, 8}, {3, 7, 10}}; // Dm Bb C
    const int tune[6] = {17, 20, 24, 22, 20, 17};
    std::vector<Voice> voices;
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k)
            voices.push_back({b * bar, bar, note(chords[b][k] - 12), 0.08, (k - 1) * 0.5, true});
    for (int i = 0; i < 6; ++i)
        voices.push_back({i * 2.0, 1.9, note(tune[i]), 0.1, (i % 2 ? 0.4 : -0.4), false});
    return render(3 * bar, voices);
}

} // namespace

// ---- The forest, the village and the birds ----

// The forest by day: wind in the leaves, swelling through the crowns, over a low rush.
Clip forestDay()
{
    Noise noise(101);
    Band leaves(700.0, 5000.0);
    Band rush(90.0, 600.0);
    return loopOf(mono(12.0 + 2.0,
                       [&](double t, int) {
                           const double gusts = 0.5 + 0.3 * sine(t / 5.3) + 0.2 * sine(t / 2.1 + 0.6);
                           const double n = noise.next();
                           return 0.55 * gusts * leaves(n) + 0.35 * rush(n);
                       }),
                  2.0);
}

// The forest at night: crickets close by in a slow pulse, another far off, a still breeze.
Clip forestNight()
{
    Noise noise(103);
    Band breeze(50.0, 350.0);
    return loopOf(mono(6.0 + 1.0,
                       [&](double t, int) {
                           auto cricket = [&](double offset, double period, double pitch) {
                               const double g = std::fmod(t + offset, period);
                               const double c = std::fmod(g, 0.05);
                               const double on = g < 0.25 && c < 0.03 ? sine(c / 0.03 * 0.5) : 0.0;
                               return on * sine(t * pitch);
                           };
                           return 0.2 * cricket(0.0, 0.5, 4700.0) + 0.07 * cricket(0.21, 0.7, 5200.0) +
                                  0.25 * breeze(noise.next());
                       }),
                  1.0);
}

// A cuckoo-like call of the woods: two falling notes.
Clip woodBird(double high, double low)
{
    return mono(0.9, [&](double t, int) {
        auto note = [&](double start, double length, double f) {
            const double u = (t - start) / length;
            return u < 0.0 || u > 1.0 ? 0.0 : sine(u * 0.5) * sine(t * f);
        };
        return 0.35 * (note(0.0, 0.22, high) + note(0.3, 0.35, low));
    });
}

// Oakford's well: water trickling down the shaft, with a drop now and then.
Clip wellWater()
{
    Noise noise(107);
    Band trickle(600.0, 2600.0);
    double phase = 0.0;
    return loopOf(mono(4.0 + 1.0,
                       [&](double t, int) {
                           const double drop = std::fmod(t, 1.3);
                           phase += (900.0 + 600.0 * expo(-drop * 30.0)) / kRate;
                           return 0.35 * trickle(noise.next()) * (0.7 + 0.3 * sine(t * 1.9)) +
                                  0.2 * envelope(drop, 0.002, 0.2) * sine(phase);
                       }),
                  1.0);
}

// A step on wood: a hollow knock of the boards over the thud.
Clip woodStep(uint32_t seed, double pitch)
{
    Noise noise(seed);
    LowPass thud(220.0);
    return mono(0.25, [&](double t, int) {
        return 1.2 * envelope(t, 0.003, 0.07) * thud(noise.next()) +
               0.35 * envelope(t, 0.002, 0.18) * (sine(t * pitch) + 0.4 * sine(t * pitch * 2.7));
    });
}

// A wing stroke: a rush of air, longer and softer the slower the wings beat.
Clip wingStroke(double seconds, uint32_t seed)
{
    Noise noise(seed);
    Band air(200.0, 2500.0);
    return mono(seconds, [&](double t, int) { return 1.4 * sine(t / seconds * 0.5) * air(noise.next()); });
}

// A short fanfare of plucked notes over a held chord; the quest rewards play them.
Clip fanfare(const std::vector<int>& tune, double beat, const std::vector<int>& chord)
{
    std::vector<Voice> voices;
    const double length = beat * double(tune.size()) + 0.6;
    for (size_t i = 0; i < tune.size(); ++i)
        voices.push_back({beat * double(i), length - beat * double(i), note(tune[i]), 0.2, i % 2 ? 0.25 : -0.25, false});
    for (size_t k = 0; k < chord.size(); ++k)
        voices.push_back({0.0, length, note(chord[k]), 0.06, (double(k) - 1.0) * 0.5, true});
    return render(length, voices);
}

// ---- Water ----

// Something falling into water: a burst of bright noise over a falling plop.
Clip splash(uint32_t seed, double size)
{
    Noise noise(seed);
    Band spray(800.0, 7000.0);
    LowPass body(400.0);
    return mono(0.5 + 0.3 * size, [&](double t, int) {
        const double n = noise.next();
        return 1.2 * envelope(t, 0.004, 0.12 + 0.1 * size) * spray(n) + 0.9 * size * envelope(t, 0.002, 0.2) * body(n) +
               0.3 * envelope(t, 0.002, 0.08) * sine(t * (500.0 - 600.0 * t));
    });
}

// Swimming strokes: a slow surge of water twice a second, looping.
Clip swimLoop()
{
    Noise noise(131);
    Band water(300.0, 2500.0);
    return loopOf(mono(2.0 + 0.5, [&](double t, int) { return 0.7 * (0.3 + 0.7 * std::fabs(sine(t))) * water(noise.next()); }),
                  0.5);
}

// A gasp for air through water: short at first, heavier and longer as breath runs out.
Clip gasp(uint32_t seed, double weight)
{
    Noise noise(seed);
    Band breath(400.0 + 200.0 * weight, 3000.0);
    LowPass gurgle(300.0);
    return mono(0.3 + 0.4 * weight, [&](double t, int) {
        const double n = noise.next();
        return (0.6 + 0.4 * weight) * envelope(t, 0.02, 0.15 + 0.2 * weight) * breath(n) +
               weight * envelope(t, 0.01, 0.3) * gurgle(n) * (0.5 + 0.5 * sine(t * 9.0));
    });
}

// A blow or a kick on something: a burst of noise in the material's band over a short knock or,
// for metal, a ring. Every variant has its own seed and a slightly different pitch.
Clip impact(uint32_t seed, double low, double high, double knock, double ring, double decay)
{
    Noise noise(seed);
    Band band(low, high);
    LowPass thud(180.0);
    return mono(decay * 4.0 + 0.05, [&](double t, int) {
        const double n = noise.next();
        double v = 1.3 * envelope(t, 0.001, decay) * band(n) + 1.4 * envelope(t, 0.002, decay * 1.5) * thud(n);
        if (knock > 0.0)
            v += 0.35 * envelope(t, 0.001, decay) * sine(t * knock);
        if (ring > 0.0)
            v += 0.3 * envelope(t, 0.001, decay * 4.0) * (sine(t * ring) + 0.4 * sine(t * ring * 2.76));
        return v;
    });
}

// The impact sounds the combat rules play by name: kicks on stone and on wood, weapons on flesh,
// metal, stone and wood (the common "wep_hit_" set), the wolf's fang on flesh, and the thud of a
// struck body.
std::vector<std::pair<std::string, Clip>> impactSounds()
{
    std::vector<std::pair<std::string, Clip>> sounds;
    auto add = [&](const std::string& base, int variants, uint32_t seed, double low, double high, double knock,
                   double ring, double decay) {
        for (int i = 1; i <= variants; ++i) {
            const double shift = 1.0 + 0.06 * (i - 1);
            sounds.emplace_back("sfx/" + base + "_0" + std::to_string(i) + ".wav",
                                impact(seed + uint32_t(i), low * shift, high * shift, knock * shift,
                                       ring * shift, decay));
        }
    };
    add("kick_stone", 3, 200, 600.0, 4000.0, 0.0, 0.0, 0.05);
    add("kick_wood", 3, 210, 250.0, 2200.0, 320.0, 0.0, 0.06);
    add("wep_hit_flesh", 6, 220, 150.0, 1200.0, 0.0, 0.0, 0.07);
    add("wep_hit_metal", 6, 230, 1500.0, 7000.0, 0.0, 1150.0, 0.06);
    add("wep_hit_stone", 6, 240, 800.0, 5000.0, 0.0, 0.0, 0.04);
    add("wep_hit_wood", 6, 250, 300.0, 2600.0, 420.0, 0.0, 0.05);
    add("wep_fang_hit_flesh", 6, 260, 200.0, 1600.0, 0.0, 0.0, 0.05);
    add("fs_mattress_leather_run", 9, 270, 80.0, 700.0, 0.0, 0.0, 0.06);
    return sounds;
}

// ---- The player's hands ----

// Looking something over: a brush of cloth and a soft rising tone.
Clip examine()
{
    Noise noise(281);
    Band cloth(500.0, 3000.0);
    double phase = 0.0;
    return mono(0.4, [&](double t, int) {
        phase += (520.0 + 260.0 * t / 0.4) / kRate;
        return 0.6 * envelope(t, 0.02, 0.15) * cloth(noise.next()) + 0.12 * envelope(t, 0.08, 0.3) * sine(phase);
    });
}

// A page turned: a bright swish of paper with a crackle as it lands.
Clip pageTurn()
{
    Noise noise(283);
    Band paper(1500.0, 7000.0);
    Band crackle(2500.0, 9000.0);
    return mono(0.45, [&](double t, int) {
        const double n = noise.next();
        const double grain = std::fmod(t * 90.0, 1.0) < 0.3 ? 1.0 : 0.4;
        return 0.9 * sine(t / 0.32 * 0.5) * (t < 0.32 ? 1.0 : 0.0) * paper(n) * grain +
               0.7 * envelope(t - 0.3, 0.002, 0.06) * crackle(n);
    });
}

// A lock opened: the key's two clicks and the bolt sliding back.
Clip lockOpen()
{
    Noise noise(285);
    Band metal(2000.0, 8000.0);
    Band bolt(600.0, 3000.0);
    return mono(0.6, [&](double t, int) {
        const double n = noise.next();
        double v = 0.9 * (envelope(t, 0.0005, 0.015) + 0.8 * envelope(t - 0.16, 0.0005, 0.015)) * metal(n);
        v += 0.15 * envelope(t - 0.16, 0.001, 0.2) * (sine(t * 2350.0) + 0.4 * sine(t * 3870.0));
        if (t > 0.25 && t < 0.5)
            v += 0.5 * sine((t - 0.25) / 0.25 * 0.5) * bolt(n);
        return v;
    });
}

// Something magic let out: a puff of air, then bells rising out of it.
Clip puffAndChimes()
{
    Noise noise(287);
    Band air(150.0, 1800.0);
    const double notes[] = {1568.0, 2093.0, 2637.0, 3136.0};
    return mono(1.5, [&](double t, int) {
        double v = 1.2 * envelope(t, 0.01, 0.3) * air(noise.next());
        for (int i = 0; i < 4; ++i) {
            const double u = t - 0.15 - 0.07 * i;
            if (u >= 0.0)
                v += 0.12 * expo(-u * 3.5) * (sine(u * notes[i]) + 0.3 * sine(u * notes[i] * 2.76));
        }
        return v * envelope(t, 0.002, 1.45);
    });
}

// A trade struck: a bag set down with a muffled thump and the jingle of what is in it.
Clip tradeBag()
{
    Noise noise(289);
    LowPass low(450.0);
    Band leather(300.0, 2000.0);
    return mono(0.5, [&](double t, int) {
        const double n = noise.next();
        double v = 1.3 * envelope(t, 0.004, 0.09) * low(n) + 0.4 * envelope(t, 0.01, 0.12) * leather(n);
        for (int i = 0; i < 3; ++i) {
            const double u = t - 0.04 - 0.05 * i;
            if (u >= 0.0)
                v += 0.1 * envelope(u, 0.001, 0.1) * (sine(u * (3300.0 + 400.0 * i)) + 0.5 * sine(u * 4900.0));
        }
        return v;
    });
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSounds <output folder>\n");
        return 2;
    }
    const std::filesystem::path root = std::filesystem::path(argv[1]) / "Mods/Trevinor/Sounds";
    struct Output {
        const char* name;
        Clip clip;
    };
    const Output outputs[] = {
        {"music/TrevinorMainMenuV1.wav", menuTheme()},
        {"music/MarshTheme.wav", marshTheme()},
        {"amb/amb_marsh_day.wav", marshDay()},
        {"amb/amb_marsh_night.wav", marshNight()},
        {"amb/amb_crypt_drone.wav", cryptDrone()},
        {"amb/amb_spot_frog_01.wav", frog(110.0, 3, 81)},
        {"amb/amb_spot_frog_02.wav", frog(95.0, 2, 83)},
        {"amb/amb_spot_bird_01.wav", bird(2600.0, 3, 85)},
        {"amb/amb_spot_bird_02.wav", bird(3300.0, 5, 87)},
        {"amb/amb_spot_owl_01.wav", owl()},
        {"amb/amb_spot_gust_01.wav", gust()},
        {"amb/amb_spot_drip_01.wav", drip(1400.0)},
        {"amb/amb_spot_drip_02.wav", drip(1900.0)},
        {"amb/amb_spot_murmur_01.wav", murmur()},
        {"sfx/Hare-Step-01.wav", step(91, 0.15, 0.0)},
        {"sfx/Hare-Step-02.wav", step(93, 0.2, 0.0)},
        {"sfx/Hare-Step-Grass-01.wav", step(95, 0.05, 0.25)},
        {"sfx/Hare-Thump.wav", thump()},
        {"sfx/HatchCreak.wav", hatchCreak()},
        {"sfx/HatchThud.wav", hatchThud()},
        {"sfx/MenuClick.wav", menuClick()},
        {"sfx/MenuHover.wav", menuHover()},
        {"amb/amb_spot_coins_07.wav", coins(111)},
        {"amb/amb_spot_coins_08.wav", coins(113)},
        {"amb/amb_spot_coins_09.wav", coins(117)},
        {"sfx/Eat-Crunch-01.wav", crunch(121)},
        {"sfx/Eat-Crunch-02.wav", crunch(123)},
        {"sfx/CollectCoin1.wav", coins(119)},
        {"menu/menu_drop.wav", menuDrop()},
        {"sfx/DumpClick.wav", dumpClick()},
        {"sfx/HitHard-02.wav", hitHard()},
        {"sfx/LargeChestOpen.wav", largeChestOpen()},
        {"sfx/HeartBeatGreenText.wav", heartBeat()},
        {"sfx/Chimes1.wav", chimes()},
        {"sfx/menu_equip_hat_01.wav", equipCloth()},
        {"amb/amb_forest_day.wav", forestDay()},
        {"amb/amb_forest_night.wav", forestNight()},
        {"amb/amb_spot_bird_03.wav", woodBird(740.0, 600.0)},
        {"amb/amb_spot_bird_04.wav", bird(2900.0, 4, 89)},
        {"amb/amb_oakford_spot_well_01.wav", wellWater()},
        {"sfx/Footstep-Grass-01.wav", step(111, 0.04, 0.3)},
        {"sfx/Footstep-Grass-02.wav", step(113, 0.05, 0.25)},
        {"sfx/Footstep-Stone-01.wav", step(115, 0.5, 0.0)},
        {"sfx/Footstep-Stone-02.wav", step(117, 0.6, 0.0)},
        {"sfx/Footstep-Wood-01.wav", woodStep(119, 190.0)},
        {"sfx/Footstep-Wood-02.wav", woodStep(121, 170.0)},
        {"sfx/WingStroke.wav", wingStroke(0.25, 123)},
        {"sfx/WingStroke_Slow.wav", wingStroke(0.45, 125)},
        {"sfx/WingStroke_VerySlow.wav", wingStroke(0.8, 127)},
        {"sfx/Fanfare3.wav", fanfare({3, 7, 10, 15, 10, 15}, 0.14, {-9, -5, -2})},
        {"sfx/Fanfare10.wav", fanfare({10, 14, 17}, 0.12, {-2, 2, 5})},
        {"sfx/Splash-01.wav", splash(141, 0.5)},
        {"sfx/Splash-02.wav", splash(143, 0.8)},
        {"sfx/Splash-Small-01.wav", splash(145, 0.1)},
        {"sfx/Footstep-Water-01.wav", splash(147, 0.0)},
        {"sfx/water_swim_loop.wav", swimLoop()},
        {"sfx/water_swim_end.wav", splash(149, 0.3)},
        {"sfx/fs_water_sneak_start.wav", splash(151, 0.1)},
        {"sfx/fs_water_sneak_loop.wav", swimLoop()},
        {"sfx/fs_water_sneak_stop.wav", splash(153, 0.1)},
        {"sfx/water_drown_light_01.wav", gasp(161, 0.0)},
        {"sfx/water_drown_light_02.wav", gasp(163, 0.05)},
        {"sfx/water_drown_light_03.wav", gasp(165, 0.1)},
        {"sfx/water_drown_light_04.wav", gasp(167, 0.15)},
        {"sfx/water_drown_medium_01.wav", gasp(171, 0.4)},
        {"sfx/water_drown_medium_02.wav", gasp(173, 0.45)},
        {"sfx/water_drown_medium_03.wav", gasp(175, 0.5)},
        {"sfx/water_drown_heavy_01.wav", gasp(181, 0.8)},
        {"sfx/water_drown_heavy_02.wav", gasp(183, 0.85)},
        {"sfx/water_drown_heavy_03.wav", gasp(185, 0.9)},
        {"sfx/water_drown_death.wav", gasp(191, 1.5)},
        {"sfx/Examine1.wav", examine()},
        {"sfx/PageTurn1.wav", pageTurn()},
        {"sfx/LockOpen1.wav", lockOpen()},
        {"sfx/PuffAndChimes.wav", puffAndChimes()},
        {"sfx/trade_bag.wav", tradeBag()},
    };
    for (const Output& output : outputs)
        if (!writeWav(root / output.name, output.clip)) {
            std::fprintf(stderr, "MakeSounds: cannot write '%s'\n", (root / output.name).string().c_str());
            return 1;
        }
    for (const auto& [name, clip] : impactSounds())
        if (!writeWav(root / name, clip)) {
            std::fprintf(stderr, "MakeSounds: cannot write '%s'\n", (root / name).string().c_str());
            return 1;
        }
    return 0;
}
