#!/usr/bin/python3
"""Re-runs of a session over its own result drawing, checked as properties.

- A second run with the default settings leaves the drawing of one run: the same multiset of
  segment geometries and the same fastener list, and says how many it did not draw again.
- User geometry added to the result (a generated table: lines and arcs on the plates' and the bolt
  layer and on other layers, none the same as a drawn figure) is all still there afterwards.
- With the switch off, a second run draws everything again, as it always did.
- With replacing on: a second run still leaves the drawing of one run; a run after one hole's
  step was edited equals a fresh run on the edited drawing, plus the earlier output that is not
  drawn again on the old-output layer (or, with deleting on, nothing more).
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
from collections import Counter

KEPT_MESSAGE = "이미 작성된 단면 "


def run(qevhost, session, drawing, folder, tag, registry, variation):
    data = json.load(open(session, encoding="utf-8"))
    data["drawing"] = os.path.abspath(drawing)
    path = os.path.join(folder, f"{tag}.session.json")
    json.dump(data, open(path, "w", encoding="utf-8"))
    out = os.path.join(folder, f"{tag}.json")
    transcript = os.path.join(folder, f"{tag}.jsonl")
    bom = os.path.join(folder, f"{tag}.csv")
    env = dict(os.environ)
    if variation:
        env["QEVLIB_VARIATION"] = "1"
    subprocess.run([qevhost, "run", path, "--out", out, "--transcript", transcript, "--bom", bom,
                    "--registry", registry, "--quiet"], check=True, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    lines = [json.loads(l) for l in open(transcript, encoding="utf-8") if l.strip()]
    return json.load(open(out, encoding="utf-8")), lines, open(bom, encoding="utf-8").read()


def rounded(values):
    return tuple(round(v, 6) + 0.0 for v in values)


def geometry(segment):
    """A segment as compared: everything but its ids, coordinates rounded to 1e-6."""
    if segment.get("kind") == "annotation":
        notes = tuple((n["text"], rounded(n["anchor"]), round(n.get("angle", 0), 6),
                       rounded(n.get("charSize", []))) for n in segment.get("notes", []))
        return ("annotation", segment.get("layer", 0), notes)
    elements = []
    for e in segment.get("elements", []):
        kind = next(k for k in ("line", "arc", "circle", "point") if k in e)
        v = e[kind]
        flat = v if kind == "point" else [c for key in sorted(v) for c in (v[key] if isinstance(v[key], list) else [v[key]])]
        elements.append((kind, rounded(flat), tuple(e.get("attr", [0, 0, 0]))))
    return ("figure", segment.get("layer", 0), bool(segment.get("closed", False)), tuple(elements))


def multiset(drawing):
    return Counter(geometry(s) for s in drawing["segments"])


OLD_LAYER = 99


def set_switches(registry, **values):
    text = open(registry, encoding="utf-8").read()
    for name, value in values.items():
        for old in ("0", "1"):
            text = text.replace(f'"{name}"="{old}"', f'"{name}"="{value}"')
    open(registry, "w", encoding="utf-8").write(text)


def relayered(counter, layer):
    out = Counter()
    for g, n in counter.items():
        out[(g[0], layer) + g[2:]] += n
    return out


def without_layer(counter, layer):
    return Counter({g: n for g, n in counter.items() if g[1] != layer})


def only_layer(counter, layer):
    return Counter({g: n for g, n in counter.items() if g[1] == layer})


def hole_axes(drawing, across):
    """The plan-view centre coordinate of every hole across the side view's axis."""
    by_id = {s["id"]: s for s in drawing["segments"] if "id" in s}
    axes = []
    for hole in drawing.get("holes", []):
        for sid in hole.get("segments", []):
            for e in by_id.get(sid, {}).get("elements", []):
                if "circle" in e:
                    axes.append(e["circle"]["centre"][0 if across == "x" else 1])
    return axes


OTHER_LAYERS = (7, 55)


def outside_bands(segment, axes, across):
    """On a layer of no plate and not the bolts', or some point well away from every hole's axis."""
    if segment["layer"] in OTHER_LAYERS:
        return True
    e = segment["elements"][0]
    points = [e["line"]["start"], e["line"]["end"]] if "line" in e else [e["arc"]["start"], e["arc"]["centre"]]
    k = 0 if across == "x" else 1
    return any(all(abs(p[k] - a) > 30 for a in axes) for p in points)


def edited(drawing, hole_index, step_index, field, value):
    out = json.loads(json.dumps(drawing))
    out["holes"][hole_index]["steps"][step_index][field] = value
    return out


def user_geometry(drawing, seed):
    """Lines and arcs scattered over the side view's box, on the drawn layers and others."""
    rng = random.Random(seed)
    boxes = [e[k][i] for s in drawing["segments"] for e in s.get("elements", []) for k in ("line",)
             if k in e for i in ("start", "end")]
    xs = [p[0] for p in boxes]
    ys = [p[1] for p in boxes]
    layers = sorted({s.get("layer", 0) for s in drawing["segments"]}) + list(OTHER_LAYERS)
    segments = []
    for _ in range(40):
        x, y = rng.uniform(min(xs), max(xs)), rng.uniform(min(ys), max(ys))
        layer = rng.choice(layers)
        attr = [rng.randint(0, 15), rng.randint(0, 9), 0]
        if rng.random() < 0.5:
            element = {"line": {"start": [x, y], "end": [x + rng.uniform(-9, 9), y + rng.uniform(-9, 9)]}, "attr": attr}
        else:
            r = rng.uniform(0.5, 6)
            element = {"arc": {"centre": [x, y], "start": [x + r, y], "end": [x, y + r], "radius": r}, "attr": attr}
        segments.append({"layer": layer, "elements": [element]})
    return segments


def kept_count(lines):
    kept = [l["text"] for l in lines if l.get("text", "").startswith(KEPT_MESSAGE)]
    return int(kept[0][len(KEPT_MESSAGE):].split("개")[0]) if kept else 0


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qevhost", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--variation", action="store_true")
    parser.add_argument("--across", choices=["x", "y"], required=True,
                        help="the coordinate across the side view's hole axes")
    parser.add_argument("--edit", help="HOLE,STEP,FIELD,VALUE: a step edited between two runs (indices from 0)")
    args = parser.parse_args()
    source = json.load(open(args.session, encoding="utf-8"))
    drawing = os.path.join(os.path.dirname(os.path.abspath(args.session)), source["drawing"])
    with tempfile.TemporaryDirectory() as folder:
        registry = os.path.join(folder, "HKCU.reg")
        first, _, bom1 = run(args.qevhost, args.session, drawing, folder, "first", registry, args.variation)
        before = json.load(open(drawing, encoding="utf-8"))
        drawn = sum(multiset(first).values()) - sum(multiset(before).values())
        if drawn <= 0:
            fail("the first run drew nothing")

        # Run twice equals run once.
        second, lines, bom2 = run(args.qevhost, args.session, os.path.join(folder, "first.json"), folder,
                                  "second", registry, args.variation)
        if multiset(second) != multiset(first):
            fail(f"second run: {sum(multiset(second).values())} segments, one run has {sum(multiset(first).values())}")
        if bom2 != bom1:
            fail(f"fastener list after a second run:\n{bom2}\nafter one run:\n{bom1}")
        if kept_count(lines) != drawn:
            fail(f"message line says {kept_count(lines)} kept, {drawn} were drawn")

        # User geometry is never taken for earlier output.
        extra = user_geometry(first, 23)
        with_user = dict(first)
        with_user["segments"] = first["segments"] + extra
        path = os.path.join(folder, "user-input.json")
        json.dump(with_user, open(path, "w", encoding="utf-8"))
        third, _, _ = run(args.qevhost, args.session, path, folder, "user", registry, args.variation)
        if multiset(third) != multiset(with_user):
            missing = multiset(with_user) - multiset(third)
            fail(f"with user geometry: {sum(missing.values())} segments missing or changed: {list(missing)[:3]}")

        # With the switch off, a second run duplicates as it always did.
        text = open(registry, encoding="utf-8").read().replace('"IsNeverTwiceSame"="1"', '"IsNeverTwiceSame"="0"')
        open(registry, "w", encoding="utf-8").write(text)
        doubled, lines, _ = run(args.qevhost, args.session, os.path.join(folder, "first.json"), folder,
                                "off", registry, args.variation)
        expected = multiset(first) + (multiset(first) - multiset(before))
        if multiset(doubled) != expected:
            fail("with the switch off the second run does not draw everything again")
        if kept_count(lines) != 0:
            fail("with the switch off the message line still reports kept segments")

        # Replacing: an unchanged second run moves nothing.
        set_switches(registry, IsNeverTwiceSame="1", IsReplaceEarlier="1")
        again, _, _ = run(args.qevhost, args.session, os.path.join(folder, "first.json"), folder, "replace-again",
                          registry, args.variation)
        if multiset(again) != multiset(first):
            fail("with replacing on, an unchanged second run changed the drawing")

        # User geometry outside the bands and on other layers stays, with both switches on.
        axes = hole_axes(before, args.across)
        outside = [s for s in extra if outside_bands(s, axes, args.across)]
        with_user["segments"] = first["segments"] + outside
        json.dump(with_user, open(path, "w", encoding="utf-8"))
        kept, _, _ = run(args.qevhost, args.session, path, folder, "replace-user", registry, args.variation)
        if multiset(kept) != multiset(with_user):
            fail(f"with replacing on, user geometry outside the bands was touched: {list(multiset(with_user) - multiset(kept))[:4]} axes {axes}")

        if args.edit:
            hole, step, field, value = args.edit.split(",")
            change = (int(hole), int(step), field, float(value))
            fresh_input = os.path.join(folder, "fresh-input.json")
            json.dump(edited(before, *change), open(fresh_input, "w", encoding="utf-8"))
            set_switches(registry, IsNeverTwiceSame="1", IsReplaceEarlier="0")
            fresh, _, _ = run(args.qevhost, args.session, fresh_input, folder, "fresh", registry, args.variation)
            rerun_input = os.path.join(folder, "rerun-input.json")
            json.dump(edited(first, *change), open(rerun_input, "w", encoding="utf-8"))
            for delete in ("0", "1"):
                set_switches(registry, IsReplaceEarlier="1", IsReplaceDelete=delete)
                result, lines, _ = run(args.qevhost, args.session, rerun_input, folder, f"replace-{delete}",
                                       registry, args.variation)
                if without_layer(multiset(result), OLD_LAYER) != multiset(fresh):
                    fail(f"edited and replaced (delete {delete}) differs from a fresh run on the edited drawing")
                moved = relayered(multiset(first) - multiset(fresh), OLD_LAYER) if delete == "0" else Counter()
                if only_layer(multiset(result), OLD_LAYER) != moved:
                    fail(f"old-output layer (delete {delete}): {sum(only_layer(multiset(result), OLD_LAYER).values())}"
                         f" segments, {sum(moved.values())} expected")
                if not moved and delete == "0":
                    fail("the edit moved nothing: it does not test replacing")
    print("ok:", os.path.basename(args.session), f"({drawn} segments drawn once)")


if __name__ == "__main__":
    main()
