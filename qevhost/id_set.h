// A flat set of positive ids, for the drawing readers' checks that no id comes twice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qevhost {

// Ids in use, in one flat open-addressed table: a drawing of a million segments holds two
// million ids, which a node-based set would spend some 80 MB on.
class IdSet {
public:
    bool Insert(int id) {   // id > 0; false when it is there already
        if (2 * (used_ + 1) > slots_.size()) Grow();
        std::size_t at = Slot(id);
        if (slots_[at] == id) return false;
        slots_[at] = id;
        ++used_;
        return true;
    }

private:
    std::vector<int> slots_;   // 0 is a free slot
    std::size_t used_ = 0;

    std::size_t Slot(int id) const {
        std::size_t mask = slots_.size() - 1;
        std::size_t at = (static_cast<std::size_t>(static_cast<unsigned>(id)) * 0x9E3779B97F4A7C15ull) >> 20 & mask;
        while (slots_[at] != 0 && slots_[at] != id) at = (at + 1) & mask;
        return at;
    }
    void Grow() {
        std::vector<int> old(std::max<std::size_t>(64, 2 * slots_.size()), 0);
        old.swap(slots_);
        for (int id : old)
            if (id != 0) slots_[Slot(id)] = id;
    }
};

}  // namespace qevhost
