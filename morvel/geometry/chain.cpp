// Chains of figures built into host segments: the one way every figure of the plug-in is drawn.
#include "morvel/geometry/geometry.h"

#include <vector>

namespace morvel {
namespace {

std::vector<DrawnSegment> drawnSegments;   // module-wide, like the tables: one command at a time

}  // namespace

void ClearDrawnSegments() { drawnSegments.clear(); }
void NoteDrawnSegment(int segment, bool note) {
    if (segment >= 0) drawnSegments.push_back({segment, note});
}
const std::vector<DrawnSegment>& DrawnSegments() { return drawnSegments; }

int BuildChain(int segment, const FigureRecord* figures, int count, const QevAttr* attr) {
    if (figures == nullptr || count <= 0) return -1;
    int element = QevFigCreateFigure(segment, &figures[count - 1]);
    if (attr != nullptr) QevFigSetLineType(element, attr);
    for (int i = count - 2; i >= 0 && element != -1; --i) {
        element = QevFigInsertFigure(element, &figures[i]);
        if (attr != nullptr) QevFigSetLineType(element, attr);
    }
    return element;
}

namespace {

constexpr std::size_t kItemSegmentsRoom = 8;

// BuildChain's calls for the lines points[0] -> .. -> points[count - 1], each record made as it is
// needed, so that no list of them is kept.
void BuildLines(int segment, const Point* points, int count, const QevAttr& attr) {
    const int last = count - 2;
    FigureRecord line = LineRecord(points[last], points[last + 1]);
    int element = QevFigCreateFigure(segment, &line);
    QevFigSetLineType(element, &attr);
    for (int i = last - 1; i >= 0 && element != -1; --i) {
        line = LineRecord(points[i], points[i + 1]);
        element = QevFigInsertFigure(element, &line);
        QevFigSetLineType(element, &attr);
    }
}

int DrawLines(const Point* points, int count, const QevAttr& attr, bool closed,
              std::vector<std::uint32_t>* created) {
    if (points == nullptr || count < 2) return -1;
    const int segment = QevSgmCreateSegment(QEV_SGM_FIGURE, 0);
    NoteDrawnSegment(segment);
    if (created != nullptr) {
        // An item's figure is a handful of segments: room for them at once, not by doubling.
        if (created->capacity() == 0) created->reserve(kItemSegmentsRoom);
        created->push_back(static_cast<std::uint32_t>(segment));
    }
    BuildLines(segment, points, count, attr);
    if (closed) QevFigSetClosed(segment, 1);
    return segment;
}

}  // namespace

int DrawChain(const Point* points, int count, const QevAttr& attr, bool closed) {
    return DrawLines(points, count, attr, closed, nullptr);
}

int DrawChain(const Point* points, int count, const QevAttr& attr, std::vector<std::uint32_t>& created) {
    return DrawLines(points, count, attr, false, &created);
}

}  // namespace morvel
