#pragma once
// Boxes of reply handlers in the probe service dialogs: shown once the current dispatch has
// returned, so no box's message loop runs inside the reply router.

#include "platform/prompts.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace depth {

inline void BoxAfterDispatch(QObject* context, platform::MessageBoxRequest request)
{
    QMetaObject::invokeMethod(
        context, [request = std::move(request)] { platform::MessageBox(request); }, Qt::QueuedConnection);
}

inline platform::MessageBoxRequest InformationBox(const char* text, const char* caption)
{
    platform::MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = platform::BoxIcon::Information;
    return request;
}

}  // namespace depth
