/*
 * Turns a probe's raw gravity and magnetic readings into inclination, azimuth, toolfaces, dip and
 * field totals, and steps a well path from one station to the next. Two calibration formats have a
 * computation each, and both go the same way: scale the six readings between temperature-dependent
 * bounds, correct them by matrix, derive the angles in double, then hand everything to Store. The
 * survey record is changed only there, so a failed computation leaves zeros in the computed fields
 * and keeps the temperature and raw readings. The remaining functions convert calibrations and
 * survey records to and from their byte layouts.
 */
#include "core/survey/survey_computation.h"

#include "platform/byte_io.h"
#include "shared/utilities.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// Degrees per radian as the alternative format's computation writes it.
constexpr double kDegreesPerRadian = 57.29577951308232;
// Default bounds of +4500 and -4500 scale a raw reading to raw / 4500, so 2250 becomes 0.5.
constexpr double kDefaultBound = 4500.0;

// Rounding or a reading slightly above full scale can push a sine or cosine past 1, where asin and
// acos return NaN.
double Clamp1(double x) { return std::clamp(x, -1.0, 1.0); }

// Coefficients run from the sixth power down to the constant in c[6].
double EvaluatePolynomial(const TemperaturePolynomial& c, double t)
{
    return c[0] * std::pow(t, 6.0) + c[1] * std::pow(t, 5.0) + c[2] * std::pow(t, 4.0) +
           c[3] * std::pow(t, 3.0) + c[4] * std::pow(t, 2.0) + c[5] * t + c[6];
}

// The two bounds at t, or false when they cannot scale a reading (equal or not finite).
bool Bounds(const TemperaturePolynomial& upper, const TemperaturePolynomial& lower, double t, double& u,
            double& l)
{
    u = EvaluatePolynomial(upper, t);
    l = EvaluatePolynomial(lower, t);
    // The difference is tested for overflow too: two finite bounds of opposite sign can be too far
    // apart for a double.
    return std::isfinite(u) && std::isfinite(l) && u - l != 0.0 && std::isfinite(u - l);
}

// A double beyond the float range must be caught before the cast, whose result would be undefined.
bool FitsFloat(double x) { return std::isfinite(x) && std::fabs(x) <= static_cast<double>(FLT_MAX); }

// The computed fields, kept in double until all are known to be finite.
struct SurveyResult {
    // Angles are in degrees. The zero defaults matter: a default-constructed result is what a
    // failure stores.
    double inclination = 0.0;
    double azimuth = 0.0;
    double gravityToolface = 0.0;
    double magneticToolface = 0.0;
    double dip = 0.0;
    double gt = 0.0;
    double mt = 0.0;
    std::array<double, 6> corrected{};
};

// Which stored angles may keep a value of 360: the alternative format's magnetic toolface gives
// 360 for a field along +x; every other angle lies in [0, 360).
enum class MagneticToolface { Below360, Through360 };

// An angle as a float: one just under 360 rounds up to 360.0f and is stored as 0 unless 360 is a
// value of its own, and -0 is stored as +0, so that readers comparing or formatting it see one zero.
float StoreAngle(double degrees, bool keep360 = false)
{
    // The comparisons need the rounded value: 359.99999 is below 360 as a double, but the nearest
    // float is 360.0f.
    const float f = static_cast<float>(degrees);
    return (f == 0.0f || (f == 360.0f && !keep360)) ? 0.0f : f;
}

// Stores the result, or zeroes every computed field when any of it is not a finite float.
bool Store(const SurveyResult& r, SurveyRecord& record, MagneticToolface toolfaceRange = MagneticToolface::Below360)
{
    // One bad value rejects the whole result, so a record never mixes fresh angles with zeroed
    // ones.
    bool ok = FitsFloat(r.inclination) && FitsFloat(r.azimuth) && FitsFloat(r.gravityToolface) &&
              FitsFloat(r.magneticToolface) && FitsFloat(r.dip) && FitsFloat(r.gt) && FitsFloat(r.mt);
    for (double v : r.corrected) ok = ok && FitsFloat(v);
    // The conditional yields a temporary, which the reference keeps alive until the function ends.
    const SurveyResult& s = ok ? r : SurveyResult{};
    // Inclination and dip skip StoreAngle because they do not wrap around at 360.
    record.inclination = static_cast<float>(s.inclination);
    record.azimuth = StoreAngle(s.azimuth);
    record.gravityToolface = StoreAngle(s.gravityToolface);
    record.magneticToolface = StoreAngle(s.magneticToolface, toolfaceRange == MagneticToolface::Through360);
    record.dip = static_cast<float>(s.dip);
    record.gt = static_cast<float>(s.gt);
    record.mt = static_cast<float>(s.mt);
    for (std::size_t i = 0; i < 6; ++i) record.corrected[i] = static_cast<float>(s.corrected[i]);
    return ok;
}

// With no cross-axis gravity the azimuth is undefined; both arguments of its atan2 are zeros whose
// signs follow the axial field, which would give 0 or 180. A vertical hole reports 0.
bool VerticalHole(double gx, double gy) { return gx == 0.0 && gy == 0.0; }

// Lets a computation zero the record's computed fields and return false in one statement.
bool Fail(SurveyRecord& record)
{
    Store(SurveyResult{}, record);
    return false;
}

// Solves a x = r for a 3x3 row-major matrix by Cramer's rule: each component is the adjugate
// row times r over the determinant. False when the matrix is singular or not finite.
bool SolveCramer(const std::array<double, 9>& a, const std::array<double, 3>& r, std::array<double, 3>& x)
{
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    // The test is for exactly zero; x is left untouched when it fails. A nearly singular matrix
    // passes, and Store then rejects results too large for a float.
    if (!std::isfinite(det) || det == 0.0) return false;
    // The adjugate is the transposed cofactor matrix, so row i belongs to component i of the
    // solution and the terms cannot be reordered by column.
    const double adjugate[3][3] = {
        {a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4]},
        {a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5]},
        {a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        x[i] = (adjugate[i][0] * r[0] + adjugate[i][1] * r[1] + adjugate[i][2] * r[2]) / det;
    }
    return true;
}

// Moves the reader on by 8 n bytes, so the order of calls in the readers below is the file layout.
void ReadDoubles(platform::ByteReader& in, double* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) out[i] = in.F64();
}

void WriteDoubles(platform::ByteWriter& out, const double* in, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) out.F64(in[i]);
}

// Copies as many bytes as were written, so the caller's buffer must hold the full size of the
// structure.
void CopyOut(const platform::ByteWriter& writer, uint8_t* out)
{
    std::copy(writer.bytes().begin(), writer.bytes().end(), out);
}

}  // namespace

ProbeCalibration::ProbeCalibration()
    : gMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1},
      gOffset{},
      reserved1{},
      mMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1},
      mOffset{},
      reserved2{},
      polynomials{}
{
    // Identity matrices, zero offsets and constant polynomials let an uncalibrated probe still
    // compute. Only the constant term is set, so the bounds are the same at every temperature:
    // +4500 for even k, -4500 for odd k.
    for (std::size_t k = 0; k < polynomials.size(); ++k) {
        polynomials[k][6] = (k % 2 == 0) ? kDefaultBound : -kDefaultBound;
    }
}

ProbeCalibration ReadProbeCalibration(const uint8_t* in912)
{
    platform::ByteReader in(in912, ProbeCalibration::kSize);
    ProbeCalibration c;
    // This order must match WriteProbeCalibration. The reserved doubles are read although no
    // computation here uses them, so that a calibration written back keeps them.
    ReadDoubles(in, c.gMatrix.data(), c.gMatrix.size());
    ReadDoubles(in, c.gOffset.data(), c.gOffset.size());
    ReadDoubles(in, c.reserved1.data(), c.reserved1.size());
    ReadDoubles(in, c.mMatrix.data(), c.mMatrix.size());
    ReadDoubles(in, c.mOffset.data(), c.mOffset.size());
    ReadDoubles(in, c.reserved2.data(), c.reserved2.size());
    for (TemperaturePolynomial& p : c.polynomials) ReadDoubles(in, p.data(), p.size());
    return c;
}

void WriteProbeCalibration(const ProbeCalibration& c, uint8_t* out912)
{
    platform::ByteWriter out;
    WriteDoubles(out, c.gMatrix.data(), c.gMatrix.size());
    WriteDoubles(out, c.gOffset.data(), c.gOffset.size());
    WriteDoubles(out, c.reserved1.data(), c.reserved1.size());
    WriteDoubles(out, c.mMatrix.data(), c.mMatrix.size());
    WriteDoubles(out, c.mOffset.data(), c.mOffset.size());
    WriteDoubles(out, c.reserved2.data(), c.reserved2.size());
    for (const TemperaturePolynomial& p : c.polynomials) WriteDoubles(out, p.data(), p.size());
    CopyOut(out, out912);
}

// Picks the coefficients out of a probe block by position. The block has the magnetic polynomials
// last, from double 80, whereas the 976-byte form below has them right after the gravity ones, so
// the two layouts cannot be exchanged.
void ParseCalibrationBlock(CalibrationCoefficients& out, const uint8_t* block1024)
{
    // Block double i starts at byte 8 i.
    const auto at = [block1024](std::size_t doubleIndex) { return block1024 + 8 * doubleIndex; };
    CalibrationCoefficients c;
    for (std::size_t k = 0; k < 6; ++k) {
        // Seven coefficients per polynomial: mPolynomials[2][3] is double 80 + 14 + 3 = 97, at
        // byte 776. The last one is double 121, so bytes from 976 on are not used.
        for (std::size_t i = 0; i < 7; ++i) {
            c.gPolynomials[k][i] = platform::LoadF64(at(7 * k + i));
            c.mPolynomials[k][i] = platform::LoadF64(at(80 + 7 * k + i));
        }
    }
    for (std::size_t i = 0; i < c.high.size(); ++i) c.high[i] = platform::LoadF64(at(42 + i));
    for (std::size_t i = 0; i < c.low.size(); ++i) c.low[i] = platform::LoadF64(at(47 + i));
    for (std::size_t i = 0; i < c.carried.size(); ++i) c.carried[i] = platform::LoadF64(at(53 + i));
    for (std::size_t i = 0; i < c.gMatrix.size(); ++i) c.gMatrix[i] = platform::LoadF64(at(62 + i));
    for (std::size_t i = 0; i < c.mMatrix.size(); ++i) c.mMatrix[i] = platform::LoadF64(at(71 + i));
    out = c;
}

CalibrationCoefficients ReadCalibrationCoefficients(const uint8_t* in976)
{
    platform::ByteReader in(in976, CalibrationCoefficients::kSize);
    CalibrationCoefficients c;
    // Same order as WriteCalibrationCoefficients; a change to one needs the same change in the
    // other.
    for (TemperaturePolynomial& p : c.gPolynomials) ReadDoubles(in, p.data(), p.size());
    for (TemperaturePolynomial& p : c.mPolynomials) ReadDoubles(in, p.data(), p.size());
    ReadDoubles(in, c.high.data(), c.high.size());
    ReadDoubles(in, c.low.data(), c.low.size());
    ReadDoubles(in, c.carried.data(), c.carried.size());
    ReadDoubles(in, c.gMatrix.data(), c.gMatrix.size());
    ReadDoubles(in, c.mMatrix.data(), c.mMatrix.size());
    return c;
}

void WriteCalibrationCoefficients(const CalibrationCoefficients& c, uint8_t* out976)
{
    platform::ByteWriter out;
    for (const TemperaturePolynomial& p : c.gPolynomials) WriteDoubles(out, p.data(), p.size());
    for (const TemperaturePolynomial& p : c.mPolynomials) WriteDoubles(out, p.data(), p.size());
    WriteDoubles(out, c.high.data(), c.high.size());
    WriteDoubles(out, c.low.data(), c.low.size());
    WriteDoubles(out, c.carried.data(), c.carried.size());
    WriteDoubles(out, c.gMatrix.data(), c.gMatrix.size());
    WriteDoubles(out, c.mMatrix.data(), c.mMatrix.size());
    CopyOut(out, out976);
}

SurveyRecord ReadSurveyRecord(const uint8_t* in80)
{
    // Twenty floats: eight single values, six corrected and six raw readings. Temperature stands
    // third, between the computed angles, and nothing is recomputed on reading.
    platform::ByteReader in(in80, SurveyRecord::kSize);
    SurveyRecord r;
    r.inclination = in.F32();
    r.azimuth = in.F32();
    r.temperature = in.F32();
    r.gravityToolface = in.F32();
    r.magneticToolface = in.F32();
    r.dip = in.F32();
    r.gt = in.F32();
    r.mt = in.F32();
    for (float& v : r.corrected) v = in.F32();
    for (float& v : r.raw) v = in.F32();
    return r;
}

void WriteSurveyRecord(const SurveyRecord& r, uint8_t* out80)
{
    platform::ByteWriter out;
    out.F32(r.inclination);
    out.F32(r.azimuth);
    out.F32(r.temperature);
    out.F32(r.gravityToolface);
    out.F32(r.magneticToolface);
    out.F32(r.dip);
    out.F32(r.gt);
    out.F32(r.mt);
    for (float v : r.corrected) out.F32(v);
    for (float v : r.raw) out.F32(v);
    CopyOut(out, out80);
}

double NormalizeSensor(double raw, double temperature, const TemperaturePolynomial& upper,
                       const TemperaturePolynomial& lower)
{
    // Maps the lower bound to -1, the midpoint to 0 and the upper bound to +1. Equal bounds would
    // divide by zero, so the caller checks them with Bounds first.
    const double u = EvaluatePolynomial(upper, temperature);
    const double l = EvaluatePolynomial(lower, temperature);
    return (2.0 * raw - (u + l)) / (u - l);
}

double ApplyTemperatureCalibration(double temperature, double raw, const TemperaturePolynomial& upper,
                                   const TemperaturePolynomial& lower)
{
    // The same mapping as NormalizeSensor in another form: bounds 5000 and 1000 turn 4000 into
    // (4000 - 3000) / 2000 = 0.5. Temperature comes before the reading here and after it there;
    // swapped arguments would still compile.
    const double u = EvaluatePolynomial(upper, temperature);
    const double l = EvaluatePolynomial(lower, temperature);
    return (raw - (u + l) / 2.0) / ((u - l) / 2.0);
}

bool ComputeSurvey(const ProbeCalibration& calibration, SurveyRecord& record)
{
    const double t = record.temperature;
    std::array<double, 6> n{};
    // Channels 0..2 are gravity x, y, z and 3..5 the magnetic field x, y, z; the matrices and
    // offsets below depend on this order.
    for (int c = 0; c < 6; ++c) {
        double u = 0.0, l = 0.0;
        if (!Bounds(calibration.Upper(c), calibration.Lower(c), t, u, l)) return Fail(record);
        n[c] = NormalizeSensor(record.raw[c], t, calibration.Upper(c), calibration.Lower(c));
    }

    SurveyResult r;
    const auto& ag = calibration.gMatrix;
    const auto& am = calibration.mMatrix;
    // Each row of the row-major matrix multiplies the scaled readings, and the offset is added
    // afterwards, in scaled units rather than raw ones.
    for (std::size_t i = 0; i < 3; ++i) {
        r.corrected[i] = ag[3 * i] * n[0] + ag[3 * i + 1] * n[1] + ag[3 * i + 2] * n[2] + calibration.gOffset[i];
        r.corrected[3 + i] =
            am[3 * i] * n[3] + am[3 * i + 1] * n[4] + am[3 * i + 2] * n[5] + calibration.mOffset[i];
    }
    const double gx = r.corrected[0], gy = r.corrected[1], gz = r.corrected[2];
    const double mx = r.corrected[3], my = r.corrected[4], mz = r.corrected[5];

    // Near vertical the cosine of the inclination is better taken from the cross-axis readings.
    // Arguments are clamped so that readings a little over 1 g still give an angle.
    double v;
    // v is the elevation in radians whose sine is the axial gravity, and the limit is the sine of
    // 45 degrees. A gz of 0.5 gives 30 degrees, hence an inclination of 60.
    if (std::fabs(gz) < 0.7071068) {
        v = std::asin(Clamp1(gz));
    } else {
        // Assumes a total of 1 g. Cross-axis readings above that would make the root's argument
        // negative, so it is held at 0.
        v = std::asin(Clamp1(std::sqrt(std::max(0.0, 1.0 - gx * gx - gy * gy))));
        // The root has lost the sign of gz; without this a hole pointing up would read as one
        // pointing down. A gz of -1 gives an inclination of 180.
        if (gz < 0) v = -v;
    }
    r.inclination = RadToDeg(kPi / 2.0 - v);

    r.gt = std::sqrt(gx * gx + gy * gy + gz * gz);
    r.mt = std::sqrt(mx * mx + my * my + mz * mz);
    const double scale = r.mt * r.gt;
    // Written as a negation so that NaN fails as well as a zero field; the dip divides by this
    // product.
    if (!(scale > 0.0)) return Fail(record);

    r.gravityToolface = RadToDeg(std::atan2(-gy, gx));
    r.magneticToolface = RadToDeg(std::atan2(-my, mx) + kPi);
    // The sine of the dip is the field's component along gravity over both magnitudes, so the dip
    // is signed, from -90 to 90.
    r.dip = std::asin(Clamp1((mx * gx + my * gy + mz * gz) / scale)) * 180.0 / kPi;
    // The factor r.gt gives both atan2 arguments the same power of gravity, so a common gain error
    // in the three gravity readings cancels out of the azimuth.
    const double across = (mx * gy - my * gx) * r.gt;
    const double along = (gx * gx + gy * gy) * mz - (mx * gx + my * gy) * gz;
    r.azimuth = VerticalHole(gx, gy) ? 0.0 : RadToDeg(-std::atan2(across, along));
    return Store(r, record);
}

bool ComputeSurveyFromBlock(SurveyRecord& record, const CalibrationCoefficients& k)
{
    const double t = record.temperature;
    std::array<double, 6> n{};
    for (int c = 0; c < 6; ++c) {
        // Polynomials come in upper and lower pairs for each axis: channel 4, magnetic y, uses
        // mPolynomials[2] and [3].
        const auto& polys = c < 3 ? k.gPolynomials : k.mPolynomials;
        const TemperaturePolynomial& upper = polys[2 * (c % 3)];
        const TemperaturePolynomial& lower = polys[2 * (c % 3) + 1];
        double u = 0.0, l = 0.0;
        if (!Bounds(upper, lower, t, u, l)) return Fail(record);
        n[c] = ApplyTemperatureCalibration(t, record.raw[c], upper, lower);
    }
    // The inclination below comes from these scaled readings, with the low or high coefficients;
    // the other results come from the matrix-corrected vectors.
    const double gx = n[0], gy = n[1], gz = n[2];
    const double mx = n[3], my = n[4], mz = n[5];

    SurveyResult r;
    // The selector compares squares, so the switch falls near 55.7 degrees; the probe's
    // coefficients are fitted to that switch point.
    const double s = std::fabs(gz) < 0.0001 ? 90.0 : std::atan2(gx * gx + gy * gy, gz * gz) * kDegreesPerRadian;
    // At the switch the squared tangent is tan 65 = 2.1445, so the tangent is 1.464 and the angle
    // 55.7 degrees. Squaring drops the sign of gz, so steep holes pointing up take this branch
    // too.
    if (s < 65.0) {
        const double l0 = k.low[0], l1 = k.low[1], l2 = k.low[2], l3 = k.low[3], l4 = k.low[4], l5 = k.low[5];
        // With all six coefficients zero, x, y and z are just gx, gy and gz; the coefficients mix
        // small shares of the other axes into each one.
        const double x = (1.0 - l3 * l0 + l4 * l1) * gx + (l4 * l2 - l3) * gy + l4 * gz;
        const double y = (l3 + l0 - l5 * l1) * gx + (1.0 - l5 * l2) * gy - l5 * gz;
        const double z = (l5 * l0 + l1 - l4) * gx + (l5 + l2) * gy + gz;
        // Only the ratio matters, so the length of the vector does not. A zero z is set to 90
        // outright, because atan2 gives 0 when both arguments are 0.
        r.inclination = z == 0.0 ? 90.0 : std::atan2(std::sqrt(x * x + y * y), z) * kDegreesPerRadian;
    } else {
        const double d = std::acos(Clamp1(gz)) * kDegreesPerRadian;
        // e is a corrected cosine: a linear mix of the axes, a constant and a term in the square
        // of the uncorrected angle d in degrees. With high[2] = 1 and the others 0 the result is d
        // itself.
        const double e = k.high[0] * gx + k.high[1] * gy + k.high[2] * gz + k.high[4] * (d * d) + k.high[3];
        r.inclination = std::acos(Clamp1(e)) * kDegreesPerRadian;
    }

    std::array<double, 3> g{}, m{};
    // Here the matrix times the true vector gives the reading, so it has to be solved, unlike the
    // matrices of ComputeSurvey, which multiply the reading. Magnetic x and z change sign before
    // the solution.
    if (!SolveCramer(k.gMatrix, {gx, gy, gz}, g) || !SolveCramer(k.mMatrix, {-mx, my, -mz}, m)) {
        return Fail(record);
    }
    const double cgx = g[0], cgy = g[1], cgz = g[2];
    const double cmx = m[0], cmy = m[1], cmz = m[2];
    r.corrected = {cgx, cgy, cgz, cmx, cmy, cmz};

    r.gt = std::sqrt(cgx * cgx + cgy * cgy + cgz * cgz);
    r.mt = std::sqrt(cmx * cmx + cmy * cmy + cmz * cmz);
    const double scale = r.mt * r.gt;
    if (!(scale > 0.0)) return Fail(record);

    const double tg = std::atan2(cgx, cgy) * kDegreesPerRadian;
    // atan2 takes x first here. With both components negative tg lies below -90, and adding 90
    // would leave it negative: (-1, -1) gives -135, stored as 315 instead of -45.
    r.gravityToolface = (cgx < 0 && cgy < 0) ? tg + 450.0 : tg + 90.0;
    const double tm = std::atan2(cmx, cmy) * kDegreesPerRadian;
    // The quadrant with x positive and y negative would pass 360: (1, -1) gives 135, which becomes
    // 45 here instead of 405.
    r.magneticToolface = (cmx >= 0 && cmy < 0) ? tm - 90.0 : tm + 270.0;
    r.dip = 90.0 - std::acos(Clamp1((cmx * cgx + cmy * cgy + cmz * cgz) / scale)) * kDegreesPerRadian;

    double a = std::atan2(cmy * cgx - cmx * cgy, (cgx * cgx + cgy * cgy) * cmz - cmx * cgx * cgz - cmy * cgy * cgz) *
                   kDegreesPerRadian +
               360.0;
    // Adding 360 put a in 180..540; this folds the upper part back, so an atan2 of 90 degrees goes
    // to 450 and returns to 90, while -90 stays at 270.
    if (a > 359.9999999) a -= 360.0;
    r.azimuth = VerticalHole(cgx, cgy) ? 0.0 : a;
    return Store(r, record, MagneticToolface::Through360);
}

// Minimum curvature: joins two stations by a circular arc. The previous station's totals must
// already be final, so stations are computed in order of depth; from the current one only depth
// and angles are read. Angles are in degrees.
SurveyStation& MinimumCurvatureStep(const SurveyStation& previous, SurveyStation& current)
{
    const double i1 = DegToRad(previous.inclination);
    const double i2 = DegToRad(current.inclination);
    const double a1 = DegToRad(previous.azimuth);
    const double a2 = DegToRad(current.azimuth);
    const double courseLength = static_cast<double>(current.md) - static_cast<double>(previous.md);

    // Two stations pointing the same way can round the cosine a hair above 1.
    const double dogleg =
        std::acos(Clamp1(std::cos(i1) * std::cos(i2) + std::sin(i1) * std::sin(i2) * std::cos(a2 - a1)));
    // The factor tends to half the course length as the dogleg goes to 0, where the formula would
    // be 0 / 0; below 0.001 rad the limit is used. Over 30 units from vertical to horizontal, f =
    // 30 x 1 / 1.5708 = 19.1, the radius of the arc.
    const double f = (dogleg >= -0.001 && dogleg <= 0.001) ? courseLength / 2.0
                                                            : courseLength * std::tan(dogleg / 2.0) / dogleg;

    // Azimuth counts from north, so its sine goes to east and its cosine to north. For a straight
    // vertical course of 30, f is 15 and dTvd is (1 + 1) x 15 = 30.
    const double dEast = (std::sin(i1) * std::sin(a1) + std::sin(i2) * std::sin(a2)) * f;
    const double dNorth = (std::sin(i1) * std::cos(a1) + std::sin(i2) * std::cos(a2)) * f;
    const double dTvd = (std::cos(i1) + std::cos(i2)) * f;

    current.dEast = static_cast<float>(dEast);
    current.dNorth = static_cast<float>(dNorth);
    current.dTvd = static_cast<float>(dTvd);
    // Totals add the unrounded double steps rather than the floats just stored, so each total is
    // rounded once per station.
    current.east = static_cast<float>(previous.east + dEast);
    current.north = static_cast<float>(previous.north + dNorth);
    current.tvd = static_cast<float>(previous.tvd + dTvd);
    return current;
}
