// The report of a broken invariant: one line on the host's error line, then the step ends.
#include "morvel/geometry/check.h"

#include "morvel/host/qevlib.h"

#include <string>

namespace morvel {

void ReportBrokenInvariant(const char* condition, const char* file, int line) {
    const std::string where = std::string(file) + ":" + std::to_string(line);
    const std::string what = std::string(condition) + " (" + where + ")";
    std::wstring text = L"[Morvel] 내부 오류: ";
    for (const char* c = what.c_str(); *c != '\0'; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    QevMsgPutErrorMessage(text.c_str());
    throw InvariantBroken(what);
}

}  // namespace morvel
