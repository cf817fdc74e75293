#!/usr/bin/env bash
# Builds the wheel, repairs it into a manylinux wheel that carries the libraries outside the
# manylinux set (FreeType, HarfBuzz and the libraries they load), installs it into an empty
# folder and runs the smoke test from /, with nothing but that folder on the Python path and the
# build root's FreeType and HarfBuzz made unreachable, so that the test proves the wheel carries
# them. Runs inside the build root, after the in-repository build (make test-wheel), whose module
# gives the reference readings.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"

dist=build-wheel/dist
rm -rf "$dist"
python3 -m pip wheel -q --no-build-isolation --no-deps -w "$dist/built" .
built=$(ls "$dist"/built/pellura_core-*.whl)
auditwheel repair -w "$dist" "$built"
wheel=$(ls "$dist"/pellura_core-*manylinux*.whl)

# An empty virtual environment gets the wheel, so that mypy can be pointed at its interpreter.
venv=$(mktemp -d)
hider=$(mktemp)
trap 'rm -rf "$venv" "$hider"' EXIT
python3 -m venv --without-pip "$venv"
site=$(echo "$venv"/lib/python3.*/site-packages)
python3 -m pip install -q --root-user-action=ignore --no-deps --no-index --target "$site" "$wheel"

# The installed stub types a caller's code: a wrong use is reported, a right one passes.
typed=$(mktemp -d "$venv/typed.XXXX")
printf 'import pellura_core\ncount: int = pellura_core.Document("a.pdf").page_count()\n' > "$typed/right.py"
printf 'import pellura_core\ncount: str = pellura_core.Document("a.pdf").page_count()\n' > "$typed/wrong.py"
mypy_run() { (cd "$typed" && python3 -m mypy --cache-dir cache --python-executable "$venv/bin/python" "$1" >/dev/null); }
mypy_run right.py || { echo "run_smoke_test: mypy does not find the installed stub" >&2; exit 1; }
if mypy_run wrong.py; then echo "run_smoke_test: mypy misses a wrong use of the stub" >&2; exit 1; fi
echo "ok   mypy types a caller through the installed stub"

sample="$repo/examples/sample.pdf"
reference="$repo/build-wheel/smoke_reference.json"
env PYTHONPATH="$repo/build/python" python3 tests/wheel/smoke_test.py \
  --write-reference "$reference" "$sample"

# Every file of the root's FreeType and HarfBuzz libraries, links resolved.
hidden=()
for library in /usr/lib/*-linux-gnu/libfreetype.so* /usr/lib/*-linux-gnu/libharfbuzz*.so*; do
  [ -e "$library" ] && hidden+=("$(realpath "$library")")
done
[ ${#hidden[@]} -gt 0 ] || { echo "run_smoke_test: no FreeType or HarfBuzz found to hide" >&2; exit 1; }

cd /
# In a mount namespace of its own (inside the build root's private one), an empty file is bound
# over each of them for the test's run.
unshare -m --propagation unchanged -- bash -c '
  set -e
  hider=$1 site=$2 repo=$3 reference=$4 sample=$5; shift 5
  for library in $(printf "%s\n" "$@" | sort -u); do mount --bind "$hider" "$library"; done
  exec env PYTHONPATH="$site" python3 -P "$repo/tests/wheel/smoke_test.py" \
    --reference "$reference" --module-dir "$site" --hidden-libraries "$*" "$sample"
' bash "$hider" "$site" "$repo" "$reference" "$sample" "${hidden[@]}"
