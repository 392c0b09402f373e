// Windows: no progress line; the cross build's thread model has no std::thread to redraw it.
#include "qevhost/progress.h"

#include <cstdio>

namespace qevhost {

struct ProgressLine::State {};

ProgressLine::ProgressLine(bool) {}
ProgressLine::~ProgressLine() = default;
void ProgressLine::Phase(const std::string&) {}
void ProgressLine::Clear() {}
void ProgressLine::Stop() {}

}  // namespace qevhost
