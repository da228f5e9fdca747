/*
 * Formats printf-style text by walking the format once and rebuilding each conversion as a small
 * directive of its own. Numbers, narrow text and pointers go with that directive to snprintf while
 * a CLocaleScope holds the thread in the C locale; UTF-16 text is cut, padded and converted here
 * instead. Arguments are fetched strictly in format order, so a fetch of the wrong type, or one
 * too few, spoils every later argument.
 */
#include "platform/text.h"

#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <locale.h>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Formatting in the C locale

CLocaleScope::CLocaleScope()
{
    // One C locale object for the process, made at the first use and kept.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale returns the thread's previous locale, which is never null on success. If the C
    // locale could not be made, nothing is switched and m_old stays null.
    if (cLocale) m_old = uselocale(cLocale);
}

// Must run on the thread that made the scope, and inner scopes before outer ones, since the locale
// belongs to the thread.
CLocaleScope::~CLocaleScope()
{
    if (m_old) uselocale(m_old);
}

namespace {

// Formats one conversion whose '*' fields have been replaced by numbers.
template <typename T>
void AppendOne(std::string& out, const std::string& directive, T value)
{
    // Most results fit here and need no allocation; snprintf reports the full length even when it
    // had to cut.
    char small[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (n < 0) return;
    // n leaves out the closing NUL, so 127 characters still fit and 128 do not.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    // The second pass can use value again because it is a plain parameter; an argument already
    // taken from a va_list could not be fetched twice.
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
#pragma GCC diagnostic pop
    out.append(big.data(), static_cast<std::size_t>(n));
}

// A negative width or precision means none was given. "%5S" of "ab" puts three blanks in front.
void AppendUtf16Arg(std::string& out, const char16_t* text, bool leftAlign, int width, int precision)
{
    std::u16string_view units = u"(null)";
    if (text) units = std::u16string_view(text);
    // A cut between the halves of a surrogate pair leaves a lone one, which comes out as U+FFFD.
    if (precision >= 0 && units.size() > static_cast<std::size_t>(precision))
        units = units.substr(0, static_cast<std::size_t>(precision));
    const std::size_t pad =
        width > 0 && units.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - units.size() : 0;
    if (!leftAlign) out.append(pad, ' ');
    out += Utf16ToUtf8(units);
    if (leftAlign) out.append(pad, ' ');
}

// The length modifier of a conversion; it decides the type that va_arg fetches.
enum class Length { None, hh, h, l, ll, z, j, t, L };

std::string FormatV(const char* fmt, va_list ap)
{
    std::string out;
    if (!fmt) return out;
    // Covers the whole loop, so every snprintf below writes "." as the decimal point, and the old
    // locale returns on leaving.
    CLocaleScope cLocale;
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            const char* start = p;
            while (*p && *p != '%') ++p;
            out.append(start, static_cast<std::size_t>(p - start));
            continue;
        }
        // Remembers the "%", so that an unknown or unfinished conversion can be copied as it
        // stood.
        const char* specStart = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        // Collects flags, width and precision with each "*" turned into its number; length and
        // conversion letter are added at the call. "%-*.2f" with 8 and 2.5 becomes "%-8.2f" and
        // prints "2.50" and four blanks.
        std::string directive = "%";
        bool leftAlign = false;
        while (*p && std::string_view("-+ #0'").find(*p) != std::string_view::npos) {
            if (*p == '-') leftAlign = true;
            directive.push_back(*p++);
        }
        int width = -1;
        if (*p == '*') {
            // C passes the "*" width first, then the "*" precision, then the value, so the fetches
            // must keep this order.
            width = va_arg(ap, int);
            if (width < 0) {
                // As in C, a negative "*" width means left alignment in its absolute value.
                // INT_MIN has no positive counterpart in an int and becomes INT_MAX.
                leftAlign = true;
                directive.push_back('-');
                width = width == INT_MIN ? INT_MAX : -width;
            }
            directive += std::to_string(width);
            ++p;
        } else {
            const char* digits = p;
            while (*p >= '0' && *p <= '9') ++p;
            if (p != digits) {
                directive.append(digits, static_cast<std::size_t>(p - digits));
                std::from_chars(digits, p, width);
            }
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            // A point without digits means precision 0: "%.f" of 2.7 prints "3".
            precision = 0;
            if (*p == '*') {
                precision = va_arg(ap, int);
                ++p;
            } else {
                const char* digits = p;
                while (*p >= '0' && *p <= '9') ++p;
                if (p != digits) std::from_chars(digits, p, precision);
            }
            if (precision >= 0) {  // negative: as if none
                directive += '.';
                directive += std::to_string(precision);
            }
        }
        Length length = Length::None;
        switch (*p) {
        case 'h':
            ++p;
            length = *p == 'h' ? (++p, Length::hh) : Length::h;
            break;
        case 'l':
            ++p;
            length = *p == 'l' ? (++p, Length::ll) : Length::l;
            break;
        case 'z': ++p; length = Length::z; break;
        case 'j': ++p; length = Length::j; break;
        case 't': ++p; length = Length::t; break;
        case 'L': ++p; length = Length::L; break;
        default: break;
        }
        const char conv = *p;
        if (!conv) {  // a format cut short: copy what is there
            // Ends the outer loop as well, since p stands on the closing NUL.
            out.append(specStart);
            break;
        }
        ++p;
        switch (conv) {
        case 'd':
        case 'i':
            switch (length) {
            // Variadic calls promote char and short to int, so an int is fetched and cut down
            // here: "%hhd" of 300 prints 44. The value is then an int again, so the directive goes
            // without "hh".
            case Length::hh: AppendOne(out, directive + conv, static_cast<int>(static_cast<signed char>(va_arg(ap, int)))); break;
            case Length::h: AppendOne(out, directive + conv, static_cast<int>(static_cast<short>(va_arg(ap, int)))); break;
            // From here on the modifier goes back into the directive, because snprintf must be
            // told the same type that was fetched.
            case Length::l: AppendOne(out, directive + 'l' + conv, va_arg(ap, long)); break;
            case Length::ll: AppendOne(out, directive + "ll" + conv, va_arg(ap, long long)); break;
            case Length::z: AppendOne(out, directive + 'z' + conv, va_arg(ap, std::make_signed_t<std::size_t>)); break;
            case Length::j: AppendOne(out, directive + 'j' + conv, va_arg(ap, intmax_t)); break;
            case Length::t: AppendOne(out, directive + 't' + conv, va_arg(ap, ptrdiff_t)); break;
            default: AppendOne(out, directive + conv, va_arg(ap, int)); break;
            }
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            switch (length) {
            // The same narrowing without a sign: "%hhu" of 300 prints 44, and of -1 prints 255.
            case Length::hh: AppendOne(out, directive + conv, static_cast<unsigned>(static_cast<unsigned char>(va_arg(ap, unsigned)))); break;
            case Length::h: AppendOne(out, directive + conv, static_cast<unsigned>(static_cast<unsigned short>(va_arg(ap, unsigned)))); break;
            case Length::l: AppendOne(out, directive + 'l' + conv, va_arg(ap, unsigned long)); break;
            case Length::ll: AppendOne(out, directive + "ll" + conv, va_arg(ap, unsigned long long)); break;
            case Length::z: AppendOne(out, directive + 'z' + conv, va_arg(ap, std::size_t)); break;
            case Length::j: AppendOne(out, directive + 'j' + conv, va_arg(ap, uintmax_t)); break;
            case Length::t: AppendOne(out, directive + 't' + conv, static_cast<std::make_unsigned_t<ptrdiff_t>>(va_arg(ap, ptrdiff_t))); break;
            default: AppendOne(out, directive + conv, va_arg(ap, unsigned)); break;
            }
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float arrives as a double and "l" changes nothing here, so only "L" needs another
            // fetch.
            if (length == Length::L)
                AppendOne(out, directive + "L" + conv, va_arg(ap, long double));
            else
                AppendOne(out, directive + conv, va_arg(ap, double));
            break;
        case 'c':
            if (length == Length::l) {  // a UTF-16 code unit
                const char16_t unit = static_cast<char16_t>(va_arg(ap, unsigned));
                // Sent through a one-unit string to share the padding. A zero unit makes that
                // string empty and prints the padding alone.
                AppendUtf16Arg(out, std::u16string(1, unit).c_str(), leftAlign, width, -1);
            } else {
                AppendOne(out, directive + 'c', va_arg(ap, int));
            }
            break;
        case 's':
            if (length == Length::l) {
                // Wide text here means our UTF-16, as in "%S".
                AppendUtf16Arg(out, va_arg(ap, const char16_t*), leftAlign, width, precision);
            } else {
                const char* text = va_arg(ap, const char*);
                // Passing a null pointer to snprintf for "%s" is undefined, so the text is
                // substituted first.
                AppendOne(out, directive + 's', text ? text : "(null)");
            }
            break;
        case 'S':
            AppendUtf16Arg(out, va_arg(ap, const char16_t*), leftAlign, width, precision);
            break;
        case 'p':
            AppendOne(out, directive + 'p', va_arg(ap, void*));
            break;
        // The pointer is still fetched, to keep the arguments after it in step.
        case 'n':
            (void)va_arg(ap, void*);
            break;
        default:  // unknown conversion: shown as written
            // No value is fetched, since its type is unknown, though any "*" before it has already
            // taken its int.
            out.append(specStart, static_cast<std::size_t>(p - specStart));
            break;
        }
    }
    return out;
}

}  // namespace

// A null fmt gives an empty string.
std::string FormatC(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string out = FormatV(fmt, ap);
    va_end(ap);
    return out;
}

}  // namespace platform
