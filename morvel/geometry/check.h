// Always-on checks of "cannot happen" conditions: a broken invariant is reported on the host's
// error line and ends the command's current step; the host's process goes on.
#pragma once

#include <stdexcept>

namespace morvel {

// Thrown after the report; the host callbacks catch it and end the step with result 0.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Puts the condition and its place on the host's error line, then throws InvariantBroken.
[[noreturn]] void ReportBrokenInvariant(const char* condition, const char* file, int line);

}  // namespace morvel

#define MORVEL_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::morvel::ReportBrokenInvariant(#condition, __FILE__, __LINE__))
