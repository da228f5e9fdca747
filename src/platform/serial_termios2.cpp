// The kernel's termios2 interface for speeds that have no termios constant. <asm/termbits.h>
// defines its own struct termios, so this file must not see <termios.h>.
#include "platform/serial_device.h"

#include <cerrno>

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform::detail {

int SetOtherSpeed(int fd, uint32_t baud)
{
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return errno;
    // CIBAUD 0: the input runs at the output's speed.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    t.c_cflag |= BOTHER;
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    if (::ioctl(fd, TCSETS2, &t) != 0)
        return errno;
    return 0;
}

int ReadOutputSpeed(int fd, uint32_t* baud)
{
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return errno;
    *baud = t.c_ospeed;
    return 0;
}

}  // namespace platform::detail
