#pragma once
// Stand-ins for what the depth dialog's window hands the tracker (frame coefficients, clock,
// check boxes, pipe tally, the notice after a correction), a working folder with Save/, and
// byte helpers that read hex strings as written.

#include "depth/tracking/depth_tracker.h"
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/ole_datetime.h"
#include "platform/text.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace depthtest {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Changes some of the tracker's state in place, as a test's starting point.
template <class Change>
void EditState(depth::DepthTracker& tracker, Change&& change)
{
    depth::DepthState state = tracker.State();
    change(state);
    tracker.SetState(state);
}

// "FF 00 1A" -> bytes.
inline Bytes Hex(std::string_view text)
{
    Bytes out;
    std::istringstream in{std::string(text)};
    std::string pair;
    while (in >> pair)
        out.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    return out;
}

inline Bytes FloatBytes(float value)
{
    Bytes b(4);
    platform::StoreF32(b.data(), value);
    return b;
}

inline float FloatFromHex(std::string_view text)
{
    return platform::LoadF32(Hex(text).data());
}

inline Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t size)
{
    if (offset + size > bytes.size())
        return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// A float with four decimals, for figures such as 1000.4083.
inline std::string Four(float value)
{
    return platform::FormatC("%.4f", static_cast<double>(value));
}

// The test clock: 2024-06-30 12:34:56 (A5 5A BB C6 30 34 E6 40 as an OLE date).
inline platform::OleDateTime TestClock(int secondsLater = 0)
{
    platform::OleDateTime t = platform::MakeDateTime({2024, 6, 30, 12, 34, 56});
    t.date += secondsLater / 86400.0;
    return t;
}

// The 8 payload bytes of a reading: count, two unused bytes, raw hookload.
inline std::array<uint8_t, 8> Reading(int32_t count, uint16_t raw)
{
    std::array<uint8_t, 8> p{};
    platform::StoreI32(p.data(), count);
    p[4] = 0xEE;  // not used
    p[5] = 0xEE;
    platform::StoreU16(p.data() + 6, raw);
    return p;
}

class StandInHost : public depth::DepthTrackerHost {
public:
    depth::GammaCoefficients Coefficients() const override { return coefficients; }
    platform::OleDateTime Now() const override { return now; }
    bool IsChecked(int id) const override
    {
        const auto it = boxes.find(id);
        return it != boxes.end() && it->second;
    }
    void SetChecked(int id, bool checked) override { boxes[id] = checked; }
    void GammaDepthCorrected(float correction) override
    {
        corrections.push_back(correction);
        if (onCorrected)
            onCorrected();
    }

    depth::GammaCoefficients coefficients = kDefaultGammaCoefficients;  // the frame's defaults 1, 0, 0, 0, 1, 0, 0
    platform::OleDateTime now = TestClock();
    std::map<int, bool> boxes;
    std::vector<float> corrections;
    std::function<void()> onCorrected;
};

// The tally's matching rule over a list of kelly-down depths.
class StandInTally : public depth::PipeTally {
public:
    bool WindowExists() const override { return exists; }
    bool MatchTallyDepth(float* correction, float* holeDepth, float currentHoleDepth) override
    {
        ++matchCalls;
        const float tol = std::fabs(tolerance);
        for (float v : kellyDown) {
            if (v - tol < currentHoleDepth && currentHoleDepth <= v + tol) {
                *holeDepth = v;
                *correction = v - currentHoleDepth;
                return true;
            }
        }
        return false;
    }
    void HighlightCurrentPipe(float holeDepth) override { highlights.push_back(holeDepth); }

    bool exists = true;
    float tolerance = 2.0f;
    std::vector<float> kellyDown;
    int matchCalls = 0;
    std::vector<float> highlights;
};

// A settings reader that fails as a read error errno err would (the file is there).
inline depth::DepthTracker::FileReader FailingRead(int err)
{
    return [err](const fs::path& path, std::string* error) -> std::optional<std::vector<uint8_t>> {
        *error = platform::FileErrorText("cannot read", path, err);
        return std::nullopt;
    };
}

// A travel model that gives fixed travels (mm) for chosen counts, 0 for others.
class StandInTravel : public depth::BlockTravelModel {
public:
    std::optional<float> CountsToTravel(int32_t count) const override
    {
        const auto it = travels.find(count);
        return it == travels.end() ? 0.0f : it->second;
    }
    std::map<int32_t, float> travels;
};

// A tracker that notes the two stretch calls in order before doing them.
class RecordingTracker : public depth::DepthTracker {
public:
    using DepthTracker::DepthTracker;
    struct Call {
        std::string log;
        float newHoleDepth;
        float correction;
    };
    std::optional<depth::FileFailure> CorrectDepthLog(float newHoleDepth, float correction) override
    {
        calls.push_back({"depth", newHoleDepth, correction});
        return DepthTracker::CorrectDepthLog(newHoleDepth, correction);
    }
    std::optional<depth::FileFailure> CorrectGammaDepthLog(float newHoleDepth, float correction) override
    {
        calls.push_back({"gamma", newHoleDepth, correction});
        return DepthTracker::CorrectGammaDepthLog(newHoleDepth, correction);
    }
    std::vector<Call> calls;
};

// A fresh working folder with an empty Save/, current for the test.
class DepthFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = testenv::FreshDir(std::string("depth-") + info->test_suite_name() + "-" + info->name());
        fs::create_directory(m_dir / "Save");
        m_cwd = std::make_unique<testenv::ScopedCurrentDir>(m_dir);
    }
    void TearDown() override { m_cwd.reset(); }

    Bytes Read(const char* relative) const { return testenv::ReadFileBytes(m_dir / relative); }
    void Write(const char* relative, const Bytes& bytes) const { testenv::WriteFileBytes(m_dir / relative, bytes); }
    bool Exists(const char* relative) const { return fs::exists(m_dir / relative); }

    fs::path m_dir;
    std::unique_ptr<testenv::ScopedCurrentDir> m_cwd;
};

}  // namespace depthtest
