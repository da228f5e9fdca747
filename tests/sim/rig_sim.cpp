#include "sim/rig_sim.h"

#include "core/survey/des_cipher.h"
#include "platform/file_io.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr std::size_t kPreambleMin = 5;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---- Little-endian writers of our own

void PutU16(std::vector<uint8_t>& out, std::size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    for (int b = 0; b < 4; ++b) out[at + static_cast<std::size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
}

void PutI16(std::vector<uint8_t>& out, std::size_t at, int v)
{
    PutU16(out, at, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767))));
}

void PutF32(std::vector<uint8_t>& out, std::size_t at, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(out, at, bits);
}

uint16_t GetU16(std::span<const uint8_t> in, std::size_t at)
{
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

uint8_t ToBcd(int v)
{
    v = std::clamp(v, 0, 99);
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

int FromBcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

uint8_t Xor(std::span<const uint8_t> bytes)
{
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    return x;
}

uint64_t Mix(uint64_t seed, uint64_t a, uint64_t b)
{
    SplitMix64 m(seed ^ (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull));
    return m.Next();
}

// ---- Addresses

struct Address {
    uint8_t a0, a1;
};

Address ReplyAddress(Device d)
{
    switch (d) {
    case Device::Probe: return {0xC6, 0x01};
    case Device::Box: return {0xE1, 0x00};
    case Device::Display: return {0xC6, 0x40};
    case Device::DepthUnit: return {0xC6, 0x41};
    case Device::Gamma: return {0x47, 0x4E};
    }
    return {0, 0};
}

std::optional<Device> CommandDevice(uint8_t a0, uint8_t a1)
{
    if (a0 == 0x01 && a1 == 0x46) return Device::Probe;
    if (a0 == 0xE0 && a1 == 0x00) return Device::Box;
    if (a0 == 0x40 && a1 == 0x46) return Device::Display;
    if (a0 == 0x41 && a1 == 0x46) return Device::DepthUnit;
    if (a0 == 0x47 && a1 == 0x4D) return Device::Gamma;
    return std::nullopt;
}

std::vector<uint8_t> BuildReply(Device d, uint8_t code, std::span<const uint8_t> payload)
{
    const std::size_t preamble = d == Device::Box ? 11 : 5;
    const Address addr = ReplyAddress(d);
    std::vector<uint8_t> f(preamble, 0xFF);
    f.push_back(addr.a0);
    f.push_back(addr.a1);
    f.push_back(code);
    f.push_back(static_cast<uint8_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(Xor(std::span<const uint8_t>(f).subspan(preamble)));
    return f;
}

// ---- Calendar (proleptic Gregorian, days since 1970-01-01)

long long DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

platform::DateTimeFields CivilFromSeconds(long long s)
{
    long long days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    long long rem = s - days * 86400;
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    platform::DateTimeFields f;
    f.year = y;
    f.month = m;
    f.day = d;
    f.hour = static_cast<int>(rem / 3600);
    f.minute = static_cast<int>(rem % 3600 / 60);
    f.second = static_cast<int>(rem % 60);
    return f;
}

long long SecondsOf(const platform::DateTimeFields& f)
{
    return DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600LL + f.minute * 60LL + f.second;
}

// 1 = Sunday.
int DayOfWeek(const platform::DateTimeFields& f)
{
    const long long days = DaysFromCivil(f.year, f.month, f.day);  // 1970-01-01 was a Thursday
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

// ---- Scenario values

bool ParseFieldValue(const std::string& word, FieldValue& out)
{
    auto number = [](const std::string& s, double& v) {
        if (s.empty()) return false;
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        return end && *end == '\0' && std::isfinite(v);
    };
    double v = 0.0;
    if (word.rfind("g:", 0) == 0 || word.rfind("m:", 0) == 0) {
        if (!number(word.substr(2), v)) return false;
        out = FieldValue::Toolface(v, word[0] == 'g' ? ToolfaceKind::Gravity : ToolfaceKind::Magnetic);
        return true;
    }
    if (word.rfind("raw:", 0) == 0) {
        std::vector<uint8_t> symbols;
        std::stringstream ss(word.substr(4));
        std::string item;
        while (std::getline(ss, item, ',')) {
            if (!number(item, v) || v < 0 || v > 16 || v != std::floor(v)) return false;
            symbols.push_back(static_cast<uint8_t>(v));
        }
        out = FieldValue::Raw(std::move(symbols));
        return true;
    }
    if (!number(word, v)) return false;
    out = FieldValue::Value(v);
    return true;
}

void WriteLogLine(std::FILE* file, double time, std::span<const uint8_t> bytes)
{
    if (!file) return;
    const std::string line = FormatFrameLogLine(time, bytes);
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

}  // namespace

const char* DeviceName(Device device)
{
    switch (device) {
    case Device::Probe: return "probe";
    case Device::Box: return "box";
    case Device::Display: return "display";
    case Device::DepthUnit: return "depth";
    case Device::Gamma: return "gamma";
    }
    return "?";
}

std::optional<Device> DeviceFromName(const std::string& name)
{
    for (int d = 0; d < kDeviceCount; ++d)
        if (name == DeviceName(static_cast<Device>(d))) return static_cast<Device>(d);
    return std::nullopt;
}

bool ParseScenario(const std::string& text, Scenario& out, std::string* error)
{
    Scenario s;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why + ": " + line;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        const std::string body = line.substr(0, line.find('#'));
        std::istringstream words(body);
        std::string keyword;
        if (!(words >> keyword)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        auto single = [&](double& v, double low) {
            if (args.size() != 1) return false;
            char* end = nullptr;
            v = std::strtod(args[0].c_str(), &end);
            return end && *end == '\0' && std::isfinite(v) && v >= low;
        };
        if (keyword == "seq") {
            ScenarioStep step;
            if (args.empty()) return fail("a sequence number is needed");
            char* end = nullptr;
            const long n = std::strtol(args[0].c_str(), &end, 10);
            if (!end || *end != '\0' || n < 1 || n > 6) return fail("sequence outside 1..6");
            step.sequence = static_cast<int>(n);
            if (args.size() == 2 && args[1] == "*") {
                step.random = true;
            } else {
                step.random = false;
                for (std::size_t i = 1; i < args.size(); ++i) {
                    FieldValue v;
                    if (!ParseFieldValue(args[i], v)) return fail("bad value '" + args[i] + "'");
                    step.values.push_back(std::move(v));
                }
            }
            s.steps.push_back(std::move(step));
        } else if (keyword == "pause") {
            ScenarioStep step;
            step.kind = ScenarioStep::Kind::Pause;
            if (!single(step.seconds, 0.0) || step.seconds <= 0.0) return fail("pause needs seconds above 0");
            s.steps.push_back(step);
        } else if (keyword == "base") {
            if (!single(s.basePressure, -10.0)) return fail("bad base pressure");
        } else if (keyword == "height") {
            if (!single(s.pulseHeight, 0.0)) return fail("bad pulse height");
        } else if (keyword == "noise") {
            if (!single(s.noiseSigma, 0.0)) return fail("bad noise");
        } else {
            return fail("unknown keyword '" + keyword + "'");
        }
    }
    out = std::move(s);
    return true;
}

namespace {

// A text file read whole, then parsed by parse.
template <class T>
bool LoadText(const std::string& path, T& out, std::string* error,
              bool (*parse)(const std::string&, T&, std::string*))
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), out, error);
}

}  // namespace

bool LoadScenario(const std::string& path, Scenario& out, std::string* error)
{
    return LoadText(path, out, error, &ParseScenario);
}

bool ParseDepthReadings(const std::string& text, std::vector<DepthReadingStep>& out, std::string* error)
{
    std::vector<DepthReadingStep> steps;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        long long count = 0, hookload = 0;
        std::string rest;
        if (!(fields >> count)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;  // blank
        } else if ((fields >> hookload) && !(fields >> rest) && count >= INT32_MIN && count <= INT32_MAX &&
                   hookload >= 0 && hookload <= 65535) {
            steps.push_back({static_cast<int32_t>(count), static_cast<uint16_t>(hookload)});
            continue;
        }
        if (error) *error = "line " + std::to_string(number) + ": want \"count hookload\": " + line;
        return false;
    }
    out = std::move(steps);
    return true;
}

bool LoadDepthReadings(const std::string& path, std::vector<DepthReadingStep>& out, std::string* error)
{
    return LoadText(path, out, error, &ParseDepthReadings);
}

int32_t PressureToCounts(double mpa)
{
    // MPa = 10 * volts - 10 and volts = counts * 5 / 2^23.
    const double counts = (mpa + 10.0) / 50.0 * 8388608.0;
    return static_cast<int32_t>(std::llround(std::clamp(counts, -2147483648.0, 2147483647.0)));
}

std::string FormatFrameLogLine(double time, std::span<const uint8_t> bytes)
{
    char head[48];
    std::snprintf(head, sizeof head, "%.6f", time);
    std::string line(head);
    static const char* digits = "0123456789ABCDEF";
    for (uint8_t b : bytes) {
        line += ' ';
        line += digits[b >> 4];
        line += digits[b & 0x0F];
    }
    return line;
}

std::vector<LoggedFrame> ReadFrameLog(const std::string& path)
{
    std::vector<LoggedFrame> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        LoggedFrame f;
        std::string word;
        if (!(words >> word)) continue;
        char* end = nullptr;
        f.time = std::strtod(word.c_str(), &end);
        if (!end || *end != '\0') continue;
        bool ok = true;
        while (words >> word) {
            unsigned long v = std::strtoul(word.c_str(), &end, 16);
            if (word.size() != 2 || !end || *end != '\0' || v > 0xFF) {
                ok = false;
                break;
            }
            f.bytes.push_back(static_cast<uint8_t>(v));
        }
        if (ok && !f.bytes.empty()) out.push_back(std::move(f));
    }
    return out;
}

// ======================================================================== RigSim

RigSim::RigSim(RigOptions options) : m_options(std::move(options)), m_probeTable(DefaultPulseModeRecord())
{
    // The probe's coding table reports the width its pulses have.
    if (m_options.pulseWidth > 0)
        m_probeTable.pulseWidth = static_cast<uint8_t>(m_options.pulseWidth);
    // A calibration block of finite doubles, different for every seed.
    SplitMix64 rng(Mix(m_options.seed, 0xCA1, 0));
    for (std::size_t i = 0; i < m_calibration.size() / 8; ++i) {
        const double v = (rng.Uniform() - 0.5) * 4.0;
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (std::size_t b = 0; b < 8; ++b) m_calibration[8 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    static constexpr uint8_t kStorage[16] = {0x4A, 0x24, 0x4A, 0x24, 0x4A, 0x24, 0x8A, 0x02,
                                             0x8A, 0x02, 0x8A, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(kStorage), std::end(kStorage), m_storageSettings.begin());
    for (int i = 0; i < 3; ++i) {
        m_storageSettings[static_cast<std::size_t>(16 + 2 * i)] = 0;      // delay 0 min
        m_storageSettings[static_cast<std::size_t>(22 + 2 * i)] = 10;     // interval 10 s
    }
    m_storageSettings[28] = 0xD8;
    m_storageSettings[29] = 0x07;
    m_storageSettings[30] = 0x00;
    m_storageSettings[31] = 0x81;
    m_storedProbeRecords = m_options.probeSamples.empty() ? std::max(0, m_options.storedProbeRecords)
                                                          : static_cast<int>(m_options.probeSamples.size());
    m_storedGammaRecords = m_options.gammaSamples.empty() ? std::max(0, m_options.storedGammaRecords)
                                                          : static_cast<int>(m_options.gammaSamples.size());
    m_gammaUsageZero = -3725.0;
}

bool RigSim::SetReceivedLog(const std::string& path, std::string* error)
{
    m_receivedLog.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "w"));
    if (!path.empty() && !m_receivedLog) {
        if (error) *error = platform::FileErrorText("cannot create", path, errno);
        return false;
    }
    return true;
}

bool RigSim::SetSentLog(const std::string& path, std::string* error)
{
    m_sentLog.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "w"));
    if (!path.empty() && !m_sentLog) {
        if (error) *error = platform::FileErrorText("cannot create", path, errno);
        return false;
    }
    return true;
}

int32_t RigSim::GammaUsageSeconds() const
{
    return static_cast<int32_t>(std::floor(m_now - m_gammaUsageZero));
}

// ---- Time and the line

void RigSim::Receive(std::span<const uint8_t> bytes, double now)
{
    AdvanceTo(now);
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    ParseInput();
}

void RigSim::AdvanceTo(double now)
{
    if (now > m_now) m_now = now;
    while (m_streaming && m_streamStart + static_cast<double>(m_streamPackets + 1) <= m_now) SendBoxPacket();
}

std::vector<LineWrite> RigSim::TakeDueWrites(double now)
{
    AdvanceTo(now);
    std::vector<LineWrite> out;
    while (!m_writes.empty() && m_writes.front().due <= m_now) {
        out.push_back(std::move(m_writes.front()));
        m_writes.pop_front();
    }
    return out;
}

std::vector<uint8_t> RigSim::TakeDueBytes(double now)
{
    std::vector<uint8_t> out;
    for (LineWrite& w : TakeDueWrites(now)) out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
}

double RigSim::NextDue() const
{
    double next = m_writes.empty() ? kInfinity : m_writes.front().due;
    if (m_streaming) next = std::min(next, m_streamStart + static_cast<double>(m_streamPackets + 1));
    return next;
}

void RigSim::InjectRaw(std::span<const uint8_t> bytes, double now)
{
    AdvanceTo(now);
    const double due = std::max(m_now, m_lastWriteDue);
    m_writes.push_back(LineWrite{due, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    m_lastWriteDue = due;
}

void RigSim::Reply(Device device, uint8_t code, std::vector<uint8_t> payload, double at,
                   std::optional<SamplePacket> synthesized)
{
    if (Silent(device)) return;
    const uint64_t n = m_deviceSerial[static_cast<std::size_t>(device)]++;
    SplitMix64 rng(Mix(m_options.seed, 0x11 + static_cast<uint64_t>(device), n));

    SentFrame sent;
    sent.device = device;
    sent.code = code;
    sent.frame = BuildReply(device, code, payload);
    sent.payload = std::move(payload);
    sent.synthesized = std::move(synthesized);

    // Every draw is made whatever the rates, so changing one rate leaves the others' choices.
    const double uGarbage = rng.Uniform();
    const std::size_t garbageCount = 1 + static_cast<std::size_t>(rng.Below(static_cast<uint64_t>(std::max(1, m_options.garbageMax))));
    const double uSplit = rng.Uniform();
    const double uBad = rng.Uniform();
    const uint8_t badMask = static_cast<uint8_t>(1 + rng.Below(255));

    std::vector<uint8_t> garbage;
    if (uGarbage < m_options.garbageRate)
        for (std::size_t i = 0; i < garbageCount; ++i) garbage.push_back(static_cast<uint8_t>(rng.Below(255)));
    std::vector<uint8_t> wire = sent.frame;
    if (uBad < m_options.badCheckRate) {
        wire.back() ^= badMask;
        sent.corrupted = true;
    }
    std::vector<std::size_t> cuts;  // split points inside the frame
    if (uSplit < m_options.splitRate && wire.size() >= 2) {
        const std::size_t parts = std::min<std::size_t>(2 + rng.Below(3), wire.size());
        while (cuts.size() + 1 < parts) {
            const std::size_t c = 1 + rng.Below(wire.size() - 1);
            if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
        }
        std::sort(cuts.begin(), cuts.end());
    }

    double due = std::max({at, m_now, m_lastWriteDue});
    sent.time = due;
    sent.serial = m_sentSerial++;
    sent.garbageBefore = garbage.size();
    sent.writes = cuts.size() + 1;
    const double pause = m_options.splitPauseMs / 1000.0 * std::max(m_options.speed, 1e-9);
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : wire.size();
        LineWrite w;
        w.due = due;
        if (k == 0) w.bytes = garbage;
        w.bytes.insert(w.bytes.end(), wire.begin() + static_cast<std::ptrdiff_t>(from),
                       wire.begin() + static_cast<std::ptrdiff_t>(to));
        m_writes.push_back(std::move(w));
        from = to;
        if (k < cuts.size()) due += pause;
    }
    m_lastWriteDue = due;
    WriteLogLine(m_sentLog.get(), sent.time, sent.frame);
    m_sent.push_back(std::move(sent));
}

void RigSim::ParseInput()
{
    std::size_t consumed = 0;  // bytes of m_input already taken as frames or stray
    std::size_t j = 0;
    while (j + 1 < m_input.size()) {
        std::optional<Device> device = CommandDevice(m_input[j], m_input[j + 1]);
        std::size_t run = 0;
        while (run < j - consumed && m_input[j - 1 - run] == 0xFF) ++run;
        if (!device || run < kPreambleMin) {
            ++j;
            continue;
        }
        if (j + 4 > m_input.size()) break;  // code and length still to come
        const std::size_t length = m_input[j + 3];
        const std::size_t end = j + 4 + length + 1;
        if (end > m_input.size()) break;
        const std::size_t start = j - run;
        std::span<const uint8_t> covered(m_input.data() + j, 4 + length);
        ReceivedFrame frame;
        frame.time = m_now;
        frame.device = *device;
        frame.code = m_input[j + 2];
        frame.payload.assign(m_input.begin() + static_cast<std::ptrdiff_t>(j + 4),
                             m_input.begin() + static_cast<std::ptrdiff_t>(j + 4 + length));
        frame.bytes.assign(m_input.begin() + static_cast<std::ptrdiff_t>(start),
                           m_input.begin() + static_cast<std::ptrdiff_t>(end));
        frame.checkOk = Xor(covered) == m_input[end - 1];
        if (!frame.checkOk) {
            // Perhaps no frame at all: look again from the next byte.
            m_received.push_back(frame);
            WriteLogLine(m_receivedLog.get(), frame.time, frame.bytes);
            if (m_receivedHook) m_receivedHook(frame);
            ++j;
            continue;
        }
        m_strayBytes += start - consumed;
        consumed = end;
        j = end;
        m_received.push_back(frame);
        WriteLogLine(m_receivedLog.get(), frame.time, frame.bytes);
        HandleFrame(frame);
        if (m_receivedHook) m_receivedHook(frame);
    }
    // Keep what may still become a frame: an incomplete one from its preamble on, otherwise the
    // tail that could hold the start of the next (the scan starts over at every call).
    constexpr std::size_t kTail = 16;
    std::size_t keep;
    if (j + 1 < m_input.size()) {
        std::size_t run = 0;
        while (run < j - consumed && m_input[j - 1 - run] == 0xFF) ++run;
        keep = j - run;
    } else {
        keep = m_input.size() > kTail ? m_input.size() - kTail : 0;
    }
    keep = std::max(keep, consumed);
    m_strayBytes += keep - consumed;
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(keep));
}

void RigSim::HandleFrame(const ReceivedFrame& frame)
{
    switch (frame.device) {
    case Device::Probe: HandleProbe(frame); break;
    case Device::Box: HandleBox(frame); break;
    case Device::Display: HandleDisplay(frame); break;
    case Device::DepthUnit: HandleDepth(frame); break;
    case Device::Gamma: HandleGamma(frame); break;
    }
}

// ---- Clocks

platform::DateTimeFields RigSim::ClockAt(double seconds, double offset) const
{
    return CivilFromSeconds(SecondsOf(m_options.clockStart) + static_cast<long long>(std::floor(seconds + offset)));
}

std::vector<uint8_t> RigSim::ProbeClockPayload10() const
{
    const platform::DateTimeFields t = ClockAt(m_now, m_probeClockOffset);
    std::vector<uint8_t> p(10, 0);
    p[0] = 0x06;
    PutU16(p, 1, static_cast<uint16_t>(t.year));
    p[4] = ToBcd(t.year - 2000);
    p[5] = ToBcd(t.month);
    p[6] = ToBcd(t.day);
    p[7] = ToBcd(t.hour);
    p[8] = ToBcd(t.minute);
    p[9] = ToBcd(t.second);
    return p;
}

// ---- Directional probe

std::vector<uint8_t> RigSim::RealtimePayload()
{
    SplitMix64 rng(Mix(m_options.seed, 0x25, m_deviceSerial[0]));
    ProbeRealtimeValues v;
    if (m_nextRealtime) {
        v = *m_nextRealtime;
        m_nextRealtime.reset();
    } else {
        auto u = [&](double lo, double hi) { return static_cast<float>(lo + (hi - lo) * rng.Uniform()); };
        v.floats[0] = u(0, 180);    // inclination
        v.floats[1] = u(0, 360);    // azimuth
        v.floats[2] = std::round(u(20, 120) * 10.f) / 10.f;  // temperature, 0.1 degree steps
        v.floats[3] = u(0, 360);
        v.floats[4] = u(0, 360);
        v.floats[5] = u(-90, 90);
        v.floats[6] = u(0.98, 1.02);
        v.floats[7] = u(0.45, 0.55);
        for (int i = 8; i < 14; ++i) v.floats[static_cast<std::size_t>(i)] = u(-1, 1);
        for (int i = 14; i < 20; ++i) v.floats[static_cast<std::size_t>(i)] = std::round(u(-30000, 30000));
        v.battery = std::round(u(20, 30) * 10.f) / 10.f;
        v.averageGamma = static_cast<uint16_t>(rng.Below(300));
        v.upGamma = static_cast<uint16_t>(rng.Below(300));
        v.downGamma = static_cast<uint16_t>(rng.Below(300));
        v.toolfaceCount = static_cast<uint16_t>(rng.Below(65536));
        v.rotation = static_cast<uint8_t>(rng.Below(256));
        v.last = {static_cast<uint16_t>(rng.Below(65536)), static_cast<uint16_t>(rng.Below(65536))};
    }

    std::vector<uint8_t> p(97, 0);
    ProbeRealtimeValues seen = v;
    if (m_options.probeDataFormat != 0) {
        for (std::size_t i = 0; i < 20; ++i) PutF32(p, 4 * i, v.floats[i]);
        PutF32(p, 80, v.battery);
        PutU16(p, 84, v.averageGamma);
        PutU16(p, 86, v.upGamma);
        PutU16(p, 88, v.downGamma);
        PutU16(p, 90, v.toolfaceCount);
        p[92] = v.rotation;
        PutU16(p, 93, v.last[0]);
        PutU16(p, 95, v.last[1]);
    } else {
        for (std::size_t i = 0; i < 8; ++i) PutF32(p, 4 * i, v.floats[i]);
        const float wireTemperature = v.floats[2] * 10.f;
        PutF32(p, 8, wireTemperature);
        for (std::size_t i = 0; i < 6; ++i) {
            PutF32(p, 56 + 4 * i, v.floats[8 + i]);   // Gx..Mz travel in the second block
            PutF32(p, 32 + 4 * i, v.floats[14 + i]);  // the six further values in the first
        }
        const float wireBattery = v.battery * 5.f;
        PutF32(p, 80, wireBattery);
        uint8_t plain[8] = {static_cast<uint8_t>(v.averageGamma & 0xFF), static_cast<uint8_t>(v.averageGamma >> 8),
                            static_cast<uint8_t>(v.upGamma & 0xFF), static_cast<uint8_t>(v.upGamma >> 8),
                            static_cast<uint8_t>(rng.Below(256)), static_cast<uint8_t>(rng.Below(256)),
                            static_cast<uint8_t>(rng.Below(256)), static_cast<uint8_t>(rng.Below(256))};
        DesCipher des;
        des.SetKey(m_options.desKey);
        des.EncryptBlock(plain);
        std::copy(des.Result().begin(), des.Result().begin() + 8, p.begin() + 88);
        p[96] = static_cast<uint8_t>(rng.Below(256));
        // The fields that overlap the enciphered block read its cipher bytes.
        seen.floats[2] = wireTemperature / 10.f;
        seen.battery = wireBattery / 5.f;
        seen.downGamma = GetU16(p, 88);
        seen.toolfaceCount = GetU16(p, 90);
        seen.rotation = p[92];
        seen.last = {GetU16(p, 93), GetU16(p, 95)};
    }
    m_lastRealtime = seen;
    return p;
}

std::vector<uint8_t> RigSim::StoredProbeRecord(uint32_t index)
{
    SplitMix64 rng(Mix(m_options.seed, 0x303, index));
    int temperature = 200 + static_cast<int>(rng.Below(800));  // tenths
    int raw[6];
    for (int& r : raw) r = static_cast<int>(rng.Below(60001)) - 30000;
    platform::DateTimeFields t = CivilFromSeconds(SecondsOf(m_options.clockStart) - 86400 + 600LL * index);
    bool pump = rng.Below(2) == 1;
    int voltageTenths = 200 + static_cast<int>(rng.Below(100));
    if (index < m_options.probeSamples.size()) {
        const RigOptions::ProbeStoredSample& given = m_options.probeSamples[index];
        temperature = given.temperatureTenths;
        for (std::size_t i = 0; i < 6; ++i) raw[i] = given.raw[i];
        t = given.time;
        pump = given.pump;
        voltageTenths = given.voltageTenths;
    }
    if (m_options.probeDataFormat != 0) {
        std::vector<uint8_t> p(29, 0);
        PutU32(p, 0, index);
        PutI16(p, 4, temperature);
        for (std::size_t i = 0; i < 6; ++i) PutI16(p, 6 + 2 * i, raw[i]);
        p[18] = ToBcd(t.second);
        p[19] = ToBcd(t.minute);
        p[20] = ToBcd(t.hour);
        p[21] = ToBcd(t.day);
        p[22] = 0;
        p[23] = ToBcd(t.month);
        p[24] = ToBcd(t.year - 2000);
        PutU16(p, 26, static_cast<uint16_t>(voltageTenths));
        p[28] = pump ? 1 : 0;
        return p;
    }
    std::vector<uint8_t> p(30, 0);
    PutU32(p, 0, index);
    for (std::size_t i = 0; i < 6; ++i) PutI16(p, 4 + 2 * i, raw[i]);
    p[20] = ToBcd(t.year - 2000);
    p[21] = ToBcd(t.month);
    p[22] = ToBcd(t.day);
    p[23] = ToBcd(t.hour);
    p[24] = ToBcd(t.minute);
    p[25] = ToBcd(t.second);
    p[26] = pump ? 1 : 0;
    p[27] = static_cast<uint8_t>(voltageTenths / 2);  // fifths of a volt
    PutI16(p, 28, temperature);
    return p;
}

void RigSim::HandleProbe(const ReceivedFrame& f)
{
    if (Silent(Device::Probe)) return;
    const double at = m_now + m_options.replyDelay;
    const auto& p = f.payload;
    switch (f.code) {
    case 0x00: {
        std::vector<uint8_t> reply{0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x05, 0x01, 0x05, 0x00, 0x00, 0x01};
        if (m_options.probeDataFormat != 0) reply[3] = 0x02;  // another firmware, the usual layout
        Reply(Device::Probe, 0x00, reply, at);
        break;
    }
    case 0x02:
        if (p.size() >= 3 && p[0] == 0xFF && p[1] == m_options.clearWord[0] && p[2] == m_options.clearWord[1]) {
            m_storedProbeRecords = 0;
            Reply(Device::Probe, 0x02, {}, at);
        }
        break;
    case 0x03: {
        std::vector<uint8_t> count(4, 0);
        PutU32(count, 0, static_cast<uint32_t>(m_storedProbeRecords));
        Reply(Device::Probe, 0x03, count, at);
        for (int i = 0; i < m_storedProbeRecords; ++i)
            Reply(Device::Probe, 0x03, StoredProbeRecord(static_cast<uint32_t>(i)), at + m_options.chunkInterval * (i + 1));
        break;
    }
    case 0x04: {
        std::vector<uint8_t> reply{0x00};
        reply.insert(reply.end(), m_storageSettings.begin(), m_storageSettings.end());
        Reply(Device::Probe, 0x04, reply, at);
        break;
    }
    case 0x05: {
        if (p.size() >= m_storageSettings.size()) std::copy_n(p.begin(), m_storageSettings.size(), m_storageSettings.begin());
        std::vector<uint8_t> reply{0x00};
        reply.insert(reply.end(), m_storageSettings.begin(), m_storageSettings.end());
        Reply(Device::Probe, 0x05, reply, at);
        break;
    }
    case 0x0E:
        if (p.size() >= 9) {
            platform::DateTimeFields t;
            t.year = 2000 + FromBcd(p[3]);
            t.month = FromBcd(p[4]);
            t.day = FromBcd(p[5]);
            t.hour = FromBcd(p[6]);
            t.minute = FromBcd(p[7]);
            t.second = FromBcd(p[8]);
            m_probeClockOffset = static_cast<double>(SecondsOf(t) - SecondsOf(m_options.clockStart)) - std::floor(m_now);
            Reply(Device::Probe, 0x0E, ProbeClockPayload10(), at);
        }
        break;
    case 0x21: Reply(Device::Probe, 0x21, ProbeClockPayload10(), at); break;
    case 0x11: {
        if (p.size() < 2) break;
        std::array<uint8_t, PulseModeRecord::kSize> table{};
        WritePulseModeRecord(m_probeTable, table.data());
        for (int k = GetU16(p, 0), n = 0; k <= 6; ++k, ++n) {
            if (k == m_options.dropCodingChunk) continue;
            std::vector<uint8_t> chunk(34, 0);
            PutU16(chunk, 0, static_cast<uint16_t>(k));
            for (std::size_t b = 0; b < 32; ++b) {
                const std::size_t at207 = 32 * static_cast<std::size_t>(k) + b;
                chunk[2 + b] = at207 < table.size() ? table[at207] : 0x00;
            }
            Reply(Device::Probe, 0x11, chunk, at + m_options.chunkInterval * n);
        }
        break;
    }
    case 0x12: {
        if (p.size() < 34) break;
        const uint16_t k = GetU16(p, 0);
        if (k <= 6) {
            std::copy_n(p.begin() + 2, 32, m_staging.begin() + 32 * k);
            if (k == 6) m_probeTable = ReadPulseModeRecord(m_staging.data());
        }
        std::vector<uint8_t> ack(2, 0);
        PutU16(ack, 0, k);
        Reply(Device::Probe, 0x12, ack, at);
        break;
    }
    case 0x18: {
        SplitMix64 rng(Mix(m_options.seed, 0x24, m_deviceSerial[0]));
        std::vector<uint8_t> frame(8);
        for (uint8_t& b : frame) b = static_cast<uint8_t>(rng.Below(256));
        if (m_options.steeringFrame)
            frame.assign(m_options.steeringFrame->begin(), m_options.steeringFrame->end());
        Reply(Device::Probe, 0x18, frame, at);
        break;
    }
    case 0x19: Reply(Device::Probe, 0x19, RealtimePayload(), at); break;
    case 0x20: {
        const long long hold = static_cast<long long>(m_now);
        uint8_t state = m_streaming ? 1 : 13;
        if (!m_options.flowStates.empty()) {
            state = m_options.flowStates[std::min(m_flowPlayed, m_options.flowStates.size() - 1)];
            ++m_flowPlayed;
        }
        Reply(Device::Probe, 0x20,
              {0x00, 0x00, state, static_cast<uint8_t>(hold / 3600 % 100),
               static_cast<uint8_t>(hold % 3600 / 60), static_cast<uint8_t>(hold % 60)},
              at);
        break;
    }
    case 0x31:
        for (int k = 0, n = 0; k < 32; ++k) {
            if (k == m_options.dropCalibrationChunk) continue;
            std::vector<uint8_t> chunk(34, 0);
            PutU16(chunk, 0, static_cast<uint16_t>(k));
            std::copy_n(m_calibration.begin() + 32 * k, 32, chunk.begin() + 2);
            Reply(Device::Probe, 0x31, chunk, at + m_options.chunkInterval * n++);
        }
        break;
    case 0x32: {
        std::vector<uint8_t> info(23, 0);
        const char* number = "TP-2406-0017";
        for (std::size_t i = 0; number[i] && i < 16; ++i) info[i] = static_cast<uint8_t>(number[i]);
        PutU16(info, 19, 2023);
        info[21] = 11;
        info[22] = 8;
        Reply(Device::Probe, 0x32, info, at);
        break;
    }
    case 0x33: {
        std::vector<uint8_t> seconds(4, 0);
        PutU32(seconds, 0, 123456u + static_cast<uint32_t>(m_now));
        Reply(Device::Probe, 0x33, seconds, at);
        break;
    }
    case 0xD1: {
        SplitMix64 rng(Mix(m_options.seed, 0xD1, m_deviceSerial[0]));
        std::vector<uint8_t> reply(7);
        for (std::size_t i = 0; i < 4; ++i) reply[i] = ToBcd(static_cast<int>(rng.Below(100)));
        for (std::size_t i = 4; i < 7; ++i) reply[i] = static_cast<uint8_t>(rng.Below(256));
        Reply(Device::Probe, 0xD1, reply, at);
        break;
    }
    case 0xD2: {
        SplitMix64 rng(Mix(m_options.seed, 0xD2, m_deviceSerial[0]));
        std::vector<uint8_t> reply(58);
        for (uint8_t& b : reply) b = static_cast<uint8_t>(rng.Below(256));
        Reply(Device::Probe, 0xD2, reply, at);
        break;
    }
    default: break;  // 24 is answered above; commands the probe does not know stay unanswered
    }
}

// ---- Acquisition box

void RigSim::StartStream(double at)
{
    m_streaming = true;
    m_streamStart = at;
    m_streamPackets = 0;
    SynthOptions o;
    const int w = m_options.pulseWidth > 0 ? m_options.pulseWidth : m_probeTable.pulseWidth;
    o.pulseWidth = w > 0 ? w : 15;
    o.basePressure = m_options.scenario.basePressure;
    o.pulseHeight = m_options.scenario.pulseHeight;
    o.noiseSigma = m_options.scenario.noiseSigma;
    o.seed = Mix(m_options.seed, 0x5EED, m_streamCount);
    SplitMix64 tickRng(Mix(m_options.seed, 0x71C, m_streamCount));
    o.startTick = static_cast<uint16_t>(tickRng.Below(65536));
    o.startTime = ClockAt(at, m_probeClockOffset);
    o.leadTicks = 50.0;
    ++m_streamCount;
    m_synth = std::make_unique<PulseTrainSynth>(m_probeTable, o);
    m_scenarioStep = 0;
    m_defaultStep = -1;
}

void RigSim::ExtendSynth(std::size_t packetsNeeded)
{
    PulseTrainSynth& s = *m_synth;
    const double need = static_cast<double>(packetsNeeded * SamplePacket::kSamples) + 4.0 * s.PulseWidth() + 20.0;
    const PulseModeRecord& table = m_probeTable;
    auto playable = [&](int seq) { return seq >= 1 && seq <= 6 && !SequenceFields(table, seq).empty(); };
    while (s.Cursor() < need) {
        const double before = s.Cursor();
        const std::vector<ScenarioStep>& steps = m_options.scenario.steps;
        if (!steps.empty()) {
            const ScenarioStep& step = steps[m_scenarioStep++ % steps.size()];
            if (step.kind == ScenarioStep::Kind::Pause) {
                s.AddPause(step.seconds * 10.0);
            } else if (!step.random && step.values.size() == SequenceFields(table, step.sequence).size()) {
                s.AddTransmission(step.sequence, step.values);
            } else {
                s.AddRandomTransmission(step.sequence);
            }
        } else {
            // Survey once, then A and B by their counts.
            std::vector<int> cycle;
            for (int i = 0; i < std::max<int>(1, table.countA); ++i)
                if (playable(table.roleA)) cycle.push_back(table.roleA);
            for (int i = 0; i < std::max<int>(1, table.countB); ++i)
                if (playable(table.roleB)) cycle.push_back(table.roleB);
            if (m_defaultStep < 0) {
                m_defaultStep = 0;
                if (playable(table.roleC)) s.AddRandomTransmission(table.roleC);
            } else if (!cycle.empty()) {
                s.AddRandomTransmission(cycle[static_cast<std::size_t>(m_defaultStep++) % cycle.size()]);
            } else {
                s.AddPause(100.0);
            }
        }
        if (s.Cursor() <= before) s.AddPause(100.0);
    }
}

void RigSim::SendBoxPacket()
{
    const std::size_t j = m_streamPackets++;
    const double at = m_streamStart + static_cast<double>(j + 1);
    if (Silent(Device::Box)) return;
    ExtendSynth(j + 1);
    const SamplePacket packet = m_synth->PacketAt(j);
    std::vector<uint8_t> payload(64, 0);
    std::copy(packet.head.begin(), packet.head.end(), payload.begin());
    for (std::size_t k = 0; k < SamplePacket::kSamples; ++k) {
        PutU32(payload, 4 + 6 * k, static_cast<uint32_t>(PressureToCounts(packet.pressure[k])));
        PutU16(payload, 8 + 6 * k, packet.ticks[k]);
    }
    Reply(Device::Box, 0x03, payload, at, packet);
}

void RigSim::HandleBox(const ReceivedFrame& f)
{
    if (Silent(Device::Box)) return;
    const double at = m_now + m_options.replyDelay;
    switch (f.code) {
    case 0x01:
    case 0x02:
        Reply(Device::Box, f.code, {}, at);
        if (f.payload.empty()) StartStream(at);
        else m_streaming = false;
        break;
    case 0x04: Reply(Device::Box, 0x04, {}, at); break;
    default: break;
    }
}

// ---- Driller's display and depth unit

void RigSim::HandleDisplay(const ReceivedFrame& f)
{
    if (Silent(Device::Display)) return;
    const double at = m_now + m_options.replyDelay;
    switch (f.code) {
    case 0x00: Reply(Device::Display, 0x00, {}, at); break;
    case 0x06:
        // n + 3, 00, n bytes of text, 00
        if (f.payload.size() >= 3)
            m_displayTexts.emplace_back(f.payload.begin() + 2, f.payload.end() - 1);
        Reply(Device::Display, 0x06, {}, at);
        break;
    default: break;  // clock, mode, range, pressures, values and pump state are not answered
    }
}

void RigSim::HandleDepth(const ReceivedFrame& f)
{
    if (Silent(Device::DepthUnit)) return;
    const double at = m_now + m_options.replyDelay;
    switch (f.code) {
    case 0x00: Reply(Device::DepthUnit, 0x00, {}, at); break;
    case 0x01: {
        const auto& list = m_options.depthReadings;
        if (!list.empty()) {
            const DepthReadingStep& step = list[std::min(m_depthPlayed, list.size() - 1)];
            if (m_depthPlayed < list.size()) ++m_depthPlayed;
            m_encoder = static_cast<int32_t>(step.count + m_depthCountOffset);
            m_hookload = step.hookload;
        }
        const int32_t count = m_depthReversed ? 20000 - m_encoder : m_encoder;
        std::vector<uint8_t> reading(8, 0);
        PutU32(reading, 0, static_cast<uint32_t>(count));
        PutU16(reading, 6, m_hookload);
        Reply(Device::DepthUnit, 0x01, reading, at);
        break;
    }
    case 0x02:
        m_depthReversed = !m_depthReversed;
        Reply(Device::DepthUnit, 0x02, {}, at);
        break;
    case 0x03: {
        // The count as the unit reports it reads 10000 from here on.
        const int32_t shown = m_depthReversed ? 20000 - m_encoder : m_encoder;
        const int64_t shift = m_depthReversed ? shown - 10000 : 10000 - shown;
        m_depthCountOffset += shift;
        m_encoder = static_cast<int32_t>(m_encoder + shift);
        Reply(Device::DepthUnit, 0x03, {}, at);
        break;
    }
    default: break;
    }
}

// ---- Gamma probe

void RigSim::HandleGamma(const ReceivedFrame& f)
{
    if (Silent(Device::Gamma)) return;
    const double at = m_now + m_options.replyDelay;
    const auto& p = f.payload;
    switch (f.code) {
    case 0x02:
        m_storedGammaRecords = 0;
        Reply(Device::Gamma, 0x02, {}, at);
        break;
    case 0x03: {
        std::vector<uint8_t> count(4, 0);
        PutU32(count, 0, static_cast<uint32_t>(m_storedGammaRecords));
        Reply(Device::Gamma, 0x03, count, at);
        // Records numbered from 0: counts at 0, 2 and 4, BCD second, minute, hour and day at 10
        // to 13 of the record, which follows the number.
        for (int i = 0; i < m_storedGammaRecords; ++i) {
            RigOptions::GammaStoredSample sample;
            if (static_cast<std::size_t>(i) < m_options.gammaSamples.size()) {
                sample = m_options.gammaSamples[static_cast<std::size_t>(i)];
            } else {
                SplitMix64 rng(Mix(m_options.seed, 0x6303, static_cast<uint64_t>(i)));
                sample.up = static_cast<uint16_t>(rng.Below(400));
                sample.down = static_cast<uint16_t>(rng.Below(400));
                sample.average = static_cast<uint16_t>(rng.Below(400));
                const platform::DateTimeFields t = CivilFromSeconds(SecondsOf(m_options.clockStart) - 3600 + 60LL * i);
                sample.second = ToBcd(t.second);
                sample.minute = ToBcd(t.minute);
                sample.hour = ToBcd(t.hour);
                sample.day = ToBcd(t.day);
            }
            std::vector<uint8_t> record(4 + 14, 0);
            PutU32(record, 0, static_cast<uint32_t>(i));
            PutU16(record, 4, sample.up);
            PutU16(record, 6, sample.down);
            PutU16(record, 8, sample.average);
            record[14] = sample.second;
            record[15] = sample.minute;
            record[16] = sample.hour;
            record[17] = sample.day;
            Reply(Device::Gamma, 0x03, record, at + m_options.chunkInterval * (i + 1));
        }
        break;
    }
    case 0x04:
        if (p.size() >= 4) {
            m_gammaDelay = GetU16(p, 0);
            m_gammaStorageInterval = GetU16(p, 2);
        }
        Reply(Device::Gamma, 0x04, {}, at);
        break;
    case 0x05: {
        std::vector<uint8_t> reply(4, 0);
        PutU16(reply, 0, m_gammaDelay);
        PutU16(reply, 2, m_gammaStorageInterval);
        Reply(Device::Gamma, 0x05, reply, at);
        break;
    }
    case 0x0E:
        if (p.size() >= 7) {
            platform::DateTimeFields t;
            t.second = FromBcd(p[0]);
            t.minute = FromBcd(p[1]);
            t.hour = FromBcd(p[2]);
            t.day = FromBcd(p[3]);
            t.month = FromBcd(p[5]);
            t.year = 2000 + FromBcd(p[6]);
            m_gammaClockOffset = static_cast<double>(SecondsOf(t) - SecondsOf(m_options.clockStart)) - std::floor(m_now);
            Reply(Device::Gamma, 0x0E, {}, at);
        }
        break;
    case 0x0F: {
        const platform::DateTimeFields t = ClockAt(m_now, m_gammaClockOffset);
        Reply(Device::Gamma, 0x0F,
              {ToBcd(t.second), ToBcd(t.minute), ToBcd(t.hour), ToBcd(t.day), static_cast<uint8_t>(DayOfWeek(t)),
               ToBcd(t.month), ToBcd(t.year - 2000)},
              at);
        break;
    }
    case 0x10:
        if (!p.empty()) m_gammaSampling = p[0];
        Reply(Device::Gamma, 0x10, {}, at);
        break;
    case 0x11: Reply(Device::Gamma, 0x11, {m_gammaSampling}, at); break;
    case 0x12:
        m_gammaUsageZero = m_now;
        Reply(Device::Gamma, 0x12, {}, at);
        break;
    case 0x13: {
        std::vector<uint8_t> reply(4, 0);
        PutU32(reply, 0, static_cast<uint32_t>(GammaUsageSeconds()));
        Reply(Device::Gamma, 0x13, reply, at);
        break;
    }
    case 0x15: {
        std::vector<uint8_t> reply{'G', 'M', '2', '4', '0', '0', '0', '1', 0x24, 0x05, 0x20};
        Reply(Device::Gamma, 0x15, reply, at);
        break;
    }
    case 0x19: {
        SplitMix64 rng(Mix(m_options.seed, 0x6325, m_deviceSerial[4]));
        std::vector<uint8_t> reply(9, 0);
        for (std::size_t c = 0; c < 3; ++c) PutU16(reply, 2 * c, static_cast<uint16_t>(rng.Below(400)));
        reply[6] = static_cast<uint8_t>(rng.Below(2));
        PutU16(reply, 7, static_cast<uint16_t>(rng.Below(65536)));
        Reply(Device::Gamma, 0x19, reply, at);
        break;
    }
    default: break;
    }
}

// ======================================================================== PtyRig

PtyRig::PtyRig(RigOptions options) : m_sim(std::move(options)), m_speed(std::max(m_sim.Options().speed, 1e-6))
{
    auto fail = [this](const std::string& what) {
        const std::string text = what + ": " + std::strerror(errno);
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
        for (int& fd : m_wakePipe)
            if (fd >= 0) ::close(fd);
        throw std::runtime_error(text);
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) fail("posix_openpt");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) fail("unlockpt");
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) fail("ptsname");
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) fail("open " + m_slavePath);
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe");
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    m_sim.SetReceivedHook([this](const ReceivedFrame&) { m_receivedCv.notify_all(); });
}

PtyRig::~PtyRig()
{
    Stop();
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    for (int fd : m_wakePipe)
        if (fd >= 0) ::close(fd);
}

double PtyRig::SimNow() const
{
    if (!m_started) return 0.0;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - m_start;
    return wall.count() * m_speed;
}

void PtyRig::Start()
{
    if (m_thread.joinable()) return;
    m_stop = false;
    m_start = std::chrono::steady_clock::now();
    m_started = true;
    m_thread = std::thread([this] { Loop(m_stop, 0.0); });
}

void PtyRig::Stop()
{
    if (!m_thread.joinable()) return;
    m_stop = true;
    Wake();
    m_thread.join();
}

void PtyRig::Run(const std::atomic<bool>& stop, double maxSimSeconds)
{
    m_start = std::chrono::steady_clock::now();
    m_started = true;
    Loop(stop, maxSimSeconds);
}

void PtyRig::Wake()
{
    const uint8_t b = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakePipe[1], &b, 1);
}

std::vector<ReceivedFrame> PtyRig::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sim.Received();
}

std::vector<SentFrame> PtyRig::Sent()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sim.Sent();
}

bool PtyRig::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_receivedCv.wait_for(lock, timeout, [&] { return m_sim.Received().size() >= count; });
}

void PtyRig::InjectRaw(std::span<const uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sim.InjectRaw(bytes, SimNow());
    }
    Wake();
}

void PtyRig::Loop(const std::atomic<bool>& stop, double maxSimSeconds)
{
    const double speed = m_speed;
    std::vector<uint8_t> pending;  // bytes the master could not take yet
    uint8_t buffer[4096];
    while (!stop.load()) {
        const double now = SimNow();
        if (maxSimSeconds > 0.0 && now >= maxSimSeconds) break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (LineWrite& w : m_sim.TakeDueWrites(now)) pending.insert(pending.end(), w.bytes.begin(), w.bytes.end());
        }
        while (!pending.empty()) {
            const ssize_t n = ::write(m_master, pending.data(), pending.size());
            if (n <= 0) break;  // full: try again when the master can take more
            pending.erase(pending.begin(), pending.begin() + n);
        }
        double next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            next = m_sim.NextDue();
        }
        int timeoutMs = 50;
        if (!pending.empty()) timeoutMs = 2;
        else if (next < kInfinity) timeoutMs = std::clamp(static_cast<int>(std::ceil((next - SimNow()) / speed * 1000.0)), 0, 50);
        if (maxSimSeconds > 0.0)
            timeoutMs = std::min(timeoutMs, std::max(0, static_cast<int>(std::ceil((maxSimSeconds - SimNow()) / speed * 1000.0))));
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN)
            while (::read(m_wakePipe[0], buffer, sizeof buffer) > 0) {
            }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sim.Receive(std::span<const uint8_t>(buffer, static_cast<std::size_t>(n)), SimNow());
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while the slave is held open; never spin if it does.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

}  // namespace sim
