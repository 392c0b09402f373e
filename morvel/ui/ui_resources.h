// The module's dialog templates and line-type pictures, handed to the dialog framework.
#pragma once

#include "platform/dialogs/framework.h"

namespace morvel {

// The picture of line-type number 1 .. 10: 62 by 23 pixels, black, the line white in rows 11 and 12.
BitmapResource LineTypePicture(int number);

// Adds templates 12017, 17079, 17080 and bitmaps 17046 .. 17055 (again: the same content).
void AddModuleResources();

}  // namespace morvel
