#pragma once
// Surveys of the directional probe: its calibration in both probe generations, the record of one
// stored survey, the two computations from raw sensor readings, and the minimum-curvature step
// of the trajectory table.
//
// Calibration block, 1024 bytes = 128 little-endian doubles, read from the probe in 32 chunks.
//   Default format, ProbeCalibration = block doubles 0-113 (912 bytes):
//     0-8 A_G (3x3 row-major)  9-11 b_G  12-14 unused  15-23 A_M  24-26 b_M  27-29 unused
//     30-113 twelve temperature polynomials of 7 coefficients, polynomial k at 30 + 7k:
//            2c = upper and 2c + 1 = lower bound of channel c (Gx, Gy, Gz, Mx, My, Mz)
//   Alternative format, CalibrationCoefficients (976 bytes), structure doubles <- block doubles:
//     0-41 <- 0-41 G polynomials    42-83 <- 80-121 M polynomials    84-88 <- 42-46 H0..H4
//     89-94 <- 47-52 L0..L5         95-103 <- 53-61 carried          104-112 <- 62-70 g matrix
//     113-121 <- 71-79 m matrix
// SurveyRecord, 80 bytes = 20 floats: inclination, azimuth, temperature, gravity toolface,
//   magnetic toolface, dip, GT, MT, corrected Gx..Mz, raw Gx..Mz.

#include "shared/survey_station.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kCalibrationBlockSize = 1024;

// A temperature polynomial c0..c6: c0*T^6 + ... + c5*T + c6.
using TemperaturePolynomial = std::array<double, 7>;

struct ProbeCalibration {
    std::array<double, 9> gMatrix;    // A_G, row-major
    std::array<double, 3> gOffset;    // b_G
    std::array<double, 3> reserved1;  // carried, not used
    std::array<double, 9> mMatrix;    // A_M
    std::array<double, 3> mOffset;    // b_M
    std::array<double, 3> reserved2;
    std::array<TemperaturePolynomial, 12> polynomials;

    static constexpr std::size_t kSize = 912;

    // Until a block is read: identity matrices, zero offsets, bounds of +4500 and -4500, so a
    // raw reading r normalises to r / 4500.
    ProbeCalibration();

    const TemperaturePolynomial& Upper(int channel) const { return polynomials[2 * channel]; }
    const TemperaturePolynomial& Lower(int channel) const { return polynomials[2 * channel + 1]; }

    bool operator==(const ProbeCalibration&) const = default;
};
static_assert(sizeof(ProbeCalibration) == ProbeCalibration::kSize);

// The first 912 bytes of a calibration block (or of a stored copy).
ProbeCalibration ReadProbeCalibration(const uint8_t* in912);
void WriteProbeCalibration(const ProbeCalibration& calibration, uint8_t* out912);

struct CalibrationCoefficients {
    std::array<TemperaturePolynomial, 6> gPolynomials{};  // upper, lower of Gx, Gy, Gz
    std::array<TemperaturePolynomial, 6> mPolynomials{};  // upper, lower of Mx, My, Mz
    std::array<double, 5> high{};                         // H0..H4
    std::array<double, 6> low{};                          // L0..L5
    std::array<double, 9> carried{};                      // not used by the computation
    std::array<double, 9> gMatrix{};                      // row-major
    std::array<double, 9> mMatrix{};

    static constexpr std::size_t kSize = 976;

    bool operator==(const CalibrationCoefficients&) const = default;
};
static_assert(sizeof(CalibrationCoefficients) == CalibrationCoefficients::kSize);

// Fills the structure from a whole 1024-byte calibration block by the table above.
void ParseCalibrationBlock(CalibrationCoefficients& out, const uint8_t* block1024);

// The structure's own 976-byte layout, doubles in structure order.
CalibrationCoefficients ReadCalibrationCoefficients(const uint8_t* in976);
void WriteCalibrationCoefficients(const CalibrationCoefficients& coefficients, uint8_t* out976);

struct SurveyRecord {
    float inclination = 0.0f;       // degrees
    float azimuth = 0.0f;           // degrees
    float temperature = 0.0f;       // probe temperature, deg C
    float gravityToolface = 0.0f;   // degrees
    float magneticToolface = 0.0f;  // degrees
    float dip = 0.0f;               // magnetic dip, degrees, -90..90
    float gt = 0.0f;                // total gravity
    float mt = 0.0f;                // total magnetic field
    std::array<float, 6> corrected{};  // Gx, Gy, Gz, Mx, My, Mz
    std::array<float, 6> raw{};        // signed 16-bit counts, Gx..Mz

    static constexpr std::size_t kSize = 80;

    bool operator==(const SurveyRecord&) const = default;
};
static_assert(sizeof(SurveyRecord) == SurveyRecord::kSize);

SurveyRecord ReadSurveyRecord(const uint8_t* in80);
void WriteSurveyRecord(const SurveyRecord& record, uint8_t* out80);

// (2 raw - (U(T) + L(T))) / (U(T) - L(T)).
double NormalizeSensor(double raw, double temperature, const TemperaturePolynomial& upper,
                       const TemperaturePolynomial& lower);
// The same value written as (raw - (U + L) / 2) / ((U - L) / 2).
double ApplyTemperatureCalibration(double temperature, double raw, const TemperaturePolynomial& upper,
                                   const TemperaturePolynomial& lower);

// Both computations read only the raw readings and the temperature and overwrite every other
// field. When the data cannot give finite results (equal polynomial bounds, a singular matrix,
// non-finite inputs, no gravity or field at all) they return false with every computed field 0.
// Stored azimuths and toolfaces lie in [0, 360) (the alternative magnetic toolface in [0, 360]),
// with no -0; a vertical hole (no cross-axis gravity) has azimuth 0.

// Default format (data-format flag other than 0).
bool ComputeSurvey(const ProbeCalibration& calibration, SurveyRecord& record);
// Alternative format (data-format flag 0): magnetometer x and z enter with reversed sign.
bool ComputeSurveyFromBlock(SurveyRecord& record, const CalibrationCoefficients& coefficients);

// Fills current's increments and its east, north and TVD from previous (stations in increasing
// measured depth); returns current.
SurveyStation& MinimumCurvatureStep(const SurveyStation& previous, SurveyStation& current);
