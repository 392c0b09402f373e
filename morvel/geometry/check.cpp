// The report of a broken invariant: one line on the host's error line, then the step ends.
#include "morvel/geometry/check.h"

#include "morvel/host/qevlib.h"
#include "platform/system/utf.h"

#include <string>

namespace morvel {

void ReportBrokenInvariant(const char* condition, const char* file, int line) {
    const std::string where = std::string(file) + ":" + std::to_string(line);
    const std::string what = std::string(condition) + " (" + where + ")";
    // A source path may hold any UTF-8 (a folder with a Korean name).
    const std::wstring text = L"[Morvel] 내부 오류: " + platform::FromUtf8(what);
    QevMsgPutErrorMessage(text.c_str());
    throw InvariantBroken(what);
}

}  // namespace morvel
