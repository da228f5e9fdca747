#pragma once
// Text between the logic side and the windows: UTF-8 as a QString, and a QString's UTF-16 as a
// view the logic side reads (valid while the QString lives and is not changed).

#include <QString>

#include <cstddef>
#include <string_view>

namespace platform {

inline QString QtText(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::u16string_view Utf16View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace platform
