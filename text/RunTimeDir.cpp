// Runtime folders: none is defined in this system.
#include "text/RunTimeDir.h"

Text RunTimeFolder(int) { return Text(); }
