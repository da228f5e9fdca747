#pragma once
// UTF-8 text of the logic side as a QString for the windows.

#include <QString>

#include <string_view>

namespace platform {

inline QString QtText(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace platform
