#pragma once
// The item images of the editor's context menus, drawn here: a coloured tile with a mark per
// bitmap number; an empty icon for a number without one.

#include <QIcon>

namespace tessaly {

QIcon MenuBitmap(int bitmapId);

}  // namespace tessaly
