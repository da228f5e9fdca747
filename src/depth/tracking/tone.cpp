/*
 * Supplies the Tone that sounds the application's own beep through Qt.
 */
#include "depth/tracking/tone.h"

#include <QApplication>

namespace {

class ApplicationTone : public Tone {
public:
    void Beep(int, int) override { QApplication::beep(); }
};

}  // namespace

std::unique_ptr<Tone> MakeApplicationTone()
{
    return std::make_unique<ApplicationTone>();
}
