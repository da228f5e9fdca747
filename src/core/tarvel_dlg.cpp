/*
 * Forwards the dialog's static channel conversion to the shared LwdBridge instance, result
 * unchanged.
 */
#include "core/tarvel_dlg.h"

#include "core/lwd_bridge.h"

TarvelDlg::TarvelDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TarvelDlg"));
}

double TarvelDlg::CalVAR(int value, const char* channel)
{
    return LwdBridge::Instance().CalVAR(value, channel);
}
