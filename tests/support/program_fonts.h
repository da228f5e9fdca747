#pragma once
// A fixture for windows tested with the program's fonts as at its start: the face substitutions
// and the application font for the suite, the application font put back afterwards so that the
// other suites of the same process keep theirs.

#include "platform/fonts.h"

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

#include <memory>

namespace testenv {

class ProgramFontsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SavedFont() = std::make_unique<QFont>(QApplication::font());
        platform::InstallFontSubstitutions();
        platform::SetApplicationFont();
    }
    static void TearDownTestSuite()
    {
        if (SavedFont())
            QApplication::setFont(*SavedFont());
        SavedFont().reset();
    }

private:
    static std::unique_ptr<QFont>& SavedFont()
    {
        static std::unique_ptr<QFont> font;
        return font;
    }
};

}  // namespace testenv
