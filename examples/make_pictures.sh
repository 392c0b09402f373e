#!/bin/bash
# Pictures for the README: runs qevhost on every example session and writes the side view before
# and after the command, as SVG and PNG, into examples/pictures/; "drafted" is the command's result
# with the extension settings' hatching and assembled threads switched on; "standard" (the typical
# example only) the same with the drafting standard's line types of the extension dialog's preset.
#
# usage: examples/make_pictures.sh BUILD_FOLDER
# The settings are the defaults (a registry file of its own in a temporary folder), or those of
# NAME.reg beside a session NAME.session.json.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_FOLDER (the folder holding bin/qevhost)" >&2
    exit 2
fi
build=$(cd -- "$1" && pwd)
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
qevhost="$build/bin/qevhost"
if [[ ! -x "$qevhost" ]]; then
    echo "$0: $qevhost is missing; build the qevhost target first" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
mkdir -p -- "$here/pictures"

status=0
while read -r session window; do
    [[ -z "$session" || "$session" == \#* ]] && continue
    name=${session%.session.json}
    drawing=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["drawing"])' \
        "$here/$session")
    # "Before" is the drawing as loaded: a session of its own with no actions.
    /usr/bin/python3 -c 'import json, sys
json.dump({"format": "qev-session", "version": 1, "drawing": sys.argv[1], "actions": []},
          open(sys.argv[2], "w"))' "$here/$drawing" "$scratch/$name.before.session.json"

    # A session with settings of its own (NAME.reg beside it, values of the extension key) starts
    # from them, the others from none; "drafted" and "standard" add the drafting switches to them.
    own=()
    if [[ -f "$here/$name.reg" ]]; then mapfile -t own < <(grep '^"' "$here/$name.reg"); fi
    for stage in before after; do
        rm -f -- "$scratch/$name.$stage.reg"
        if [[ -f "$here/$name.reg" ]]; then cp -- "$here/$name.reg" "$scratch/$name.$stage.reg"; fi
    done
    printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
        '[HKEY_CURRENT_USER\SOFTWARE\Dunavex\QEV\Morvel Extensions]' '"IsHatch"="1"' '"IsAssembledThread"="1"' \
        "${own[@]}" '' > "$scratch/$name.drafted.reg"
    { cat "$scratch/$name.drafted.reg"
      printf '%s\n' '[HKEY_CURRENT_USER\SOFTWARE\Dunavex\QEV\Morvel]' '"mLTypeNameTapDown"="LINETYPE01"' \
          '"mLTypeNameCenterLine"="LINETYPE06"' '"mLTypeNameBoltHead"="LINETYPE01"' ''; } > "$scratch/$name.standard.reg"
    stages="before after drafted"
    [[ $name == plates ]] && stages="$stages standard"
    for stage in $stages; do
        if [[ $stage == before ]]; then
            run_session="$scratch/$name.before.session.json"
        else
            run_session="$here/$session"
        fi
        echo "== $name ($stage)"
        if ! "$qevhost" run "$run_session" --registry "$scratch/$name.$stage.reg" \
                --view="$window" --svg "$here/pictures/$name-$stage.svg" \
                --png "$here/pictures/$name-$stage.png" > "$scratch/$name.$stage.log" 2>&1; then
            echo "$0: qevhost failed on $run_session:" >&2
            cat -- "$scratch/$name.$stage.log" >&2
            status=1
        fi
    done
done < "$here/side_views.txt"

# The typical example once more with the hole notes and chart switched on, the whole drawing.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel Extensions]\n"IsHoleNote"="1"\n"IsHoleChart"="1"\n\n' \
    > "$scratch/notes.reg"
echo "== plates (hole notes and chart)"
if ! "$qevhost" run "$here/plates.session.json" --registry "$scratch/notes.reg" \
        --png "$here/pictures/plates-notes.png" > "$scratch/notes.log" 2>&1; then
    echo "$0: qevhost failed on the hole notes' picture:" >&2
    cat -- "$scratch/notes.log" >&2
    status=1
fi
exit $status
