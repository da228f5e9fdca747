#pragma once
// Small stateless helpers shared by the telemetry core, the displays and the depth services:
// command text to bytes, the frame check byte, BCD clock fields, rounding, list-cell date-times,
// angles, integer powers and a small linear solver with a least-squares fit.

#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Pairs of hexadecimal digits, a blank skipped where a pair would start ("FF FF E0 00"), into at
// most outSize bytes. Stops at the first pair holding a non-hex character, at a lone final
// digit, and when the output is full. Returns the number of bytes written.
std::size_t HexTextToBytes(std::u16string_view text, uint8_t* out, std::size_t outSize);

// XOR of the first length bytes (length at least 1; 0 gives 0).
uint8_t XorChecksum(const uint8_t* data, std::size_t length);

// Nibbles as decimal digits, lowest first; nibbles above 9 are taken as they are (0x5A is 60).
int BcdToInt(int bcd);
// Decimal digits as nibbles, lowest first (2024 is 0x2024); 0 for values below 1.
int IntToBcd(int value);

// x rounded to n decimals, halves towards plus infinity: (2.25, 1) is 2.3, (-1.25, 1) is -1.2.
double RoundDecimals(double x, int n);

// The number a table cell gives as a 32-bit float: the lax text-to-number rule, narrowed; a
// number beyond the float range reads 0, so no cell puts inf into a record or a plot.
float CellFloat(std::u16string_view text);

// A list cell's date-time: exactly six digit runs (year, month, day, hour, minute, second), the
// sixth ending the text. Any other text gives 0.0 with status Valid, as stored files expect, and
// parsed false so that an edit can be refused. A field out of range gives status Invalid with
// parsed true.
struct ParsedDateTime {
    platform::OleDateTime value;
    bool parsed = false;
};
ParsedDateTime ParseDateTime(std::u16string_view text);

// x * pi / 180 with pi = 3.141592653589793.
double DegToRad(double degrees);
// Radians to degrees in [0, 360).
double RadToDeg(double radians);
// Into [0, 360) by steps of 360, at most 10000 of them; NaN comes back unchanged.
double NormalizeAngle360(double degrees);
// x * x for n = 2, else std::pow.
double PowerN(double x, int n);

// Gaussian elimination without pivoting on M (n x n, row-major) and v, both overwritten; the
// solution goes to x. The order of operations is fixed, so results are reproducible to the bit.
// Returns whether every x is finite (a zero in the elimination column gives inf or NaN).
bool SolveGauss(double* x, double* M, double* v, int n);

// Least-squares solution x (columns) of A x = y, A being rows x columns row-major, through the
// normal equations and SolveGauss. Returns whether every x is finite (false on a singular fit).
bool LeastSquares(double* x, const double* A, const double* y, int rows, int columns);
