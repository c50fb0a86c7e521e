// The runtime folders 1 to 8 behind "<RunTimeDir_n>": per-process folders
// that a definition names. This system sets no definitions, so each is
// empty text.
#pragma once

#include "util/Text.h"

Text RunTimeFolder(int number);
