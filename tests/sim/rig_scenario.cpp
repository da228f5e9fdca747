// The simulated rig's text files: scenarios, depth readings and frame logs.

#include "sim/rig_sim.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

// Reads the rig's text inputs and writes and reads back its frame logs. The two loaders take a
// whole file into a string and pass it to the matching parser, which works line by line and treats
// '#' as the start of a comment. A parser fills a local result and moves it to the caller's object
// only at the end, so a bad line leaves that object as it was and gives an error with the line
// number. Frame logs are read leniently instead: a line that does not parse is skipped.
bool ParseFieldValue(const std::string& word, FieldValue& out)
{
    // The word must be used up completely, so "1.5x" fails because strtod stops at the x.
    // Infinities and NaN, which strtod accepts, are refused as well.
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
    // Each item between commas must be a whole number from 0 to 16: "raw:3,16" gives the symbols 3
    // and 16, while "raw:3,,4" fails on its empty item.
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
    // Searching through DeviceName keeps the two directions in step. It relies on the Device
    // values running from 0 to kDeviceCount - 1 without gaps.
    for (int d = 0; d < kDeviceCount; ++d)
        if (name == DeviceName(static_cast<Device>(d))) return static_cast<Device>(d);
    return std::nullopt;
}

bool ParseScenario(const std::string& text, Scenario& out, std::string* error)
{
    // Settings the text does not mention keep the defaults of Scenario. A repeated setting
    // overwrites the earlier one, while steps are appended in the order written.
    Scenario s;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Captures by reference, so the message names the line being read when it is called. It
    // returns false so that a caller can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why + ": " + line;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // Without a '#', find gives npos and substr returns the whole line.
        const std::string body = line.substr(0, line.find('#'));
        std::istringstream words(body);
        std::string keyword;
        if (!(words >> keyword)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        // Accepts exactly one argument, a finite number not below low. It may write v before
        // refusing, which does no harm because v belongs to the local result.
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
            // A number too large for long comes back from strtol as its limit and so fails the
            // range check too.
            if (!end || *end != '\0' || n < 1 || n > 6) return fail("sequence outside 1..6");
            step.sequence = static_cast<int>(n);
            // "seq 3 *" asks for random values. Otherwise each further word is one field value;
            // their number is not compared with a coding table here.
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
            // The helper's lower bound includes 0, so the second test is what excludes a pause of
            // no length.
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
    // Binary mode leaves line ends as they are in the file; a '\r' before the newline counts as
    // white space when the parsers split words.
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
        // Extraction fails on an empty line, on text and on a count too large for long long. Only
        // a line of white space is skipped; the others fall through to the error.
        if (!(fields >> count)) {
            // The attempt to read a third word must fail, so "100 250 7" is refused. The ranges
            // are checked before the casts because these would silently wrap.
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

// Time 1.5 with the bytes FF 0A gives "1.500000 FF 0A", the form ReadFrameLog takes apart again.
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

// A file that cannot be opened gives an empty list, the same as a file without usable lines.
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
            // Exactly two characters are required, and one bad byte drops the whole frame rather
            // than returning a shortened one.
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

}  // namespace sim
