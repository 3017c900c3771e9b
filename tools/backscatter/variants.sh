#!/bin/bash
# Backscattering coefficients of bulk C, Al, Cu, Ag and Au at 10, 20 and 30 keV under each
# variant of the physics, one line per case ("variant element keV eta"), into OUT/table.txt.
#   tools/backscatter/variants.sh OUT [ELECTRONS]
set -euo pipefail
out=${1:?usage: variants.sh OUT_FOLDER [ELECTRONS]}
n=${2:-100000}
bin=$(cd "$(dirname "$0")/../.." && pwd)/build/release/bin
mkdir -p "$out"
cd "$out"
for v in muffin-tin no-exchange; do
  rm -rf "$v" && mkdir -p "$v" && cp -r "$bin/INT" "$v/"
  "$bin/make_elastic_tables" --out "$v/INT" --z 6,13,29,47,79 "--$v" >/dev/null
done
eta() { sed -n 's/.*eta \([0-9.]*\).*/\1/p'; }
: >table.txt
for el in C Al Cu Ag Au; do
  for E in 10 20 30; do
    for rng in press twister; do
      rm -f r.sim r.quo
      "$bin/rozudorod-run" new r.sim --layer "$el:1000" --substrate --energy "$E" \
        --electrons "$n" --no-xray --no-depos --no-histograms --rng "$rng" >/dev/null
      echo "engine-$rng $el $E $("$bin/rozudorod-run" run r.sim --seed 3 --threads 2 2>&1 |
        sed -n 's/.*coefficient \([0-9.]*\).*/\1/p')" >>table.txt
    done
    loop() { "$bin/backscatter_physics" eta "$el" "$E" "$n" "$@"; }
    echo "loop $el $E $(loop | eta)" >>table.txt
    echo "loop-muffin-tin $el $E $(loop --data muffin-tin | eta)" >>table.txt
    echo "loop-no-exchange $el $E $(loop --data no-exchange | eta)" >>table.txt
    echo "loop-j1.2 $el $E $(loop --j-scale 1.2 | eta)" >>table.txt
    echo "loop-min10eV $el $E $(loop --min-energy 0.01 | eta)" >>table.txt
    echo "loop-hard $el $E $(loop --hard | eta)" >>table.txt
    echo "loop-knock-ons $el $E $(loop --hard --knock-ons |
      sed -n 's/.*with them \([0-9.]*\).*/\1/p')" >>table.txt
  done
done
cat table.txt
