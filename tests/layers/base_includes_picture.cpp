// Compiled as a file of the base room, which links no other room: the include must fail.
#include "picture/picture.h"
