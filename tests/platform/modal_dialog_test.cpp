// The tests' modal helper: whatever the part played inside the dialog does, the dialog is closed
// when it returns, so a failed check cannot leave a test waiting in a modal loop.

#include "modal_dialog.h"

#include <QDialog>
#include <gtest/gtest.h>

TEST(ModalDialog, ADialogLeftOpenIsRejectedAndOneClosedKeepsItsResult)
{
    struct Case {
        const char* what;
        void (*act)(QDialog&);
        int result;
    };
    const Case cases[] = {
        {"left open", [](QDialog&) {}, QDialog::Rejected},
        {"accepted", [](QDialog& d) { d.accept(); }, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        QDialog dialog;
        int result = -1;
        EXPECT_TRUE(testenv::PlayModal<QDialog>([&] { result = dialog.exec(); }, c.act)) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_FALSE(dialog.isVisible()) << c.what;
    }
}

TEST(ModalDialog, AnotherDialogThanTheExpectedOneIsLeftAlone)
{
    QDialog expected;
    QDialog other;
    bool acted = false;
    // The other dialog closes itself; the part for the expected one never runs.
    QTimer::singleShot(50, &other, [&] { other.reject(); });
    EXPECT_FALSE(testenv::PlayModal<QDialog>([&] { other.exec(); }, [&](QDialog&) { acted = true; }, &expected));
    EXPECT_FALSE(acted);
}
