// Stand-in for the outside LWD conversion library: a known answer per raw value and channel.
#include <cstring>

extern "C" double CalVAR(int value, const char* channel)
{
    return value * 0.5 + static_cast<double>(channel ? std::strlen(channel) : 0);
}
