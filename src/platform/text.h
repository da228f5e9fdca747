#pragma once
// Text helpers: UTF-8/UTF-16, the GBK code page of the devices and old files, printf-style
// formatting that never follows the process locale, and the two ways text becomes a number
// (the C run-time's lax reading that stored files rely on, and a strict one for dialogs).

#include <locale.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Invalid sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// GBK (code page 936). A character with no GBK form becomes "?" and lossless is false, so a
// caller that must not send or store a changed text can refuse it.
struct GbkResult {
    std::string bytes;
    bool lossless = true;
};
GbkResult Utf8ToGbk(std::string_view utf8);
GbkResult Utf16ToGbk(std::u16string_view utf16);
// Undecodable bytes become "?"; *lossless (when given) says whether any did.
std::string GbkToUtf8(std::string_view gbk, bool* lossless = nullptr);
std::u16string GbkToUtf16(std::string_view gbk, bool* lossless = nullptr);

// printf-style formatting, always with the C locale's conventions ("%0.2f" of 2.5 is "2.50"
// whatever the process locale). The standard conversions d i u o x X c s f F e E g G a A p and
// %% with flags, width, precision ('*' too) and the length modifiers hh h l ll z j t L. Wide
// text is our UTF-16, as on the system this was first written for: "%S" and "%ls" take a
// NUL-terminated const char16_t* (nullptr prints "(null)") and append it as UTF-8, their
// precision counting UTF-16 code units and their width padding with blanks; "%lc" takes one
// UTF-16 code unit. "%n" writes and prints nothing. An unknown conversion is copied as written.
// Because wide text is char16_t here, the compiler's printf checking cannot be used.
std::string FormatC(const char* fmt, ...);

// Switches the calling thread to the C locale for its lifetime, so that the C run-time and the
// libraries on it (the workbook writer's number text too) write and read numbers with '.'
// whatever the process locale. Scopes nest; each puts back the locale it found.
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old = static_cast<locale_t>(nullptr);
};

// The C run-time's lax text-to-number rule (atof/wcstod): leading blanks, an optional sign, as
// much of a decimal number as there is (digits, one '.', an exponent only when it has a digit),
// the rest ignored; 0 when there is no number. Decimal only: "0x1A", "inf" and "nan" read 0,
// and a value out of range counts as no number, so no text ever yields inf or NaN.
double ParseDoubleLax(std::string_view text);
double ParseDoubleLax(std::u16string_view text);
// The number the lax rule reads, or nothing where the lax rule reads 0 for want of a number
// ("", "abc", "-", a value out of range), so a caller can tell "0" from no number.
std::optional<double> ParseDoubleLeading(std::string_view text);
// atoi-like: blanks, sign, digits; 0 when there are none or the value does not fit an int.
int ParseIntLax(std::string_view text);
int ParseIntLax(std::u16string_view text);

// The whole text must be one decimal number (blanks around it allowed, nothing else); a value
// out of range is refused.
std::optional<double> ParseDoubleStrict(std::string_view text);
std::optional<double> ParseDoubleStrict(std::u16string_view text);
std::optional<int> ParseIntStrict(std::string_view text);
std::optional<int> ParseIntStrict(std::u16string_view text);

// The strict reading with its reason: a whole decimal number too large for a double is
// OutOfRange, any other text that is not one whole number NotANumber.
enum class StrictStatus { Number, NotANumber, OutOfRange };
struct StrictDouble {
    StrictStatus status = StrictStatus::NotANumber;
    double value = 0.0;
};
StrictDouble ReadDoubleStrict(std::string_view text);

}  // namespace platform
