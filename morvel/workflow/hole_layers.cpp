// The HoleLayer DB: the side-view plates as seen by one hole, each with the hole's steps inside it.
#include "morvel/workflow/workflow.h"

#include <string>

namespace morvel {
namespace {

// Items beyond a count are never read, so emptying a list is resetting its count.
void ClearLists(HoleLayer& record) {
    record.up.count = 0;
    record.down.count = 0;
    record.thru.count = 0;
    record.crossed = 0;
}

bool LiesAcross(const HoleLayer& record, double hx, double hy) {
    return (record.box.minX <= hx && hx <= record.box.maxX) || (record.box.minY <= hy && hy <= record.box.maxY);
}

void SetAxis(HoleItem& item, const HoleLayer& plate, double hx, double hy) {
    switch (CurrentViewOrientation) {
    case Below:
        item.P1 = {hx, plate.box.maxY};
        item.P2 = {hx, plate.box.minY};
        break;
    case Right:
        item.P1 = {plate.box.minX, hy};
        item.P2 = {plate.box.maxX, hy};
        break;
    case Left:
        item.P1 = {plate.box.maxX, hy};
        item.P2 = {plate.box.minX, hy};
        break;
    default:    // Above
        item.P1 = {hx, plate.box.minY};
        item.P2 = {hx, plate.box.maxY};
        break;
    }
}

HoleItem ItemOf(const HoleStep& step) {
    HoleItem item;
    item.type = step.type;
    item.layer = step.layer;
    item.diameter = step.diameter;
    item.through = step.through;
    item.depth = step.depth;
    item.chamfer1 = step.chamfer1;
    item.chamfer2 = step.chamfer2;
    item.entry = step.entry;
    item.native1 = step.attr1;
    item.native2 = step.attr2;
    return item;
}

// Exchange sort by depth, swapping only items strictly out of order.
void SortByDepth(HoleItemList& list) {
    for (int i = 1; i < list.count; ++i) {
        for (int j = i + 1; j <= list.count; ++j) {
            if (list.items[i].depth > list.items[j].depth) {
                const HoleItem held = list.items[i];
                list.items[i] = list.items[j];
                list.items[j] = held;
            }
        }
    }
}

// Releases the hole's data on every way out of FillHoleLayers.
struct HoleDataHold {
    HoleDataRoom room;
    HoleData& data = *room.data();
    ~HoleDataHold() { QevHoleFreeHoleData(&data); }
};

}  // namespace

void ShowHoleLayerOverflow() {
    switch (CurrentViewOrientation) {
    case Right: QevDlgMessageBox(L"HoleLayer DB의 메모리용량을 초과하였습니다.(1)"); break;
    case Below: QevDlgMessageBox(L"HoleLayer DB의 메모리용량을 초과하였습니다.(2)"); break;
    case Left: QevDlgMessageBox(L"HoleLayer DB의 메모리용량을 초과하였습니다.(3)"); break;
    default: QevDlgMessageBox(L"HoleLayer DB의 메모리용량을 초과하였습니다.(4)"); break;
    }
}

int LoadHoleLayers(HoleLayer* db) {
    for (int k = 1; k <= SideViewCount; ++k) {
        if (k == kHoleLayerCapacity + 1) {
            ShowHoleLayerOverflow();
            return -1;
        }
        const SideViewPlate& row = SideViewTable[k];
        HoleLayer& record = db[k];
        ClearLists(record);
        record.layer = row.layer;
        record.box = row.box;
    }
    return SideViewCount;
}

bool FillHoleLayers(int holeIndex, int n, HoleLayer* db) {
    for (int k = 1; k <= n; ++k) ClearLists(db[k]);
    const double hx = HoleTable[holeIndex].x, hy = HoleTable[holeIndex].y;

    HoleDataHold hold;
    if (QevHolGetHoleData(HoleTable[holeIndex].holeId, &hold.data) < 0) {
        QevDlgMessageBox((L"구멍데이터[" + std::to_wstring(holeIndex) + L"]를 참조할수 없습니다.").c_str());
        return false;
    }
    const int stepCount = hold.data.steps == nullptr ? 0 : hold.data.stepCount;
    for (int s = 0; s < stepCount; ++s) {
        const HoleStep& step = hold.data.steps[s];
        // The first plate on the step's layer that lies across the hole takes the step; every
        // plate looked at on the way records whether the hole lies across it.
        int found = 0;
        for (int k = 1; k <= n && found == 0; ++k) {
            const bool across = LiesAcross(db[k], hx, hy);
            if (across) db[k].crossed = 1;
            if (across && db[k].layer == step.layer) found = k;
        }
        if (found == 0) continue;
        HoleLayer& plate = db[found];

        HoleItemList* list = &plate.up;
        const wchar_t* overflow = L"DB(HoleUp)의 메모리용량을 초과하였습니다.";
        if (step.through != 0) {
            list = &plate.thru;
            overflow = L"DB(HoleThru)의 메모리용량을 초과하였습니다.";
        } else if (step.entry != 0) {
            list = &plate.down;
            overflow = L"DB(HoleDown)의 메모리용량을 초과하였습니다.";
        }
        if (list->count == kHoleItemCapacity) {
            QevDlgMessageBox(overflow);
            return false;           // the count stays at the capacity
        }
        ++list->count;
        HoleItem& item = list->items[list->count];
        item = ItemOf(step);
        SetAxis(item, plate, hx, hy);
    }
    for (int k = 1; k <= n; ++k) {
        SortByDepth(db[k].up);
        SortByDepth(db[k].down);
    }
    return true;
}

}  // namespace morvel
