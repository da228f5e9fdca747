#pragma once
// The gamma coefficients and probe zero lengths of "Save/depth.ini", in the file's order from byte
// 53 on. The main frame holds the job's set; the decoded-value list converts with a copy of it.

struct GammaCoefficients {
    float envCoefficient = 0.0f;
    float mudExtraCounts = 0.0f;
    float gammaZeroLength = 0.0f;
    float dirZeroLength = 0.0f;
    float nearBitZeroLength = 0.0f;
    float lwdGammaZeroLength = 0.0f;
    float lwdResZeroLength = 0.0f;

    bool operator==(const GammaCoefficients&) const = default;
};

// What a job starts with when "Save/depth.ini" holds nothing.
inline constexpr GammaCoefficients kDefaultGammaCoefficients{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
