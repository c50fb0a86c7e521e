// The one text form of a failure, for traces and logs.
#include "util/Failure.h"

#include "util/Numbers.h"

Text TFailure::Describe() const {
    if (!failed()) return Text();
    Text text = "E" + IntText(static_cast<int64_t>(code)) + ": " + detail;
    if (windowsError != 0) text += " (system error " + IntText(static_cast<int64_t>(windowsError)) + ")";
    return text;
}
