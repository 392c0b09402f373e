#!/usr/bin/python3
"""Writes the example drawings and sessions of this folder (plain Python, no third-party modules).

plates.json: three holes in a plan view over a stack of four plates drawn below it, and the session
that picks the holes and then the plates by window, as in a typical run.
allfigures.json: seven holes that between them use every section figure, over a three-plate stack
drawn four times (below, right of, above and left of the plan), with one session per side view.

Run it from anywhere; it writes next to itself. The outputs are committed with it.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BOLT_LAYER = 88

# Hole data that fits the shipped bolt master (data/bolt.csv, ISO 4017 hexagon heads): a counterbore
# holds the head's width across corners with room for a socket around it and is deeper than the
# head; a tapped depth is at least the engagement the bolt-length rule gives a bolt (two diameters)
# plus the tap's run-out, so that no bolt reaches past the full thread, and the plate holds the
# tap drill's bore and point.
HEX_COUNTERBORE = {8: (24.0, 6.0), 10: (28.0, 7.0)}   # M: (diameter, depth) for e = 15.01, 18.48
# The usual counterbores for ISO 4762 socket head cap screws (dk 13 x k 8 for M8, 16 x 10 for M10),
# for the fastener choice's example.
SOCKET_COUNTERBORE = {8: (15.0, 8.6), 10: (17.5, 10.8)}
TAP_PITCH = {6: 1.0, 8: 1.25, 10: 1.5}                 # data/tap.csv


def tapped_depth(m):
    """The shortest whole-millimetre thread depth for a bolt engaging 2·M, plus the run-out."""
    run_out = TAP_PITCH[m] / (2 * math.tan(math.radians(30)))
    return float(math.ceil(2 * m + run_out))


class DrawingBuilder:
    """Collects segments and holes with explicit segment ids (sessions pick by id)."""

    def __init__(self, current_layer):
        self.current_layer = current_layer
        self.layers = []
        self.segments = []
        self.holes = []
        self.views = {}
        self.next_segment = 10

    def name_layer(self, number, name):
        self.layers.append({"number": number, "name": name})

    def segment(self, layer, elements, closed=False):
        sid = self.next_segment
        self.next_segment += 1
        self.segments.append({"id": sid, "layer": layer, "closed": closed, "elements": elements})
        return sid

    def rectangle(self, layer, x0, y0, x1, y1):
        """A closed outline of four lines, counter-clockwise from (x0, y0): a plate's picture."""
        corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
        lines = [line(corners[k], corners[(k + 1) % 4]) for k in range(4)]
        return self.segment(layer, lines, closed=True)

    def hole(self, layer, centre, steps):
        """A hole: one plan segment with a circle per bore (arcs for thread), and its steps."""
        elements = []
        drawn = set()
        for step in steps:
            d = step["diameter"]
            if d in drawn:      # a bore of one diameter over several plates shows as one circle
                continue
            drawn.add(d)
            if 401 <= step["type"] <= 499:
                # Plan view of a tapped bore: the tap drill circle and three quarters of the thread.
                elements.append(circle(centre, round(0.85 * d / 2, 3)))
                elements.append(arc(centre, d / 2, 0, 270))
            else:
                elements.append(circle(centre, d / 2))
        sid = self.segment(layer, elements)
        self.holes.append({"id": len(self.holes) + 1, "excluded": 0, "segments": [sid], "steps": steps})
        return sid

    def document(self):
        doc = {"format": "qev-drawing", "version": 1, "currentLayer": self.current_layer,
               "layers": self.layers, "segments": self.segments, "holes": self.holes}
        if self.views:
            doc["views"] = self.views
        return doc


def line(a, b):
    return {"line": {"start": list(a), "end": list(b)}}


def circle(c, r):
    return {"circle": {"centre": list(c), "radius": r}}


def arc(c, r, a0, a1):
    """Counter-clockwise from angle a0 to a1 (degrees)."""
    p = lambda a: [round(c[0] + r * math.cos(math.radians(a)), 6), round(c[1] + r * math.sin(math.radians(a)), 6)]
    return {"arc": {"centre": list(c), "start": p(a0), "end": p(a1), "radius": r}}


def step(type_, layer, diameter, through=False, depth=0.0, chamfer1=0.0, chamfer2=0.0, entry=0):
    tapped = 401 <= type_ <= 499
    return {"type": type_, "layer": layer, "diameter": diameter, "through": through, "depth": depth,
            "chamfer1": chamfer1, "chamfer2": chamfer2, "entry": entry,
            "attr1": [0, 0, 0], "attr2": [2, 1, 0] if tapped else [0, 0, 0]}


def session(drawing, hole_segments, window):
    return {"format": "qev-session", "version": 1, "drawing": drawing,
            "actions": [{"command": "Morvel"},
                        {"pick": {"segments": hole_segments}},
                        {"pick": {"window": window}}]}


def settings_session(plain):
    """The same picks after the confirm key: the settings dialog switches the bolts off and sets a
    longer centre-line overrun, then OK saves and reloads the settings."""
    actions = list(plain["actions"])
    actions.insert(1, {"key": "confirm", "dialog": [{"click": 12021}, {"text": [12000, "5.0"]}, {"click": 1}]})
    return dict(plain, actions=actions)


def grow(box, margin):
    return [box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin]


def plates_example(counterbore=HEX_COUNTERBORE, drawing_name="plates.json", through_hole=False):
    """The typical run: three holes, four plates below the plan, plate 1 at the top. The counterbores
    are those given, for hexagon heads or for socket heads; through_hole adds a fourth hole with
    clearances through all four plates, to be bolted through with a nut."""
    d = DrawingBuilder(current_layer=1)
    names = {1: "COVER", 2: "BASE", 3: "SPACER", 4: "FOOT"}
    for number, name in names.items():
        d.name_layer(number, name)
    d.name_layer(BOLT_LAYER, "BOLTS")

    width, depth = 120.0, 60.0
    d.rectangle(1, 0, 0, width, depth)                       # the plan view: plate 1 seen from above

    holes = [
        # 1: counterbore for an M8 hexagon bolt over a through clearance in plate 1, tapped blind in plate 2
        ((20.0, 30.0), [step(301, 1, counterbore[8][0], depth=counterbore[8][1]),
                        step(301, 1, 9.0, through=True), step(401, 2, 8.0, depth=tapped_depth(8))]),
        # 2: plain through bore in plate 1, drilled blind bore with a chamfer in plate 2
        ((60.0, 30.0), [step(301, 1, 16.0, through=True), step(101, 2, 10.0, depth=12.0, chamfer1=1.0)]),
        # 3: counterbore and clearance through plates 1 and 2, tapped through in plate 3 (M10), which is
        # thick enough for the bolt's engagement
        ((100.0, 30.0), [step(301, 1, counterbore[10][0], depth=counterbore[10][1]),
                         step(301, 1, 11.0, through=True), step(301, 2, 11.0, through=True),
                         step(401, 3, 10.0, through=True)]),
    ]
    if through_hole:
        # 4: counterbore for an M10 socket head and Ø11 clearances through every plate, no tap
        holes.append(((40.0, 45.0), [step(301, 1, counterbore[10][0], depth=counterbore[10][1])] +
                      [step(301, k, 11.0, through=True) for k in (1, 2, 3, 4)]))
    hole_segments = [d.hole(1, centre, steps) for centre, steps in holes]

    # The side view below the plan, on the same x: plates from the top down.
    top = -20.0
    # Plate 2 holds hole 1's tap drill (thread, run-out, bore and point); plate 3 the M10's engagement.
    thickness = {1: 15.0, 2: 30.0, 3: tapped_depth(10), 4: 15.0}
    y = top
    for number in (1, 2, 3, 4):
        d.rectangle(number, 0, y - thickness[number], width, y)
        y -= thickness[number]
    side = [0.0, y, width, top]
    # A through bolt's washer and nut stand out below the stack: the view shows them.
    shown = [side[0], side[1] - (20 if through_hole else 0), side[2], side[3]]
    d.views = {"plan": grow([0.0, 0.0, width, depth], 10), "side": grow(shown, 10)}
    return d.document(), session(drawing_name, hole_segments, grow(side, 5))


# The three plates of allfigures, from the plan view outwards.
# The bottom plate holds hole 1's M10 tap drill, and blind steps from both faces.
STACK = [(1, "TOP", 14.0), (2, "MIDDLE", 16.0), (3, "BOTTOM", 32.0)]


def allfigures_example():
    """Every figure, over one three-plate stack drawn in each of the four side-view positions."""
    d = DrawingBuilder(current_layer=1)
    for number, name, _ in STACK:
        d.name_layer(number, name)
    d.name_layer(BOLT_LAYER, "BOLTS")

    holes = [
        # 1: a bolted stack: M10 counterbore and clearance through plates 1 and 2, tapped blind in 3
        [step(301, 1, HEX_COUNTERBORE[10][0], depth=HEX_COUNTERBORE[10][1]), step(301, 1, 11.0, through=True),
         step(301, 2, 11.0, through=True), step(401, 3, 10.0, depth=tapped_depth(10))],
        # 2: drilled through plate 1 with chamfers on both faces
        [step(101, 1, 10.0, through=True, chamfer1=1.0, chamfer2=1.0)],
        # 3: drilled blind into plate 2 with a chamfer, and one from the far face of plate 3
        [step(101, 2, 8.0, depth=10.0, chamfer1=0.8), step(101, 3, 6.0, depth=8.0, chamfer2=0.5, entry=1)],
        # 4: flat-bottomed blind steps into plate 3 from both of its faces
        [step(301, 3, 12.0, depth=5.0, entry=0), step(301, 3, 8.0, depth=4.0, entry=1)],
        # 5: tapped blind into plate 1 from its near face and into plate 3 from its far face
        [step(401, 1, 6.0, depth=7.0), step(401, 3, 6.0, depth=10.0, entry=1)],
        # 6: tapped through plate 2, with a chamfer on each face
        [step(401, 2, 8.0, through=True, chamfer1=0.5, chamfer2=0.5)],
        # 7: a through bore in plate 2 with counterbores on both faces
        [step(301, 2, 9.0, through=True), step(301, 2, 15.0, depth=5.0, entry=0),
         step(301, 2, 15.0, depth=5.0, entry=1)],
    ]
    # On a diagonal, so that the holes stand apart in views along x and along y alike.
    pitch, first = 25.0, 20.0
    size = first * 2 + pitch * (len(holes) - 1)
    d.rectangle(1, 0, 0, size, size)
    hole_segments = [d.hole(1, (first + pitch * k, first + pitch * k), steps) for k, steps in enumerate(holes)]

    gap = 30.0
    total = sum(t for _, _, t in STACK)
    sides = {}
    # Below: plates downwards from y = -gap; above: upwards from size + gap; right and left likewise.
    offset = 0.0
    for number, _, t in STACK:
        d.rectangle(number, 0, -gap - offset - t, size, -gap - offset)
        offset += t
    sides["below"] = [0.0, -gap - total, size, -gap]
    offset = 0.0
    for number, _, t in STACK:
        d.rectangle(number, size + gap + offset, 0, size + gap + offset + t, size)
        offset += t
    sides["right"] = [size + gap, 0.0, size + gap + total, size]
    offset = 0.0
    for number, _, t in STACK:
        d.rectangle(number, 0, size + gap + offset, size, size + gap + offset + t)
        offset += t
    sides["above"] = [0.0, size + gap, size, size + gap + total]
    offset = 0.0
    for number, _, t in STACK:
        d.rectangle(number, -gap - offset - t, 0, -gap - offset, size)
        offset += t
    sides["left"] = [-gap - total, 0.0, -gap, size]

    d.views = {"plan": grow([0.0, 0.0, size, size], 10), "side": grow(sides["below"], 10)}
    sessions = {name: session("allfigures.json", hole_segments, grow(box, 5)) for name, box in sides.items()}
    windows = {name: grow(box, 10) for name, box in sides.items()}
    return d.document(), sessions, windows


def format_json(value, indent=0, width=100):
    """JSON with every object or list on one line when it fits, else one member per line."""
    flat = json.dumps(value, ensure_ascii=False, separators=(", ", ": "))
    if len(flat) + indent <= width or not isinstance(value, (dict, list)) or not value:
        return flat
    pad = " " * (indent + 2)
    if isinstance(value, dict):
        members = [f"{pad}{json.dumps(k, ensure_ascii=False)}: {format_json(v, indent + 2, width)}"
                   for k, v in value.items()]
        return "{\n" + ",\n".join(members) + "\n" + " " * indent + "}"
    members = [pad + format_json(v, indent + 2, width) for v in value]
    return "[\n" + ",\n".join(members) + "\n" + " " * indent + "]"


def write_json(name, value):
    path = os.path.join(HERE, name)
    text = format_json(value) + "\n"
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def main():
    plates, plates_session = plates_example()
    write_json("plates.json", plates)
    write_json("plates.session.json", plates_session)
    write_json("plates-settings.session.json", settings_session(plates_session))
    sockets, sockets_session = plates_example(SOCKET_COUNTERBORE, "socketheads.json", through_hole=True)
    write_json("socketheads.json", sockets)
    write_json("socketheads.session.json", sockets_session)

    allfigures, sessions, windows = allfigures_example()
    write_json("allfigures.json", allfigures)
    for name, s in sessions.items():
        write_json(f"allfigures-{name}.session.json", s)
    # The side-view window of each session, for make_pictures.sh.
    lines = ["plates.session.json " + ",".join(f"{v:g}" for v in plates["views"]["side"])]
    lines += ["plates-settings.session.json " + ",".join(f"{v:g}" for v in plates["views"]["side"])]
    lines += ["socketheads.session.json " + ",".join(f"{v:g}" for v in sockets["views"]["side"])]
    lines += [f"allfigures-{name}.session.json " + ",".join(f"{v:g}" for v in windows[name]) for name in sessions]
    with open(os.path.join(HERE, "side_views.txt"), "w", encoding="utf-8") as f:
        f.write("# session file, then the window x0,y0,x1,y1 its pictures show (written by make_examples.py)\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
