// Compiled as a file of the base room: its own headers are there to include.
#include "base/store.h"
