// selkora_synth: renders one sound description (assets/sounds/*.snd) to a
// 16-bit mono WAV file, normalised to a target loudness with the peaks held
// below full scale, and prints its duration, peak and loudness.
//
//   selkora_synth INPUT.snd OUTPUT.wav
//
// A description is a list of lines; '#' starts a comment. Times are seconds.
//
//   length S                 seconds of output
//   loop                     the output repeats: what rings past `length` is
//                            folded onto the start, so the end joins the start
//   level DB                 target loudness in dBFS (gated RMS, see loudness())
//   tempo BPM                beat length for `seq`
//   echo DELAY FEEDBACK MIX  a soft feedback echo over the whole mix
//   lowpass HZ               a gentle final low-pass, to keep sounds soft
//   inst NAME key=value...   named tone settings for `seq` and `tone inst=`
//   tone T DUR HZ key=value...    a tone (keys below)
//   noise T DUR key=value...      filtered noise
//   voice T DUR HZ key=value...   a sung or cried vowel (formant synthesis)
//   seq INST BEAT NOTE/BEATS...   notes one after another from beat BEAT;
//                                 NOTE is like C5, F#4, Bb3, chords as C4+E4+G4,
//                                 r is a rest
//
// Tone keys: to=HZ (glide over the note; with to2=HZ and split=F the pitch
// reaches `to` at fraction F of the note and then glides on to `to2`), amp, a (attack), d (decay time
// constant, 0 holds), r (release after DUR), vib=RATE,DEPTH (depth as a
// fraction of the pitch), h2..h8 (harmonic levels), hd (how much faster
// the upper harmonics die away), wave=sine|tri|soft (harmonic presets).
// Noise keys: amp, a, r, bp=HZ and bp_to=HZ (band-pass centre, swept), q,
// trem=RATE,DEPTH (amplitude wobble).
// Voice keys: to=HZ, to2=HZ, split, vowel=a|e|i|o|u, vowel_to=..., amp, a, r, vib=RATE,DEPTH,
// breath (noise share), bright (source tilt; lower is softer), jitter=FRAC
// (each glottal cycle's period drawn afresh around the pitch, FRAC its standard
// deviation), shimmer=FRAC (the same for each cycle's loudness).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace {

using eng::kPi;

constexpr int kRate = 44100;
constexpr double kPeakCeilingDb = -1.0;

[[noreturn]] void die(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "selkora_synth: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }
double gain_to_db(double g) { return g > 0 ? 20.0 * std::log10(g) : -200.0; }

using Params = std::map<std::string, std::string>;

struct Line {
    std::string where;  // "file:line" for messages
    std::vector<std::string> words;
    Params params;  // key=value words
};

double number(const Line& l, const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) die(l.where, "not a number: " + text);
    return v;
}

double param(const Line& l, const Params& p, const std::string& key, double fallback) {
    auto it = p.find(key);
    return it == p.end() ? fallback : number(l, it->second);
}

std::pair<double, double> pair_param(const Line& l, const Params& p, const std::string& key) {
    auto it = p.find(key);
    if (it == p.end()) return {0, 0};
    auto comma = it->second.find(',');
    if (comma == std::string::npos) die(l.where, key + " wants RATE,DEPTH");
    return {number(l, it->second.substr(0, comma)), number(l, it->second.substr(comma + 1))};
}

// Note name (C4 = middle C, A4 = 440 Hz) to frequency.
double note_hz(const Line& l, const std::string& name) {
    static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') die(l.where, "bad note: " + name);
    int semi = kSemitone[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') semi++, i++;
    else if (name[i] == 'b') semi--, i++;
    int octave = int(number(l, name.substr(i)));
    int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// ------------------------------------------------------------------ filters

// A biquad after the well-known audio-EQ cookbook formulas.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void bandpass(double hz, double q) {
        hz = std::clamp(hz, 20.0, kRate * 0.45);
        double w = 2 * kPi * hz / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        double a0 = 1 + alpha;
        b0 = alpha / a0, b1 = 0, b2 = -alpha / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    }
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// ------------------------------------------------------------------ voices

struct Envelope {
    double attack = 0.005, decay = 0, release = 0.05, dur = 0;
    // Level at time t since the start of the event.
    double at(double t) const {
        if (t < 0) return 0;
        double v = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        if (decay > 0 && t > attack) v *= std::exp(-(t - attack) / decay);
        if (t > dur) {
            double held = at_hold(dur);
            double k = release > 0 ? 1.0 - (t - dur) / release : 0.0;
            return k > 0 ? held * k : 0.0;
        }
        return v;
    }
    double at_hold(double t) const {
        double v = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        if (decay > 0 && t > attack) v *= std::exp(-(t - attack) / decay);
        return v;
    }
    double total() const { return dur + release; }
};

// The pitch at fraction k of a note: exponential glides through up to three points.
struct Glide {
    double from, to, to2, split;
    double at(double k) const {
        if (to2 <= 0) return from * std::pow(to / from, k);
        if (k < split) return from * std::pow(to / from, k / split);
        return to * std::pow(to2 / to, (k - split) / (1 - split));
    }
};
Glide glide(const Line& l, const Params& p, double hz) {
    Glide g{hz, param(l, p, "to", hz), param(l, p, "to2", 0), std::clamp(param(l, p, "split", 0.5), 0.01, 0.99)};
    if (!(hz > 0) || !(g.to > 0)) die(l.where, "pitches must be above 0");
    return g;
}

Envelope envelope(const Line& l, const Params& p, double dur) {
    Envelope e;
    e.attack = param(l, p, "a", 0.005);
    e.decay = param(l, p, "d", 0.0);
    e.release = param(l, p, "r", 0.05);
    e.dur = dur;
    return e;
}

void add_tone(std::vector<double>& out, const Line& l, const Params& p, double t0, double dur, double hz) {
    const double amp = param(l, p, "amp", 0.5);
    const Glide pitch = glide(l, p, hz);
    const auto [vib_rate, vib_depth] = pair_param(l, p, "vib");
    const double hd = param(l, p, "hd", 0.0);
    const Envelope env = envelope(l, p, dur);

    double h[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::string wave = p.count("wave") ? p.at("wave") : "sine";
    if (wave == "tri") {
        h[3] = 1.0 / 9, h[5] = 1.0 / 25, h[7] = 1.0 / 49;
    } else if (wave == "soft") {
        h[2] = 0.25, h[3] = 0.08;
    } else if (wave != "sine") {
        die(l.where, "unknown wave " + wave);
    }
    for (int n = 2; n <= 8; ++n) h[n] = param(l, p, "h" + std::to_string(n), h[n]);

    const size_t start = size_t(std::max(0.0, t0) * kRate);
    const size_t count = size_t(env.total() * kRate);
    if (out.size() < start + count) out.resize(start + count, 0.0);
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        double t = double(i) / kRate;
        double k = dur > 0 ? std::min(1.0, t / dur) : 1.0;
        double f = pitch.at(k);
        if (vib_depth > 0) f *= 1.0 + vib_depth * std::sin(2 * kPi * vib_rate * t);
        phase += 2 * kPi * f / kRate;
        // Upper partials fade sooner, as on struck bars and bells: partial n
        // has fade^(n-1). sin(n x) comes from the recurrence
        // sin(n x) = 2 cos(x) sin((n-1) x) - sin((n-2) x), one sin and cos a sample.
        const double fade = hd > 0 ? std::exp(-t * hd) : 1.0;
        const double c1 = std::cos(phase);
        double prev = 0, cur = std::sin(phase), weight = 1, s = 0;
        for (int n = 1; n <= 8; ++n) {
            if (n > 1) {
                const double next = 2 * c1 * cur - prev;
                prev = cur, cur = next, weight *= fade;
            }
            if (h[n] != 0 && f * n <= kRate * 0.45) s += h[n] * weight * cur;
        }
        out[start + i] += amp * env.at(t) * s;
    }
}

void add_noise(std::vector<double>& out, const Line& l, const Params& p, double t0, double dur,
               std::mt19937& rng) {
    const double amp = param(l, p, "amp", 0.3);
    const double bp = param(l, p, "bp", 2000);
    const double bp_to = param(l, p, "bp_to", bp);
    const double q = param(l, p, "q", 1.0);
    const auto [trem_rate, trem_depth] = pair_param(l, p, "trem");
    const Envelope env = envelope(l, p, dur);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    Biquad f1, f2;  // two in series for a rounder band
    const size_t start = size_t(std::max(0.0, t0) * kRate);
    const size_t count = size_t(env.total() * kRate);
    if (out.size() < start + count) out.resize(start + count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        double t = double(i) / kRate;
        if (i % 32 == 0) {
            double k = dur > 0 ? std::min(1.0, t / dur) : 1.0;
            double c = bp * std::pow(bp_to / bp, k);
            f1.bandpass(c, q);
            f2.bandpass(c, q);
        }
        double trem = trem_depth > 0 ? 1.0 - trem_depth * 0.5 * (1 + std::sin(2 * kPi * trem_rate * t)) : 1.0;
        out[start + i] += amp * env.at(t) * trem * f2.run(f1.run(white(rng))) * 2.0;
    }
}

// Formants of a small child's voice (Hz), higher than an adult's.
struct Vowel {
    double f[3], bw[3], g[3];
};
Vowel vowel(const Line& l, const std::string& name) {
    if (name == "a") return {{1100, 1700, 3600}, {160, 200, 300}, {1.0, 0.6, 0.25}};
    if (name == "e") return {{800, 2600, 3800}, {140, 220, 300}, {1.0, 0.5, 0.2}};
    if (name == "i") return {{450, 3100, 4100}, {120, 240, 300}, {1.0, 0.4, 0.2}};
    if (name == "o") return {{750, 1200, 3400}, {140, 180, 300}, {1.0, 0.5, 0.15}};
    if (name == "u") return {{450, 1000, 3300}, {120, 160, 300}, {1.0, 0.35, 0.1}};
    die(l.where, "unknown vowel " + name);
}

void add_voice(std::vector<double>& out, const Line& l, const Params& p, double t0, double dur, double hz,
               std::mt19937& rng) {
    const double amp = param(l, p, "amp", 0.4);
    const Glide pitch = glide(l, p, hz);
    const auto [vib_rate, vib_depth] = pair_param(l, p, "vib");
    const double breath = param(l, p, "breath", 0.05);
    const double bright = param(l, p, "bright", 1.4);
    const Vowel v0 = vowel(l, p.count("vowel") ? p.at("vowel") : "a");
    const Vowel v1 = vowel(l, p.count("vowel_to") ? p.at("vowel_to") : (p.count("vowel") ? p.at("vowel") : "a"));
    const Envelope env = envelope(l, p, dur);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    // A real voice never repeats a cycle exactly: the cycle-to-cycle wobble of
    // period and loudness is what makes a cry sound rough rather than synthetic.
    const double jitter = param(l, p, "jitter", 0.0), shimmer = param(l, p, "shimmer", 0.0);
    std::normal_distribution<double> spread(0.0, 1.0);
    double cycle_pitch = 1.0, gain_from = 1.0, gain_to = 1.0, cycle_next = 2 * kPi;
    Biquad breath_f;

    constexpr int kHarmonics = 24;
    double phase = 0, weights[kHarmonics + 1] = {};
    const size_t start = size_t(std::max(0.0, t0) * kRate);
    const size_t count = size_t(env.total() * kRate);
    if (out.size() < start + count) out.resize(start + count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        double t = double(i) / kRate;
        double k = dur > 0 ? std::min(1.0, t / dur) : 1.0;
        double f0 = pitch.at(k);
        if (vib_depth > 0) f0 *= 1.0 + vib_depth * std::sin(2 * kPi * vib_rate * t);
        if (i % 64 == 0) {
            // The vowel glides over the first half of the note.
            double m = std::min(1.0, k * 2);
            double total = 0;
            for (int n = 1; n <= kHarmonics; ++n) {
                double fn = f0 * n, w = 0;
                if (fn < 6000) {
                    for (int j = 0; j < 3; ++j) {
                        double fc = v0.f[j] + (v1.f[j] - v0.f[j]) * m;
                        double bw = v0.bw[j] + (v1.bw[j] - v0.bw[j]) * m;
                        double g = v0.g[j] + (v1.g[j] - v0.g[j]) * m;
                        double x = (fn - fc) / bw;
                        w += g / (1 + x * x);
                    }
                    w *= std::pow(double(n), -bright) * 8;
                }
                weights[n] = w;
                total += w;
            }
            if (total > 0)
                for (int n = 1; n <= kHarmonics; ++n) weights[n] /= total;
            breath_f.bandpass(v0.f[1] + (v1.f[1] - v0.f[1]) * m, 2.0);
        }
        phase += 2 * kPi * f0 * cycle_pitch / kRate;
        if (phase >= cycle_next) {
            // A new cycle begins: its period is drawn now and held for the cycle; its
            // loudness is reached by the cycle's end, gliding, so no step ever clicks.
            cycle_next += 2 * kPi;
            if (jitter > 0) cycle_pitch = std::clamp(1.0 + jitter * spread(rng), 0.8, 1.25);
            gain_from = gain_to;
            if (shimmer > 0) gain_to = std::clamp(1.0 + shimmer * spread(rng), 0.5, 1.5);
        }
        const double within = 1.0 - (cycle_next - phase) / (2 * kPi);
        double s = 0;
        for (int n = 1; n <= kHarmonics; ++n)
            if (weights[n] > 0) s += weights[n] * std::sin(phase * n);
        s *= gain_from + (gain_to - gain_from) * std::clamp(within, 0.0, 1.0);
        s += breath * breath_f.run(white(rng)) * 3.0;
        out[start + i] += amp * env.at(t) * s;
    }
}

// ------------------------------------------------------------------ mix

// Loudness as gated RMS: the power of the 50 ms windows that are not
// near-silent, so short effects and long ones with pauses compare fairly.
double loudness(const std::vector<double>& s) {
    const size_t win = kRate / 20, hop = win / 2;
    std::vector<double> powers;
    for (size_t i = 0; i + win <= s.size(); i += hop) {
        double e = 0;
        for (size_t j = i; j < i + win; ++j) e += s[j] * s[j];
        powers.push_back(e / double(win));
    }
    if (powers.empty()) {
        double e = 0;
        for (double x : s) e += x * x;
        return s.empty() ? 0 : std::sqrt(e / double(s.size()));
    }
    double top = *std::max_element(powers.begin(), powers.end());
    double floor = std::max(top * db_to_gain(-20.0) * db_to_gain(-20.0), db_to_gain(-60.0) * db_to_gain(-60.0));
    double sum = 0;
    int n = 0;
    for (double pw : powers)
        if (pw >= floor) sum += pw, ++n;
    return n ? std::sqrt(sum / n) : 0;
}

double peak(const std::vector<double>& s) {
    double m = 0;
    for (double x : s) m = std::max(m, std::fabs(x));
    return m;
}

void write_wav(const std::string& path, const std::vector<double>& s) {
    std::vector<int16_t> pcm(s.size());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (size_t i = 0; i < s.size(); ++i) {
        double v = s[i] * 32767.0 + u(rng) + u(rng);  // triangular dither
        pcm[i] = int16_t(std::lround(std::clamp(v, -32767.0, 32767.0)));
    }
    std::ofstream f(path, std::ios::binary);
    if (!f) die(path, "cannot write");
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    f.write("RIFF", 4), u32(36 + bytes), f.write("WAVE", 4);
    f.write("fmt ", 4), u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
    f.write("data", 4), u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
    if (!f) die(path, "write failed");
}

std::vector<Line> read_lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) die(path, "cannot read");
    std::vector<Line> lines;
    std::string text;
    int no = 0;
    while (std::getline(in, text)) {
        ++no;
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        Line l;
        l.where = path + ":" + std::to_string(no);
        for (std::string w; words >> w;) {
            auto eq = w.find('=');
            if (eq != std::string::npos && eq > 0) l.params[w.substr(0, eq)] = w.substr(eq + 1);
            else l.words.push_back(w);
        }
        if (!l.words.empty()) lines.push_back(std::move(l));
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: selkora_synth INPUT.snd OUTPUT.wav\n");
        return 2;
    }
    const std::string in = argv[1], out_path = argv[2];
    const std::vector<Line> lines = read_lines(in);

    double length = 0, level_db = -18, tempo = 120, lowpass_hz = 0;
    double echo_delay = 0, echo_feedback = 0, echo_mix = 0;
    bool loop = false;
    std::map<std::string, Params> insts;
    std::vector<double> mix;
    std::mt19937 rng(12345);

    auto with_inst = [&](const Line& l, Params p) {
        if (auto it = p.find("inst"); it != p.end()) {
            auto base = insts.find(it->second);
            if (base == insts.end()) die(l.where, "unknown inst " + it->second);
            Params merged = base->second;
            for (auto& [k, v] : p) merged[k] = v;
            return merged;
        }
        return p;
    };
    auto need = [](const Line& l, size_t n) {
        if (l.words.size() < n) die(l.where, "too few values for " + l.words[0]);
    };

    for (const Line& l : lines) {
        const std::string& cmd = l.words[0];
        if (cmd == "length") need(l, 2), length = number(l, l.words[1]);
        else if (cmd == "loop") loop = true;
        else if (cmd == "level") need(l, 2), level_db = number(l, l.words[1]);
        else if (cmd == "tempo") need(l, 2), tempo = number(l, l.words[1]);
        else if (cmd == "lowpass") need(l, 2), lowpass_hz = number(l, l.words[1]);
        else if (cmd == "echo") {
            need(l, 4);
            echo_delay = number(l, l.words[1]), echo_feedback = number(l, l.words[2]), echo_mix = number(l, l.words[3]);
        } else if (cmd == "inst") {
            need(l, 2);
            insts[l.words[1]] = l.params;
        } else if (cmd == "tone") {
            need(l, 4);
            add_tone(mix, l, with_inst(l, l.params), number(l, l.words[1]), number(l, l.words[2]),
                     number(l, l.words[3]));
        } else if (cmd == "noise") {
            need(l, 3);
            add_noise(mix, l, l.params, number(l, l.words[1]), number(l, l.words[2]), rng);
        } else if (cmd == "voice") {
            need(l, 4);
            add_voice(mix, l, l.params, number(l, l.words[1]), number(l, l.words[2]), number(l, l.words[3]), rng);
        } else if (cmd == "seq") {
            need(l, 3);
            const std::string inst = l.words[1];
            if (!insts.count(inst)) die(l.where, "unknown inst " + inst);
            const double beat = 60.0 / tempo;
            double at = number(l, l.words[2]);
            for (size_t i = 3; i < l.words.size(); ++i) {
                const std::string& w = l.words[i];
                auto slash = w.find('/');
                if (slash == std::string::npos) die(l.where, "note wants NAME/BEATS: " + w);
                const double beats = number(l, w.substr(slash + 1));
                const std::string names = w.substr(0, slash);
                if (names != "r") {
                    Params p = insts[inst];
                    for (auto& [k, v] : l.params) p[k] = v;
                    std::stringstream chord(names);
                    for (std::string n; std::getline(chord, n, '+');)
                        add_tone(mix, l, p, at * beat, beats * beat, note_hz(l, n));
                }
                at += beats;
            }
        } else {
            die(l.where, "unknown command " + cmd);
        }
    }
    if (!(length > 0)) die(in, "length is missing");
    const size_t n = size_t(length * kRate);

    if (echo_delay > 0) {
        // Room for the echo to die away; with `loop` it is folded back below.
        const size_t d = size_t(echo_delay * kRate);
        mix.resize(std::max(mix.size(), n) + d * 8, 0.0);
        std::vector<double> wet(mix.size(), 0.0);
        for (size_t i = d; i < mix.size(); ++i) wet[i] = (mix[i - d] + wet[i - d]) * echo_feedback;
        for (size_t i = 0; i < mix.size(); ++i) mix[i] += wet[i] * (echo_mix / std::max(echo_feedback, 1e-9));
    }
    if (lowpass_hz > 0) {
        const double a = std::exp(-2 * kPi * lowpass_hz / kRate);
        double y = 0;
        for (double& x : mix) x = y = (1 - a) * x + a * y;
    }

    std::vector<double> s(n, 0.0);
    if (loop) {
        // Whatever rings past the end sounds again at the start of the next
        // pass: adding it there makes the file one period of a seamless loop.
        for (size_t i = 0; i < mix.size(); ++i) s[i % n] += mix[i];
    } else {
        std::copy_n(mix.begin(), std::min(n, mix.size()), s.begin());
        // Short fades so a cut never clicks.
        const size_t in_fade = std::min(n, size_t(kRate * 0.002)), out_fade = std::min(n, size_t(kRate * 0.02));
        for (size_t i = 0; i < in_fade; ++i) s[i] *= double(i) / double(in_fade);
        for (size_t i = 0; i < out_fade; ++i) s[n - 1 - i] *= double(i) / double(out_fade);
    }

    const double loud = loudness(s), pk = peak(s);
    if (!(loud > 0)) die(in, "the sound is silent");
    double gain = db_to_gain(level_db) / loud;
    const bool held = pk * gain > db_to_gain(kPeakCeilingDb);
    if (held) gain = db_to_gain(kPeakCeilingDb) / pk;
    for (double& x : s) x *= gain;

    double seam = 0, step = 0;
    for (size_t i = 1; i < n; ++i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
    if (loop) seam = std::fabs(s[0] - s[n - 1]);

    write_wav(out_path, s);
    std::printf("%s: %.2f s, peak %.1f dBFS, loudness %.1f dBFS%s", out_path.c_str(), length,
                gain_to_db(peak(s)), gain_to_db(loudness(s)), held ? " (held by the peak ceiling)" : "");
    if (loop) std::printf(", loop seam step %.4f (largest step %.4f)", seam, step);
    std::printf("\n");
    return 0;
}
