// The hole table: one row per distinct picked hole, in first-pick order, with its plan-view centre.
#include "morvel/workflow/workflow.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace morvel {
namespace {

enum class CentreRead { Failed, NoCircle, Found };

// ReadHoleCentre's walk, telling a hole without any circle apart from one whose centre was read.
CentreRead ReadCentre(int holeId, double& x, double& y) {
    if (holeId == -1) return CentreRead::Failed;
    HoleDataRoom room;
    HoleData& data = *room.data();
    if (QevHolGetHoleData(holeId, &data) < 0) {
        QevHoleFreeHoleData(&data);
        return CentreRead::Failed;
    }
    const int exclusion = data.exclusion;
    QevHoleFreeHoleData(&data);      // only the header was needed
    if (exclusion != 0) return CentreRead::Failed;

    FigureRef refs[20];
    const int n = QevHolGetHoleSegmentId(holeId, refs, 20);
    if (n < 0) return CentreRead::Failed;
    FigureRecord figures[100];
    CentreRead result = CentreRead::NoCircle;
    for (int k = 0; k < n && k < 20; ++k) {
        const int m = QevFigGetFigure2(&refs[k], figures, 100);
        if (m == 0) return CentreRead::Failed;   // values written for earlier segments stay
        // The first circle of each segment; a later segment's circle overwrites an earlier one.
        for (int f = 0; f < m && f < 100; ++f) {
            if (figures[f].kind == QEV_FIG_CIRCLE) {
                x = figures[f].u.circle.centre.x;
                y = figures[f].u.circle.centre.y;
                result = CentreRead::Found;
                break;
            }
        }
    }
    return result;
}

}  // namespace

bool ReadHoleCentre(int holeId, double& x, double& y) {
    return ReadCentre(holeId, x, y) != CentreRead::Failed;
}

bool BuildHoleTable(void* s1, void* s2, void* s3) {
    std::vector<std::uint32_t> distinct;
    std::unordered_set<std::uint32_t> seen;
    const int handle = QevIddOpenSelIdData(QEV_IDD_PICKED, s1, s2, s3);
    PickEntry entry{};
    for (int at = QevIddGetHeadSelIdData(handle, &entry); at != -1;
         at = QevIddGetNextSelIdData(handle, &entry)) {
        const FigureRef ref{entry.instance, entry.segment};
        const int id = QevHolGetHoleId(&ref);
        if (id == -1) continue;     // not a hole: skipped silently
        const std::uint32_t key = static_cast<std::uint32_t>(id);
        // A set of the ids met keeps this linear: a pick of any size reaches the capacity check.
        if (seen.insert(key).second) distinct.push_back(key);
    }
    QevIddCloseSelIdData(handle);

    HoleCount = 0;
    for (std::uint32_t key : distinct) {
        const int id = static_cast<int>(key);
        double x = 0, y = 0;
        // A hole whose centre cannot be read is left out: drawing it at another hole's centre (the
        // stale row) would put its section in the wrong place.
        if (ReadCentre(id, x, y) != CentreRead::Found) continue;
        if (HoleCount == kHoleCapacity) {
            QevDlgMessageBox(L"메모리 허용치를 초과하였습니다.");
            return false;           // rows 1 .. 500 stay filled; HoleCount never passes the capacity
        }
        ++HoleCount;
        HoleTable[HoleCount] = HoleEntry{id, x, y};
    }
    if (HoleCount == 0) {
        QevDlgMessageBox(L"선택된 구멍이 없습니다.");
        return false;
    }
    return true;
}

}  // namespace morvel
