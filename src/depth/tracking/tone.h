#pragma once
// A tone of a given pitch and length. The window system's beep has no pitch and never holds the
// user-interface thread; tests put a recorder in its place.

#include <memory>

class Tone {
public:
    virtual ~Tone() = default;
    virtual void Beep(int frequency, int durationMs) = 0;
};

// QApplication::beep(): pitch and length are not honoured.
std::unique_ptr<Tone> MakeApplicationTone();
