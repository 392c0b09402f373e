// The layout the drawing file had when it was printed from a whole nlohmann::ordered_json tree,
// kept as the oracle that the streaming writer must match byte for byte.
#pragma once

#include "platform/qevlib/drawing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace reference_layout {

using Json = nlohmann::ordered_json;

// Keys of the host's files are plain words; anything else goes through the JSON escaper.
inline std::string QuotedKey(const std::string& key) {
    // Plain ASCII ranges keep the test independent of the locale. An empty key counts as plain and
    // becomes a pair of quotes.
    bool plain = std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    // The escaper leaves valid UTF-8 as it is and puts a replacement character for invalid bytes,
    // where the default handler would throw.
    return plain ? "\"" + key + "\"" : Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends the one-line form of value; gives up (false) once out grows past limit, so that asking
// whether a large document fits on a line costs no more than the line.
inline bool AppendInline(const Json& value, std::size_t limit, std::string& out) {
    if (value.is_array()) {
        out += "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) out += ", ";
            // The check after each item ends the walk early. On false, out keeps the partial text,
            // which the caller must not use.
            if (!AppendInline(value[i], limit, out)) return false;
        }
        out += "]";
    } else if (value.is_object()) {
        // Without this case an empty object would come out with two spaces between its braces.
        if (value.empty()) {
            out += "{}";
            return out.size() <= limit;
        }
        out += "{ ";
        bool first = true;
        for (const auto& item : value.items()) {
            out += (first ? "" : ", ") + QuotedKey(item.key()) + ": ";
            first = false;
            if (!AppendInline(item.value(), limit, out)) return false;
        }
        out += " }";
    } else {
        // A scalar is appended whole before the limit is looked at, so out can pass the limit by
        // the length of one value.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // The size covers all of out, so callers with a real limit start from an empty string. It
    // counts bytes: a Korean syllable in UTF-8 takes three.
    return out.size() <= limit;
}

// The one-line form when it has at most limit characters.
inline bool InlineWithin(const Json& value, std::size_t limit, std::string& flat) {
    flat.clear();
    return AppendInline(value, limit, flat);
}

// One line per value as long as it fits in a screen line; lists of objects always one item a line.
inline constexpr std::size_t kLineWidth = 110;

// Looks at direct items only. A short object with a list of objects deeper inside can therefore
// still print on one line.
inline bool HoldsObjects(const Json& value) {
    return value.is_array() && std::any_of(value.begin(), value.end(), [](const Json& v) { return v.is_object(); });
}

// Writes value from the current position, with no leading pad and no final newline; indent is the
// column where a closing bracket goes.
inline void Print(const Json& value, std::size_t indent, std::string& out) {
    std::string flat;
    // The room does not allow for a key already written on the line. In a segment, attributes has
    // 110 - 6 - 14 = 90 characters beside its key, yet when handed on to Print it gets 110 - 6 =
    // 104, so a list of 100 still stays on one line.
    std::size_t room = kLineWidth > indent ? kLineWidth - indent : 0;
    if (!value.is_structured() || value.empty() || (!HoldsObjects(value) && InlineWithin(value, room, flat))) {
        // flat is still empty here for scalars and empty containers, which skip the width test
        // above; they are printed whatever their length.
        if (flat.empty()) AppendInline(value, std::string::npos, flat);
        out += flat;
        return;
    }
    std::string pad(indent + 2, ' ');
    if (value.is_array()) {
        out += "[\n";
        // An array of plain numbers that does not fit also ends up here, with one number a line.
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += (i ? ",\n" : "") + pad;
            Print(value[i], indent + 2, out);
        }
        out += "\n" + std::string(indent, ' ') + "]";
        return;
    }
    // Short members share lines, so a record's plain fields read as one or two lines.
    out += "{\n";
    std::string line;
    // Ends every line with a comma, including the last one, which is trimmed after the loop.
    auto flush = [&] {
        if (!line.empty()) out += pad + line + ",\n";
        line.clear();
    };
    for (const auto& item : value.items()) {
        std::string key = QuotedKey(item.key()) + ": ";
        std::string member;
        std::size_t memberRoom = kLineWidth > pad.size() + key.size() ? kLineWidth - pad.size() - key.size() : 0;
        if (HoldsObjects(item.value()) || !InlineWithin(item.value(), memberRoom, member)) {
            // Members gathered so far must go out first, or the long member would overtake them
            // and change the key order.
            flush();
            out += pad + key;
            Print(item.value(), indent + 2, out);
            out += ",\n";
        } else {
            member = key + member;
            // The 2 is the separator between members. The comma that flush adds is not counted, so
            // a full line can reach 111 characters.
            if (!line.empty() && pad.size() + line.size() + 2 + member.size() > kLineWidth) flush();
            line += (line.empty() ? "" : ", ") + member;
        }
    }
    flush();
    // There is always something to trim, because empty objects returned at the top.
    out.erase(out.size() - 2);   // the last ",\n"
    out += "\n" + std::string(indent, ' ') + "}";
}

inline Json Number(double v, const std::string& /*where*/) {
    // JSON has no NaN or infinity, so both become null.
    if (!std::isfinite(v)) return Json(nullptr);
    return Json(v);
}

inline Json PointJson(double x, double y, const std::string& where) {
    return Json::array({Number(x, where), Number(y, where)});
}
inline Json PointJson(QevPoint p, const std::string& where) { return PointJson(p.x, p.y, where); }

inline Json AttrJson(const QevAttr& a) { return Json::array({a.colour, a.lineType, a.third}); }

inline Json BoxJson(const qev::Box& b, const std::string& where) {
    return Json::array({Number(b.x0, where), Number(b.y0, where), Number(b.x1, where), Number(b.y1, where)});
}

inline Json ElementJson(const qev::Element& e, const std::string& where) {
    // ordered_json keeps keys in the order they are first assigned, so the order of these
    // statements is the order in the file. The same holds for the other builders.
    Json j = Json::object();
    j["id"] = e.id;
    const FigureRecord& f = e.figure;
    switch (f.kind) {
    case QEV_FIG_LINE:
        // nlohmann turns a braced list of pairs that each begin with a string into an object,
        // which is why arrays are built with Json::array instead.
        j["line"] = {{"start", PointJson(f.u.line.start, where)}, {"end", PointJson(f.u.line.end, where)}};
        break;
    case QEV_FIG_CIRCLE:
        j["circle"] = {{"centre", PointJson(f.u.circle.centre, where)},
                       {"radius", Number(f.u.circle.radius, where)}};
        break;
    case QEV_FIG_ARC:
        j["arc"] = {{"centre", PointJson(f.u.arc.centre, where)}, {"start", PointJson(f.u.arc.start, where)},
                    {"end", PointJson(f.u.arc.end, where)}, {"radius", Number(f.u.arc.radius, where)}};
        break;
    case QEV_FIG_POINT:
        j["point"] = PointJson(f.u.point, where);
        break;
    default:
        return Json(nullptr);   // kinds the file cannot hold are not generated
    }
    j["attr"] = AttrJson(e.attr);
    return j;
}

inline Json NoteJson(const qev::Note& n, const std::string& where) {
    Json j = Json::object();
    j["id"] = n.id;
    j["text"] = n.text;
    j["anchor"] = PointJson(n.anchor.x, n.anchor.y, where);
    j["angle"] = Number(n.angle, where);
    j["charSize"] = Json::array({Number(n.charSize[0], where), Number(n.charSize[1], where),
                                 Number(n.charSize[2], where)});
    return j;
}

inline Json SegmentJson(const qev::Segment& s) {
    std::string where = "segment " + std::to_string(s.id);
    bool annotation = s.kind == qev::SegmentKind::Annotation;
    Json j = Json::object();
    j["id"] = s.id;
    j["instance"] = s.instance;
    j["layer"] = s.layer;
    j["projection"] = s.projection;
    j["type"] = s.type;
    j["kind"] = annotation ? "annotation" : "figure";
    j["closed"] = s.closed;
    j["attributes"] = s.attributes;
    j["fixedProjection"] = s.fixedProjection;
    // A figure shows its elements list even when empty, an annotation only when it has some; the
    // notes below follow the opposite rule.
    if (!annotation || !s.elements.empty()) {
        Json elements = Json::array();
        for (const qev::Element& e : s.elements)
            elements.push_back(ElementJson(e, where + " element " + std::to_string(e.id)));
        j["elements"] = std::move(elements);
    }
    if (annotation || !s.notes.empty()) {
        Json notes = Json::array();
        for (const qev::Note& n : s.notes) notes.push_back(NoteJson(n, where + " note " + std::to_string(n.id)));
        j["notes"] = std::move(notes);
    }
    return j;
}

inline Json StepJson(const qev::HoleStepValue& s, const std::string& where) {
    Json j = Json::object();
    j["type"] = s.type;
    j["layer"] = s.layer;
    j["diameter"] = Number(s.diameter, where);
    j["through"] = s.through;
    j["depth"] = Number(s.depth, where);
    j["chamfer1"] = Number(s.chamfer1, where);
    j["chamfer2"] = Number(s.chamfer2, where);
    j["entry"] = s.entry;
    j["attr1"] = AttrJson(s.attr1);
    j["attr2"] = AttrJson(s.attr2);
    return j;
}

inline Json DrawingJson(const qev::Drawing& d) {
    Json j = Json::object();
    j["format"] = "qev-drawing";
    j["version"] = 1;
    j["currentLayer"] = d.currentLayer;
    // layers and views are left out when there is nothing to show, while segments and holes are
    // written even as empty lists.
    if (!d.layerNames.empty()) {
        Json layers = Json::array();
        for (const auto& [number, name] : d.layerNames) layers.push_back({{"number", number}, {"name", name}});
        j["layers"] = std::move(layers);
    }
    if (d.views.plan || d.views.side) {
        Json views = Json::object();
        // Either view may be missing alone; only the ones that are set get a key.
        if (d.views.plan) views["plan"] = BoxJson(*d.views.plan, "the plan view");
        if (d.views.side) views["side"] = BoxJson(*d.views.side, "the side view");
        j["views"] = std::move(views);
    }
    Json segments = Json::array();
    for (const qev::Segment& s : d.segments) segments.push_back(SegmentJson(s));
    j["segments"] = std::move(segments);
    Json holes = Json::array();
    for (const qev::Hole& h : d.holes) {
        std::string where = "hole " + std::to_string(h.id);
        Json steps = Json::array();
        for (const qev::HoleStepValue& s : h.steps) steps.push_back(StepJson(s, where));
        Json hole = Json::object();
        hole["id"] = h.id;
        hole["excluded"] = h.excluded;
        hole["segments"] = h.segments;
        hole["steps"] = std::move(steps);
        holes.push_back(std::move(hole));
    }
    j["holes"] = std::move(holes);
    return j;
}

inline std::string Format(const qev::Drawing& d) {
    std::string out;
    Print(DrawingJson(d), 0, out);
    // Print ends without a line break, so the file's final newline is added here.
    return out + "\n";
}

}  // namespace reference_layout
