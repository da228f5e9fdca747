/*
 * Stateless helpers for hex and BCD data, text-to-value conversion, angles and small linear
 * systems. Bad input shows in the result, not in an exception raised here: a short byte count, a
 * 0, an unset parsed flag or a false return. The numeric functions build on one another: RadToDeg
 * normalizes its angle, and LeastSquares reduces its problem to a square system for SolveGauss.
 */
#include "shared/utilities.h"

#include "platform/text.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

// Returns the bytes written and stops silently at the first bad pair or when out is full: "01 0A
// F" gives 2 bytes. Spaces are skipped only between pairs, so "0 1" gives none.
std::size_t HexTextToBytes(std::u16string_view text, uint8_t* out, std::size_t outSize)
{
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < text.size() && written < outSize) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lone final digit
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) break;
        out[written++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return written;
}

uint8_t XorChecksum(const uint8_t* data, std::size_t length)
{
    if (length == 0) return 0;
    uint8_t check = data[0];
    for (std::size_t i = 1; i < length; ++i) check ^= data[i];
    return check;
}

// Each four bits count as one decimal digit: 0x59 gives 9 + 5 * 10 = 59. The unsigned copy makes
// the right shift bring in zeros, so the loop also ends for a negative argument.
int BcdToInt(int bcd)
{
    auto bits = static_cast<uint32_t>(bcd);
    int64_t value = 0;
    int64_t scale = 1;
    for (; bits != 0; bits >>= 4, scale *= 10) value += static_cast<int64_t>(bits & 0xF) * scale;
    return static_cast<int>(value);
}

// The reverse: 59 gives 0x59. Zero and negative values give 0, and only the lowest eight digits
// fit.
int IntToBcd(int value)
{
    uint32_t bcd = 0;
    for (int shift = 0; value > 0 && shift < 32; value /= 10, shift += 4)
        bcd |= static_cast<uint32_t>(value % 10) << shift;
    return static_cast<int>(bcd);
}

float CellFloat(std::u16string_view text)
{
    const double value = platform::ParseDoubleLax(text);
    // A NaN fails this comparison too and becomes 0.
    return std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()) ? static_cast<float>(value)
                                                                                      : 0.0f;
}

// Halves go up, not away from zero: -1.25 to one decimal scales to -12.5, whose floor is -13, and
// the difference of 0.5 selects the ceiling, giving -1.2.
double RoundDecimals(double x, int n)
{
    const double scale = PowerN(10.0, n);
    const double y = x * scale;
    const double down = std::floor(y);
    if (y - down >= 0.5) return std::ceil(y) / scale;
    return down / scale;
}

// Takes six runs of digits whatever separates them, as in "2024-03-05 07:08:09". The text must end
// with the sixth run; a trailing character or a seventh run leaves parsed false.
ParsedDateTime ParseDateTime(std::u16string_view text)
{
    // Digit runs longer than this are out of range anyway; capping keeps the sum from overflowing.
    constexpr int kCap = 1000000;
    int numbers[6] = {};
    int count = 0;
    bool inRun = false;
    bool sixthEndsText = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            if (!inRun) {
                inRun = true;
                ++count;
            }
            if (count <= 6) {
                int& n = numbers[count - 1];
                n = n >= kCap ? kCap : n * 10 + (c - u'0');
            }
            sixthEndsText = count == 6;
        } else {
            inRun = false;
            sixthEndsText = false;
        }
    }
    ParsedDateTime result;
    if (count != 6 || !sixthEndsText) return result;
    platform::DateTimeFields fields;
    fields.year = numbers[0];
    fields.month = numbers[1];
    fields.day = numbers[2];
    fields.hour = numbers[3];
    fields.minute = numbers[4];
    fields.second = numbers[5];
    result.value = platform::MakeDateTime(fields);
    result.parsed = true;
    return result;
}

double DegToRad(double degrees) { return degrees * kPi / 180.0; }

double RadToDeg(double radians) { return NormalizeAngle360(radians * 180.0 / kPi); }

double NormalizeAngle360(double degrees)
{
    // The step limit ends the loop for an infinite angle, which subtracting 360 never changes.
    // Ordinary values need few steps: 750 gives 30, -30 gives 330.
    int steps = 0;
    if (degrees >= 0) {
        while (degrees >= 360.0 && steps++ < 10000) degrees -= 360.0;
    } else {
        while (degrees < 0 && steps++ < 10000) degrees += 360.0;
    }
    return degrees;  // NaN fails both comparisons and comes back as it was
}

double PowerN(double x, int n)
{
    if (n == 2) return x * x;
    return std::pow(x, n);
}

// Gaussian elimination without row exchanges on a row-major n x n matrix; M and v are overwritten.
// Each pass scales the remaining rows to a leading 1, then subtracts row i from those below.
bool SolveGauss(double* x, double* M, double* v, int n)
{
    if (n <= 0) return true;
    const auto at = [&](int row, int col) -> double& { return M[static_cast<std::size_t>(row) * n + col]; };
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            // Copied first, because the loop below overwrites this element on its first step.
            const double pivot = at(j, i);
            for (int k = i; k < n; ++k) at(j, k) /= pivot;
            v[j] /= pivot;
        }
        for (int j = i + 1; j < n; ++j) {
            for (int k = 0; k < n; ++k) at(j, k) -= at(i, k);
            v[j] -= v[i];
        }
    }
    x[n - 1] = v[n - 1];
    for (int i = n - 2; i >= 0; --i) {
        for (int j = n - 1; j > i; --j) {
            v[i] -= at(i, j) * x[j];
            at(i, j) = 0.0;
        }
        x[i] = v[i];
    }
    // A zero pivot leaves an infinity or NaN that reaches x, so it is caught here. x has been
    // written even when the result is false.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

// Solves the normal equations (AᵀA)x = Aᵀy, with A row-major and left unchanged. For a single
// column of ones and y = 2, 4 they are 2x = 6, so x is the mean, 3.
bool LeastSquares(double* x, const double* A, const double* y, int rows, int columns)
{
    if (rows <= 0 || columns <= 0) return false;
    const auto r = static_cast<std::size_t>(rows);
    const auto c = static_cast<std::size_t>(columns);
    std::vector<double> transposed(c * r);
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) transposed[j * r + i] = A[i * c + j];
    std::vector<double> normal(c * c);
    for (std::size_t i = 0; i < c; ++i) {
        for (std::size_t j = 0; j < c; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < r; ++k) sum += transposed[i * r + k] * A[k * c + j];
            normal[i * c + j] = sum;
        }
    }
    std::vector<double> rhs(c);
    for (std::size_t i = 0; i < c; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < r; ++k) sum += transposed[i * r + k] * y[k];
        rhs[i] = sum;
    }
    return SolveGauss(x, normal.data(), rhs.data(), columns);
}
